#include "UI/Components/Widgets/FocusOrder.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace sprylo::FocusOrder {

bool isStop(const QWidget* widget)
{
    // A page's scroll area is a frame, not a control: Tab goes to what is in it.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()
        && widget->width() > 0 && widget->height() > 0 && !widget->inherits("QScrollArea");
}

namespace {

constexpr const char* standInProperty = "sprylo.focusStandIn";

} // namespace

void pairStandIn(QWidget* control, QWidget* standIn)
{
    control->setProperty(standInProperty, QVariant::fromValue(QPointer<QWidget>(standIn)));
    standIn->setProperty(standInProperty, QVariant::fromValue(QPointer<QWidget>(control)));
}

QWidget* standIn(const QWidget* widget)
{
    return widget ? widget->property(standInProperty).value<QPointer<QWidget>>().data() : nullptr;
}

namespace {

// The pages of a pane that scroll (its outermost scroll areas in sight),
// each with where it stands in the pane and the height it hides below its
// view.
struct Scroller {
    const QScrollArea* area;
    int top;
    int bottom;
    int hidden;
};
QList<Scroller> scrollersOf(QWidget* pane)
{
    QList<Scroller> scrollers;
    for (const QScrollArea* area : pane->findChildren<QScrollArea*>()) {
        if (!area->isVisible())
            continue;
        bool outermost = true;
        for (QWidget* up = area->parentWidget(); up && up != pane && outermost; up = up->parentWidget())
            outermost = !qobject_cast<QAbstractScrollArea*>(up);
        const int hidden = area->verticalScrollBar()->maximum() - area->verticalScrollBar()->minimum();
        if (!outermost || hidden <= 0)
            continue;
        const int top = area->mapTo(pane, QPoint(0, 0)).y();
        scrollers.append({area, top, top + area->height(), hidden});
    }
    return scrollers;
}

// Where the widget stands in the pane as if nothing were scrolled and each
// page that scrolls were drawn at its full height: the order must not
// change as Tab scrolls the page along, and what stands below a page (a bar
// pinned to the window's foot) reads after all of the page, not beside the
// part of it that happens to be in view.
QRect placeInPane(QWidget* widget, QWidget* pane, const QList<Scroller>& scrollers)
{
    QPoint at = widget->mapTo(pane, QPoint(0, 0));
    const int drawnTop = at.y();
    for (QWidget* up = widget->parentWidget(); up && up != pane; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            at += QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
    }
    for (const Scroller& scroller : scrollers)
        if (scroller.bottom <= drawnTop && !scroller.area->isAncestorOf(widget))
            at.ry() += scroller.hidden;
    return QRect(at, widget->size());
}
QRect placeInPane(QWidget* widget, QWidget* pane)
{
    return placeInPane(widget, pane, scrollersOf(pane));
}

bool tabWalkUnderway = false;

struct Stop {
    QWidget* widget;
    QRect rect; // in the pane's coordinates
};

// Rows: a control belongs to the row of the control before it when their
// middles lie within one another's height (a small info button beside a
// larger button reads with it).
QList<QWidget*> readingOrder(QList<Stop> stops)
{
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget*> ordered;
    qsizetype start = 0;
    while (start < stops.size()) {
        const QRect head = stops[start].rect;
        qsizetype end = start + 1;
        const auto sameRow = [](const QRect& a, const QRect& b) {
            return (b.center().y() >= a.top() && b.center().y() <= a.bottom())
                || (a.center().y() >= b.top() && a.center().y() <= b.bottom());
        };
        while (end < stops.size() && sameRow(head, stops[end].rect))
            ++end;
        QList<Stop> row = stops.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [](const Stop& a, const Stop& b) { return a.rect.left() < b.rect.left(); });
        for (const Stop& stop : row)
            ordered << stop.widget;
        start = end;
    }
    return ordered;
}

} // namespace

QList<QWidget*> chain(const QList<QWidget*>& panes)
{
    QList<QWidget*> all;
    for (QWidget* pane : panes) {
        if (!pane || !pane->isVisible())
            continue;
        const QList<Scroller> scrollers = scrollersOf(pane);
        QList<Stop> stops;
        if (isStop(pane))
            stops << Stop {pane, QRect(QPoint(0, 0), pane->size())};
        for (QWidget* child : pane->findChildren<QWidget*>()) {
            if (child->isWindow() || !isStop(child))
                continue;
            // A control inside another stop (a list's own rows) is reached through it.
            bool inside = false;
            for (QWidget* up = child->parentWidget(); up && up != pane; up = up->parentWidget()) {
                if (up->inherits("QAbstractItemView")) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                stops << Stop {child, placeInPane(child, pane, scrollers)};
        }
        all << readingOrder(stops);
    }
    return all;
}

bool isMoving()
{
    return tabWalkUnderway;
}

bool move(const QList<QWidget*>& panes, QWidget* current, bool forward)
{
    const QList<QWidget*> stops = chain(panes);
    if (stops.isEmpty())
        return false;
    qsizetype at = -1;
    for (QWidget* w = current; w && at < 0; w = w->parentWidget())
        at = stops.indexOf(w);
    qsizetype next;
    if (at < 0)
        next = forward ? 0 : stops.size() - 1;
    else
        next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
    QWidget* target = stops[next];
    tabWalkUnderway = true;
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    tabWalkUnderway = false;
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(target, 8, 8);
    }
    return true;
}

