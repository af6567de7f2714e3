#pragma once

#include "Impact/ImpactLog.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloRunLog.h"

#include "CannedToolRunner.h"

#include <QDBusConnection>
#include <QSet>
#include <QTest>

#include <memory>

namespace sprylo::test {

// The one-click fix over this machine's processes and windows, through
// `apps`, with buses of the test's own (where neither logind nor a session
// manager answers) and a sound server that plays nothing.
struct MachineSpryloNow {
    CannedToolRunner runner;
    ImpactLog impact {std::nullopt, nullptr};
    SpryloRunLog runLog;
    std::unique_ptr<SpryloNowEngine> engine;

    MachineSpryloNow(RunningApps& apps, AppActivityTracker& tracker, const Clock& clock, const QDBusConnection& systemBus,
                     const QDBusConnection& sessionBus, const QString& runLogFile, const SpryloNowEngine::Options& timing)
        : runLog(runLogFile)
    {
        runner.answer(QStringLiteral("pw-dump"), QByteArray("[]"));
        SpryloNowSystem::MachineOptions machine;
        machine.systemBus = systemBus;
        machine.sessionBus = sessionBus;
        machine.runner = &runner;
        machine.launcher.bus = sessionBus;
        SpryloNowEngine::Sources c;
        c.system = SpryloNowSystem::machine(apps, machine);
        c.tracker = &tracker;
        engine = std::make_unique<SpryloNowEngine>(Services {.clock = &clock, .runLog = &runLog, .impactLog = &impact}, c, timing);
    }
};

// Starts the choice over and builds a fresh plan, as opening the page does,
// and says whether the plan weighs every one of `pids`. The plan takes the
// machine's largest process groups: beside other large processes (a build,
// other tests) a test's clients may wait their turn.
inline bool freshPlanHolds(SpryloNowEngine& engine, const QSet<int32_t>& pids, int patienceMs)
{
    bool planned = false;
    engine.startOver();
    engine.refreshPlan([&] { planned = true; });
    if (!QTest::qWaitFor([&] { return planned; }, patienceMs) || !engine.plan())
        return false;
    QSet<int32_t> found;
    for (const SpryloPlan::Item& item : engine.plan()->items)
        if (pids.contains(item.app.pid))
            found.insert(item.app.pid);
    return found == pids;
}

// What the plan says of each of `pids`, for a failure to show why one was
// left unticked.
inline QString planSays(const SpryloPlan& plan, const QSet<int32_t>& pids)
{
    QString says;
    for (const SpryloPlan::Item& item : plan.items)
        if (pids.contains(item.app.pid))
            says += QStringLiteral("%1: suggested %2, busy %3, askable %4, %5 MiB; ")
                        .arg(item.app.pid)
                        .arg(item.isSuggested)
                        .arg(item.busy ? item.busy->description() : QStringLiteral("no"))
                        .arg(item.app.canBeAsked)
                        .arg(item.app.bytes >> 20);
    return says.isEmpty() ? QStringLiteral("none in the plan") : says;
}

} // namespace sprylo::test
