/*
 * Draws the memory-pressure gauge: a rounded outline whose inside fills from the bottom with the
 * load, and an optional percentage to its right. image() sizes a picture with imageSize(),
 * trayIcon() scales the bare gauge to several square sizes, and both leave the drawing to paint(),
 * which takes its shapes from geometry(). Measuring and drawing the percentage share readoutFont()
 * and readoutText(), so the room reserved fits the text drawn.
 */
#include "MenuBar/GaugeIconRenderer.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sprylo::GaugeIconRenderer {

namespace {

constexpr double side = 15;

QFont readoutFont()
{
    return Fonts::withTabularDigits(Fonts::system(11.5, QFont::Medium));
}

QColor fillColor(PressureLevel level, Appearance appearance)
{
    switch (level) {
    case PressureLevel::warning:
        return Palette::warning.resolve(appearance);
    case PressureLevel::critical:
        return Palette::critical.resolve(appearance);
    case PressureLevel::normal:
        break;
    }
    return SystemColor::primary(appearance);
}

} // namespace

// The line, the radii and the gap are shares of side. With side 15 the line is about 2.17 wide and
// the gap 0.88; the outline runs along the middle of the line, half a line inside the square,
// which leaves a fill area of 15 - 2 × (2.17 + 0.88), about 8.9 on a side.
Geometry geometry()
{
    Geometry g;
    g.square = QRectF(1, imageHeight - 1 - side, side, side);
    g.lineWidth = side * 21.0 / 145.0;
    const double halfLine = g.lineWidth / 2;
    g.outline = g.square.adjusted(halfLine, halfLine, -halfLine, -halfLine);
    g.outlineRadius = side * 38.0 / 145.0;
    const double gap = side * 17.0 / 290.0;
    const double inset = halfLine + gap;
    g.fillArea = g.outline.adjusted(inset, inset, -inset, -inset);
    g.fillRadius = std::max(g.outlineRadius - halfLine - gap, 1.0);
    return g;
}

double fillFraction(std::optional<double> loadPercent)
{
    const double fraction = loadPercent ? *loadPercent / 100.0 : 0.0;
    if (!(fraction > minimumFill)) // NaN draws the minimum too
        return minimumFill;
    // A load of 130 is held at 1, so the fill never rises above its area.
    return std::min(fraction, 1.0);
}

QString readoutText(double value)
{
    // Halves round away from zero, so 40.5 reads "41%"; the integer keeps -0.4 from reading "-0%".
    return QString::number(static_cast<long long>(std::round(value))) + QLatin1Char('%');
}

QSizeF imageSize(std::optional<double> readout)
{
    if (!readout)
        return {gaugeWidth, imageHeight};
    const double textWidth = std::ceil(QFontMetricsF(readoutFont()).horizontalAdvance(readoutText(*readout)));
    return {gaugeWidth + readoutGap + textWidth, imageHeight};
}

void paint(QPainter& painter, PressureLevel level, std::optional<double> loadPercent,
           std::optional<double> readout, Appearance appearance)
{
    const Geometry g = geometry();
    const QColor label = SystemColor::primary(appearance);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(label, g.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.outline, g.outlineRadius, g.outlineRadius);

    // The clip must end with the fill: the percentage lies outside fillArea and would be cut away.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(g.fillArea, g.fillRadius, g.fillRadius);
    painter.setClipPath(clip);
    const double height = g.fillArea.height() * fillFraction(loadPercent);
    painter.fillRect(QRectF(g.fillArea.left(), g.fillArea.bottom() - height, g.fillArea.width(), height),
                     fillColor(level, appearance));
    painter.restore();

    if (readout) {
        const QFont font = readoutFont();
        const QFontMetricsF metrics(font);
        const double textHeight = metrics.height();
        const double top = (imageHeight - textHeight) / 2;
        painter.setFont(font);
        painter.setPen(label);
        // drawText places the baseline, not the top, hence the added ascent.
        painter.drawText(QPointF(g.square.right() + readoutGap, top + metrics.ascent()), readoutText(*readout));
    }
}

QImage image(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout,
             Appearance appearance, double devicePixelRatio)
{
    const QSizeF size = imageSize(readout);
    // Rounded up so a fractional size loses no edge: 40.3 wide at a ratio of 2 takes 81 pixels.
    QImage result(std::ceil(size.width() * devicePixelRatio), std::ceil(size.height() * devicePixelRatio),
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, level, loadPercent, readout, appearance);
    return result;
}

QIcon trayIcon(PressureLevel level, std::optional<double> loadPercent, Appearance appearance)
{
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        const double scale = pixels / imageHeight;
        QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        // The scale fits the gauge's height to the square; this centres its width.
        painter.translate((pixels - gaugeWidth * scale) / 2, 0);
        painter.scale(scale, scale);
        paint(painter, level, loadPercent, std::nullopt, appearance);
        // Painting must end before the image is converted to a pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(square));
    }
    return icon;
}

} // namespace sprylo::GaugeIconRenderer
