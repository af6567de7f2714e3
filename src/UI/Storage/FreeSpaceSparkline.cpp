/*
 * Draws a series of byte counts as a line over a fading area, with a dot on the last value. The
 * values and the tint role are stored once; each paint maps the values through positions() and
 * then draws area, line and dot in that order, so the dot lies on top. The tint is resolved on
 * each paint, so it follows the widget's current appearance.
 */
#include "UI/Storage/FreeSpaceSparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sprylo {

FreeSpaceSparkline::FreeSpaceSparkline(QList<uint64_t> points, ColorRole tint, QWidget* parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_tint(std::move(tint))
{
    setAccessibleName(QString());
}

// Scales x by index and y by the distance from the smallest value. For 100, 200, 150 in a 100 by
// 50 chart the step is 50 and the points are (0, 45), (50, 5) and (100, 25).
QList<QPointF> FreeSpaceSparkline::positions(const QList<uint64_t>& points, const QSizeF& size)
{
    double lo = 0;
    double hi = 1;
    if (!points.isEmpty()) {
        const auto [min, max] = std::minmax_element(points.begin(), points.end());
        lo = double(*min);
        hi = double(*max);
    }
    // Equal values would divide by zero; with a span of 1 they form a flat line at nine tenths of
    // the height.
    double span = hi - lo;
    if (span <= 1)
        span = 1;
    // Counting at least two points keeps the divisor at 1 or more for an empty or single-value
    // list.
    const double step = size.width() / double(std::max<qsizetype>(points.size(), 2) - 1);
    QList<QPointF> out;
    for (qsizetype i = 0; i < points.size(); ++i)
        out << QPointF(step * double(i), size.height() * (0.9 - 0.8 * (double(points[i]) - lo) / span));
    return out;
}

void FreeSpaceSparkline::paintEvent(QPaintEvent*)
{
    // The chart keeps a margin for the last value's dot, which sits on its edge.
    const QRectF chart = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const QList<QPointF> at = positions(m_points, chart.size());
    if (at.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(chart.topLeft());
    const QColor tint = m_tint(Appearance::of(this));
    const double w = chart.width();
    const double h = chart.height();

    // The outline starts and ends on the bottom edge, so closing it runs along the base of the
    // chart.
    QPainterPath area(QPointF(0, h));
    for (const QPointF& point : at)
        area.lineTo(point);
    area.lineTo(w, h);
    area.closeSubpath();
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, withOpacity(tint, 0.22));
    fade.setColorAt(1, withOpacity(tint, 0.02));
    p.fillPath(area, fade);

    QPainterPath line(at.first());
    for (qsizetype i = 1; i < at.size(); ++i)
        line.lineTo(at[i]);
    QPen pen(tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(line, pen);

    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(at.last(), 3.5, 3.5);
}

} // namespace sprylo
