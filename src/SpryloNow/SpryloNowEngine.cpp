/*
 * Plans which applications could be closed, asks the chosen ones to quit and records how memory
 * use changed. refreshPlan() gathers its readings in the background, then publishes the plan and
 * adjusts the selection to it. run() sets the phase to running and passes one shared RunState
 * through quitAndWait(), pollQuits(), finishQuits() and measureAndRecord(), which ends in the done
 * phase. An application that outlasts the wait is recorded as still open and is not forced to
 * close.
 */
#include "SpryloNow/SpryloNowEngine.h"

#include "Browsers/Browser.h"
#include "Browsers/ChromiumSettings.h"
#include "Core/Clock.h"
#include "Impact/ImpactLog.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloRunLog.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace sprylo {

namespace {

// Negative seconds become zero and any part below a millisecond is cut off: 0.2505 gives 250.
int milliseconds(double seconds)
{
    return int(std::max(seconds, 0.0) * 1000.0);
}

// The application running under the planned pid is still the one planned:
// the same process where its start is known, and the same bundle
// identifier (or, without one, the same name).
bool isSameApplication(const AppCandidate& planned, const RunningApp& running)
{
    if (planned.startTicks != 0 && running.startTicks != planned.startTicks)
        return false;
    if (planned.bundleID)
        return running.bundleIdentifier == planned.bundleID;
    // A candidate planned without a bundle identifier matches only while the running application
    // has none either, even when the names agree.
    return !running.bundleIdentifier && running.name && *running.name == planned.name;
}

} // namespace

// The working data of one run. Each callback and timer of the run holds it through a shared
// pointer, so it lives until the last step lets go of it.
struct SpryloNowEngine::RunState {
    struct Asked {
        SpryloPlan::Item item;
        RunningApp app;
        // Where the application can be opened from once its process is gone. Without it the
        // application is neither relaunched nor listed as closed.
        std::optional<QString> entryPath;
        RunningApps::QuitRoad road = RunningApps::QuitRoad::none;
        // Renewed by each poll; finishQuits() goes by the value from the last one.
        bool terminated = false;
        // Asked through its windows and none is left: since when (ms into the wait).
        std::optional<qint64> windowlessSince;
    };

    QList<SpryloPlan::Item> items;
    ImpactEntry::Source source = ImpactEntry::Source::spryloNow;
    std::function<void(bool)> done;
    MemorySnapshot before;
    QList<Asked> asked;
    QStringList unreachable;
    QElapsedTimer waiting;
};

SpryloNowEngine::SpryloNowEngine(const Services& services, Sources sources, Options options, QObject* parent)
    : QObject(parent)
    , m_c(std::move(sources))
    , m_options(options)
    , m_impactLog(services.impactLog)
    , m_clock(*services.clock)
    , m_runLog(*services.runLog)
    , m_work(2)
{
    Q_ASSERT(m_c.system && m_c.tracker);
}

SpryloNowEngine::~SpryloNowEngine() = default;

// --- state ----------------------------------------------------------------

QSet<int32_t> SpryloNowEngine::askable(const QSet<int32_t>& pids) const
{
    // Only pids the plan marks as impossible to ask are removed. Pids the plan does not hold pass
    // through, and without a plan nothing is removed.
    QSet<int32_t> kept = pids;
    if (m_plan)
        for (const SpryloPlan::Item& item : m_plan->items)
            if (!item.app.canBeAsked)
                kept.remove(item.app.pid);
    return kept;
}

