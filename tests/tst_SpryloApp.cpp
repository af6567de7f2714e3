#include "SpryloApp.h"

#include "CommandLine/CleanupRuleExport.h"
#include "Platform/ChildProcess.h"
#include "Platform/SingleInstance.h"

#include "AppFixtures.h"
#include "InstancePlaces.h"
#include "Patience.h"
#include "SanitizerReports.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QLocalServer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using namespace sprylo;
using Mode = SpryloApp::Mode;

namespace {

// A running copy as a later launch of the program finds it in its places
// (InstancePlaces): its lock held, a socket that listens but whose owner never
// reads or answers, and the note that says where the socket lies.
struct SilentInstance {
    SilentInstance()
    {
        const SingleInstance places;
        const QString folder = QFileInfo(places.lockPath()).absolutePath();
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        lock = UniqueFd(::open(QFile::encodeName(places.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || !server.listen(places.socketPath()))
            return;
        QFile note(places.socketNotePath());
        const QByteArray text = QFile::encodeName(server.fullServerName()) + '\n';
        ready = note.open(QIODevice::WriteOnly) && note.write(text) == text.size();
    }
    UniqueFd lock;
    QLocalServer server;
    bool ready = false;
};

struct Ran {
    int exitStatus = -1;
    QByteArray standardError;
    QByteArray standardOutput;
    int killedBy = 0; // the signal that ended it
};

// Where the program's standard output goes.
enum class Output {
    captured,
    fullDisk,             // /dev/full
    closedPipe,           // a pipe whose reading end is already closed
    closedPipeIgnoringIt, // the same, with SIGPIPE ignored as the program starts
    closed,               // none: descriptor 1 closed as the program starts
};

// Runs the program with no display in its environment and a home of its own.
Ran runWithoutDisplay(const test::TestHome& home, const QStringList& arguments, const QMap<QString, QString>& extra = {},
                      int timeoutMs = 60'000, Output output = Output::captured)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    ChildProcess::Options options;
    options.environment = env;
    // Run inside its home, so a relative name it writes stays in the test's folder.
    options.workingDirectory = home.path();
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    int descriptor = -1;
    if (output == Output::fullDisk) {
        descriptor = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (output != Output::captured && output != Output::closed) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            ::close(ends[0]);
            descriptor = ends[1];
        }
    }
    if (output != Output::captured && output != Output::closed && descriptor < 0)
        return {};
    options.outputDescriptor = descriptor;
    QString program = qEnvironmentVariable("SPRYLO_SPRYLO_BIN");
    QStringList args = arguments;
    if (output == Output::closedPipeIgnoringIt) {
        // An ignored signal stays ignored across exec.
        args = QStringList {QStringLiteral("-c"), QStringLiteral("trap '' PIPE; exec \"$0\" \"$@\""), program} + args;
        program = QStringLiteral("/bin/sh");
    } else if (output == Output::closed) {
        args = QStringList {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-"), program} + args;
        program = QStringLiteral("/bin/sh");
    }
    ChildProcess process;
    const bool started = process.start(program, args, options);
    if (descriptor >= 0)
        ::close(descriptor);
    if (!started)
        return {};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
    return {process.exitCode().value_or(-1), process.errors(), process.output(), process.exitSignal().value_or(0)};
}

// The diagnostics report ran to its end: complete, or (status 1) saying
// that systemd could not be asked, as in a home without a user manager.
bool reportedToTheEnd(const Ran& ran)
{
    return ran.exitStatus == 0 || (ran.exitStatus == 1 && ran.standardOutput.contains("systemd could not be asked"));
}

} // namespace

class TestSpryloApp : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;

