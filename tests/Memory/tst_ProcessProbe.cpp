/*
 * Builds fake process tables on disk, runs ProcessProbe over them and checks which processes end
 * up in which group, with what size, owner and name. Fixture holds the folder tree and the fake
 * /proc, and its sources() bundles a process table, an application reader and the user accounts
 * for the probe. SampledDesktop adds a store of remembered facts and a watch on opened files, so
 * that repeated samples can be checked for what they read. Tests write their processes and desktop
 * entries first and sample afterwards; the last one runs against the real machine.
 */
#include "Memory/ProcessProbe.h"
#include "Memory/SystemProcesses.h"

#include "FakeProc.h"
#include "FixtureTree.h"
#include "OpenedFiles.h"

#include <QtTest>

#include <unistd.h>

using namespace sprylo;
using test::FakeProc;
using test::FakeProcess;

namespace {

constexpr uint64_t MiB = 1024; // in the KiB that /proc speaks

// Places a unit under app.slice of the user's systemd instance and gives back the text of a cgroup
// file for it.
QByteArray appUnit(const QByteArray& unit)
{
    return FakeProc::userUnitCgroup(QStringLiteral("app.slice/") + QString::fromUtf8(unit));
}
// The scope name carries the desktop entry's id between its prefix and the pid, so it leads to
// org.example.Editor.desktop, which Fixture writes. The 1500 at its end is the pid the tests give
// the editor.
const QByteArray editorScope = appUnit("app-gnome-org.example.Editor-1500.scope");
const QByteArray session = "0::/user.slice/user-1000.slice/session-2.scope\n";
// A terminal's scope sits in app.slice like the editor's but matches no desktop entry, so the
// processes in it are not made an application by their placement.
const QByteArray shell = appUnit("vte-spawn-8c1f2a.scope");

// The tree is declared before the fake /proc because members are constructed in order of
// declaration and proc needs the tree's root. Swapping the two would hand FakeProc the root of a
// tree that does not exist yet.
struct Fixture {
    test::FixtureTree tree;
    FakeProc proc {tree.root()};

    Fixture()
    {
        tree.write(QStringLiteral("apps/org.example.Editor.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Editor\nIcon=org.example.Editor\n");
        tree.write(QStringLiteral("apps/firefox-esr.desktop"), "[Desktop Entry]\nType=Application\nName=Firefox ESR\n");
        // The account files let the probe tell people from system accounts and name another
        // person: uid 1001 comes back as "bob" in the tests below.
        proc.writeEtc(QStringLiteral("passwd"), FakeProc::debianPasswd());
        proc.writeEtc(QStringLiteral("login.defs"), FakeProc::debianLoginDefs());
    }
    void add(const FakeProcess& p) const { proc.add(p); }
    // Makes a new bundle at each call, so a test that calls it twice compares two independent
    // readings. It sets no shared facts; SampledDesktop adds those itself.
    ProcessProbe::Sources sources() const
    {
        auto entries = std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("apps"))});
        ProcessTable table(proc.roots());
        // The table goes both to the probe and into the reader, so both look at the same fake
        // /proc. 1000 is the uid the tests treat as the user's own; a group of 1001 is expected to
        // name its owner, a group of 1000 is not.
        return ProcessProbe::Sources {table, RunningApps::Reader {table, entries, 1000, QString()}, UserAccounts(proc.roots())};
    }
};

