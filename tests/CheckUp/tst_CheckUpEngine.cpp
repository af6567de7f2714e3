#include "CheckUp/CheckUpEngine.h"

#include "Core/Settings.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/TurnedOffBySprylo.h"
#include "DiagnosticsSources.h"
#include "FakeSystemd.h"
#include "PrivateBus.h"
#include "SizedFiles.h"
#include "SpryloNowRig.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>

using namespace sprylo;
using Phase = CheckUpEngine::Phase;
using Step = CheckUpEngine::Step;

namespace {

constexpr uint64_t MiB = 1024 * 1024;

// The Trash as the check-up sees it: records each move and emptying, and
// answers them as told (or never).
struct FakeTrash final : CheckUpTrash {
    QList<QSet<ItemUrl>> moves;
    bool answers = true;
    std::optional<TrashService::Outcome> outcome = TrashService::Outcome {1, 4096, {}, true};
    int empties = 0;
    std::function<void(std::optional<TrashBinController::Emptied>)> emptying;

    void move(QSet<ItemUrl> ticked, QList<ItemUrl> reviewed, std::function<void(std::optional<TrashService::Outcome>)> done) override
    {
        QSet<ItemUrl> moved; // the ticked items among the reviewed ones
        for (const ItemUrl& url : reviewed)
            if (ticked.contains(url))
                moved << url;
        moves << moved;
        if (answers)
            done(outcome);
    }
    std::optional<StorageEngine::EmptyPlan> prepareEmpty() override
    {
        return StorageEngine::EmptyPlan {5096, 0, std::nullopt, 0, {}};
    }
    void commitEmpty(const StorageEngine::EmptyPlan&, std::function<void(std::optional<TrashBinController::Emptied>)> done) override
    {
        ++empties;
        emptying = std::move(done);
    }
};

// A check-up over a desktop played in memory (two idle applications), a
// storage engine over a temporary home with a Go cache and an npm cache,
// and a fake user manager with five units, two of them updater timers, on
// a private bus; one clock for all.
struct Rig {
    test::TestHome home;
    test::SpryloNowRig fix;
    test::PrivateBus bus;
    test::PrivateBus systemBus;
    test::FakeSystemd systemd {bus.connect("manager")};
    std::unique_ptr<Settings> settings = test::iniSettings(fix.tree.path("settings.ini"));
    ImpactLog impact {std::nullopt, nullptr};
    test::StorageTestEngine storageRig {home.path(),
                                        {test::fixedRule("package.go", {home.cacheHome() + "/go-build"}),
                                         test::fixedRule("package.npm", {home.cacheHome() + "/npm"})}};
    std::unique_ptr<DiagnosticsEngine> diagnostics;
    std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>();
    std::unique_ptr<CheckUpEngine> engine;
    std::shared_ptr<std::atomic<int>> cleanupPasses = std::make_shared<std::atomic<int>>(0);

