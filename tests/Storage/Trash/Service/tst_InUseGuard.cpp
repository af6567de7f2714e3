/*
 * Checks how a path is traced to the app that is using it, first through the app's names,
 * identifier and bundle, then through the files that processes hold open. The matching runs on app
 * lists written by hand or converted from desktop records. The open-file lookup runs once on a
 * made-up process table, where each odd case can be planted, and once on the real one, with a
 * child process holding a log.
 */
#include "Platform/ChildProcess.h"
#include "Platform/RunningApps.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/OpenFiles.h"

#include "FixtureTree.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace sprylo;

using App = InUseGuard::OpenApp;

// QtTest runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, calling it once per row. Both names have to change together.
class TestInUseGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appUsing_data()
    {
        QTest::addColumn<QString>("path"); // "~" is the test home
        QTest::addColumn<QString>("user"); // empty: nobody
        QTest::newRow("inside its cache") << "~/.cache/com.acme.foo/Cache.db"
                                          << "Foobar";
        QTest::newRow("its cache folder") << "~/.cache/com.acme.foo"
                                          << "Foobar";
        QTest::newRow("folder holding it") << "~/.cache"
                                           << "Foobar";
        QTest::newRow("by its name") << "~/.config/Foobar/x"
                                     << "Foobar";
        // The last two parts of com.acme.foo are expected to match as nested folders too. The
        // folder foo must not go to the app named Foo.
        QTest::newRow("by vendor and product") << "~/.local/share/acme/foo/db"
                                               << "Foobar";
        QTest::newRow("flatpak data") << "~/.var/app/com.acme.foo/cache/x"
                                      << "Foobar";
        QTest::newRow("logs") << "~/.local/state/com.acme.foo"
                              << "Foobar";
        QTest::newRow("other name") << "~/.config/foobar-bin/settings"
                                    << "Foobar";
        QTest::newRow("letter case") << "~/.CACHE/COM.ACME.FOO/x"
                                     << "Foobar";
        // com.acme.foo is a text prefix of com.acme.foobar, so a match has to cover a whole folder
        // name, not just its first letters.
        QTest::newRow("similar identifier") << "~/.cache/com.acme.foobar/x"
                                            << "";
        // An app called Foo is in the list, yet that name is too short to claim a folder. The next
        // row finds the same app by its identifier.
        QTest::newRow("short name") << "~/.config/Foo"
                                    << "";
        QTest::newRow("short name, identifier folder") << "~/.cache/org.foo.editor"
                                                       << "Foo";
        QTest::newRow("generic name") << "~/.cache/App"
                                      << "";
        QTest::newRow("bundle") << "~/Applications/Foobar.AppImage"
                                << "Foobar";
        QTest::newRow("unrelated") << "~/Documents/report.pdf"
                                   << "";
    }
    void appUsing()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        test::TestHome home;
        const QList<App> apps {
            {QStringLiteral("Foobar"),
             QStringLiteral("com.acme.foo"),
             home.path() + QStringLiteral("/Applications/Foobar.AppImage"),
             {QStringLiteral("foobar-bin")}},
            {QStringLiteral("Foo"), QStringLiteral("org.foo.editor"), std::nullopt, {}},
            {QStringLiteral("App"), QStringLiteral("x.y"), std::nullopt, {}},
        };
        // This replaces the first character whatever it is, so every row has to start with "~".
        path.replace(0, 1, home.path());
        const auto found = InUseGuard::appUsing(path, apps);
        QCOMPARE(found ? found->name : QString(), user);
    }

    void throughLinkedParent()
    {
        test::TestHome home;
        QDir().mkpath(home.cacheHome() + QStringLiteral("/com.acme.foo"));
        // The link's name says nothing about a cache, so the app is found through the folder the
        // link leads to. The app has no bundle path that could match instead.
        QVERIFY(QFile::link(home.cacheHome(), home.path() + QStringLiteral("/cachelink")));
        const QList<App> apps {{QStringLiteral("Foobar"), QStringLiteral("com.acme.foo"), std::nullopt, {}}};
        QVERIFY(InUseGuard::appUsing(home.path() + QStringLiteral("/cachelink/com.acme.foo/x"), apps));
    }

    void applicationsFromTheDesktop()
    {
        test::TestHome home;
        sprylo::RunningApp chrome;
        chrome.pid = 42;
        chrome.linuxId = QStringLiteral("google-chrome");
        chrome.bundleIdentifier = QStringLiteral("com.google.Chrome");
        chrome.name = QStringLiteral("Google Chrome");
        chrome.startupWMClass = QStringLiteral("Google-chrome");
        sprylo::RunningApp unnamed;
        unnamed.linuxId = QStringLiteral("org.example.Tool");
        const QList<App> apps = InUseGuard::fromApplications({chrome, unnamed, sprylo::RunningApp {}});
        // The third record has neither name nor id and is expected to be dropped, which leaves two
        // apps in the order given.
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps.at(0).otherNames, (QStringList {QStringLiteral("google-chrome"), QStringLiteral("Google-chrome")}));
        QCOMPARE(apps.at(1).name, QStringLiteral("org.example.Tool"));
        // Chrome's folders carry its desktop id, not its identifier.
        const auto user = InUseGuard::appUsing(home.configHome() + QStringLiteral("/google-chrome/Default"), apps);
        QCOMPARE(user ? user->name : QString(), QStringLiteral("Google Chrome"));
    }

    void openFilesFromProcessTable()
    {
        test::FixtureTree tree;
        // Plants one open descriptor as a link, the way Linux shows them under /proc. The test
        // does not create the targets, so the lookup has to work from the link text.
        const auto fd = [&tree](int pid, int n, const QString& target) {
            tree.mkdir(QStringLiteral("proc/%1/fd").arg(pid));
            QVERIFY(QFile::link(target, tree.path(QStringLiteral("proc/%1/fd/%2").arg(pid).arg(n))));
        };
        tree.write(QStringLiteral("proc/100/comm"), "editor\n");
        fd(100, 3, QStringLiteral("/home/u/Docs/Report.txt"));
        fd(100, 4, QStringLiteral("socket:[1234]"));
        fd(100, 5, QStringLiteral("pipe:[99]"));
        fd(200, 3, QStringLiteral("/data/cache/blob")); // no comm: "Another app"
        tree.write(QStringLiteral("proc/300/comm"), "later\n");
        fd(300, 3, QStringLiteral("/home/u/Docs/report.txt")); // the first process keeps the entry
        tree.write(QStringLiteral("proc/400/comm"), "firefox-bin\n");
        fd(400, 7, QStringLiteral("/home/u/.mozilla/lock"));
        const int own = int(::getpid());
        tree.write(QStringLiteral("proc/%1/comm").arg(own), "me\n");
        fd(own, 3, QStringLiteral("/home/u/mine.txt"));
        // The callable supplies display names by process id. Here 400 has one, and it must win
        // over the firefox-bin in its comm file.
        const OpenFiles open = OpenFiles::current(SystemRoots::under(tree.root()), [] {
            return QHash<int32_t, QString> {{400, QStringLiteral("Firefox")}};
        });
        // Three entries remain: Report.txt from 100, blob from 200 and lock from 400. The socket,
        // the pipe, 300's other spelling of the report and this process's own file add nothing.
        QCOMPARE(open.openers.size(), 3);
        QCOMPARE(open.opener(QStringLiteral("/home/u/Docs/REPORT.txt")), QStringLiteral("editor"));
        QCOMPARE(open.opener(QStringLiteral("/home/u/Docs")), QStringLiteral("editor"));
        // A text prefix of the open file's path, but not a folder above it.
        QCOMPARE(open.opener(QStringLiteral("/home/u/Doc")), std::nullopt);
        QCOMPARE(open.opener(QStringLiteral("/data")), QStringLiteral("Another app"));
        QCOMPARE(open.opener(QStringLiteral("/home/u/.mozilla")), QStringLiteral("Firefox"));
        QCOMPARE(open.opener(QStringLiteral("/home/u/mine.txt")), std::nullopt);
    }

    void openFilesOfRealProcesses()
    {
        test::TestHome home;
        const QString held = home.write(QStringLiteral("Logs/held.log"), "line\n");
        const QString mine = home.write(QStringLiteral("Mine/own.txt"), "x");
        QFile own(mine);
        QVERIFY(own.open(QIODevice::ReadOnly));
        ChildProcess tail;
        QVERIFY(tail.start(QStringLiteral("tail"), {QStringLiteral("-f"), QStringLiteral("--"), held}));
        // A started child may not have opened the file yet, so the check repeats, reading the
        // table afresh, until it holds or QtTest's time limit runs out.
        QTRY_COMPARE(OpenFiles::current().opener(home.path() + QStringLiteral("/Logs")), QStringLiteral("tail"));
        QCOMPARE(OpenFiles::current().opener(mine), std::nullopt);
        // tail -f does not end by itself, so waiting without the kill would not succeed.
        tail.kill();
        QVERIFY(tail.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestInUseGuard)
#include "tst_InUseGuard.moc"
