/*
 * Builds the pages of the main window and the content of the tray popup, and joins them to the
 * engines. mainWindowContent() hands the window one maker per section, tab or page, and those
 * makers call back into this object, so it must outlive their use. Pages follow a common pattern:
 * create the view, connect the engine's change signal to a small refresh function, and run that
 * once for the present state. A maker returns null when something its page needs is absent.
 */
#include "PageFactory.h"

#include "Apps/AppsEngine.h"
#include "Browsers/BrowserEngine.h"
#include "CheckUp/CheckUpEngine.h"
#include "Core/SaveProblems.h"
#include "Core/SystemVitals.h"
#include "Health/HealthEngine.h"
#include "Health/ThermalReader.h"
#include "Impact/ImpactLog.h"
#include "Memory/MemorySampler.h"
#include "Services/AppNavigator.h"
#include "Services/AppUpdater.h"
#include "Services/Preferences.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowReason.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Apps/AppsView.h"
#include "UI/BackgroundItems/BackgroundItemsView.h"
#include "UI/CheckUp/CheckUpPage.h"
#include "UI/Components/Questions/DiagnosticsQuestions.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/RefreshWhenShown.h"
#include "UI/Health/HealthView.h"
#include "UI/Memory/MemoryView.h"
#include "UI/Overview/OverviewView.h"
#include "UI/Popover/LivePopoverView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/SpryloNow/SpryloNowCard.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/Storage/StorageAppsView.h"
#include "UI/Storage/StorageExploreView.h"
#include "UI/Storage/StorageView.h"
#include "UI/Timeline/TimelineView.h"
#include "UI/Window/MainMenu.h"
#include "UI/Window/MainWindowContent.h"

#include <utility>