    // `managerAnswers` false: no user manager on the bus at all (a container).
    explicit Rig(CheckUpEngine::Options timing = {}, bool managerAnswers = true)
    {
        test::SizedFiles::write(home.cacheHome() + "/go-build/a.zip", 1'500'000);
        test::SizedFiles::write(home.cacheHome() + "/npm/index", 2'000'000);
        // The audit speaks from five units on.
        for (const QString& name :
             {QStringLiteral("a-updater.timer"), QStringLiteral("b-updater.timer"), QStringLiteral("sync.service"),
              QStringLiteral("chat.service"), QStringLiteral("notes.service")}) {
            fix.tree.write("home/.config/systemd/user/" + name, "[Service]\nExecStart=/usr/bin/x\n");
            systemd.setUnit(name, {"enabled", "active", "waiting", 0, {}});
        }
        fix.system->add(10, QStringLiteral("GIMP"), QStringLiteral("org.gimp.GIMP"), 600 * MiB);
        fix.system->add(20, QStringLiteral("Krita"), QStringLiteral("org.kde.krita"), 500 * MiB);
        fix.system->setMemory(
            {test::FakeSpryloNowSystem::used(8 * 1024 * MiB, 60), test::FakeSpryloNowSystem::used(7 * 1024 * MiB, 50)});
        fix.tracker.start();

        storageRig.services.clock = &fix.clock;
        // Counts the cleanup passes: each one asks for the rules once.
        storageRig.sources.rules = [passes = cleanupPasses, rules = storageRig.sources.rules](const QString& h) {
            ++*passes;
            return rules(h);
        };
        storageRig.make();
        const LaunchItemFolders folders {fix.tree.path("home/.config/systemd/user"),
                                         fix.tree.path("etc/systemd/user"),
                                         fix.tree.path("etc/systemd/system"),
                                         {fix.tree.path("usr/lib/systemd")}};
        DiagnosticsEngine::Sources sources = test::diagnosticsSources(
            std::make_shared<LaunchControl>(SystemdManager((managerAnswers ? bus : systemBus).connect("client"), 3000),
                                            SystemdManager(systemBus.connect("client"), 3000), folders),
            {});
        sources.autostart = AutostartEntries({fix.tree.path("home/.config/autostart"), {}, {}, {}});
        diagnostics = std::make_unique<DiagnosticsEngine>(
            Services {.clock = &fix.clock, .settings = settings.get(), .impactLog = &impact}, sources,
            DiagnosticsEngine::Options());

        CheckUpEngine::Sources c;
        c.storage = &storageRig.engine();
        c.diagnostics = diagnostics.get();
        c.apps = fix.engine.get();
        c.trash = trash;
        engine = std::make_unique<CheckUpEngine>(Services {.clock = &fix.clock}, c, timing);
    }

    StorageEngine& storage() { return storageRig.engine(); }

    void reviewing(CheckUpScope scope = CheckUpScope::everything)
    {
        engine->open(scope);
        QTRY_COMPARE_WITH_TIMEOUT(engine->phase(), Phase::reviewing, 30'000);
    }
    void done() { QTRY_COMPARE_WITH_TIMEOUT(engine->phase(), Phase::done, 30'000); }
    QUrl url(const char* path) { return QUrl::fromLocalFile(home.path() + QStringLiteral("/") + QString::fromUtf8(path)); }
};

} // namespace

class TestCheckUpEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    // Opening prepares from three gatherings and ticks only what is safe;
    // leaving drops it; a preparation dropped while loading never publishes.
    void preparesReviewsAndDrops()
    {
        Rig r;
        QSignalSpy phases(r.engine.get(), &CheckUpEngine::phaseChanged);
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::loading);
        r.engine->open(CheckUpScope::everything); // the same scope: one preparation
        QTRY_COMPARE_WITH_TIMEOUT(r.engine->phase(), Phase::reviewing, 30'000);
        QCOMPARE(phases.count(), 2);

        const CheckUpPlan& plan = *r.engine->plan();
        QCOMPARE(plan.caches.size(), 2);
        QCOMPARE(plan.apps.size(), 2);
        QCOMPARE(plan.updaters.size(), 2);
        QCOMPARE(r.engine->selection().cacheRules, QSet<QString> {QStringLiteral("package.go")});
        QCOMPARE(CheckUpPlan::tickedURLs(plan.caches, r.engine->selection()), (QSet<ItemUrl> {r.url(".cache/go-build")}));
        QCOMPARE(r.engine->selection().apps, (QSet<int32_t> {10, 20}));
        QVERIFY(r.engine->selection().updaters.isEmpty());
        QCOMPARE(r.engine->idleAppBytes(), std::optional<uint64_t>(1100 * MiB));
        QVERIFY(r.engine->unreadSources().isEmpty());

        r.engine->close();
        QCOMPARE(r.engine->phase(), Phase::idle);
        QVERIFY(!r.engine->plan() && r.engine->selection().isEmpty());

        r.fix.clock.advance(3600); // every scan is stale: all three run again
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::loading);
        r.engine->close();
        r.storage().waitForIdle();
        r.diagnostics->waitForBackgroundWork();
        QTest::qWait(200);
        QCOMPARE(r.engine->phase(), Phase::idle);
        QVERIFY(!r.engine->plan());

        // Another scope while reviewing prepares again, caches only; the
        // preview of idle applications keeps its value.
        r.reviewing();
        r.reviewing(CheckUpScope::caches);
        QCOMPARE(r.engine->scope(), CheckUpScope::caches);
        QVERIFY(r.engine->plan()->apps.isEmpty() && r.engine->plan()->updaters.isEmpty());
        QCOMPARE(r.engine->idleAppBytes(), std::optional<uint64_t>(1100 * MiB));
    }

