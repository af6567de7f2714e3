/*
 * Maps chart values to pixels and paints with that mapping. xOf and yOf hold the two linear
 * scales, and the other mapping and painting methods go through them, so grid, lines and marks
 * line up. A caller can take the drawing rectangle from areaInside, build a plot over it with the
 * value domains, and then paint axes, series and marks. The painting methods are const and there
 * are no setters, so a new size or domain means a new plot.
 */
#include "UI/Components/Widgets/ChartPlot.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {
// Room between the vertical axis's labels and the area, and above the
// horizontal axis's labels.
constexpr double labelGap = 4;
} // namespace

ChartPlot::ChartPlot(const QRectF& area, double xMin, double xMax, double yMin, double yMax)
    : m_area(area)
    , m_xMin(xMin)
    , m_xMax(xMax)
    , m_yMin(yMin)
    , m_yMax(yMax)
{
}

double ChartPlot::xOf(double x) const
{
    // The negated test also catches a NaN span, besides a zero or reversed one, before the
    // division. With left 40, width 200 and a domain of 0 to 10, the value 2.5 lands at 90. The
    // value is not clamped, so one outside the domain lands outside the area.
    const double span = m_xMax - m_xMin;
    if (!(span > 0))
        return m_area.right();
    return m_area.left() + (x - m_xMin) / span * m_area.width();
}

double ChartPlot::yOf(double y) const
{
    const double span = m_yMax - m_yMin;
    if (!(span > 0))
        return m_area.bottom();
    // std::clamp needs its lower bound not above its upper one, which the span test has just
    // ensured. Screen y grows downwards, hence the subtraction from the bottom: with bottom 110,
    // height 100 and a domain of 0 to 50, 20 gives 70, and 80 is clamped to 50 and gives 10.
    const double clamped = std::clamp(y, m_yMin, m_yMax);
    return m_area.bottom() - (clamped - m_yMin) / span * m_area.height();
}

QList<QPointF> ChartPlot::map(const QList<QPointF>& samples) const
{
    QList<QPointF> points;
    points.reserve(samples.size());
    for (const QPointF& s : samples)
        points << pointOf(s.x(), s.y());
    return points;
}

QRectF ChartPlot::rectOf(double x0, double x1, double y0, double y1) const
{
    // y1 goes in as the top because larger values lie higher; normalized() then makes the order of
    // either pair irrelevant.
    return QRectF(QPointF(xOf(x0), yOf(y1)), QPointF(xOf(x1), yOf(y0))).normalized();
}

double ChartPlot::xValueAt(double position) const
{
    // An area without width cannot be divided by. Positions beside a real area are extrapolated,
    // not clamped.
    if (!(m_area.width() > 0))
        return m_xMax;
    return m_xMin + (position - m_area.left()) / m_area.width() * (m_xMax - m_xMin);
}

std::optional<qsizetype> ChartPlot::nearest(const QList<double>& xs, double at, double within)
{
    // With xs 1, 3, 3, 7, `at` 5 and `within` 3, the lower bound is 7 at distance 2. The sample
    // before it is the second 3, moved back to index 1, also at distance 2, so index 1 is
    // returned.
    if (xs.isEmpty())
        return std::nullopt;
    // Either side of where `at` would go; the earlier wins a tie.
    const auto after = std::lower_bound(xs.begin(), xs.end(), at);
    std::optional<qsizetype> best;
    double bestDistance = 0;
    const auto consider = [&](QList<double>::const_iterator it) {
        const double distance = std::abs(*it - at);
        // Strictly less, so the candidate considered first keeps a tie; the earlier side must
        // therefore be considered before the later.
        if (!best || distance < bestDistance) {
            best = it - xs.begin();
            bestDistance = distance;
        }
    };
    if (after != xs.begin()) {
        // Equal x values: the first of them.
        auto before = after - 1;
        while (before != xs.begin() && *(before - 1) == *before)
            --before;
        consider(before);
    }
    if (after != xs.end())
        consider(after);
    if (!best || !(bestDistance < within))
        return std::nullopt;
    return best;
}

QRectF ChartPlot::areaInside(const QRectF& bounds, const QFont& labelFont, const QList<Tick>& yTicks, bool hasXLabels)
{
    const QFontMetricsF m(labelFont);
    double labelWidth = 0;
    for (const Tick& tick : yTicks)
        labelWidth = std::max(labelWidth, m.horizontalAdvance(tick.label));
    // For bounds of 300 by 200, a widest label of 31.4 and a line height of 15, left is 38, top 8
    // and bottom 19, which leaves an area of 261 by 173. The extra 1 taken from the width keeps
    // the right edge inside the bounds.
    const double left = yTicks.isEmpty() ? 0 : std::ceil(labelWidth) + labelGap + 2;
    // Half a line above, so that the top label is not cut.
    const double top = yTicks.isEmpty() ? 0 : std::ceil(m.height() / 2);
    const double bottom = hasXLabels ? std::ceil(m.height()) + labelGap : 0;
    // However small the bounds, the area keeps a side of at least 1, so xValueAt can divide by its
    // width.
    return QRectF(bounds.left() + left, bounds.top() + top, std::max(1.0, bounds.width() - left - 1),
                  std::max(1.0, bounds.height() - top - bottom));
}

