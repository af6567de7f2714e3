#pragma once

#include <QList>

class QWidget;

namespace sprylo {

// Tab order that follows reading order: the focusable controls of each pane
// in turn (the sidebar, then the page), each pane read row by row from the
// top and each row from the left. It is worked out from where the controls
// are drawn when Tab is pressed, so rows a page adds or rebuilds later are
// in their place without anyone calling setTabOrder().
namespace FocusOrder {

// Whether Tab stops at the widget: shown, enabled, taking focus by Tab and
// not handing it to a proxy.
bool isStop(const QWidget* widget);
// The stops of the panes, in reading order.
QList<QWidget*> chain(const QList<QWidget*>& panes);
// Moves the focus to the next (or previous) stop after `current`, wrapping
// around, and scrolls it into view. False when there is no stop.
bool move(const QList<QWidget*>& panes, QWidget* current, bool forward);
// The focused control `gone` was hidden or disabled (an action replaced it):
// the focus goes to the stop that follows where it stood, in the same pane,
// else to the pane's last stop before it, without showing the ring anew.
// False when `gone` is in none of the panes or its pane has no stop left.
bool handOn(const QList<QWidget*>& panes, QWidget* gone);

} // namespace FocusOrder
} // namespace sprylo