// Returns the first group of that name or nullptr. The pointer leads into the list passed in, so
// that list must outlive it; on a temporary list it is good only for a null check within the same
// statement.
const ProcessGroup* named(const QList<ProcessGroup>& groups, const QString& name)
{
    for (const auto& g : groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

// Keeps the order of the members, so comparisons against it also check the sorting: largest first
// within a sampled group.
QList<int32_t> memberPids(const QList<ProcessSample>& members)
{
    QList<int32_t> pids;
    for (const auto& m : members)
        pids << m.pid;
    return pids;
}

// A desktop sampled again and again: the editor in its scope, a program
// launched from its entry outside any unit, a shell's program, another
// person's process and root's. The machine is up 10,000 s, every start long
// past.
struct SampledDesktop : Fixture {
    // Counts from the first watch() on a process; what was opened before that is not seen.
    test::OpenedFiles opens;
    // Can call sources() here because the Fixture base is complete before the members are built.
    // The processes are only added later in the constructor, so the table has to read /proc when
    // it is sampled, not when it is made.
    ProcessProbe::Sources sampler = sources();

    SampledDesktop()
    {
        // One store of facts stays in the sampler for the life of the desktop. Without it nothing
        // would be carried from one sample to the next, and the checks that a later sample opens
        // only "status" would fail.
        sampler.facts = std::make_shared<RunningApps::Facts>();
        // The uptime is what a start time is measured against. The starts here are 5 to 50 ticks
        // after boot, so each of these processes counts as settled from the first sample on.
        proc.writeUptime(10000);
        // At 20 MiB the editor itself is below the floor, yet it gives its group the name and the
        // id 1500.
        add({.pid = 1500,
             .parentPid = 100,
             .name = QStringLiteral("editor"),
             .rssAnonKiB = 20 * MiB,
             .startTicks = 10,
             .cgroup = editorScope});
        add({.pid = 1520,
             .parentPid = 1500,
             .name = QStringLiteral("editor-renderer"),
             .rssAnonKiB = 400 * MiB,
             .startTicks = 20,
             .cgroup = editorScope});
        // The login session's cgroup names no application, so only the environment can. GLib puts
        // the pid of the launched process beside the entry's path because children inherit both
        // variables; here it is the process's own pid, 2000, so the entry counts for it.
        add({.pid = 2000,
             .parentPid = 100,
             .name = QStringLiteral("firefox-esr"),
             .rssAnonKiB = 300 * MiB,
             .startTicks = 30,
             .cgroup = session,
             .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + tree.path(QStringLiteral("apps/firefox-esr.desktop")).toUtf8(),
                             "GIO_LAUNCHED_DESKTOP_FILE_PID=2000"}});
        // Neither the cgroup nor the environment names an application, so this process ends up in
        // a group under its display name, Node.js.
        add({.pid = 2400,
             .parentPid = 1,
             .name = QStringLiteral("node"),
             .rssAnonKiB = 64 * MiB,
             .startTicks = 40,
             .cgroup = shell,
             .environment = {"LANG=C.UTF-8"}});
        // The environment is written although the probe must not open it: a read of another
        // person's "environ" would then show up in the list of opened files.
        add({.pid = 3000,
             .parentPid = 1,
             .name = QStringLiteral("java"),
             .rssAnonKiB = 200 * MiB,
             .uid = 1001,
             .startTicks = 50,
             .cgroup = "0::/user.slice/user-1001.slice/session-4.scope\n",
             .environment = {"LANG=C.UTF-8"}});
        add({.pid = 3100,
             .parentPid = 1,
             .name = QStringLiteral("Xorg"),
             .rssAnonKiB = 120 * MiB,
             .uid = 0,
             .startTicks = 5,
             .cgroup = "0::/system.slice/display-manager.service\n"});
    }
    // A failed QVERIFY returns from this helper only. The test is marked as failed, but its body
    // runs on after the call.
    void watch(int32_t pid) { QVERIFY(opens.watch(proc.procPath() + QLatin1Char('/') + QString::number(pid))); }
    // The files of one process opened since the last look, each at most once.
    QStringList opened(int32_t pid)
    {
        // Taking the counts also clears them, so each call reports only what the samples since the
        // previous call opened. Processes are counted apart, by their folder.
        const QHash<QString, int> counts = opens.takeIn(proc.procPath() + QLatin1Char('/') + QString::number(pid));
        QStringList files;
        // A file opened once is listed by its bare name and one opened twice as, say, "status 2
        // times". The comparison with plain names then fails and shows which file was read too
        // often.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            files << (it.value() == 1 ? it.key() : it.key() + QStringLiteral(" %1 times").arg(it.value()));
        // QHash has no fixed order, so the names are sorted before they are compared.
        files.sort();
        return files;
    }
    // The limit of 40 is far above the number of groups on this desktop, so no group is missing
    // because of it. The same sampler is passed each time, and with it the same facts.
    QList<ProcessGroup> sample() const { return ProcessProbe::sampleGroups(40, sampler); }
};

// Does not sort, so callers must give the names in alphabetical order to match opened().
QStringList files(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return list;
}

// Gives each group as its name and id, such as "Editor 1500", in list order. One comparison thus
// checks the names, the process each group is identified by, and the order by size.
QStringList groupNames(const QList<ProcessGroup>& groups)
{
    QStringList names;
    for (const auto& g : groups)
        names << g.name + QLatin1Char(' ') + QString::number(g.id);
    return names;
}

} // namespace

