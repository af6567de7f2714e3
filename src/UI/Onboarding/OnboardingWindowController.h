#pragma once

#include "UI/Onboarding/LiveOnboardingView.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace sprylo {

class MemorySampler;
class Settings;
class StorageEngine;

// The first-run window: whether the guide is due, opening it at the right
// step, remembering the step on every change so that a quit and a new start
// resume there, and recording completion.
//
// Only the user's own close of the window (from the window manager, or
// Escape) or finishing completes the guide. A close while the program or the session
// ends records nothing, so the stored step survives and the next start
// resumes there: a sandbox takes a new home folder permission only when the
// program starts again. Main thread.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    // Registers or unregisters opening at login; answers whether it is on now.
    using SetOpensAtLogin = std::function<bool(bool on)>;

    explicit OnboardingWindowController(Settings& settings, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // The way the guide's choice to open at login is applied (tests); the
    // program registers its XDG autostart entry.
    void setOpensAtLogin(SetOpensAtLogin apply) { m_setOpensAtLogin = std::move(apply); }
    // How the guide learns of home folder access (tests).
    void setAccess(OnboardingView::Access access) { m_access = std::move(access); }

    // Whether the desktop has a tray for the gauge (it has unless told otherwise).
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    // Opens the window, or brings it forward when it is open. Without a
    // starting step it resumes at the stored one, else at the welcome.
    void show(MemorySampler& sampler, StorageEngine& storage, std::optional<OnboardingView::Step> startingAt = std::nullopt);

    QWidget* window() const { return m_window; }
    LiveOnboardingView* content() const { return m_content; }
    bool isTerminating() const { return m_isTerminating; }
    // The program or the session is ending: no close from now on is the user's.
    void applicationWillTerminate();

    // Whether the guide is due: not when it was completed; yes when a step
    // is stored to resume at; otherwise only on a first start.
    static bool shouldShow(const Settings& settings);
    // The stored step, when it is a whole number from 0 to 2.
    static std::optional<OnboardingView::Step> resumeStep(const Settings& settings);

Q_SIGNALS:
    // The guide ended through "Done" or "Check up now" (after closed()).
    void finished(sprylo::OnboardingView::Ending ending);
    // The window closed, for any reason.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(OnboardingView::Ending ending);
    void recordCompletion();
    void windowWillClose(bool byUser);

    Settings& m_settings;
    SetOpensAtLogin m_setOpensAtLogin;
    OnboardingView::Access m_access;
    QPointer<QWidget> m_window;
    QPointer<LiveOnboardingView> m_content;
    bool m_isTerminating = false;
    bool m_trayAvailable = true;
};

} // namespace sprylo
