#include "Services/LoginItem.h"

#include "Core/Log.h"
#include "TestHome.h"
#include "ToolRun.h"

#include <QProcess>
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
private Q_SLOTS:
    void initTestCase() { RecentLog::install(); }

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

        // Once the program is gone (its package removed) the entry starts nothing.
        QVERIFY(QFile::remove(marker));
        QVERIFY(QFile::remove(program));
        QVERIFY(!test::runTool(gio, {QStringLiteral("launch"), entry}).succeeded());
        QTest::qWait(200);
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

        QProcess running;
        running.start(throughLink ? link : program, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        if (!throughLink) {
            QVERIFY(QFile::remove(program));
            QVERIFY(QFile::copy(sleep, program));
        }
        const QString named = LoginItem::programOf(running.processId());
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

    void turnedOffByTheDesktop()
    {
        test::TestHome home;
        home.write(QStringLiteral(".config/autostart/com.meridelkasto.sprylo.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Sprylo\nExec=/usr/bin/sprylo\n"
                   "X-GNOME-Autostart-enabled=false\n");
        QVERIFY(!LoginItem::isEnabled());
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_LoginItem.moc"
