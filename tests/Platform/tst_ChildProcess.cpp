#include "Platform/ChildProcess.h"

#include "FixtureTree.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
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
