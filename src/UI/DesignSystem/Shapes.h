#pragma once

#include <QPainterPath>
#include <QRectF>

namespace sprylo {

// The rounded shapes the views are drawn with.
namespace Shapes {

// A rounded rectangle with continuous corners: each corner begins further from
// the corner point than a circular one and eases into its curve, so the edge
// and the corner meet without a visible kink.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A capsule: the shorter side fully rounded.
QPainterPath capsule(const QRectF& rect);

} // namespace Shapes
} // namespace sprylo
