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
    return !running.bundleIdentifier && running.name && *running.name == planned.name;
}

} // namespace

struct SpryloNowEngine::RunState {
    struct Asked {
        SpryloPlan::Item item;
        RunningApp app;
        std::optional<QString> entryPath;
        bool reached = false; // a window of it was asked to close
        bool terminated = false;
    };

    QList<SpryloPlan::Item> items;
    std::function<void(bool)> done;
    MemorySnapshot before;
    QList<Asked> asked;
    QElapsedTimer waiting;
};

SpryloNowEngine::SpryloNowEngine(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_clock(m_c.clock ? *m_c.clock : Clock::system())
    , m_runLog(m_c.runLog ? *m_c.runLog : SpryloRunLog::shared())
    , m_work(2)
{
    Q_ASSERT(m_c.system && m_c.tracker);
}

SpryloNowEngine::~SpryloNowEngine() = default;

void SpryloNowEngine::waitForBackground()
{
    m_work.waitForDone();
}

// --- state ----------------------------------------------------------------

void SpryloNowEngine::setSelection(const QSet<int32_t>& selection)
{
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
    setSelection(s);
}

void SpryloNowEngine::setPhase(const Phase& phase)
{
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

void SpryloNowEngine::setHasUnseenResult(bool unseen)
{
    if (unseen == m_hasUnseenResult)
        return;
    m_hasUnseenResult = unseen;
    Q_EMIT hasUnseenResultChanged();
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
    setPhase(Phase::choosing());
    setSelection({});
    setClosedApps({});
    setLeftOpen({});
    setHasUnseenResult(false);
}

void SpryloNowEngine::open(std::function<void()> done)
{
    m_isOnScreen = true;
    if (m_phase.kind == Phase::Kind::running || (m_phase.kind == Phase::Kind::done && m_hasUnseenResult)) {
        setHasUnseenResult(false);
        if (done)
            done();
        return;
    }
    startOver();
    refreshPlan(std::move(done));
}

void SpryloNowEngine::close()
{
    m_isOnScreen = false;
    if (m_phase.kind == Phase::Kind::choosing || (m_phase.kind == Phase::Kind::done && !m_hasUnseenResult))
        startOver();
}

void SpryloNowEngine::show(const SpryloPlan& plan)
{
    m_plan = plan;
    Q_EMIT planChanged();
    QSet<int32_t> suggested;
    for (const SpryloPlan::Item& item : plan.suggested())
        suggested.insert(item.app.pid);
    setSelection(suggested);
}

void SpryloNowEngine::showForPreview(const Phase& phase, const QList<ClosedApp>& closedApps,
                                     const QList<LeftOpen>& leftOpen)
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
        if (browser->bundleID == alwaysRestores) {
            restoring.insert(browser->bundleID);
            continue;
        }
        if (!browser->chromiumDataFolder)
            continue;
        const auto preferences = system.chromiumPreferences(*browser);
        if (preferences && ChromiumSettings::restoresTabs(*preferences))
            restoring.insert(browser->bundleID);
    }
    return restoring;
}

void SpryloNowEngine::refreshPlan(std::function<void()> done)
{
    struct Gathered {
        QList<AppCandidate> candidates;
        QHash<QString, uint64_t> growth;
        QHash<int32_t, AppActivity> busy;
        QSet<QString> restores;
    };
    const QDateTime now = m_clock.now();
    const std::optional<int32_t> frontmost = m_c.system->frontmostPid();
    m_work.each(
        [system = m_c.system, store = m_c.footprintHistory, now, frontmost, probe = m_c.timing.planProbe] {
            Gathered g;
            const QList<AppFootprintHistory> histories = store ? store->allHistories() : QList<AppFootprintHistory>();
            QHash<int32_t, RunningApp> regular;
            for (const RunningApp& app : system->regularApplications())
                regular.insert(app.pid, app);
            QSet<int32_t> pids;
            for (const ProcessGroup& group : system->sampleGroups(sampledGroups)) {
                const auto app = regular.constFind(group.id);
                if (app == regular.constEnd())
                    continue;
                g.candidates.append(AppCandidate {group.id, group.name, app->bundleIdentifier, group.footprintBytes,
                                                  frontmost == group.id, app->startTicks});
                pids.insert(group.id);
            }
            g.busy = system->busyActivity(pids, probe);
            g.growth = recentGrowth(histories, now);
            g.restores = restoresWindows(g.candidates, *system);
            return g;
        },
        [this, now, done = std::move(done)](const Gathered& g) {
            const AppActivityTracker& tracker = *m_c.tracker;
            m_plan = SpryloPlan::build(g.candidates, tracker.lastActive(), tracker.watchingSince(), now, g.growth,
                                       g.restores, g.busy, m_c.system->canObserveActivation());
            Q_EMIT planChanged();
            QSet<int32_t> kept;
            for (const SpryloPlan::Item& item : m_plan->items)
                if (m_selection.contains(item.app.pid))
                    kept.insert(item.app.pid);
            if (m_phase.kind == Phase::Kind::choosing && kept.isEmpty())
                for (const SpryloPlan::Item& item : m_plan->suggested())
                    kept.insert(item.app.pid);
            setSelection(kept);
            if (done)
                done();
        });
}

