#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Services.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Impact/ImpactEntry.h"
#include "Platform/RunningApps.h"
#include "SpryloNow/AppActivity.h"
#include "SpryloNow/SpryloPlan.h"
#include "SpryloNow/SpryloRun.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class AppActivityTracker;
class Clock;
class ImpactLog;
class SpryloNowSystem;
class SpryloRunLog;
struct Browser;

// The one-click fix: the current plan of applications to quit or relaunch,
// the user's ticks, the page's phase and the outcome of the last run.
// Refreshing gathers the running applications, their growth and busyness
// in the background and builds the plan; running quits the ticked
// applications politely, measures the memory that came back and logs it.
//
// Main thread: all state and every call. The gathering and the busy probe
// run on the engine's own pool; the run waits with timers, so the interface
// stays responsive and observers see each published step.
class SpryloNowEngine : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { choosing, running, done };
        Kind kind = Kind::choosing;
        std::optional<SpryloRun> run; // done only

        static Phase choosing() { return {Kind::choosing, std::nullopt}; }
        static Phase running() { return {Kind::running, std::nullopt}; }
        static Phase done(const SpryloRun& run) { return {Kind::done, run}; }
        bool operator==(const Phase&) const = default;
    };

    // An application the run quit, which the user can reopen.
    struct ClosedApp {
        QString name;
        QString bundleURL; // its desktop entry
        bool operator==(const ClosedApp&) const = default;
    };

    // A ticked application the run left open because it turned out busy.
    struct LeftOpen {
        QString name;
        AppActivity activity;
        bool operator==(const LeftOpen&) const = default;
    };

    // Ticked applications a run could not quit for other reasons than being
    // busy (leftOpen) or asking about unsaved work.
    struct StillRunning {
        // Closed their windows when asked and keep running in the background
        // (in the tray, as many chat and music applications do).
        QStringList inBackground;
        // Could not be asked to quit on this desktop by the time of the run.
        QStringList unreachable;
        bool isEmpty() const { return inBackground.isEmpty() && unreachable.isEmpty(); }
        bool operator==(const StillRunning&) const = default;
    };

    // How long the engine measures and waits, in seconds.
    struct Options {
        double planProbe = 2; // busyness, when the plan is built
        double recheck = 1;   // busyness again, just before quitting
        double quitWait = 20; // for the asked applications to quit
        double poll = 0.25;   // between looks while waiting
        double settle = 3;    // before the second memory reading
        // How long an application asked through its windows is still waited
        // for once none of its windows is left: a moment to finish quitting,
        // not the whole wait for one that stays in the background.
        double windowless = 5;
    };

    // What the fix reads and acts on: the machine, how long each
    // application has been idle, and how the footprints grew.
    struct Sources {
        std::shared_ptr<SpryloNowSystem> system;
        AppActivityTracker* tracker = nullptr;
        std::shared_ptr<FootprintHistoryStore> footprintHistory; // may be null: no growth known
    };

    static constexpr int sampledGroups = 40;
    static constexpr double growthWindowSeconds = 10'800; // three hours
    static inline const QString alwaysRestores = QStringLiteral("company.thebrowser.Browser");

    // Takes the clock, the run log (required) and the ledger from the services.
    SpryloNowEngine(const Services& services, Sources sources, Options options, QObject* parent = nullptr);
    ~SpryloNowEngine() override;

    const std::optional<SpryloPlan>& plan() const { return m_plan; }
    const QSet<int32_t>& selection() const { return m_selection; }
    void setSelection(const QSet<int32_t>& selection);
    void setSelected(int32_t pid, bool selected);
    const Phase& phase() const { return m_phase; }
    const QList<ClosedApp>& closedApps() const { return m_closedApps; }
    const QList<LeftOpen>& leftOpen() const { return m_leftOpen; }
    const StillRunning& stillRunning() const { return m_stillRunning; }
    void setStillRunning(const StillRunning& stillRunning);
    bool hasUnseenResult() const { return m_hasUnseenResult; }
    bool isOnScreen() const { return m_isOnScreen; }
    void setPhase(const Phase& phase);
    void setClosedApps(const QList<ClosedApp>& apps);
    void setLeftOpen(const QList<LeftOpen>& apps);

    // The regular applications running now, by pid (their icons, for the rows).
    QHash<int32_t, RunningApp> runningApplications() const;

    // The plan's items whose pid is ticked, in plan order, and their bytes.
    QList<SpryloPlan::Item> selectedItems() const;
    uint64_t selectedBytes() const;

    // The ticks the user may make: pids of items that cannot be asked to quit
    // are never part of the selection.
    QSet<int32_t> askable(const QSet<int32_t>& pids) const;

    // Rebuilds the plan; `done` follows its publication.
    void refreshPlan(std::function<void()> done = {});
    // Back to choosing with nothing ticked and no outcome; the plan stays.
    void startOver();
    // The page came on screen: a run under way, or an outcome not yet seen,
    // stays; otherwise it starts over and builds a fresh plan.
    void open(std::function<void()> done = {});
    // The page went away.
    void close();
    // A given plan with its suggested items ticked (previews).
    void show(const SpryloPlan& plan);
    void showForPreview(const Phase& phase, const QList<ClosedApp>& closedApps, const QList<LeftOpen>& leftOpen);

    // Quits the ticked applications; `done` gets whether any quit. While a
    // run is under way (the page's or another caller's) nothing starts and
    // `done` gets false at once.
    void run(std::function<void(bool)> done = {});
    // Quits the given applications for another part of the program (the
    // check-up), the memory given back recorded under `source`; the plan and
    // the ticks stay as they are. Refused like run() while a run is under way.
    void run(QList<SpryloPlan::Item> items, ImpactEntry::Source source, std::function<void(bool)> done = {});
    // Starts a closed application again, in front; `done` gets whether it opened.
    void reopen(const ClosedApp& app, std::function<void(bool)> done = {});

    // Growth by application name: the last reading of the last three hours
    // above the lowest, where it is above.
    static QHash<QString, uint64_t> recentGrowth(const QList<AppFootprintHistory>& histories, const QDateTime& now);
    // Running Chromium browsers whose default profile reopens its tabs.
    static QSet<QString> restoresWindows(const QList<AppCandidate>& candidates, const SpryloNowSystem& system);

Q_SIGNALS:
    void planChanged();
    void selectionChanged();
    void phaseChanged();
    void closedAppsChanged();
    void leftOpenChanged();
    void stillRunningChanged();

private:
    struct RunState;
    void setHasUnseenResult(bool unseen);
    void quitAndWait(const std::shared_ptr<RunState>& state);
    void pollQuits(const std::shared_ptr<RunState>& state);
    void finishQuits(const std::shared_ptr<RunState>& state);
    void measureAndRecord(const std::shared_ptr<RunState>& state);

    Sources m_c;
    Options m_options;
    ImpactLog* m_impactLog;
    const Clock& m_clock;
    SpryloRunLog& m_runLog;
    BackgroundWork m_work;

    std::optional<SpryloPlan> m_plan;
    QSet<int32_t> m_selection;
    Phase m_phase;
    QList<ClosedApp> m_closedApps;
    QList<LeftOpen> m_leftOpen;
    StillRunning m_stillRunning;
    bool m_hasUnseenResult = false;
    bool m_isOnScreen = false;
};

} // namespace sprylo
