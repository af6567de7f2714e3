#include "Diagnostics/DiagnosticsEngine.h"

#include "Core/ByteFormat.h"
#include "Core/Settings.h"
#include "Diagnostics/LaunchAgentAudit.h"
#include "Diagnostics/TurnedOffBySprylo.h"
#include "DiagnosticsSources.h"
#include "FakeClock.h"
#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "Impact/ImpactLog.h"
#include "Platform/ChildProcess.h"
#include "PrivateBus.h"
#include "TestSettings.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

namespace {

// Units of the user's own in a fixture tree, the user's manager played by
// a fake, no manager for the machine, a full small disk and no browsers.
struct World {
    test::FixtureTree tree;
    test::PrivateBus bus;
    test::PrivateBus systemBus;
    test::FakeSystemd systemd {bus.connect("manager")};
    test::FakeClock clock;
    std::unique_ptr<Settings> settings = test::iniSettings(tree.path("settings.ini"));
    ImpactLog impact {std::nullopt, nullptr};
    LaunchItemFolders folders {tree.path("home/.config/systemd/user"),
                               tree.path("etc/systemd/user"),
                               tree.path("etc/systemd/system"),
                               {tree.path("usr/lib/systemd")}};
    int timeoutMs = 3000;
    bool userManagerAnswers = true; // false: no manager on the user's bus at all (a container)

    World()
    {
        const QList<std::tuple<QString, QString, uint32_t>> units {
            {"sync.service", "enabled", 2000},           {"chat.service", "enabled", 2100}, {"a-updater.timer", "enabled", 0},
            {"b-updater.timer", "enabled", 0},           {"helper.service", "static", 0},   {"old.service", "disabled", 0},
            {"session.service", "enabled-runtime", 2200}};
        for (const auto& [name, state, pid] : units) {
            tree.write("home/.config/systemd/user/" + name, "[Service]\nExecStart=/usr/bin/x\n");
            systemd.setUnit(name, {state, pid || name.endsWith(".timer") ? "active" : "inactive", "running", pid, {}});
        }
        tree.write("etc/systemd/system/vpn.service", "[Service]\nExecStart=/usr/sbin/vpnd\n");
    }

    // `processes`: where the processes autostart entries started are read
    // (none are looked for without it).
    std::unique_ptr<DiagnosticsEngine> engine(std::shared_ptr<const CommandProcesses> processes = nullptr)
    {
        DiagnosticsEngine::Sources sources = test::diagnosticsSources(
            std::make_shared<LaunchControl>(SystemdManager((userManagerAnswers ? bus : systemBus).connect("client"), timeoutMs),
                                            SystemdManager(systemBus.connect("client"), timeoutMs), folders),
            {{2000, 100 * 1024 * 1024}, {2100, 300 * 1024 * 1024}}, VolumeCapacity {500'000'000'000, 1'000'000'000});
        sources.processes = std::move(processes);
        sources.autostart = AutostartEntries({tree.path("home/.config/autostart"), {tree.path("etc/xdg/autostart")}, {}, {}});
        return std::make_unique<DiagnosticsEngine>(Services {.clock = &clock, .settings = settings.get(), .impactLog = &impact},
                                                   sources, DiagnosticsEngine::Options());
    }

