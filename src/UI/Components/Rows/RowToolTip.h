#pragma once

#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QRect;

namespace sprylo {

// A row delegate's answer to a tooltip event: shows `tip` for as long as the
// pointer stays in `region` (in the view's viewport), or hides any tooltip
// when the pointer is over no part with one. Always true: the event is taken.
bool showRowToolTip(const QHelpEvent* event, QAbstractItemView* view, const QString& tip, const QRect& region);

} // namespace sprylo
