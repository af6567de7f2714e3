#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QBrush;
class QPainter;
class QPen;

namespace sprylo {

// The plot of a chart: a rectangle on screen over a horizontal and a vertical
// value domain. It maps values to points and back, lays out and paints the
// axes' grid lines and labels, and paints the filled line of a series; the
// charts keep their own marks (bands, strips, dots) and texts.
//
// Values outside the vertical domain are drawn at its nearer edge. A
// horizontal domain of a single value puts every sample at its right edge.
class ChartPlot {
public:
    // A mark on an axis: where it sits (in the axis's values) and its label.
    struct Tick {
        double value = 0;
        QString label;
    };

    ChartPlot() = default;
    ChartPlot(const QRectF& area, double xMin, double xMax, double yMin, double yMax);

    const QRectF& area() const { return m_area; }
    double xMin() const { return m_xMin; }
    double xMax() const { return m_xMax; }
    double yMin() const { return m_yMin; }
    double yMax() const { return m_yMax; }

    double xOf(double x) const;
    double yOf(double y) const;
    QPointF pointOf(double x, double y) const { return QPointF(xOf(x), yOf(y)); }
    // The points of a series of (x, y) samples, in order.
    QList<QPointF> map(const QList<QPointF>& samples) const;
    // The rectangle between two values on each axis.
    QRectF rectOf(double x0, double x1, double y0, double y1) const;
    // The horizontal value under a position on screen (the inverse of xOf).
    double xValueAt(double position) const;

    // The index of the sample whose x lies nearest `at`, the earlier one on a
    // tie, when it is strictly closer than `within`; `xs` ascend.
    static std::optional<qsizetype> nearest(const QList<double>& xs, double at, double within);

    // The drawing area inside `bounds` that leaves room for the vertical
    // axis's labels on the left and the horizontal axis's labels below.
    static QRectF areaInside(const QRectF& bounds, const QFont& labelFont, const QList<Tick>& yTicks, bool hasXLabels);

    // Grid lines at every tick, then the vertical axis's labels to the left
    // of the area and the horizontal axis's labels under it.
    void paintAxes(QPainter& painter, const QList<Tick>& yTicks, const QList<Tick>& xTicks, const QColor& gridColor,
                   const QColor& labelColor, const QFont& labelFont) const;
    // A straight line across the whole area at a vertical value.
    void paintHorizontalRule(QPainter& painter, double y, const QPen& pen) const;
    // A straight line over the whole area's height at a horizontal value.
    void paintVerticalRule(QPainter& painter, double x, const QPen& pen) const;
    // The filled line of a series broken into stretches (gaps between them
    // stay empty): each stretch's area down to `floor`, then its line. A
    // stretch of fewer than two samples draws nothing.
    void paintSeries(QPainter& painter, const QList<QList<QPointF>>& stretches, double floor, const QBrush& areaFill,
                     const QPen& linePen) const;
    // A round point mark; `symbolSize` is its area in square points.
    void paintDot(QPainter& painter, double x, double y, double symbolSize, const QColor& color) const;

    // A line through points on screen with at most four of them in each
    // pixel column (the first, the lowest, the highest and the last), which
    // draws the same as all of them: long series hold many more samples than
    // the plot has columns.
    static QPainterPath polyline(const QList<QPointF>& points);

private:
    QRectF m_area;
    double m_xMin = 0;
    double m_xMax = 1;
    double m_yMin = 0;
    double m_yMax = 1;
};

} // namespace sprylo
