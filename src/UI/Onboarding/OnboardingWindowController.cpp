#include "UI/Onboarding/OnboardingWindowController.h"

#include "Core/Settings.h"
#include "Services/LoginItem.h"
#include "Services/Preferences.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/Onboarding/LiveOnboardingView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace sprylo {

OnboardingWindowController::OnboardingWindowController(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    // Only a change is applied: turning off what is not on is no failure to log.
    , m_setOpensAtLogin([](bool on) { return on == LoginItem::isEnabled() ? on : LoginItem::setEnabled(on); })
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &OnboardingWindowController::applicationWillTerminate);
        // The session is ending: what the window manager closes now is not the user's choice.
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            connect(gui, &QGuiApplication::commitDataRequest, this, &OnboardingWindowController::applicationWillTerminate);
    }
}

OnboardingWindowController::~OnboardingWindowController()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    delete m_window.data();
}

void OnboardingWindowController::applicationWillTerminate()
{
    m_isTerminating = true;
}

std::optional<OnboardingView::Step> OnboardingWindowController::resumeStep(const Settings& settings)
{
    const QVariant stored = settings.value(SettingKey::onboardingResumePage);
    if (!stored.isValid())
        return std::nullopt;
    // The file keeps text: only a whole number from 0 to 2 names a step.
    bool ok = false;
    const qlonglong page = stored.toString().trimmed().toLongLong(&ok);
    if (!ok || page < 0 || page > 2)
        return std::nullopt;
    return OnboardingView::Step(int(page));
}

bool OnboardingWindowController::shouldShow(const Settings& settings)
{
    if (Preferences::storedBool(settings, SettingKey::hasCompletedOnboarding).value_or(false))
        return false;
    if (resumeStep(settings))
        return true;
    // Someone who ran an earlier version before the guide existed is not shown it.
    return !settings.contains(SettingKey::hasLaunchedBefore);
}

void OnboardingWindowController::show(MemorySampler& sampler, StorageEngine& storage, std::optional<OnboardingView::Step> startingAt)
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    const OnboardingView::Step step = startingAt.value_or(resumeStep(m_settings).value_or(OnboardingView::Step::welcome));

    // A plain window with only its close button; its size is its content's.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("onboardingWindow"));
    window->setWindowTitle(QStringLiteral("Welcome to Sprylo"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ControlPalette::follow(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_content = new LiveOnboardingView(sampler, storage, step, m_access, window);
    m_content->view()->setTrayAvailable(m_trayAvailable);
    layout->addWidget(m_content);
    connect(m_content, &LiveOnboardingView::stepChanged, this,
            [this](OnboardingView::Step shown) { m_settings.setValue(SettingKey::onboardingResumePage, int(shown)); });
    connect(m_content, &LiveOnboardingView::finished, this, [this](bool opensAtLogin, OnboardingView::Ending ending) {
        // The result is not used: a failure is logged, and Settings shows the state.
        m_setOpensAtLogin(opensAtLogin);
        finish(ending);
    });
    // The only window on screen may be this one: Ctrl+Q quits here too,
    // keeping the step for the next start.
    auto* quit = new QShortcut(QKeySequence::Quit, window);
    connect(quit, &QShortcut::activated, this, [] { QCoreApplication::quit(); });
    // Escape closes it as its close button does: the user's choice to leave the guide.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(leave, &QShortcut::activated, this, [this] {
        if (!m_isTerminating)
            recordCompletion();
        if (m_window)
            m_window->close();
    });
    // A quit (from the program, or the system asking it to end) closes the
    // windows before the event loop stops. The Quit event comes first, so
    // while the window is open the application's events are watched for it
    // (and for the window's close).
    QCoreApplication::instance()->installEventFilter(this);
    m_window = window;

    window->adjustSize();
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void OnboardingWindowController::recordCompletion()
{
    m_settings.setValue(SettingKey::hasCompletedOnboarding, true);
    m_settings.remove(SettingKey::onboardingResumePage);
    m_settings.setValue(SettingKey::gaugeTipPending, true);
}

void OnboardingWindowController::finish(OnboardingView::Ending ending)
{
    recordCompletion();
    if (m_window)
        m_window->close(); // closed() goes out from here, before finished()
    Q_EMIT finished(ending);
}

bool OnboardingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        applicationWillTerminate();
    else if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose(event->spontaneous());
    return QObject::eventFilter(watched, event);
}

void OnboardingWindowController::windowWillClose(bool fromWindowSystem)
{
    // The user's close comes from the window manager; a close the program
    // makes (finishing, quitting) or one while the session ends is not the
    // user's choice to leave the guide, and keeps the step to resume at.
    if (fromWindowSystem && !m_isTerminating)
        recordCompletion();
    QWidget* window = m_window;
    m_window.clear();
    m_content.clear();
    QCoreApplication::instance()->removeEventFilter(this);
    window->deleteLater();
    Q_EMIT closed();
}

} // namespace sprylo
