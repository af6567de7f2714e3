/*
 * Tiles a rectangle greedily, one row at a time. The positive values are sorted from large to
 * small and scaled to areas; a row along the shorter side of the free space takes further areas
 * until its worst aspect ratio would rise, then it is placed and cut off the free space. Each tile
 * is written back at its value's own index, so the caller's order survives the sorting.
 */
#include "UI/Components/Widgets/Treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace sprylo::Treemap {

namespace {

// The worst aspect ratio of a row of areas laid along a side of length s.
double worst(const QList<double>& row, double s)
{
    if (row.isEmpty())
        return std::numeric_limits<double>::infinity();
    const double sum = std::accumulate(row.begin(), row.end(), 0.0);
    const auto [smallest, largest] = std::minmax_element(row.begin(), row.end());
    if (sum <= 0 || s <= 0 || *smallest <= 0)
        return std::numeric_limits<double>::infinity();
    const double s2 = s * s;
    const double sum2 = sum * sum;
    // The first term is length over thickness for the largest tile, the second thickness over
    // length for the smallest. Areas 6 and 6 along a side of 4 give 96/144 and 144/96, so 1.5.
    return std::max(s2 * *largest / sum2, sum2 / (s2 * *smallest));
}

// Lays one row along the shorter side of the remaining rectangle and shrinks it.
QList<QRectF> place(const QList<double>& areas, QRectF& remaining)
{
    const double sum = std::accumulate(areas.begin(), areas.end(), 0.0);
    QList<QRectF> rects;
    if (remaining.width() >= remaining.height()) {
        // The row's thickness follows from its total area: 6 and 6 in a space 6 wide and 4 high
        // give a column 3 wide with two tiles 2 high, leaving 3 by 4.
        const double t = sum / remaining.height();
        double y = remaining.top();
        for (double area : areas) {
            const double h = area / t;
            rects.append(QRectF(remaining.left(), y, t, h));
            y += h;
        }
        remaining = QRectF(remaining.left() + t, remaining.top(), std::max(remaining.width() - t, 0.0), remaining.height());
    } else {
        const double t = sum / remaining.width();
        double x = remaining.left();
        for (double area : areas) {
            const double w = area / t;
            rects.append(QRectF(x, remaining.top(), w, t));
            x += w;
        }
        remaining = QRectF(remaining.left(), remaining.top() + t, remaining.width(), std::max(remaining.height() - t, 0.0));
    }
    return rects;
}

} // namespace

QList<QRectF> layout(const QList<double>& values, const QRectF& rect, std::optional<int> last)
{
    if (values.isEmpty())
        return {};
    QList<QRectF> result(values.size(), QRectF(0, 0, 0, 0));
    // Written as negations so that NaN is turned away as well.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return result;
    const double total = std::accumulate(values.begin(), values.end(), 0.0);
    if (!(total > 0))
        return result;

    QList<int> order;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] > 0 && (!last || i != *last))
            order.append(i);
    }
    // Stable, so equal values keep their input order and the layout does not depend on the sorting
    // method.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] > values[b]; });
    if (last && *last >= 0 && *last < values.size() && values[*last] > 0)
        order.append(*last);

    const double scale = rect.width() * rect.height() / total;
    QList<double> areas;
    for (int i : order)
        areas.append(scale * values[i]);

    QRectF remaining = rect;
    int next = 0;
    while (next < areas.size()) {
        const double side = std::min(remaining.width(), remaining.height());
        QList<double> row {areas[next]};
        int end = next + 1;
        while (end < areas.size()) {
            QList<double> grown = row;
            grown.append(areas[end]);
            const double before = worst(row, side);
            const double after = worst(grown, side);
            // A tie is taken. With areas 6, 6, 4, 3, 2, 2, 1 in 6 by 4, the first row's worst
            // ratio goes from 2.67 to 1.5 and would then go to 4, so it closes with two tiles.
            const bool take = std::isinf(before) ? !std::isnan(after) : !(after > before);
            if (!take)
                break;
            row = grown;
            ++end;
        }
        const QList<QRectF> rects = place(row, remaining);
        for (int k = 0; k < rects.size(); ++k)
            result[order[next + k]] = rects[k];
        next = end;
    }
    return result;
}

} // namespace sprylo::Treemap