void ChartPlot::paintAxes(QPainter& p, const QList<Tick>& yTicks, const QList<Tick>& xTicks, const QColor& gridColor,
                          const QColor& labelColor, const QFont& labelFont) const
{
    p.save();
    QPainterPath grid;
    const QFontMetricsF m(labelFont);
    p.setFont(labelFont);
    p.setPen(labelColor);
    for (const Tick& tick : yTicks) {
        const double y = yOf(tick.value);
        grid.moveTo(m_area.left(), y);
        grid.lineTo(m_area.right(), y);
        // The box is one line high and centred on the grid line, and its right edge stops labelGap
        // short of the area.
        p.drawText(QRectF(0, y - m.height() / 2, m_area.left() - labelGap, m.height()), Qt::AlignRight | Qt::AlignVCenter,
                   tick.label);
    }
    for (const Tick& tick : xTicks) {
        const double x = xOf(tick.value);
        grid.moveTo(x, m_area.top());
        grid.lineTo(x, m_area.bottom());
        // Drawing at a point sets the baseline, so the ascent is added to put the top of the text
        // just under the area.
        p.drawText(QPointF(x + 2, m_area.bottom() + labelGap - 1 + m.ascent()), tick.label);
    }
    p.strokePath(grid, QPen(gridColor, 1));
    p.restore();
}

void ChartPlot::paintHorizontalRule(QPainter& p, double y, const QPen& pen) const
{
    p.save();
    p.setPen(pen);
    const double at = yOf(y);
    p.drawLine(QPointF(m_area.left(), at), QPointF(m_area.right(), at));
    p.restore();
}

void ChartPlot::paintVerticalRule(QPainter& p, double x, const QPen& pen) const
{
    p.save();
    p.setPen(pen);
    const double at = xOf(x);
    p.drawLine(QPointF(at, m_area.top()), QPointF(at, m_area.bottom()));
    p.restore();
}

// Every stretch goes into one path for the areas and one for the lines, each
// filled or stroked once: each fill has a fixed cost, whatever its size.
void ChartPlot::paintSeries(QPainter& p, const QList<QList<QPointF>>& stretches, double floor, const QBrush& areaFill,
                            const QPen& linePen) const
{
    // yOf clamps, so a floor below the domain fills down to the bottom edge of the area.
    const double floorY = yOf(floor);
    QPainterPath lines, areas;
    for (const QList<QPointF>& stretch : stretches) {
        if (stretch.size() < 2)
            continue;
        const QPainterPath line = polyline(map(stretch));
        // The copy is closed along the floor: down from the last point, across to below the first,
        // and back up. The line itself stays open, so its stroke has no sides or base.
        QPainterPath area = line;
        area.lineTo(line.currentPosition().x(), floorY);
        area.lineTo(line.elementAt(0).x, floorY);
        area.closeSubpath();
        areas.addPath(area);
        lines.addPath(line);
    }
    if (lines.isEmpty())
        return;
    // Areas go first so that the lines lie over them.
    p.fillPath(areas, areaFill);
    p.strokePath(lines, linePen);
}

void ChartPlot::paintDot(QPainter& p, double x, double y, double symbolSize, const QColor& color) const
{
    // The size is taken as the area of the square round the dot: 36 gives a side of 6 and a radius
    // of 3. A negative size counts as 0.
    const double radius = std::sqrt(std::max(0.0, symbolSize)) / 2;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(pointOf(x, y), radius, radius);
    p.restore();
}

QPainterPath ChartPlot::polyline(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    QPainterPath path(points.first());
    qsizetype from = 0;
    while (from < points.size()) {
        const double column = std::floor(points[from].x());
        qsizetype to = from;
        qsizetype low = from, high = from;
        // A group is a run of neighbouring points in one pixel column, so the points are expected
        // in x order; a return to an earlier column starts a new group.
        while (to + 1 < points.size() && std::floor(points[to + 1].x()) == column) {
            ++to;
            if (points[to].y() < points[low].y())
                low = to;
            if (points[to].y() > points[high].y())
                high = to;
        }
        // Index order keeps the line from doubling back. For one column with y values 10, 30, 2,
        // 20, 12, low is 2 and high is 1, so indices 0, 1, 2 and 4 are kept and 3 is dropped.
        const qsizetype kept[] {from, std::min(low, high), std::max(low, high), to};
        qsizetype last = -1;
        for (const qsizetype k : kept) {
            // The kept indices never decrease, so comparing with the last one is enough to skip
            // repeats. Index 0 is skipped because the path already starts there.
            if (k != last && k > 0)
                path.lineTo(points[k]);
            last = k;
        }
        from = to + 1;
    }
    return path;
}

} // namespace sprylo
