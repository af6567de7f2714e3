#include "Browsers/BrowserInspector.h"

#include "FakeProc.h"
#include "FixtureTree.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

namespace {

// 64-bit, so that sums of bytes compare with the report fields without narrowing.
constexpr uint64_t MiB = 1024 * 1024;

// A fake machine: running applications, processes by owner and arguments.
struct Machine {
    QList<RunningAppRef> apps;
    QHash<int32_t, QList<ProcessSample>> owned;
    QHash<int32_t, QStringList> arguments;
    // The owners named in the latest processesOwnedBy call, kept so a test can see which
    // applications were taken for browsers.
    QSet<int32_t> askedOwners;

    BrowserInspector::Sources sources()
    {
        // Starts from the system sources and replaces three of them; whatever else Sources holds
        // stays real. The lambdas capture this, so the Machine must outlive the result, and they
        // read its fields when called, not now.
        BrowserInspector::Sources s = BrowserInspector::Sources::system();
        s.runningApps = [this] { return apps; };
        s.processesOwnedBy = [this](const QSet<int32_t>& owners) {
            askedOwners = owners;
            QHash<int32_t, QList<ProcessSample>> result;
            for (int32_t owner : owners) {
                // An owner without processes is left out of the result instead of being given an
                // empty list.
                if (owned.contains(owner))
                    result.insert(owner, owned.value(owner));
            }
            return result;
        };
        // A pid with no recorded arguments answers nullopt, which stands for a command line that
        // could not be read.
        s.arguments = [this](int32_t pid) { return arguments.contains(pid) ? std::optional(arguments.value(pid)) : std::nullopt; };
        return s;
    }

    void process(int32_t owner, int32_t pid, const QString& name, uint64_t bytes, const QStringList& args = {})
    {
        // The parameters take the owner first, but the sample takes the pid first. Both are
        // int32_t, so swapping them would compile.
        owned[owner] << ProcessSample {pid, owner, name, bytes};
        // Empty args are not stored, so the process later counts as unreadable rather than as one
        // with an empty command line.
        if (!args.isEmpty())
            arguments.insert(pid, args);
    }
};

} // namespace

class TestBrowserInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rolesAndTotals()
    {
        test::TestHome home;
        Machine m;
        m.apps = {{10, QStringLiteral("com.google.Chrome")}};
        const QString chrome = QStringLiteral("/opt/google/chrome/chrome");
        // The application's own process, as pid equals owner. It carries a renderer's arguments
        // and is still expected under browser, so those must not decide its role.
        m.process(10, 10, QStringLiteral("chrome"), 300 * MiB, {chrome, "--type=renderer"});
        m.process(10, 11, QStringLiteral("chrome"), 500 * MiB, {chrome, "--type=renderer"});
        m.process(10, 12, QStringLiteral("chrome"), 200 * MiB, {chrome, "--type=renderer"});
        m.process(10, 13, QStringLiteral("chrome"), 100 * MiB, {chrome, "--type=gpu-process"});
        m.process(10, 14, QStringLiteral("chrome_crashpad"), 5 * MiB);
        m.process(10, 15, QStringLiteral("chrome"), 50 * MiB); // arguments unreadable

        const QList<BrowserReport> reports = BrowserInspector::reports(m.sources());
        QCOMPARE(reports.size(), 1);
        const BrowserReport& r = reports.first();
        QCOMPARE(r.pid, 10);
        QCOMPARE(r.browser.name, QStringLiteral("Google Chrome"));
        using U = BrowserReport::RoleUsage;
        // Pages are 500 + 200 = 700 MiB from two processes. Services collect the crash handler and
        // the unreadable process: 5 + 50 = 55 MiB.
        QCOMPARE(r.roles,
                 (QList<U> {{BrowserRole::pages, 700 * MiB, 2},
                            {BrowserRole::browser, 300 * MiB, 1},
                            {BrowserRole::graphics, 100 * MiB, 1},
                            {BrowserRole::services, 55 * MiB, 2}}));
        // 700 + 300 + 100 + 55.
        QCOMPARE(r.totalBytes, 1155 * MiB);
        QCOMPARE(r.heaviestPageBytes, std::optional<uint64_t>(500 * MiB));
        QCOMPARE(r.settings, std::nullopt); // no Local State in this home
    }

    // The whole road on a fixture /proc: the application unit, the alias
    // table, ownership, rewritten helper titles and the settings file.
    void fromTheProcessTable()
    {
        test::TestHome home;
        home.write(QStringLiteral(".config/google-chrome/Local State"),
                   "{\"performance_tuning\": {\"high_efficiency_mode\": {\"state\": 0}}}");
        test::FixtureTree tree;
        tree.write(QStringLiteral("apps/google-chrome.desktop"), "[Desktop Entry]\nType=Application\nName=Google Chrome\n");
        const test::FakeProc proc(tree.root());
        // In systemd unit names \x2d is an escaped hyphen, so this scope names google-chrome, the
        // same as the desktop file above. The doubled backslash is C++ escaping.
        const QByteArray scope = test::FakeProc::userUnitCgroup(QStringLiteral("app.slice/app-gnome-google\\x2dchrome-4000.scope"));
        const QString chrome = QStringLiteral("/opt/google/chrome/chrome");
        proc.add({.pid = 4000,
                  .name = "chrome",
                  .rssAnonKiB = 300 * 1024,
                  .startTicks = 10,
                  .cgroup = scope,
                  .executable = chrome,
                  .commandLine = {chrome}});
        // A rewritten title: the whole command line sits in the first argument, separated by
        // spaces, and the rest are empty. The type has to be found inside that one string for this
        // to count as a page.
        proc.add({.pid = 4001,
                  .parentPid = 4000,
                  .name = "chrome",
                  .rssAnonKiB = 400 * 1024,
                  .startTicks = 20,
                  .cgroup = scope,
                  .executable = chrome,
                  .commandLine = {chrome + " --type=renderer --lang=en", "", "", ""}});
        // Has a renderer's type among its arguments, yet is expected under services. Counted as a
        // page it would make the pages entry 405 MiB from two processes.
        proc.add({.pid = 4002,
                  .parentPid = 4000,
                  .name = "chrome_crashpad",
                  .rssAnonKiB = 5 * 1024,
                  .startTicks = 20,
                  .cgroup = scope,
                  .executable = chrome,
                  .commandLine = {chrome + "_crashpad_handler", "--type=renderer"}});
        proc.add({.pid = 4003,
                  .parentPid = 4000,
                  .name = "chrome",
                  .rssAnonKiB = 100 * 1024,
                  .startTicks = 30,
                  .cgroup = scope,
                  .executable = chrome,
                  .commandLine = {chrome, "--type=gpu-process"}});

        // Only the fixture folder is searched, so applications installed on the host cannot affect
        // the match.
        auto entries = std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("apps"))});
        const ProcessTable table(proc.roots());
        // The same table serves the process queries and the reader of running applications, so
        // both see one set of pids.
        const auto sources = BrowserInspector::Sources::over({table, RunningApps::Reader {table, entries, 1000, QString()}});
        const QList<BrowserReport> reports = BrowserInspector::reports(sources);
        QCOMPARE(reports.size(), 1);
        const BrowserReport& r = reports.first();
        QCOMPARE(r.browser.bundleID, QStringLiteral("com.google.Chrome"));
        QCOMPARE(r.pid, 4000);
        using U = BrowserReport::RoleUsage;
        QCOMPARE(r.roles,
                 (QList<U> {{BrowserRole::pages, 400 * MiB, 1},
                            {BrowserRole::browser, 300 * MiB, 1},
                            {BrowserRole::graphics, 100 * MiB, 1},
                            {BrowserRole::services, 5 * MiB, 1}}));
        QCOMPARE(r.heaviestPageBytes, std::optional<uint64_t>(400 * MiB));
        // Presence is tested first, since settings is empty when no file could be read. State 0 in
        // the file above is expected to read as off.
        QVERIFY(r.settings && r.settings->memorySaver == ChromiumSettings::MemorySaver::off());
    }

    void matchingAndOrder()
    {
        test::TestHome home;
        Machine m;
        m.apps = {{1, std::nullopt},
                  {2, QStringLiteral("COM.GOOGLE.CHROME")}, // letter case differs: not a browser
                  {3, QStringLiteral("org.mozilla.firefox")},
                  {4, QStringLiteral("com.brave.Browser")},
                  {5, QStringLiteral("com.vivaldi.Vivaldi")}}; // no processes: no report
        // Would be the largest total by far, so a match that ignored letter case would put a
        // Chrome report first.
        m.process(2, 2, QStringLiteral("chrome"), 900 * MiB);
        m.process(3, 3, QStringLiteral("firefox"), 200 * MiB);
        // Brings Firefox to 200 + 100 = 300 MiB, a tie with Brave below. It is not a page, so
        // Firefox has no heaviest page.
        m.process(3, 30, QStringLiteral("firefox"), 100 * MiB, {"firefox", "gpu"});
        m.process(4, 4, QStringLiteral("brave"), 300 * MiB);

        const QList<BrowserReport> reports = BrowserInspector::reports(m.sources());
        // The application without an identifier and the one in capitals are dropped before any
        // processes are requested. Vivaldi is asked about and drops out later.
        QCOMPARE(m.askedOwners, (QSet<int32_t> {3, 4, 5}));
        QCOMPARE(reports.size(), 2);
        // Equal totals keep the desktop's order.
        QCOMPARE(reports.at(0).browser.name, QStringLiteral("Firefox"));
        QCOMPARE(reports.at(1).browser.name, QStringLiteral("Brave Browser"));
        QCOMPARE(reports.at(0).heaviestPageBytes, std::nullopt);
        QCOMPARE(reports.at(0).roles.size(), 2);

        // With no browser running the result is an empty list, not a report with zeros.
        m.apps = {{1, QStringLiteral("org.gnome.TextEditor")}};
        QVERIFY(BrowserInspector::reports(m.sources()).isEmpty());
    }

    void localState_data()
    {
        QTest::addColumn<QString>("file"); // relative to home, empty for none
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("present");
        const QByteArray good = "{\"profile\": {\"last_active_profiles\": [\"Default\"]}}";
        QTest::newRow("native") << ".config/google-chrome/Local State" << good << true;
        QTest::newRow("flatpak") << ".var/app/com.google.Chrome/config/google-chrome/Local State" << good << true;
        QTest::newRow("beta channel") << ".config/google-chrome-beta/Local State" << good << true;
        QTest::newRow("missing") << QString() << QByteArray() << false;
        // The first 20 bytes end inside the key last_active_profiles, so the JSON does not parse.
        QTest::newRow("truncated") << ".config/google-chrome/Local State" << good.left(20) << false;
        // Valid JSON, but a string at the top where an object is expected.
        QTest::newRow("wrong shape") << ".config/google-chrome/Local State" << QByteArray("\"Default\"") << false;
        // Writing a file below it makes Local State itself a directory, which cannot be read as a
        // file.
        QTest::newRow("a folder") << ".config/google-chrome/Local State/x" << good << false;
    }

    void localState()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, present);
        // Made anew for each row, so a file written for one row cannot satisfy the next.
        test::TestHome home;
        if (!file.isEmpty())
            home.write(file, bytes);
        // Asks for the settings directly, with no Machine or processes involved.
        const auto settings = BrowserInspector::settings(*Browser::withBundleID(QStringLiteral("com.google.Chrome")));
        QCOMPARE(settings.has_value(), present);
        if (present)
            QCOMPARE(settings->openProfiles, QStringList {"Default"});
    }
};

QTEST_GUILESS_MAIN(TestBrowserInspector)
#include "tst_BrowserInspector.moc"