// QtTest runs each private slot as a test, and calls the slot with the same name plus "_data"
// first to fill in its rows. A data slot that is renamed without its test leaves the test without
// rows to fetch.
class TestProcessProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the rule: the first word is looked up without regard to case or a version
    // number, and a known one gives the shown name. A name whose first word is not known stays
    // whole, and one with no word in it comes back unchanged.
    void displayNames_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("shown");
        QTest::newRow("python version") << QStringLiteral("Python3.12") << QStringLiteral("Python");
        QTest::newRow("first word") << QStringLiteral("node server.js") << QStringLiteral("Node.js");
        QTest::newRow("leading and repeated spaces") << QStringLiteral("  yarn   install") << QStringLiteral("Yarn");
        QTest::newRow("case of the word") << QStringLiteral("PHP-FPM") << QStringLiteral("PHP-FPM");
        QTest::newRow("upper-case word") << QStringLiteral("JAVA") << QStringLiteral("Java");
        QTest::newRow("whole name kept") << QStringLiteral("Code Helper (Renderer)") << QStringLiteral("Code Helper (Renderer)");
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("   ");
    }
    void displayNames()
    {
        QFETCH(QString, process);
        QTEST(ProcessProbe::displayName(process), "shown");
    }

    // Both sides of each border are listed: /usr/local is the user's although it lies under /usr,
    // "/usr" without anything below it does not count, the case of letters matters, and a bin
    // folder inside a home is not a system folder.
    void systemPaths()
    {
        const QList<QPair<QString, bool>> cases {
            {QStringLiteral("/usr/local/bin/node"), false},
            {QStringLiteral("/usr/libexec/tracker-miner-fs-3"), true},
            {QStringLiteral("/Library/Apple/x"), true},
            {QStringLiteral("/System/Library/CoreServices/Finder"), true},
            {QStringLiteral("/sbin/init"), true},
            {QStringLiteral("/opt/google/chrome/chrome"), false},
            {QStringLiteral("/usr"), false},
            {QStringLiteral("/USR/bin/x"), false},
            {QStringLiteral("/home/me/bin/tool"), false},
        };
        // The path is the failure message, since the loop would otherwise not tell which case
        // failed.
        for (const auto& [path, system] : cases)
            QVERIFY2(ProcessProbe::isSystemPath(path) == system, qPrintable(path));
    }

    void groupsUnderTheirApplications()
    {
        Fixture f;
        // The editor (20 MiB) in its scope, a 500 MiB helper it started, a
        // double-forked helper of its scope, and a language server started
        // through a 10 MiB wrapper outside the scope.
        f.add({.pid = 1500,
               .parentPid = 100,
               .name = QStringLiteral("editor"),
               .rssAnonKiB = 20 * MiB,
               .startTicks = 10,
               .cgroup = editorScope});
        // Swap counts toward the footprint: 400 MiB resident and 100 MiB swapped make the 500 MiB
        // that put this helper ahead of the 40 MiB one.
        f.add({.pid = 1520,
               .parentPid = 1500,
               .name = QStringLiteral("editor-renderer"),
               .rssAnonKiB = 400 * MiB,
               .swapKiB = 100 * MiB,
               .startTicks = 20,
               .cgroup = editorScope});
        // Its parent is pid 1, so the parent link says nothing about the editor; only the shared
        // scope ties it to the application.
        f.add({.pid = 1530,
               .parentPid = 1,
               .name = QStringLiteral("editor-crashpad"),
               .rssAnonKiB = 40 * MiB,
               .startTicks = 30,
               .cgroup = editorScope});
        f.add(
            {.pid = 1555, .parentPid = 1500, .name = QStringLiteral("sh"), .rssAnonKiB = 10 * MiB, .startTicks = 40, .cgroup = shell});
        // Its parent is the wrapper and its scope is the shell's, so the sample shows it as a
        // group of its own. processes() follows the chain 1560, 1555, 1500 further up and credits
        // it to the editor.
        f.add({.pid = 1560,
               .parentPid = 1555,
               .name = QStringLiteral("rust-analyzer"),
               .rssAnonKiB = 100 * MiB,
               .startTicks = 50,
               .cgroup = shell});
        // Processes without an application.
        f.add({.pid = 2001, .parentPid = 1, .name = QStringLiteral("node"), .rssAnonKiB = 40 * MiB, .cgroup = shell});
        f.add({.pid = 2002, .parentPid = 1, .name = QStringLiteral("node"), .rssAnonKiB = 50 * MiB, .cgroup = shell});
        // 30 MiB is under the floor of 32 MiB, so this one is left out and the merged group has
        // two members: 40 + 50 = 90 MiB.
        f.add({.pid = 2003, .parentPid = 1, .name = QStringLiteral("node"), .rssAnonKiB = 30 * MiB, .cgroup = shell});
        f.add({.pid = 2100,
               .parentPid = 1,
               .name = QStringLiteral("gnome-shell"),
               .rssAnonKiB = 300 * MiB,
               .cgroup = FakeProc::userUnitCgroup(QStringLiteral("session.slice/org.gnome.Shell@x11.service"))});
        f.add({.pid = 2200,
               .parentPid = 1,
               .name = QStringLiteral("Xorg"),
               .rssAnonKiB = 120 * MiB,
               .uid = 0,
               .cgroup = "0::/system.slice/display-manager.service\n"});
        // The scope names an application for which this fixture has no desktop entry, so the group
        // keeps the process's name. The executable lies in a system folder on purpose, to show
        // that the folder does not decide.
        f.add({.pid = 2300,
               .parentPid = 1,
               .name = QStringLiteral("agent"),
               .rssAnonKiB = 60 * MiB,
               .startTicks = 60,
               .cgroup = appUnit("app-org.example.Agent@autostart.service"),
               .executable = QStringLiteral("/usr/libexec/agent")});
        f.add({.pid = 2400, .parentPid = 1, .name = QStringLiteral("plain"), .rssAnonKiB = 32 * MiB, .cgroup = session});
        // One KiB less than "plain" above. The pair shows that the floor is inclusive: 32768 KiB
        // is listed and 32767 KiB is not.
        f.add({.pid = 2401, .parentPid = 1, .name = QStringLiteral("under"), .rssAnonKiB = 32 * MiB - 1, .cgroup = session});
        // A zombie has ended and holds no memory of its own; it must not appear in the footprints
        // checked further down.
        f.add({.pid = 2500, .parentPid = 1, .name = QStringLiteral("defunct"), .state = 'Z', .cgroup = session});

        const auto groups = ProcessProbe::sampleGroups(40, f.sources());
        QStringList names;
        for (const auto& g : groups)
            names << g.name;
        // The order is by footprint, largest first: 540, 300, 120, 100, 90, 60 and 32 MiB.
        QCOMPARE(names,
                 (QStringList {QStringLiteral("Editor"), QStringLiteral("gnome-shell"), QStringLiteral("Xorg"),
                               QStringLiteral("rust-analyzer"), QStringLiteral("Node.js"), QStringLiteral("agent"),
                               QStringLiteral("plain")}));

        const ProcessGroup* editor = named(groups, QStringLiteral("Editor"));
        // The group is identified by the application's own process even though that process is too
        // small to be among the members. Acting on the group by its id therefore reaches the
        // editor, not a helper.
        QCOMPARE(editor->id, 1500);
        QVERIFY(editor->isApplication && !editor->isPartOfMacOS);
        QCOMPARE(editor->bundleIdentifier, std::optional<QString>(QStringLiteral("org.example.Editor")));
        QCOMPARE(editor->icon, std::optional<QString>(QStringLiteral("org.example.Editor")));
        // The 20 MiB application itself is below the floor and not counted,
        // but its helpers are: the renderer through its parent, the
        // double-forked one through the scope.
        QCOMPARE(memberPids(editor->members), (QList<int32_t> {1520, 1530}));
        // 400 + 100 MiB of the renderer and 40 MiB of the double-forked helper; the editor's own
        // 20 MiB is not in the sum.
        QCOMPARE(editor->footprintBytes, uint64_t(540) * 1024 * 1024);

        const ProcessGroup* node = named(groups, QStringLiteral("Node.js"));
        // A group without an application takes the id of its largest member, 2002 with 50 MiB, not
        // the lowest pid or the first one read.
        QCOMPARE(node->id, 2002);
        QCOMPARE(node->footprintBytes, uint64_t(90) * 1024 * 1024);
        QCOMPARE(memberPids(node->members), (QList<int32_t> {2002, 2001}));
        QVERIFY(!node->isApplication && !node->icon && !node->bundleIdentifier && !node->isPartOfMacOS);

        QVERIFY(named(groups, QStringLiteral("gnome-shell"))->isPartOfMacOS); // the desktop's own service
        QVERIFY(named(groups, QStringLiteral("Xorg"))->isPartOfMacOS);        // root's
        QVERIFY(!named(groups, QStringLiteral("rust-analyzer"))->isPartOfMacOS);
        // An application without an entry of its own, in a system folder, is
        // still the user's.
        QVERIFY(named(groups, QStringLiteral("agent"))->isApplication);
        QVERIFY(!named(groups, QStringLiteral("agent"))->isPartOfMacOS);
        QVERIFY(!named(groups, QStringLiteral("plain"))->isPartOfMacOS);
        QCOMPARE(named(groups, QStringLiteral("plain"))->footprintBytes, ProcessProbe::footprintFloor);

        // The limit cuts after sorting, so a limit of 2 keeps the editor and gnome-shell.
        QCOMPARE(ProcessProbe::sampleGroups(2, f.sources()).size(), 2);
        QCOMPARE(ProcessProbe::sampleGroups(2, f.sources()).at(1).name, QStringLiteral("gnome-shell"));

        // Every process the editor owns, however small, through the whole chain.
        const auto owned = ProcessProbe::processes({1500, 2001}, f.sources());
        QCOMPARE(memberPids(owned.value(1500)), (QList<int32_t> {1500, 1520, 1530, 1555, 1560}));
        // A sample's footprint is in bytes while the fake /proc is given KiB, hence the extra
        // factor: 10 * 1024 * 1024 = 10485760.
        QCOMPARE(owned.value(1500).at(3), (ProcessSample {1555, 1500, QStringLiteral("sh"), 10 * MiB * 1024}));
        // 2001 owns only itself here: the other node processes share its group in the list but are
        // neither its children nor part of an application with it.
        QCOMPARE(memberPids(owned.value(2001)), QList<int32_t> {2001});
        QVERIFY(!owned.contains(2500));
        QVERIFY(ProcessProbe::processes({}, f.sources()).isEmpty());

        // This map has no floor: the 10 MiB wrapper is in it although sampleGroups() drops it.
        const auto footprints = ProcessProbe::footprintsByPid(f.sources());
        QCOMPARE(footprints.value(1555), uint64_t(10) * 1024 * 1024);
        QVERIFY(!footprints.contains(2500));
        QCOMPARE(ProcessProbe::processName(2100, f.sources()), QStringLiteral("gnome-shell"));
        // A pid with no process still gets a text that can be shown, built from the number.
        QCOMPARE(ProcessProbe::processName(9999, f.sources()), QStringLiteral("PID 9999"));
    }

    // The counterpart of "agent" in the previous test: now the application has a desktop entry,
    // and the result must be the same, an application that is not the system's.
    void regularApplicationInASystemFolderCanBeQuit()
    {
        Fixture f;
        f.tree.write(QStringLiteral("apps/org.example.Agent.desktop"), "[Desktop Entry]\nType=Application\nName=Agent\n");
        f.add({.pid = 2300,
               .parentPid = 1,
               .name = QStringLiteral("agent"),
               .rssAnonKiB = 60 * MiB,
               .cgroup = appUnit("app-org.example.Agent@autostart.service"),
               .executable = QStringLiteral("/usr/libexec/agent")});
        const auto groups = ProcessProbe::sampleGroups(12, f.sources());
        QCOMPARE(groups.size(), 1);
        QVERIFY(groups.first().isApplication && !groups.first().isPartOfMacOS);
    }

    // A session started without application scopes (startx, i3, Openbox):
    // what the user runs is theirs wherever its program lives; root's and the
    // system accounts' processes and the desktop's own components are the
    // system's.
    void aSessionWithoutScopesKeepsTheUsersProgramsTheirs_data()
    {
        QTest::addColumn<QByteArray>("cgroup"); // the user's processes' placement
        QTest::newRow("login session, no application scopes") << session;
        QTest::newRow("no systemd at all") << QByteArray("0::/\n");
    }
    void aSessionWithoutScopesKeepsTheUsersProgramsTheirs()
    {
        QFETCH(QByteArray, cgroup);
        Fixture f;
        // The Exec line matters as well as the file's name: both carry the program
        // display-im6.q16, the name the window reports further down.
        f.tree.write(QStringLiteral("apps/display-im6.q16.desktop"),
                     "[Desktop Entry]\nType=Application\nName=ImageMagick (color depth=q16)\nExec=display-im6.q16 %f\n");
        // At 4 MiB the window manager and the shell below are under the floor. They are there to
        // give the programs a realistic chain of parents and form no groups themselves.
        f.add({.pid = 900,
               .parentPid = 1,
               .name = QStringLiteral("openbox"),
               .rssAnonKiB = 4 * MiB,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/openbox")});
        f.add({.pid = 950,
               .parentPid = 900,
               .name = QStringLiteral("bash"),
               .rssAnonKiB = 4 * MiB,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/bash")});
        f.add({.pid = 1000,
               .parentPid = 950,
               .name = QStringLiteral("python3"),
               .rssAnonKiB = 450 * MiB,
               .startTicks = 50,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/python3.11"),
               .commandLine = {QStringLiteral("python3"), QStringLiteral("train.py")}});
        f.add({.pid = 1100,
               .parentPid = 950,
               .name = QStringLiteral("display-im6.q16"),
               .rssAnonKiB = 180 * MiB,
               .startTicks = 60,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/display-im6.q16")});
        f.add({.pid = 1200,
               .parentPid = 900,
               .name = QStringLiteral("tint2"),
               .rssAnonKiB = 40 * MiB,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/tint2")});
        f.add({.pid = 1300,
               .parentPid = 1,
               .name = QStringLiteral("pipewire"),
               .rssAnonKiB = 40 * MiB,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/bin/pipewire")});
        f.add({.pid = 400,
               .parentPid = 1,
               .name = QStringLiteral("Xorg"),
               .rssAnonKiB = 90 * MiB,
               .uid = 0,
               .cgroup = cgroup,
               .executable = QStringLiteral("/usr/lib/xorg/Xorg")});
        f.add({.pid = 500, .parentPid = 1, .name = QStringLiteral("colord"), .rssAnonKiB = 40 * MiB, .uid = 112, .cgroup = cgroup});

        // A copy that is not const, because the second half of the test sets its list of windows
        // and samples again.
        ProcessProbe::Sources sources = f.sources();
        const auto groups = ProcessProbe::sampleGroups(40, sources);
        const ProcessGroup* python = named(groups, QStringLiteral("Python"));
        QVERIFY(python && !python->isApplication && !python->isPartOfMacOS);
        QCOMPARE(python->footprintBytes, uint64_t(450) * 1024 * 1024);
        // Without windows there is nothing to tie this process to its entry, so it is listed under
        // the process name. Compare the second sample below, where the same process carries the
        // entry's name.
        QVERIFY(!named(groups, QStringLiteral("display-im6.q16"))->isPartOfMacOS);
        QVERIFY(!named(groups, QStringLiteral("tint2"))->isPartOfMacOS);
        QVERIFY(named(groups, QStringLiteral("pipewire"))->isPartOfMacOS); // the desktop's own component
        QVERIFY(named(groups, QStringLiteral("Xorg"))->isPartOfMacOS);     // root's
        QVERIFY(named(groups, QStringLiteral("colord"))->isPartOfMacOS);   // a system user's

        // The ImageMagick window names its application by its program: the
        // process is an application there, with its entry's name, and the
        // one-click fix can see it.
        sources.apps.windows = WindowOwners::fixed({{1100, QStringLiteral("display-im6.q16"), QStringLiteral("Display-im6.q16")},
                                                    {1000, QStringLiteral("python3"), QStringLiteral("Python3")}});
        const RunningApps::Snapshot apps = sources.apps.read();
        QCOMPARE(apps.apps.size(), 1);
        QCOMPARE(apps.apps.first().pid, 1100);
        // The snapshot records how an application was recognised. Here it must be the window,
        // since neither the placement nor an environment variable gives one.
        QCOMPARE(apps.apps.first().source, RunningApp::Source::window);
        QCOMPARE(apps.apps.first().name, std::optional(QStringLiteral("ImageMagick (color depth=q16)")));
        const auto withWindows = ProcessProbe::sampleGroups(40, sources);
        const ProcessGroup* imagemagick = named(withWindows, QStringLiteral("ImageMagick (color depth=q16)"));
        QVERIFY(imagemagick && imagemagick->isApplication && !imagemagick->isPartOfMacOS);
        // A script's window names no application: interpreters start many.
        QVERIFY(named(withWindows, QStringLiteral("Python")));
    }

    // Another person (a second login, a shared build machine) runs a program
    // of the same name: each user's processes stay in a group of their own,
    // and the other person's is theirs, not the system's.
    void processesOfDifferentUsersAreNeverMerged()
    {
        Fixture f;
        // The two processes of uid 1000 merge to 200 + 40 = 240 MiB. Were the 300 MiB process of
        // uid 1001 merged in as well, there would be one group of 540 MiB.
        f.add(
            {.pid = 3100, .parentPid = 1, .name = QStringLiteral("python3"), .rssAnonKiB = 200 * MiB, .uid = 1000, .cgroup = session});
        f.add(
            {.pid = 3101, .parentPid = 1, .name = QStringLiteral("python3"), .rssAnonKiB = 40 * MiB, .uid = 1000, .cgroup = session});
        f.add({.pid = 3200,
               .parentPid = 1,
               .name = QStringLiteral("python3"),
               .rssAnonKiB = 300 * MiB,
               .uid = 1001,
               .startTicks = 7700,
               .cgroup = "0::/user.slice/user-1001.slice/session-7.scope\n"});
        const auto groups = ProcessProbe::sampleGroups(12, f.sources());
        QCOMPARE(groups.size(), 2);
        // The other person's group comes first because its 300 MiB exceed the user's 240 MiB.
        const ProcessGroup& theirs = groups.at(0);
        const ProcessGroup& mine = groups.at(1);
        QCOMPARE(theirs.name, QStringLiteral("Python"));
        QCOMPARE(memberPids(theirs.members), QList<int32_t> {3200});
        QVERIFY(!theirs.isPartOfMacOS);
        QCOMPARE(theirs.otherUser, std::optional<QString>("bob"));
        // The owner's uid is set on each of the two groups, while the name in otherUser is set
        // only when the owner is somebody else.
        QCOMPARE(theirs.ownerUid, std::optional<uint32_t>(1001));
        // The start time beside the pid identifies the process: a pid can be used again, but not
        // with the same start.
        QCOMPARE(theirs.startTicks, std::optional<uint64_t>(7700));
        QCOMPARE(mine.name, QStringLiteral("Python"));
        QCOMPARE(memberPids(mine.members), (QList<int32_t> {3100, 3101}));
        QCOMPARE(mine.footprintBytes, uint64_t(240) * 1024 * 1024);
        QVERIFY(!mine.isPartOfMacOS);
        QCOMPARE(mine.otherUser, std::nullopt);
        QCOMPARE(mine.ownerUid, std::optional<uint32_t>(1000));
    }

    // Whose a process of another user is: the system's (root, the system
    // accounts, also those in the people's range that cannot log in), or a
    // person's, named from /etc/passwd. Another person's desktop is theirs
    // too, not the user's own desktop component.
    void whoseOtherUsersProcessesAre_data()
    {
        // A row whose last column is set expects a person: the name from the passwd file if there
        // is one, or "uid" and the number, as for 1500. Uid 1002 lies among people's numbers but
        // has a nologin shell, which makes it the system's.
        QTest::addColumn<uint32_t>("uid");
        QTest::addColumn<QString>("process");
        QTest::addColumn<bool>("system");
        QTest::addColumn<std::optional<QString>>("otherUser");
        using U = std::optional<QString>;
        QTest::newRow("root's display server") << 0u << "Xorg" << true << U();
        QTest::newRow("a daemon's account") << 112u << "colord" << true << U();
        QTest::newRow("the login screen's shell") << 117u << "gnome-shell" << true << U();
        QTest::newRow("a service account in the range, nologin") << 1002u << "java" << true << U();
        QTest::newRow("another person's script") << 1001u << "python3" << false << U("bob");
        QTest::newRow("another person's desktop") << 1001u << "gnome-shell" << false << U("bob");
        QTest::newRow("a person /etc/passwd does not name") << 1500u << "cc1plus" << false << U("uid 1500");
        QTest::newRow("nobody") << 65534u << "dnsmasq" << true << U();
    }
    void whoseOtherUsersProcessesAre()
    {
        QFETCH(uint32_t, uid);
        QFETCH(QString, process);
        QFETCH(bool, system);
        QFETCH(std::optional<QString>, otherUser);
        Fixture f;
        // Replaces the passwd file the Fixture constructor wrote, with one account added. It has
        // to happen before sources(), which builds the accounts from these files.
        f.proc.writeEtc(QStringLiteral("passwd"),
                        FakeProc::debianPasswd() + "buildbot:x:1002:1002::/var/lib/buildbot:/usr/sbin/nologin\n");
        // The process is placed in a user slice whatever its uid, root's too. The verdict
        // therefore has to come from the uid and the account files, not from a place under
        // system.slice.
        f.add({.pid = 4000,
               .parentPid = 1,
               .name = process,
               .rssAnonKiB = 300 * MiB,
               .uid = uid,
               .cgroup = "0::/user.slice/user-" + QByteArray::number(uid) + ".slice/session-7.scope\n"});
        const auto groups = ProcessProbe::sampleGroups(12, f.sources());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().isPartOfMacOS, system);
        QCOMPARE(groups.first().otherUser, otherUser);
    }

    // The workers have 40 to 69 MiB, all above the floor, so only the limit shortens the list. The
    // twelve largest are 69 down to 58 MiB, that is worker-29 down to worker-18.
    void limitKeepsTheLargest()
    {
        Fixture f;
        for (int i = 0; i < 30; ++i)
            f.add({.pid = 100 + i,
                   .name = QStringLiteral("worker-%1").arg(i),
                   .rssAnonKiB = uint64_t(40 + i) * MiB,
                   .cgroup = session});
        const auto groups = ProcessProbe::sampleGroups(12, f.sources());
        QCOMPARE(groups.size(), 12);
        QCOMPARE(groups.first().name, QStringLiteral("worker-29"));
        QCOMPARE(groups.last().name, QStringLiteral("worker-18"));
    }

    // With no process folder at the root, each query gives an empty result instead of failing. The
    // reader also gets no desktop entries, and the accounts are left at their default.
    void unreadableProcessTable()
    {
        test::FixtureTree tree;
        ProcessTable table(SystemRoots::under(tree.path(QStringLiteral("none"))));
        const ProcessProbe::Sources sources {table, RunningApps::Reader {table, nullptr, 1000, QString()}};
        QVERIFY(ProcessProbe::sampleGroups(12, sources).isEmpty());
        QVERIFY(ProcessProbe::processes({1}, sources).isEmpty());
        QVERIFY(ProcessProbe::footprintsByPid(sources).isEmpty());
    }

    void mergingKeepsApplicationsApart()
    {
        // Makes a group with one member of the same size and a common owner, so that whether the
        // groups merge does not depend on different users.
        auto group = [](int32_t id, const QString& name, uint64_t bytes, bool app) {
            ProcessGroup g;
            g.id = id;
            g.name = name;
            g.footprintBytes = bytes;
            g.members = {ProcessSample {id, 1, name, bytes}};
            g.isApplication = app;
            g.ownerUid = 1000;
            return g;
        };
        // Groups without members have no largest process to take an id from, so this pair shows
        // the fallback.
        auto noMembers = group(9, QStringLiteral("ghost"), 5, false);
        noMembers.members.clear();
        auto noMembers2 = group(8, QStringLiteral("ghost"), 6, false);
        noMembers2.members.clear();
        auto sysNode = group(3, QStringLiteral("node"), 30, false);
        sysNode.isPartOfMacOS = true;
        const auto merged = ProcessProbe::mergingProcessesWithoutApps({group(1, QStringLiteral("node"), 10, true),
                                                                       group(2, QStringLiteral("node"), 20, false), sysNode,
                                                                       noMembers, noMembers2});
        // Five groups become three, in the order in which each first appeared: the application,
        // the merged node processes, the ghosts. Merging does not sort by size, as 10, 50 and 11
        // show.
        QCOMPARE(merged.size(), 3);
        QVERIFY(merged[0].isApplication && merged[0].id == 1);
        // 20 + 30 = 50, and the id is that of the larger process, 3. The merged group counts as
        // the system's although process 2 was not marked so.
        QCOMPARE(merged[1].id, 3);
        QCOMPARE(merged[1].footprintBytes, uint64_t(50));
        QVERIFY(merged[1].isPartOfMacOS);
        QCOMPARE(merged[2].id, 9); // no members: the first group's id
        QCOMPARE(merged[2].footprintBytes, uint64_t(11));
    }

    // The texts under the desktop's own processes, found by the name the
    // process list shows; macOS's process names find nothing.
    void systemTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isApplication");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        const QString reopens = QStringLiteral("The system reopens it straight away if it quits.");
        QTest::newRow("compositor") << "gnome-shell" << false << "The GNOME desktop: the top bar"
                                    << "";
        QTest::newRow("display server") << "Xorg" << false << "The X display server"
                                        << "";
        QTest::newRow("panel reopened") << "xfce4-panel" << false << "Xfce’s panels" << reopens;
        QTest::newRow("sound on demand") << "pipewire" << false << "PipeWire, which plays"
                                         << "The system starts it again as soon as a program needs it.";
        QTest::newRow("indexer, cut by the kernel") << "tracker-miner-f" << false << "GNOME’s file search indexing, keeping"
                                                    << "";
        QTest::newRow("journal, cut by the kernel") << "systemd-journal" << false << "Collects the system’s log"
                                                    << "";
        QTest::newRow("updates, cut by the kernel") << "unattended-upgr" << false << "Installing security updates"
                                                    << "";
        QTest::newRow("gsd, cut by the kernel") << "gsd-housekeepin" << false << "Warns when the disk"
                                                << "";
        QTest::newRow("an application is never explained by its name") << "gnome-shell" << true << ""
                                                                       << "";
        QTest::newRow("a file manager quits like any app") << "nautilus" << true << ""
                                                           << "";
        QTest::newRow("longer than the kernel keeps, not cut") << "tracker-miner-fs" << false << ""
                                                               << "";
        QTest::newRow("WindowServer") << "WindowServer" << false << ""
                                      << "";
        QTest::newRow("kernel_task") << "kernel_task" << false << ""
                                     << "";
        QTest::newRow("mds") << "mds" << false << ""
                             << "";
        QTest::newRow("coreaudiod") << "coreaudiod" << false << ""
                                    << "";
    }
    void systemTexts()
    {
        QFETCH(QString, name);
        QFETCH(bool, isApplication);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        ProcessGroup group;
        group.name = name;
        group.isApplication = isApplication;
        // Applications get an identifier as a real sample would give them, so the rows check that
        // a group marked as an application gets no text even when its name is in the table.
        if (isApplication)
            group.bundleIdentifier = name == QLatin1String("nautilus") ? QStringLiteral("org.gnome.Nautilus") : name;
        const std::optional<QString> text = SystemProcesses::text(group);
        // A row that gives no beginning expects no text at all. The return keeps the checks below
        // from reading an empty optional.
        if (begins.isEmpty()) {
            QVERIFY2(!text, qPrintable(text.value_or(QString())));
            return;
        }
        QVERIFY(text);
        QVERIFY2(text->startsWith(begins), qPrintable(*text));
        QVERIFY2(text->endsWith(ends), qPrintable(*text));
    }

    void systemTextTable()
    {
        const auto& table = SystemProcesses::explanations();
        // Two names that share their first 15 characters must carry the same text. The cut name
        // can find only one, and the comparison would fail for the other.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            // Each text must be a full sentence and use the typographic apostrophe, as in
            // "Xfce’s". The key is the message, so a failure names the entry to correct.
            QVERIFY2(it.value().endsWith(QLatin1Char('.')) && !it.value().contains(QLatin1Char('\'')), qPrintable(it.key()));
            // A name cut by the kernel finds its own text, whatever else shares the cut.
            QCOMPARE(SystemProcesses::explanation(it.key().left(15)), it.value());
        }
        // The list of processes macOS starts again has no entries here; the texts above say for
        // themselves whether something comes back.
        QVERIFY(SystemProcesses::relaunchedByMacOS().isEmpty());
    }

    // Sampled again and again, a process is read for what changes (its
    // status); its start, where it sits and how it was started are read once
    // in its life (another person's start only as a group's owner), and
    // another person's environment never.
    void aSampleReadsWhatChanges()
    {
        SampledDesktop d;
        const QList<int32_t> pids {1500, 1520, 2000, 2400, 3000, 3100};
        for (const int32_t pid : pids)
            d.watch(pid);
        // In order of size: 400, 300, 200, 120 and 64 MiB. The editor's figure is its renderer
        // alone.
        const QStringList expected {QStringLiteral("Editor 1500"), QStringLiteral("Firefox ESR 2000"),
                                    QStringLiteral("Java 3000"), QStringLiteral("Xorg 3100"), QStringLiteral("Node.js 2400")};

        QCOMPARE(groupNames(d.sample()), expected);
        // The scope already names the editor, so the environment is not opened. Firefox and node
        // below sit in cgroups that name no application, and there "environ" is the next place to
        // look.
        QCOMPARE(d.opened(1500), files({"cgroup", "stat", "status"}));
        QCOMPARE(d.opened(1520), files({"cgroup", "stat", "status"}));
        QCOMPARE(d.opened(2000), files({"cgroup", "environ", "stat", "status"}));
        QCOMPARE(d.opened(2400), files({"cgroup", "environ", "stat", "status"}));
        QCOMPARE(d.opened(3000), files({"stat", "status"})); // its start, as the group's owner
        QCOMPARE(d.opened(3100), files({"stat", "status"}));

        // Two rounds, since one could pass by chance of the first sample's leftovers; from the
        // second sample on the reading must stay this small.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(groupNames(d.sample()), expected);
            // The pid is put in front of both sides so that a failed comparison tells which
            // process it was.
            for (const int32_t pid : {1500, 1520, 2000, 2400})
                QCOMPARE(d.opened(pid).join(QLatin1Char(',')).prepend(QString::number(pid) + QLatin1Char(' ')),
                         QString::number(pid) + QStringLiteral(" status"));
            // Another person's start is not remembered, so "stat" is read in each sample for as
            // long as the process owns a group.
            QCOMPARE(d.opened(3000), files({"stat", "status"}));
        }

        // A new process gets its one look, and then is read as the others.
        d.add({.pid = 2500,
               .parentPid = 1,
               .name = QStringLiteral("node"),
               .rssAnonKiB = 64 * MiB,
               .startTicks = 60,
               .cgroup = shell,
               .environment = {"LANG=C.UTF-8"}});
        d.watch(2500);
        // Only the files it opens are of interest here, so the groups are dropped.
        d.sample();
        QCOMPARE(d.opened(2500), files({"cgroup", "environ", "stat", "status"}));
        QCOMPARE(d.opened(2400), files({"status"}));
        d.sample();
        QCOMPARE(d.opened(2500), files({"status"}));

        // One that ended is forgotten: its pid, used again, is a new process.
        d.proc.remove(2500);
        // The facts are pruned during a sample, not when the process ends, so one sample has to
        // run before the entry can be gone.
        d.sample();
        QVERIFY(!d.sampler.facts->byPid.contains(2500));
    }

    // A build beside the desktop: its small processes that live a second
    // or two are read for their status alone, unless one of them is the
    // parent of a process large enough to be sampled; one that lives on is
    // looked at once it has settled, and then as the others.
    void aBuildsShortLivedProcessesAreReadForTheirStatus()
    {
        SampledDesktop d;
        d.sample();
        const auto ticks = uint64_t(ProcessTable::ticksPerSecond());
        // Started at 9,999 s with the machine up 10,000 s, so it is one second old. At 2 MiB it is
        // also far below the floor.
        const FakeProcess make {.pid = 2600,
                                .parentPid = 2400,
                                .name = QStringLiteral("make"),
                                .rssAnonKiB = 2 * MiB,
                                .startTicks = 9999 * ticks,
                                .cgroup = shell,
                                .environment = {"LANG=C.UTF-8"}};
        // Copies keep the start, cgroup and environment of make. The shell differs from it only in
        // having no large child, and the compiler in its size, so these alone explain what is
        // read.
        FakeProcess shellOfMake = make;
        shellOfMake.pid = 2610;
        shellOfMake.parentPid = 2600;
        shellOfMake.name = QStringLiteral("sh");
        FakeProcess compiler = make;
        compiler.pid = 2620;
        compiler.parentPid = 2600;
        compiler.name = QStringLiteral("cc1plus");
        compiler.rssAnonKiB = 300 * MiB;
        for (const FakeProcess& p : {make, shellOfMake, compiler}) {
            d.add(p);
            d.watch(p.pid);
        }

        QVERIFY(named(d.sample(), QStringLiteral("cc1plus")));
        // "stat" holds the start, which is how the shell is known to be young. Its cgroup and
        // environment are left alone until it has settled.
        QCOMPARE(d.opened(2610), files({"stat", "status"}));
        // At 300 MiB the compiler is sampled, so its age does not spare it: where it belongs has
        // to be known at once.
        QCOMPARE(d.opened(2620), files({"cgroup", "environ", "stat", "status"}));
        QCOMPARE(d.opened(2600), files({"cgroup", "environ", "stat", "status"})); // the compiler's parent

        // Ten more seconds make the processes 11 s old without changing their starts. That is
        // settled, so the shell gets its one full look, and the sample after it reads only the
        // status.
        d.proc.writeUptime(10010);
        d.sample();
        QCOMPARE(d.opened(2610), files({"cgroup", "environ", "stat", "status"}));
        d.sample();
        QCOMPARE(d.opened(2610), files({"status"}));
    }

    // What a process showed is taken again only while it is the same
    // settled process: a pid used again, a process that ran another program,
    // and one that started a moment ago (a desktop moves what it launched
    // into the application's scope just after the start) are read anew.
    void aChangedProcessIsReadAnew_data()
    {
        QTest::addColumn<bool>("sameEntry"); // the process ran another program
        QTest::addColumn<QString>("name");
        QTest::addColumn<qulonglong>("start");
        QTest::addColumn<bool>("readOnce");
        // Up 10,000 s: a start of 9,999 s is a second ago.
        const auto ticks = qulonglong(ProcessTable::ticksPerSecond());
        // At 100 ticks a second this start is 9,000 s after boot, 1,000 s ago: a different process
        // from the one started at tick 40, but long settled, so one full look is enough.
        QTest::newRow("pid used again") << false << QStringLiteral("node") << qulonglong(900000) << true;
        // Running another program keeps both the pid and the start, here tick 40 as before. Only
        // the changed name can reveal it.
        QTest::newRow("another program") << true << QStringLiteral("editor-tool") << qulonglong(40) << true;
        // One second old, so what was read is not yet kept and the next sample reads it in full
        // again.
        QTest::newRow("just started") << false << QStringLiteral("node") << 9999 * ticks << false;
    }
    void aChangedProcessIsReadAnew()
    {
        QFETCH(bool, sameEntry);
        QFETCH(QString, name);
        QFETCH(qulonglong, start);
        QFETCH(bool, readOnce);
        SampledDesktop d;
        // The samples before the change put the old process 2400 into the facts; without them
        // there would be nothing outdated to fall back on.
        d.sample();
        d.sample();
        const FakeProcess after {
            .pid = 2400, .parentPid = 1500, .name = name, .rssAnonKiB = 64 * MiB, .startTicks = start, .cgroup = editorScope};
        // The same entry with new content is a process that ran another program; a replaced one is
        // a new process that got the old pid.
        if (sameEntry)
            d.add(after);
        else
            d.proc.replace(after);
        d.watch(2400);

        // The process now sits in the editor's scope: the editor's.
        const QList<ProcessGroup> groups = d.sample();
        // Had the old facts been used, 2400 would still count as a program of the shell and the
        // editor would have one member. The editor's own 20 MiB stay below the floor.
        QCOMPARE(memberPids(named(groups, QStringLiteral("Editor"))->members), (QList<int32_t> {1520, 2400}));
        QVERIFY(!named(groups, QStringLiteral("node")));
        // The new scope names the editor, so the environment is not needed, unlike at this pid's
        // first look.
        QCOMPARE(d.opened(2400), files({"cgroup", "stat", "status"}));
        d.sample();
        QCOMPARE(d.opened(2400), readOnce ? files({"status"}) : files({"cgroup", "stat", "status"}));
    }

    // Runs on the real process table with the default sources. What else is running is unknown, so
    // it checks only limits and facts about the test process itself.
    void thisMachine()
    {
        const auto footprints = ProcessProbe::footprintsByPid();
        QVERIFY(footprints.value(int32_t(::getpid())) > 0);
        const auto groups = ProcessProbe::sampleGroups(12);
        QVERIFY(groups.size() <= 12);
        for (const auto& g : groups)
            QVERIFY(g.footprintBytes >= ProcessProbe::footprintFloor && !g.members.isEmpty());
        const auto mine = ProcessProbe::processes({int32_t(::getpid())});
        QVERIFY(mine.value(int32_t(::getpid())).size() >= 1);
        // The program's name has 16 characters, one more than the kernel keeps, so the expected
        // name is cut to 15.
        QCOMPARE(ProcessProbe::processName(int32_t(::getpid())), QStringLiteral("tst_ProcessProbe").left(15));
    }
};

// Starts a core application without a GUI, so no display is needed. The .moc file must be included
// below because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestProcessProbe)
#include "tst_ProcessProbe.moc"