    int64_t startupItems() const
    {
        int64_t total = 0;
        for (const ImpactEntry& entry : impact.entries())
            total += entry.count;
        return total;
    }
    QStringList recorded() const
    {
        QStringList labels;
        for (const TurnedOffItem& item : TurnedOffBySprylo::all(*settings))
            labels << item.label;
        return labels;
    }
};

LaunchItem find(const DiagnosticsEngine& engine, const QString& label)
{
    for (const LaunchItem& item : engine.launchItems())
        if (item.label == label)
            return item;
    return {};
}

void scanned(DiagnosticsEngine& engine)
{
    bool done = false;
    engine.scan([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60'000);
}

} // namespace

class TestDiagnosticsEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    void scanPublishesOnce()
    {
        World w;
        auto engine = w.engine();
        QSignalSpy items(engine.get(), &DiagnosticsEngine::launchItemsChanged);
        bool first = false;
        bool second = false;
        engine->scan([&first] { first = true; });
        QVERIFY(engine->isScanning());
        engine->scan([&second] { second = true; }); // returns at once: no second scan
        QVERIFY(second && !first);
        QTRY_VERIFY_WITH_TIMEOUT(first, 60'000);
        QCOMPARE(items.count(), 1);
        QVERIFY(!engine->isScanning());
        QCOMPARE(engine->lastScan(), w.clock.now());

        QStringList order;
        for (const LaunchItem& item : engine->launchItems())
            order << item.label;
        // Running first, the larger footprint first; then the scanner's order.
        QCOMPARE(order,
                 (QStringList {"chat.service", "sync.service", "session.service", "a-updater.timer", "b-updater.timer",
                               "helper.service", "old.service", "vpn.service"}));
        QStringList findings;
        for (const Finding& f : engine->findings())
            findings << f.id;
        QCOMPARE(findings, (QStringList {"disk.headroom", "launch.updaters"}));
    }

    // Free space read again (after a cleanup, an emptying, a rescan) makes
    // the disk's recommendation say what the disk holds now, not what it
    // held at the last scan; before any scan there is nothing to say.
    void theDiskRecommendationFollowsTheVolumeReadAgain()
    {
        World w;
        auto engine = w.engine();
        const auto headroom = [&engine]() -> std::optional<QString> {
            for (const Finding& f : engine->findings())
                if (f.id == QLatin1String("disk.headroom"))
                    return f.evidence;
            return std::nullopt;
        };
        engine->diskMeasured(VolumeCapacity {100'000'000'000, 1'000'000'000});
        QVERIFY(engine->findings().isEmpty());
        scanned(*engine);
        QVERIFY(headroom());
        QSignalSpy changed(engine.get(), &DiagnosticsEngine::findingsChanged);
        engine->diskMeasured(VolumeCapacity {100'000'000'000, 2'000'000'000});
        QCOMPARE(changed.count(), 1);
        QVERIFY2(headroom() && headroom()->contains(ByteFormat::diskBytes(2'000'000'000)), qPrintable(headroom().value_or("none")));
        engine->diskMeasured(VolumeCapacity {100'000'000'000, 60'000'000'000});
        QCOMPARE(headroom(), std::nullopt);     // room enough now: no recommendation
        QVERIFY(engine->findings().size() > 0); // the others stay
    }

    // A manager that never answers ends the scan through its time-outs.
    void hungManagerEndsTheScan()
    {
        World w;
        w.systemd.hang("ListUnits");
        w.systemd.hang("ListUnitFiles");
        w.timeoutMs = 300;
        auto engine = w.engine();
        scanned(*engine);
        QVERIFY(!engine->isScanning());
        QCOMPARE(engine->launchItems().size(), 8);
        QVERIFY(!find(*engine, "sync.service").isLoaded);
    }

    // The question is prepared for the view; the change happens only when
    // the view, having asked, tells the engine to make it.
    void disableQuestionThenChange()
    {
        World w;
        auto engine = w.engine();
        scanned(*engine);
        const auto question = DiagnosticsEngine::disableQuestion(find(*engine, "sync.service"));
        QVERIFY(question);
        QCOMPARE(question->message, QString("Disable sync.service?"));
        QCOMPARE(question->informative, LaunchAgentAudit::remedy(find(*engine, "sync.service"))->confirmation);
        QCOMPARE(question->button, QString("Disable"));
        QVERIFY(!engine->lastRemedyOutcome() && !engine->isApplyingRemedy());
        QCOMPARE(w.systemd.unit("sync.service").fileState, QString("enabled"));

        // A system unit: no question, and told to anyway, nothing changes.
        QVERIFY(!DiagnosticsEngine::disableQuestion(find(*engine, "vpn.service")));
        bool done = false;
        engine->disable(find(*engine, "vpn.service"), [&done] { done = true; });
        QVERIFY(done && !engine->isApplyingRemedy() && !engine->lastRemedyOutcome());

        done = false;
        engine->disable(find(*engine, "sync.service"), [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60'000);
        QCOMPARE(engine->lastRemedyOutcome()->message, QString("Disabled sync.service. It will not start at login."));
        QVERIFY(engine->lastRemedyOutcome()->isSuccess);
        QVERIFY(find(*engine, "sync.service").isDisabled); // rescanned
        QCOMPARE(w.startupItems(), 1);
        QCOMPARE(w.recorded(), QStringList {"sync.service"});

        done = false;
        engine->reEnable(find(*engine, "sync.service"), [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60'000);
        QCOMPARE(engine->lastRemedyOutcome()->message, QString("Re-enabled sync.service."));
        QVERIFY(!find(*engine, "sync.service").isDisabled);
        QCOMPARE(w.startupItems(), 0);
        QVERIFY(w.recorded().isEmpty());
    }

    void turnOffSeveral_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("announces");
        QTest::addColumn<QStringList>("turnedOff");
        QTest::addColumn<QStringList>("keptOn");
        QTest::addColumn<QString>("outcome"); // empty: none published
        QTest::newRow("one") << QStringList {"a-updater.timer"} << true << QStringList {"a-updater.timer"} << QStringList {}
                             << "Turned off 1 item. Each can be turned back on in Apps, under Starts with your computer.";
        QTest::newRow("one label twice") << QStringList {"a-updater.timer", "a-updater.timer"} << false
                                         << QStringList {"a-updater.timer"} << QStringList {} << "";
        QTest::newRow("one of three kept on")
            << QStringList {"a-updater.timer", "session.service", "b-updater.timer"} << true
            << QStringList {"a-updater.timer", "b-updater.timer"} << QStringList {"session.service"}
            << "Turned off 2 items. The system kept session.service on. It may be managed by your organisation.";
    }
    void turnOffSeveral()
    {
        QFETCH(QStringList, labels);
        QFETCH(bool, announces);
        QFETCH(QStringList, turnedOff);
        QFETCH(QStringList, keptOn);
        QFETCH(QString, outcome);
        World w;
        auto engine = w.engine();
        scanned(*engine);
        QList<LaunchItem> items;
        for (const QString& label : labels)
            items << find(*engine, label);
        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff(items, announces, [&result](auto r) { result = r; });
        // Busy: another change is refused at once, without asking.
        bool refused = false;
        engine->apply(*LaunchAgentAudit::remedy(find(*engine, "chat.service")), [&refused](bool ok) { refused = !ok; });
        QVERIFY(refused);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000);
        QCOMPARE(**result, (DiagnosticsEngine::TurnOffResult {turnedOff, keptOn, {}}));
        QCOMPARE(engine->lastRemedyOutcome() ? engine->lastRemedyOutcome()->message : QString(), outcome);
        QCOMPARE(w.recorded(), turnedOff);
        QCOMPARE(w.startupItems(), int64_t(turnedOff.size()));
        QVERIFY(!engine->isApplyingRemedy());
        QVERIFY(find(*engine, turnedOff.first()).isDisabled); // rescanned
    }

    // Static, generated and linked-in units and a normal one: only the normal
    // one is offered, turned off, then stopped and recorded; the others,
    // asked anyway, change nothing and keep running.
    void onlyWhatCanBeTurnedOffIsTurnedOff()
    {
        World w;
        const QList<std::tuple<QString, QString, uint32_t>> units {{"static-updater.service", "static", 3000},
                                                                   {"gen-updater.service", "generated", 3100},
                                                                   {"linked-updater.service", "enabled", 3200}};
        for (const auto& [name, state, pid] : units) {
            if (name == "linked-updater.service") {
                w.tree.write("src/" + name, "[Service]\nExecStart=/opt/x\n[Install]\nWantedBy=default.target\n");
                QFile::link(w.tree.path("src/" + name), w.tree.path("home/.config/systemd/user/" + name));
            } else {
                w.tree.write("home/.config/systemd/user/" + name, "[Service]\nExecStart=/usr/bin/x\n");
            }
            w.systemd.setUnit(name,
                              {state, "active", "running", pid, w.tree.path("home/.config/systemd/user/" + name),
                               name == "linked-updater.service"});
        }
        auto engine = w.engine();
        scanned(*engine);
        QCOMPARE(find(*engine, "static-updater.service").lock, LaunchItem::Lock::staticUnit);
        QCOMPARE(find(*engine, "gen-updater.service").lock, LaunchItem::Lock::generated);
        QCOMPARE(find(*engine, "linked-updater.service").lock, LaunchItem::Lock::linked);
        QCOMPARE(find(*engine, "a-updater.timer").lock, LaunchItem::Lock::none);
        // Not offered: no remedy, no question, not among the updaters to review.
        for (const char* label : {"static-updater.service", "gen-updater.service", "linked-updater.service"}) {
            QVERIFY(!LaunchAgentAudit::remedy(find(*engine, label)));
            QVERIFY(!DiagnosticsEngine::disableQuestion(find(*engine, label)));
        }
        for (const Finding& f : engine->findings())
            if (f.review)
                for (const LaunchItem& item : f.review->items)
                    QCOMPARE(item.lock, LaunchItem::Lock::none);

        w.systemd.clearCalls();
        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff({find(*engine, "static-updater.service"), find(*engine, "gen-updater.service"),
                         find(*engine, "linked-updater.service"), find(*engine, "a-updater.timer")},
                        true, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000);
        QCOMPARE(**result, (DiagnosticsEngine::TurnOffResult {{"a-updater.timer"}, {}, {}}));
        QCOMPARE(w.recorded(), QStringList {"a-updater.timer"});
        QCOMPARE(w.systemd.unit("a-updater.timer").activeState, QString("inactive"));
        const QStringList calls = w.systemd.callNames();
        QVERIFY(calls.indexOf("DisableUnitFiles") < calls.indexOf("StopUnit"));
        QCOMPARE(calls.count("DisableUnitFiles"), 1);
        QCOMPARE(calls.count("StopUnit"), 1);
        for (const auto& [name, state, pid] : units) {
            QCOMPARE(w.systemd.unit(name).activeState, QString("active"));
            QCOMPARE(w.systemd.unit(name).fileState, state);
        }
        QVERIFY(QFileInfo(w.tree.path("home/.config/systemd/user/linked-updater.service")).isSymLink());
    }

    void nothingToTurnOff()
    {
        World w;
        auto engine = w.engine();
        scanned(*engine);
        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff({find(*engine, "vpn.service"), find(*engine, "old.service")}, true, [&result](auto r) { result = r; });
        QVERIFY(result && !*result);
        QVERIFY(!engine->isApplyingRemedy());
        QVERIFY(w.impact.entries().isEmpty());
        QVERIFY(!w.settings->contains(SettingKey::turnedOffBySprylo));
    }

    // A login item off and on again: exactly that entry changes, and it is
    // recorded and counted.
    void loginItemOffAndOnAgain()
    {
        World w;
        w.tree.write("etc/xdg/autostart/dropbox.desktop", "[Desktop Entry]\nType=Application\nName=Dropbox\nExec=dropbox\n");
        w.tree.write("home/.config/autostart/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
        auto engine = w.engine();
        const QList<AutostartEntry> entries = *engine->autostart().read();
        QCOMPARE(entries.size(), 2);
        bool ok = false;
        engine->turnOffLoginItem(entries.first(), [&ok](bool r) { ok = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ok, 60'000);
        QCOMPARE(engine->lastRemedyOutcome()->message, QString("Disabled Dropbox. It will not open at login."));
        const QList<AutostartEntry> after = *engine->autostart().read();
        QVERIFY(!after.at(0).startsAtLogin && after.at(1).startsAtLogin);
        QCOMPARE(w.recorded(), QStringList {"dropbox.desktop"});
        QCOMPARE(TurnedOffBySprylo::all(*w.settings).first().plistPath, w.tree.path("home/.config/autostart/dropbox.desktop"));
        QCOMPARE(w.startupItems(), 1);

        // The next action takes the last outcome away as it starts.
        ok = false;
        engine->turnOnLoginItem(after.at(0), [&ok](bool r) { ok = r; });
        QVERIFY(!engine->lastRemedyOutcome());
        QTRY_VERIFY_WITH_TIMEOUT(ok, 60'000);
        QCOMPARE(engine->lastRemedyOutcome()->message, QString("Re-enabled Dropbox."));
        QVERIFY(engine->autostart().read()->at(0).startsAtLogin);
        QVERIFY(!QFile::exists(w.tree.path("home/.config/autostart/dropbox.desktop")));
        QVERIFY(w.recorded().isEmpty());
        QCOMPARE(w.startupItems(), 0);
    }

    // No manager answers: whether a unit is on is unknown, so none is
    // offered or turned off, and that is said. Updaters that open at login
    // from an autostart entry (the user's own, and a system-wide one) are
    // offered all the same and turned off the login items' way.
    void silentManagerOffersOnlyAutostartUpdaters()
    {
        World w;
        w.userManagerAnswers = false;
        w.tree.write("etc/xdg/autostart/zoom-updater.desktop",
                     "[Desktop Entry]\nType=Application\nName=Zoom Updater\nExec=/opt/zoom/zoom-updater --quiet\n");
        w.tree.write("home/.config/autostart/nightly.desktop",
                     "[Desktop Entry]\nType=Application\nName=Nightly\nExec=/home/ana/bin/nightly-update-check\n");
        w.tree.write("home/.config/autostart/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
        auto engine = w.engine();
        scanned(*engine);
        QVERIFY(!engine->serviceManagerAnswered());
        for (const char* label : {"a-updater.timer", "sync.service", "old.service"}) {
            const LaunchItem unit = find(*engine, label);
            QCOMPARE(unit.lock, LaunchItem::Lock::unanswered);
            QCOMPARE(unit.stateLabel(), QString("State unknown"));
            QVERIFY(!unit.isDisabled && !LaunchAgentAudit::remedy(unit) && !DiagnosticsEngine::disableQuestion(unit));
        }
        for (const LaunchItem& item : engine->launchItems())
            QVERIFY(item.scope != LaunchItem::Scope::autostart); // listed among the login items, not the units

        QHash<QString, Finding> findings;
        for (const Finding& f : engine->findings())
            findings.insert(f.id, f);
        QVERIFY(findings.contains("launch.unanswered"));
        QVERIFY(findings["launch.unanswered"].detail.startsWith(
            "Your user\u2019s service manager didn\u2019t answer, so Sprylo can\u2019t tell whether the 7 background services"));
        const Finding updaters = findings.value("launch.updaters");
        QCOMPARE(updaters.title, QString("2 auto-updaters are set to start with your computer"));
        QStringList offered;
        for (const LaunchItem& item : updaters.review->items)
            offered << item.label;
        QCOMPARE(offered, (QStringList {"nightly.desktop", "zoom-updater.desktop"})); // by name: Nightly, Zoom Updater

        // Asked to turn off everything offered and a unit besides: the unit
        // is left alone, the entries go off.
        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff(updaters.review->items + QList<LaunchItem> {find(*engine, "a-updater.timer")}, true,
                        [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000);
        QCOMPARE(**result, (DiagnosticsEngine::TurnOffResult {{"Nightly", "Zoom Updater"}, {}, {}}));
        QCOMPARE(engine->lastRemedyOutcome()->message,
                 QString("Turned off 2 items. Each can be turned back on in Apps, under Starts with your computer."));
        const QList<AutostartEntry> entries = *engine->autostart().read();
        QCOMPARE(entries.size(), 3);
        for (const AutostartEntry& entry : entries)
            QCOMPARE(entry.startsAtLogin, entry.fileName == "notes.desktop");
        QVERIFY(QFile::exists(w.tree.path("etc/xdg/autostart/zoom-updater.desktop"))); // the system's file is untouched
        QCOMPARE(w.recorded(), (QStringList {"nightly.desktop", "zoom-updater.desktop"}));
        QCOMPARE(TurnedOffBySprylo::all(*w.settings).at(1).plistPath, w.tree.path("home/.config/autostart/zoom-updater.desktop"));
        QCOMPARE(w.startupItems(), 2);
        for (const Finding& f : engine->findings())
            QVERIFY(f.id != "launch.updaters"); // nothing left to offer
    }

    // An updater that opens at login counts as on while the process it
    // started runs, and turning it off ends that process; another process
    // of the same program, not started by the entry, runs on. The test's
    // own children play the updater, from a copy of sleep.
    void runningAutostartUpdaterStopsWhenTurnedOff()
    {
        World w;
        w.userManagerAnswers = false; // only the autostart updaters are offered
        const QString program = w.tree.path("opt/example/example-updater");
        QVERIFY(QDir().mkpath(QFileInfo(program).path()) && QFile::copy("/bin/sleep", program));
        w.tree.write("home/.config/autostart/example-updater.desktop",
                     "[Desktop Entry]\nType=Application\nName=Example Updater\nExec=" + program.toUtf8() + " 600\n");
        w.tree.write("etc/xdg/autostart/zoom-updater.desktop",
                     "[Desktop Entry]\nType=Application\nName=Zoom Updater\nExec=/opt/zoom/zoom-updater --quiet\n");
        ChildProcess updater;
        ChildProcess other;
        QVERIFY(updater.start(program, {"600"}) && other.start(program, {"601"}));
        auto engine = w.engine(std::make_shared<CommandProcesses>());
        scanned(*engine);

        std::optional<Finding> updaters;
        for (const Finding& f : engine->findings())
            if (f.id == "launch.updaters")
                updaters = f;
        QVERIFY(updaters);
        QVERIFY2(updaters->detail.startsWith("Example and Zoom each install their own background updater, and 1 of them is "
                                             "switched on right now."),
                 qPrintable(updaters->detail));
        QCOMPARE(updaters->evidence,
                 QString("• example-updater.desktop: Opens at login, running\n"
                         "• zoom-updater.desktop: Opens at login, not running"));

        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff(updaters->review->items, true, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000);
        QCOMPARE((*result)->turnedOff, (QStringList {"Example Updater", "Zoom Updater"}));
        QTRY_VERIFY_WITH_TIMEOUT(!updater.isRunning(), 30'000);
        QVERIFY(updater.exitSignal()); // ended by the signal, not by itself
        QVERIFY(other.isRunning());
        other.kill();
        QVERIFY(other.waitForFinished());
    }

    // Updaters removed while their review was open (the app uninstalled, the
    // entry deleted) are said to be no longer there, not kept on by the
    // system; nothing is asked of systemd for them and nothing recorded.
    void updatersGoneSinceTheScan()
    {
        World w;
        w.tree.write("home/.config/autostart/nightly.desktop",
                     "[Desktop Entry]\nType=Application\nName=Nightly\nExec=/home/ana/bin/nightly-update-check\n");
        auto engine = w.engine();
        scanned(*engine);
        std::optional<Finding> updaters;
        for (const Finding& f : engine->findings())
            if (f.id == "launch.updaters")
                updaters = f;
        QVERIFY(updaters);
        QCOMPARE(updaters->review->items.size(), 3);
        QVERIFY(w.tree.remove("home/.config/systemd/user/a-updater.timer"));
        QVERIFY(w.tree.remove("home/.config/autostart/nightly.desktop"));

        std::optional<std::optional<DiagnosticsEngine::TurnOffResult>> result;
        engine->turnOff(updaters->review->items, true, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000);
        QCOMPARE((*result)->turnedOff, QStringList {"b-updater.timer"});
        QVERIFY((*result)->keptOn.isEmpty());
        QCOMPARE(engine->lastRemedyOutcome()->message,
                 QString("Turned off 1 item. Each can be turned back on in Apps, under Starts with your computer. "
                         "a-updater.timer and Nightly were no longer there."));
        QVERIFY(engine->lastRemedyOutcome()->isSuccess);
        QCOMPARE(w.systemd.unit("a-updater.timer").fileState, QString("enabled"));
        QCOMPARE(w.recorded(), QStringList {"b-updater.timer"});
        QCOMPARE(w.startupItems(), 1);
    }

    void remedyThatOnlyOpensAPlace()
    {
        World w;
        auto engine = w.engine();
        Finding::Remedy remedy;
        int runs = 0;
        remedy.perform = [&runs](RemedyContext&, std::function<void(RemedyResult)> done) {
            ++runs;
            done(RemedyResult::success("Opened."));
        };
        std::optional<bool> result;
        QVERIFY(!DiagnosticsEngine::question(remedy, "t"));
        engine->apply(remedy, [&result](bool ok) { result = ok; });
        QCOMPARE(runs, 1);
        QCOMPARE(result, false);
        QVERIFY(!engine->lastRemedyOutcome() && !engine->isScanning());
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsEngine)
#include "tst_DiagnosticsEngine.moc"
