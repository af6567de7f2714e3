#pragma once

#include "Core/BackgroundWork.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Engines.h"
#include "Memory/MemorySampler.h"
#include "MenuBar/StatusItemController.h"
#include "PageFactory.h"
#include "PressureLog/PressureLogger.h"
#include "Services/AppDestination.h"
#include "Services/WeeklyNote.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/MainWindowController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace sprylo {

class AppActivityTracker;
class AppUpdater;
class MenuActions;
class AppNavigator;
class AppsEngine;
class BrowserEngine;
class CheckUpEngine;
class Clock;
class FootprintHistoryStore;
class HealthEngine;
class DiskHistoryStore;
class ImpactLog;
class MessageBoxAlertPresenter;
class NoteNotifying;
class NotificationCenter;
class OnboardingWindowController;
class PressureNotifier;
class Preferences;
class RunningApps;
class Settings;
class SpryloNowEngine;
class SpryloNowSystem;
class TimelineEngine;
class WeeklyNoteScheduler;

// The composition root of the desktop application: it owns one instance of
// every engine for the life of the process, puts the desktop's questions in
// place, builds the main window (its pages come from the page factory), the
// main menu and the tray icon when launching has finished, starts sampling,
// and turns launch words (at start or from a later launch) into navigation.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The surroundings the program runs in, from which the delegate makes
    // the services and the engines' sources: the desktop's pieces and how
    // the machine is read; the program uses the shared instances, tests
    // their own.
    struct Context {
        AppNavigator* navigator = nullptr;
        Settings* settings = nullptr; // the shell's own keys
        // The user's settings and the desktop's notifications: the pressure
        // log follows the one, the pressure notices go to the other. Absent
        // in most tests: nothing is logged or notified then.
        Preferences* preferences = nullptr;
        NotificationCenter* notifications = nullptr;
        const Clock* clock = nullptr;
        std::function<bool()> trayAvailable; // absent: ask the desktop
        // The desktop's services; absent in tests.
        std::function<void()> installNotificationRouting;
        std::shared_ptr<NoteNotifying> noteNotifier;
        std::function<void()> sendReport;
        // Reads the startup volume; absent: this machine's.
        std::function<std::optional<VolumeCapacity>()> startupVolume;
        // The health readings; absent: an engine over this machine, owned by the delegate.
        HealthEngine* health = nullptr;
        // The running applications: the ones the storage engine follows
        // (holders of cleanup items) and asks to close, and the ones the
        // one-click fix watches; absent in tests.
        RunningApps* runningApps = nullptr;
        // This user's Trash folders on the other mounted file systems, which
        // the storage engine measures and empties with the home Trash;
        // absent (tests): the home Trash only, so no real disk is emptied.
        std::function<QStringList()> otherTrashes;
        // Where such a folder may appear, watched so that one made later is
        // followed too; absent (tests): none is watched for.
        std::function<QList<Trash::Place>()> otherTrashPlaces;
        // Adjusts what the storage engine reads before it is made (tests).
        std::function<void(StorageEngine::Sources&)> storageSources;
        // The daily records of the disk the trend is drawn from; absent: the
        // delegate's own, in the user's data folder as the environment names
        // it when the delegate is made.
        std::shared_ptr<DiskHistoryStore> diskHistory;
        // The machine the one-click fix works on; without it and the running
        // applications (most tests) the fix is not offered.
        std::shared_ptr<SpryloNowSystem> spryloNowSystem;
        // What the diagnostics read; absent: this machine's.
        std::optional<DiagnosticsEngine::Sources> diagnosticsSources;
        // Whether a launch shows the first-run guide when it is due (the
        // program); "--show-onboarding" shows it either way.
        bool offersOnboarding = false;
        // Ends the program (Quit Sprylo); absent: the application's quit.
        std::function<void()> quit;
    };
    static Context sharedContext();

    // `sampler` defaults to one over this machine.
    explicit AppDelegate(Context context, std::unique_ptr<MemorySampler> sampler = nullptr, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; `arguments` is the program's argument list.
    void applicationDidFinishLaunching(const QStringList& arguments);
    // A later launch of the program: with no launch words it is a reopen;
    // otherwise its words are applied as at launch.
    void handleLaterLaunch(const QStringList& launchWords);
    // The desktop asked for the application again while it runs: shows the
    // main window at the current section and tab, closing any page.
    void reopen();
    void applicationWillTerminate();

    // Routes the navigator for "--open-window [word]", "--open-check-up
    // [caches]" and "--open-sprylo-now", each in turn; answers whether any
    // was present (each presents the window).
    static bool applyLaunchArguments(const QStringList& arguments, AppNavigator& navigator);

    // What the sampler's readings feed: the pressure log (while the setting is
    // on, and only once the applications behind a snapshot are known), the
    // pressure notices, and the footprint history (written in the background).
    struct SamplerConsumers {
        PressureLogger* log = nullptr;
        Preferences* preferences = nullptr;
        PressureNotifier* notifier = nullptr;
        std::shared_ptr<FootprintHistoryStore> footprints;
        BackgroundWork* writes = nullptr; // where the footprint history is written
    };
    static void connectSampler(MemorySampler& sampler, const SamplerConsumers& consumers);

    // Time after launch of the first background task: one diagnostics scan,
    // then the weekly note's check.
    static constexpr int firstTaskDelayMs = 20'000;
    // The day's disk breakdown is recorded from 600 s after launch, tested every 4 hours.
    static constexpr int diskSampleDelayMs = 600'000;
    static constexpr int diskSampleIntervalMs = 14'400'000;
    // A cleanup scan younger than this answers how many cache bytes can be cleared.
    static constexpr qint64 freshCleanupScanSeconds = 3'600;

    MemorySampler& sampler() const { return *m_sampler; }
    PressureNotifier* notifier() const { return m_notifier; }
    // Every engine, made once with this object and kept for the life of the process.
    const Engines& engines() const { return m_engines; }
    const Services& services() const { return m_services; }
    StorageEngine& storage() const { return *m_engines.storage; }
    // The one-click fix; null without running applications.
    SpryloNowEngine* spryloNow() const { return m_engines.spryloNow; }
    // How many bytes of caches can be cleared now (scanning first when the
    // last cleanup scan is an hour old or there was none).
    void clearableCacheBytes(std::function<void(uint64_t)> done);
    // Measures the disk when the history has no record of today yet.
    void recordDiskSampleIfDue();
    AppActivityTracker* activityTracker() const { return m_activity; }
    OnboardingWindowController* onboarding() const { return m_onboarding; }
    // Shows the first-run guide (or brings it forward); the sampler follows
    // processes closely while it is on screen.
    void showOnboarding();
    MainWindowController* mainWindow() const { return m_mainWindow; }
    StatusItemController* statusItem() const { return m_statusItem; }
    bool isWindowVisible() const { return m_isWindowVisible; }
    // The startup volume as last read: at launch and on each opening of the popup.
    const std::optional<VolumeCapacity>& volume() const { return m_volume; }

private:
    void makeServices();
    void makeEngines();
    WeeklyNoteScheduler* weeklyNote();
    // What the window's sidebar badges show now.
    BadgeReadings badgeReadings() const;
    // The sampler follows processes closely while any window of Sprylo is on screen.
    bool isInterfaceVisible() const;
    void quit();
    void refreshBadges();
    void open(RemedyPlace place);
    void gatherWeek(const QDateTime& since, std::function<void(WeeklyNote::Week)> done);
    void createStatusItem();
    void updateStatusItem();
    void startSelfUpdater();

    Context m_context;
    // The desktop's message boxes, which answer every question while this object lives.
    std::unique_ptr<MessageBoxAlertPresenter> m_messageBoxes;
    ImpactLog& m_impact;
    std::shared_ptr<DiskHistoryStore> m_diskHistory;
    AppNavigator& m_navigator;
    std::shared_ptr<FootprintHistoryStore> m_footprintHistory;
    HealthEngine* m_health = nullptr;
    BrowserEngine* m_browsers = nullptr;
    std::unique_ptr<MemorySampler> m_sampler;
    PressureLogger m_pressureLog;
    PressureNotifier* m_notifier = nullptr;
    BackgroundWork m_background; // the footprint history's writes, the weekly note's gathering
    AppActivityTracker* m_activity = nullptr;
    Services m_services; // handed to the engines and pages beside m_engines
    Engines m_engines;
    WeeklyNoteScheduler* m_weeklyNote = nullptr;
    AppUpdater* m_updater = nullptr;      // the program's own update checks, over the shell's settings
    MenuActions* m_menuActions = nullptr; // what the main menu's commands act through
    OnboardingWindowController* m_onboarding;
    QPointer<MainWindowController> m_mainWindow;
    QPointer<StatusItemController> m_statusItem;
    bool m_isWindowVisible = false;
    // The launch words put the window at a place of their own (a section, a
    // tab, a page): the guide's end keeps it rather than going home.
    bool m_launchAskedForPlace = false;
    std::optional<VolumeCapacity> m_volume;
    std::unique_ptr<PageFactory> m_pages;
    void readVolume();
};

} // namespace sprylo
