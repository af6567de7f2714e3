/*
 * Checks how unit files and autostart entries become LaunchItem values. The path goes from
 * contents(), which picks the unit files of a folder, to item(), which reads one of them with its
 * drop-ins, to scan(), which joins that with the live state from LaunchControl and a table of
 * footprints by process id. classify(), vendor() and LaunchItemNames work on labels and program
 * paths and are covered by data tables. Autostart updaters take a separate route, matched against
 * a fake process tree instead of a manager.
 */
#include "Diagnostics/LaunchItemScanner.h"

#include "FakeProc.h"
#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "Platform/CommandProcesses.h"
#include "PrivateBus.h"
#include "SpecialFiles.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace sprylo;

namespace {

// The three unit folders and a distribution folder, in a fixture tree.
struct Folders {
    // Declared before the folders, whose paths are built from it. Those come in the order user's
    // own, every user's, the machine's, and the list of distribution folders.
    test::FixtureTree tree;
    LaunchItemFolders folders {tree.path("home/.config/systemd/user"),
                               tree.path("etc/systemd/user"),
                               tree.path("etc/systemd/system"),
                               {tree.path("usr/lib/systemd")}};

    QString user(const QString& name) const { return folders.userAgents + "/" + name; }
};

LaunchItem item(const QString& label, LaunchItem::Scope scope = LaunchItem::Scope::userAgent)
{
    LaunchItem i;
    i.label = label;
    i.scope = scope;
    return i;
}

} // namespace

class TestLaunchItemScanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where a unit lives decides whose it is; links into the distribution's
    // folders, masks, aliases and templates are not background items.
    void unitFilesOfAFolder()
    {
        Folders f;
        const QByteArray unit = "[Service]\nExecStart=/bin/true\n";
        f.tree.write("home/.config/systemd/user/syncthing.service", unit);
        f.tree.write("home/.config/systemd/user/backup.timer", "[Timer]\nOnCalendar=daily\n");
        f.tree.write("home/.config/systemd/user/worker@.service", unit);
        f.tree.write("home/.config/systemd/user/worker@one.service", unit);
        // Unit types are matched in lower case, as systemd does, so this name is no unit.
        f.tree.write("home/.config/systemd/user/LOUD.SERVICE", unit);
        // systemd treats an empty unit file as masked, and it is skipped like the link to
        // /dev/null below.
        f.tree.write("home/.config/systemd/user/empty.service", "");
        f.tree.write("home/.config/systemd/user/notes.txt", "x");
        // Lies in a subfolder, which is not searched; otherwise syncthing.service would be listed
        // twice.
        f.tree.write("home/.config/systemd/user/default.target.wants/syncthing.service", unit);
        const QString shipped = f.tree.write("usr/lib/systemd/user/pipewire.service", unit);
        const QString elsewhere = f.tree.write("opt/tool/tool.service", unit);
        // The target decides: a link into usr/lib/systemd refers to a shipped unit and is dropped,
        // whereas tool.service below points to opt/tool and counts as the user's own.
        QVERIFY(QFile::link(shipped, f.user("pipewire.service")));
        QVERIFY(QFile::link("/dev/null", f.user("masked.service")));
        QVERIFY(QFile::link(f.user("syncthing.service"), f.user("alias.service")));
        QVERIFY(QFile::link(elsewhere, f.user("tool.service")));
        QVERIFY(QFile::link(f.tree.path("nowhere.service"), f.user("dangling.service")));

        QStringList names;
        for (const QString& path : LaunchItemScanner::contents(f.folders.userAgents, f.folders))
            names << QFileInfo(path).fileName();
        QCOMPARE(names, (QStringList {"backup.timer", "syncthing.service", "tool.service", "worker@one.service"}));
        QVERIFY(LaunchItemScanner::contents(f.tree.path("missing"), f.folders).isEmpty());
    }

    // A FIFO, or a link to one, as a unit or as a drop-in is skipped and
    // never holds up the reading.
    void fifosAreNoUnits()
    {
        Folders f;
        f.tree.write("home/.config/systemd/user/syncthing.service", "[Service]\nExecStart=/bin/true\n");
        const QStringList fifos {f.user("trap.service"), f.user("syncthing.service.d/trap.conf")};
        // Each call makes a FIFO and a link to it. The names end like real units and drop-ins, so
        // the name filter lets them through and the file type has to rule them out.
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(0), f.user("trap-link.timer")));
        QVERIFY(test::SpecialFiles::fifoAndLinkAt(fifos.at(1), f.user("syncthing.service.d/trap-link.conf")));
        QStringList names;
        std::optional<LaunchItem> syncthing;
        // Opening a FIFO for reading blocks until something opens it for writing. A reader that
        // fell for one would hang, so the work runs under a time limit.
        QVERIFY(test::SpecialFiles::finishesWithin(10'000, fifos, [&] {
            for (const QString& path : LaunchItemScanner::contents(f.folders.userAgents, f.folders))
                names << QFileInfo(path).fileName();
            // The folder list makes item() look into syncthing.service.d; without it the two trap
            // drop-ins would not be met.
            syncthing = LaunchItemScanner::item(f.user("syncthing.service"), LaunchItem::Scope::userAgent, {f.folders.userAgents});
        }));
        QCOMPARE(names, QStringList {"syncthing.service"});
        QVERIFY(syncthing);
        QCOMPARE(syncthing->programPath, QStringLiteral("/bin/true"));
    }

    void oneUnitFile()
    {
        Folders f;
        // The leading - of ExecStart= tells systemd to ignore a failing exit and is no part of the
        // path; the argument after the program is cut off as well.
        const QString path = f.tree.write("etc/systemd/user/org.example.tool.service",
                                          "[Service]\nExecStart=-/opt/Example/bin/example-sync --daemon\n"
                                          "[Install]\nWantedBy=default.target\n");
        const auto read = LaunchItemScanner::item(path, LaunchItem::Scope::globalAgent);
        QVERIFY(read);
        QCOMPARE(read->label, QStringLiteral("org.example.tool.service"));
        QCOMPARE(read->id, QStringLiteral("Login helper for every user.org.example.tool.service"));
        QCOMPARE(read->vendor, QStringLiteral("Example"));
        QCOMPARE(read->programPath, QStringLiteral("/opt/Example/bin/example-sync"));
        // The word sync in the program's file name, example-sync, gives this purpose; the label
        // holds no such word.
        QCOMPARE(read->purpose, LaunchItem::Purpose::syncOrHelper);
        QVERIFY(read->runsAtLoad);
        // item() reads files and nothing else; whether the unit is loaded, disabled or running is
        // filled in by scan().
        QVERIFY(!read->isLoaded && !read->isDisabled && !read->processIdentifier);
        // Content with no section yields nullopt, so junk under a proper unit name does not become
        // an item.
        QVERIFY(!LaunchItemScanner::item(f.tree.write("etc/systemd/user/junk.service", "junk"), LaunchItem::Scope::globalAgent));
    }

    // A unit is judged as systemd runs it: its drop-ins (the user's over the
    // every-user and the distribution's, by file name) may give it another
    // program and name. It is named by its Description=.
    void dropInsAndDescription()
    {
        Folders f;
        const QString path = f.tree.write("home/.config/systemd/user/tool.service",
                                          "[Unit]\nDescription=Tool helper\n[Service]\nExecStart=/opt/tool/bin/tool-helper\n");
        // An empty ExecStart= clears the commands set before it; without that line systemd would
        // add the second program to the first.
        f.tree.write("usr/lib/systemd/user/tool.service.d/10-vendor.conf",
                     "[Unit]\nDescription=Vendor's name\n[Service]\nExecStart=\nExecStart=/opt/tool/bin/vendor\n");
        // This file is replaced as a whole by the user's file of the same name, so its program
        // never takes effect even though the user's file sets no program.
        f.tree.write("etc/systemd/user/tool.service.d/20-site.conf",
                     "[Service]\nExecStart=\nExecStart=/opt/tool/bin/tool-updater --quiet\n");
        // The same file name in the user's folder wins over the every-user one.
        f.tree.write("home/.config/systemd/user/tool.service.d/20-site.conf", "[Unit]\nDescription=Tool Updater\n");
        f.tree.write("home/.config/systemd/user/tool.service.d/readme.txt", "[Unit]\nDescription=Not a drop-in\n");

        // The unit gives Tool helper and tool-helper; 10-vendor.conf changes both, to Vendor's
        // name and vendor; the user's 20-site.conf then changes the description to Tool Updater.
        // Hence the last name goes with the vendor program. readme.txt is ignored because it does
        // not end in .conf.
        const auto read = LaunchItemScanner::item(path, LaunchItem::Scope::userAgent,
                                                  f.folders.dropInFolders(LaunchItem::Scope::userAgent));
        QVERIFY(read);
        QCOMPARE(read->description, QStringLiteral("Tool Updater"));
        QCOMPARE(read->programPath, QStringLiteral("/opt/tool/bin/vendor"));
        QCOMPARE(LaunchItemNames::describe(*read).name, QStringLiteral("Tool Updater"));
        // Without its drop-ins the unit is what its own file says.
        const auto alone = LaunchItemScanner::item(path, LaunchItem::Scope::userAgent);
        QCOMPARE(alone->description, QStringLiteral("Tool helper"));
        QCOMPARE(alone->programPath, QStringLiteral("/opt/tool/bin/tool-helper"));
        QCOMPARE(alone->purpose, LaunchItem::Purpose::syncOrHelper);
        // A known vendor's helper keeps its own name.
        LaunchItem known = *read;
        known.label = QStringLiteral("com.google.keystone.agent.service");
        QCOMPARE(LaunchItemNames::describe(known).name, QStringLiteral("Google Software Update"));
    }

    void purpose_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("program");
        QTest::addColumn<LaunchItem::Purpose>("purpose");
        using P = LaunchItem::Purpose;
        // The match also finds updater inside FooUpdater, with a capital and no separator before
        // it.
        QTest::newRow("program name decides, updater first") << "com.example.agent.service"
                                                             << "/opt/x/FooUpdater" << P::updater;
        QTest::newRow("sync in the label") << "com.example.sync.service"
                                           << "" << P::syncOrHelper;
        QTest::newRow("nothing known") << "com.example.thing.service"
                                       << "" << P::unknown;
        // The unit's type is no word of its purpose: every service would be a helper.
        QTest::newRow("type suffix ignored") << "thing.service"
                                             << "/usr/bin/thing" << P::unknown;
        // upgrade counts like update, and the label is enough when there is no program.
        QTest::newRow("timer of an upgrade") << "distro-upgrade.timer"
                                             << "" << P::updater;
    }
    void purpose()
    {
        QFETCH(QString, label);
        QFETCH(QString, program);
        QFETCH(LaunchItem::Purpose, purpose);
        QCOMPARE(LaunchItemScanner::classify(label, program.isEmpty() ? std::nullopt : std::optional(program)), purpose);
    }

    void vendor_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("vendor");
        QTest::newRow("table") << "com.google.keystone.agent"
                               << "Google";
        // us is skipped like com or io, and the second part names the vendor.
        QTest::newRow("country code") << "us.zoom.updater"
                                      << "Zoom";
        // The second part is the last one here; the tail UpdateService is dropped from it, which
        // leaves Plantronics.
        QTest::newRow("whole second part") << "com.PlantronicsUpdateService"
                                           << "Plantronics";
        QTest::newRow("cut at a hyphen") << "io.example-labs.tool"
                                         << "Example";
        // homebrew is not taken for a domain ending, so the first part is itself the vendor and
        // mxcl plays no part.
        QTest::newRow("first part") << "homebrew.mxcl.postgresql"
                                    << "Homebrew";
        // Cut at the first separator, here the underscore, and capitalised: single_name-x becomes
        // Single.
        QTest::newRow("one part") << "single_name-x"
                                  << "Single";
        QTest::newRow("a unit name") << "google-chrome-updater.timer"
                                     << "Google";
        QTest::newRow("empty") << ""
                               << "";
    }
    void vendor()
    {
        QFETCH(QString, label);
        QFETCH(QString, vendor);
        QCOMPARE(LaunchItemScanner::vendor(label), vendor);
    }

    void readableNames_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("known prefix") << "com.google.keystone.agent"
                                      << ""
                                      << "Google Software Update"
                                      << "Keeps Google apps such as Chrome up to date.";
        // Two bundles are nested in the path. The last one, Foo Helper.app, wins over Foo.app and
        // over the x that the label would give.
        QTest::newRow("innermost app") << "org.other.x"
                                       << "/Applications/Foo.app/Contents/Foo Helper.app/Contents/MacOS/h"
                                       << "Foo Helper"
                                       << "";
        // With no known prefix and no app bundle, the first two parts are dropped and the rest is
        // the name.
        QTest::newRow("third part on") << "com.example.sync.agent"
                                       << ""
                                       << "sync.agent"
                                       << "";
        // Two parts leave nothing once the first two are dropped, so the label stays whole.
        QTest::newRow("short label") << "syncthing.service"
                                     << "/usr/bin/syncthing"
                                     << "syncthing.service"
                                     << "";
    }
    void readableNames()
    {
        QFETCH(QString, label);
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, explanation);
        const auto d = LaunchItemNames::describe(label, program.isEmpty() ? std::nullopt : std::optional(program));
        QCOMPARE(d.name, name);
        QCOMPARE(d.explanation.value_or(QString()), explanation);
    }

    void stateTexts_data()
    {
        QTest::addColumn<LaunchItem>("item");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("state");
        // Has a process id but isLoaded stays at its default, so the running text rests on the
        // process alone.
        LaunchItem running = item("a.service");
        running.processIdentifier = 10;
        running.footprintBytes = 120 * 1024 * 1024;
        LaunchItem disabledRunning = running;
        disabledRunning.isDisabled = true;
        LaunchItem noReading = item("a.service");
        noReading.processIdentifier = 10;
        noReading.isLoaded = true;
        LaunchItem waiting = item("a.timer");
        waiting.isLoaded = true;
        QTest::newRow("disabled wins over running") << disabledRunning << "disabled"
                                                    << "Disabled";
        QTest::newRow("running with footprint") << running << "running, 120 MiB"
                                                << "Running, 120 MiB";
        QTest::newRow("running without reading") << noReading << "running"
                                                 << "Running";
        QTest::newRow("waiting") << waiting << "loaded, wakes periodically"
                                 << "Waiting for its schedule";
        QTest::newRow("idle") << item("a.service") << "installed, not loaded"
                              << "Not loaded";
        // Its scope's title already says that it opens at login.
        QTest::newRow("autostart entry, not running") << item("a-updater.desktop", LaunchItem::Scope::autostart) << "not running"
                                                      << "Not running";
    }
    void stateTexts()
    {
        QFETCH(LaunchItem, item);
        QFETCH(QString, cost);
        QFETCH(QString, state);
        QCOMPARE(item.costDescription(), cost);
        QCOMPARE(item.stateLabel(), state);
    }

    // The whole scan over fixture folders, with the user's and the machine's
    // managers played by fakes.
    void scanJoinsLiveState()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        Folders f;
        const QByteArray unit = "[Service]\nExecStart=/usr/bin/x\n";
        f.tree.write("home/.config/systemd/user/syncthing.service", unit);
        f.tree.write("home/.config/systemd/user/off.service", unit);
        f.tree.write("etc/systemd/user/backup.timer", "[Timer]\nOnCalendar=daily\n");
        f.tree.write("etc/systemd/system/vpn.service", unit);
        f.tree.write("etc/systemd/system/off-daemon.service", unit);

        test::PrivateBus userBus;
        test::PrivateBus systemBus;
        test::FakeSystemd user(userBus.connect("manager"));
        test::FakeSystemd system(systemBus.connect("manager"));
        user.setUnit("syncthing.service", {"enabled", "active", "running", 1500, {}});
        // Turned off while still running: the scan has to report it as disabled although it has a
        // process.
        user.setUnit("off.service", {"disabled", "active", "running", 1600, {}});
        user.setUnit("backup.timer", {"enabled", "active", "waiting", 0, {}});
        // The user's manager knows a unit of the same name, disabled: it plays no part for a system unit.
        user.setUnit("off-daemon.service", {"disabled", "inactive", "dead", 0, {}});
        system.setUnit("vpn.service", {"enabled", "active", "running", 900, {}});
        system.setUnit("off-daemon.service", {"disabled", "inactive", "dead", 0, {}});

        // The footprints come from a function that returns bytes by process id. 300,000,000 /
        // 1,048,576 gives 286.1 MiB and 50,000,000 gives 47.7 MiB, the figures expected below.
        LaunchItemScanner::Sources sources {std::make_shared<LaunchControl>(SystemdManager(userBus.connect("client")),
                                                                            SystemdManager(systemBus.connect("client")), f.folders),
                                            [] {
                                                return QHash<int32_t, uint64_t> {{1500, 300'000'000}, {900, 50'000'000}};
                                            }};
        const QList<LaunchItem> items = LaunchItemScanner::scan(sources);
        QStringList seen;
        for (const LaunchItem& i : items)
            seen << i.label + " " + i.costDescription();
        // Items come folder by folder, the user's, every user's, then the machine's, and by name
        // within each. off-daemon.service is disabled in its own manager too, yet is shown as not
        // loaded: a system unit does not get the disabled mark from either manager.
        QCOMPARE(seen,
                 (QStringList {"off.service disabled", "syncthing.service running, 286.1 MiB",
                               "backup.timer loaded, wakes periodically", "off-daemon.service installed, not loaded",
                               "vpn.service running, 47.7 MiB"}));
        QCOMPARE(items.at(0).scope, LaunchItem::Scope::userAgent);
        QCOMPARE(items.at(2).scope, LaunchItem::Scope::globalAgent);
        QCOMPARE(items.at(4).scope, LaunchItem::Scope::daemon);
        QCOMPARE(items.at(4).processIdentifier, std::optional<int32_t>(900));
    }

    // Updaters among the autostart entries: the maker spelled as the entry
    // names itself, and on, with its footprint, while a process of this
    // session runs the entry's command. One started through a shell's
    // command line is not seen running: the shell left as the updater's
    // parent is not the updater.
    void autostartUpdaters()
    {
        test::FixtureTree tree;
        test::FakeProc proc(tree.path("fixture"));
        // A real file is needed, since canonicalFilePath() below returns an empty string for a
        // path that does not exist.
        const QString program = tree.write("opt/expressvpn/expressvpn-updater", "ELF");
        const auto entry = [&tree](const QString& file, const QString& name, const QString& exec, bool on,
                                   const QStringList& arguments) {
            return AutostartEntry {file, tree.path("home/.config/autostart/" + file), true, {}, name, exec, on, arguments};
        };
        // Four entries, three results: notes has no sign of an updater in its file, name or
        // command. The first has none in its name or file either and is recognised by its program,
        // expressvpn-updater.
        const QList<AutostartEntry> entries {
            entry("expressvpn.desktop", "ExpressVPN", program, true, {"--check"}),
            entry("nordvpn-updater.desktop", "NordVPN Updater", "/opt/nordvpn/nordvpn-updater", false, {}),
            entry("notes.desktop", "Notes", "notes", true, {}),
            entry("fooupdater.desktop", "Foo Updater", "sh", true, {"-c", "sleep 30; " + program})};
        test::FakeProcess running;
        running.pid = 4100;
        // /proc gives the resolved path of a running program, so the fixture needs links resolved
        // as well; sh in particular is often a link to another shell.
        running.executable = QFileInfo(program).canonicalFilePath();
        running.commandLine = {program, "--check"};
        proc.add(running);
        // Matches options.session below; a process of another session does not count for an entry.
        proc.writeFile(4100, "sessionid", "3");
        test::FakeProcess shell;
        shell.pid = 4200;
        shell.executable = QFileInfo(QStandardPaths::findExecutable("sh")).canonicalFilePath();
        // The updater's path appears here just as text inside an argument of sh; a search of the
        // whole command line would wrongly match it.
        shell.commandLine = {"sh", "-c", "sleep 30; " + program};
        proc.add(shell);
        proc.writeFile(4200, "sessionid", "3");
        CommandProcesses::Options options;
        options.roots = proc.roots();
        options.uid = 1000;
        options.session = 3;
        const CommandProcesses processes(options);

        // The shell gets a footprint as well, so a wrong match to process 4200 would show in the
        // third item.
        const QList<LaunchItem> items = LaunchItemScanner::autostartUpdaters(entries, &processes,
                                                                             {{4100, 12 * 1024 * 1024}, {4200, 100 * 1024}});
        QCOMPARE(items.size(), 3);
        // Spelled as in the entry's name; capitalising the file name would give Expressvpn.
        QCOMPARE(items.at(0).vendor, QString("ExpressVPN"));
        QVERIFY(items.at(0).isLoaded && !items.at(0).isDisabled);
        QCOMPARE(items.at(0).processIdentifier, std::optional<int32_t>(4100));
        QCOMPARE(items.at(0).stateLabel(), QString("Running, 12 MiB"));
        QCOMPARE(items.at(1).vendor, QString("NordVPN"));
        QVERIFY(!items.at(1).isLoaded && items.at(1).isDisabled && !items.at(1).processIdentifier);
        QCOMPARE(items.at(2).label, QString("fooupdater.desktop"));
        QVERIFY(!items.at(2).isLoaded && !items.at(2).processIdentifier && !items.at(2).footprintBytes);
    }
};

QTEST_GUILESS_MAIN(TestLaunchItemScanner)
#include "tst_LaunchItemScanner.moc"