Place placeOf(const QList<QWidget*>& panes, QWidget* control)
{
    Place place;
    if (!control)
        return place;
    place.control = control;
    for (QWidget* candidate : panes)
        if (candidate && (candidate == control || candidate->isAncestorOf(control)))
            place.pane = candidate;
    if (!place.pane)
        return place;
    place.rect = placeInPane(control, place.pane);
    for (QWidget* up = control->parentWidget(); up && up != place.pane; up = up->parentWidget())
        place.ancestors << up;
    place.ancestors << place.pane;
    for (const QPointer<QWidget>& holder : std::as_const(place.ancestors)) {
        if (auto* stack = qobject_cast<QStackedLayout*>(holder->layout()))
            for (int i = 0; i < stack->count(); ++i)
                if (QWidget* page = stack->widget(i))
                    place.remembered.append(qMakePair(QPointer<QWidget>(page), QPointer<QWidget>(page->focusWidget())));
    }
    return place;
}

QList<QPointer<QWidget>> following(const Place& place)
{
    QList<QPointer<QWidget>> after;
    QWidget* pane = place.pane;
    if (!pane || !pane->isVisible())
        return after;
    const QList<Scroller> scrollers = scrollersOf(pane);
    QList<Stop> stops;
    for (QWidget* stop : chain({pane}))
        if (stop != place.control)
            stops << Stop {stop, placeInPane(stop, pane, scrollers)};
    stops << Stop {nullptr, place.rect};
    const QList<QWidget*> ordered = readingOrder(stops);
    for (qsizetype i = ordered.indexOf(nullptr) + 1; i < ordered.size(); ++i)
        after << ordered[i];
    return after;
}

namespace {

// From the pane inwards: the outermost page a stack no longer shows, and
// the page it shows in its place.
QPair<QWidget*, QWidget*> swappedPages(const Place& place)
{
    for (qsizetype i = place.ancestors.size() - 1; i > 0; --i) {
        QWidget* holder = place.ancestors[i];
        QWidget* page = place.ancestors[i - 1];
        if (!holder || !page || !holder->isVisible())
            continue;
        auto* stack = qobject_cast<QStackedLayout*>(holder->layout());
        if (stack && stack->indexOf(page) >= 0 && stack->currentWidget() && stack->currentWidget() != page)
            return qMakePair(page, stack->currentWidget());
    }
    return {};
}

} // namespace

QWidget* replacingPage(const Place& place)
{
    return swappedPages(place).second;
}

QWidget* replacedPage(const Place& place)
{
    return swappedPages(place).first;
}

QWidget* standingAt(const Place& place)
{
    QWidget* pane = place.pane;
    if (!pane || !pane->isVisible())
        return nullptr;
    const QList<Scroller> scrollers = scrollersOf(pane);
    QWidget* best = nullptr;
    qint64 bestArea = 0;
    for (QWidget* stop : chain({pane})) {
        const QRect overlap = placeInPane(stop, pane, scrollers).intersected(place.rect);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = stop;
            bestArea = area;
        }
    }
    return best;
}

QWidget* successor(const QList<QWidget*>& panes, const Place& place)
{
    QWidget* pane = place.pane;
    if (!pane || !pane->isVisible() || !panes.contains(pane))
        return nullptr;
    // What stands in for it while it works, or the control itself come back.
    if (QWidget* paired = standIn(place.control); paired && pane->isAncestorOf(paired) && isStop(paired))
        return paired;
    // Another page took the place of the one it stood on: where that page
    // was left, else its top.
    if (QWidget* page = replacingPage(place)) {
        for (const auto& [shown, remembered] : place.remembered)
            if (shown == page && remembered && page->isAncestorOf(remembered) && isStop(remembered))
                return remembered;
        const QList<QWidget*> stops = chain({page});
        if (!stops.isEmpty())
            return stops.first();
    }
    // Deleted (a card drawn anew): the control standing in its place now.
    if (!place.control)
        if (QWidget* there = standingAt(place))
            return there;
    // What followed it as it went, where that still is.
    for (const QPointer<QWidget>& next : place.following)
        if (next && pane->isAncestorOf(next) && isStop(next))
            return next;
    // Its place among the pane's stops as they read now.
    const QList<Scroller> scrollers = scrollersOf(pane);
    QList<Stop> stops;
    for (QWidget* stop : chain({pane}))
        stops << Stop {stop, placeInPane(stop, pane, scrollers)};
    if (stops.isEmpty())
        return nullptr;
    stops << Stop {nullptr, place.rect};
    const QList<QWidget*> ordered = readingOrder(stops);
    const qsizetype at = ordered.indexOf(nullptr);
    return at + 1 < ordered.size() ? ordered[at + 1] : ordered[at - 1];
}

void land(QWidget* target)
{
    target->setFocus(Qt::OtherFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(target, 8, 8);
    }
}

bool handOn(const QList<QWidget*>& panes, const Place& place)
{
    QWidget* target = successor(panes, place);
    if (!target)
        return false;
    land(target);
    return true;
}

bool handOn(const QList<QWidget*>& panes, QWidget* gone)
{
    return handOn(panes, placeOf(panes, gone));
}

} // namespace sprylo::FocusOrder
