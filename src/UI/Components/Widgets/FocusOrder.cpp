#include "UI/Components/Widgets/FocusOrder.h"

#include <QScrollArea>
#include <QScrollBar>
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
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(target, 8, 8);
    }
    return true;
}

bool handOn(const QList<QWidget*>& panes, QWidget* gone)
{
    QWidget* pane = nullptr;
    for (QWidget* candidate : panes)
        if (candidate && candidate->isVisible() && candidate->isAncestorOf(gone))
            pane = candidate;
    if (!pane)
        return false;
    // Its place among the pane's stops as they read now.
    QList<Stop> stops;
    for (QWidget* stop : chain({pane}))
        stops << Stop {stop, placeInPane(stop, pane)};
    if (stops.isEmpty())
        return false;
    Stop marker {gone, placeInPane(gone, pane)};
    stops << marker;
    const QList<QWidget*> ordered = readingOrder(stops);
    const qsizetype at = ordered.indexOf(gone);
    QWidget* target = at + 1 < ordered.size() ? ordered[at + 1] : ordered[at - 1];
    target->setFocus(Qt::OtherFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(target, 8, 8);
    }
    return true;
}

} // namespace sprylo::FocusOrder
