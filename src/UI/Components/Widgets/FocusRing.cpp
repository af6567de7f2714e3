#include "UI/Components/Widgets/FocusRing.h"

#include "UI/Components/Widgets/ButtonKeys.h"
#include "UI/Components/Widgets/FocusKeeper.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace sprylo {

namespace {
constexpr int outset = FocusRing::gap + FocusRing::thickness;

bool isInside(const QWidget* widget, const QWidget* host)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == host)
            return true;
    }
    return false;
}
} // namespace

FocusRing::FocusRing(QWidget* host)
    : QWidget(host)
    , m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    hide();
    qApp->installEventFilter(this);
    // Where the focus shows, Return presses what it shows on.
    ButtonKeys::install();
    coverDialogs();
}

namespace {

class DialogCover : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || (window->windowType() != Qt::Dialog && window->windowType() != Qt::Sheet))
            return false;
        if (event->type() == QEvent::Hide) {
            if (window->findChild<FocusRing*>())
                handBack(window);
            return false;
        }
        if (window->findChild<FocusRing*>())
            return false;
        // A sheet or a question opens with the ring on its first focus, so
        // Space and Return never act where nobody can see.
        (new FocusKeeper(window))->setWalksTab(true);
        (new FocusRing(window))->setOn(true);
        return false;
    }

private:
    // A sheet or a question that had the keyboard hands it back as it
    // closes: to the question or sheet still open under it, else to the
    // window it was opened over. A window manager does that itself; without
    // one the keyboard falls to the screen's root, where nothing shows the
    // focus, while the window's focused control still takes what is typed.
    static void handBack(QWidget* dialog)
    {
        // The widgets forget the active window as it hides; the desktop's
        // record of where the keyboard is goes only when the desktop says.
        if (!dialog->windowHandle() || QGuiApplication::focusWindow() != dialog->windowHandle())
            return; // the keyboard was elsewhere: it stays there
        QPointer<QWidget> over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        QPointer<QWidget> gone = dialog;
        // Once the dialog's own hiding is done.
        QTimer::singleShot(0, qApp, [over, gone] {
            QWidget* active = QApplication::activeWindow();
            if (active && active != gone && active->isVisible())
                return; // something else has it already (a window manager's choice, a new question)
            QWidget* target = QApplication::activeModalWidget();
            if (!target || target == gone || !target->isVisible())
                target = over;
            if (target && target->isVisible())
                target->activateWindow();
        });
    }
};

// A window of the program that closes under a key (Return on the guide's
// last button, Escape on a question) hands the keyboard to the next window
// that takes the focus: the ring comes on there, where the keyboard lands,
// though no key was pressed in that window yet. A click anywhere first, or a
// click that takes the focus, ends the hand-over.
class KeyboardHandOver : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            // A shortcut acts inside the override's delivery, a control inside the press's.
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                m_keyWindow = widget->window();
                if (!m_clearing) {
                    m_clearing = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_clearing = false;
                            m_keyWindow = nullptr;
                        },
                        Qt::QueuedConnection);
                }
            }
            break;
        case QEvent::Hide:
            if (watched == m_keyWindow && m_keyWindow && !event->spontaneous())
                m_handing = true;
            break;
        case QEvent::MouseButtonPress: m_handing = false; break;
        case QEvent::FocusIn: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!m_handing || !widget || !widget->isVisible())
                break;
            m_handing = false;
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
                break;
            for (QWidget* up = widget; up; up = up->isWindow() ? nullptr : up->parentWidget())
                if (auto* ring = up->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) {
                    ring->setOn(true);
                    break;
                }
            break;
        }
        default: break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_keyWindow; // the window a key is being delivered in
    bool m_clearing = false;
    bool m_handing = false;
};

} // namespace

void FocusRing::coverDialogs()
{
    static QPointer<DialogCover> cover;
    if (cover || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Return on a focused button is taken by the button's own filter; the
    // hand-over, installed after it, sees each key first.
    ButtonKeys::install();
    cover = new DialogCover(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(cover);
    QCoreApplication::instance()->installEventFilter(new KeyboardHandOver(cover));
}

void FocusRing::setOn(bool on)
{
    m_on = on;
    QWidget* focused = QApplication::focusWidget();
    follow(on && focused && isInside(focused, m_host) && FocusOrder::isStop(focused) ? focused : nullptr);
}

QColor FocusRing::color(Appearance a)
{
    return SystemColor::blue(a);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isInside(widget, m_host) || widget == this)
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A Tab the toolkit walks by itself (a dialog opening, a control
        // disabled under the focus) is not the keyboard's.
        if (((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && (m_tabKey || FocusOrder::isMoving()))
            || reason == Qt::ShortcutFocusReason)
            m_on = true;
        else if (reason == Qt::MouseFocusReason)
            m_on = false;
        // Focus handed on in code keeps the ring on or off; a page or a
        // frame that holds the focus shows none.
        follow(m_on && FocusOrder::isStop(widget) ? widget : nullptr);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_target && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_target && !m_target->hasFocus())
                        follow(nullptr);
                },
                Qt::QueuedConnection);
        break;
    case QEvent::KeyPress: {
        // Tab where it has nowhere else to go (a window with one control)
        // leaves the focus where it is: the ring shows there all the same.
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && widget && widget->window() == m_host->window()) {
            m_tabKey = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_tabKey = false;
                    QWidget* focused = QApplication::focusWidget();
                    if (focused && isInside(focused, m_host) && !isVisible() && FocusOrder::isStop(focused)) {
                        m_on = true;
                        follow(focused);
                    }
                },
                Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_target && m_watched.contains(qobject_cast<QWidget*>(watched)))
            place();
        break;
    default: break;
    }
    return false;
}

void FocusRing::follow(QWidget* target)
{
    watchAncestors(false);
    m_target = target;
    watchAncestors(true);
    place();
}

void FocusRing::watchAncestors(bool on)
{
    if (!on) {
        m_watched.clear();
        return;
    }
    for (QWidget* w = m_target; w && w != m_host; w = w->parentWidget())
        m_watched << w;
}

void FocusRing::place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // What shows of the control: its rectangle clipped by every ancestor
    // (a scrolled list, a page), widened by the ring.
    QRect visible(m_target->mapTo(m_host, QPoint(0, 0)), m_target->size());
    QRect clip = visible.adjusted(-outset, -outset, outset, outset);
    for (QWidget* w = m_target->parentWidget(); w && w != m_host; w = w->parentWidget()) {
        const QRect area(w->mapTo(m_host, QPoint(0, 0)), w->size());
        // A scroll area's viewport clips its content; the ring may reach
        // into the viewport's margin but not past it.
        if (w->inherits("QAbstractScrollArea") || (w->parentWidget() && w->parentWidget()->inherits("QAbstractScrollArea")))
            clip = clip.intersected(area);
    }
    clip = clip.intersected(m_host->rect());
    if (clip.isEmpty()) {
        hide();
        return;
    }
    setGeometry(clip);
    m_ringRect = visible.adjusted(-outset, -outset, outset, outset).translated(-clip.topLeft());
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(m_ringRect).adjusted(thickness / 2.0, thickness / 2.0, -thickness / 2.0, -thickness / 2.0);
    const double radius = std::min(8.0, std::min(ring.width(), ring.height()) / 2);
    p.setPen(QPen(color(Appearance::of(m_target ? m_target.data() : this)), thickness));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRoundedRect(ring, radius));
}

} // namespace sprylo
