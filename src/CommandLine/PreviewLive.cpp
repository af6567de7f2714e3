// The screens that mix samples with what this computer has: the one-click
// fix over its running applications, the Apps page, Health, the History
// pages over its pressure log, and its running browsers. Each prints
// developer lines about the live data it drew.
#include "CommandLine/PreviewSets.h"

#include "Apps/AppsEngine.h"
#include "Browsers/BrowserInspector.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/TerminalText.h"
#include "Core/TimelineFormat.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Health/HealthEngine.h"
#include "Impact/ImpactLog.h"
#include "Platform/RunningApps.h"
#include "PressureLog/PressureLogger.h"
#include "Services/AppNavigator.h"
#include "Services/FullDiskAccess.h"
#include "Services/Preferences.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloPlan.h"
#include "SpryloNow/SpryloRun.h"
#include "SpryloNow/SpryloRunLog.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Apps/AppsView.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Health/HealthView.h"
#include "UI/Memory/BrowserCard.h"
#include "UI/Popover/PopoverView.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloResultView.h"
#include "UI/Timeline/TimelineView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo::PreviewSets {

namespace {

using PreviewRenderer::Scenario;

// For sizes of memory, such as those of applications and browser processes; sizes of files go
// through diskBytes.
QString memoryBytes(uint64_t bytes)
{
    return ByteFormat::bytes(bytes);
}

QString diskBytes(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// A strip of one colour, standing for the sidebar beside a page.
class Strip : public QWidget {
public:
    // The strip keeps a reference to the colour and not a copy, so the colour has to outlive it,
    // as a palette entry does.
    explicit Strip(const PaletteColor& color, int width)
        : m_color(color)
    {
        setFixedWidth(width);
    }

protected:
    // The colour is looked up for this widget at each paint rather than fixed when the strip is
    // made.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color.in(this)); }

private:
    const PaletteColor& m_color;
};

// Shared by the fix page and the result view, so both show the same disk: 18 of 245 GB free, about
// 7%.
const VolumeCapacity fixVolume {245'000'000'000, 18'000'000'000};

// Writes the raw figure for the developer lines, so three hours without use reads "unused(10800)".
QString reasonText(const SpryloPlan::Reason& reason)
{
    // There is no default label, so a compiler can warn when a new kind is left out; the empty
    // text below covers a value outside the list.
    switch (reason.kind) {
    case SpryloPlan::Reason::Kind::open: return QStringLiteral("open");
    case SpryloPlan::Reason::Kind::unused: return QStringLiteral("unused(%1)").arg(reason.seconds);
    case SpryloPlan::Reason::Kind::grew: return QStringLiteral("grew(%1)").arg(reason.bytes);
    }
    return {};
}

// The ordering of the fix page: suggested first, then larger first.
void orderForPage(QList<SpryloPlan::Item>& items)
{
    // A suggested item of 850 MB comes before one of 2 GB that is not suggested. The sort is
    // stable, so items equal in both respects keep the order they came in.
    std::stable_sort(items.begin(), items.end(), [](const SpryloPlan::Item& a, const SpryloPlan::Item& b) {
        if (a.isSuggested != b.isSuggested)
            return a.isSuggested;
        return a.app.bytes > b.app.bytes;
    });
    // Cutting after the sort drops the items ranked last. The size check matters because resize
    // would pad a shorter list with blank items.
    if (items.size() > SpryloPlan::maximumItems)
        items.resize(SpryloPlan::maximumItems);
}

// The running applications the desktop lists, in the order it lists them.
QList<RunningApp> regularApplications()
{
    QList<RunningApp> apps;
    for (const RunningApp& app : RunningApps::shared().applications())
        if (app.activationPolicy == RunningApp::ActivationPolicy::regular)
            apps << app;
    return apps;
}

} // namespace

// Puts a page to the right of a sidebar strip. The layout makes both children of the returned row,
// so the row owns the page from here on.
QWidget* besideRail(QWidget* page)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new Strip(Palette::rail, 180));
    // The stretch gives the page all the width the fixed strip leaves: in a frame of 1080 that is
    // 900.
    layout->addWidget(page, 1);
    return row;
}

