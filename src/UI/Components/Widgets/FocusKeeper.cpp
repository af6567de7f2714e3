#include "UI/Components/Widgets/FocusKeeper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace sprylo {

FocusKeeper::FocusKeeper(QWidget* host, QList<QWidget*> panes)
    : QObject(host)
    , m_host(host)
    , m_panes(panes.isEmpty() ? QList<QWidget*> {host} : std::move(panes))
{
    qApp->installEventFilter(this);
}

bool FocusKeeper::isInside(const QWidget* widget) const
{
    return widget && (widget == m_host || m_host->isAncestorOf(widget));
}

bool FocusKeeper::isShownStop(const QWidget* widget) const
{
    return widget && widget != m_host && isInside(widget) && FocusOrder::isStop(widget);
}

void FocusKeeper::remember(QWidget* control)
{
    if (m_last != control) {
        if (m_last)
            disconnect(m_last, &QObject::destroyed, this, nullptr);
        m_last = control;
        // Deleted with the focus (a screen rebuilt): it goes from where it last stood.
        connect(control, &QObject::destroyed, this, [this] {
            QWidget* focused = QApplication::focusWidget();
            if (!m_pending && m_host->isActiveWindow() && (!focused || !isShownStop(focused)))
                lose(nullptr);
        });
    }
    m_lastPlace = FocusOrder::placeOf(m_panes, control);
}

void FocusKeeper::lose(QWidget* control)
{
    if (control)
        m_lastPlace = FocusOrder::placeOf(m_panes, control);
    m_lost = m_lastPlace;
    // What read after it, taken before the page lays out again without it.
    // Not while a control is being deleted: its page may be half torn down.
    if (control)
        m_lost.following = FocusOrder::following(m_lost);
    m_fallback = nullptr;
    if (m_pending)
        return;
    m_pending = true;
    // Once what replaces it is shown and laid out.
    QMetaObject::invokeMethod(this, &FocusKeeper::handOn, Qt::QueuedConnection);
}

void FocusKeeper::park()
{
    // Nothing that acts on a key keeps the focus meanwhile.
    m_host->setFocus(Qt::OtherFocusReason);
}

bool FocusKeeper::hold(QWidget* gone)
{
    if (!gone || gone == m_host || !isInside(gone))
        return false;
    lose(gone);
    park();
    return true;
}

void FocusKeeper::handOn()
{
    if (!m_pending)
        return;
    m_pending = false;
    QWidget* window = m_host->window();
    if (!m_host->isVisible())
        return;
    // What replaces the control may have been shown in this pass: lay it out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A control the page chose meanwhile (its default button) stays chosen;
    // the toolkit's own pick does not, nor anything on a page a stack showed
    // in place of the old one: that page gets the control it had last.
    QWidget* current = window->focusWidget();
    QWidget* shown = FocusOrder::replacingPage(m_lost);
    if (isShownStop(current) && current != m_fallback && !shown)
        return;
    if (shown) {
        // The page it stood on went away with the focus: where the focus
        // stood, for when the page comes back.
        QWidget* away = FocusOrder::replacedPage(m_lost);
        m_awayPages.removeIf([away](const auto& entry) { return !entry.first || entry.first == away; });
        m_awayPages.append(qMakePair(QPointer<QWidget>(away), m_lost));
        // The page shown again made the control it had focused anew.
        const bool forgot = std::none_of(m_lost.remembered.cbegin(), m_lost.remembered.cend(), [shown](const auto& entry) {
            return entry.first == shown && entry.second && shown->isAncestorOf(entry.second) && FocusOrder::isStop(entry.second);
        });
        QWidget* there = nullptr;
        for (const auto& [page, place] : std::as_const(m_awayPages))
            if (forgot && page == shown)
                there = FocusOrder::standingAt(place);
        // Landing sends focus events, which may reach this keeper again.
        if (there && shown->isAncestorOf(there)) {
            FocusOrder::land(there);
            return;
        }
    }
    if (!FocusOrder::handOn(m_panes, m_lost))
        enter();
}

void FocusKeeper::land(QWidget* target)
{
    if (!isShownStop(target))
        return;
    m_pending = false;
    FocusOrder::land(target);
}

void FocusKeeper::enter()
{
    QWidget* target = m_entry ? m_entry() : nullptr;
    if (!isShownStop(target)) {
        const QList<QWidget*> stops = FocusOrder::chain(m_panes);
        target = stops.isEmpty() ? nullptr : stops.first();
    }
    if (target)
        FocusOrder::land(target);
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isInside(widget))
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool tabbed = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (isShownStop(widget)) {
            // The toolkit walks its own chain when the focused control is
            // disabled (or when a Tab lands where nothing walks the panes):
            // that pick is not kept.
            const bool picked = tabbed && !m_tabKey && !FocusOrder::isMoving() && widget != m_last;
            if (picked && !m_pending && m_last && (!m_last->isVisible() || !m_last->isEnabled()))
                lose(m_last);
            if (m_pending && picked)
                m_fallback = widget;
            else if (m_pending && (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason || tabbed))
                m_pending = false; // the user took it elsewhere
            remember(widget);
        } else if (widget != m_host && reason != Qt::MouseFocusReason && m_last) {
            // A page, a frame or a hidden control took it.
            lose(nullptr);
        }
        break;
    }
    case QEvent::Hide:
        // Sent to the control itself when it or a widget it sits in hides,
        // before the toolkit moves the focus by a chain of its own. Not when
        // the host hides with it (its window closes, or the content is taken
        // out of the window): parking the focus on a host that is leaving its
        // window would leave the window remembering the control that had it,
        // and the window would hand the focus to it after it is deleted.
        if (watched == m_last && !event->spontaneous() && m_host->isVisible() && m_host->window()->focusWidget() == m_last) {
            lose(m_last);
            park();
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            break;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_host->window())
            break;
        m_tabKey = true;
        QMetaObject::invokeMethod(
            this, [this] { m_tabKey = false; }, Qt::QueuedConnection);
        if (widget != QApplication::focusWidget() || !isInside(widget) || !m_walksTab
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            break;
        if (m_pending) {
            handOn(); // the Tab goes where the focus was being handed
            return true;
        }
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (FocusOrder::move(m_panes, widget, forward))
            return true;
        break;
    }
    case QEvent::WindowActivate:
        // Before the toolkit picks a focus of its own for the window.
        if (watched == m_host->window() && m_host->isVisible()) {
            if (m_pending) {
                handOn();
            } else if (!isShownStop(m_host->window()->focusWidget())) {
                if (isShownStop(m_last)) {
                    FocusOrder::land(m_last);
                } else if (m_last) {
                    lose(nullptr);
                    handOn();
                } else {
                    enter();
                }
            }
        }
        break;
    default: break;
    }
    return false;
}

} // namespace sprylo
