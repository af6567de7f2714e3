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

// Where the widget stands in the pane as if nothing were scrolled: the
// order must not change as Tab scrolls the page along.
QRect placeInPane(QWidget* widget, QWidget* pane)
{
    QPoint at = widget->mapTo(pane, QPoint(0, 0));
    for (QWidget* up = widget->parentWidget(); up && up != pane; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            at += QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
    }
    return QRect(at, widget->size());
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
                stops << Stop {child, placeInPane(child, pane)};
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

QWidget* replacingPage(const Place& place)
{
    // From the pane inwards: the outermost page a stack no longer shows.
    for (qsizetype i = place.ancestors.size() - 1; i > 0; --i) {
        QWidget* holder = place.ancestors[i];
        QWidget* page = place.ancestors[i - 1];
        if (!holder || !page || !holder->isVisible())
            continue;
        auto* stack = qobject_cast<QStackedLayout*>(holder->layout());
        if (stack && stack->indexOf(page) >= 0 && stack->currentWidget() && stack->currentWidget() != page)
            return stack->currentWidget();
    }
    return nullptr;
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
    // Its place among the pane's stops as they read now.
    QList<Stop> stops;
    for (QWidget* stop : chain({pane}))
        stops << Stop {stop, placeInPane(stop, pane)};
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
