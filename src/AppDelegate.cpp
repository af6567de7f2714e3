#include "AppDelegate.h"

#include "Apps/AppsEngine.h"
#include "Browsers/BrowserEngine.h"
#include "CheckUp/CheckUpEngine.h"
#include "Core/Clock.h"
#include "Core/HeapPolicy.h"
#include "Core/Settings.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchControl.h"
#include "Health/HealthEngine.h"
#include "Impact/ImpactLog.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/RunningApps.h"
#include "Platform/Trash.h"
#include "Services/AppNavigator.h"
#include "Services/AppUpdater.h"
#include "Services/FullDiskAccess.h"
#include "Services/NotificationRouter.h"
#include "Services/Preferences.h"
#include "Services/PressureNotifier.h"
#include "Services/SupportReporter.h"
#include "Services/SystemNoteNotifier.h"
#include "Services/WeeklyNoteScheduler.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloRunLog.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Timeline/TimelineEngine.h"
#include "UI/BackgroundItems/TurnOffReviewSheet.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/ProgramIcon.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Window/MainMenu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

#include <utility>

namespace sprylo {

namespace {

// Whether the user's private folders can be read, asked afresh each time:
// the apps engine and the Apps pages go by the same answer.
bool hasFullDiskAccess()
{
    return FullDiskAccess::isGranted();
}

} // namespace

AppDelegate::Context AppDelegate::sharedContext()
{
    Context context;
    // The user's preferences and the notification router live to the end of the process.
    static auto* preferences = new Preferences(Settings::shared());
    context.navigator = &AppNavigator::shared();
    context.preferences = preferences;
    context.settings = &context.preferences->settings();
    context.notifications = &DesktopNotifications::shared();
    context.clock = &Clock::system();
    context.installNotificationRouting = [] {
        static auto* router = new NotificationRouter(DesktopNotifications::shared(), AppNavigator::shared());
        router->install();
    };
    context.noteNotifier = std::make_shared<SystemNoteNotifier>(DesktopNotifications::shared());
    context.sendReport = [] { SettingsView::sendSupportReport(SupportReporter::shared()); };
    context.runningApps = &RunningApps::shared();
    context.otherTrashes = [] { return Trash::otherTrashes(); };
    context.otherTrashPlaces = [] { return Trash::otherTrashPlaces(); };
    context.spryloNowSystem = SpryloNowSystem::machine(RunningApps::shared());
    context.offersOnboarding = true;
    return context;
}

AppDelegate::AppDelegate(Context context, std::unique_ptr<MemorySampler> sampler, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_messageBoxes(std::make_unique<MessageBoxAlertPresenter>())
    , m_impact(ImpactLog::shared())
    , m_diskHistory(m_context.diskHistory ? m_context.diskHistory : std::make_shared<DiskHistoryStore>())
    , m_navigator(*m_context.navigator)
    , m_footprintHistory(std::make_shared<FootprintHistoryStore>())
    , m_sampler(std::move(sampler))
    , m_onboarding(new OnboardingWindowController(*m_context.settings, this))
{
    // The window's program keeps the heap's policy wherever it is hosted
    // (the program's start sets it first).
    HeapPolicy::returnLargeBlocks();
    // The questions of every view go to the desktop's message boxes (a test's
    // own presenter answers in their place), and a finding's review of
    // updaters opens the turn-off sheet, wherever its list is. Every such
    // dialog shows where its focus is, from the moment it opens.
    AlertPresenter::setDesktop(m_messageBoxes.get());
    FindingList::installReviewSheet(TurnOffReviewSheet::factory());
    FocusRing::coverDialogs();

    if (m_context.preferences && m_context.notifications)
        m_notifier = new PressureNotifier(*m_context.preferences, *m_context.notifications, *m_context.clock, this);
    // Idle time is counted from here: the tracker starts watching when
    // launching has finished.
    if (m_context.runningApps)
        m_activity = new AppActivityTracker(*m_context.runningApps, *m_context.clock, this);
    makeServices();
    if (!m_sampler)
        m_sampler = std::make_unique<MemorySampler>(m_services);
    connectSampler(*m_sampler, {&m_pressureLog, m_context.preferences, m_notifier, m_footprintHistory, &m_background});
    // The program wakes each second for the sampler: the comparison of
    // running processes, where it runs, goes with one of those wake-ups
    // rather than waking it again in between.
    if (m_context.runningApps)
        connect(m_sampler.get(), &MemorySampler::snapshotChanged, m_context.runningApps, &RunningApps::pollIfDue);
    makeEngines();
    m_updater = AppUpdater::overNetwork(*m_services.settings, this);
    m_menuActions = new MenuActions(this);

    PageFactory::Parts pages;
    pages.navigator = &m_navigator;
    pages.preferences = m_context.preferences;
    pages.startupVolume = m_context.startupVolume;
    pages.volume = [this] { return m_volume; };
    pages.fullDiskAccess = hasFullDiskAccess;
    pages.badgeReadings = [this] { return badgeReadings(); };
    pages.sendReport = m_context.sendReport;
    pages.pressureLogPath = m_pressureLog.filePath();
    pages.updater = m_updater;
    pages.menuActions = m_menuActions;
    m_pages = std::make_unique<PageFactory>(m_engines, m_services, std::move(pages));

    // The guide ends at home, or on the check-up when the user asked for it.
    // A start that asked for a place in the window (--open-window, say)
    // keeps that place: the window is already there, behind the guide.
    connect(m_onboarding, &OnboardingWindowController::finished, this, [this](OnboardingView::Ending ending) {
        if (!std::exchange(m_launchAskedForPlace, false))
            m_navigator.show(AppDestination::home);
        m_navigator.presentWindow();
        if (ending == OnboardingView::Ending::checkUp) {
            m_navigator.setPage(AppPage::checkUp(CheckUpScope::everything));
            m_navigator.presentWindow();
        }
    });
    connect(m_onboarding, &OnboardingWindowController::closed, this,
            [this] { m_sampler->setInterfaceVisible(isInterfaceVisible()); });
}

void AppDelegate::connectSampler(MemorySampler& sampler, const SamplerConsumers& to)
{
    QObject::connect(&sampler, &MemorySampler::snapshotChanged, &sampler, [&sampler, to] {
        const std::optional<MemorySnapshot>& snapshot = sampler.snapshot();
        if (!snapshot)
            return;
        const QList<ProcessGroup>& top = sampler.topProcesses();
        if (to.notifier)
            to.notifier->evaluate(*snapshot, top.isEmpty() ? std::nullopt : std::optional(top.first()));
        if (to.log && to.preferences && to.preferences->logPressureHistory() && sampler.hasSampledProcesses())
            to.log->record(*snapshot, sampler.activity(), top);
    });
    if (to.footprints && to.writes) {
        QObject::connect(&sampler, &MemorySampler::processesSampled, to.writes,
                         [store = to.footprints, writes = to.writes](const QList<ProcessGroup>& groups, const QDateTime& at) {
                             writes->each([store, groups, at] { store->record(groups, at); }, [] {});
                         });
    }
}

// The services the engines and pages are handed: the context's, and the
// program's shared ones where a test gives none.
void AppDelegate::makeServices()
{
    Services& s = m_services;
    s.clock = m_context.clock;
    s.settings = m_context.settings;
    s.notifications = m_context.notifications;
    s.runningApps = m_context.runningApps;
    s.runLog = &SpryloRunLog::shared();
    s.impactLog = &m_impact;
    s.launchControl = m_context.diagnosticsSources ? m_context.diagnosticsSources->launchControl : LaunchControl::shared();
    s.appOwners = [] { return AppOwnerIndex::shared(); };
}

// Each engine once, in the order they depend on each other; none builds another.
void AppDelegate::makeEngines()
{
    Engines& e = m_engines;
    e.sampler = m_sampler.get();
    e.impact = &m_impact;
    m_health = m_context.health ? m_context.health : new HealthEngine(m_services, HealthEngine::Sources::system(), this);
    e.health = m_health;
    m_browsers = new BrowserEngine(m_services, BrowserEngine::Sources::system(), this);
    e.browsers = m_browsers;
    e.timeline = new TimelineEngine(m_services, {m_pressureLog.filePath()}, this);

    StorageEngine::Sources storage;
    storage.history = m_diskHistory;
    storage.otherTrashes = m_context.otherTrashes;
    storage.otherTrashPlaces = m_context.otherTrashPlaces;
    storage.startupVolume = m_context.startupVolume;
    // The whole catalogue: the built-in rules and the installed applications' caches.
    storage.rules = [owners = m_services.appOwners](const QString& home) { return CleanupCatalog::allRules(home, owners()); };
    if (m_context.storageSources)
        m_context.storageSources(storage);
    e.storage = new StorageEngine(m_services, storage, {}, this);

    DiagnosticsEngine::Sources diagnostics = m_context.diagnosticsSources
        ? *m_context.diagnosticsSources
        : DiagnosticsEngine::Sources::system(m_services.launchControl, m_services.runningApps);
    diagnostics.history = m_footprintHistory;
    diagnostics.open = [this](RemedyPlace place) { open(place); };
    e.diagnostics = new DiagnosticsEngine(m_services, diagnostics, {}, this);
    connect(e.diagnostics, &DiagnosticsEngine::findingsChanged, this, &AppDelegate::refreshBadges);
    // Free space read again by the storage engine keeps the disk's recommendation true.
    connect(e.storage, &StorageEngine::volumeChanged, e.diagnostics,
            [storage = e.storage, diagnostics = e.diagnostics] { diagnostics->diskMeasured(storage->volume()); });

    AppsEngine::Sources apps = AppsEngine::Sources::system(m_services);
    apps.fullDiskAccess = hasFullDiskAccess;
    apps.trash = &e.storage->trash(); // the one Trash road, which keeps the storage figures true
    e.apps = new AppsEngine(m_services, apps, this);
    // Once the user asked for a check, the updates card checks by itself.
    if (Preferences* preferences = m_context.preferences)
        connect(e.apps, &AppsEngine::updateCheckAccepted, preferences, [preferences] { preferences->setCheckAppUpdates(true); });
    // What Flatpak uninstalled leaves the storage engine's lists and model
    // (what went to the Trash reached them by the Trash road).
    connect(e.apps, &AppsEngine::removedByPackageTool, e.storage, [storage = e.storage](const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        storage->itemsRemovedByPackageTool(urls);
    });

    if (m_activity && m_context.spryloNowSystem) {
        SpryloNowEngine::Sources fix;
        fix.system = m_context.spryloNowSystem;
        fix.tracker = m_activity;
        fix.footprintHistory = m_footprintHistory;
        e.spryloNow = new SpryloNowEngine(m_services, fix, {}, this);
    }

    CheckUpEngine::Sources checkUp;
    checkUp.storage = e.storage;
    checkUp.diagnostics = e.diagnostics;
    checkUp.apps = e.spryloNow; // the one fix engine, so one run quits applications at a time
    e.checkUp = new CheckUpEngine(m_services, checkUp, {}, this);
}

void AppDelegate::clearableCacheBytes(std::function<void(uint64_t)> done)
{
    StorageEngine& engine = *m_engines.storage;
    const std::optional<QDateTime>& last = engine.cleanupScan().lastScan();
    if (last && last->msecsTo(m_context.clock->now()) < freshCleanupScanSeconds * 1000) {
        done(engine.cleanupSelection().cachesTickedByDefaultBytes());
        return;
    }
    // The engine is this object's child: it never calls back after it is gone.
    engine.scanCleanupCandidates([&engine, done] { done(engine.cleanupSelection().cachesTickedByDefaultBytes()); });
}

void AppDelegate::recordDiskSampleIfDue()
{
    const std::optional<QDateTime> latest = m_diskHistory->latestDate();
    if (!latest || !m_diskHistory->isSameDay(*latest, m_context.clock->now()))
        m_engines.storage->measureBreakdown();
}

WeeklyNoteScheduler* AppDelegate::weeklyNote()
{
    if (!m_weeklyNote && m_context.noteNotifier) {
        WeeklyNoteScheduler::Options options;
        options.defaults = m_context.settings;
        options.notifier = m_context.noteNotifier;
        // The scheduler is this object's child: it never outlives it.
        options.gather = [this](const QDateTime& since, std::function<void(WeeklyNote::Week)> done) {
            gatherWeek(since, std::move(done));
        };
        options.isEnabled = [preferences = m_context.preferences] { return preferences && preferences->weeklyNote(); };
        const Clock* clock = m_context.clock;
        options.now = [clock] { return clock->now(); };
        m_weeklyNote = new WeeklyNoteScheduler(options, this);
    }
    return m_weeklyNote;
}

void AppDelegate::open(RemedyPlace place)
{
    switch (place) {
    case RemedyPlace::storageCleanUp: m_navigator.show(AppDestination::of(SectionTab::storageCleanUp)); break;
    case RemedyPlace::memoryNow: m_navigator.show(AppDestination::of(SectionTab::memoryNow)); break;
    case RemedyPlace::appsStartup: m_navigator.show(AppDestination::of(SectionTab::appsStartup)); break;
    case RemedyPlace::appsInstalled: m_navigator.show(AppDestination::of(SectionTab::appsInstalled)); break;
    case RemedyPlace::spryloNow: m_navigator.setPage(AppPage::spryloNow()); break;
    }
    m_navigator.presentWindow();
}

void AppDelegate::gatherWeek(const QDateTime& since, std::function<void(WeeklyNote::Week)> done)
{
    const DateInterval week(since, m_context.clock->now());
    m_background.each([logFile = m_pressureLog.filePath(), week,
                       runs = m_services.runLog] { return TimelineEngine::build(logFile, week, *runs); },
                      [this, since, done](const TimelineReport& report) {
                          WeeklyNote::Week gathered;
                          gathered.slowdowns = report.slowdowns();
                          gathered.watchedDuration = report.watchedDuration;
                          gathered.impact = m_impact.totals(since);
                          clearableCacheBytes([gathered, done](uint64_t clearable) mutable {
                              gathered.clearableCacheBytes = clearable;
                              done(gathered);
                          });
                      });
}

BadgeReadings AppDelegate::badgeReadings() const
{
    BadgeReadings readings;
    if (const auto snapshot = m_sampler->snapshot())
        readings.pressureLevel = snapshot->pressureLevel;
    readings.volume = m_volume;
    if (const auto& battery = m_health->battery())
        readings.batteryPoor = battery->level() == HealthLevel::poor;
    if (const auto& drive = m_health->drive())
        readings.drivePoor = drive->level() == HealthLevel::poor;
    if (const auto& thermal = m_health->thermal())
        readings.thermalPoor = thermal->condition >= ThermalCondition::serious;
    const QList<Finding>& findings = m_engines.diagnostics->findings();
    readings.highFindings = static_cast<int>(std::count_if(
        findings.begin(), findings.end(), [](const Finding& finding) { return finding.severity == Finding::Severity::high; }));
    if (const auto& report = m_engines.timeline->report())
        for (const Slowdown& slowdown : report->slowdowns())
            if (slowdown.isSevere())
                readings.severeSlowdownEnds << slowdown.interval.end;
    return readings;
}

AppDelegate::~AppDelegate()
{
    SupportReporter::shared().configure({});
    SupportReporter::shared().setLedger(nullptr);
    delete std::exchange(m_onboarding, nullptr); // its window watches the sampler and the storage engine
    delete m_statusItem;
    delete m_mainWindow;
    FindingList::installReviewSheet({});
    AlertPresenter::setDesktop(nullptr);
    // The ledger is the process's and outlives the program's parts: what they
    // recorded last is on the disk before the program ends.
    m_impact.waitForWrites();
}

bool AppDelegate::applyLaunchArguments(const QStringList& arguments, AppNavigator& navigator)
{
    bool any = false;
    const auto wordAfter = [&arguments](qsizetype at) {
        return at + 1 < arguments.size() ? std::optional<QString>(arguments.at(at + 1)) : std::nullopt;
    };
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--open-window")); at >= 0) {
        const auto word = wordAfter(at);
        const auto destination = word ? AppDestination::fromArgument(*word) : std::nullopt;
        navigator.show(destination.value_or(AppDestination::home));
        navigator.presentWindow();
        any = true;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--open-check-up")); at >= 0) {
        const bool caches = wordAfter(at) == QStringLiteral("caches");
        navigator.setPage(AppPage::checkUp(caches ? CheckUpScope::caches : CheckUpScope::everything));
        navigator.presentWindow();
        any = true;
    }
    if (arguments.contains(QStringLiteral("--open-sprylo-now"))) {
        navigator.setPage(AppPage::spryloNow());
        navigator.presentWindow();
        any = true;
    }
    return any;
}

void AppDelegate::showOnboarding()
{
    m_sampler->setInterfaceVisible(true);
    m_onboarding->show(*m_sampler, *m_engines.storage);
}

bool AppDelegate::isInterfaceVisible() const
{
    return m_isWindowVisible || (m_onboarding && m_onboarding->window());
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // Every window, the guide's and the dialogs' too, shows Sprylo's icon.
    ProgramIcon::install();
    // The main menu acts on the navigator and the shell's settings.
    m_menuActions->configure(&m_navigator, m_context.settings);
    m_menuActions->setCanSendReport(bool(m_context.sendReport));
    connect(m_menuActions, &MenuActions::sendReportRequested, this, [send = m_context.sendReport] {
        if (send)
            send();
    });

    // The support report reads the storage engine, the sampler and the
    // findings (until this object goes).
    SupportReporter::Sources sources;
    sources.snapshot = [this] { return m_sampler->snapshot(); };
    StorageEngine* storage = m_engines.storage;
    sources.volume = [storage] { return storage->volume(); };
    sources.candidates = [storage] { return storage->model().candidates(); };
    sources.runningHolders = [storage] { return storage->cleanupSelection().runningHolders(); };
    sources.findings = [diagnostics = m_engines.diagnostics] {
        QList<SupportReporter::FindingLine> lines;
        for (const Finding& finding : diagnostics->findings())
            lines.append({Finding::stringValue(finding.severity), finding.id, finding.title});
        return lines;
    };
    SupportReporter::shared().configure(sources);
    SupportReporter::shared().setLedger(&m_impact.entries());

    // The main window, created on its first showing.
    m_mainWindow = new MainWindowController([this] { return m_pages->mainWindowContent(); }, *m_context.settings, this);
    m_mainWindow->setMakeMenuBar([actions = m_menuActions] { return MainMenu::make(*actions); });
    connect(m_mainWindow, &MainWindowController::visibilityChanged, this, [this](bool visible) {
        m_isWindowVisible = visible;
        m_sampler->setInterfaceVisible(isInterfaceVisible());
        if (visible)
            m_engines.timeline->refresh(); // what the window's badges and pages show
    });
    m_navigator.setPresentWindow([window = m_mainWindow] {
        if (window)
            window->show();
    });

    if (m_context.installNotificationRouting)
        m_context.installNotificationRouting();

    const bool trayAvailable = m_context.trayAvailable ? m_context.trayAvailable() : StatusItemController::isTrayAvailable();
    m_onboarding->setTrayAvailable(trayAvailable);
    createStatusItem();

    if (m_notifier && m_context.preferences && m_context.notifications)
        PressureNotifier::requestPermissionIfAlertsAreOn(*m_context.preferences, *m_context.notifications);
    // The low-disk notice asks how many cache bytes could be cleared.
    if (m_notifier)
        m_notifier->setClearableCacheBytes([this](std::function<void(std::optional<uint64_t>)> completion) {
            clearableCacheBytes([completion](uint64_t bytes) { completion(bytes); });
        });
    m_sampler->start();
    readVolume();
    m_engines.storage->setVolume(m_volume);
    if (m_activity)
        m_activity->start();

    startSelfUpdater();

    // After 20 s: one diagnostics scan, then the weekly note's check.
    QTimer::singleShot(firstTaskDelayMs, this, [this] {
        m_engines.diagnostics->scan([this] {
            if (WeeklyNoteScheduler* note = weeklyNote())
                note->check();
        });
    });
    // After 600 s, and every 4 hours from then: the day's disk breakdown, once a day.
    auto* diskSamples = new QTimer(this);
    diskSamples->setInterval(diskSampleIntervalMs);
    diskSamples->setTimerType(Qt::VeryCoarseTimer);
    connect(diskSamples, &QTimer::timeout, this, &AppDelegate::recordDiskSampleIfDue);
    QTimer::singleShot(diskSampleDelayMs, this, [this, diskSamples] {
        recordDiskSampleIfDue();
        diskSamples->start();
    });

    const bool routed = applyLaunchArguments(arguments, m_navigator);
    // Without a tray there is no other way in: the main window opens, and
    // closing it ends the program, so nothing runs on out of sight.
    if (!trayAvailable) {
        connect(m_mainWindow, &MainWindowController::visibilityChanged, this, [this](bool visible) {
            if (!visible)
                quit();
        });
        if (!routed) {
            m_navigator.show(AppDestination::home);
            m_navigator.presentWindow();
        }
    }

    // Over any window opened above, so it is the one in front.
    if ((m_context.offersOnboarding && OnboardingWindowController::shouldShow(*m_context.settings))
        || arguments.contains(QStringLiteral("--show-onboarding")))
        showOnboarding();
    m_launchAskedForPlace = routed;
    // From now on a start is not the first (a guide left open stays due by its stored step).
    m_context.settings->setValue(SettingKey::hasLaunchedBefore, true);
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new StatusItemController(
        *m_context.settings, [this] { return m_pages->popoverContent(); }, this);
    connect(m_statusItem, &StatusItemController::quitRequested, this, &AppDelegate::quit);
    connect(m_statusItem, &StatusItemController::openRequested, this, [this](AppDestination destination) {
        m_navigator.show(destination);
        m_navigator.presentWindow();
    });
    connect(m_statusItem, &StatusItemController::spryloNowRequested, this, [this] {
        m_navigator.setPage(AppPage::spryloNow());
        m_navigator.presentWindow();
    });
    connect(m_statusItem, &StatusItemController::checkUpRequested, this, [this](CheckUpScope scope) {
        m_navigator.setPage(AppPage::checkUp(scope));
        m_navigator.presentWindow();
    });
    connect(m_statusItem, &StatusItemController::popoverAboutToOpen, this, [this] {
        readVolume();
        m_engines.storage->setVolume(m_volume);
        m_engines.timeline->refresh();
        m_sampler->setInterfaceVisible(true);
    });
    connect(m_statusItem, &StatusItemController::popoverClosed, this,
            [this] { m_sampler->setInterfaceVisible(isInterfaceVisible()); });
    connect(m_sampler.get(), &MemorySampler::snapshotChanged, this, &AppDelegate::updateStatusItem);
    if (m_context.preferences)
        connect(m_context.preferences, &Preferences::menuBarReadoutChanged, this, &AppDelegate::updateStatusItem);
    updateStatusItem();
}

void AppDelegate::quit()
{
    if (m_context.quit)
        m_context.quit();
    else
        QCoreApplication::quit();
}

void AppDelegate::startSelfUpdater()
{
    AppUpdater& updater = *m_updater;
    m_menuActions->setCanCheckForUpdates(true);
    connect(m_menuActions, &MenuActions::checkForUpdatesRequested, &updater, &AppUpdater::checkForUpdates, Qt::UniqueConnection);
    connect(&updater, &AppUpdater::userCheckFinished, this, [&updater](const AppUpdater::CheckResult& result) {
        Alert alert;
        switch (result.kind) {
        case AppUpdater::CheckResult::Kind::available: {
            alert.message = QStringLiteral("Sprylo %1 is available.").arg(result.release->version);
            alert.informativeText = QStringLiteral(
                "Install it the way you installed Sprylo. Sprylo doesn’t download anything itself.");
            const bool hasPage = result.release->link.has_value();
            alert.buttons = hasPage ? QStringList {QStringLiteral("Open Its Page"), QStringLiteral("Later")}
                                    : QStringList {QStringLiteral("OK")};
            if (AlertPresenter::current().run(alert) == 0 && hasPage)
                QDesktopServices::openUrl(*result.release->link);
            updater.attendToUpdate();
            return;
        }
        case AppUpdater::CheckResult::Kind::upToDate: alert.message = QStringLiteral("Sprylo is up to date."); break;
        case AppUpdater::CheckResult::Kind::noFeed:
            alert.message = QStringLiteral("Sprylo is updated by the package it came from.");
            alert.informativeText = QStringLiteral("No update feed is set, so there is nothing for Sprylo to check itself.");
            break;
        case AppUpdater::CheckResult::Kind::failed:
            alert.message = QStringLiteral("Sprylo couldn’t read its update feed.");
            alert.informativeText = QStringLiteral("Check the network connection, then try again.");
            break;
        }
        alert.buttons = {QStringLiteral("OK")};
        AlertPresenter::current().run(alert);
    });
    updater.start();
}

void AppDelegate::updateStatusItem()
{
    if (!m_statusItem)
        return;
    const MenuBarReadout readout = m_context.preferences ? m_context.preferences->menuBarReadout() : MenuBarReadout::pressure;
    m_statusItem->updateButton(m_sampler->snapshot(), readout);
}

void AppDelegate::readVolume()
{
    m_volume = m_context.startupVolume ? m_context.startupVolume() : VolumeCapacity::startupVolume();
    refreshBadges();
}

void AppDelegate::refreshBadges()
{
    if (m_mainWindow && m_mainWindow->isVisible())
        if (auto* content = qobject_cast<MainWindowContent*>(m_mainWindow->window()->centralWidget()))
            content->refreshBadges();
}

void AppDelegate::reopen()
{
    if (m_mainWindow && m_mainWindow->isVisible()) {
        m_mainWindow->show(); // bring it forward
        return;
    }
    m_navigator.show(m_navigator.current());
    m_navigator.presentWindow();
}

void AppDelegate::handleLaterLaunch(const QStringList& launchWords)
{
    const bool guideWasOpen = m_onboarding->window();
    const bool showsGuide = launchWords.contains(QStringLiteral("--show-onboarding"));
    if (showsGuide)
        showOnboarding();
    const bool routed = applyLaunchArguments(launchWords, m_navigator);
    // The place asked for holds when the guide on screen ends; a guide
    // opened anew ends at home unless this launch asked for a place.
    if (routed || !guideWasOpen)
        m_launchAskedForPlace = routed;
    if (!routed && !showsGuide)
        reopen();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_onboarding)
        m_onboarding->applicationWillTerminate();
    m_sampler->stop();
}

} // namespace sprylo
