/*
 * Checks the findings about applications that run through a processor translator, and the remedy
 * that reopens them as native code. A scripted list of applications goes through the audit, which
 * separates those whose folder also holds a native build from those without one; the tests compare
 * ids, texts and sums. The relaunch test performs the first finding's remedy against the same
 * scripted list and reads back what was opened. The last test replaces the script with the real
 * reader over a made-up file tree, and changes files between calls to see the findings follow.
 */
#include "Diagnostics/RosettaAudit.h"

#include "Platform/DesktopEntries.h"
#include "Platform/ElfHeader.h"

#include "ElfFixture.h"
#include "FakeProc.h"
#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

namespace {

constexpr uint16_t arm64 = ElfHeader::machineAarch64;
constexpr uint16_t x86_64 = ElfHeader::machineX86_64;

// An ARM64 machine that translates, with scripted applications.
class FakeTranslatedApps final : public TranslatedApps {
public:
    bool translating = true;
    QList<App> apps;
    // These turn down the request itself: `terminate` gives false and the pid is never marked
    // terminated.
    QSet<int32_t> refusesToQuit;
    // These accept the request, so `terminate` gives true, but `isTerminated` stays false and a
    // caller waiting for it runs into its time limit.
    QSet<int32_t> neverQuits;
    QSet<QString> failsToOpen;
    QSet<int32_t> terminated;
    QStringList opened;

    bool translates() const override { return translating; }
    uint16_t nativeMachine() const override { return arm64; }
    QList<App> runningApps() const override { return apps; }
    std::optional<App> running(int32_t pid) const override
    {
        for (const App& app : apps)
            if (app.pid == pid)
                return app;
        return std::nullopt;
    }
    bool terminate(int32_t pid) override
    {
        if (refusesToQuit.contains(pid))
            return false;
        if (!neverQuits.contains(pid))
            terminated.insert(pid);
        return true;
    }
    bool isTerminated(int32_t pid) const override { return terminated.contains(pid); }
    // Calls `done` before returning, so the caller must cope with an answer that arrives inside
    // the call. The entry is noted before the outcome is decided, which means `opened` lists
    // failed attempts too.
    void openNatively(const QString& entry, std::function<void(bool)> done) override
    {
        opened << entry;
        done(!failsToOpen.contains(entry));
    }
};

// Application folders: one holding both builds, one the x86-64 build only.
struct Machine {
    // Must stay the first member: members are initialised in order of declaration, and the lambdas
    // below write into `tree` while `both` and `foreignOnly` are being initialised.
    test::FixtureTree tree;
    // Shared because the remedy's context takes a shared pointer, while `findings` reads the same
    // object by reference. What a relaunch terminates or opens can therefore be checked here
    // afterwards.
    std::shared_ptr<FakeTranslatedApps> apps = std::make_shared<FakeTranslatedApps>();
    QString both = [this] {
        tree.write("both/x86_64/app", test::elfHeader(x86_64));
        tree.write("both/arm64/app", test::elfHeader(arm64));
        return tree.path("both");
    }();
    QString foreignOnly = [this] {
        tree.write("foreign/app", test::elfHeader(x86_64));
        // A file that is no executable, lying beside the build; it must not count as one.
        tree.write("foreign/README", "read me");
        return tree.path("foreign");
    }();

