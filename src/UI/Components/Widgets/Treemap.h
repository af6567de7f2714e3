#pragma once

#include <QList>
#include <QRectF>

#include <optional>

namespace sprylo {

// Divides a rectangle into tiles whose areas are proportional to values,
// keeping them as square as it can (the squarified method).
namespace Treemap {

// One rectangle per value, at the value's index. Values not above 0 get an
// empty rectangle at the origin; `last`, when given (a valid index), is placed
// after all the others whatever its size.
QList<QRectF> layout(const QList<double>& values, const QRectF& rect, std::optional<int> last = std::nullopt);

} // namespace Treemap
} // namespace sprylo