    // How a run ended and what it said, for the message of a check of its status.
    QString ending(const Ran& ran) const
    {
        return m_reports.ending(ran.exitStatus >= 0 ? std::optional(ran.exitStatus) : std::nullopt,
                                ran.killedBy ? std::optional(ran.killedBy) : std::nullopt, ran.standardError);
    }

private Q_SLOTS:
    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void dispatch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message"); // the error, or the notice that does not stop the run
        const QString p = QStringLiteral("sprylo");
        QTest::newRow("nothing") << QStringList {p} << Mode::application << QString() << QString();
        QTest::newRow("preview wins over diagnose")
            << QStringList {p, "--render-preview", "/tmp/x", "--diagnose"} << Mode::renderPreview << "/tmp/x" << QString();
        QTest::newRow("export") << QStringList {p, "--export-cleanup-rules", "out.json"} << Mode::exportCleanupRules << "out.json"
                                << QString();
        QTest::newRow("updates before diagnose")
            << QStringList {p, "--diagnose", "--check-app-updates"} << Mode::checkAppUpdates << QString() << QString();
        QTest::newRow("diagnose with scan-home")
            << QStringList {p, "--scan-home", "--diagnose"} << Mode::diagnose << QString() << QString();
        QTest::newRow("help wins") << QStringList {p, "--diagnose", "--help"} << Mode::help << QString() << QString();
        QTest::newRow("version") << QStringList {p, "--version"} << Mode::version << QString() << QString();
        QTest::newRow("launch words are not modes")
            << QStringList {p, "--open-window", "memoryHistory", "--open-check-up", "--open-sprylo-now"} << Mode::application
            << QString() << QString();
        QTest::newRow("a window nobody knows") << QStringList {p, "--open-window", "Storage"} << Mode::application << QString()
                                               << "no window is called 'Storage'; opening Home";
        QTest::newRow("open-window without a name")
            << QStringList {p, "--open-window", "--show-onboarding"} << Mode::application << QString() << QString();
        QTest::newRow("Qt's own options pass")
            << QStringList {p, "-session", "1a2b", "--platform=xcb", "-reverse", "--open-window"} << Mode::application
            << QString() << QString();
        QTest::newRow("program path is not a word") << QStringList {"--diagnose"} << Mode::application << QString() << QString();
        // Anything the program does not read stops it, whatever else is asked.
        QTest::newRow("unknown option") << QStringList {p, "--diagnose", "--bogus"} << Mode::badArgument << QString()
                                        << "unknown option '--bogus'";
        QTest::newRow("case matters") << QStringList {p, "--Diagnose"} << Mode::badArgument << QString()
                                      << "unknown option '--Diagnose'";
        QTest::newRow("stray word") << QStringList {p, "memory"} << Mode::badArgument << QString()
                                    << "unexpected argument 'memory'";
        QTest::newRow("export without a path") << QStringList {p, "--export-cleanup-rules"} << Mode::badArgument << QString()
                                               << "option '--export-cleanup-rules' needs a file after it";
        QTest::newRow("export followed by an option")
            << QStringList {p, "--export-cleanup-rules", "--diagnose"} << Mode::badArgument << QString()
            << "option '--export-cleanup-rules' needs a file after it";
        QTest::newRow("preview without a folder") << QStringList {p, "--diagnose", "--render-preview"} << Mode::badArgument
                                                  << QString() << "option '--render-preview' needs a directory after it";
        QTest::newRow("an error beats help")
            << QStringList {p, "--help", "-x"} << Mode::badArgument << QString() << "unknown option '-x'";
        // A word that only qualifies a mode is no launch by itself.
        QTest::newRow("scan-home without diagnose") << QStringList {p, "--scan-home"} << Mode::badArgument << QString()
                                                    << "option '--scan-home' works only with '--diagnose'";
        QTest::newRow("scan-home beside another mode")
            << QStringList {p, "--export-cleanup-rules", "-", "--scan-home"} << Mode::badArgument << QString()
            << "option '--scan-home' works only with '--diagnose'";
    }
    void dispatch()
    {
        QFETCH(QStringList, args);
        QFETCH(Mode, mode);
        QFETCH(QString, argument);
        QFETCH(QString, message);
        const SpryloApp::Dispatch d = SpryloApp::dispatch(args);
        QCOMPARE(d.mode, mode);
        QCOMPARE(d.argument, argument);
        QCOMPARE(mode == Mode::badArgument ? d.error : d.notice, message);
    }

