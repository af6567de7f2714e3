/*
 * Turns the values held for a colour into the one QColor that suits an appearance. Named colours
 * and hues go through PaletteColor, which picks a 0xRRGGBB value by scheme and makes it opaque,
 * while text levels and the separator are black or white at an opacity picked by scheme, so what
 * lies beneath shows through. Nothing is cached: the result depends only on the arguments.
 */
#include "UI/DesignSystem/Palette.h"

namespace sprylo {

uint32_t PaletteColor::rgb(Appearance appearance) const
{
    switch (appearance.scheme()) {
    case Appearance::Scheme::light: return light;
    case Appearance::Scheme::dark: return dark;
    case Appearance::Scheme::lightHighContrast: return lightHighContrast;
    case Appearance::Scheme::darkHighContrast: return darkHighContrast;
    }
    // Only a value outside the four schemes gets here; it is drawn as light.
    return light;
}

QColor PaletteColor::resolve(Appearance appearance) const
{
    const uint32_t v = rgb(appearance);
    // Splits the value into bytes: 0x1A7F37 gives red 26, green 127 and blue 55.
    return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
}

QColor withOpacity(QColor color, double opacity)
{
    // The alpha is multiplied, not replaced: a text level at 0.62 with an opacity of 0.5 ends at
    // 0.31.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

namespace SystemColor {

namespace {

// A text level: black in light, white in dark; increased contrast raises it.
QColor level(Appearance a, double light, double dark, double lightHigh, double darkHigh)
{
    switch (a.scheme()) {
    case Appearance::Scheme::light: return QColor::fromRgbF(0, 0, 0, light);
    case Appearance::Scheme::dark: return QColor::fromRgbF(1, 1, 1, dark);
    case Appearance::Scheme::lightHighContrast: return QColor::fromRgbF(0, 0, 0, lightHigh);
    case Appearance::Scheme::darkHighContrast: return QColor::fromRgbF(1, 1, 1, darkHigh);
    }
    return QColor::fromRgbF(0, 0, 0, light);
}

// The braces fill PaletteColor by position, so the arguments must keep its field order: light,
// dark, then the two high-contrast values.
QColor hue(Appearance a, uint32_t light, uint32_t dark, uint32_t lightHigh, uint32_t darkHigh)
{
    return PaletteColor {light, dark, lightHigh, darkHigh}.resolve(a);
}

} // namespace

QColor primary(Appearance a)
{
    return level(a, 0.85, 0.85, 1.0, 1.0);
}
// Text levels stay 4.5:1 or more against the page, cards and tiles.
QColor secondary(Appearance a)
{
    return level(a, 0.62, 0.60, 0.72, 0.75);
}
QColor tertiary(Appearance a)
{
    return level(a, 0.57, 0.53, 0.65, 0.65);
}
QColor quaternary(Appearance a)
{
    return level(a, 0.10, 0.10, 0.25, 0.25);
}
QColor separator(Appearance a)
{
    return level(a, 0.10, 0.12, 0.30, 0.35);
}
QColor blue(Appearance a)
{
    return hue(a, 0x007AFF, 0x0A84FF, 0x0040DD, 0x409CFF);
}
QColor link(Appearance a)
{
    return hue(a, 0x0068DA, 0x419CFF, 0x0040DD, 0x409CFF);
}
QColor green(Appearance a)
{
    return hue(a, 0x28A745, 0x32D74B, 0x248A3D, 0x30DB5B);
}
QColor orange(Appearance a)
{
    return hue(a, 0xFF9500, 0xFF9F0A, 0xC93400, 0xFFB340);
}
QColor red(Appearance a)
{
    return hue(a, 0xFF3B30, 0xFF453A, 0xD70015, 0xFF6961);
}
QColor yellow(Appearance a)
{
    return hue(a, 0xFFCC00, 0xFFD60A, 0xA05A00, 0xFFD426);
}
QColor teal(Appearance a)
{
    return hue(a, 0x30B0C7, 0x40C8E0, 0x008299, 0x5DE6FF);
}
QColor purple(Appearance a)
{
    return hue(a, 0xAF52DE, 0xBF5AF2, 0x8944AB, 0xDA8FFF);
}
QColor gray(Appearance a)
{
    return hue(a, 0x8E8E93, 0x8E8E93, 0x6C6C70, 0xAEAEB2);
}

// Grey fills for thin shapes and chips, lighter at each level; increased
// contrast makes them stronger.
QColor tertiaryFill(Appearance a)
{
    // The grey is the same in all four appearances; only its alpha changes, from 0.12 in light to
    // 0.34 in dark with increased contrast.
    const double alpha = a.isDark() ? (a.isHighContrast() ? 0.34 : 0.24) : (a.isHighContrast() ? 0.20 : 0.12);
    return QColor::fromRgbF(118 / 255.0, 118 / 255.0, 128 / 255.0, alpha);
}
QColor quaternaryFill(Appearance a)
{
    const double alpha = a.isDark() ? (a.isHighContrast() ? 0.26 : 0.18) : (a.isHighContrast() ? 0.14 : 0.08);
    return QColor::fromRgbF(116 / 255.0, 116 / 255.0, 128 / 255.0, alpha);
}

} // namespace SystemColor

} // namespace sprylo