    void reusesRecentScans_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("cleanupAgain");
        QTest::addColumn<bool>("auditAgain");
        QTest::newRow("59 s") << 59.0 << false << false;
        QTest::newRow("60 s") << 60.0 << true << false;
        QTest::newRow("599 s") << 599.0 << true << false;
        QTest::newRow("600 s") << 600.0 << true << true;
    }
    void reusesRecentScans()
    {
        QFETCH(double, age);
        QFETCH(bool, cleanupAgain);
        QFETCH(bool, auditAgain);
        Rig r;
        r.reviewing();
        r.engine->close();
        const int passes = *r.cleanupPasses;
        QSignalSpy audits(r.diagnostics.get(), &DiagnosticsEngine::lastScanChanged);
        r.fix.clock.advance(age);
        r.reviewing();
        QCOMPARE(*r.cleanupPasses > passes, cleanupAgain);
        QCOMPARE(audits.count() > 0, auditAgain);
    }

    // Scans already running are waited for through the engines' own
    // signals: the cleanup scan gets one more pass queued behind it, the
    // diagnostics scan is not repeated.
    void waitsForScansUnderWay()
    {
        Rig r;
        r.storage().scanCleanupCandidates();
        r.diagnostics->scan();
        QSignalSpy audits(r.diagnostics.get(), &DiagnosticsEngine::lastScanChanged);
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::loading);
        QTRY_COMPARE_WITH_TIMEOUT(r.engine->phase(), Phase::reviewing, 30'000);
        QVERIFY(!r.storage().cleanupScan().isScanning());
        QVERIFY(!r.diagnostics->isScanning());
        QCOMPARE(audits.count(), 1);
        QCOMPARE(int(*r.cleanupPasses), 2);
    }

