#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QColor>

#include <cstdint>

class QWidget;

namespace sprylo {

// One named colour of the design system: four opaque sRGB values, one for each
// appearance. It is resolved when drawn, so a change of appearance re-colours
// every view without the view asking which appearance is active.
struct PaletteColor {
    uint32_t light;
    uint32_t dark;
    uint32_t lightHighContrast;
    uint32_t darkHighContrast;

    uint32_t rgb(Appearance appearance) const;
    QColor resolve(Appearance appearance) const;
    // The colour in the appearance the widget is drawn in.
    QColor in(const QWidget* widget) const { return resolve(Appearance::of(widget)); }
};

// The design system's named colours.
namespace Palette {

inline constexpr PaletteColor normal {0x1A7F37, 0x3FB950, 0x0F5C26, 0x6BDB7A};
inline constexpr PaletteColor warning {0xB35900, 0xF5A524, 0x8A4400, 0xFFC35C};
inline constexpr PaletteColor critical {0xC9372C, 0xFF5A4F, 0x9E1C14, 0xFF8A82};
inline constexpr PaletteColor criticalFill {0xB42318, 0x9E2A22, 0x8A1A12, 0x7F1D16};
inline constexpr PaletteColor memory {0x4F5D73, 0x9AAAC2, 0x2F3B4F, 0xC2CEDF};
inline constexpr PaletteColor reclaim {0x7C3AED, 0xA98BFA, 0x5B21B6, 0xC4B0FF};
inline constexpr PaletteColor accent {0x1D1D1F, 0xF2F1EE, 0x000000, 0xFFFFFF};
inline constexpr PaletteColor onAccent {0xFFFFFF, 0x1D1D1F, 0xFFFFFF, 0x000000};
inline constexpr PaletteColor accentText {0x1D1D1F, 0xF2F1EE, 0x000000, 0xFFFFFF};
inline constexpr PaletteColor ink {0x1D1D1F, 0x6B6862, 0x000000, 0x8A877F};
inline constexpr PaletteColor inkText {0x1D1D1F, 0xF2F1EE, 0x000000, 0xFFFFFF};
inline constexpr PaletteColor rail {0xEAE8E4, 0x232220, 0xE2E0DB, 0x1C1B1A};
inline constexpr PaletteColor railSelection {0xFFFFFF, 0x3A3835, 0xFFFFFF, 0x4A4743};
inline constexpr PaletteColor railBorder {0xDDDAD4, 0x34322F, 0xA8A49C, 0x5C5A55};
inline constexpr PaletteColor page {0xF8F8F6, 0x1A1A19, 0xF8F8F6, 0x121211};
inline constexpr PaletteColor surface {0xFFFFFF, 0x252523, 0xFFFFFF, 0x2A2A28};
inline constexpr PaletteColor tile {0xF1F0ED, 0x302F2C, 0xE6E4DF, 0x3A3936};
// The edge of a text field: 3:1 or more against the page, cards and tiles.
inline constexpr PaletteColor fieldEdge {0x7C7C80, 0x8E8E93, 0x5C5C60, 0xAEAEB2};

} // namespace Palette

// The desktop's own named colours (text levels, separator, the standard hues),
// in the four appearances. Text levels carry their own opacity.
namespace SystemColor {

QColor primary(Appearance appearance); // labels
QColor secondary(Appearance appearance);
QColor tertiary(Appearance appearance);
QColor quaternary(Appearance appearance);
QColor separator(Appearance appearance);
QColor blue(Appearance appearance);
// Link text: a darker blue than `blue`, so that small text reads at 4.5:1 on the page.
QColor link(Appearance appearance);
QColor green(Appearance appearance);
QColor orange(Appearance appearance);
QColor red(Appearance appearance);
QColor yellow(Appearance appearance);
QColor teal(Appearance appearance);
QColor purple(Appearance appearance);
QColor gray(Appearance appearance);
QColor tertiaryFill(Appearance appearance);   // chips, tracks, hovered rows
QColor quaternaryFill(Appearance appearance); // tiles, the faintest tracks

} // namespace SystemColor

// A colour at a given opacity (multiplied with its own alpha).
QColor withOpacity(QColor color, double opacity);

} // namespace sprylo