namespace sprylo {

PageFactory::PageFactory(Engines engines, Services services, Parts parts)
    : m_engines(engines)
    , m_services(std::move(services))
    , m_parts(std::move(parts))
{
}

MainWindowContent* PageFactory::mainWindowContent()
{
    // The navigator, settings and clock are dereferenced at once, so they must be set before this
    // is called.
    const Parts& parts = m_parts;
    auto* content = new MainWindowContent(*parts.navigator, *m_services.settings, *m_services.clock);
    // The content lives in the main window, which the root deletes first.
    content->setReadings(parts.badgeReadings);
    // A file the program could not save is said in the window, over every page.
    SaveProblems& problems = SaveProblems::shared();
    const auto showProblem = [content, &problems] { content->setProblem(problems.message()); };
    // Shows a problem recorded before the window existed; the signal below tells only of later
    // ones.
    showProblem();
    // Dismissing goes to the shared record rather than clearing the window directly; the window
    // then follows the record's message.
    QObject::connect(content, &MainWindowContent::problemDismissed, &problems, &SaveProblems::dismiss);
    // With content as the receiver, the connection ends when the window's content is deleted, so
    // the function never runs with a dead pointer.
    QObject::connect(&problems, &SaveProblems::messageChanged, content, showProblem);
    // The badges draw on several engines, so memory, timeline and health changes each ask for a
    // refresh.
    QObject::connect(m_engines.sampler, &MemorySampler::snapshotChanged, content, &MainWindowContent::refreshBadges);
    QObject::connect(m_engines.timeline, &TimelineEngine::reportChanged, content, &MainWindowContent::refreshBadges);
    if (parts.menuActions)
        QObject::connect(parts.menuActions, &MenuActions::sidebarSettingChanged, content,
                         &MainWindowContent::followCollapseSetting);
    // The three signals share one type, which lets a single loop connect them.
    for (const auto changed : {&HealthEngine::batteryChanged, &HealthEngine::driveChanged, &HealthEngine::thermalChanged})
        QObject::connect(m_engines.health, changed, content, &MainWindowContent::refreshBadges);
    content->setSectionView(AppSection::home, [this] { return home(); });
    content->setSectionView(AppSection::health, [this] { return new HealthView(*m_engines.health); });
    content->setSectionView(AppSection::settings, [this] { return settings(); });
    content->setTabView(SectionTab::memoryNow, [this] { return memoryNow(); });
    content->setTabView(SectionTab::memoryHistory, [this] { return memoryHistory(); });
    // The maker gets content as well, because the page listens for being asked for again while it
    // is already open.
    content->setPageView(AppPage::Kind::spryloNow,
                         [this, content](const AppPage&, const QString& returnTitle, std::function<void()> back) {
                             return spryloNowPage(content, returnTitle, std::move(back));
                         });
    content->setPageView(AppPage::Kind::checkUp,
                         [this](const AppPage& page, const QString& returnTitle, std::function<void()> back) -> QWidget* {
                             auto* view = new CheckUpPage(*m_engines.checkUp, page.scope(), returnTitle);
                             // The view is the receiver here, so the stored way back is dropped
                             // along with the page.
                             QObject::connect(view, &CheckUpPage::closeRequested, view, back);
                             return view;
                         });
    content->setTabView(SectionTab::appsStartup, [this] { return new BackgroundItemsView(*m_engines.diagnostics); });

    // The Installed and Left behind tabs share one page state, so sort,
    // search, filter and ticks survive switching between them.
    const auto appsPage = [this, appsState = std::make_shared<AppsView::State>()](bool showsLeftBehind) -> QWidget* {
        // Read through this object when the tab is made, not copied when the window is built.
        const Parts& parts = m_parts;
        if (!parts.preferences)
            return nullptr; // tests without settings: the placeholder stands in
        return new AppsView(*m_engines.apps, showsLeftBehind, appsState,
                            {*parts.navigator, *parts.preferences, *m_services.clock, parts.fullDiskAccess});
    };
    // Both makers copy appsPage and with it the shared pointer, so one state serves the two tabs
    // and lives as long as either maker is kept.
    content->setTabView(SectionTab::appsInstalled, [appsPage] { return appsPage(false); });
    content->setTabView(SectionTab::appsLeftBehind, [appsPage] { return appsPage(true); });
    content->setTabView(SectionTab::storageApps, [this] {
        return new StorageAppsView(*m_engines.apps, {*m_parts.navigator, *m_services.clock});
    });
    content->setTabView(SectionTab::storageCleanUp, [this] {
        // storagePages() is called anew for each storage page, so the two pages do not share one
        // StoragePageSources object.
        return new StorageView(m_engines.storage->parts(), *m_parts.navigator, *m_services.settings, storagePages());
    });
    content->setTabView(SectionTab::storageExplore, [this] {
        return new StorageExploreView(m_engines.storage->parts(), *m_parts.navigator, *m_engines.impact, storagePages());
    });
    return content;
}

// Gathers pointers the factory already holds. The overview page and the popup both start from
// this, so they read the same engines and show the same state.
SummaryParts PageFactory::summaryParts() const
{
    SummaryParts parts;
    parts.sampler = m_engines.sampler;
    parts.diagnostics = m_engines.diagnostics;
    parts.storage = m_engines.storage;
    parts.timeline = m_engines.timeline;
    parts.spryloNow = m_engines.spryloNow;
    parts.clock = m_services.clock;
    parts.runningApps = m_services.runningApps;
    parts.impact = m_engines.impact;
    parts.navigator = m_parts.navigator;
    parts.startupVolume = m_parts.startupVolume;
    parts.updater = m_parts.updater;
    parts.settings = m_services.settings;
    return parts;
}

LivePopoverView* PageFactory::popoverContent()
{
    // The chip temperature the vitals show, from the thermal reader.
    const SystemVitals::TemperatureSource chipTemperature = [] { return ThermalReader::shared().chipTemperature(); };
    return new LivePopoverView(summaryParts(), new SystemVitals(chipTemperature),
                               [](PressureLevel level, double load, Appearance appearance) {
                                   // Passes no readout, so the picture holds the gauge alone, and
                                   // draws it at two pixels to the unit whatever the screen's own
                                   // ratio is.
                                   return GaugeIconRenderer::image(level, load, std::nullopt, appearance, 2.0);
                               });
}

StoragePageSources PageFactory::storagePages() const
{
    // Starts from the system's sources and replaces only the application owners with the service
    // given to this factory.
    StoragePageSources sources = StoragePageSources::system();
    sources.appOwners = m_services.appOwners;
    return sources;
}

QWidget* PageFactory::home()
{
    auto* view = new OverviewView(summaryParts());
    // What a check-up would free by quitting idle applications.
    CheckUpEngine* engine = m_engines.checkUp;
    // The view asks, the engine works out the figure, and idleAppBytesChanged brings it back
    // through preview; the view never waits on the engine.
    QObject::connect(view, &OverviewView::checkUpPreviewWanted, engine, &CheckUpEngine::refreshPreview);
    const auto preview = [view, engine] { view->setIdleAppBytes(engine->idleAppBytes()); };
    QObject::connect(engine, &CheckUpEngine::idleAppBytesChanged, view, preview);
    // Hands over the figure the engine already has, so the page does not depend on a change to get
    // its first value.
    preview();
    return view;
}

QWidget* PageFactory::settings()
{
    const Parts& parts = m_parts;
    // Tests without the user's settings or notifications: the placeholder stands in.
    if (!parts.preferences || !m_services.notifications)
        return nullptr;
    SettingsView::Sources sources;
    sources.sendReport = parts.sendReport;
    sources.notifications = m_services.notifications;
    // The updater and the impact log are dereferenced without a check, so a factory given
    // preferences and notifications must have both.
    return new SettingsView(*parts.preferences, *parts.updater, *m_engines.impact, parts.pressureLogPath, sources);
}

void PageFactory::showSpryloNow()
{
    // The page is chosen before the window is presented, so the window comes forward with it
    // already asked for.
    m_parts.navigator->setPage(AppPage::spryloNow());
    m_parts.navigator->presentWindow();
}

// Joins three engines to one page: the sampler and browsers feed the view itself, the optional
// SpryloNowEngine supplies the card and the process notes, and the diagnostics supply the findings
// and carry out what the user picks from them.
QWidget* PageFactory::memoryNow()
{
    auto* view = new MemoryView(*m_engines.sampler, *m_engines.browsers, ProcessListView::Sources::system(m_services.runningApps),
                                BrowserCard::systemIcons(m_services.runningApps));
    QObject::connect(view, &MemoryView::spryloNowRequested, view, [this] { showSpryloNow(); });
    // Under pressure the one-click fix invites from a card, with a note
    // under each application it would quit; without the fix the page keeps
    // its "Quit apps" button.
    if (SpryloNowEngine* engine = m_engines.spryloNow) {
        // Brings the card in line with the current level and plan. No reason removes a card that
        // is there, a reason with a card updates it, and a reason without one makes it. Until the
        // first snapshot the level counts as normal.
        auto refresh = [this, view, engine] {
            const auto snapshot = m_engines.sampler->snapshot();
            const PressureLevel level = snapshot ? snapshot->pressureLevel : PressureLevel::normal;
            const auto reason = SpryloNowReason::make(level, engine->plan());
            auto* card = qobject_cast<SpryloNowCard*>(view->spryloNowCard());
            if (!reason) {
                if (card)
                    view->setSpryloNowCard(nullptr);
            } else if (card) {
                // The existing card is updated in place, so it is not rebuilt with every snapshot.
                card->setReason(*reason);
                card->setLevel(level);
            } else {
                card = new SpryloNowCard(*reason, level);
                // The card is the receiver, so the connection goes when the card is deleted.
                QObject::connect(card, &SpryloNowCard::openRequested, card, [this] { showSpryloNow(); });
                view->setSpryloNowCard(card);
            }
            // Set in all three cases: the notes follow the plan, not whether a card is shown.
            view->setProcessNotes(SpryloNowReason::notes(engine->plan()));
        };
        QObject::connect(engine, &SpryloNowEngine::planChanged, view, refresh);
        // Snapshots arrive often, so they pass through a RefreshWhenShown tied to the view, while
        // a changed plan refreshes directly.
        QObject::connect(m_engines.sampler, &MemorySampler::snapshotChanged, new RefreshWhenShown(view, refresh),
                         &RefreshWhenShown::request);
        QObject::connect(view, &MemoryView::spryloNowPlanWanted, engine, [engine] { engine->refreshPlan(); });
        // Neither signal need have fired yet, so the first card and notes are set here.
        refresh();
    }
    // The diagnostics' findings (the page shows the leak and Rosetta ones);
    // a remedy or a turn-off goes to the engine.
    DiagnosticsEngine* findingsEngine = m_engines.diagnostics;
    // Rebuilds the whole list each time, so a finding that has gone from the engine also goes from
    // the page.
    const auto showFindings = [view, findingsEngine] {
        QList<FindingListEntry> entries;
        for (const Finding& finding : findingsEngine->findings())
            entries << FindingListEntry::of(finding);
        view->setFindings(entries);
    };
    showFindings();
    QObject::connect(findingsEngine, &DiagnosticsEngine::findingsChanged, view, showFindings);
    QObject::connect(view, &MemoryView::remedyRequested, findingsEngine, [findingsEngine](const FindingListEntry& entry) {
        // An entry whose action holds no Finding::Remedy is ignored; otherwise the value would
        // come out as a default one and be applied.
        if (entry.remedyAction.canConvert<Finding::Remedy>())
            DiagnosticsQuestions::apply(*findingsEngine, entry.remedyAction.value<Finding::Remedy>(), entry.title);
    });
    // The items are passed on as the page sent them, and the question helper acts on the engine.
    QObject::connect(view, &MemoryView::turnOffRequested, findingsEngine,
                     [findingsEngine](const QList<FindingListEntry::ReviewItem>& items) {
                         DiagnosticsQuestions::turnOff(*findingsEngine, items);
                     });
    return view;
}

QWidget* PageFactory::memoryHistory()
{
    const Parts& parts = m_parts;
    if (!parts.preferences)
        return nullptr; // tests without settings: the placeholder stands in
    auto* view = new TimelineView(*m_engines.timeline, *parts.preferences, *m_services.clock);
    // The navigator pointer is copied into the function, so this connection does not reach back
    // into the factory.
    QObject::connect(view, &TimelineView::openRequested, view,
                     [navigator = parts.navigator](const AppDestination& destination) { navigator->show(destination); });
    return view;
}

QWidget* PageFactory::spryloNowPage(MainWindowContent* content, const QString& returnTitle, std::function<void()> back)
{
    SpryloNowEngine* engine = m_engines.spryloNow;
    // Without the engine there is no page to make, as the constructor below takes it by reference.
    if (!engine)
        return nullptr;
    auto* page = new SpryloNowPage(*engine, m_parts.volume(), returnTitle, true, true);
    QObject::connect(page, &SpryloNowPage::closeRequested, page, back);
    QObject::connect(content, &MainWindowContent::pageAskedAgain, page, [page](QWidget* shown) {
        // The signal names the widget now shown; comparing it keeps this page from reopening when
        // the request was for another one.
        if (shown == page)
            page->openAgain();
    });
    // Leaves this page for the storage section by way of the navigator, as other moves between
    // pages do.
    QObject::connect(page, &SpryloNowPage::openStorageRequested, page,
                     [navigator = m_parts.navigator] { navigator->show(AppDestination::of(AppSection::storage)); });
    return page;
}

} // namespace sprylo