// --- running the plan -----------------------------------------------------

void SpryloNowEngine::run(std::function<void(bool)> done)
{
    const QList<SpryloPlan::Item> items = selectedItems();
    if (items.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    setPhase(Phase::running());
    auto state = std::make_shared<RunState>();
    state->items = items;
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
            if (!item.busy && activity != busyNow.constEnd())
                left.append(LeftOpen {item.app.name, *activity});
            else
                toQuit.append(item);
        }
        setLeftOpen(left);
        const auto before = m_c.system->captureMemory();
        if (!before) {
            setPhase(Phase::choosing());
            if (state->done)
                state->done(false);
            Q_EMIT runFinished(false);
            return;
        }
        state->before = *before;
        state->items = toQuit;
        quitAndWait(state);
    };
    if (idle.isEmpty())
        afterRecheck({});
    else
        m_work.each([system = m_c.system, idle, seconds = m_c.timing.recheck] { return system->busyActivity(idle, seconds); },
                    afterRecheck);
}

void SpryloNowEngine::quitAndWait(const std::shared_ptr<RunState>& state)
{
    for (const SpryloPlan::Item& item : std::as_const(state->items)) {
        const auto app = m_c.system->application(item.app.pid);
        if (!app || !isSameApplication(item.app, *app))
            continue; // quit meanwhile, or the pid now belongs to another process
        RunState::Asked asked {item, *app, app->entryPath, false, false};
        // A close request to each window: the application may ask to save
        // and stay open. One without a window it can be reached through is
        // never forced; it stays open.
        asked.reached = m_c.system->requestClose(*app);
        state->asked.append(asked);
    }
    state->waiting.start();
    pollQuits(state);
}

void SpryloNowEngine::pollQuits(const std::shared_ptr<RunState>& state)
{
    bool waiting = false;
    for (RunState::Asked& asked : state->asked) {
        asked.terminated = !m_c.system->isRunning(asked.app);
        waiting = waiting || (asked.reached && !asked.terminated);
    }
    if (!waiting || state->waiting.elapsed() >= milliseconds(m_c.timing.quitWait)) {
        finishQuits(state);
        return;
    }
    QTimer::singleShot(milliseconds(m_c.timing.poll), this, [this, state] { pollQuits(state); });
}

void SpryloNowEngine::finishQuits(const std::shared_ptr<RunState>& state)
{
    QList<ClosedApp> closed;
    for (const RunState::Asked& asked : std::as_const(state->asked)) {
        if (!asked.terminated || !asked.entryPath)
            continue;
        if (asked.item.action == SpryloPlan::Action::relaunch)
            m_c.system->open(*asked.entryPath, false); // a failure leaves it closed
        else
            closed.append(ClosedApp {asked.item.app.name, *asked.entryPath});
    }
    setClosedApps(closed);
    QTimer::singleShot(milliseconds(m_c.timing.settle), this, [this, state] { measureAndRecord(state); });
}

void SpryloNowEngine::measureAndRecord(const std::shared_ptr<RunState>& state)
{
    const MemorySnapshot after = m_c.system->captureMemory().value_or(state->before);
    SpryloRun run;
    run.date = m_clock.now();
    run.usedBytesBefore = state->before.usedBytes();
    run.usedBytesAfter = after.usedBytes();
    run.pressureBefore = state->before.pressurePercent;
    run.pressureAfter = after.pressurePercent;
    for (const RunState::Asked& asked : std::as_const(state->asked)) {
        if (m_c.system->isRunning(asked.app))
            run.appsStillOpen.append(asked.item.app.name);
        else
            run.appsHandled.append(asked.item.app.name);
    }
    if (!state->asked.isEmpty()) {
        // Only memory that came back while an application quit is given back
        // by the fix; with none quit, the change is other programs'.
        const uint64_t given = !run.appsHandled.isEmpty() && run.usedBytesBefore > run.usedBytesAfter
            ? run.usedBytesBefore - run.usedBytesAfter
            : 0;
        if (m_c.impactLog)
            m_c.impactLog->recordMemoryGivenBack(given, m_c.impactSource, m_clock.now());
        m_runLog.record(run);
    }
    setHasUnseenResult(!m_isOnScreen);
    setPhase(Phase::done(run));
    const bool anyQuit = !run.appsHandled.isEmpty();
    if (state->done)
        state->done(anyQuit);
    Q_EMIT runFinished(anyQuit);
}

void SpryloNowEngine::reopen(const ClosedApp& app, std::function<void(bool)> done)
{
    const bool opened = m_c.system->open(app.bundleURL, true);
    if (done)
        done(opened);
}

} // namespace sprylo