// Each entry pairs a name with the path of a desktop file. The result view and the finished page
// both use this list, so they name the same applications.
QList<SpryloNowEngine::ClosedApp> sampleClosedApps()
{
    return {{QStringLiteral("Notes"), QStringLiteral("/usr/share/applications/org.gnome.Notes.desktop")},
            {QStringLiteral("Calculator"), QStringLiteral("/usr/share/applications/org.gnome.Calculator.desktop")}};
}

// The engine is given the address of the impact log, so the caller must keep the log alive for as
// long as the engine.
std::unique_ptr<SpryloNowEngine> makeFixEngine(PreviewSession& session, std::shared_ptr<FootprintHistoryStore> footprints,
                                               ImpactLog& impact)
{
    // Its tracker counts from now and is never started: nothing looks idle.
    auto* tracker = new AppActivityTracker(RunningApps::shared(), Clock::system());
    SpryloNowEngine::Sources c;
    c.system = SpryloNowSystem::machine(RunningApps::shared());
    c.tracker = tracker;
    // A caller with no store to share passes null and the engine gets a new one.
    c.footprintHistory = footprints ? std::move(footprints) : std::make_shared<FootprintHistoryStore>();
    // Works on a copy, so the session's own services keep the log they had.
    Services services = session.services();
    services.impactLog = &impact;
    auto engine = std::make_unique<SpryloNowEngine>(services, c, SpryloNowEngine::Options());
    // The tracker can get its parent only once the engine exists. From then on it is deleted with
    // the engine, and as a child object it goes after the engine's own destructor body has run.
    tracker->setParent(engine.get());
    return engine;
}

// Before and after differ by 2,936,012,800 bytes, which is 2,800 MiB, and by 29 points of
// pressure. Only the date changes from one call to the next.
SpryloRun sampleFixRun()
{
    SpryloRun run;
    run.date = QDateTime::currentDateTimeUtc();
    run.usedBytesBefore = 7'444'889'600;
    run.usedBytesAfter = 4'508'876'800;
    run.pressureBefore = 78;
    run.pressureAfter = 49;
    run.appsHandled = {QStringLiteral("GIMP"), QStringLiteral("Slack")};
    return run;
}

// Joins real applications to made-up sizes, by position.
QList<AppCandidate> sampleCandidates(const QList<uint64_t>& sizes)
{
    QList<AppCandidate> candidates;
    const QList<RunningApp> apps = regularApplications();
    // The shorter list sets the count: two running applications and four sizes give two
    // candidates, and no applications give an empty list.
    for (qsizetype i = 0; i < std::min(apps.size(), sizes.size()); ++i) {
        AppCandidate candidate;
        candidate.pid = apps[i].pid;
        candidate.name = apps[i].name.value_or(QStringLiteral("App"));
        candidate.bundleID = apps[i].bundleIdentifier;
        candidate.bytes = sizes[i];
        // The system can give a pid to a new process once the old one ends, so the start time is
        // carried with it to tell the two apart.
        candidate.startTicks = apps[i].startTicks;
        candidates << candidate;
    }
    return candidates;
}

