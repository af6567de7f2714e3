#include "CheckUp/CheckUpEngine.h"

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/LetGo.h"
#include "Diagnostics/DiagnosticsEngine.h"

#include <QVarLengthArray>

namespace sprylo {

namespace {

enum Source { cleanupSource = 1, appsSource = 2, auditSource = 4 };

QString joinedNames(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

// One preparation: the sources it still waits for, and the connections and
// timers of its waiting, which go when it is dropped.
struct CheckUpEngine::Preparation {
    CheckUpScope scope = CheckUpScope::everything;
    int pending = 0;
    int unread = 0;
    bool building = false;     // all gathered: its plan is being made
    QPointer<QObject> context; // a child of the engine
};

// A plan as it arrives from the pool, with its first ticks.
struct CheckUpEngine::Built {
    CheckUpPlan plan;
    CheckUpSelection selection;
};

// One run: what was reviewed, taken once, and the result as it grows.
struct CheckUpEngine::Run {
    QList<SpryloPlan::Item> apps;
    // The reviewed caches and the ticks, as they were (shared, not copied);
    // the Trash step lists the ticked items and matches them up off the
    // main thread.
    QList<CheckUpCache> caches;
    QSet<ItemUrl> tickedCaches;
    QSet<QString> tickedCacheRules;
    QList<LaunchItem> updaters;
    QList<Step> steps;
    qsizetype index = 0;
    quint64 step = 0; // the answer awaited; a late one of an earlier step is ignored
    CheckUpResult result;
    bool finished = false;
    QPointer<QObject> context; // a child of the engine: its connections and watchdog
    QTimer* watchdog = nullptr;
};

CheckUpEngine::CheckUpEngine(const Services& services, Sources sources, Options options, QObject* parent)
    : QObject(parent)
    , m_c(std::move(sources))
    , m_options(options)
    , m_clock(*services.clock)
    , m_apps(m_c.apps)
    , m_trash(m_c.trash ? m_c.trash : CheckUpTrash::over(*m_c.storage))
    , m_work(new BackgroundWork(1, this))
{
    Q_ASSERT(m_c.storage && m_c.diagnostics);
    // It only reads: a plan still being made does not hold the program's quit.
    m_work->setReadsOnly(true);
    // The Trash emptied elsewhere (the Storage page) after this check-up
    // moved caches into it: the step left to do is done, with what it gained.
    // Its own emptying ends on its own road, emptying and emptied together.
    // A move that begins while the caches step runs is the step's own. Made
    // before any page's connection, so a page drawing the run hears it first.
    connect(&m_c.storage->trashRuns(), &TrashRunController::runChanged, this, [this] {
        if (m_phase == Phase::running && m_currentStep == Step::movingCaches && m_c.storage->trashRuns().isMoving())
            m_ownsTrashRun = true;
    });
    connect(&m_c.storage->trashBin(), &TrashBinController::trashEmptied, this, [this](const TrashBinController::Emptied& emptied) {
        if (!m_isEmptyingTrash && m_phase == Phase::done && m_result && m_result->movedCount >= 1 && !m_emptied)
            setEmptied(emptied);
    });
}

CheckUpEngine::~CheckUpEngine() = default;

// ---- state -----------------------------------------------------------------

void CheckUpEngine::setSelection(const CheckUpSelection& selection)
{
    if (selection == m_selection)
        return;
    letGoElsewhere(std::exchange(m_selection, selection));
    recountCacheTicks();
    Q_EMIT selectionChanged();
}

void CheckUpEngine::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void CheckUpEngine::setScope(CheckUpScope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
}

void CheckUpEngine::setPlan(std::optional<CheckUpPlan> plan)
{
    if (!plan && !m_plan)
        return;
    // A plan made by hand (a preview, a staged state) comes without the facts
    // a built plan carries.
    if (plan && !plan->hasCacheFacts())
        plan->computeCacheFacts();
    // A plan of a large cache holds its every item: it is freed elsewhere.
    letGoElsewhere(std::exchange(m_plan, std::move(plan)));
    recountCacheTicks();
    Q_EMIT planChanged();
}

void CheckUpEngine::setSteps(const QList<Step>& steps)
{
    if (steps == m_steps)
        return;
    m_steps = steps;
    Q_EMIT stepsChanged();
}

void CheckUpEngine::setCurrentStep(std::optional<Step> step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void CheckUpEngine::setResult(std::optional<CheckUpResult> result)
{
    if (result == m_result)
        return;
    m_result = std::move(result);
    Q_EMIT resultChanged();
}

void CheckUpEngine::setEmptied(std::optional<TrashBinController::Emptied> emptied)
{
    if (emptied == m_emptied)
        return;
    m_emptied = emptied;
    Q_EMIT emptiedChanged();
}

void CheckUpEngine::setEmptyingTrash(bool emptying)
{
    if (emptying == m_isEmptyingTrash)
        return;
    m_isEmptyingTrash = emptying;
    Q_EMIT isEmptyingTrashChanged();
}

void CheckUpEngine::setIdleAppBytes(std::optional<uint64_t> bytes)
{
    if (bytes == m_idleAppBytes)
        return;
    m_idleAppBytes = bytes;
    Q_EMIT idleAppBytesChanged();
}

void CheckUpEngine::setHasUnseenResult(bool unseen)
{
    if (unseen == m_hasUnseenResult)
        return;
    m_hasUnseenResult = unseen;
}

// Counts the ticked items of each cache: a ticked cache at once, from its
// facts; the items ticked by URL (none on the review's own road) through the
// plan's listings. Costs the caches and the URLs ticked, not the items.
void CheckUpEngine::recountCacheTicks()
{
    m_cacheTicks.clear();
    if (!m_plan)
        return;
    const CheckUpPlan& plan = *m_plan;
    m_cacheTicks.resize(plan.caches.size());
    for (qsizetype i = 0; i < plan.caches.size(); ++i)
        if (m_selection.cacheRules.contains(plan.caches.at(i).id()))
            m_cacheTicks[i] = {plan.cacheFacts.at(i).count, plan.cacheFacts.at(i).bytes};
    for (const ItemUrl& url : m_selection.caches) {
        QVarLengthArray<qsizetype, 4> counted; // a URL a cache lists twice is one item, its bytes twice
        for (auto it = plan.cacheListings.constFind(url); it != plan.cacheListings.constEnd() && it.key() == url; ++it) {
            const qsizetype cache = it->cache;
            if (m_selection.cacheRules.contains(plan.caches.at(cache).id()))
                continue;
            m_cacheTicks[cache].bytes += it->bytes;
            if (!counted.contains(cache)) {
                counted.append(cache);
                ++m_cacheTicks[cache].count;
            }
        }
    }
}

double CheckUpEngine::secondsSince(const QDateTime& then) const
{
    return double(then.msecsTo(m_clock.now())) / 1000.0;
}

// ---- derived -----------------------------------------------------------------

bool CheckUpEngine::hasSelectedCache() const
{
    return std::any_of(m_cacheTicks.cbegin(), m_cacheTicks.cend(), [](const CacheTick& tick) { return tick.count > 0; });
}

QList<SpryloPlan::Item> CheckUpEngine::selectedApps() const
{
    QList<SpryloPlan::Item> items;
    if (m_plan)
        for (const SpryloPlan::Item& item : m_plan->apps)
            if (m_selection.apps.contains(item.app.pid))
                items.append(item);
    return items;
}

QList<LaunchItem> CheckUpEngine::selectedUpdaters() const
{
    QList<LaunchItem> items;
    if (m_plan)
        for (const LaunchItem& item : m_plan->updaters)
            if (m_selection.updaters.contains(item.id))
                items.append(item);
    return items;
}

uint64_t CheckUpEngine::selectedCacheBytes() const
{
    uint64_t bytes = 0;
    for (const CacheTick& tick : m_cacheTicks)
        bytes += tick.bytes;
    return bytes;
}

uint64_t CheckUpEngine::idleBytes(const std::optional<SpryloPlan>& plan)
{
    uint64_t bytes = 0;
    if (plan)
        for (const SpryloPlan::Item& item : plan->items)
            if (item.isSuggested && !item.busy && item.action == SpryloPlan::Action::quit
                && item.reason.kind == SpryloPlan::Reason::Kind::unused)
                bytes += item.app.bytes;
    return bytes;
}

// ---- visits ------------------------------------------------------------------

void CheckUpEngine::open(CheckUpScope scope)
{
    m_isOnScreen = true;
    switch (m_phase) {
    case Phase::running: return;
    case Phase::done:
        if (m_hasUnseenResult)
            setHasUnseenResult(false);
        else
            prepare(scope);
        return;
    case Phase::idle: prepare(scope); return;
    case Phase::loading:
    case Phase::reviewing:
        if (scope != m_scope)
            prepare(scope);
        return;
    }
}

void CheckUpEngine::close()
{
    m_isOnScreen = false;
    dropPreparation();
    if (m_phase == Phase::running || (m_phase == Phase::done && m_hasUnseenResult))
        return;
    setPhase(Phase::idle);
    setPlan(std::nullopt);
    setSelection({});
    setResult(std::nullopt);
    setEmptied(std::nullopt);
}

void CheckUpEngine::dropPreparation()
{
    // Its waiting ends here; the context may be the sender of the call
    // under way, so it goes once that call has returned.
    if (m_preparation && m_preparation->context)
        m_preparation->context->deleteLater();
    m_preparation.reset();
}

// ---- preparing ---------------------------------------------------------------

void CheckUpEngine::prepare(CheckUpScope scope)
{
    if (m_phase == Phase::running)
        return;
    dropPreparation();
    auto p = std::make_shared<Preparation>();
    p->scope = scope;
    p->pending = cleanupSource | (scope == CheckUpScope::caches ? 0 : appsSource | auditSource);
    p->context = new QObject(this);
    m_preparation = p;

    setScope(scope);
    setPlan(std::nullopt);
    setResult(std::nullopt);
    setEmptied(std::nullopt);
    m_unreadSources.clear();
    setPhase(Phase::loading);

    // A source that has not answered in time is left out of the plan, and
    // the review says so.
    QTimer::singleShot(m_options.gatherMs, p->context.data(), [this, p] {
        if (p != m_preparation || p->building)
            return;
        p->unread = p->pending;
        p->pending = 0;
        buildPlan(p);
    });

    refreshCleanupScan(p);
    if (scope != CheckUpScope::caches && p == m_preparation) {
        refreshApps(p);
        refreshAudit(p);
    }
}

void CheckUpEngine::gathered(const std::shared_ptr<Preparation>& p, int which)
{
    if (p != m_preparation || !(p->pending & which))
        return;
    p->pending &= ~which;
    if (p->pending == 0)
        buildPlan(p);
}

void CheckUpEngine::refreshCleanupScan(const std::shared_ptr<Preparation>& p)
{
    StorageEngine& storage = *m_c.storage;
    QPointer<CheckUpEngine> self(this);
    // Waits for the storage engine to say that no scan runs any more (a scan
    // queued behind a running one included), never by looking again and again.
    auto waitForIdle = [self, p, &storage] {
        if (!self || p != self->m_preparation)
            return;
        if (!storage.cleanupScan().isScanning()) {
            self->gathered(p, cleanupSource);
            return;
        }
        connect(&storage.cleanupScan(), &CleanupScanController::isScanningChanged, p->context.data(), [self, p, &storage] {
            if (self && !storage.cleanupScan().isScanning())
                self->gathered(p, cleanupSource);
        });
    };
    const std::optional<QDateTime>& last = storage.cleanupScan().lastScan();
    if (!last || secondsSince(*last) >= cleanupScanReuseSeconds || storage.cleanupScan().isScanning())
        storage.scanCleanupCandidates(waitForIdle);
    else
        waitForIdle();
}

void CheckUpEngine::refreshAudit(const std::shared_ptr<Preparation>& p)
{
    DiagnosticsEngine& diagnostics = *m_c.diagnostics;
    QPointer<CheckUpEngine> self(this);
    auto waitForIdle = [self, p, &diagnostics] {
        if (!self || p != self->m_preparation)
            return;
        if (!diagnostics.isScanning()) {
            self->gathered(p, auditSource);
            return;
        }
        connect(&diagnostics, &DiagnosticsEngine::scanningChanged, p->context.data(), [self, p](bool scanning) {
            if (self && !scanning)
                self->gathered(p, auditSource);
        });
    };
    // A recent scan is reused even while another runs: that one is only waited for.
    const std::optional<QDateTime>& last = diagnostics.lastScan();
    if (!last || secondsSince(*last) >= auditReuseSeconds)
        diagnostics.scan(waitForIdle);
    else
        waitForIdle();
}

void CheckUpEngine::refreshApps(const std::shared_ptr<Preparation>& p)
{
    if (!m_apps) {
        gathered(p, appsSource);
        return;
    }
    QPointer<CheckUpEngine> self(this);
    m_apps->refreshPlan([self, p] {
        if (self)
            self->gathered(p, appsSource);
    });
}

void CheckUpEngine::buildPlan(const std::shared_ptr<Preparation>& p)
{
    const StorageEngine& storage = *m_c.storage;
    const bool withApps = p->scope != CheckUpScope::caches && m_apps && !(p->unread & appsSource);
    std::optional<SpryloPlan> spryloPlan = withApps ? m_apps->plan() : std::nullopt;
    QList<CleanupCandidate> candidates = p->unread & cleanupSource ? QList<CleanupCandidate>() : storage.model().candidates();
    QList<Finding> findings = p->unread & auditSource ? QList<Finding>() : m_c.diagnostics->findings();

    QStringList unread;
    if (p->unread & cleanupSource)
        unread << cachesUnreadNote;
    if (p->unread & appsSource)
        unread << appsUnreadNote;
    if (p->unread & auditSource)
        unread << updatersUnreadNote;
    else if (p->scope != CheckUpScope::caches && std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
                 return f.id == CheckUpPlan::unansweredFindingID;
             }))
        unread << updaterUnitsUnaskedNote; // their units' states are unknown, so none is offered

    // Nothing of it waits any more; it stays the preparation that may
    // publish until its plan arrives (a newer one or close() replaces it).
    p->building = true;
    if (p->context)
        p->context->deleteLater();
    p->context.clear();

    // The plan is made from the candidates as they are now. Should they
    // change before it arrives (a rescan, items that left), it is shown all
    // the same, as a plan shown before they changed is: the clear weighs
    // the reviewed caches against the lists as they stand then.
    m_work->each(
        [scope = p->scope, candidates = std::move(candidates), holders = storage.cleanupSelection().runningHolders(), spryloPlan,
         findings = std::move(findings)]() mutable {
            // The snapshot shares the storage model's lists: it goes here, as
            // soon as the plan (with lists of its own) is made, so no list of
            // the model is still shared when a move removes items from it.
            const QList<CleanupCandidate> snapshot = std::exchange(candidates, {});
            const auto isHeld = [&holders](const CleanupCandidate& candidate) {
                return candidate.rule.heldBy && holders.contains(candidate.rule.heldBy->bundleIdentifier);
            };
            Built built;
            built.plan = CheckUpPlan::build(scope, snapshot, isHeld, spryloPlan, findings);
            built.selection = built.plan.initialSelection();
            return built;
        },
        [this, p, withApps, spryloPlan, unread](Built built) {
            if (p != m_preparation) {
                letGoElsewhere(std::move(built)); // superseded, or the check-up went away
                return;
            }
            m_preparation.reset();
            m_unreadSources = unread;
            setPlan(std::move(built.plan));
            setSelection(built.selection);
            if (withApps)
                setIdleAppBytes(idleBytes(spryloPlan));
            setPhase(Phase::reviewing);
        });
}

// ---- running -----------------------------------------------------------------

void CheckUpEngine::run()
{
    if (m_phase != Phase::reviewing || m_selection.isEmpty())
        return;
    auto r = std::make_shared<Run>();
    r->apps = selectedApps();
    if (hasSelectedCache()) {
        r->caches = m_plan->caches;
        r->tickedCaches = m_selection.caches;
        r->tickedCacheRules = m_selection.cacheRules;
    }
    r->updaters = selectedUpdaters();
    if (!r->apps.isEmpty())
        r->steps << Step::quittingApps;
    if (!r->caches.isEmpty())
        r->steps << Step::movingCaches;
    if (!r->updaters.isEmpty())
        r->steps << Step::turningOffUpdaters;
    setSteps(r->steps);
    if (r->steps.isEmpty())
        return; // every tick names something the plan no longer offers
    m_ownsTrashRun = false;
    setPhase(Phase::running);

    r->context = new QObject(this);
    r->watchdog = new QTimer(r->context);
    r->watchdog->setSingleShot(true);
    r->watchdog->setInterval(m_options.stepMs);
    connect(r->watchdog, &QTimer::timeout, r->context.data(), [this, r] {
        const quint64 step = r->step;
        switch (r->steps.at(r->index)) {
        case Step::quittingApps: r->result.notes << appsNoAnswerNote; break;
        case Step::movingCaches: r->result.notes << cachesNoAnswerNote; break;
        case Step::turningOffUpdaters: r->result.notes << updatersNoAnswerNote; break;
        }
        stepDone(r, step);
    });
    // A move that makes progress is not hung: each item moved restarts the wait.
    connect(&m_c.storage->trashRuns(), &TrashRunController::runChanged, r->context.data(), [r] {
        if (r->index < r->steps.size() && r->steps.at(r->index) == Step::movingCaches && r->watchdog->isActive())
            r->watchdog->start();
    });
    runStep(r);
}

void CheckUpEngine::runStep(const std::shared_ptr<Run>& r)
{
    if (r->index >= r->steps.size()) {
        r->finished = true;
        // What the run was handed (every item of a large cache and its
        // ticks) is freed elsewhere; the run's last holder may be any call.
        letGoElsewhere(std::exchange(r->caches, {}), std::exchange(r->tickedCaches, {}), std::exchange(r->tickedCacheRules, {}));
        r->watchdog->stop();
        r->context->deleteLater();
        finish(r->result);
        return;
    }
    const Step step = r->steps.at(r->index);
    setCurrentStep(step);
    r->watchdog->start();
    switch (step) {
    case Step::quittingApps: quitApps(r); break;
    case Step::movingCaches: moveCaches(r); break;
    case Step::turningOffUpdaters: turnOffUpdaters(r); break;
    }
}

void CheckUpEngine::stepDone(const std::shared_ptr<Run>& r, quint64 step)
{
    if (step != r->step || r->finished)
        return; // a step that already ended (its watchdog fired) answers late
    ++r->step;
    r->watchdog->stop();
    ++r->index;
    runStep(r);
}

void CheckUpEngine::quitApps(const std::shared_ptr<Run>& r)
{
    const quint64 step = r->step;
    if (!m_apps || m_isQuitting) {
        // An earlier run's quitting that never answered still goes on.
        r->result.notes << appsNoAnswerNote;
        stepDone(r, step);
        return;
    }
    if (m_apps->phase().kind == SpryloNowEngine::Phase::Kind::running) {
        // The one-click fix is quitting applications: none is asked twice.
        r->result.notes << appsNotQuitNote;
        stepDone(r, step);
        return;
    }
    // Exactly the reviewed applications: the fix engine's own plan may have
    // been refreshed since (the home page's preview), so it is handed the
    // reviewed items. It looks each one up once more just before asking it
    // to quit, and leaves one whose pid now belongs to another process.
    m_isQuitting = true;
    QPointer<CheckUpEngine> self(this);
    m_apps->run(r->apps, ImpactEntry::Source::checkUp, [self, r, step](bool) {
        if (!self)
            return;
        self->m_isQuitting = false;
        SpryloNowEngine& apps = *self->m_apps;
        if (step != r->step || r->finished) {
            apps.startOver();
            return;
        }
        if (apps.phase().kind == SpryloNowEngine::Phase::Kind::done && apps.phase().run)
            r->result.memory = *apps.phase().run;
        r->result.closedApps = apps.closedApps();
        r->result.leftOpen = apps.leftOpen();
        const SpryloNowEngine::StillRunning& still = apps.stillRunning();
        if (!still.inBackground.isEmpty()) {
            // Not waiting to save anything: they closed their windows and
            // live on in the background.
            if (r->result.memory)
                for (const QString& name : still.inBackground)
                    r->result.memory->appsStillOpen.removeOne(name);
            r->result.notes << joinedNames(still.inBackground)
                    + (still.inBackground.size() == 1
                           ? QStringLiteral(" keeps running in the background after closing its windows.")
                           : QStringLiteral(" keep running in the background after closing their windows."));
        }
        if (!still.unreachable.isEmpty())
            r->result.notes << joinedNames(still.unreachable) + QStringLiteral(" can’t be asked to quit on this desktop.");
        // The outcome is the check-up's: the fix's page does not show it as its own.
        apps.startOver();
        self->stepDone(r, step);
    });
}

void CheckUpEngine::moveCaches(const std::shared_ptr<Run>& r)
{
    const quint64 step = r->step;
    // The ticks name whole caches; the Trash road takes the ticked items by
    // URL, which are listed on the pool (a cache may list 200,000).
    CheckUpSelection ticks;
    ticks.caches = std::exchange(r->tickedCaches, {});
    ticks.cacheRules = std::exchange(r->tickedCacheRules, {});
    m_work->each(
        [caches = r->caches, ticks] { return std::pair(CheckUpPlan::tickedURLs(caches, ticks), CheckUpPlan::cacheURLs(caches)); },
        [this, r, step](std::pair<QSet<ItemUrl>, QList<ItemUrl>> listed) {
            auto& [ticked, reviewed] = listed;
            if (step != r->step || r->finished) {
                letGoElsewhere(std::move(listed));
                return;
            }
            r->tickedCaches = std::move(ticked);
            QPointer<CheckUpEngine> self(this);
            m_trash->move(r->tickedCaches, std::move(reviewed), [self, r, step](std::optional<TrashService::Outcome> outcome) {
                if (!self || step != r->step || r->finished)
                    return;
                if (outcome) {
                    r->result.movedCount = outcome->movedCount;
                    r->result.movedBytes = outcome->movedBytes;
                    r->result.trashFailures = outcome->failures;
                    r->result.canPutBack = outcome->canPutBack;
                } else {
                    r->result.notes << cachesNotMovedNote;
                }
                self->stepDone(r, step);
            });
        });
}

void CheckUpEngine::turnOffUpdaters(const std::shared_ptr<Run>& r)
{
    const quint64 step = r->step;
    QPointer<CheckUpEngine> self(this);
    m_c.diagnostics->turnOff(r->updaters, false, [self, r, step](std::optional<DiagnosticsEngine::TurnOffResult> turned) {
        if (!self || step != r->step || r->finished)
            return;
        if (turned) {
            r->result.updatersTurnedOff = turned->turnedOff;
            r->result.updatersKeptOn = turned->keptOn;
        } else {
            r->result.notes << updatersNotTurnedOffNote;
        }
        self->stepDone(r, step);
    });
}

void CheckUpEngine::finish(const CheckUpResult& result)
{
    setCurrentStep(std::nullopt);
    setResult(result);
    setPhase(Phase::done);
    setHasUnseenResult(!m_isOnScreen);
}

void CheckUpEngine::stage(const Staged& staged)
{
    dropPreparation();
    m_ownsTrashRun = true; // a staged run shows whatever run the storage engine holds
    setScope(staged.scope);
    setPlan(staged.plan);
    setSelection(staged.selection);
    setSteps(staged.steps);
    setCurrentStep(staged.currentStep);
    setResult(staged.result);
    setEmptied(staged.emptied);
    setPhase(staged.phase);
    setHasUnseenResult(staged.hasUnseenResult);
}

// ---- after a run -------------------------------------------------------------

std::optional<StorageEngine::EmptyPlan> CheckUpEngine::prepareEmptyTrash()
{
    if (m_isEmptyingTrash)
        return std::nullopt;
    return m_trash->prepareEmpty();
}

void CheckUpEngine::commitEmptyTrash(const StorageEngine::EmptyPlan& plan)
{
    if (m_isEmptyingTrash)
        return;
    setEmptyingTrash(true);
    QPointer<CheckUpEngine> self(this);
    m_trash->commitEmpty(plan, [self](std::optional<TrashBinController::Emptied> emptied) {
        if (!self)
            return;
        if (emptied)
            self->setEmptied(*emptied);
        self->setEmptyingTrash(false);
    });
}

void CheckUpEngine::refreshPreview()
{
    if (m_phase != Phase::idle || !m_apps)
        return;
    const quint64 request = ++m_previewRequest;
    QPointer<CheckUpEngine> self(this);
    m_apps->refreshPlan([self, request] {
        if (self && self->m_phase == Phase::idle && request == self->m_previewRequest)
            self->setIdleAppBytes(idleBytes(self->m_apps->plan()));
    });
}

void CheckUpEngine::reopen(const SpryloNowEngine::ClosedApp& app, std::function<void(bool)> done)
{
    if (!m_apps) {
        done(false);
        return;
    }
    m_apps->reopen(app, std::move(done));
}

} // namespace sprylo
