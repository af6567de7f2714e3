#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>

class QWidget;

namespace sprylo {

// Tab order that follows reading order: the focusable controls of each pane
// in turn (the sidebar, then the page), each pane read row by row from the
// top and each row from the left. It is worked out from where the controls
// are drawn when Tab is pressed, so rows a page adds or rebuilds later are
// in their place without anyone calling setTabOrder().
namespace FocusOrder {

// Whether Tab stops at the widget: shown, enabled, taking focus by Tab and
// not handing it to a proxy. A page or a frame around one is never a stop.
bool isStop(const QWidget* widget);

// Pairs a control that goes while its work runs (Rescan) with what is shown
// in its place meanwhile (a spinner, a Cancel button), which must take focus
// by Tab: the keyboard on either goes to the other as it goes, so it stays
// where the user left it and comes back when the control does.
void pairStandIn(QWidget* control, QWidget* standIn);
// The widget paired with `widget`, or null.
QWidget* standIn(const QWidget* widget);
// The stops of the panes, in reading order.
QList<QWidget*> chain(const QList<QWidget*>& panes);
// Moves the focus to the next (or previous) stop after `current`, wrapping
// around, and scrolls it into view. False when there is no stop.
bool move(const QList<QWidget*>& panes, QWidget* current, bool forward);
// Whether move() is giving the focus to its stop now (the keyboard moves it).
bool isMoving();

// Where a control stood: its pane, its place there as if nothing were
// scrolled, and the widgets it sat in (to tell, once it went, whether a
// stack put another page in the place of the one it was on).
struct Place {
    QPointer<QWidget> control;
    QPointer<QWidget> pane;
    QRect rect;
    QList<QPointer<QWidget>> ancestors; // from its parent up to the pane
    // For each page of the stacks it sat in, the control that page had
    // focused last (before the toolkit moves the focus onto a new page).
    QList<QPair<QPointer<QWidget>, QPointer<QWidget>>> remembered;
    // The stops that read after it as it went, in order (see following()).
    QList<QPointer<QWidget>> following;
};
// The place of `control` in the pane of `panes` that holds it; no pane when none does.
Place placeOf(const QList<QWidget*>& panes, QWidget* control);
// The stops of the place's pane that read after it now. Taken as the
// control goes, before the page lays out again without it, they say what
// followed it, wherever the page moves them next (a card that went pulls up
// the one below into its place).
QList<QPointer<QWidget>> following(const Place& place);
// Where the focus goes from a control that stood at `place` and went
// (hidden, disabled, deleted): the control paired with it when that is a
// stop now (pairStandIn); when a stack showed another page in the
// place of the one it stood on, the control that page last had focused,
// else the page's first stop; for a control deleted, the stop standing in
// its place now (standingAt); otherwise the first of the stops that
// followed it as it went that still is one, else the stop that follows the
// place in its pane as it reads now, else the pane's last stop before it.
// Null when there is none.
QWidget* successor(const QList<QWidget*>& panes, const Place& place);
// The page a stack showed in the place of the one the control at `place`
// stood on (the outermost such page); null when its page is still shown.
QWidget* replacingPage(const Place& place);
// The page the control at `place` stood on that a stack no longer shows
// (the outermost such page); null when its page is still shown.
QWidget* replacedPage(const Place& place);
// The stop of the place's pane that stands where the control at `place`
// stood, as if nothing were scrolled: the one covering most of its place;
// null when none overlaps it.
QWidget* standingAt(const Place& place);
// Hands the focus on from a control that went to its successor, scrolled
// into view, without showing the ring anew. False when there is none.
bool handOn(const QList<QWidget*>& panes, const Place& place);
bool handOn(const QList<QWidget*>& panes, QWidget* gone);
// Focuses `target` as handed on (not by the keyboard) and scrolls it into view.
void land(QWidget* target);

} // namespace FocusOrder
} // namespace sprylo
