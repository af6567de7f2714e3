#pragma once

#include "Impact/ImpactLog.h"
#include "Platform/RunningApps.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloRunLog.h"

#include "FakeClock.h"
#include "FakeSpryloNowSystem.h"
#include "FixtureTree.h"

#include <QtTest>

#include <memory>

namespace sprylo::test {

// Running applications over an empty fixture /proc with no desktop: nothing
// runs and nothing is watched unless a test emits the events itself.
inline RunningApps::Options quietRunningApps(const QString& root)
{
    RunningApps::Options o;
    o.reader = RunningApps::Reader {ProcessTable(SystemRoots::under(root)), std::make_shared<DesktopEntries>(QStringList()), 1000,
                                    QString()};
    o.systemd = false;
    o.pidfd = false;
    o.display = QByteArray();
    return o;
}

// An engine over a fake desktop, watching for two hours already, with
// timings short enough for a test.
struct SpryloNowRig {
    FixtureTree tree;
    FakeClock clock;
    std::shared_ptr<FakeSpryloNowSystem> system = std::make_shared<FakeSpryloNowSystem>();
    RunningApps apps {quietRunningApps(tree.root())};
    AppActivityTracker tracker {apps, clock};
    std::shared_ptr<FootprintHistoryStore> histories;
    ImpactLog impact {std::nullopt, nullptr};
    SpryloRunLog runLog {tree.path(QStringLiteral("sprylo-runs.json"))};
    std::unique_ptr<SpryloNowEngine> engine;

    explicit SpryloNowRig(std::shared_ptr<FootprintHistoryStore> store = nullptr)
        : histories(std::move(store))
    {
        retime(SpryloNowEngine::Options {0, 0, 0.5, 0.01, 0.01, 0.05});
        clock.advance(7200);
    }

    // A new engine that measures and waits this long.
    void retime(const SpryloNowEngine::Options& timing)
    {
        SpryloNowEngine::Sources c;
        c.system = system;
        c.tracker = &tracker;
        c.footprintHistory = histories;
        engine = std::make_unique<SpryloNowEngine>(Services {.clock = &clock, .runLog = &runLog, .impactLog = &impact}, c, timing);
    }

    void refresh()
    {
        bool done = false;
        engine->refreshPlan([&] { done = true; });
        QTRY_VERIFY(done);
    }

    // Whether any application quit; absent when the run did not finish.
    std::optional<bool> run()
    {
        std::optional<bool> result;
        engine->run([&](bool quit) { result = quit; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        return result;
    }

    QList<int32_t> planned() const
    {
        QList<int32_t> pids;
        if (engine->plan())
            for (const auto& item : engine->plan()->items)
                pids << item.app.pid;
        return pids;
    }
};

} // namespace sprylo::test