void SpryloNowEngine::setSelection(const QSet<int32_t>& requested)
{
    const QSet<int32_t> selection = askable(requested);
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void SpryloNowEngine::setSelected(int32_t pid, bool selected)
{
    QSet<int32_t> s = m_selection;
    if (selected)
        s.insert(pid);
    else
        s.remove(pid);
    // Going through setSelection() keeps the askable() filter in force: selecting an application
    // that cannot be asked changes nothing and emits no signal.
    setSelection(s);
}

void SpryloNowEngine::setPhase(const Phase& phase)
{
    // An unchanged value stops here, so listeners hear only of real changes. The setters for the
    // closed, left open and still running lists work the same way.
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void SpryloNowEngine::setClosedApps(const QList<ClosedApp>& apps)
{
    if (apps == m_closedApps)
        return;
    m_closedApps = apps;
    Q_EMIT closedAppsChanged();
}

void SpryloNowEngine::setLeftOpen(const QList<LeftOpen>& apps)
{
    if (apps == m_leftOpen)
        return;
    m_leftOpen = apps;
    Q_EMIT leftOpenChanged();
}

void SpryloNowEngine::setStillRunning(const StillRunning& stillRunning)
{
    if (stillRunning == m_stillRunning)
        return;
    m_stillRunning = stillRunning;
    Q_EMIT stillRunningChanged();
}

void SpryloNowEngine::setHasUnseenResult(bool unseen)
{
    if (unseen == m_hasUnseenResult)
        return;
    m_hasUnseenResult = unseen;
}

QHash<int32_t, RunningApp> SpryloNowEngine::runningApplications() const
{
    QHash<int32_t, RunningApp> apps;
    for (const RunningApp& app : m_c.system->regularApplications())
        apps.insert(app.pid, app);
    return apps;
}

QList<SpryloPlan::Item> SpryloNowEngine::selectedItems() const
{
    QList<SpryloPlan::Item> items;
    // The items come in the plan's order, and selected pids the plan does not hold are skipped.
    // Without a plan the list is empty, and run() then answers false.
    if (m_plan)
        for (const SpryloPlan::Item& item : m_plan->items)
            if (m_selection.contains(item.app.pid))
                items.append(item);
    return items;
}

uint64_t SpryloNowEngine::selectedBytes() const
{
    uint64_t bytes = 0;
    for (const SpryloPlan::Item& item : selectedItems())
        bytes += item.app.bytes;
    return bytes;
}

void SpryloNowEngine::startOver()
{
    // Clears the choice and the last run's results but leaves the plan in place; refreshPlan() or
    // show() replaces it.
    setPhase(Phase::choosing());
    setSelection({});
    setClosedApps({});
    setLeftOpen({});
    setStillRunning({});
    setHasUnseenResult(false);
}

void SpryloNowEngine::open(std::function<void()> done)
{
    m_isOnScreen = true;
    // A run in progress, or a result nobody has seen yet, is shown as it stands. Showing the
    // result counts as seeing it, so the next open() starts over.
    if (m_phase.kind == Phase::Kind::running || (m_phase.kind == Phase::Kind::done && m_hasUnseenResult)) {
        setHasUnseenResult(false);
        if (done)
            done();
        return;
    }
    // Clearing the selection first matters: refreshPlan() fills in the suggested applications only
    // when none of the earlier choice is left.
    startOver();
    refreshPlan(std::move(done));
}

void SpryloNowEngine::close()
{
    m_isOnScreen = false;
    // A run in progress and an unseen result survive closing, so the next open() can show them. A
    // result already seen is dropped.
    if (m_phase.kind == Phase::Kind::choosing || (m_phase.kind == Phase::Kind::done && !m_hasUnseenResult))
        startOver();
}

void SpryloNowEngine::show(const SpryloPlan& plan)
{
    // The plan is replaced before the selection is set, because setSelection() filters against the
    // current plan.
    m_plan = plan;
    Q_EMIT planChanged();
    QSet<int32_t> suggested;
    for (const SpryloPlan::Item& item : plan.suggested())
        suggested.insert(item.app.pid);
    setSelection(suggested);
}

void SpryloNowEngine::showForPreview(const Phase& phase, const QList<ClosedApp>& closedApps, const QList<LeftOpen>& leftOpen)
{
    setPhase(phase);
    setClosedApps(closedApps);
    setLeftOpen(leftOpen);
}

// --- refreshing the plan --------------------------------------------------

QHash<QString, uint64_t> SpryloNowEngine::recentGrowth(const QList<AppFootprintHistory>& histories, const QDateTime& now)
{
    const QDateTime cutoff = now.addMSecs(-qint64(growthWindowSeconds * 1000));
    QHash<QString, uint64_t> growth;
    for (const AppFootprintHistory& history : histories) {
        // Growth is the last sample inside the window less the lowest one there: 300, 200 and 500
        // MB give 300 MB. The last sample in the list is taken as the latest, so the samples must
        // be in time order. An application now at its lowest gets no entry.
        std::optional<uint64_t> low;
        std::optional<uint64_t> latest;
        for (const FootprintSample& sample : history.samples) {
            if (sample.time < cutoff)
                continue;
            low = low ? std::min(*low, sample.bytes) : sample.bytes;
            latest = sample.bytes;
        }
        if (low && latest && *low < *latest)
            growth.insert(history.name, *latest - *low);
    }
    return growth;
}

QSet<QString> SpryloNowEngine::restoresWindows(const QList<AppCandidate>& candidates, const SpryloNowSystem& system)
{
    QSet<QString> restoring;
    for (const AppCandidate& candidate : candidates) {
        if (!candidate.bundleID)
            continue;
        const Browser* browser = Browser::withBundleID(*candidate.bundleID);
        if (!browser || browser->engine != Browser::Engine::chromium)
            continue;
        // This browser counts as restoring its windows whatever its settings say, so its
        // preferences are not read.
        if (browser->bundleID == alwaysRestores) {
            restoring.insert(browser->bundleID);
            continue;
        }
        if (!browser->chromiumDataFolder)
            continue;
        const auto preferences = system.chromiumPreferences(*browser);
        // Preferences that cannot be read count as not restoring.
        if (preferences && ChromiumSettings::restoresTabs(*preferences))
            restoring.insert(browser->bundleID);
    }
    return restoring;
}

void SpryloNowEngine::refreshPlan(std::function<void()> done)
{
    struct Gathered {
        QList<AppCandidate> candidates;
        QHash<int32_t, RunningApp> applications; // the candidates'
        QSet<int32_t> overBus;                   // those that export a quit action
        QHash<QString, uint64_t> growth;
        QHash<int32_t, AppActivity> busy;
        QSet<QString> restores;
    };
    // These values are read up front and captured by copy, so the background step does not touch
    // the engine's members. Both steps share one `now`, so growth and idle time are judged from
    // the same moment.
    const QDateTime now = m_clock.now();
    const std::optional<int32_t> frontmost = m_c.system->frontmostPid();
    m_work.each(
        [system = m_c.system, store = m_c.footprintHistory, now, frontmost, probe = m_options.planProbe] {
            Gathered g;
            // The history store is optional; without it no growth is reported.
            const QList<AppFootprintHistory> histories = store ? store->allHistories() : QList<AppFootprintHistory>();
            QHash<int32_t, RunningApp> regular;
            for (const RunningApp& app : system->regularApplications())
                regular.insert(app.pid, app);
            QSet<int32_t> pids;
            for (const ProcessGroup& group : system->sampleGroups(sampledGroups)) {
                // A group's id is looked up as a pid, so a group without a regular application
                // under that pid is dropped.
                const auto app = regular.constFind(group.id);
                // The desktop's own components are never offered, whatever
                // their entry says.
                if (app == regular.constEnd() || group.isPartOfMacOS)
                    continue;
                g.candidates.append(AppCandidate {group.id, group.name, app->bundleIdentifier, group.footprintBytes,
                                                  frontmost == group.id, app->startTicks});
                g.applications.insert(group.id, *app);
                pids.insert(group.id);
            }
            g.overBus = system->quitOverBus(g.applications.values());
            g.busy = system->busyActivity(pids, probe);
            g.growth = recentGrowth(histories, now);
            g.restores = restoresWindows(g.candidates, *system);
            return g;
        },
        [this, now, done = std::move(done)](const Gathered& g) {
            const AppActivityTracker& tracker = *m_c.tracker;
            // Windows are looked at here, where the display is; the bus was
            // asked in the background.
            QList<AppCandidate> candidates = g.candidates;
            // Either a quit action or a window is enough to make an application askable. The
            // windows are checked only when the bus offered no quit action.
            for (AppCandidate& candidate : candidates)
                candidate.canBeAsked = g.overBus.contains(candidate.pid)
                    || m_c.system->hasWindows(g.applications.value(candidate.pid));
            m_plan = SpryloPlan::build(candidates, tracker.lastActive(), tracker.watchingSince(), now, g.growth, g.restores,
                                       g.busy, m_c.system->canObserveActivation());
            Q_EMIT planChanged();
            // A refresh keeps the choice for pids that are still in the new plan and can still be
            // asked.
            QSet<int32_t> kept;
            for (const SpryloPlan::Item& item : m_plan->items)
                if (m_selection.contains(item.app.pid))
                    kept.insert(item.app.pid);
            kept = askable(kept);
            // The suggestions fill an empty choice only in the choosing phase, so a refresh during
            // a run or beside a result selects nothing new.
            if (m_phase.kind == Phase::Kind::choosing && kept.isEmpty())
                for (const SpryloPlan::Item& item : m_plan->suggested())
                    kept.insert(item.app.pid);
            // setSelection() filters once more, which drops suggested applications that cannot be
            // asked.
            setSelection(kept);
            if (done)
                done();
        });
}

// --- running the plan -----------------------------------------------------

void SpryloNowEngine::run(std::function<void(bool)> done)
{
    // The items are copied, so changing the selection later does not alter a run under way.
    run(selectedItems(), ImpactEntry::Source::spryloNow, std::move(done));
}

void SpryloNowEngine::run(QList<SpryloPlan::Item> items, ImpactEntry::Source source, std::function<void(bool)> done)
{
    // One run at a time, whoever asks: the check-up and the page share this
    // engine, so two of them never ask the same applications to quit.
    if (m_phase.kind == Phase::Kind::running) {
        if (done)
            done(false);
        return;
    }
    // The page's selection has already passed askable(), but the items may come from another
    // caller, so the check is repeated here.
    items.removeIf([](const SpryloPlan::Item& item) { return !item.app.canBeAsked; });
    if (items.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // The phase changes before the background check starts, so a second run() arriving meanwhile
    // is turned away.
    setPhase(Phase::running());
    auto state = std::make_shared<RunState>();
    state->items = items;
    state->source = source;
    state->done = std::move(done);

    // Only the applications that looked idle are measured again: the busy
    // ones were asked about before the run started.
    QSet<int32_t> idle;
    for (const SpryloPlan::Item& item : items)
        if (!item.busy)
            idle.insert(item.app.pid);
    auto afterRecheck = [this, state](const QHash<int32_t, AppActivity>& busyNow) {
        QList<LeftOpen> left;
        QList<SpryloPlan::Item> toQuit;
        for (const SpryloPlan::Item& item : std::as_const(state->items)) {
            const auto activity = busyNow.constFind(item.app.pid);
            // Only an application that has become busy since the plan was made is left open. For
            // example, a player that was idle then and plays sound now is listed with that
            // activity, while one already shown as busy is still asked to quit.
            if (!item.busy && activity != busyNow.constEnd())
                left.append(LeftOpen {item.app.name, *activity});
            else
                toQuit.append(item);
        }
        setLeftOpen(left);
        // Memory is read after the recheck and before the first quit request, so the comparison
        // starts right before the quitting. Without this reading the run is called off, nothing is
        // asked to quit and the phase returns to choosing.
        const auto before = m_c.system->captureMemory();
        if (!before) {
            setPhase(Phase::choosing());
            if (state->done)
                state->done(false);
            return;
        }
        state->before = *before;
        // This list may be empty when every application has become busy. The run then still goes
        // through to the done phase, with nobody asked.
        state->items = toQuit;
        quitAndWait(state);
    };
    // With nothing to measure again, the next step runs at once and not through the background
    // work.
    if (idle.isEmpty())
        afterRecheck({});
    else
        m_work.each([system = m_c.system, idle, seconds = m_options.recheck] { return system->busyActivity(idle, seconds); },
                    afterRecheck);
}

void SpryloNowEngine::quitAndWait(const std::shared_ptr<RunState>& state)
{
    for (const SpryloPlan::Item& item : std::as_const(state->items)) {
        const auto app = m_c.system->application(item.app.pid);
        if (!app || !isSameApplication(item.app, *app))
            continue; // quit meanwhile, or the pid now belongs to another process
        // Asked as by hand (its windows' close requests, else its own quit
        // action): the application may ask to save and stay open. One the
        // desktop gives no way to ask is never forced, and not waited for.
        const RunningApps::QuitRoad road = m_c.system->requestQuit(*app);
        if (road == RunningApps::QuitRoad::none) {
            state->unreachable << item.app.name;
            continue;
        }
        // The application is stored as found now, so the later checks follow the process that was
        // really asked.
        state->asked.append(RunState::Asked {item, *app, app->entryPath, road, false, std::nullopt});
    }
    // The wait is counted from after the last request. The first poll follows at once, and when
    // nobody was asked it goes straight on to finishQuits().
    state->waiting.start();
    pollQuits(state);
}

void SpryloNowEngine::pollQuits(const std::shared_ptr<RunState>& state)
{
    bool waiting = false;
    const qint64 elapsed = state->waiting.elapsed();
    for (RunState::Asked& asked : state->asked) {
        asked.terminated = !m_c.system->isRunning(asked.app);
        if (asked.terminated)
            continue;
        // Its windows closed but the process stays: it lives on in the
        // background, and after a moment to finish quitting it is no longer
        // waited for.
        if (asked.road == RunningApps::QuitRoad::windows && !m_c.system->hasWindows(asked.app)) {
            // The time is noted at the first poll that finds no windows. With a limit of 2 s and
            // windows gone at 1.5 s, the application is waited for until the first poll at 3.5 s
            // or later.
            if (!asked.windowlessSince)
                asked.windowlessSince = elapsed;
            if (elapsed - *asked.windowlessSince >= milliseconds(m_options.windowless))
                continue;
        } else {
            // An application that shows a window again, such as a question about saving, gets the
            // full windowless time anew.
            asked.windowlessSince.reset();
        }
        waiting = true;
    }
    // The wait ends early once each asked application has quit or used up its windowless time;
    // otherwise quitWait limits it.
    if (!waiting || elapsed >= milliseconds(m_options.quitWait)) {
        finishQuits(state);
        return;
    }
    // Passing `this` as the context ties the timer to the engine: if the engine is destroyed
    // first, the poll does not run.
    QTimer::singleShot(milliseconds(m_options.poll), this, [this, state] { pollQuits(state); });
}

void SpryloNowEngine::finishQuits(const std::shared_ptr<RunState>& state)
{
    QList<ClosedApp> closed;
    for (const RunState::Asked& asked : std::as_const(state->asked)) {
        if (!asked.terminated || !asked.entryPath)
            continue;
        // A relaunched application is not offered for reopening; only the others go into the
        // closed list, with the path reopen() needs.
        if (asked.item.action == SpryloPlan::Action::relaunch)
            m_c.system->open(*asked.entryPath, false); // a failure leaves it closed
        else
            closed.append(ClosedApp {asked.item.app.name, *asked.entryPath});
    }
    setClosedApps(closed);
    // The second memory reading waits for the settle time, which starts after the relaunches were
    // requested.
    QTimer::singleShot(milliseconds(m_options.settle), this, [this, state] { measureAndRecord(state); });
}

void SpryloNowEngine::measureAndRecord(const std::shared_ptr<RunState>& state)
{
    // If the second reading fails, the first one stands in for it, so the run shows no change in
    // memory.
    const MemorySnapshot after = m_c.system->captureMemory().value_or(state->before);
    SpryloRun run;
    run.date = m_clock.now();
    run.usedBytesBefore = state->before.usedBytes();
    run.usedBytesAfter = after.usedBytes();
    run.pressureBefore = state->before.pressurePercent;
    run.pressureAfter = after.pressurePercent;
    StillRunning still;
    still.unreachable = state->unreachable;
    for (const RunState::Asked& asked : std::as_const(state->asked)) {
        // The process is checked again because one that quit during the settle time also counts as
        // handled.
        if (!m_c.system->isRunning(asked.app)) {
            run.appsHandled.append(asked.item.app.name);
            continue;
        }
        run.appsStillOpen.append(asked.item.app.name);
        // An application that closed its windows but kept running appears in both lists: as still
        // open in the run and as in the background here.
        if (asked.road == RunningApps::QuitRoad::windows && !m_c.system->hasWindows(asked.app))
            still.inBackground.append(asked.item.app.name);
    }
    setStillRunning(still);
    // A run in which nobody was asked is written to neither log. The impact log is optional, the
    // run log is not.
    if (!state->asked.isEmpty()) {
        if (m_impactLog)
            m_impactLog->recordMemoryGivenBack(run.memoryGivenBack(), state->source, m_clock.now());
        m_runLog.record(run);
    }
    // This is set before the phase because it emits no signal of its own: a listener to
    // phaseChanged() already finds the new value.
    setHasUnseenResult(!m_isOnScreen);
    setPhase(Phase::done(run));
    const bool anyQuit = !run.appsHandled.isEmpty();
    // The callback comes last, when the phase is no longer running, so it may start another run.
    // It gets true when at least one asked application is gone.
    if (state->done)
        state->done(anyQuit);
}

void SpryloNowEngine::reopen(const ClosedApp& app, std::function<void(bool)> done)
{
    // The closed list is not changed here; the caller learns through `done` whether opening
    // worked.
    const bool opened = m_c.system->open(app.bundleURL, true);
    if (done)
        done(opened);
}

} // namespace sprylo