    // The usage names every mode and launch word, one line each.
    void usageListsEveryWordOnItsOwnLine()
    {
        const QStringList lines = SpryloApp::usage().split(QLatin1Char('\n'));
        QVERIFY(lines.first().startsWith(QStringLiteral("Usage: sprylo")));
        for (const char* word : {"--diagnose", "--scan-home", "--export-cleanup-rules FILE", "--check-app-updates",
                                 "--render-preview DIRECTORY", "--help", "--version", "--open-window [NAME]",
                                 "--open-check-up [caches]", "--open-sprylo-now", "--show-onboarding"}) {
            const QString start = QStringLiteral("  ") + QLatin1String(word) + QLatin1Char(' ');
            QCOMPARE(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(start); }), 1);
        }
        QVERIFY(SpryloApp::usage().contains(QStringLiteral("appsStartup")));
    }

    // How the program answers a command line, run as a process with a home
    // and runtime folder of its own, with a running instance and without.
    // A bad argument ends with status 2 and a hint before anything starts:
    // no window, nothing handed to the running instance.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<QByteArray>("standardOutputStart");
        QTest::addColumn<bool>("instanceRunning");
        const QByteArray hint = "Try 'sprylo --help'.\n";
        for (const bool running : {false, true}) {
            const char* suffix = running ? ", instance running" : ", none running";
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(suffix)));
            };
            row("unknown option") << QStringList {"--bogus"} << 2 << "sprylo: unknown option '--bogus'\n" + hint << QByteArray()
                                  << running;
            row("unknown beside a launch word") << QStringList {"--open-window", "memory", "--frobnicate"} << 2
                                                << "sprylo: unknown option '--frobnicate'\n" + hint << QByteArray() << running;
            row("stray word") << QStringList {"memory"} << 2 << "sprylo: unexpected argument 'memory'\n" + hint << QByteArray()
                              << running;
            row("export without a path") << QStringList {"--export-cleanup-rules"} << 2
                                         << "sprylo: option '--export-cleanup-rules' needs a file after it\n" + hint
                                         << QByteArray() << running;
            row("preview without a folder") << QStringList {"--render-preview"} << 2
                                            << "sprylo: option '--render-preview' needs a directory after it\n" + hint
                                            << QByteArray() << running;
            row("scan-home without diagnose")
                << QStringList {"--scan-home"} << 2 << "sprylo: option '--scan-home' works only with '--diagnose'\n" + hint
                << QByteArray() << running;
            row("help") << QStringList {"--help"} << 0 << QByteArray() << QByteArray("Usage: sprylo ") << running;
            row("version") << QStringList {"--version"} << 0 << QByteArray() << QByteArray("Sprylo " SPRYLO_VERSION "\n")
                           << running;
        }
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, standardError);
        QFETCH(QByteArray, standardOutputStart);
        QFETCH(bool, instanceRunning);
        test::TestHome home;
        const test::InstancePlaces places(home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        std::optional<SilentInstance> instance;
        if (instanceRunning) {
            instance.emplace();
            QVERIFY(instance->ready);
        }
        // A display the program could use: had it started, it would have
        // shown itself or handed its words over.
        const Ran ran = runWithoutDisplay(home, args, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}, 20'000);
        QVERIFY2(ran.exitStatus == status, qPrintable(ending(ran)));
        QCOMPARE(ran.standardError, standardError);
        QVERIFY2(ran.standardOutput.startsWith(standardOutputStart), ran.standardOutput.constData());
        if (status != 0)
            QVERIFY(ran.standardOutput.isEmpty());
        if (instanceRunning)
            QVERIFY(!instance->server.waitForNewConnection(0));
        // Nothing of the application was set up: no single-instance lock of its own, no program files.
        if (!instanceRunning)
            QVERIFY(!QFile::exists(SingleInstance().lockPath()));
        QVERIFY(!QFile::exists(home.spryloDir()));
    }

    // A window name nobody knows is said on standard error; the launch goes
    // on to Home, here by handing the words to the running instance.
    void anUnknownWindowNameIsSaidAndTheLaunchGoesOn()
    {
        test::TestHome home;
        const test::InstancePlaces places(home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        SilentInstance instance;
        QVERIFY(instance.ready);
        const Ran ran = runWithoutDisplay(home, {QStringLiteral("--open-window"), QStringLiteral("Storage")},
                                          {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        QVERIFY2(ran.standardError.startsWith("sprylo: no window is called 'Storage'; opening Home\n"),
                 ran.standardError.constData());
        QVERIFY(instance.server.waitForNewConnection(0));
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
        QVERIFY2(ran.exitStatus == 1, qPrintable(ending(ran)));
        QCOMPARE(ran.standardError.count('\n'), 1);
        QVERIFY2(ran.standardError.contains("needs a desktop session"), ran.standardError.constData());
    }

    // The command-line modes never open a display.
    void modesRunWithoutADisplay()
    {
        test::TestHome home;
        const QString rules = home.path() + QStringLiteral("/rules.json");
        const Ran exported = runWithoutDisplay(home, {QStringLiteral("--export-cleanup-rules"), rules});
        QVERIFY2(exported.exitStatus == 0, qPrintable(ending(exported)));
        QVERIFY(QFileInfo(rules).size() > 0);
        const Ran diagnosed = runWithoutDisplay(home, {QStringLiteral("--diagnose")});
        QVERIFY2(reportedToTheEnd(diagnosed), qPrintable(ending(diagnosed)));
    }

    // "-" exports to standard output, as other tools read it: the whole
    // document there, and no file of that name.
    void exportToStandardOutput()
    {
        test::TestHome home;
        const Ran ran = runWithoutDisplay(home, {QStringLiteral("--export-cleanup-rules"), QStringLiteral("-")});
        QVERIFY2(ran.exitStatus == 0, qPrintable(ending(ran)));
        QCOMPARE(ran.standardError, QByteArray());
        QCOMPARE(ran.standardOutput, CleanupRuleExport::document());
        QVERIFY(!QFile::exists(home.path() + QStringLiteral("/-")));
    }

    // Output that could not be written is never a success. On a full disk
    // each mode says "write error" on standard error and fails. Into a pipe
    // nobody reads any more, it ends by SIGPIPE as other tools do; a caller
    // that ignores SIGPIPE is told of the broken pipe instead. Started with
    // standard output closed, it says so (and writes nothing into whatever
    // descriptor came next). However it ends, it leaves nothing in its
    // temporary folder.
    void lostOutputIsAFailure_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        const QStringList modes[] = {{"--help"},
                                     {"--version"},
                                     {"--check-app-updates"},
                                     {"--diagnose"},
                                     {"--render-preview", "previews"},
                                     {"--export-cleanup-rules", "-"}};
        for (const QStringList& mode : modes) {
            for (const char* output : {"full disk", "closed pipe", "closed"})
                QTest::newRow(qPrintable(mode.first() + QLatin1String(", ") + QLatin1String(output))) << mode << output;
        }
        for (const char* mode : {"--help", "--diagnose"})
            QTest::newRow(qPrintable(QLatin1String(mode) + QLatin1String(", closed pipe, SIGPIPE ignored")))
                << QStringList {mode} << "closed pipe, SIGPIPE ignored";
    }
    void lostOutputIsAFailure()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        test::TestHome home;
        if (args.size() > 1 && args.last() != QLatin1String("-"))
            args.last() = home.path() + QLatin1Char('/') + args.last();
        const bool full = output == QLatin1String("full disk");
        const bool ignoring = output.endsWith(QLatin1String("ignored"));
        const bool closed = output == QLatin1String("closed");
        const QString temporary = home.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temporary));
        // A whole run of the mode: drawing every preview takes minutes under
        // the sanitizers on a busy machine.
        const Ran ran = runWithoutDisplay(home, args, {{QStringLiteral("TMPDIR"), temporary}}, 4 * test::patienceMs,
                                          full           ? Output::fullDisk
                                              : ignoring ? Output::closedPipeIgnoringIt
                                              : closed   ? Output::closed
                                                         : Output::closedPipe);
        const QStringList left = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
        if (output == QLatin1String("closed pipe")) {
            QCOMPARE(ran.killedBy, SIGPIPE);
            return;
        }
        QVERIFY2(ran.exitStatus > 0, qPrintable(ending(ran)));
        const QByteArray said = full ? "sprylo: write error: No space left on device\n"
            : closed                 ? "sprylo: write error: Bad file descriptor\n"
                                     : "sprylo: write error: Broken pipe\n";
        QVERIFY2(ran.standardError.endsWith(said), ran.standardError.constData());
        QCOMPARE(ran.standardError.count("write error"), 1);
    }

    // Started the way nohup and some launchers start programs (SIGINT and
    // SIGHUP ignored, SIGTERM blocked) and with its standard input and error
    // closed, the program sets itself right first thing: the signal asked
    // for ends it, and /dev/null holds the closed streams. The mode waits
    // to write into a full pipe meanwhile.
    void quitSignalsEndItWhateverItInherited_data()
    {
        QTest::addColumn<int>("sent");
        QTest::newRow("SIGTERM, blocked") << int(SIGTERM);
        QTest::newRow("SIGINT, ignored") << int(SIGINT);
        QTest::newRow("SIGHUP, ignored") << int(SIGHUP);
    }
    void quitSignalsEndItWhateverItInherited()
    {
        QFETCH(int, sent);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        test::TestHome home;
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        const UniqueFd reading(ends[0]);
        const UniqueFd writing(ends[1]);
        const int capacity = ::fcntl(writing.get(), F_GETPIPE_SZ);
        QVERIFY(capacity > 0);
        QCOMPARE(::write(writing.get(), QByteArray(capacity, 'x').constData(), size_t(capacity)), ssize_t(capacity));
        // Python ignores SIGPIPE for itself: the program gets it back as it was.
        const QString starter = QStringLiteral("import os, signal, sys\n"
                                               "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                                               "signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
                                               "signal.signal(signal.SIGHUP, signal.SIG_IGN)\n"
                                               "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})\n"
                                               "os.close(0)\n"
                                               "os.close(2)\n"
                                               "os.execv(sys.argv[1], sys.argv[1:])\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        ChildProcess::Options options;
        options.environment = env;
        options.outputDescriptor = writing.get();
        ChildProcess process;
        const QString program = qEnvironmentVariable("SPRYLO_SPRYLO_BIN");
        QVERIFY(process.start(python, {QStringLiteral("-c"), starter, program, QStringLiteral("--version")}, options));
        const QString proc = QStringLiteral("/proc/%1/").arg(process.pid());
        const auto mask = [&proc](const QByteArray& field) {
            QFile status(proc + QStringLiteral("status"));
            if (!status.open(QIODevice::ReadOnly))
                return ~0ULL;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith(field + ':'))
                    return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
            return ~0ULL;
        };
        const auto bit = [](int sig) { return 1ULL << (sig - 1); };
        const unsigned long long quitting = bit(SIGINT) | bit(SIGHUP) | bit(SIGTERM);
        // Once it runs the program, and the program has set itself right.
        const bool settled = QTest::qWaitFor(
            [&] {
                return QFileInfo(proc + QStringLiteral("exe")).canonicalFilePath() == QFileInfo(program).canonicalFilePath()
                    && (mask("SigIgn") & quitting) == 0 && (mask("SigBlk") & quitting) == 0;
            },
            test::patienceMs);
        QVERIFY2(settled,
                 qPrintable(QStringLiteral("ignored %1, blocked %2").arg(mask("SigIgn"), 0, 16).arg(mask("SigBlk"), 0, 16)));
        for (const int fd : {0, 2})
            QCOMPARE(QFile::symLinkTarget(proc + QStringLiteral("fd/%1").arg(fd)), QStringLiteral("/dev/null"));
        QCOMPARE(::kill(pid_t(process.pid()), sent), 0);
        QVERIFY(process.waitForFinished(test::patienceMs));
        QCOMPARE(process.exitSignal(), std::optional(sent));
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
        QVERIFY2(reportedToTheEnd(diagnosed), qPrintable(ending(diagnosed)));
        QVERIFY(diagnosed.standardOutput.contains("Home scan"));
        const Ran checked = runWithoutDisplay(home, {QStringLiteral("--check-app-updates")});
        // 1 when some source of this machine could not be read; each is named.
        QVERIFY2(checked.exitStatus == 0 || (checked.exitStatus == 1 && checked.standardError.startsWith("Couldn’t check ")),
                 qPrintable(ending(checked)));
        QVERIFY(checked.standardOutput.startsWith("Checked "));
    }

    // Offline, an application whose feed can't be read is not counted as
    // checked, wherever its AppImage lies; one whose version isn't known
    // can't be checked at all. Either is named on standard error with the
    // reason, and the run ends with status 1.
    void checkingUpdatesOfflineSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("appImage"); // in the home folder
        QTest::addColumn<QString>("entryVersion");
        QTest::addColumn<QString>("reason");
        const QString unread = QStringLiteral("Its update feed couldn’t be read (");
        QTest::newRow("in ~/Applications, versioned in its file name") << "Applications/Feedy-1.0-x86_64.AppImage"
                                                                       << "" << unread;
        QTest::newRow("in ~/Downloads, versioned by its entry") << "Downloads/Feedy-x86_64.AppImage"
                                                                << "1.0" << unread;
        QTest::newRow("no version anywhere") << "Downloads/Feedy-x86_64.AppImage"
                                             << ""
                                             << "Its entry names an update feed but not the version installed.";
    }
    void checkingUpdatesOfflineSaysWhatFailed()
    {
        QFETCH(QString, appImage);
        QFETCH(QString, entryVersion);
        QFETCH(QString, reason);
        test::TestHome home;
        const QString path = test::AppFixtures::file(home.path() + QLatin1Char('/') + appImage, 4096);
        QStringList extra {QStringLiteral("X-Appcast-URL=https://127.0.0.1:9/feed.xml")};
        if (!entryVersion.isEmpty())
            extra << QStringLiteral("X-AppImage-Version=") + entryVersion;
        test::AppFixtures::desktopEntry(home.dataHome() + QStringLiteral("/applications"), QStringLiteral("feedy"),
                                        QStringLiteral("Feedy"), path, extra);
        QTemporaryDir noSystemEntries;
        const Ran checked = runWithoutDisplay(home, {QStringLiteral("--check-app-updates")},
                                              {{QStringLiteral("XDG_DATA_DIRS"), noSystemEntries.path()}});
        QVERIFY2(checked.exitStatus == 1, qPrintable(ending(checked)));
        QVERIFY2(checked.standardOutput.startsWith("Checked 0 of "), checked.standardOutput.constData());
        QVERIFY2(checked.standardError.contains(("Couldn’t check Feedy: " + reason).toUtf8()), checked.standardError.constData());
    }

    // What the command line prints for a finished check.
    void updateReport_data()
    {
        QTest::addColumn<int>("installed");
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("listsAgeDays"); // -1: the Debian archive was not asked
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<int>("status");
        QTest::newRow("all read") << 3 << 3 << false << 2 << "Checked 3 of 3 apps\n"
                                  << "" << 0;
        QTest::newRow("one feed failed") << 3 << 2 << true << -1 << "Checked 2 of 3 apps\n"
                                         << "Couldn’t check Feedy: Its update feed couldn’t be read (Connection refused).\n"
                                         << 1;
        QTest::newRow("lists a week old") << 1 << 1 << false << 7 << "Checked 1 of 1 app\n"
                                          << "" << 0;
        QTest::newRow("lists older than a week")
            << 1 << 1 << false << 12 << "Checked 1 of 1 app\n"
            << "The Debian package lists it read are 12 days old, so newer packages may be missing.\n"
            << 0;
    }
    void updateReport()
    {
        QFETCH(int, installed);
        QFETCH(int, checked);
        QFETCH(bool, failed);
        QFETCH(int, listsAgeDays);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);
        QFETCH(int, status);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
        AppUpdateChecker::Result result;
        result.checkedCount = checked;
        if (failed)
            result.failures << AppUpdateChecker::Failure {
                QStringLiteral("Feedy"), QStringLiteral("Its update feed couldn’t be read (Connection refused)."), {}};
        if (listsAgeDays >= 0)
            result.packageListsUpdated = now.addDays(-listsAgeDays);
        const SpryloApp::UpdateReport report = SpryloApp::updateReport(installed, result, now);
        QCOMPARE(report.standardOutput, standardOutput);
        QCOMPARE(report.standardError, standardError);
        QCOMPARE(report.exitStatus, status);
    }

    // A running instance that does not answer (stuck, or quitting) is said
    // to be so, and the later launch ends with status 1 instead of showing nothing.
    void laterLaunchOfAnInstanceThatDoesNotAnswerFails()
    {
        test::TestHome home;
        const test::InstancePlaces places(home.path());
        if (!places.isValid())
            QSKIP(places.refusal());
        SilentInstance stuck;
        QVERIFY(stuck.ready);
        const Ran later = runWithoutDisplay(home, {QStringLiteral("--open-window")},
                                            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        QVERIFY2(later.exitStatus == 1, qPrintable(ending(later)));
        QVERIFY2(later.standardError.contains("Sprylo is already running but did not answer."), later.standardError.constData());
    }

    // The update check counts what it lists (an AppImage of the home among
    // them), prints one line per update and ends with status 0.
    void checkAppUpdatesPrintsWhatItChecked()
    {
        test::TestHome home;
        test::AppFixtures::file(home.path() + QStringLiteral("/Applications/Tool-1.0-x86_64.AppImage"), 4096);
        const Ran ran = runWithoutDisplay(home, {QStringLiteral("--check-app-updates")});
        QVERIFY2(ran.exitStatus == 0, qPrintable(ending(ran)));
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

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestSpryloApp)
#include "tst_SpryloApp.moc"
