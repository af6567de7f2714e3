#include "UI/Window/MainWindowController.h"

#include "UI/DesignSystem/ControlPalette.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace sprylo {

namespace {

// With SPRYLO_MARK_FIRST_PAINT set, the first time the window is drawn on
// the screen is written to the standard error as "first paint SECONDS"
// (the wall clock, to the microsecond), for the benchmark that times the
// start. An exposed window is drawn and handed to the display while its
// exposure is delivered; the mark follows in the next turn of the event loop.
class FirstPaintMark : public QObject {
public:
    static void watch(QWindow* window)
    {
        static bool watched = false;
        if (watched || !window || qEnvironmentVariableIsEmpty("SPRYLO_MARK_FIRST_PAINT"))
            return;
        watched = true;
        window->installEventFilter(new FirstPaintMark(window));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                timespec now {};
                clock_gettime(CLOCK_REALTIME, &now);
                std::fprintf(stderr, "first paint %lld.%06ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
                std::fflush(stderr);
                deleteLater();
            });
        }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

MainWindowController::MainWindowController(std::function<QWidget*()> makeContent, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_makeContent(std::move(makeContent))
    , m_settings(settings)
{
}

MainWindowController::~MainWindowController()
{
    delete m_window;
}

bool MainWindowController::fitsOnScreen(const QRect& frame, const std::optional<QRect>& available)
{
    if (!available)
        return true;
    return frame.height() <= available->height() + 1 && frame.width() <= available->width() + 1;
}

QString MainWindowController::frameString(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> MainWindowController::frameFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void MainWindowController::makeWindow()
{
    m_window = new QMainWindow;
    m_window->setWindowTitle(QStringLiteral("Sprylo"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    int menuHeight = 0;
    if (m_makeMenuBar) {
        m_window->setMenuBar(m_makeMenuBar());
        menuHeight = m_window->menuBar()->sizeHint().height();
    }
    // The smallest window still gives the content its smallest size below the
    // menu bar, so no page loses its bottom edge (or its sideways scroll bar).
    m_window->setMinimumSize(minimumContentSize + QSize(0, menuHeight));
    installContent();
    ControlPalette::follow(m_window);
    restoreFrame();
}

void MainWindowController::installContent()
{
    QWidget* content = m_makeContent ? m_makeContent() : new QWidget;
    m_window->setCentralWidget(content);
}

void MainWindowController::restoreFrame()
{
    const auto saved = frameFromString(m_settings.value(SettingKey::mainWindowFrame).toString());
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    if (saved && fitsOnScreen(*saved, available)) {
        m_window->setGeometry(*saved);
        return;
    }
    m_window->resize(contentSize);
    if (available)
        m_window->move(available->center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
}

void MainWindowController::saveFrame()
{
    if (m_window && m_window->isVisible())
        m_settings.setValue(SettingKey::mainWindowFrame, frameString(m_window->geometry()));
}

void MainWindowController::show()
{
    if (!m_window)
        makeWindow();
    else if (!m_window->centralWidget()) {
        const QRect frame = m_window->geometry();
        installContent();
        m_window->setGeometry(frame);
    }
    m_window->show();
    FirstPaintMark::watch(m_window->windowHandle());
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
    Q_EMIT visibilityChanged(true);
}

void MainWindowController::windowWillClose()
{
    saveFrame();
    Q_EMIT visibilityChanged(false);
    // Drop the view tree and its connections to the engines; keep the window.
    // The window remembers the control it last focused, to focus it again
    // when it comes back; taking the content out does not make it forget a
    // control of the content, which would then be handed the focus after it
    // is deleted. It forgets it first.
    QWidget* content = m_window->centralWidget();
    if (QWidget* remembered = m_window->focusWidget(); remembered && content && content->isAncestorOf(remembered))
        remembered->clearFocus();
    if ((content = m_window->takeCentralWidget()))
        content->deleteLater();
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: reading the guarded pointer casts to QMainWindow, which
    // the window no longer is while its destructor sends its last events.
    const QEvent::Type type = event->type();
    if (type != QEvent::Close && type != QEvent::Move && type != QEvent::Resize)
        return QObject::eventFilter(watched, event);
    if (watched == m_window) {
        if (type == QEvent::Close)
            windowWillClose();
        else
            saveFrame();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sprylo
