#include "AppDelegate.h"

#include "Browsers/BrowserEngine.h"
#include "Core/Clock.h"
#include "Core/MemorySampler.h"
#include "Core/SamplerSnapshotSource.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Impact/ImpactLog.h"
#include "Platform/PlatformPaths.h"
#include "Services/AppNavigator.h"
#include "Services/SystemNoteNotifier.h"
#include "Services/NotificationRouter.h"
#include "Services/Preferences.h"
#include "Services/SupportReporter.h"
#include "Services/WeeklyNoteScheduler.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Window/MainMenu.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QTimer>

namespace sprylo {

AppDelegate::Context AppDelegate::sharedContext()
{
    Context context;
    context.navigator = &AppNavigator::shared();
    context.preferences = &Preferences::shared();
    context.settings = &context.preferences->store();
    context.clock = &Clock::system();
    context.installNotificationRouting = [] { NotificationRouter::shared().install(); };
    context.noteNotifier = std::make_shared<SystemNoteNotifier>();
    context.sendReport = [] { SupportReporter::shared().compose(); };
    return context;
}

AppDelegate::AppDelegate(Context context, std::unique_ptr<SnapshotSource> sampler, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_impact(ImpactLog::shared())
    , m_navigator(*m_context.navigator)
    , m_footprintHistory(std::make_shared<FootprintHistoryStore>())
    , m_browsers(new BrowserEngine(m_context.settings, this))
    , m_sampler(sampler ? std::move(sampler) : std::make_unique<SamplerSnapshotSource>(std::make_unique<MemorySampler>(m_footprintHistory)))
{
}

QString AppDelegate::pressureLogFile() const
{
    if (auto* source = qobject_cast<SamplerSnapshotSource*>(m_sampler.get()))
        return source->sampler().logger().filePath();
    return PlatformPaths::spryloDataDir() + QStringLiteral("/pressure-log.jsonl");
}

TimelineEngine& AppDelegate::timeline()
{
    if (!m_timeline)
        m_timeline = new TimelineEngine(pressureLogFile(), TimelineEngine::Range::day, &m_impact, this,
                                        *m_context.clock);
    return *m_timeline;
}

WeeklyNoteScheduler* AppDelegate::weeklyNote()
{
    if (!m_weeklyNote && m_context.noteNotifier) {
        WeeklyNoteScheduler::Options options;
        options.defaults = m_context.settings;
        options.notifier = m_context.noteNotifier;
        QPointer<AppDelegate> self(this);
        options.gather = [self](const QDateTime& since, std::function<void(WeeklyNote::Week)> done) {
            if (!self) {
                done(WeeklyNote::Week {});
                return;
            }
            self->gatherWeek(since, std::move(done));
        };
        const Clock* clock = m_context.clock;
        options.now = [clock] { return clock->now(); };
        m_weeklyNote = new WeeklyNoteScheduler(options, this);
    }
    return m_weeklyNote;
}

void AppDelegate::gatherWeek(const QDateTime& since, std::function<void(WeeklyNote::Week)> done)
{
    auto* watcher = new QFutureWatcher<TimelineReport>(this);
    QPointer<AppDelegate> self(this);
    connect(watcher, &QFutureWatcher<TimelineReport>::finished, this, [self, watcher, since, done] {
        watcher->deleteLater();
        WeeklyNote::Week week;
        if (self) {
            const TimelineReport report = watcher->result();
            week.slowdowns = report.slowdowns();
            week.watchedDuration = report.watchedDuration;
            week.impact = self->m_impact.totals(since);
            // How much of the caches can be cleared needs the storage engine; until
            // it runs here the note leaves that out.
        }
        done(week);
    });
    watcher->setFuture(TimelineEngine::report(pressureLogFile(), DateInterval(since, m_context.clock->now())));
}

BadgeReadings AppDelegate::badgeReadings() const
{
    BadgeReadings readings;
    if (const auto snapshot = m_sampler->snapshot())
        readings.pressureLevel = snapshot->pressureLevel;
    readings.volume = m_volume;
    if (m_timeline && m_timeline->report())
        for (const Slowdown& slowdown : m_timeline->report()->slowdowns())
            if (slowdown.isSevere())
                readings.severeSlowdownEnds << slowdown.interval.end;
    return readings;
}

AppDelegate::~AppDelegate()
{
    delete m_statusItem;
    delete m_mainWindow;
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

MainWindowContent* AppDelegate::makeContent()
{
    auto* content = new MainWindowContent(m_navigator, *m_context.settings, *m_context.clock);
    QPointer<AppDelegate> self(this);
    content->setReadings([self] { return self ? self->badgeReadings() : BadgeReadings {}; });
    connect(m_sampler.get(), &SnapshotSource::snapshotChanged, content, &MainWindowContent::refreshBadges);
    connect(&timeline(), &TimelineEngine::reportChanged, content, &MainWindowContent::refreshBadges);
    connect(&MenuActions::shared(), &MenuActions::sidebarSettingChanged, content,
            &MainWindowContent::followCollapseSetting);
    return content;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // The main menu acts on the navigator and the shell's settings.
    MenuActions::shared().configure(&m_navigator, m_context.settings);
    MenuActions::shared().setSendReport(m_context.sendReport);

    // The support report reads the sampler.
    SupportReporter::Sources sources;
    QPointer<AppDelegate> reporting(this);
    sources.snapshot = [reporting] {
        return reporting ? reporting->m_sampler->snapshot() : std::optional<MemorySnapshot>();
    };
    sources.volume = [reporting] { return reporting ? reporting->m_volume : std::optional<VolumeCapacity>(); };
    SupportReporter::shared().configure(sources);

    // The main window, created on its first showing.
    m_mainWindow = new MainWindowController([this] { return makeContent(); }, *m_context.settings, this);
    m_mainWindow->setMakeMenuBar([] { return MainMenu::make(); });
    QPointer<AppDelegate> self(this);
    m_mainWindow->setOnVisibilityChange([self](bool visible) {
        if (!self)
            return;
        self->m_isWindowVisible = visible;
        self->m_sampler->setInterfaceVisible(visible);
        if (visible)
            self->timeline().refresh(); // what the window's badges and pages show
    });
    QPointer<MainWindowController> window(m_mainWindow);
    m_navigator.setPresentWindow([window] {
        if (window)
            window->show();
    });

    timeline(); // the window's content observes it

    if (m_context.installNotificationRouting)
        m_context.installNotificationRouting();

    const bool trayAvailable = m_context.trayAvailable ? m_context.trayAvailable()
                                                       : StatusItemController::isTrayAvailable();
    createStatusItem();

    m_sampler->start();
    readVolume();

    // After 20 s: the weekly note's check.
    if (WeeklyNoteScheduler* note = weeklyNote())
        QTimer::singleShot(firstTaskDelayMs, note, [note] { note->check(); });

    const bool routed = applyLaunchArguments(arguments, m_navigator);
    // Without a tray there is no other way in: the main window opens.
    if (!trayAvailable && !routed) {
        m_navigator.show(AppDestination::home);
        m_navigator.presentWindow();
    }
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new StatusItemController(*m_context.settings, this);
    AppNavigator& navigator = m_navigator;
    QPointer<AppDelegate> self(this);
    m_statusItem->setOnOpen([&navigator](AppDestination destination) {
        navigator.show(destination);
        navigator.presentWindow();
    });
    m_statusItem->setOnSpryloNow([&navigator] {
        navigator.setPage(AppPage::spryloNow());
        navigator.presentWindow();
    });
    m_statusItem->setOnCheckUp([self](CheckUpScope scope) {
        if (!self)
            return;
        self->m_navigator.setPage(AppPage::checkUp(scope));
        self->m_navigator.presentWindow();
    });
    m_statusItem->setOnPopoverOpen([self] {
        if (!self)
            return;
        self->readVolume();
        self->timeline().refresh();
        self->m_sampler->setInterfaceVisible(true);
    });
    m_statusItem->setOnPopoverClose([self] {
        if (self)
            self->m_sampler->setInterfaceVisible(self->m_isWindowVisible);
    });
    connect(m_sampler.get(), &SnapshotSource::snapshotChanged, this, &AppDelegate::updateStatusItem);
    if (m_context.preferences)
        connect(m_context.preferences, &Preferences::menuBarReadoutChanged, this, &AppDelegate::updateStatusItem);
    updateStatusItem();
}

void AppDelegate::updateStatusItem()
{
    if (!m_statusItem)
        return;
    const MenuBarReadout readout = m_context.preferences ? m_context.preferences->menuBarReadout()
                                                         : MenuBarReadout::pressure;
    m_statusItem->updateButton(m_sampler->snapshot(), readout);
}

void AppDelegate::readVolume()
{
    m_volume = m_context.startupVolume ? m_context.startupVolume() : VolumeCapacity::startupVolume();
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
    if (!applyLaunchArguments(launchWords, m_navigator))
        reopen();
}

void AppDelegate::applicationWillTerminate()
{
    m_sampler->stop();
}

} // namespace sprylo
