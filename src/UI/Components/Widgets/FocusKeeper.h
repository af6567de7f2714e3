#pragma once

#include "UI/Components/Widgets/FocusOrder.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace sprylo {

// Keeps the keyboard focus of one window's content (the host, read as its
// panes) on a control a person can see. When the focused control goes
// (an action hid, disabled or deleted it, or a stack showed another page in
// the place of the one it stood on) the focus waits on the host until the
// page has laid out again, then goes on by FocusOrder::handOn; a page or a
// frame never keeps it, and a window that comes to the front without a
// control to focus starts at its entry. A page a stack shows again gets the
// control it had focused, or, when the page made that control anew while it
// was away (a card drawn again), the one standing in its place. The ring
// shows on the control it lands on when it showed on the one that went.
//
// Main thread only; it lives as long as its host.
class FocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit FocusKeeper(QWidget* host, QList<QWidget*> panes = {});

    // Tab and Shift+Tab walk the panes in reading order (where the host does
    // not walk them itself). The keeper takes those keys: make it before the
    // host's FocusRing, which must see them first.
    void setWalksTab(bool walks) { m_walksTab = walks; }
    // Where the focus starts in a window that comes to the front with none
    // (by default the first stop).
    void setEntry(std::function<QWidget*()> entry) { m_entry = std::move(entry); }

    // The focused control `gone` was disabled and the focus must leave it now:
    // it waits on the host. False when `gone` is not the host's.
    bool hold(QWidget* gone);
    // Whether the focus is waiting to be handed on.
    bool isHandingOn() const { return m_pending; }
    // Hands the focus on now, if it is waiting.
    void handOn();
    // Puts the focus on `target` (one of the host's stops) in place of any
    // hand-on that was waiting, and scrolls it into view.
    void land(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInside(const QWidget* widget) const;
    bool isShownStop(const QWidget* widget) const;
    void remember(QWidget* control);
    void lose(QWidget* control);
    void park();
    void enter();

    QWidget* m_host;
    QList<QWidget*> m_panes;
    bool m_walksTab = false;
    std::function<QWidget*()> m_entry;

    QPointer<QWidget> m_last; // the last stop that had the focus
    FocusOrder::Place m_lastPlace;
    bool m_pending = false;
    FocusOrder::Place m_lost;     // where the control that went stood
    QPointer<QWidget> m_fallback; // the toolkit's own pick after a control went, not ours to keep
    // For each page a stack put away with the focus on it, where that focus stood.
    QList<QPair<QPointer<QWidget>, FocusOrder::Place>> m_awayPages;
    bool m_tabKey = false; // a Tab key press is being delivered
};

} // namespace sprylo
