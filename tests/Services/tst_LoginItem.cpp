#include "Services/LoginItem.h"

#include "Core/Log.h"
#include "InstancePlaces.h"
#include "KeyboardQuit.h"
#include "Patience.h"
#include "Platform/ChildProcess.h"
#include "Platform/DesktopEntry.h"
#include "PrivateBus.h"
#include "PrivateXServer.h"
#include "SanitizerReports.h"
#include "TestHome.h"
#include "ToolRun.h"

#include <QStandardPaths>
#include <QtTest>

using namespace sprylo;

namespace {

QString writeScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\necho started > \"$SPRYLO_TEST_MARKER\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestLoginItem : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;

private Q_SLOTS:
    void initTestCase() { RecentLog::install(); }

    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    // The entry must be accepted by desktop-file-validate and, launched by
    // GLib's own launcher, start exactly the program at that odd path.
    void entryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("bin");
        QTest::newRow("spaces") << QStringLiteral("My Programs/Sprylo 2");
        QTest::newRow("quotes and apostrophe") << QStringLiteral("it's \"here\"");
        QTest::newRow("shell characters") << QStringLiteral("a$HOME`id`;|&<>*?#()~");
        QTest::newRow("backslash") << QStringLiteral("back\\slash");
        QTest::newRow("percent") << QStringLiteral("100%f %%");
        QTest::newRow("non-ASCII") << QStringLiteral("Programme \u00e9t\u00e9 \u2603");
    }

    void entryStartsTheProgram()
    {
        QFETCH(QString, folder);
        test::TestHome home;
        const QString dir = home.path() + QStringLiteral("/") + folder;
        QVERIFY(QDir().mkpath(dir));
        const QString program = writeScript(dir + QStringLiteral("/sprylo"));
        QVERIFY(!program.isEmpty());

        QVERIFY(LoginItem::setEnabled(true, program));
        QVERIFY(LoginItem::isEnabled());
        const QString entry = home.configHome() + QStringLiteral("/autostart/com.meridelkasto.sprylo.desktop");
        QCOMPARE(LoginItem::entryPath(), entry);

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        const test::ToolRun validation = test::runTool(validator, {entry});
        QVERIFY2(validation.succeeded() && validation.output.trimmed().isEmpty(), qPrintable(validation.output));

        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio is not installed (libglib2.0-bin)");
        const QString marker = home.path() + QStringLiteral("/started");
        qputenv("SPRYLO_TEST_MARKER", marker.toUtf8());
        const test::ToolRun launch = test::runTool(gio, {QStringLiteral("launch"), entry});
        QVERIFY2(launch.succeeded(), qPrintable(launch.output));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);

        // Once the program is gone (its package removed) the entry starts
        // nothing: the launcher refuses it instead of starting a child.
        QVERIFY(QFile::remove(marker));
        QVERIFY(QFile::remove(program));
        QVERIFY(!test::runTool(gio, {QStringLiteral("launch"), entry}).succeeded());
        QVERIFY(!QFile::exists(marker));
        qunsetenv("SPRYLO_TEST_MARKER");
    }

    // The entry names the file the running program was started from, as the
    // kernel knows it: through a link, the real file; after a package upgrade
    // replaced the file under the running program, the same path, which holds
    // the new one.
    void programOfARunningProcess_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("started through a link") << true;
        QTest::newRow("replaced while running") << false;
    }

    void programOfARunningProcess()
    {
        QFETCH(bool, throughLink);
        test::TestHome home;
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        const QString program = home.path() + QStringLiteral("/bin/sprylo");
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/bin")));
        QVERIFY(QFile::copy(sleep, program));
        const QString link = home.path() + QStringLiteral("/sprylo-link");
        QVERIFY(QFile::link(program, link));

        ChildProcess running;
        QVERIFY(running.start(throughLink ? link : program, {QStringLiteral("60")}));
        if (!throughLink) {
            QVERIFY(QFile::remove(program));
            QVERIFY(QFile::copy(sleep, program));
        }
        const QString named = LoginItem::programOf(running.pid());
        running.kill();
        running.waitForFinished();
        QCOMPARE(named, QFileInfo(program).canonicalFilePath());
    }

    void pathsNoEntryCanHold_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("relative") << QStringLiteral("build/sprylo");
        QTest::newRow("line break") << QStringLiteral("/opt/spr\nylo");
        QTest::newRow("empty") << QString();
        QTest::newRow("bytes that are not UTF-8") << QFile::decodeName("/opt/caf\xe9/sprylo");
    }

    void pathsNoEntryCanHold()
    {
        QFETCH(QString, program);
        test::TestHome home;
        QCOMPARE(LoginItem::execValue(program), QString());
        QVERIFY(!LoginItem::setEnabled(true, program));
        QVERIFY(!QFile::exists(LoginItem::entryPath()));
        QVERIFY(RecentLog::entries().last().message.startsWith(QStringLiteral("Could not update login item: ")));
    }

    void disabling()
    {
        test::TestHome home;
        RecentLog::clear();
        // Never registered: the failure is logged and the answer is false.
        QVERIFY(!LoginItem::setEnabled(false, QStringLiteral("/usr/bin/sprylo")));
        QCOMPARE(RecentLog::entries().size(), 1);
        QCOMPARE(RecentLog::entries().first().category, QStringLiteral("LoginItem"));

        QVERIFY(LoginItem::setEnabled(true, QStringLiteral("/usr/bin/sprylo")));
        QVERIFY(!LoginItem::setEnabled(false, QStringLiteral("/usr/bin/sprylo")));
        QVERIFY(!QFile::exists(LoginItem::entryPath()));
    }

    void systemWideEntry()
    {
        test::TestHome home;
        const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
        const QString system = home.path() + QStringLiteral("/etc-xdg");
        qputenv("XDG_CONFIG_DIRS", system.toUtf8());
        home.write(QStringLiteral("etc-xdg/autostart/com.meridelkasto.sprylo.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Sprylo\nExec=/usr/bin/sprylo\n");
        QVERIFY(LoginItem::isEnabled());
        // Turning it off hides the system entry with the user's own copy.
        QVERIFY(!LoginItem::setEnabled(false, QStringLiteral("/usr/bin/sprylo")));
        QVERIFY(QFile::exists(LoginItem::entryPath()));
        QVERIFY(LoginItem::setEnabled(true, QStringLiteral("/usr/bin/sprylo")));
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    }

    // The entry starts the installed program (the first `sprylo` on PATH,
    // as the menu entry finds it), else the one running now.
    void programToStart_data()
    {
        QTest::addColumn<QStringList>("searchPath"); // folders below the home, or as they stand when absolute
        QTest::addColumn<QString>("expected");       // below the home; empty: the running program
        QTest::newRow("installed") << QStringList {"empty", "usr/bin"} << QStringLiteral("usr/bin/sprylo");
        QTest::newRow("the first of two") << QStringList {"local/bin", "usr/bin"} << QStringLiteral("local/bin/sprylo");
        QTest::newRow("not executable, a folder") << QStringList {"plain", "folder", "usr/bin"} << QStringLiteral("usr/bin/sprylo");
        QTest::newRow("none installed") << QStringList {"empty", "plain", "folder"} << QString();
        QTest::newRow("a relative folder is passed over") << QStringList {"=usr/bin", "", "empty"} << QString();
    }

    void programToStart()
    {
        QFETCH(QStringList, searchPath);
        QFETCH(QString, expected);
        test::TestHome home;
        for (const char* folder : {"empty", "folder/sprylo", "usr/bin", "local/bin"})
            QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(folder)));
        QVERIFY(!writeScript(home.path() + QStringLiteral("/usr/bin/sprylo")).isEmpty());
        QVERIFY(!writeScript(home.path() + QStringLiteral("/local/bin/sprylo")).isEmpty());
        home.write(QStringLiteral("plain/sprylo"), "not a program\n");

        QStringList folders;
        for (const QString& folder : searchPath)
            folders << (folder.startsWith(QLatin1Char('=')) ? folder.mid(1) : home.path() + QLatin1Char('/') + folder);
        // A relative folder would be looked for from wherever Sprylo was started.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(home.path());
        const QString running = QStringLiteral("/home/me/src/sprylo/build/sprylo");
        const QString chosen = LoginItem::programToStart(running, folders.join(QLatin1Char(':')));
        QDir::setCurrent(saved);
        QCOMPARE(chosen, expected.isEmpty() ? running : home.path() + QLatin1Char('/') + expected);
    }

    // At start, Sprylo's own entry follows the program to start now, and
    // only its Exec and TryExec lines change. Every other entry (off, given
    // arguments, the user's wrapper or env line, a link into another folder)
    // stays byte for byte.
    void refresh_data()
    {
        // {old} and {new} stand for the build's copy and the installed one
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("expected"); // empty: the entry as it was
        QTest::addColumn<bool>("throughALink");   // the entry is a link to a file of the user's elsewhere
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Sprylo\n";
        QTest::newRow("from the build folder")
            << head + "Exec=\"{old}\"\nTryExec={old}\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=10\n"
            << head + "Exec=\"{new}\"\nTryExec={new}\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=10\n"
            << false;
        QTest::newRow("without TryExec") << head + "Exec={old}\n" << head + "Exec=\"{new}\"\nTryExec={new}\n" << false;
        QTest::newRow("through env, as a path with a percent sign is written") << head + "Exec=/usr/bin/env \"{old with %%}\"\n"
                                                                               << head + "Exec=\"{new}\"\nTryExec={new}\n"
                                                                               << false;
        QTest::newRow("comments and CR LF line ends")
            << QByteArray("# Started late so the panel is up\r\n[Desktop Entry]\r\nType=Application\r\nName=Sprylo\r\n"
                          "# was in ~/src\r\nExec=\"{old}\"\r\nX-GNOME-Autostart-Delay=10\r\n")
            << QByteArray("# Started late so the panel is up\r\n[Desktop Entry]\r\nType=Application\r\nName=Sprylo\r\n"
                          "# was in ~/src\r\nExec=\"{new}\"\r\nTryExec={new}\r\nX-GNOME-Autostart-Delay=10\r\n")
            << false;
        QTest::newRow("the user's wrapper") << head + "Exec=/home/u/bin/my-delayed-start.sh\n" << QByteArray() << false;
        QTest::newRow("through env, as the user wrote it") << head + "Exec=/usr/bin/env {old}\n" << QByteArray() << false;
        QTest::newRow("a link into a dotfiles folder") << head + "Exec=\"{old}\"\nTryExec={old}\n" << QByteArray() << true;
        QTest::newRow("with arguments") << head + "Exec=\"{old}\" --open-window memory\nTryExec={old}\n" << QByteArray() << false;
        QTest::newRow("with an environment") << head + "Exec=env QT_SCALE_FACTOR=2 {old}\n" << QByteArray() << false;
        QTest::newRow("turned off") << head + "Exec={old}\nX-GNOME-Autostart-enabled=false\n" << QByteArray() << false;
        QTest::newRow("hidden") << head + "Exec={old}\nHidden=true\n" << QByteArray() << false;
        QTest::newRow("already the program") << head + "Exec=\"{new}\"\nTryExec={new}\n" << QByteArray() << false;
    }

    void refresh()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, expected);
        QFETCH(bool, throughALink);
        test::TestHome home;
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/usr/bin")));
        const QString installed = writeScript(home.path() + QStringLiteral("/usr/bin/sprylo"));
        QVERIFY(!installed.isEmpty());
        const QString old = home.path() + QStringLiteral("/src/sprylo/build/sprylo");
        const auto filled = [&](QByteArray text) {
            return text.replace("{old}", old.toUtf8())
                .replace("{old with %%}", (home.path() + QStringLiteral("/src/100%%/sprylo")).toUtf8())
                .replace("{new}", installed.toUtf8());
        };
        entry = filled(entry);
        const QString path = home.configHome() + QStringLiteral("/autostart/com.meridelkasto.sprylo.desktop");
        QString written = path;
        if (throughALink) {
            written = home.write(QStringLiteral("dotfiles/autostart/sprylo.desktop"), entry);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(QFile::link(written, path));
        } else {
            home.write(QStringLiteral(".config/autostart/com.meridelkasto.sprylo.desktop"), entry);
        }

        const bool rewritten = !expected.isEmpty();
        QCOMPARE(LoginItem::refresh(installed), rewritten);
        QCOMPARE(QFileInfo(path).isSymLink(), throughALink);
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), rewritten ? filled(expected) : entry);
        if (!rewritten)
            return;
        QVERIFY(LoginItem::isEnabled());
        QVERIFY(!LoginItem::refresh(installed)); // up to date now
        // What Sprylo writes is a valid entry; a file with CR LF line ends
        // is one the validator refused before it was touched.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty() && !expected.contains('\r')) {
            const test::ToolRun validation = test::runTool(validator, {path});
            QVERIFY2(validation.succeeded() && validation.output.trimmed().isEmpty(), qPrintable(validation.output));
        }
    }

    // Without an entry of the user's own nothing is made: Sprylo is not
    // registered at login behind the user's back.
    void refreshMakesNoEntry()
    {
        test::TestHome home;
        const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", (home.path() + QStringLiteral("/etc-xdg")).toUtf8());
        QVERIFY(!LoginItem::refresh(QStringLiteral("/usr/bin/sprylo")));
        home.write(QStringLiteral("etc-xdg/autostart/com.meridelkasto.sprylo.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Sprylo\nExec=/opt/sprylo/sprylo\n");
        QVERIFY(!LoginItem::refresh(QStringLiteral("/usr/bin/sprylo")));
        QVERIFY(!QFile::exists(LoginItem::entryPath()));
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    }

    // The real program, started with the setting on and an entry made from a
    // build folder, rewrites the entry to the installed copy on PATH, or to
    // itself when none is installed. It runs on the private X server, and
    // quits as its user quits it.
    void aStartPointsTheEntryAtTheProgram_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("run from its build folder") << false;
    }

    void aStartPointsTheEntryAtTheProgram()
    {
        QFETCH(bool, installed);
        const QString bin = qEnvironmentVariable("SPRYLO_SPRYLO_BIN");
        QVERIFY(!bin.isEmpty());
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to run the program on");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || !test::PrivateBus::isAvailable())
            QSKIP("xdotool or dbus-daemon is not installed");
        test::TestHome home;
        const test::InstancePlaces places(home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        const QString gone = home.path() + QStringLiteral("/old-clone/build/sprylo");
        QVERIFY(LoginItem::setEnabled(true, gone));
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/empty")));
        const QString onPath = home.path() + QStringLiteral("/prefix/bin/sprylo");
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/prefix/bin")));
        if (installed)
            QVERIFY(!writeScript(onPath).isEmpty());
        const QString expected = installed ? onPath : QFileInfo(bin).canonicalFilePath();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("PATH"), home.path() + QStringLiteral("/empty:") + home.path() + QStringLiteral("/prefix/bin"));
        QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ChildProcess program;
        ChildProcess::Options options;
        options.environment = env;
        options.errors = ChildProcess::Channel::inherit;
        QVERIFY(program.start(bin, {}, options));
        const auto names = [] {
            const std::optional<DesktopEntry> entry = DesktopEntry::load(LoginItem::entryPath());
            return entry ? entry->string(QStringLiteral("TryExec")).value_or(QString()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(names(), expected, test::patienceMs);
        QVERIFY(test::quitWithCtrlQ(program));
        QVERIFY2(program.exitCode() == 0, qPrintable(m_reports.ending(program)));
        const std::optional<DesktopEntry> entry = DesktopEntry::load(LoginItem::entryPath());
        QVERIFY(entry);
        QCOMPARE(entry->execArguments(), std::optional(QStringList {expected}));
        QVERIFY(LoginItem::isEnabled());
    }

    void turnedOffByTheDesktop()
    {
        test::TestHome home;
        home.write(QStringLiteral(".config/autostart/com.meridelkasto.sprylo.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Sprylo\nExec=/usr/bin/sprylo\n"
                   "X-GNOME-Autostart-enabled=false\n");
        QVERIFY(!LoginItem::isEnabled());
    }
};

// On a private X server, which the program the test starts runs on, with
// mounts of its own for the program's single-instance places.
int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv, "1280x800x24");
    test::PrivateMounts::enter();
    QCoreApplication app(argc, argv);
    TestLoginItem test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LoginItem.moc"
