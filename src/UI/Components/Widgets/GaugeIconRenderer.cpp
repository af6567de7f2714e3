#include "UI/Components/Widgets/GaugeIconRenderer.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sprylo::GaugeIconRenderer {

namespace {

constexpr double side = 15;

QFont readoutFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::Medium));
}

QColor fillColor(PressureLevel level, Appearance appearance)
{
    switch (level) {
    case PressureLevel::warning: return Palette::warning.resolve(appearance);
    case PressureLevel::critical: return Palette::critical.resolve(appearance);
    case PressureLevel::normal: break;
    }
    return SystemColor::primary(appearance);
}

} // namespace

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
    return std::min(fraction, 1.0);
}

QString readoutText(double value)
{
    return QString::number(static_cast<long long>(std::round(value))) + QLatin1Char('%');
}

QSizeF imageSize(std::optional<double> readout)
{
    if (!readout)
        return {gaugeWidth, imageHeight};
    const double textWidth = std::ceil(QFontMetricsF(readoutFont()).horizontalAdvance(readoutText(*readout)));
    return {gaugeWidth + readoutGap + textWidth, imageHeight};
}

void paint(QPainter& painter, PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout,
           Appearance appearance)
{
    const Geometry g = geometry();
    const QColor label = SystemColor::primary(appearance);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(label, g.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.outline, g.outlineRadius, g.outlineRadius);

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
        painter.drawText(QPointF(g.square.right() + readoutGap, top + metrics.ascent()), readoutText(*readout));
    }
}

QImage image(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout, Appearance appearance,
             double devicePixelRatio)
{
    const QSizeF size = imageSize(readout);
    QImage result(std::ceil(size.width() * devicePixelRatio), std::ceil(size.height() * devicePixelRatio),
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, level, loadPercent, readout, appearance);
    return result;
}

QString trayFigure(double value)
{
    return QString::number(static_cast<long long>(std::round(value)));
}

namespace {

// The gauge as the tray shows it alone: the drawing above, scaled to the
// square and centred, on a tile that keeps it apart from the panel.
void paintTrayGauge(QPainter& painter, int side, PressureLevel level, std::optional<double> loadPercent, Appearance appearance)
{
    const double scale = side / imageHeight;
    const Geometry g = geometry();
    painter.save();
    painter.translate((side - gaugeWidth * scale) / 2, 0);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surface.resolve(appearance));
    painter.drawRoundedRect(g.outline, g.outlineRadius, g.outlineRadius);
    paint(painter, level, loadPercent, std::nullopt, appearance);
    painter.restore();
}

// Black or white, whichever stands out more on `background`: by the ratio
// of relative luminances (light, not the sRGB code values), so a light red
// such as the dark appearance's critical fill takes black, not a faint white.
QColor contrasting(const QColor& background)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF())
        + 0.0722 * linear(background.blueF());
    // (1 + 0.05) / (L + 0.05) against white, (L + 0.05) / 0.05 against black.
    return (luminance + 0.05) * (luminance + 0.05) > 1.05 * 0.05 ? QColor(Qt::black) : QColor(Qt::white);
}

// The largest bold font in which a figure of `digits` digits (all of one
// width) fits width × height. Fitting measures the font at every size, so
// each fit is kept; the tray is drawn on the main thread only.
QFont figureFont(int digits, double width, double height)
{
    const QString family = Fonts::family();
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(family).arg(digits).arg(qRound(width * 4)).arg(qRound(height * 4));
    static QHash<QString, QFont> fitted;
    if (const auto it = fitted.constFind(key); it != fitted.cend())
        return it.value();
    QFont font = Fonts::withTabularDigits(Fonts::system(height, QFont::Bold));
    font.setStretch(QFont::SemiCondensed);
    const QString widest(digits, QLatin1Char('8'));
    for (int pixels = int(height); pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(widest);
        if (ink.width() <= width && ink.height() <= height)
            break;
    }
    fitted.insert(key, font);
    return font;
}

// With a readout the whole square is the gauge: a tile in the surface colour
// that fills from the bottom with the pressure, the figure over it drawn in
// the label colour above the fill and in a contrasting colour on it.
void paintTrayReadout(QPainter& painter, int side, PressureLevel level, std::optional<double> loadPercent, double readout,
                      Appearance appearance)
{
    const double line = std::max(1.0, side / 16.0);
    const QRectF tile = QRectF(0, 0, side, side).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const double radius = side * 38.0 / 145.0;
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    const QColor label = SystemColor::primary(appearance);
    const QColor fill = fillColor(level, appearance);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, Palette::surface.resolve(appearance));
    const double fillTop = tile.bottom() - tile.height() * fillFraction(loadPercent);
    const QRectF filled(tile.left(), fillTop, tile.width(), tile.bottom() - fillTop);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(filled, fill);
    painter.restore();
    painter.setPen(QPen(label, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const QString figure = trayFigure(readout);
    const QRectF inside = tile.adjusted(line, line * 1.5, -line, -line * 1.5);
    const QFont font = figureFont(int(figure.size()), inside.width(), inside.height() * 0.72);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(figure);
    // Centre the ink, not the line box, so the digits sit in the middle.
    const QPointF origin(tile.center().x() - ink.center().x(), tile.center().y() - ink.center().y());
    painter.setFont(font);
    painter.save();
    painter.setClipRect(QRectF(0, 0, side, fillTop));
    painter.setPen(label);
    painter.drawText(origin, figure);
    painter.restore();
    painter.save();
    painter.setClipRect(QRectF(0, fillTop, side, side - fillTop));
    painter.setPen(contrasting(fill));
    painter.drawText(origin, figure);
    painter.restore();
}

} // namespace

QImage traySquare(int side, PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout,
                  Appearance appearance)
{
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    if (readout)
        paintTrayReadout(painter, side, level, loadPercent, *readout, appearance);
    else
        paintTrayGauge(painter, side, level, loadPercent, appearance);
    return square;
}

namespace {

// Draws a square only when the tray asks for its size, and keeps it: a
// tray host shows one size, and drawing all of them for every change cost
// more than the rest of an idle second (at 48 and 64 pixels Qt spreads the
// fills over its thread pool).
class TrayIconEngine final : public QIconEngine {
public:
    TrayIconEngine(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout, Appearance appearance)
        : m_level(level)
        , m_load(loadPercent)
        , m_readout(readout)
        , m_appearance(appearance)
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto it = m_drawn.constFind(side);
        if (it == m_drawn.cend())
            it = m_drawn.insert(side, QPixmap::fromImage(traySquare(side, m_level, m_load, m_readout, m_appearance)));
        return it.value();
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap square = pixmap(size * scale, mode, state);
        square.setDevicePixelRatio(scale);
        return square;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap square = pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect.x() + (rect.width() - square.width()) / 2, rect.y() + (rect.height() - square.height()) / 2,
                            square);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64})
            sizes << QSize(side, side);
        return sizes;
    }

    QIconEngine* clone() const override { return new TrayIconEngine(*this); }
    QString key() const override { return QStringLiteral("SpryloTrayGauge"); }

private:
    PressureLevel m_level;
    std::optional<double> m_load;
    std::optional<double> m_readout;
    Appearance m_appearance;
    QHash<int, QPixmap> m_drawn;
};

} // namespace

QIcon trayIcon(PressureLevel level, std::optional<double> loadPercent, std::optional<double> readout, Appearance appearance)
{
    return QIcon(new TrayIconEngine(level, loadPercent, readout, appearance));
}

} // namespace sprylo::GaugeIconRenderer
