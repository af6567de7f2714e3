#pragma once

#include "CheckUp/CheckUpPlan.h"
#include "CheckUp/CheckUpResult.h"
#include "CheckUp/CheckUpScope.h"
#include "CheckUp/CheckUpSelection.h"
#include "CheckUp/CheckUpTrash.h"
#include "Core/Services.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "Storage/Controllers/StorageEngine.h"

#include "Core/ItemUrl.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace sprylo {

class BackgroundWork;
class Clock;
class DiagnosticsEngine;

// The guided check-up. When its page comes on screen it gathers three
// things at once: a cleanup scan from the storage engine, a fresh plan from
// the program's one-click fix engine, and a recent diagnostics scan; it
// turns them into one plan with its first ticks. Started, it runs the
// ticked steps one after another (quit idle applications, move caches to
// the Trash, turn updaters off) and publishes what changed. It never asks
// the user anything: the page asks before starting and before emptying the
// Trash.
//
// Main thread only: all state and every call; the gatherings and the steps
// are the other engines' own background work, awaited through their
// completions and change signals. The plan itself is made on a pool of the
// engine's own, from copies, and handed in whole (a cache may list 200,000
// items); the loading phase lasts until it arrives. A preparation or a step that does not
// answer within its time ends all the same, with a sentence saying what
// was not done, so the check-up never stays loading or running.
class CheckUpEngine : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, loading, reviewing, running, done };
    enum class Step { quittingApps, movingCaches, turningOffUpdaters };

    // How long the engine waits.
    struct Options {
        int gatherMs = 300'000; // each gathering of a preparation
        int stepMs = 180'000;   // each step of a run, from its last sign of progress
    };

    // What a check-up gathers from and acts through.
    struct Sources {
        StorageEngine* storage = nullptr;         // required
        DiagnosticsEngine* diagnostics = nullptr; // required
        // The program's one-click fix, which also quits the check-up's
        // applications (their memory recorded as the check-up's), so only
        // one of the two quits applications at a time; absent: no
        // application is offered.
        SpryloNowEngine* apps = nullptr;
        std::shared_ptr<CheckUpTrash> trash; // absent: the storage engine's
    };

    // Takes the clock from the services.
    CheckUpEngine(const Services& services, Sources sources, Options options, QObject* parent = nullptr);
    ~CheckUpEngine() override;

    // ---- Published state ----
    CheckUpScope scope() const { return m_scope; }
    Phase phase() const { return m_phase; }
    const std::optional<CheckUpPlan>& plan() const { return m_plan; }
    const CheckUpSelection& selection() const { return m_selection; }
    void setSelection(const CheckUpSelection& selection); // the review writes it
    const QList<Step>& steps() const { return m_steps; }
    const std::optional<Step>& currentStep() const { return m_currentStep; }
    const std::optional<CheckUpResult>& result() const { return m_result; }
    const std::optional<TrashBinController::Emptied>& emptied() const { return m_emptied; }
    bool isEmptyingTrash() const { return m_isEmptyingTrash; }
    const std::optional<uint64_t>& idleAppBytes() const { return m_idleAppBytes; }
    bool hasUnseenResult() const { return m_hasUnseenResult; }
    // The sources the current plan was built without, because they did not
    // answer in time: one sentence each, so the review never shows a source
    // it could not read as having nothing to offer.
    const QStringList& unreadSources() const { return m_unreadSources; }
    bool isOnScreen() const { return m_isOnScreen; }
    // Whether the storage engine's move to the Trash on show is this run's
    // own: one that began during its caches step. Until then the run on
    // show is an earlier one (the Storage page's), whose figures are not
    // this check-up's.
    bool ownsTrashRun() const { return m_ownsTrashRun; }

    // ---- Derived from the plan and the selection ----
    bool hasSelectedCache() const;
    QList<SpryloPlan::Item> selectedApps() const;
    QList<LaunchItem> selectedUpdaters() const;
    uint64_t selectedCacheBytes() const;
    // How many of the plan's cache `index` items are ticked (each URL once),
    // and their size; kept as the selection changes, so reading it costs
    // nothing.
    int tickedCacheItems(qsizetype index) const { return index < m_cacheTicks.size() ? m_cacheTicks.at(index).count : 0; }
    uint64_t tickedCacheBytes(qsizetype index) const { return index < m_cacheTicks.size() ? m_cacheTicks.at(index).bytes : 0; }

    StorageEngine& storage() const { return *m_c.storage; }
    // The one-click fix engine it works with; null when it offers no applications.
    SpryloNowEngine* apps() const { return m_apps; }

    // ---- Operations ----
    // The page came on screen with a scope: a run under way stays, an
    // unseen result is marked seen, a plan of the same scope stays;
    // otherwise a new plan is prepared.
    void open(CheckUpScope scope);
    // The page went away: a run under way and an unseen result stay,
    // everything else is dropped and a preparation under way will not publish.
    void close();
    // Runs the ticked steps the plan still offers; only while reviewing.
    void run();
    // What emptying the Trash would delete, for the page's question;
    // nothing while the check-up or the Trash is busy with it.
    std::optional<StorageEngine::EmptyPlan> prepareEmptyTrash();
    // Empties what `plan` showed once the user agreed to it; once at a time.
    void commitEmptyTrash(const StorageEngine::EmptyPlan& plan);
    // Brings idleAppBytes up to date for the home page; only while idle.
    void refreshPreview();
    // Starts a closed application again; `done` gets whether it opened.
    void reopen(const SpryloNowEngine::ClosedApp& app, std::function<void(bool)> done);

    // A state set directly, for previews and the views' tests; nothing runs.
    struct Staged {
        CheckUpScope scope = CheckUpScope::everything;
        Phase phase = Phase::idle;
        std::optional<CheckUpPlan> plan;
        CheckUpSelection selection;
        QList<Step> steps;
        std::optional<Step> currentStep;
        std::optional<CheckUpResult> result;
        std::optional<TrashBinController::Emptied> emptied;
        bool hasUnseenResult = false;
    };
    void stage(const Staged& staged);

    // The memory of the idle applications a check-up would plan and tick.
    static uint64_t idleBytes(const std::optional<SpryloPlan>& plan);

    // Seconds a scan stays fresh enough to reuse.
    static constexpr double cleanupScanReuseSeconds = 60;
    static constexpr double auditReuseSeconds = 600;

    // Notes of a run, in step order.
    static inline const QString cachesNotMovedNote = QStringLiteral(
        "The caches weren’t moved: an app that uses them opened, or another move to the Trash was under way.");
    static inline const QString updatersNotTurnedOffNote = QStringLiteral(
        "The updaters weren’t turned off, as another fix was under way. Try again from Home.");
    static inline const QString appsNotQuitNote = QStringLiteral(
        "The apps weren’t quit, as another fix was under way. Try again from Home.");
    static inline const QString appsNoAnswerNote = QStringLiteral(
        "Sprylo stopped waiting for the apps to quit: the desktop didn’t answer in time.");
    static inline const QString cachesNoAnswerNote = QStringLiteral(
        "Sprylo stopped waiting for the move to the Trash: it didn’t finish in time.");
    static inline const QString updatersNoAnswerNote = QStringLiteral(
        "The updaters weren’t turned off: the system’s service manager didn’t answer in time.");

    // Sentences for sources a preparation could not read in time.
    static inline const QString cachesUnreadNote = QStringLiteral(
        "The search for caches didn’t finish in time, so no caches are listed.");
    static inline const QString appsUnreadNote = QStringLiteral("Open apps couldn’t be measured in time, so no apps are listed.");
    static inline const QString updatersUnreadNote = QStringLiteral(
        "Background items couldn’t be read in time, so no updaters are listed.");
    static inline const QString updaterUnitsUnaskedNote = QStringLiteral(
        "systemd couldn’t be asked about background services, so only updaters that open at login are listed.");

