#include "Platform/ChildProcess.h"

#include "FixtureTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Channel = ChildProcess::Channel;

namespace {

bool exists(int64_t pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); // a zombie still has its entry
}

// Ended: gone, or a zombie left for whoever is its parent now to reap.
bool ended(int64_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// A field of /proc/<pid>/status, such as the mask of ignored signals.
QByteArray statusField(int64_t pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

} // namespace

class TestChildProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the child was given arrives as given: its arguments without a
    // shell, its environment instead of this one, its working folder; each
    // stream where it was sent.
    void startsAsAsked()
    {
        test::FixtureTree tree;
        ChildProcess::Options options;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ONLY"), QStringLiteral("this"));
        options.environment = environment;
        options.workingDirectory = tree.mkdir(QStringLiteral("work"));
        options.output = Channel::capture;
        options.errors = Channel::capture;
        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$ONLY${HOME:-}\" \"$1\"; echo bad >&2; exit 3"),
                             QStringLiteral("sh"), QStringLiteral("$(id) `id`")},
                            options));
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.output(), QFileInfo(options.workingDirectory).canonicalFilePath().toUtf8() + "\nthis $(id) `id`\n");
        QCOMPARE(child.errors(), QByteArray("bad\n"));
        QCOMPARE(child.exitCode(), std::optional(3));
        QCOMPARE(child.exitSignal(), std::nullopt);

        ChildProcess merged;
        options.errors = Channel::toOutput;
        QVERIFY(merged.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")}, options));
        QVERIFY(merged.waitForFinished());
        QCOMPARE(merged.output(), QByteArray("out\nerr\n"));

        ChildProcess missing;
        QVERIFY(!missing.start(tree.path(QStringLiteral("no-such-program")), {}));
        QVERIFY(!missing.errorString().isEmpty());
        QVERIFY(!missing.isRunning());
    }

    // Input and output flow at once: a child that answers as it reads never
    // waits on a full pipe while its input is still being written.
    void largeInputAndOutputDoNotStall()
    {
        QByteArray input;
        for (int i = 0; i < 200'000; ++i)
            input += "line " + QByteArray::number(i) + '\n';
        ChildProcess::Options options;
        options.input = true;
        options.output = Channel::capture;
        ChildProcess cat;
        QVERIFY(cat.start(QStringLiteral("cat"), {}, options));
        cat.write(input);
        cat.closeInput();
        QVERIFY(cat.waitForFinished(60'000));
        QCOMPARE(cat.output().size(), input.size());
        QVERIFY(cat.output() == input);

        // Writing to a child that reads nothing ends its input, never this program.
        ChildProcess deaf;
        QVERIFY(deaf.start(QStringLiteral("true"), {}, options));
        QVERIFY(deaf.waitForFinished());
        deaf.write(input);
        deaf.closeInput();
        QVERIFY(!deaf.isRunning());
    }

    void waitsForOutputWhileItRuns()
    {
        ChildProcess::Options options;
        options.output = Channel::capture;
        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 60")}, options));
        QVERIFY(child.waitForOutput(30'000, [](const QByteArray& output) { return output.endsWith('\n'); }));
        QCOMPARE(child.output(), QByteArray("ready\n"));
        QVERIFY(child.isRunning());
        QVERIFY(!child.waitForFinished(50));
        QVERIFY(child.terminate());
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitSignal(), std::optional(SIGTERM));
        QVERIFY(!child.signal(SIGKILL)); // reaped: its pid may be another's by now
    }

    // A child still running when its owner lets it go is killed and reaped,
    // with the process group it was given; a moved one stays its new owner's.
    void endedAndReapedWithItsOwner()
    {
        ChildProcess::Options options;
        options.ownProcessGroup = true;
        options.output = Channel::capture;
        int64_t leader = 0;
        int64_t helper = 0;
        {
            ChildProcess child;
            QVERIFY(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")}, options));
            QVERIFY(child.waitForOutput(30'000, [](const QByteArray& output) { return output.endsWith('\n'); }));
            leader = child.pid();
            helper = child.output().trimmed().toLongLong();
            QVERIFY(exists(leader) && exists(helper));
            ChildProcess moved(std::move(child));
            QCOMPARE(child.pid(), int64_t(0));
            QVERIFY(moved.isRunning());
        }
        QVERIFY(!exists(leader));
        QTRY_VERIFY_WITH_TIMEOUT(ended(helper), 30'000);
    }

    // A child that moves itself to another group of its session (setpgid)
    // and hangs, its helper left in the group it was given: ending it
    // reaches both, and its owner does not wait for the child to end on
    // its own (a minute here).
    void aChildThatLeftItsGroupIsEndedAllTheSame_data()
    {
        QTest::addColumn<bool>("stopped"); // stop(); otherwise its owner lets it go
        QTest::newRow("let go") << false;
        QTest::newRow("stopped") << true;
    }
    void aChildThatLeftItsGroupIsEndedAllTheSame()
    {
        QFETCH(bool, stopped);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        const QString script = QStringLiteral("import os, sys, time\n"
                                              "helper = os.fork()\n"
                                              "if helper == 0:\n"
                                              "    time.sleep(60)\n"
                                              "    os._exit(0)\n"
                                              "os.setpgid(0, int(sys.argv[1]))\n"
                                              "print(helper, flush=True)\n"
                                              "time.sleep(60)\n");
        ChildProcess::Options options;
        options.ownProcessGroup = true;
        options.output = Channel::capture;
        int64_t pid = 0;
        int64_t helper = 0;
        QElapsedTimer taken;
        {
            ChildProcess child;
            QVERIFY(child.start(python, {QStringLiteral("-c"), script, QString::number(::getpgrp())}, options));
            QVERIFY(child.waitForOutput(30'000, [](const QByteArray& output) { return output.endsWith('\n'); }));
            pid = child.pid();
            helper = child.output().trimmed().toLongLong();
            QCOMPARE(::getpgid(pid_t(pid)), ::getpgrp());
            QCOMPARE(::getpgid(pid_t(helper)), pid_t(pid));
            taken.start();
            if (stopped) {
                child.stop(std::chrono::milliseconds(10'000));
                QCOMPARE(child.exitSignal(), std::optional(SIGTERM));
            }
        }
        QVERIFY2(taken.elapsed() < 20'000, qPrintable(QString::number(taken.elapsed())));
        QVERIFY(!exists(pid));
        QTRY_VERIFY_WITH_TIMEOUT(ended(helper), 30'000);
    }

    // Every signal reaches the child at its default and unblocked, whatever
    // this process ignores or blocks, as one started by nohup or in the
    // background of a shell without job control does.
    void signalsStartAtTheirDefaults()
    {
        const int ignored[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGALRM, SIGTTOU};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before[std::size(ignored)] {};
        for (size_t i = 0; i < std::size(ignored); ++i)
            QCOMPARE(::sigaction(ignored[i], &ignore, &before[i]), 0);
        sigset_t blocked;
        sigset_t mask;
        sigemptyset(&blocked);
        for (int signal : {SIGINT, SIGTERM, SIGUSR2})
            sigaddset(&blocked, signal);
        QCOMPARE(::pthread_sigmask(SIG_BLOCK, &blocked, &mask), 0);
        const auto restore = qScopeGuard([&] {
            ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            for (size_t i = 0; i < std::size(ignored); ++i)
                ::sigaction(ignored[i], &before[i], nullptr);
        });

        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("60")}));
        QCOMPARE(statusField(child.pid(), "SigIgn"), QByteArray("0000000000000000"));
        QCOMPARE(statusField(child.pid(), "SigBlk"), QByteArray("0000000000000000"));
    }

    // The child has its three streams and nothing else of this process's: a
    // descriptor without close-on-exec (as one handed down by whoever started
    // this program is) stays out; one passed as a stream arrives as that stream.
    void onlyItsStreamsReachTheChild()
    {
        test::FixtureTree tree;
        const QByteArray in = QFile::encodeName(tree.write(QStringLiteral("in"), "in\n"));
        const QByteArray out = QFile::encodeName(tree.write(QStringLiteral("out"), ""));
        const int leaked = ::open(in.constData(), O_RDONLY);
        ChildProcess::Options options;
        options.inputDescriptor = ::open(in.constData(), O_RDONLY);
        options.outputDescriptor = ::open(out.constData(), O_WRONLY);
        options.errors = Channel::capture;
        ChildProcess child;
        const bool started = child.start(QStringLiteral("sleep"), {QStringLiteral("60")}, options);
        for (int fd : {leaked, options.inputDescriptor, options.outputDescriptor})
            ::close(fd);
        QVERIFY(started);

        // The program may hold a file of its own for a moment as it starts
        // (sleep reads the locale's), and may open it after a look that found
        // none: its descriptors are read once it sleeps, when only what was
        // handed down can be left. The kernel names where it waits ("0"
        // while it runs, and always where it keeps that to itself: then the
        // look waits for the three streams alone). On a machine busy with
        // the sanitizers' suites the start took over 5 s.
        const QString proc = QStringLiteral("/proc/%1/").arg(child.pid());
        const auto sleeps = [&proc] {
            QFile wchan(proc + QStringLiteral("wchan"));
            return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("sleep");
        };
        for (QDeadlineTimer wait(30000); !sleeps() && !wait.hasExpired();)
            QTest::qWait(10);
        const QString fds = proc + QStringLiteral("fd/");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                                  QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}), 30000);
        QCOMPARE(QFile::encodeName(QFile::symLinkTarget(fds + QLatin1Char('0'))), in);
        QCOMPARE(QFile::encodeName(QFile::symLinkTarget(fds + QLatin1Char('1'))), out);
    }

    // A bare name is found on the PATH the child is given, in its order, and
    // on this program's own only when the child gets this program's
    // environment; a folder of PATH that is not absolute is no place to look.
    void bareNamesAreFoundOnTheChildsPath_data()
    {
        QTest::addColumn<QString>("path");   // "inherited": no environment; "unset": one without PATH
        QTest::addColumn<QByteArray>("ran"); // empty: it did not start
        QTest::newRow("the child's") << QStringLiteral("$given") << QByteArray("given\n");
        QTest::newRow("not executable passed over") << QStringLiteral("$plain:$given") << QByteArray("given\n");
        QTest::newRow("this program's") << QStringLiteral("inherited") << QByteArray("own\n");
        QTest::newRow("without PATH") << QStringLiteral("unset") << QByteArray();
        QTest::newRow("relative") << QStringLiteral(".") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void bareNamesAreFoundOnTheChildsPath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, ran);
        test::FixtureTree tree;
        for (const char* folder : {"own", "given", "plain"}) {
            const QString probe = tree.write(QLatin1String(folder) + QStringLiteral("/sprylo-probe"),
                                             QByteArray("#!/bin/sh\necho ") + folder + '\n');
            QVERIFY(::chmod(QFile::encodeName(probe).constData(), qstrcmp(folder, "plain") == 0 ? 0644 : 0755) == 0);
        }
        const QByteArray ownPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tree.path(QStringLiteral("own"))) + ':' + ownPath);
        const auto restore = qScopeGuard([&] { qputenv("PATH", ownPath); });

        ChildProcess::Options options;
        options.output = Channel::capture;
        options.workingDirectory = tree.path(QStringLiteral("given")); // where "." would lead
        if (path != QLatin1String("inherited")) {
            QProcessEnvironment environment;
            if (path != QLatin1String("unset"))
                environment.insert(QStringLiteral("PATH"),
                                   QString(path)
                                       .replace(QStringLiteral("$given"), tree.path(QStringLiteral("given")))
                                       .replace(QStringLiteral("$plain"), tree.path(QStringLiteral("plain"))));
            options.environment = environment;
        }
        ChildProcess child;
        const bool started = child.start(QStringLiteral("sprylo-probe"), {}, options);
        QCOMPARE(started, !ran.isEmpty());
        if (!started)
            return;
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.output(), ran);
    }

    // Bytes that are not UTF-8 reach the child as they are, in its arguments
    // and in the path of the program itself.
    void bytesArriveAsTheyAre()
    {
        test::FixtureTree tree;
        const QByteArray folder = QFile::encodeName(tree.root()) + "/bin\xff";
        const QByteArray program = folder + "/args";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        const auto removed = qScopeGuard([&] {
            ::unlink(program.constData());
            ::rmdir(folder.constData());
        });
        const QByteArray script = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n";
        const int fd = ::open(program.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        QVERIFY(fd >= 0);
        const bool written = ::write(fd, script.constData(), size_t(script.size())) == script.size();
        ::close(fd);
        QVERIFY(written);

        ChildProcess::Options options;
        options.output = Channel::capture;
        ChildProcess child;
        const QList<QByteArray> arguments {"caf\xe9", "\x80/x\xfe.desktop", "", "\xc3\xa9"};
        QVERIFY(child.start(program, arguments, options));
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.output(), program + "|caf\xe9|\x80/x\xfe.desktop||\xc3\xa9|");
    }

    // A detached child runs in a session of its own, outlives its object and
    // is reaped once it ends.
    void detachedChildrenAreReaped()
    {
        test::FixtureTree tree;
        const QString stop = tree.path(QStringLiteral("stop"));
        const auto pid = ChildProcess::startDetached(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$0\" ]; do sleep 0.05; done"), stop}, {});
        QVERIFY(pid);
        QVERIFY(exists(*pid));
        QCOMPARE(::getsid(pid_t(*pid)), pid_t(*pid));
        QVERIFY(!tree.write(QStringLiteral("stop"), "").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!exists(*pid), 30'000);
    }
};

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_ChildProcess.moc"