SpryloPlan sampleFixPlan()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The sizes are 1,200, 850, 2,100 and 400 MiB. The largest goes to the third application,
    // which is marked busy below, so size and idleness do not point to the same one.
    const QList<AppCandidate> candidates = sampleCandidates({1'258'291'200, 891'289'600, 2'202'009'600, 419'430'400});
    QHash<int32_t, QDateTime> lastActive;
    QHash<int32_t, AppActivity> busy;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The first two were last active three hours ago, the third is using the processor and the
        // fourth is keeping the computer awake. With fewer applications running, the later cases
        // are simply absent.
        if (i < 2)
            lastActive.insert(candidates[i].pid, now.addSecs(-10'800));
        else if (i == 2)
            busy.insert(candidates[i].pid, AppActivity::usingCPU(38));
        else
            busy.insert(candidates[i].pid, AppActivity::keepingAwake());
    }
    // The time passed third is four hours back, an hour before the last activity set above.
    SpryloPlan plan = SpryloPlan::build(candidates, lastActive, now.addSecs(-14'400), now, {}, {}, busy);
    // The page order is applied here, after the plan is built, because the engine is handed this
    // plan directly.
    orderForPage(plan.items);
    return plan;
}

// Uses two engines: the first holds the sample plan and is stepped through the phases for
// pictures, the second plans for the running applications and is only printed.
void renderSpryloNow(PreviewSession& session)
{
    const std::unique_ptr<SpryloNowEngine> engineA = makeFixEngine(session, nullptr, session.impactLog());
    engineA->show(sampleFixPlan());
    SpryloNowEngine& a = *engineA;
    // Builds a new page over the engine at each call, so one function serves the ready, running
    // and finished pictures. What differs is the engine's state, which must be set before each
    // write.
    const auto page = [&a] {
        auto* view = new SpryloNowPage(a, fixVolume, QStringLiteral("Memory"), false, false);
        return besideRail(view);
    };
    const PreviewSession::Frame pageFrame = PreviewSession::Frame::fixed(1080, 760);
    session.writePair(page, QStringLiteral("sprylo-now-page"), pageFrame);
    engineA->showForPreview(SpryloNowEngine::Phase::running(), {}, {});
    session.writePair(page, QStringLiteral("sprylo-now-page-running"), pageFrame);

    // A separate engine, so that refreshing the plan does not replace the sample shown by the
    // first one.
    const std::unique_ptr<SpryloNowEngine> engineB = makeFixEngine(session, nullptr, session.impactLog());
    PreviewSession::await([&engineB](std::function<void()> done) { engineB->refreshPlan(std::move(done)); });
    // The plan is optional even after the refresh; without one, no lines are printed.
    if (const auto& plan = engineB->plan()) {
        for (const SpryloPlan::Item& item : plan->items) {
            // All the texts go into a single arg call, which fills the places in one pass, so a
            // "%1" inside an application's name is not taken for a place.
            PreviewSession::print(
                QStringLiteral("  sprylo %1 %2 %3 %4 suggested=%5 busy=%6")
                    .arg(item.action == SpryloPlan::Action::quit ? QStringLiteral("quit") : QStringLiteral("relaunch"),
                         TerminalText::harmless(item.app.name), memoryBytes(item.app.bytes), reasonText(item.reason),
                         item.isSuggested ? QStringLiteral("true") : QStringLiteral("false"),
                         item.busy ? item.busy->description() : QStringLiteral("no")));
        }
    }

    const SpryloRun run = sampleFixRun();
    const QList<SpryloNowEngine::LeftOpen> leftOpen {{QStringLiteral("Google Chrome"), AppActivity::keepingAwake()}};
    // The run and the list are copied into the function. The width is set to 460 and the height is
    // left open.
    session.writePair([run, leftOpen] { return new SpryloResultView(run, fixVolume, sampleClosedApps(), leftOpen, false); },
                      QStringLiteral("sprylo-result"), PreviewSession::Frame {460, std::nullopt, QMargins(28, 30, 28, 30)});
    // Uses the same run and lists as the result view above, so the two pictures tell one story.
    engineA->showForPreview(SpryloNowEngine::Phase::done(run), sampleClosedApps(), leftOpen);
    session.writePair(page, QStringLiteral("sprylo-now-page-result"), pageFrame);
}

void renderApps(PreviewSession& session)
{
    // One function answers for both the engine and the page, so they ask about access in the same
    // way.
    const std::function<bool()> fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    Services services = session.services();
    // Has to be set before the sources are made from these services on the next line.
    services.runningApps = &RunningApps::shared();
    AppsEngine::Sources sources = AppsEngine::Sources::system(services);
    sources.fullDiskAccess = fullDiskAccess;
    sources.readsFeedsFromNetwork = false; // a picture asks no server
    AppsEngine engine(services, sources);
    // The page, the leftovers and the totals below all read the engine, so the scan must be over
    // first.
    PreviewSession::await([&engine](std::function<void()> done) { engine.scan(std::move(done)); });

    const AppsView::Parts parts {AppNavigator::shared(), session.preferences(), Clock::system(), fullDiskAccess};
    // Each call makes a new page state, so nothing chosen or scrolled in one view carries over to
    // another.
    session.writePair([&engine, parts] { return new AppsView(engine, false, std::make_shared<AppsView::State>(), parts); },
                      QStringLiteral("apps"), PreviewSession::Frame::fixed(900, 1100));

    // Stops at the first application with leftovers, since the sheet's picture has a single name.
    // If none has any, the picture is not written.
    for (const InstalledApp& app : engine.apps()) {
        const QList<Leftover> leftovers = engine.leftovers(app);
        if (leftovers.isEmpty())
            continue;
        session.writePair([&engine, app, leftovers] { return new UninstallSheet(app, leftovers, engine); },
                          QStringLiteral("uninstall"));
        break;
    }

    for (const OrphanGroup& group : engine.orphans())
        PreviewSession::print(
            QStringLiteral("  left behind: %1 %2").arg(TerminalText::harmless(group.identifier), diskBytes(group.bytes())));
    // Each chained arg fills the lowest place still open, so the calls must stay in the order of
    // the numbers.
    PreviewSession::print(QStringLiteral("Apps: %1, %2; left behind: %3 groups, %4 (+%5 small)")
                              .arg(engine.apps().size())
                              .arg(diskBytes(engine.totalAppBytes()))
                              .arg(engine.orphans().size())
                              .arg(diskBytes(engine.totalOrphanBytes()))
                              .arg(engine.smallOrphanCount()));
}

void renderHealth(PreviewSession& session)
{
    HealthEngine health(session.services());
    PreviewSession::await([&health](std::function<void()> done) {
        // Connected before the refresh starts, so a signal sent while refreshAll is still running
        // is not missed.
        QObject::connect(&health, &HealthEngine::hasLoadedChanged, &health, [&health, done] {
            // The signal tells of a change either way, so the flag is read again and the wait ends
            // only when it is true.
            if (health.hasLoaded())
                done();
        });
        health.refreshAll();
    });
    session.writePair([&health] { return new HealthView(health); }, QStringLiteral("health"),
                      PreviewSession::Frame::fixed(900, 820));
}

// Leaves the attention, the reason and the activity at their defaults. The disk is 312 of 494 GB
// full, about 63%.
QWidget* dayPopover()
{
    auto* view = new PopoverView([](PressureLevel level, double load, Appearance appearance) {
        return GaugeIconRenderer::image(level, load, std::nullopt, appearance, 2.0);
    });
    // Calm and with nothing to look at: the day's slowdowns are the History page's.
    PopoverView::Inputs in;
    in.snapshot = PreviewRenderer::snapshot(Scenario::healthy);
    in.history = PreviewRenderer::history(Scenario::healthy);
    in.groups = PreviewRenderer::sampleGroups();
    in.volume = VolumeCapacity {494'000'000'000, 182'000'000'000};
    view->setInputs(in);
    return view;
}

void renderTimeline(PreviewSession& session)
{
    // Used here for the path of its file, which is all the timeline engine is given.
    const PressureLogger logger;
    for (const TimelineEngine::Range range : TimelineEngine::allRanges()) {
        // Each range gets its own engine over a copy of the services, so clearing the impact log
        // below does not touch the session's.
        Services services = session.services();
        services.impactLog = nullptr; // a preview records nothing
        TimelineEngine engine(services, {logger.filePath()});
        // A new engine already has a range. For that one there is nothing to select, so the
        // refresh is asked for directly.
        if (range == engine.range())
            engine.refresh();
        else
            engine.select(range); // which refreshes

        // The refresh may still be going when the call returns, so the report is read after this
        // wait, which has a time limit.
        PreviewSession::waitUntil([&engine] { return !engine.isRefreshing(); }, PreviewSession::settleLimitMs);
        const QString rangeName = TimelineEngine::name(range);
        if (const auto& report = engine.report())
            for (const TimelineEvent& event : report->events)
                PreviewSession::print(QStringLiteral("  %1 %2: %3. %4 [%5]")
                                          .arg(rangeName, TimelineFormat::time(event.start()),
                                               TerminalText::harmless(event.title()), TerminalText::harmless(event.explanation()),
                                               TerminalText::harmless(event.facts().join(QStringLiteral(", ")))));
        session.writePair([&engine, &session] { return new TimelineView(engine, session.preferences(), Clock::system()); },
                          QStringLiteral("timeline-") + rangeName, PreviewSession::Frame::fixed(900, 1300));
        // Only the day pass goes on to the popover, which needs no picture for the other ranges.
        if (range != TimelineEngine::Range::day)
            continue;
        session.writePair(dayPopover, QStringLiteral("popover-day"));
    }
}

void renderBrowsers(PreviewSession& session)
{
    // Read once, so the cards and the printed lines describe the same moment.
    const QList<BrowserReport> reports = BrowserInspector::reports();
    session.writePair(
        [&reports] {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            // The layout makes each card a child of the column. With no browser running the column
            // is empty and nothing is printed below.
            for (const BrowserReport& report : reports)
                layout->addWidget(
                    new BrowserCard(report, std::nullopt, false, false, BrowserCard::systemIcons(&RunningApps::shared())));
            return column;
        },
        QStringLiteral("browsers"), PreviewSession::Frame::padded(24, 860));

    const auto roleLabel = [](BrowserRole role) {
        switch (role) {
        case BrowserRole::pages: return QStringLiteral("Web pages");
        case BrowserRole::extensions: return QStringLiteral("Extensions");
        case BrowserRole::graphics: return QStringLiteral("Graphics");
        case BrowserRole::browser: return QStringLiteral("Browser");
        case BrowserRole::services: return QStringLiteral("Services");
        }
        return QString();
    };
    for (const BrowserReport& report : reports) {
        // The heaviest page is optional and reads "none" when there is no figure, which keeps it
        // apart from a size of zero.
        PreviewSession::print(QStringLiteral("  browser %1: %2, heaviest page %3")
                                  .arg(TerminalText::harmless(report.browser.name), memoryBytes(report.totalBytes),
                                       report.heaviestPageBytes ? memoryBytes(*report.heaviestPageBytes) : QStringLiteral("none")));
        // The two texts go in together and the process count then fills the third place.
        for (const BrowserReport::RoleUsage& usage : report.roles)
            PreviewSession::print(
                QStringLiteral("    %1: %2 in %3").arg(roleLabel(usage.role), memoryBytes(usage.bytes)).arg(usage.processCount));
        if (const auto& settings = report.settings) {
            // Three answers are possible: "nil" when the setting is absent, "on" or "off" when it
            // is there. A level is added in brackets, so level 2 while on reads "on(2)".
            QString saver = QStringLiteral("nil");
            if (const auto& memorySaver = settings->memorySaver) {
                saver = memorySaver->isOn ? QStringLiteral("on") : QStringLiteral("off");
                if (memorySaver->level)
                    saver += QStringLiteral("(%1)").arg(int(*memorySaver->level));
            }
            QStringList profiles;
            // The quotes keep a profile name that contains a comma in one piece when the names are
            // joined.
            for (const QString& profile : settings->openProfiles)
                profiles << QLatin1Char('"') + TerminalText::harmless(profile) + QLatin1Char('"');
            PreviewSession::print(
                QStringLiteral("    memory saver %1, profiles [%2]").arg(saver, profiles.join(QStringLiteral(", "))));
        }
    }
}

} // namespace sprylo::PreviewSets
