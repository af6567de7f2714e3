#pragma once

#include "Impact/ImpactLog.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloRunLog.h"

#include "CannedToolRunner.h"

#include <QDBusConnection>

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

} // namespace sprylo::test