    // A gathering that never answers ends the preparation all the same, and
    // the review is told what could not be read.
    void silentSourceEndsTheLoading()
    {
        Rig r(CheckUpEngine::Options {300, 300});
        r.systemd.hang(QStringLiteral("ListUnitFiles"));
        r.systemd.hang(QStringLiteral("ListUnits"));
        r.storage().scanCleanupCandidates(); // done long before
        QTRY_VERIFY(!r.storage().cleanupScan().isScanning());
        r.engine->open(CheckUpScope::everything);
        QTRY_COMPARE_WITH_TIMEOUT(r.engine->phase(), Phase::reviewing, 5'000);
        QCOMPARE(r.engine->unreadSources(), QStringList {CheckUpEngine::updatersUnreadNote});
        QVERIFY(r.engine->plan()->updaters.isEmpty());
        QCOMPARE(r.engine->plan()->caches.size(), 2);
    }

    // Without an answer from the user's manager no updater unit is offered,
    // and the review says why; updaters that open at login from an autostart
    // entry are offered and turned off.
    void silentManagerOffersOnlyAutostartUpdaters()
    {
        Rig r({}, false);
        r.fix.tree.write("home/.config/autostart/zoom-updater.desktop",
                         "[Desktop Entry]\nType=Application\nName=Zoom Updater\nExec=/opt/zoom/zoom-updater\n");
        r.fix.tree.write("home/.config/autostart/nightly.desktop",
                         "[Desktop Entry]\nType=Application\nName=Nightly\nExec=nightly-update-check\n");
        r.reviewing();
        QStringList offered;
        for (const LaunchItem& item : r.engine->plan()->updaters)
            offered << item.label;
        QCOMPARE(offered, (QStringList {"nightly.desktop", "zoom-updater.desktop"}));
        QCOMPARE(r.engine->unreadSources(), QStringList {CheckUpEngine::updaterUnitsUnaskedNote});

        CheckUpSelection s;
        s.updaters = {r.engine->plan()->updaters.last().id};
        r.engine->setSelection(s);
        r.engine->run();
        r.done();
        QCOMPARE(r.engine->result()->updatersTurnedOff, QStringList {"Zoom Updater"});
        QVERIFY(r.engine->result()->updatersKeptOn.isEmpty());
        const QList<AutostartEntry> entries = *r.diagnostics->autostart().read();
        QVERIFY(entries.at(0).fileName == "nightly.desktop" && entries.at(0).startsAtLogin);
        QVERIFY(entries.at(1).fileName == "zoom-updater.desktop" && !entries.at(1).startsAtLogin);
    }

    void staleTicksStartNothing()
    {
        Rig r;
        r.reviewing();
        r.engine->setSelection({{QUrl::fromLocalFile("/elsewhere")}, {99}, {QStringLiteral("gone")}, {QStringLiteral("gone.rule")}});
        r.engine->run();
        QVERIFY(r.engine->steps().isEmpty());
        QCOMPARE(r.engine->phase(), Phase::reviewing);
        QVERIFY(r.trash->moves.isEmpty());
    }

    // The plan is made off the main thread and handed in whole: the phase
    // stays loading until it arrives; a preparation replaced or dropped
    // meanwhile never shows, and the engine may go while it is made.
    void planArrivesWhole_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << QString();
        QTest::newRow("a newer preparation") << QStringLiteral("newer");
        QTest::newRow("closed and opened again") << QStringLiteral("reopened");
        QTest::newRow("the engine destroyed") << QStringLiteral("destroyed");
    }
    void planArrivesWhole()
    {
        QFETCH(QString, meanwhile);
        Rig r;
        r.reviewing(CheckUpScope::caches);
        r.engine->close();
        QList<CheckUpScope> shown; // the scope of each plan published
        connect(r.engine.get(), &CheckUpEngine::planChanged, r.engine.get(), [&] {
            if (r.engine->plan())
                shown << r.engine->scope();
        });
        // The cleanup scan is fresh, so the plan is asked for within open().
        r.engine->open(CheckUpScope::caches);
        QCOMPARE(r.engine->phase(), Phase::loading);
        QVERIFY(!r.engine->plan());

        CheckUpScope expected = CheckUpScope::caches;
        if (meanwhile == QStringLiteral("newer")) {
            r.engine->open(CheckUpScope::everything);
            expected = CheckUpScope::everything;
        } else if (meanwhile == QStringLiteral("reopened")) {
            r.engine->close();
            QCOMPARE(r.engine->phase(), Phase::idle);
            r.engine->open(CheckUpScope::caches);
        } else if (meanwhile == QStringLiteral("destroyed")) {
            r.engine.reset();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        r.reviewing(expected);
        QCOMPARE(shown, QList<CheckUpScope> {expected});
        QCOMPARE(r.engine->scope(), expected);
        const CheckUpPlan& plan = *r.engine->plan();
        QCOMPARE(plan.apps.isEmpty(), expected == CheckUpScope::caches);
        uint64_t goBytes = 0; // the Go cache is made again: ticked; npm downloads again
        for (qsizetype i = 0; i < plan.caches.size(); ++i)
            if (plan.caches.at(i).id() == QStringLiteral("package.go"))
                goBytes = plan.cacheFacts.at(i).bytes;
        QVERIFY(goBytes > 0);
        QCOMPARE(r.engine->selectedCacheBytes(), goBytes);
        QVERIFY(r.engine->hasSelectedCache());
    }

    // Applications and updaters ticked: two steps, each attempted once,
    // in order; the result waits while the page is away.
    void runsTickedStepsInOrder()
    {
        Rig r;
        r.reviewing();
        CheckUpSelection s = r.engine->selection();
        s.caches.clear();
        s.cacheRules.clear();
        s.apps = {10};
        s.updaters = {r.engine->plan()->updaters.first().id};
        r.engine->setSelection(s);
        QSignalSpy current(r.engine.get(), &CheckUpEngine::currentStepChanged);
        r.engine->run();
        QCOMPARE(r.engine->steps(), (QList<Step> {Step::quittingApps, Step::turningOffUpdaters}));
        QCOMPARE(r.engine->phase(), Phase::running);
        r.engine->open(CheckUpScope::caches); // nothing changes while running
        QCOMPARE(r.engine->phase(), Phase::running);
        r.engine->close();
        r.done();
        QVERIFY(r.trash->moves.isEmpty());
        QCOMPARE(r.fix.system->closeRequests, QList<int32_t> {10});
        const CheckUpResult& result = *r.engine->result();
        QVERIFY2(result.memory, qPrintable(result.notes.join(' ')));
        QCOMPARE(result.memory->appsHandled, QStringList {QStringLiteral("GIMP")});
        QCOMPARE(result.updatersTurnedOff.size(), 1);
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(TurnedOffBySprylo::all(*r.settings).size(), 1);
        QCOMPARE(TurnedOffBySprylo::all(*r.settings).first().label, r.engine->plan()->updaters.first().label);
        QVERIFY(!r.engine->currentStep());
        QCOMPARE(current.count(), 3); // quitting, turning off, none

        QVERIFY(r.engine->hasUnseenResult());
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::done);
        QVERIFY(!r.engine->hasUnseenResult());
        r.engine->close();
        QCOMPARE(r.engine->phase(), Phase::idle);
        QVERIFY(!r.engine->result());
    }