    // The app counts as translated unless `machine` is given, since x86-64 differs from the fake's
    // native ARM64. With `both` as the folder, nothing exists at `executablePath`, because the two
    // builds lie one folder further down; what the app ships has to be learned from `appFolder`.
    void add(const QString& name, int32_t pid, const QString& folder, uint16_t machine = x86_64)
    {
        TranslatedApps::App app;
        app.name = name;
        app.pid = pid;
        app.machine = machine;
        app.translator = QStringLiteral("FEX-Emu");
        app.executablePath = folder + "/app";
        app.appFolder = folder;
        app.entryPath = "/home/u/.local/share/applications/" + name + ".desktop";
        apps->apps.append(app);
    }
    QList<Finding> findings(const QHash<int32_t, uint64_t>& footprints = {}) const
    {
        return RosettaAudit::findings(footprints, *apps);
    }
};

// Performs the finding's remedy, which must be set, and returns its answer. The short
// `waitSeconds` keeps the cases in which an app never quits from holding up the test.
RemedyResult relaunch(const Finding& finding, const std::shared_ptr<TranslatedApps>& apps, double waitSeconds = 0.3)
{
    RemedyContext context;
    context.translatedApps = apps;
    context.relaunchWaitSeconds = waitSeconds;
    std::optional<RemedyResult> result;
    finding.remedy->perform(context, [&result](RemedyResult r) { result = r; });
    // Runs the event loop while waiting, so an answer that depends on timers can arrive. After 30
    // seconds without one, a failure with its own message is returned, which no expected outcome
    // matches.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 30'000))
        return RemedyResult::failure("no answer");
    return *result;
}

} // namespace

class TestRosettaAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMachineWithoutTranslatorFindsNothing()
    {
        QVERIFY(RosettaAudit::findings({}, *TranslatedApps::none()).isEmpty());
        // The app would be reported on a machine that translates, so an empty result can only come
        // from the switch below.
        Machine m;
        m.add("Old", 1, m.foreignOnly);
        m.apps->translating = false;
        QVERIFY(m.findings().isEmpty());
    }

    // Seven applications go in and four are reported. zeta and Alpha have a native build in their
    // folder; Old has none, and Unreadable's folder does not exist, which counts as having none.
    // The native app, the one whose machine is 0 and the one without a name appear in neither
    // finding.
    void groupsAndTexts()
    {
        Machine m;
        m.add("zeta", 10, m.both);
        m.add("Alpha", 11, m.both);
        m.add("Old", 12, m.foreignOnly);
        m.add("Unreadable", 13, m.tree.path("missing"));
        m.add("Native", 14, m.both, arm64);
        m.add("Unknown machine", 16, m.foreignOnly, 0);
        m.apps->apps.append({std::nullopt, 15, x86_64, {}, m.foreignOnly + "/app", m.foreignOnly, false, {}, {}});
        const QList<Finding> found = m.findings({{10, 100}, {11, 300}});
        QCOMPARE(found.size(), 2);
        const Finding& native = found.at(0);
        QCOMPARE(native.id, QString("rosetta.native-available"));
        QCOMPARE(native.severity, Finding::Severity::high);
        QCOMPARE(native.title, QString("2 apps are translated, but ship native code"));
        QVERIFY(native.detail.startsWith("Alpha, zeta are running translated even though their own files already hold"));
        QVERIFY(native.detail.contains("this computer’s ARM64 processor"));
        // 100 for pid 10 plus 300 for pid 11. Alpha was added second but is named first, as its
        // footprint is the larger.
        QCOMPARE(native.measuredBytes, std::optional<uint64_t>(400));
        QCOMPARE(std::get<QList<Finding::Chip>>(*native.visual).first().label, QString("Alpha"));
        QVERIFY(native.evidence.section('\n', 1, 1).startsWith("• Alpha: running x86-64 through FEX-Emu")); // largest first
        QVERIFY(native.evidence.endsWith("files hold ARM64 + x86-64"));

        const Finding& foreign = found.at(1);
        QCOMPARE(foreign.id, QString("rosetta.no-native"));
        QCOMPARE(foreign.severity, Finding::Severity::moderate);
        QCOMPARE(foreign.title, QString("2 apps built for another processor run translated"));
        QVERIFY(foreign.detail.startsWith("Old, Unreadable have no build for this computer’s ARM64 processor"));
        QVERIFY(!foreign.measuredBytes); // no readings
        QVERIFY(foreign.evidence.endsWith("x86-64 only"));
        QVERIFY(!foreign.remedy->requiresConfirmation);

        // One application alone, because verbs, pronouns and endings change with the count.
        Machine one;
        one.add("Solo", 1, one.both);
        const Finding single = one.findings().first();
        QCOMPARE(single.title, QString("1 app is translated, but ships native code"));
        QVERIFY(single.detail.contains("Solo is running translated even though its own files"));
        QVERIFY(single.detail.endsWith("so it stays that way."));
        QVERIFY(!single.detail.contains("Apple") && !single.summary.value_or(QString()).contains("Apple")
                && !single.remedy->confirmation.contains("Rosetta"));
    }

    // Beta is pid 1 and Alpha pid 2. `refuse` and `neverQuit` lead to different messages: an app
    // that turned the request down is not relaunched, while one that accepted and is still running
    // may yet quit, so the user is told to open it again later. Neither has a footprint, so they
    // are named in the order they were added, not by alphabet.
    void relaunchOutcomes_data()
    {
        QTest::addColumn<QList<int>>("refuse");
        QTest::addColumn<QList<int>>("neverQuit");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all reopen") << QList<int> {} << QList<int> {} << "Reopened Beta, Alpha as native code." << true;
        // One reopened app is enough for success; Alpha, still running, is left out of the
        // message.
        QTest::newRow("one stays running") << QList<int> {} << QList<int> {2} << "Reopened Beta as native code." << true;
        QTest::newRow("none accepts") << QList<int> {1, 2} << QList<int> {}
                                      << "Nothing was relaunched: the app didn’t quit, or couldn’t reopen." << false;
        QTest::newRow("both still running") << QList<int> {} << QList<int> {1, 2}
                                            << "Beta, Alpha hasn’t quit yet. Once it has, open it again from its menu entry."
                                            << false;
    }
    void relaunchOutcomes()
    {
        QFETCH(QList<int>, refuse);
        QFETCH(QList<int>, neverQuit);
        QFETCH(QString, outcome);
        QFETCH(bool, ok);
        Machine m;
        m.add("Beta", 1, m.both);
        m.add("Alpha", 2, m.both);
        for (int pid : refuse)
            m.apps->refusesToQuit.insert(pid);
        for (int pid : neverQuit)
            m.apps->neverQuits.insert(pid);
        // Both apps use the folder with two builds, so there is a single finding, the one whose
        // remedy relaunches.
        const RemedyResult result = relaunch(m.findings().first(), m.apps);
        QCOMPARE(result.message, outcome);
        QCOMPARE(result.ok, ok);
        if (ok)
            QCOMPARE(m.apps->opened.first(), QString("/home/u/.local/share/applications/Beta.desktop"));
    }

    // An ARM64 laptop with qemu-user registered for x86-64: one application
    // started through the translator from ~/.local/opt with both builds in
    // its folder, one translated Flatpak installed for x86-64 only, and a
    // native one. Read from /proc, binfmt_misc and the desktop entries.
    void readsTheMachine()
    {
        test::FixtureTree tree;
        test::FakeProc proc(tree.root());
        tree.write("proc/sys/fs/binfmt_misc/status", "enabled\n");
        const QString qemu = tree.write("usr/bin/qemu-x86_64", test::elfHeader(arm64));
        tree.write("proc/sys/fs/binfmt_misc/qemu-x86_64",
                   "enabled\ninterpreter " + qemu.toUtf8()
                       + "\nflags: OCF\noffset 0\nmagic 7f454c4602010100000000000000000002003e00\n"
                         "mask fffffffffffefe00fffffffffffffffffeffffff\n");
        const QString home = tree.mkdir("home");
        const QString editor = tree.write("home/.local/opt/Editor/bin/editor", test::elfHeader(x86_64));
        // The running file is in Editor/bin and the native build in Editor/arm64, so looking only
        // beside the running file would miss it.
        tree.write("home/.local/opt/Editor/arm64/editor", test::elfHeader(arm64));
        tree.write("home/.local/share/applications/editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + editor.toUtf8() + "\n");
        tree.write("flatpak/exports/share/applications/com.example.Game.desktop",
                   "[Desktop Entry]\nType=Application\nName=Game\nExec=game\n");
        // For a Flatpak, the folder named after the processor tells which builds are installed.
        tree.mkdir("flatpak/app/com.example.Game/x86_64/stable");
        const QString game = tree.write("flatpak/app/com.example.Game/x86_64/stable/active/files/bin/game",
                                        test::elfHeader(x86_64));
        tree.write("home/.local/share/applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
        const QString notes = tree.write("usr/bin/notes", test::elfHeader(arm64));
        const auto unit = [](const QString& name) { return test::FakeProc::userUnitCgroup("app.slice/" + name); };
        // Under a registered interpreter the process carries the translator's name and executable,
        // itself an ARM64 file. The translated program shows only as the second word of the
        // command line.
        proc.add({.pid = 500,
                  .name = "qemu-x86_64",
                  .rssAnonKiB = 2048,
                  .startTicks = 10,
                  .cgroup = unit("app-gnome-editor-500.scope"),
                  .executable = qemu,
                  .commandLine = {qemu, editor, "--new-window"}});
        // Here the process's executable is the x86-64 file itself and no translator is on the
        // command line; it must be recognised as translated all the same.
        proc.add({.pid = 600,
                  .name = "game",
                  .rssAnonKiB = 4096,
                  .startTicks = 20,
                  .cgroup = unit("app-flatpak-com.example.Game-600.scope"),
                  .executable = game,
                  .commandLine = {game}});
        // An ARM64 executable started directly, which must stay out of both findings.
        proc.add({.pid = 700,
                  .name = "notes",
                  .rssAnonKiB = 1024,
                  .startTicks = 30,
                  .cgroup = unit("app-gnome-notes-700.scope"),
                  .executable = notes,
                  .commandLine = {notes}});

        TranslatedApps::Options options;
        options.reader = RunningApps::Reader {
            ProcessTable(proc.roots()),
            std::make_shared<DesktopEntries>(
                QStringList {tree.path("home/.local/share/applications"), tree.path("flatpak/exports/share/applications")}),
            1000,
            {}};
        options.roots = proc.roots();
        options.flatpakInstallations = {tree.path("flatpak")};
        options.home = home;
        options.nativeMachine = arm64;
        const auto apps = TranslatedApps::reading(options);
        QVERIFY(apps->translates());

        // Game's 4 MiB exceed Editor's 2 MiB, yet the finding with native code at hand still comes
        // first: the order of findings does not follow size.
        const QList<Finding> found = RosettaAudit::findings({{500, 2 << 20}, {600, 4 << 20}}, *apps);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).id, QString("rosetta.native-available"));
        QCOMPARE(found.at(0).detail.section(' ', 0, 0), QString("Editor"));
        QVERIFY(found.at(0).evidence.contains("• Editor: running x86-64 through QEMU, "));
        QCOMPARE(found.at(1).id, QString("rosetta.no-native"));
        QCOMPARE(found.at(1).detail.section(' ', 0, 0), QString("Game"));

        // The same machine once the Flatpak is installed for ARM64 too.
        tree.mkdir("flatpak/app/com.example.Game/aarch64/stable");
        // Game has moved over to Editor's group, so the second finding is gone and the first holds
        // two chips. `apps` was created before the folder was, so it has to look at the disk again
        // on each call.
        const QList<Finding> again = RosettaAudit::findings({}, *apps);
        QCOMPARE(again.size(), 1);
        QCOMPARE(std::get<QList<Finding::Chip>>(*again.first().visual).size(), 2);

        // No translator registered for another processor: nothing at all.
        tree.write("proc/sys/fs/binfmt_misc/qemu-x86_64", "disabled\ninterpreter " + qemu.toUtf8() + "\noffset 0\n");
        // Only this entry is disabled; the general status file still says enabled and the
        // processes are still listed. Without an active entry for another processor, neither
        // matters.
        QVERIFY(!apps->translates());
        QVERIFY(RosettaAudit::findings({}, *apps).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRosettaAudit)
#include "tst_RosettaAudit.moc"
