#pragma once

#include "Core/PressureLevel.h"
#include "UI/DesignSystem/Appearance.h"

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace sprylo {

// Draws the small memory-pressure gauge of the tray icon: a rounded square
// outline whose inside fills from the bottom with the pressure, optionally
// followed by a percent readout. Lengths are device-independent pixels in an
// image 18 high; y grows downwards, so the fill rises from the bottom edge.
namespace GaugeIconRenderer {

inline constexpr double imageHeight = 18;
inline constexpr double gaugeWidth = 17;
inline constexpr double readoutGap = 4;
inline constexpr double minimumFill = 0.12;

struct Geometry {
    QRectF square;    // the gauge square (side 15 at x 1, 1 above the bottom)
    double lineWidth; // outline stroke
    QRectF outline;   // the stroked rounded rectangle
    double outlineRadius;
    QRectF fillArea; // inside the outline, past the gap
    double fillRadius;
};
Geometry geometry();

// The fill's share of the fill area: load percent / 100, clamped to 0.12 … 1;
// an absent load draws the minimum.
double fillFraction(std::optional<double> loadPercent);
// The readout as shown: rounded half away from zero, then "%".
QString readoutText(double value);
QSizeF imageSize(std::optional<double> readout);

// The gauge, and the readout text after it when one is given.
QImage image(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout, Appearance appearance,
             double devicePixelRatio = 1.0);
// The same drawing into a painter, the image's top-left at the origin.
void paint(QPainter& painter, PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout,
           Appearance appearance);

// The tray icon in square pixmaps of the sizes tray hosts ask for: the gauge
// alone, or, with a readout, a gauge the size of the icon with the figure
// drawn inside it. Either sits on a tile of the surface colour, so it reads
// on a light panel and on a dark one alike.
QIcon trayIcon(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout, Appearance appearance);
// One square of the tray icon, `side` pixels.
QImage traySquare(int side, PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout,
                  Appearance appearance);
// The figure inside the tray icon: the rounded value without its percent
// sign, which has no room there (the tooltip names the figure).
QString trayFigure(double value);

} // namespace GaugeIconRenderer
} // namespace sprylo
