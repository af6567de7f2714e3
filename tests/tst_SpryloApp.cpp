#include "SpryloApp.h"

#include "AppFixtures.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

using namespace sprylo;
using Mode = SpryloApp::Mode;

Q_DECLARE_METATYPE(sprylo::SpryloApp::Mode)

namespace {

struct Ran {
    int exitStatus = -1;
    QByteArray standardError;
    QByteArray standardOutput;
};

// Runs the program with no display in its environment and a home of its own.
Ran runWithoutDisplay(const test::TestHome& home, const QStringList& arguments, const QMap<QString, QString>& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), arguments);
    if (!process.waitForFinished(60'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError(),
            process.readAllStandardOutput()};
}

} // namespace

class TestSpryloApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dispatch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("argument");
        const QString p = QStringLiteral("sprylo");
        QTest::newRow("nothing") << QStringList {p} << Mode::application << QString();
        QTest::newRow("preview wins over diagnose") << QStringList {p, "--render-preview", "/tmp/x", "--diagnose"} << Mode::renderPreview << "/tmp/x";
        QTest::newRow("preview without folder passes over") << QStringList {p, "--diagnose", "--render-preview"} << Mode::diagnose << QString();
        QTest::newRow("preview alone last starts app") << QStringList {p, "--render-preview"} << Mode::application << QString();
        QTest::newRow("export") << QStringList {p, "--export-cleanup-rules", "out.json"} << Mode::exportCleanupRules << "out.json";
        QTest::newRow("export last falls to updates") << QStringList {p, "--check-app-updates", "--export-cleanup-rules"} << Mode::checkAppUpdates << QString();
        QTest::newRow("updates before diagnose") << QStringList {p, "--diagnose", "--check-app-updates"} << Mode::checkAppUpdates << QString();
        QTest::newRow("diagnose with scan-home") << QStringList {p, "--scan-home", "--diagnose"} << Mode::diagnose << QString();
        QTest::newRow("scan-home alone") << QStringList {p, "--scan-home"} << Mode::application << QString();
        QTest::newRow("launch words are not modes") << QStringList {p, "--open-window", "memory"} << Mode::application << QString();
        QTest::newRow("case matters") << QStringList {p, "--Diagnose"} << Mode::application << QString();
        QTest::newRow("program path is not a word") << QStringList {"--diagnose"} << Mode::application << QString();
    }
    void dispatch()
    {
        QFETCH(QStringList, args);
        QFETCH(Mode, mode);
        QFETCH(QString, argument);
        const SpryloApp::Dispatch d = SpryloApp::dispatch(args);
        QCOMPARE(d.mode, mode);
        QCOMPARE(d.argument, argument);
    }

    void runUntilCompleteTurnsTheLoop()
    {
        bool ran = false;
        SpryloApp::runUntilComplete([&](std::function<void()> done) {
            QTimer::singleShot(20, [&, done] {
                ran = true;
                done();
            });
        });
        QVERIFY(ran);
        // An operation that completes at once also returns.
        SpryloApp::runUntilComplete([](std::function<void()> done) { done(); });
    }

    // The application needs a display: without one it says so in one line
    // and ends with status 1, never Qt's abort.
    void applicationSaysItNeedsADesktopSession_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no display named") << QString();
        // An X server number nobody serves here.
        int unused = 700;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
            ++unused;
        QTest::newRow("a display that refuses") << QStringLiteral(":%1").arg(unused);
        QTest::newRow("a Wayland socket that is not there") << QStringLiteral("wayland:wayland-sprylo-none");
    }
    void applicationSaysItNeedsADesktopSession()
    {
        QFETCH(QString, display);
        test::TestHome home;
        QMap<QString, QString> extra;
        if (display.startsWith(QLatin1String("wayland:")))
            extra.insert(QStringLiteral("WAYLAND_DISPLAY"), display.mid(8));
        else if (!display.isEmpty())
            extra.insert(QStringLiteral("DISPLAY"), display);
        const Ran ran = runWithoutDisplay(home, {}, extra);
        QCOMPARE(ran.exitStatus, 1);
        QCOMPARE(ran.standardError.count('\n'), 1);
        QVERIFY2(ran.standardError.contains("needs a desktop session"), ran.standardError.constData());
    }

    // The command-line modes never open a display.
    void modesRunWithoutADisplay()
    {
        test::TestHome home;
        const QString rules = home.path() + QStringLiteral("/rules.json");
        const Ran exported = runWithoutDisplay(home, {QStringLiteral("--export-cleanup-rules"), rules});
        QVERIFY2(exported.exitStatus == 0, exported.standardError.constData());
        QVERIFY(QFileInfo(rules).size() > 0);
        const Ran diagnosed = runWithoutDisplay(home, {QStringLiteral("--diagnose")});
        QVERIFY2(diagnosed.exitStatus == 0, diagnosed.standardError.constData());
    }

    // State files and the records of other programs replaced by FIFOs (a
    // reader would wait for a writer for ever) or by links to /dev/zero (a
    // reader would never reach the end): the modes still finish.
    void modesNeverHangOnSpecialFiles_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFOs") << true;
        QTest::newRow("links to /dev/zero") << false;
    }
    void modesNeverHangOnSpecialFiles()
    {
        QFETCH(bool, fifo);
        test::TestHome home;
        const QString data = home.dataHome();
        const QStringList places {
            home.spryloDir() + QStringLiteral("/impact.json"),
            home.spryloDir() + QStringLiteral("/footprint-history.json"),
            home.spryloDir() + QStringLiteral("/sprylo-runs.json"),
            home.spryloDir() + QStringLiteral("/disk-history.json"),
            home.spryloDir() + QStringLiteral("/disk-breakdown.json"),
            home.spryloDir() + QStringLiteral("/home-folder-map.json"),
            home.spryloDir() + QStringLiteral("/pressure-log.jsonl"),
            home.configHome() + QStringLiteral("/Sprylo/Sprylo.conf"),
            data + QStringLiteral("/recently-used.xbel"),
            data + QStringLiteral("/applications/editor.desktop"),
            data + QStringLiteral("/gnome-shell/application_state"),
            data + QStringLiteral("/kactivitymanagerd/resources/database"),
            home.configHome() + QStringLiteral("/autostart/agent.desktop"),
            home.configHome() + QStringLiteral("/google-chrome/Default/Preferences"),
        };
        for (const QString& place : places)
            QVERIFY(fifo ? test::SpecialFiles::fifoAt(place) : test::SpecialFiles::endlessDeviceAt(place));
        const Ran diagnosed = runWithoutDisplay(home, {QStringLiteral("--diagnose"), QStringLiteral("--scan-home")});
        QVERIFY2(diagnosed.exitStatus == 0, diagnosed.standardError.constData());
        QVERIFY(diagnosed.standardOutput.contains("Home scan"));
        const Ran checked = runWithoutDisplay(home, {QStringLiteral("--check-app-updates")});
        QVERIFY2(checked.exitStatus == 0, checked.standardError.constData());
        QVERIFY(checked.standardOutput.startsWith("Checked "));
    }

    // A running instance that does not answer (stuck, or quitting) is said
    // to be so, and the later launch ends with status 1 instead of showing nothing.
    void laterLaunchOfAnInstanceThatDoesNotAnswerFails()
    {
        test::TestHome home;
        const QString socket = home.path() + QStringLiteral("/sprylo-%1.socket").arg(::getuid());
        QLockFile lock(socket + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock(0));
        QLocalServer stuck; // listens, but its owner never reads or answers
        QVERIFY(stuck.listen(socket));
        const Ran later = runWithoutDisplay(home, {QStringLiteral("--open-window")}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        QCOMPARE(later.exitStatus, 1);
        QVERIFY2(later.standardError.contains("Sprylo is already running but did not answer."), later.standardError.constData());
    }

    // The update check counts what it lists (an AppImage of the home among
    // them), prints one line per update and ends with status 0.
    void checkAppUpdatesPrintsWhatItChecked()
    {
        test::TestHome home;
        test::AppFixtures::file(home.path() + QStringLiteral("/Applications/Tool-1.0-x86_64.AppImage"), 4096);
        const Ran ran = runWithoutDisplay(home, {QStringLiteral("--check-app-updates")});
        QVERIFY2(ran.exitStatus == 0, ran.standardError.constData());
        const QStringList lines = QString::fromUtf8(ran.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const auto match = QRegularExpression(QStringLiteral("^Checked (\\d+) of (\\d+) apps$")).match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QVERIFY(match.captured(1).toInt() <= match.captured(2).toInt());
        QVERIFY(match.captured(2).toInt() >= 1);
        for (const QString& line : lines.mid(1))
            QVERIFY2(line.startsWith(QStringLiteral("  ")) && line.contains(QStringLiteral(" -> ")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestSpryloApp)
#include "tst_SpryloApp.moc"
