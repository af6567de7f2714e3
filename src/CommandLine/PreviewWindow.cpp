// The main window drawn for ten destinations, with the sidebar expanded and
// collapsed, over engines built once and never started.
#include "CommandLine/PreviewSets.h"

#include "Apps/AppsEngine.h"
#include "Browsers/BrowserEngine.h"
#include "Core/Clock.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchControl.h"
#include "Health/HealthEngine.h"
#include "Impact/ImpactLog.h"
#include "Memory/MemorySampler.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/RunningApps.h"
#include "PressureLog/PressureLogger.h"
#include "Services/AppNavigator.h"
#include "Services/AppUpdater.h"
#include "Services/FullDiskAccess.h"
#include "Services/Preferences.h"
#include "Services/SupportReporter.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Apps/AppsView.h"
#include "UI/BackgroundItems/BackgroundItemsView.h"
#include "UI/Health/HealthView.h"
#include "UI/Memory/MemoryView.h"
#include "UI/Overview/OverviewView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Storage/StorageAppsView.h"
#include "UI/Storage/StorageExploreView.h"
#include "UI/Storage/StorageView.h"
#include "UI/Timeline/TimelineView.h"
#include "UI/Window/MainWindowContent.h"

namespace sprylo::PreviewSets {

namespace {

// The name goes into the picture's file name, and the destination is what the navigator is told to
// show. Names are string literals, so the plain pointers stay valid.
struct Row {
    const char* name;
    AppDestination destination;
};

// Home, health and settings are addressed as whole sections, the other seven as tabs. Each row
// needs a matching setSectionView or setTabView call in renderWindow, so a new row calls for a new
// view there.
QList<Row> destinations()
{
    return {
        {"home", AppDestination::of(AppSection::home)},
        {"memory-now", AppDestination::of(SectionTab::memoryNow)},
        {"memory-history", AppDestination::of(SectionTab::memoryHistory)},
        {"storage-cleanup", AppDestination::of(SectionTab::storageCleanUp)},
        {"storage-explore", AppDestination::of(SectionTab::storageExplore)},
        {"storage-apps", AppDestination::of(SectionTab::storageApps)},
        {"apps-installed", AppDestination::of(SectionTab::appsInstalled)},
        {"apps-startup", AppDestination::of(SectionTab::appsStartup)},
        {"health", AppDestination::of(AppSection::health)},
        {"settings", AppDestination::of(AppSection::settings)},
    };
}

// The engines the window's pages are drawn over, made for this drawing and owned by it.
struct PreviewEngines {
    // Shared by the diagnostics engine and by the fix engine of each picture, so they all read one
    // history.
    std::shared_ptr<FootprintHistoryStore> footprints;
    std::unique_ptr<MemorySampler> sampler;
    std::unique_ptr<DiagnosticsEngine> diagnostics;
    std::unique_ptr<AppsEngine> apps;
    std::unique_ptr<HealthEngine> health;
    std::unique_ptr<TimelineEngine> timeline;
    std::unique_ptr<BrowserEngine> browsers;
    std::unique_ptr<ImpactLog> impact;
    // The one engine not owned here: it belongs to renderWindow's caller, which must keep it alive
    // during the drawing.
    StorageEngine* storage = nullptr;
};

} // namespace

// Prepares the engines one by one, waiting for each that loads something before going on, and then
// draws ten destinations in two sidebar states, twenty writePair calls in all. The pages share
// these engines, so the costly scans run once and not for every picture.
void renderWindow(PreviewSession& session, StorageEngine& storage)
{
    using PreviewRenderer::Scenario;
    PreviewEngines e;
    e.storage = &storage;
    e.footprints = std::make_shared<FootprintHistoryStore>();
    e.sampler = std::make_unique<MemorySampler>(session.services());
    // Sample figures of the warning scenario, so the memory shown does not depend on how busy this
    // computer is.
    e.sampler->showForPreview(PreviewRenderer::snapshot(Scenario::warning), PreviewRenderer::sampleGroups(),
                              PreviewRenderer::history(Scenario::warning));
    DiagnosticsEngine::Sources diagnosticsSources = DiagnosticsEngine::Sources::system(LaunchControl::shared());
    diagnosticsSources.history = e.footprints;
    e.diagnostics = std::make_unique<DiagnosticsEngine>(session.services(), diagnosticsSources, DiagnosticsEngine::Options());
    PreviewSession::await([&e](std::function<void()> done) { e.diagnostics->scan(std::move(done)); });
    // Asks again at each call. The apps engine and the page of installed applications both use it,
    // so they cannot disagree through separate checks.
    const std::function<bool()> fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    // A copy, so adding the running applications here leaves the session's own services as they
    // were.
    Services appsServices = session.services();
    appsServices.runningApps = &RunningApps::shared();
    AppsEngine::Sources appsSources = AppsEngine::Sources::system(appsServices);
    appsSources.fullDiskAccess = fullDiskAccess;
    // Update feeds are not fetched, so the scan neither waits for a network connection nor changes
    // with one.
    appsSources.readsFeedsFromNetwork = false;
    e.apps = std::make_unique<AppsEngine>(appsServices, appsSources);
    PreviewSession::await([&e](std::function<void()> done) { e.apps->scan(std::move(done)); });
    e.health = std::make_unique<HealthEngine>(session.services());
    PreviewSession::await([&e](std::function<void()> done) {
        // refreshAll() is given no callback, so the signal ends the wait. It has to be connected
        // before the refresh begins, or an early signal would be missed, and the check lets only a
        // loaded state count.
        QObject::connect(e.health.get(), &HealthEngine::hasLoadedChanged, e.health.get(), [&e, done] {
            if (e.health->hasLoaded())
                done();
        });
        e.health->refreshAll();
    });
    // Needed here for its file path alone, which tells the timeline where to read.
    const PressureLogger logger;
    Services timelineServices = session.services();
    timelineServices.impactLog = nullptr; // a preview records nothing
    e.timeline = std::make_unique<TimelineEngine>(timelineServices, TimelineEngine::Sources {logger.filePath()});
    e.timeline->refresh();
    // refresh() takes no callback either, so its end is found by asking, for settleLimitMs at the
    // longest.
    PreviewSession::waitUntil([&e] { return !e.timeline->isRefreshing(); }, PreviewSession::settleLimitMs);
    e.browsers = std::make_unique<BrowserEngine>(session.services());
    PreviewSession::await([&e](std::function<void()> done) { e.browsers->refresh(std::move(done)); });
    // Must be set before the loop, where makeFixEngine and several pages take a reference to the
    // ledger behind this pointer.
    e.impact = PreviewRenderer::sampleImpact();

    // The settings page's update checks read the same copy of the settings as the rest.
    const std::unique_ptr<AppUpdater> updater(AppUpdater::overNetwork(session.settings()));

    for (const bool collapsed : {false, true}) {
        for (const Row& row : destinations()) {
            // Each picture gets its own navigator and its own fix engine, so it does not start
            // from what the picture before left behind. The destination is set before the window
            // content is built over the navigator.
            AppNavigator navigator;
            navigator.show(row.destination);
            const std::unique_ptr<SpryloNowEngine> fix = makeFixEngine(session, e.footprints, *e.impact);
            SpryloNowEngine& spryloNow = *fix;

            // The captured references point to objects that last until the end of this loop step
            // or longer, and writePair is called within the same step. Moving that call out of the
            // loop would leave them dangling.
            const auto make = [&session, &e, &navigator, &spryloNow, &fullDiskAccess, &updater, collapsed] {
                auto* content = new MainWindowContent(navigator, session.settings(), Clock::system());
                content->setPreviewSidebarCollapsed(collapsed);
                // Pages are handed over as functions that build them. These run after make has
                // begun and perhaps after it has returned, so they refer to renderWindow's objects
                // and to nothing local to make.
                content->setSectionView(AppSection::home, [&e, &navigator, &spryloNow] {
                    SummaryParts parts;
                    parts.sampler = e.sampler.get();
                    parts.diagnostics = e.diagnostics.get();
                    parts.storage = e.storage;
                    parts.timeline = e.timeline.get();
                    parts.spryloNow = &spryloNow;
                    parts.impact = e.impact.get();
                    parts.navigator = &navigator;
                    parts.clock = &Clock::system();
                    return new OverviewView(parts);
                });
                content->setSectionView(AppSection::health, [&e] { return new HealthView(*e.health); });
                content->setSectionView(AppSection::settings, [&session, &e, &updater] {
                    SettingsView::Sources sources;
                    sources.notifications = &DesktopNotifications::shared();
                    // The report is sent when the page calls this function, not when the sources
                    // are filled in.
                    sources.sendReport = [] { SettingsView::sendSupportReport(SupportReporter::shared()); };
                    return new SettingsView(session.preferences(), *updater, *e.impact, PressureLogger::defaultFilePath(), sources);
                });
                content->setTabView(SectionTab::memoryNow, [&e] {
                    return new MemoryView(*e.sampler, *e.browsers, ProcessListView::Sources::system(&RunningApps::shared()),
                                          BrowserCard::systemIcons(&RunningApps::shared()));
                });
                content->setTabView(SectionTab::memoryHistory, [&e, &session] {
                    return new TimelineView(*e.timeline, session.preferences(), Clock::system());
                });
                content->setTabView(SectionTab::storageCleanUp, [&e, &navigator, &session] {
                    return new StorageView(e.storage->parts(), navigator, session.settings(), storagePages());
                });
                content->setTabView(SectionTab::storageExplore, [&e, &navigator] {
                    return new StorageExploreView(e.storage->parts(), navigator, *e.impact, storagePages());
                });
                content->setTabView(SectionTab::storageApps, [&e, &navigator] {
                    return new StorageAppsView(*e.apps, {navigator, Clock::system()});
                });
                content->setTabView(SectionTab::appsInstalled, [&e, &navigator, &session, &fullDiskAccess] {
                    // A new state for every view built, so no filter or selection is carried from
                    // one picture to another.
                    return new AppsView(*e.apps, false, std::make_shared<AppsView::State>(),
                                        {navigator, session.preferences(), Clock::system(), fullDiskAccess});
                });
                content->setTabView(SectionTab::appsStartup, [&e] { return new BackgroundItemsView(*e.diagnostics); });
                return content;
            };
            // The names run from window-home-expanded to window-settings-collapsed; the row names
            // must stay unique, or one picture would take another's name.
            session.writePair(
                make,
                QStringLiteral("window-%1-%2")
                    .arg(QLatin1String(row.name), collapsed ? QStringLiteral("collapsed") : QStringLiteral("expanded")),
                PreviewSession::Frame::fixed(1080, 720));
        }
    }
}

} // namespace sprylo::PreviewSets