    // Neither the move nor the turning off answered: both notes, in step order.
    void stepsWithoutAnswerLeaveNotesInOrder()
    {
        Rig r;
        r.reviewing();
        r.trash->outcome.reset();
        CheckUpSelection s = r.engine->selection();
        s.apps.clear();
        s.updaters = {r.engine->plan()->updaters.first().id};
        r.engine->setSelection(s);
        r.diagnostics->turnOff({r.engine->plan()->updaters.last()}, false); // another fix under way
        r.engine->run();
        r.done();
        QCOMPARE(r.engine->result()->notes,
                 (QStringList {CheckUpEngine::cachesNotMovedNote, CheckUpEngine::updatersNotTurnedOffNote}));
        QVERIFY(!r.engine->result()->didAnything());
        QCOMPARE(r.trash->moves, QList<QSet<ItemUrl>> {{r.url(".cache/go-build")}});
    }

    // A step whose engine never answers ends with a sentence; the run goes on.
    void hungStepEndsWithANote()
    {
        Rig r(CheckUpEngine::Options {300'000, 200});
        r.reviewing();
        r.trash->answers = false;
        CheckUpSelection s = r.engine->selection();
        s.apps.clear();
        r.engine->setSelection(s);
        r.engine->run();
        r.done();
        QCOMPARE(r.engine->result()->notes, QStringList {CheckUpEngine::cachesNoAnswerNote});
    }

    // The run quits exactly the reviewed applications, whatever the fix
    // engine's own plan became since, and never one whose pid now belongs
    // to another process.
    void quitsOnlyWhatWasReviewed()
    {
        Rig r;
        r.reviewing();
        r.fix.system->add(30, QStringLiteral("Inkscape"), QStringLiteral("org.inkscape.Inkscape"), 900 * MiB);
        bool refreshed = false;
        r.engine->apps()->refreshPlan([&] { refreshed = true; }); // the plan now offers 30 as well
        QTRY_VERIFY(refreshed);
        r.engine->apps()->setSelection({10, 20, 30});
        // Krita quit and its pid went to another process since the review.
        r.fix.system->add(test::FakeSpryloNowSystem::App {
            test::FakeSpryloNowSystem::runningApp(20, QStringLiteral("Krita"), QStringLiteral("org.kde.krita"), 5555), 500 * MiB});
        CheckUpSelection s = r.engine->selection();
        s.caches.clear();
        s.cacheRules.clear();
        r.engine->setSelection(s);
        r.engine->run();
        r.done();
        QCOMPARE(r.fix.system->closeRequests, QList<int32_t> {10});
    }

    // The check-up and the one-click fix quit through one engine, so only
    // one of them asks applications to quit at a time: the one that starts
    // second asks nothing (the check-up says why and goes on with its other
    // steps). The check-up's quitting counts as the check-up's and leaves
    // the fix's page nothing to show as its own.
    void quitsOneRunAtATime_data()
    {
        QTest::addColumn<bool>("fixFirst");
        QTest::newRow("the fix, then the check-up") << true;
        QTest::newRow("the check-up, then the fix") << false;
    }
    void quitsOneRunAtATime()
    {
        QFETCH(bool, fixFirst);
        Rig r;
        // GIMP asks to save its work and stays open, so a second request would show.
        r.fix.system->add(10, QStringLiteral("GIMP"), QStringLiteral("org.gimp.GIMP"), 600 * MiB,
                          test::FakeSpryloNowSystem::App::OnClose::staysOpen);
        r.reviewing();
        CheckUpSelection s = r.engine->selection();
        s.apps = {10, 20};
        r.engine->setSelection(s);
        r.fix.refresh();
        SpryloNowEngine& fix = *r.fix.engine;
        fix.setSelection({10, 20});
        std::optional<bool> fixQuit;
        const auto startFix = [&] { fix.run([&](bool quit) { fixQuit = quit; }); };
        if (fixFirst)
            startFix();
        r.engine->run();
        if (!fixFirst) {
            startFix();
            QCOMPARE(fixQuit, std::optional(false)); // refused at once
        }
        r.done();
        QTRY_VERIFY(fix.phase().kind != SpryloNowEngine::Phase::Kind::running);

        const CheckUpResult& result = *r.engine->result();
        QCOMPARE(r.trash->moves.size(), 1); // the caches moved all the same
        QCOMPARE(r.fix.system->closeRequests, (QList<int32_t> {10, 20}));
        QCOMPARE(r.fix.impact.entries().size(), 1); // Krita's memory, once
        if (fixFirst) {
            QTRY_COMPARE(fixQuit, std::optional(true));
            QVERIFY(!result.memory);
            QCOMPARE(result.notes, QStringList {CheckUpEngine::appsNotQuitNote});
            QCOMPARE(r.fix.impact.entries().first().source, std::optional(ImpactEntry::Source::spryloNow));
        } else {
            QVERIFY(result.memory);
            QCOMPARE(result.memory->appsHandled, QStringList {QStringLiteral("Krita")});
            QCOMPARE(result.memory->appsStillOpen, QStringList {QStringLiteral("GIMP")});
            QCOMPARE(r.fix.impact.entries().first().source, std::optional(ImpactEntry::Source::checkUp));
            QCOMPARE(fix.phase(), SpryloNowEngine::Phase::choosing());
            QVERIFY(fix.closedApps().isEmpty() && !fix.hasUnseenResult());
        }
    }

    void emptiesTheTrashOnce()
    {
        Rig r;
        const std::optional<StorageEngine::EmptyPlan> plan = r.engine->prepareEmptyTrash();
        QCOMPARE(plan, std::optional(StorageEngine::EmptyPlan {5096, 0, std::nullopt, 0, {}}));
        r.engine->commitEmptyTrash(*plan);
        r.engine->commitEmptyTrash(*plan);
        QCOMPARE(r.trash->empties, 1);
        QVERIFY(r.engine->isEmptyingTrash());
        QVERIFY(!r.engine->prepareEmptyTrash()); // no second question while emptying
        r.trash->emptying(TrashBinController::Emptied {4096, 1000, 5096});
        QVERIFY(!r.engine->isEmptyingTrash());
        QCOMPARE(r.engine->emptied()->gainedBytes, uint64_t(4096));
        r.engine->commitEmptyTrash(*plan); // failed: the outcome stays
        r.trash->emptying(std::nullopt);
        QCOMPARE(r.engine->emptied()->gainedBytes, uint64_t(4096));
    }

    // The Trash emptied from the Storage page after the check-up moved its
    // caches there: the result's step left to do is done, and shows that
    // emptying. A check-up that moved nothing has no such step.
    void aTrashEmptiedElsewhereEndsTheStepLeft_data()
    {
        QTest::addColumn<int>("moved");
        QTest::newRow("caches moved") << 2;
        QTest::newRow("nothing moved") << 0;
    }
    void aTrashEmptiedElsewhereEndsTheStepLeft()
    {
        QFETCH(int, moved);
        Rig r;
        CheckUpEngine::Staged staged;
        staged.phase = Phase::done;
        staged.result = CheckUpResult {};
        staged.result->movedCount = moved;
        staged.result->movedBytes = uint64_t(moved) * 1'000'000;
        r.engine->stage(staged);
        std::optional<std::optional<TrashBinController::Emptied>> emptied;
        r.storageRig.emptyTrash([&emptied](auto e) { emptied = e; });
        QTRY_VERIFY_WITH_TIMEOUT(emptied.has_value(), 30'000);
        QVERIFY(emptied->has_value());
        QCOMPARE(r.engine->emptied(), moved > 0 ? *emptied : std::nullopt);
        QCOMPARE(r.trash->empties, 0); // emptied by the Storage page, not by the check-up
    }

    // A staged state is what a page shows when it opens: a review of the
    // same scope stays as staged, and a result not yet seen is kept and
    // marked seen; neither starts a preparation.
    void stagedStateSurvivesTheOpening()
    {
        Rig r;
        CheckUpPlan plan;
        plan.updaters = {LaunchItem {}};
        plan.updaters[0].id = QStringLiteral("staged.updater");
        CheckUpEngine::Staged staged;
        staged.phase = Phase::reviewing;
        staged.plan = plan;
        r.engine->stage(staged);
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::reviewing);

        CheckUpResult result;
        result.movedCount = 2;
        staged.phase = Phase::done;
        staged.result = result;
        staged.hasUnseenResult = true;
        r.engine->stage(staged);
        QVERIFY(r.engine->hasUnseenResult());
        r.engine->open(CheckUpScope::everything);
        QCOMPARE(r.engine->phase(), Phase::done);
        QCOMPARE(r.engine->result(), std::optional(result));
        QVERIFY(!r.engine->hasUnseenResult());

        QTest::qWait(200);
        QCOMPARE(r.cleanupPasses->load(), 0);
        QCOMPARE(r.engine->plan()->updaters.first().id, QStringLiteral("staged.updater"));
    }

    // The preview measures only while idle: the suggested, idle applications.
    void previewOnlyWhileIdle()
    {
        Rig r;
        r.fix.system->setBusy({{20, AppActivity::usingCPU(60)}});
        r.engine->refreshPreview();
        QTRY_COMPARE(r.engine->idleAppBytes(), std::optional<uint64_t>(600 * MiB));
        r.reviewing();
        r.fix.system->setBusy({});
        r.engine->refreshPreview();
        QTest::qWait(200);
        QCOMPARE(r.engine->idleAppBytes(), std::optional<uint64_t>(600 * MiB));
    }
};

QTEST_GUILESS_MAIN(TestCheckUpEngine)
#include "tst_CheckUpEngine.moc"
