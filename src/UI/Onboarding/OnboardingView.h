#pragma once

#include "UI/DesignSystem/Appearance.h"
#include "UI/Onboarding/FirstLook.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace sprylo {

class ActivitySpinner;
class InfoButton;
class SymbolView;
class TextLabel;

// The first-run guide: a fixed-size view of three steps. A welcome that says
// what Sprylo does while a first look at the computer runs underneath; the
// home folder access step, which matters only inside a sandbox that was not
// given the home folder (it is passed over when access is granted); and
// "Here’s your computer" with the first look's findings, the choice to open
// at login and the two ways out. It draws from a FirstLook and reports
// through its signals, so it can be drawn from sample values too.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // The integer values are the stored resume page.
    enum class Step { welcome = 0, fullDiskAccess = 1, yourMac = 2 };
    enum class Ending { done, checkUp };

    static constexpr int viewWidth = 560;
    static constexpr int viewHeight = 540;
    // How often the access step tests for a grant while it is on screen.
    static constexpr int accessWatchIntervalMs = 1000;

    // Whether Sprylo may read the whole home folder (asked when the view is
    // made, by the watcher and by "I’ve turned it on"), and the way to grant
    // it (the sandbox command, copied for the user). Absent: the program's.
    struct Access {
        std::function<bool()> isGranted;
        std::function<void()> grant;
    };

    OnboardingView(Step startingAt, const FirstLook& look, Access access = {}, QWidget* parent = nullptr);

    void setLook(const FirstLook& look);
    // Whether the desktop shows a tray for Sprylo's gauge (it does unless told
    // otherwise). Without one the guide says that Sprylo works in its window,
    // and opening at login starts unticked.
    void setTrayAvailable(bool available);
    const FirstLook& look() const { return m_look; }

    Step step() const { return m_step; }
    bool hasFullDiskAccess() const { return m_hasAccess; }
    bool opensAtLogin() const;
    // The steps the guide walks through, in order: all three, or, when
    // access was granted from the start, the two around the access step.
    QList<Step> shownSteps() const;

    // What is on screen, for tests and previews.
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* primaryButton() const { return m_primary; }
    QAbstractButton* doneButton() const { return m_done; }
    QAbstractButton* checkUpButton() const { return m_checkUp; }
    QAbstractButton* grantButton() const { return m_grant; }
    QAbstractButton* recheckButton() const { return m_recheck; }
    QCheckBox* openAtLoginBox() const { return m_openAtLogin; }
    QWidget* stepDots() const { return m_dots; }
    // The current page's title and first line under it.
    QString pageTitle() const;
    QString pageSubtitle() const;
    TextLabel* scanStatus() const { return m_scanStatus; }
    SymbolView* accessSymbol() const { return m_accessSymbol; }
    QWidget* accessActions() const { return m_accessActions; }
    // The rows of the findings card: (title, detail) of each finding, then
    // each pending line with an empty detail.
    QList<QPair<QString, QString>> cardRows() const;
    bool isWatchingAccess() const;

    // One test for the grant, as the watcher makes every second.
    void checkAccess();

    // The colours of a finding's tone: its symbol's and its tile's.
    static QColor toneSymbolColor(FirstLook::Finding::Tone tone, Appearance appearance);
    static QColor toneTileColor(FirstLook::Finding::Tone tone, Appearance appearance);

Q_SIGNALS:
    // The step on screen: once when the view first shows, then on every change.
    void stepChanged(sprylo::OnboardingView::Step step);
    // Access was seen to become granted.
    void accessGranted();
    void finished(bool openAtLogin, sprylo::OnboardingView::Ending ending);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeWelcome();
    QWidget* makeAccess();
    QWidget* makeYourMac();
    QWidget* makeFooter();
    void move(int offset);
    void setStep(Step step);
    void updateWelcome();
    void updateAccess();
    void updateYourMac();
    void updateFooter();
    void updateWatcher();
    void fadeIn(QWidget* widget, int durationMs);

    Step m_step;
    FirstLook m_look;
    Access m_access;
    bool m_hasAccess;
    bool m_passesOverAccess;
    bool m_hasShown = false;

    QStackedWidget* m_pages;
    QWidget* m_welcome;
    QWidget* m_accessPage;
    QWidget* m_yourMacPage;
    TextLabel* m_scanStatus = nullptr;
    SymbolView* m_scanDone = nullptr;
    ActivitySpinner* m_scanSpinner = nullptr;
    SymbolView* m_accessSymbol = nullptr;
    TextLabel* m_accessTitle = nullptr;
    TextLabel* m_accessSummary = nullptr;
    QWidget* m_accessActions = nullptr;
    TextLabel* m_yourMacSubtitle = nullptr;
    QVBoxLayout* m_cardRows = nullptr;
    QList<QString> m_shownFindingIds;
    QList<QPair<QString, QString>> m_cardTexts;
    QCheckBox* m_openAtLogin = nullptr;
    QWidget* m_trayFeature = nullptr;
    QWidget* m_windowFeature = nullptr;
    QAbstractButton* m_grant = nullptr;
    QAbstractButton* m_recheck = nullptr;
    QWidget* m_dots = nullptr;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_done = nullptr;
    QAbstractButton* m_checkUp = nullptr;
    QAbstractButton* m_primary = nullptr;
    QTimer* m_watch;
};

} // namespace sprylo