Q_SIGNALS:
    void scopeChanged();
    void phaseChanged();
    void planChanged();
    void selectionChanged();
    void stepsChanged();
    void currentStepChanged();
    void resultChanged();
    void emptiedChanged();
    void isEmptyingTrashChanged();
    void idleAppBytesChanged();

private:
    struct Preparation;
    struct Run;
    struct Built;
    struct CacheTick {
        int count = 0;
        uint64_t bytes = 0;
    };

    void prepare(CheckUpScope scope);
    void refreshCleanupScan(const std::shared_ptr<Preparation>& p);
    void refreshAudit(const std::shared_ptr<Preparation>& p);
    void refreshApps(const std::shared_ptr<Preparation>& p);
    void gathered(const std::shared_ptr<Preparation>& p, int which);
    void buildPlan(const std::shared_ptr<Preparation>& p);
    void dropPreparation();

    void runStep(const std::shared_ptr<Run>& r);
    void quitApps(const std::shared_ptr<Run>& r);
    void moveCaches(const std::shared_ptr<Run>& r);
    void turnOffUpdaters(const std::shared_ptr<Run>& r);
    void stepDone(const std::shared_ptr<Run>& r, quint64 step);
    void finish(const CheckUpResult& result);

    void setPhase(Phase phase);
    void setScope(CheckUpScope scope);
    void setPlan(std::optional<CheckUpPlan> plan);
    void setSteps(const QList<Step>& steps);
    void setCurrentStep(std::optional<Step> step);
    void setResult(std::optional<CheckUpResult> result);
    void setEmptied(std::optional<TrashBinController::Emptied> emptied);
    void setEmptyingTrash(bool emptying);
    void setIdleAppBytes(std::optional<uint64_t> bytes);
    void setHasUnseenResult(bool unseen);
    void recountCacheTicks();
    double secondsSince(const QDateTime& then) const;

    Sources m_c;
    Options m_options;
    const Clock& m_clock;
    SpryloNowEngine* m_apps;
    std::shared_ptr<CheckUpTrash> m_trash;
    // The check-up's own quitting has not answered yet (its step may have
    // ended without it).
    bool m_isQuitting = false;

    CheckUpScope m_scope = CheckUpScope::everything;
    Phase m_phase = Phase::idle;
    std::optional<CheckUpPlan> m_plan;
    CheckUpSelection m_selection;
    QList<CacheTick> m_cacheTicks; // one for each of the plan's caches
    QList<Step> m_steps;
    std::optional<Step> m_currentStep;
    std::optional<CheckUpResult> m_result;
    std::optional<TrashBinController::Emptied> m_emptied;
    bool m_isEmptyingTrash = false;
    std::optional<uint64_t> m_idleAppBytes;
    bool m_hasUnseenResult = false;
    QStringList m_unreadSources;
    bool m_isOnScreen = false;
    bool m_ownsTrashRun = false;

    // The preparation that may still publish; replaced by each preparation
    // and each close(), which also drops everything it waits on.
    std::shared_ptr<Preparation> m_preparation;
    quint64 m_previewRequest = 0;
    // Makes the plans and lists a run's ticked items; a child.
    BackgroundWork* m_work;
};

} // namespace sprylo
