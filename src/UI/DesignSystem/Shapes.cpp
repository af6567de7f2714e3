#include "UI/DesignSystem/Shapes.h"

#include <algorithm>

namespace sprylo::Shapes {

namespace {

// How far a continuous corner reaches along each edge, in radii, and where its
// control points sit; chosen so the middle of the curve lies where a circular
// corner of the same radius would put it.
constexpr double kReach = 1.528;
constexpr double kControl = 0.291;

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    radius = std::clamp(radius, 0.0, half);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    const double reach = std::min(radius * kReach, half);
    const double control = reach * (kControl / kReach);
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();

    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - control, t, r, t + control, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - control, r - control, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + control, b, l, b - control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + control, l + control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace sprylo::Shapes
