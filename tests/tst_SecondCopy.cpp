// A copy of the program started while another runs, from an environment in
// which every variable that names a folder differs, hands its launch to the
// running one on a private X server: it ends with status 0, the socket the
// running copy answers on stays the one it made, and a launch after it still
// reaches the running copy, which then quits by Ctrl+Q with status 0.
#include "Platform/ChildProcess.h"
#include "Platform/SingleInstance.h"

#include "InstancePlaces.h"
#include "KeyboardQuit.h"
#include "Patience.h"
#include "PrivateBus.h"
#include "PrivateXServer.h"
#include "SanitizerReports.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

using namespace sprylo;

namespace {

// The socket the note at `path` names, as the program wrote it; empty when there is none.
QString notedSocket(const QString& path)
{
    QFile note(path);
    return note.open(QIODevice::ReadOnly) ? QFile::decodeName(note.readAll().trimmed()) : QString();
}

// The device and inode of the socket at `path`, when it is one.
std::optional<std::pair<dev_t, ino_t>> socketAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    return std::pair(st.st_dev, st.st_ino);
}

bool makePrivate(const QString& folder)
{
    return QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestSecondCopy : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;

    // The program on the private X server with the test's session bus, in the
    // test's environment with `variables` set.
    static std::unique_ptr<ChildProcess> start(const test::PrivateBus& bus, const QMap<QString, QString>& variables,
                                               const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            env.insert(it.key(), it.value());
        ChildProcess::Options options;
        options.environment = env;
        options.errors = ChildProcess::Channel::inherit; // into the test's log
        auto program = std::make_unique<ChildProcess>();
        program->start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), arguments, options);
        return program;
    }

    // A launch that must hand over: it ends by itself, with status 0.
    static bool handsOver(ChildProcess& launch)
    {
        if (!launch.waitForFinished(test::patienceMs)) {
            qWarning("The launch is still running: it became a second copy");
            launch.kill();
            launch.waitForFinished(-1);
            return false;
        }
        return launch.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || !test::PrivateBus::isAvailable())
            QSKIP("xdotool or dbus-daemon is not installed");
        QVERIFY(!qEnvironmentVariable("SPRYLO_SPRYLO_BIN").isEmpty());
    }

    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void aCopyFromAnotherEnvironmentHandsOver_data()
    {
        QTest::addColumn<bool>("sameRuntime");
        QTest::addColumn<bool>("testFolder");
        QTest::newRow("another home, XDG folders, runtime and temporary folder") << false << false;
        // The program once took its lock in the folder this variable named:
        // such a copy became a second one and took the socket in the runtime
        // folder both shared.
        QTest::newRow("the same runtime folder, a test folder named") << true << true;
    }
    void aCopyFromAnotherEnvironmentHandsOver()
    {
        QFETCH(bool, sameRuntime);
        QFETCH(bool, testFolder);
        test::TestHome home;
        const test::InstancePlaces places(home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QVERIFY(makePrivate(runtime));
        const QMap<QString, QString> firstEnvironment {{QStringLiteral("XDG_RUNTIME_DIR"), runtime}};
        const std::unique_ptr<ChildProcess> running = start(bus, firstEnvironment);
        const auto stopRunning = qScopeGuard([&running] {
            running->kill();
            running->waitForFinished(-1);
        });
        // It runs once the note beside its lock names the socket it listens on.
        const QString note = SingleInstance().socketNotePath();
        QTRY_VERIFY_WITH_TIMEOUT(socketAt(notedSocket(note)), test::patienceMs);
        const QString socket = notedSocket(note);
        const auto made = socketAt(socket);

        QTemporaryDir other;
        const QString o = other.path();
        QVERIFY(makePrivate(o + QStringLiteral("/runtime")));
        QVERIFY(QDir().mkpath(o + QStringLiteral("/tmp")));
        QMap<QString, QString> secondEnvironment {
            {QStringLiteral("HOME"), o},
            {QStringLiteral("XDG_CONFIG_HOME"), o + QStringLiteral("/.config")},
            {QStringLiteral("XDG_DATA_HOME"), o + QStringLiteral("/.local/share")},
            {QStringLiteral("XDG_CACHE_HOME"), o + QStringLiteral("/.cache")},
            {QStringLiteral("XDG_STATE_HOME"), o + QStringLiteral("/.local/state")},
            {QStringLiteral("XDG_RUNTIME_DIR"), sameRuntime ? runtime : o + QStringLiteral("/runtime")},
            {QStringLiteral("TMPDIR"), o + QStringLiteral("/tmp")},
        };
        if (testFolder)
            secondEnvironment.insert(QStringLiteral("SPRYLO_TEST_INSTANCE_FOLDER"), o);
        const std::unique_ptr<ChildProcess> second = start(bus, secondEnvironment, {"--open-window", "storage"});
        QVERIFY(handsOver(*second));
        QCOMPARE(notedSocket(note), socket);
        QCOMPARE(socketAt(socket), made);

        const std::unique_ptr<ChildProcess> third = start(bus, firstEnvironment);
        QVERIFY(handsOver(*third));

        QVERIFY(test::quitWithCtrlQ(*running));
        QVERIFY2(running->exitCode() == 0, qPrintable(m_reports.ending(*running)));
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv, "1280x800x24");
    test::PrivateMounts::enter();
    QCoreApplication app(argc, argv);
    TestSecondCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SecondCopy.moc"
