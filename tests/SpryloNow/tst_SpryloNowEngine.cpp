/*
 * Drives SpryloNowEngine through rounds of refresh, tick and run against a fake desktop, where the
 * tests decide which applications exist, how they answer a request to close and what the memory
 * readings are. A refresh probes the applications and builds the plan, and the selection picks
 * rows of it. A run then re-checks the ticked ones, takes a first memory reading, asks them to
 * quit, waits, and reads memory again. What a test changes between refresh and run plays what
 * happened meanwhile, and the readings are given in the order before, after.
 */
#include "SpryloNow/SpryloNowEngine.h"

#include "Browsers/Browser.h"
#include "Impact/ImpactLog.h"
#include "Platform/BundleAliases.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloRunLog.h"

#include "FakeSpryloNowSystem.h"
#include "SpryloNowRig.h"
#include "TestHome.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using test::FakeSpryloNowSystem;
using OnClose = FakeSpryloNowSystem::App::OnClose;
using Phase = SpryloNowEngine::Phase;
using Rig = test::SpryloNowRig;

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t GiB = 1024 * MiB;

// A footprint history in which `name` grew from `from` to `to` bytes
// between `secondsAgo` and a minute ago.
std::shared_ptr<FootprintHistoryStore> grown(const QString& name, uint64_t from, uint64_t to, const QDateTime& now, int secondsAgo)
{
    // The older sample goes in first and the newer one a minute before `now`, so `secondsAgo` has
    // to be more than 60 for the history to run forward. Growth is later found by the group's
    // name, which must equal the application's name in the fake.
    auto store = std::make_shared<FootprintHistoryStore>();
    ProcessGroup group;
    group.name = name;
    group.footprintBytes = from;
    store->record({group}, now.addSecs(-secondsAgo));
    group.footprintBytes = to;
    store->record({group}, now.addSecs(-60));
    return store;
}

QSet<int32_t> set(std::initializer_list<int32_t> pids)
{
    return QSet<int32_t>(pids);
}

} // namespace

class TestSpryloNowEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshTicksSuggestedItemsOnlyWhileNothingIsKept()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 600 * MiB);
        r.system->add(20, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), 500 * MiB);
        r.system->add(30, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer"), 400 * MiB);
        r.system->add(40, QStringLiteral("Front"), QStringLiteral("org.example.Front"), 2 * GiB);
        r.system->frontmost = 40;
        // Sent before the tracker is started, so it leaves no trace; the same signal after start()
        // is the one that marks the viewer as just used.
        Q_EMIT r.apps.activated(FakeSpryloNowSystem::runningApp(30, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer")));
        r.tracker.start();
        Q_EMIT r.apps.activated(FakeSpryloNowSystem::runningApp(30, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer")));

        QVERIFY(!r.engine->plan());
        QCOMPARE(r.engine->selectedBytes(), uint64_t(0));
        r.refresh();
        // The frontmost application is never offered; the viewer was just used.
        QCOMPARE(r.planned(), (QList<int32_t> {10, 20, 30}));
        // The viewer has a row but no tick, because it was in use a moment ago. The bytes that
        // follow count ticked rows alone: 600 + 500 MiB, without the viewer's 400.
        QCOMPARE(r.engine->selection(), set({10, 20}));
        QCOMPARE(r.engine->selectedBytes(), 1100 * MiB);
        // One probe for the whole refresh, not one per application. The frontmost one is still
        // among the pids probed, though it gets no row.
        QCOMPARE(r.system->probes(), QList<QSet<int32_t>> {set({10, 20, 30, 40})});

        // Everything unticked: the suggestions come back.
        r.engine->setSelection({});
        // An empty selection counts as nothing kept, so a refresh while choosing fills it with the
        // suggestions again.
        r.refresh();
        QCOMPARE(r.engine->selection(), set({10, 20}));

        // Only an unsuggested one ticked: it stays alone.
        r.engine->setSelection({30});
        // A single surviving tick is enough to hold the suggestions back; otherwise a refresh
        // would add applications the user had left out.
        r.refresh();
        QCOMPARE(r.engine->selection(), set({30}));

        // It quits meanwhile: its tick goes with its row, and the suggestions return.
        r.system->remove(30);
        r.refresh();
        QCOMPARE(r.planned(), (QList<int32_t> {10, 20}));
        QCOMPARE(r.engine->selection(), set({10, 20}));

        // Once a run is done a refresh only trims.
        r.engine->setPhase(Phase::done(SpryloRun()));
        // In the done phase the same empty selection stays empty. Filling it would tick rows
        // behind an outcome that is still being shown.
        r.engine->setSelection({});
        r.refresh();
        QVERIFY(r.engine->selection().isEmpty());
    }

    void recentGrowth()
    {
        const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
        auto at = [&](double secondsAgo, uint64_t bytes) { return FootprintSample {now.addSecs(-qint64(secondsAgo)), bytes}; };
        // "Grew" went from its lowest recent sample, 500, to its latest, 1700, which makes 1200.
        // The sample of 100 from 20000 s ago is too old to count, or the result would be 1600;
        // measuring from the 900 before the dip would give 800.
        const QList<AppFootprintHistory> histories {
            {QStringLiteral("Grew"), {at(20000, 100), at(10800, 900), at(7200, 500), at(60, 1700)}},
            {QStringLiteral("Shrank"), {at(3600, 900), at(60, 400)}},
            {QStringLiteral("Old"), {at(10801, 100), at(20000, 900)}},
            {QStringLiteral("Flat"), {at(60, 400)}},
        };
        const auto growth = SpryloNowEngine::recentGrowth(histories, now);
        // Shrinking, having nothing recent and having a single sample all lead to no entry at all,
        // not to an entry of zero.
        QCOMPARE(growth, (QHash<QString, uint64_t> {{QStringLiteral("Grew"), 1200}}));
    }

    void grownChromeInUseIsOfferedForRelaunchWhenItReopensTabs_data()
    {
        QTest::addColumn<QByteArray>("preferences"); // empty: unreadable
        QTest::addColumn<bool>("relaunch");
        // Chromium browsers keep the startup choice under this key. The value 1 is the one that
        // brings the tabs back; without that, a relaunch would lose them, so a different value, a
        // missing key and an unreadable file all fall back to a plain quit.
        QTest::newRow("restores the last session") << QByteArray(R"({"session":{"restore_on_startup":1}})") << true;
        QTest::newRow("opens the new tab page") << QByteArray(R"({"session":{"restore_on_startup":5}})") << false;
        QTest::newRow("setting absent") << QByteArray(R"({"browser":{}})") << false;
        QTest::newRow("no readable file") << QByteArray() << false;
    }

    // Used a minute ago, grown by 1 GiB since two hours ago.
    void grownChromeInUseIsOfferedForRelaunchWhenItReopensTabs()
    {
        QFETCH(QByteArray, preferences);
        QFETCH(bool, relaunch);
        test::TestHome home;
        // This clock dates the history alone; the rig runs on a clock of its own, and the two have
        // to agree for the growth to count as recent.
        test::FakeClock clock;
        clock.advance(7200);
        Rig r(grown(QStringLiteral("Google Chrome"), 200 * MiB, 200 * MiB + GiB, clock.now(), 7200));
        const QString chrome = QStringLiteral("com.google.Chrome");
        r.system->add(50, QStringLiteral("Google Chrome"), chrome, 200 * MiB + GiB);
        // An empty row leaves the fake without preferences, which makes the read fail instead of
        // returning an empty file.
        if (!preferences.isEmpty())
            r.system->setPreferences(chrome, preferences);
        r.tracker.start();
        // Stepping back and forth by a minute dates the activation 60 s before the refresh, recent
        // enough for the browser to be in use.
        r.clock.advance(-60);
        Q_EMIT r.apps.activated(FakeSpryloNowSystem::runningApp(50, QStringLiteral("Google Chrome"), chrome));
        r.clock.advance(60);
        r.refresh();
        QCOMPARE(r.planned(), QList<int32_t> {50});
        const SpryloPlan::Item item = r.engine->plan()->items.first();
        // The growth is there in every row, but it becomes the stated reason only when a relaunch
        // is possible. Otherwise the browser is listed as merely open.
        QCOMPARE(item.action, relaunch ? SpryloPlan::Action::relaunch : SpryloPlan::Action::quit);
        QCOMPARE(item.reason, relaunch ? SpryloPlan::Reason::grew(GiB) : SpryloPlan::Reason::open());
        // In use a minute ago, so it is not ticked, whichever action is offered.
        QVERIFY(r.engine->selection().isEmpty());
    }

    void arcQualifiesUnreadAndSafariNever()
    {
        FakeSpryloNowSystem system;
        const QList<AppCandidate> candidates {
            {1, QStringLiteral("Arc"), QStringLiteral("company.thebrowser.Browser"), GiB, false, 0},
            {2, QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"), GiB, false, 0},
            {3, QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"), GiB, false, 0},
            {4, QStringLiteral("Brave"), QStringLiteral("com.brave.Browser"), GiB, false, 0},
            // Debian's chromium, as its desktop id reaches the plan.
            {5, QStringLiteral("Chromium"), BundleAliases::bundleIdentifier(QStringLiteral("chromium")), GiB, false, 0},
        };
        // Brave and Chromium get a readable setting that restores the session. Firefox gets none
        // and must not qualify, and Arc has to qualify without one.
        system.setPreferences(QStringLiteral("com.brave.Browser"), R"({"session":{"restore_on_startup":1}})");
        system.setPreferences(QStringLiteral("org.chromium.Chromium"), R"({"session":{"restore_on_startup":1}})");
        QCOMPARE(SpryloNowEngine::restoresWindows(candidates, system),
                 (QSet<QString> {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("com.brave.Browser"),
                                 QStringLiteral("org.chromium.Chromium")}));
        // Arc, Safari and Firefox are decided from their identifier, so their preferences are
        // never opened. The reads follow the order of the candidates.
        QCOMPARE(system.preferenceReads(),
                 (QStringList {QStringLiteral("com.brave.Browser"), QStringLiteral("org.chromium.Chromium")}));
        // Its profile is read where Debian's package and Flathub's keep it.
        const Browser* chromium = Browser::withBundleID(QStringLiteral("org.chromium.Chromium"));
        QVERIFY(chromium && chromium->engine == Browser::Engine::chromium);
        QVERIFY(chromium->dataFolderCandidates().first().endsWith(QLatin1String("/.config/chromium")));
        QVERIFY(chromium->dataFolderCandidates().last().endsWith(QLatin1String("/org.chromium.Chromium/config/chromium")));
    }

    void openAndCloseKeepARunAndAnUnseenOutcome()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 600 * MiB);
        // The phase is set by hand, so no run is really under way that could end in the middle of
        // the checks.
        r.engine->setPhase(Phase::running());
        r.engine->open();
        QCOMPARE(r.engine->phase(), Phase::running());
        QVERIFY(!r.engine->plan()); // no refresh under a run
        r.engine->close();
        QCOMPARE(r.engine->phase(), Phase::running());
        QVERIFY(!r.engine->isOnScreen());

        // An outcome that arrived while away is shown once, then started over.
        r.engine->setPhase(Phase::choosing());
        // Back to choosing, since the phase set by hand would not end by itself and a run starts
        // from there.
        r.refresh();
        // Equal readings before and after: no memory came back, and the outcome still counts as
        // unseen because the application did quit.
        r.system->setMemory({FakeSpryloNowSystem::used(GiB, 50), FakeSpryloNowSystem::used(GiB, 50)});
        QCOMPARE(r.run(), std::optional(true));
        QVERIFY(r.engine->hasUnseenResult());
        bool opened = false;
        // The callback has already run when open() returns, because a finished outcome is shown as
        // it is, without a refresh.
        r.engine->open([&] { opened = true; });
        QVERIFY(opened);
        QCOMPARE(r.engine->phase().kind, Phase::Kind::done);
        QVERIFY(!r.engine->hasUnseenResult());
        // Closing after the outcome has been seen starts over, whereas closing during a run left
        // the phase alone.
        r.engine->close();
        QCOMPARE(r.engine->phase(), Phase::choosing());
        QVERIFY(r.engine->selection().isEmpty());
        // A new pid for the same application, since the first one quit in the run above.
        r.system->add(11, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 600 * MiB);
        opened = false;
        // Now in the choosing phase, open() does refresh, and the callback comes later, from the
        // event loop.
        r.engine->open([&] { opened = true; });
        QTRY_VERIFY(opened);
        QCOMPARE(r.planned(), QList<int32_t> {11});
    }

    void nothingTickedRunsNothing()
    {
        Rig r;
        // The answer is false and the phase does not move. Without a tick the engine returns
        // before it probes anything.
        QCOMPARE(r.run(), std::optional(false));
        QCOMPARE(r.engine->phase(), Phase::choosing());
        QVERIFY(r.system->probes().isEmpty());
    }

    // The whole road: one quits, one asks about its work and stays, one got
    // busy, one's pid now belongs to another application, one quit by
    // itself, one looked busy already and goes without a re-check.
    void runQuitsPolitelyAndRecordsWhatCameBack()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Writer"), QStringLiteral("org.example.Writer"), 800 * MiB, OnClose::staysOpen);
        r.system->add(30, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), 700 * MiB);
        r.system->add(40, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer"), 600 * MiB);
        r.system->add(50, QStringLiteral("Notes"), QStringLiteral("org.example.Notes"), 500 * MiB);
        r.system->add(60, QStringLiteral("Player"), QStringLiteral("org.example.Player"), 400 * MiB);
        // The player is busy before the refresh, so its row already says so when it is ticked.
        // Ticking it then is taken as a decision, and the re-check leaves it out.
        r.system->setBusy({{60, AppActivity::usingCPU(35)}});
        r.refresh();
        r.engine->setSelection({10, 20, 30, 40, 50, 60});

        // From here on the desktop differs from the plan: the editor starts to play sound, pid 40
        // becomes another application and pid 50 disappears.
        r.system->setBusy({{30, AppActivity::playingSound()}});
        r.system->add(FakeSpryloNowSystem::App {
            FakeSpryloNowSystem::runningApp(40, QStringLiteral("Game"), QStringLiteral("org.example.Game")), 600 * MiB});
        r.system->remove(50);
        // First the reading before anything is asked, then the one after the wait: 10 GiB at a
        // pressure of 72, then 9 GiB at 41.
        r.system->setMemory({FakeSpryloNowSystem::used(10 * GiB, 72), FakeSpryloNowSystem::used(9 * GiB, 41)});
        QSignalSpy phases(r.engine.get(), &SpryloNowEngine::phaseChanged);
        // The page is away when the run ends.

        QCOMPARE(r.run(), std::optional(true));
        // Five of the six ticked pids. Those of the viewer and the notes are still among them,
        // although neither application is there any more.
        QCOMPARE(r.system->probes().last(), set({10, 20, 30, 40, 50}));
        // The editor is spared for being busy. Pid 40 is not asked although something runs under
        // it: identity is compared, not the pid alone, or the game would be closed in the viewer's
        // place.
        QCOMPARE(r.system->closeRequests, (QList<int32_t> {10, 20, 60}));
        // Applications that vanished are not reported as left open; this list is for those the
        // re-check found busy.
        QCOMPARE(r.engine->leftOpen(),
                 (QList<SpryloNowEngine::LeftOpen> {{QStringLiteral("Editor"), AppActivity::playingSound()}}));
        // The desktop file is kept with the name so that the application can be opened again
        // later.
        QCOMPARE(r.engine->closedApps(),
                 (QList<SpryloNowEngine::ClosedApp> {
                     {QStringLiteral("Mail"), QStringLiteral("/usr/share/applications/org.example.Mail.desktop")},
                     {QStringLiteral("Player"), QStringLiteral("/usr/share/applications/org.example.Player.desktop")}}));
        // One change into the run and one to its outcome, with no extra signal in between.
        QCOMPARE(phases.count(), 2);
        QCOMPARE(r.engine->phase().kind, Phase::Kind::done);
        const SpryloRun run = *r.engine->phase().run;
        QCOMPARE(run.date, r.clock.now());
        QCOMPARE(run.usedBytesBefore, 10 * GiB);
        QCOMPARE(run.usedBytesAfter, 9 * GiB);
        QCOMPARE(run.pressureBefore, 72.0);
        QCOMPARE(run.pressureAfter, 41.0);
        QCOMPARE(run.appsHandled, (QStringList {QStringLiteral("Mail"), QStringLiteral("Player")}));
        // The writer was asked and is still there, so it is neither handled nor among the closed
        // applications.
        QCOMPARE(run.appsStillOpen, QStringList {QStringLiteral("Writer")});
        QVERIFY(r.engine->stillRunning().isEmpty()); // Writer keeps its window: it asks about its work
        QCOMPARE(r.runLog.runs({}), QList<SpryloRun> {run});
        QCOMPARE(r.impact.entries().size(), 1);
        // 10 GiB before less 9 GiB after: what is booked is the measured drop, not the sum of the
        // footprints, which would be 1300 MiB for the two that quit.
        QCOMPARE(r.impact.entries().first().bytes, GiB);
        QCOMPARE(r.impact.entries().first().source, std::optional(ImpactEntry::Source::spryloNow));
        // The page was never opened in this test, so nobody has seen the outcome yet.
        QVERIFY(r.engine->hasUnseenResult());
    }

    void everythingBusyAtTheRecheckWritesNoLog()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        bool opened = false;
        // Opened instead of merely refreshed, which puts the page on screen for the rest of the
        // test.
        r.engine->open([&] { opened = true; });
        QTRY_VERIFY(opened);
        QCOMPARE(r.engine->selection(), set({10}));
        // Busy after the plan was made, so the re-check drops the one ticked application and none
        // is left to ask.
        r.system->setBusy({{10, AppActivity::playingSound()}});
        r.system->setMemory({FakeSpryloNowSystem::used(10 * GiB, 72), FakeSpryloNowSystem::used(10 * GiB, 72)});
        // False means that nothing quit. The phase still goes to done, so that the page can tell
        // what was left open.
        QCOMPARE(r.run(), std::optional(false));
        QVERIFY(r.system->closeRequests.isEmpty());
        QCOMPARE(r.engine->phase().kind, Phase::Kind::done);
        QVERIFY(r.engine->phase().run->appsHandled.isEmpty());
        QVERIFY(r.engine->phase().run->appsStillOpen.isEmpty());
        QVERIFY(r.runLog.runs({}).isEmpty());
        QVERIFY(r.impact.entries().isEmpty());
        // The page is on screen when the outcome arrives, so it is not held back as unseen.
        QVERIFY(!r.engine->hasUnseenResult());
    }

    void noMemoryBackMeansNoImpactEntryButTheRunIsLogged()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.refresh();
        // Usage rises by 1 GiB during the run. A negative gain must not reach the impact log,
        // while the run log keeps the figures as measured.
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(9 * GiB, 65)});
        QCOMPARE(r.run(), std::optional(true));
        QVERIFY(r.impact.entries().isEmpty());
        QCOMPARE(r.runLog.runs({}).size(), 1);
        QCOMPARE(r.runLog.runs({}).first().usedBytesAfter, 9 * GiB);

        // A second reading that fails measures no change.
        r.engine->startOver();
        r.system->add(11, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.refresh();
        // One reading for a run that takes two. The second fails, and the first is used in its
        // place: 8 GiB before and after.
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60)});
        QCOMPARE(r.run(), std::optional(true));
        QCOMPARE(r.engine->phase().run->usedBytesAfter, 8 * GiB);
        QVERIFY(r.impact.entries().isEmpty());

        // Nothing quit (it stayed open to ask): whatever memory moved
        // meanwhile is not booked as given back, but the run is logged.
        r.engine->startOver();
        r.system->add(12, QStringLiteral("Tool"), QStringLiteral("org.example.Tool"), 900 * MiB, OnClose::staysOpen);
        r.refresh();
        r.engine->setSelection({12});
        // Memory falls by 1 GiB here, but the tool did not quit, so the drop has some other cause.
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(7 * GiB, 55)});
        QCOMPARE(r.run(), std::optional(false));
        QCOMPARE(r.engine->phase().run->appsStillOpen, QStringList {QStringLiteral("Tool")});
        QVERIFY(r.impact.entries().isEmpty());
        // All three runs asked an application to quit, and that is what puts a run in the log,
        // whatever came of it.
        QCOMPARE(r.runLog.runs({}).size(), 3);
    }

    // Where the desktop gives no way to ask (a native Wayland window, no
    // quit action on the bus), the application is offered but never ticked,
    // never asked and never waited for; one that exports its quit action is
    // asked through it.
    void applicationsThatCannotBeAskedAreNeverTicked()
    {
        Rig r;
        // Neither application has a window that can be reached. The difference is the last
        // argument given for Calculator, which lets it be asked over the bus.
        r.system->add(10, QStringLiteral("Writer"), QStringLiteral("org.example.Writer"), 900 * MiB, OnClose::noWindow);
        r.system->add(20, QStringLiteral("Calculator"), QStringLiteral("org.gnome.Calculator"), 800 * MiB, OnClose::noWindow, true);
        r.refresh();
        // The order is not by size alone: Calculator, with 800 MiB and suggested, stands before
        // Writer, with 900 MiB and not suggested.
        QCOMPARE(r.planned(), (QList<int32_t> {20, 10}));
        const SpryloPlan::Item writer = r.engine->plan()->items.at(1);
        QVERIFY(!writer.app.canBeAsked && !writer.isSuggested);
        QVERIFY(r.engine->plan()->items.at(0).app.canBeAsked && r.engine->plan()->items.at(0).isSuggested);
        QCOMPARE(r.engine->selection(), set({20}));
        // The engine filters what it is given, so callers cannot bring in a row that has no way of
        // being asked.
        r.engine->setSelection({10, 20}); // ticking it anyway does nothing
        QCOMPARE(r.engine->selection(), set({20}));

        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(7 * GiB, 50)});
        QCOMPARE(r.run(), std::optional(true));
        // The request goes out once, over the bus, and no attempt is made to close a window as
        // well.
        QCOMPARE(r.system->busQuits, QList<int32_t> {20});
        QVERIFY(r.system->closeRequests.isEmpty());
        QCOMPARE(r.engine->phase().run->appsHandled, QStringList {QStringLiteral("Calculator")});
        // Writer is not listed as still open: it was never asked, so it did not refuse.
        QVERIFY(r.engine->phase().run->appsStillOpen.isEmpty());
    }

    // An application that closes its windows and stays in the tray is not
    // waited for the whole time, and is said to run on in the background,
    // never to be asking about unsaved work.
    void trayApplicationsAreNotWaitedForTheWholeTime()
    {
        Rig r;
        // A wait far longer than the rig waits for a run: were the one in the
        // tray waited for, the run would not end in time.
        r.retime(SpryloNowEngine::Options {0, 0, 600, 0.01, 0.01, 0.05});
        r.system->add(10, QStringLiteral("Chat"), QStringLiteral("org.example.Chat"), 900 * MiB, OnClose::staysInBackground);
        r.system->add(20, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 800 * MiB);
        r.refresh();
        r.engine->setSelection({10, 20});
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(7 * GiB, 50)});
        QCOMPARE(r.run(), std::optional(true));
        const SpryloRun run = *r.engine->phase().run;
        QCOMPARE(run.appsHandled, QStringList {QStringLiteral("Mail")});
        QCOMPARE(run.appsStillOpen, QStringList {QStringLiteral("Chat")});
        // Compare the writer that keeps its window in the test of a whole run: it is still open
        // too, but has no entry here.
        QCOMPARE(r.engine->stillRunning().inBackground, QStringList {QStringLiteral("Chat")});
    }

    // Every ticked application had gone by the run (quit, or its pid reused):
    // none was asked, nothing is logged, and the outcome says so.
    void nothingAskedWhenEveryTickedAppIsGone()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Notes"), QStringLiteral("org.example.Notes"), 800 * MiB);
        r.refresh();
        r.engine->setSelection({10, 20});
        r.system->remove(10);
        // Pid 20 is taken by another application before the run, and pid 10 is gone altogether.
        r.system->add(FakeSpryloNowSystem::App {
            FakeSpryloNowSystem::runningApp(20, QStringLiteral("Game"), QStringLiteral("org.example.Game")), 600 * MiB});
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(7 * GiB, 50)});
        // The readings would show 1 GiB less in use, yet the result is false: it depends on
        // applications that quit, not on memory.
        QCOMPARE(r.run(), std::optional(false));
        QVERIFY(r.system->closeRequests.isEmpty() && r.system->busQuits.isEmpty());
        // The run reaches an outcome with empty lists instead of dropping back to choosing, so the
        // page has something to show.
        const SpryloRun run = *r.engine->phase().run;
        QVERIFY(run.appsHandled.isEmpty() && run.appsStillOpen.isEmpty());
        QVERIFY(r.engine->leftOpen().isEmpty() && r.engine->stillRunning().isEmpty());
        QVERIFY(r.runLog.runs({}).isEmpty());
    }

    // The desktop's own components are never offered, whatever their entry says.
    void theSystemsOwnComponentsAreNotCandidates()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Desktop"), QStringLiteral("org.example.Desktop"), 900 * MiB);
        // By size it would otherwise be the larger of the two rows; the mark keeps it out of the
        // plan altogether, not just unticked.
        r.system->partOfTheSystem.insert(10);
        r.system->add(20, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 800 * MiB);
        r.refresh();
        QCOMPARE(r.planned(), QList<int32_t> {20});
    }

    void aFailedFirstReadingGoesBackToChoosing()
    {
        Rig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), 800 * MiB);
        r.refresh();
        // No memory reading is given to the fake, so the first one fails. The editor is made busy
        // to show that the re-check has already happened by then.
        r.system->setBusy({{20, AppActivity::usingCPU(50)}});
        QCOMPARE(r.run(), std::optional(false));
        QCOMPARE(r.engine->phase(), Phase::choosing());
        // Mail was ready to be asked, but the reading comes before any request. Without a figure
        // for before, nothing is closed and no result is claimed.
        QVERIFY(r.system->closeRequests.isEmpty());
        QCOMPARE(r.engine->leftOpen().size(), 1); // what the re-check found stays
    }

    void aRelaunchedBrowserComesBackBehindAndIsNotListed()
    {
        test::TestHome home;
        test::FakeClock clock;
        clock.advance(7200);
        // Brave grows from 500 MiB to 2 GiB within the last 3000 s, which together with the
        // restored session makes it a case for a relaunch.
        Rig r(grown(QStringLiteral("Brave"), 500 * MiB, 2 * GiB, clock.now(), 3000));
        const QString brave = QStringLiteral("com.brave.Browser");
        r.system->add(70, QStringLiteral("Brave"), brave, 2 * GiB);
        r.system->setPreferences(brave, R"({"session":{"restore_on_startup":1}})");
        r.tracker.start();
        // The launch counts as use, so the browser is offered without a tick and has to be
        // selected by hand below.
        Q_EMIT r.apps.launched(FakeSpryloNowSystem::runningApp(70, QStringLiteral("Brave"), brave));
        r.refresh();
        QCOMPARE(r.engine->plan()->items.first().action, SpryloPlan::Action::relaunch);
        QVERIFY(r.engine->selection().isEmpty());
        r.engine->setSelection({70});
        r.system->setMemory({FakeSpryloNowSystem::used(8 * GiB, 60), FakeSpryloNowSystem::used(6 * GiB, 40)});
        QCOMPARE(r.run(), std::optional(true));
        // The second value says whether to bring it to the front. After a relaunch it is false, so
        // that the browser does not cover what the user is doing.
        QCOMPARE(r.system->opened,
                 (QList<std::pair<QString, bool>> {{QStringLiteral("/usr/share/applications/com.brave.Browser.desktop"), false}}));
        // It is running again, so offering to reopen it would make no sense. It still counts as
        // handled.
        QVERIFY(r.engine->closedApps().isEmpty());
        QCOMPARE(r.engine->phase().run->appsHandled, QStringList {QStringLiteral("Brave")});

        // Reopening asks for the front, and tells whether it worked.
        std::optional<bool> reopened;
        r.system->openSucceeds = false;
        r.engine->reopen({QStringLiteral("Mail"), QStringLiteral("/gone.desktop")}, [&](bool ok) { reopened = ok; });
        // The fake answers at once, so the callback has run by the time reopen() returns. The
        // failure is passed on to the caller.
        QCOMPARE(reopened, std::optional(false));
        QCOMPARE(r.system->opened.last(), (std::pair<QString, bool> {QStringLiteral("/gone.desktop"), true}));
    }
};

QTEST_GUILESS_MAIN(TestSpryloNowEngine)
#include "tst_SpryloNowEngine.moc"
