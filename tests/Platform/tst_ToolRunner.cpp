/*
 * Runs real tools and small shell scripts through ToolRunner::system() and checks what the caller
 * learns from each way they can end. run() and runNative() give the output, or nothing if the tool
 * did not succeed, while execute() returns a ToolOutcome that also tells a failure, a missing tool
 * and a time-out apart. Time limits are in seconds, and the scripts live in a FixtureTree that
 * must outlast the run.
 */
#include "Platform/ToolRunner.h"

#include "FixtureTree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// A small script made executable, for tools with a given behaviour.
QString script(const FixtureTree& tree, const QString& name, const QByteArray& body, bool executable = true)
{
    const QString path = tree.write(name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(
        path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Signal 0 delivers nothing and only checks that the pid exists. A zombie still counts as
// existing, so false for a child means it was reaped as well as ended.
bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

} // namespace

class TestToolRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitStatusDecidesTheAnswer()
    {
        FixtureTree tree;
        // Success without output is an empty array, distinct from the absent value that means
        // failure.
        const auto silent = ToolRunner::system().run(script(tree, "ok", "exit 0"), {}, 5);
        QVERIFY(silent.has_value());
        QVERIFY(silent->isEmpty());

        QVERIFY(!ToolRunner::system().run(script(tree, "fails", "echo out; exit 1"), {}, 5));
        QVERIFY(!ToolRunner::system().run(script(tree, "killed", "kill -9 $$"), {}, 5));
        // No shell stands between, so $HOME reaches echo unexpanded.
        QCOMPARE(*ToolRunner::system().run(QStringLiteral("/bin/echo"), {"a b", "--", "$HOME"}, 5), QByteArray("a b -- $HOME\n"));
        // Standard error is thrown away, never mixed into the output.
        QCOMPARE(*ToolRunner::system().run(script(tree, "err", "echo bad >&2; echo good"), {}, 5), QByteArray("good\n"));
    }

    // A path among the arguments reaches the tool as the bytes it is, UTF-8 or not.
    void argumentsArriveAsBytes()
    {
        // A failed run becomes "(failed)" and shows up as a mismatch, where dereferencing an
        // absent value would be undefined.
        QCOMPARE(ToolRunner::system()
                     .runNative(QStringLiteral("/bin/echo"), {"caf\xe9", "\x80/x\xfe.desktop", "\xc3\xa9"}, 5)
                     .value_or("(failed)"),
                 QByteArray("caf\xe9 \x80/x\xfe.desktop \xc3\xa9\n"));
    }

    void missingOrNonExecutableToolsAreNeverStarted()
    {
        FixtureTree tree;
        // The script would create this file, so its absence proves the script never ran, not
        // merely that it failed.
        const QString marker = tree.path("ran");
        const QString plain = script(tree, "plain", "touch '" + marker.toUtf8() + "'", false);
        QVERIFY(!ToolRunner::system().run(plain, {}, 5));
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!ToolRunner::system().run(std::nullopt, {}, 5));
        QVERIFY(!ToolRunner::system().run(tree.path("nothing"), {}, 5));
        QVERIFY(!ToolRunner::system().run(tree.root(), {}, 5)); // a folder is not a tool
    }

    void findTakesTheFirstExecutable()
    {
        FixtureTree tree;
        const QString plain = script(tree, "plain", "true", false);
        // The first candidate is missing and the second lacks the execute bit, so the third is
        // taken before /bin/sh is considered.
        QCOMPARE(ToolRunner::system().find({tree.path("nothing"), plain, "/usr/bin/true", "/bin/sh"}), QString("/usr/bin/true"));
        QVERIFY(!ToolRunner::system().find({}));
    }

    void largeOutputDoesNotStall()
    {
        // Far more than a pipe holds (64 KiB by default on Linux): the tool would block on writing
        // unless its output is read while it runs.
        const auto out = ToolRunner::system().run(QStringLiteral("/usr/bin/head"), {"-c", "6000000", "/dev/zero"}, 20);
        QVERIFY(out.has_value());
        QCOMPARE(out->size(), 6000000);
    }

    void overrunningToolIsEndedAndReaped()
    {
        FixtureTree tree;
        const QString pidFile = tree.path("pid");
        // Ignores the polite request, so only the kill after the grace ends it.
        const QString stubborn = script(tree, "stubborn",
                                        "trap '' TERM; echo $$ > '" + pidFile.toUtf8() + "'; while :; do sleep 0.05; done");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!ToolRunner::system().run(stubborn, {}, 0.5));
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Missing or unreadable text becomes 0, which the next check must stop: kill() takes pid 0
        // as the caller's own process group and would report it as existing.
        const pid_t pid = f.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(!processExists(pid)); // killed and reaped: no zombie left
    }

    void grandchildHoldingTheOutputCannotHangTheCaller()
    {
        FixtureTree tree;
        // The script exits at once, but its background subshell inherits standard output and keeps
        // the pipe open for 8 seconds. Waiting for end of file would take that long, so the tool's
        // own exit has to end the run; the 5-second bound below tells the two apart.
        const QString tool = script(tree, "forks", "echo started; (sleep 8; echo late) & exit 0");
        QElapsedTimer timer;
        timer.start();
        const auto out = ToolRunner::system().run(tool, {}, 10);
        QVERIFY2(timer.elapsed() < 5000, "waited for the grandchild");
        QVERIFY(out.has_value());
        QCOMPARE(*out, QByteArray("started\n"));
    }

    void environmentIsMergedOverTheProgramsOwn()
    {
        qputenv("SPRYLO_TOOL_TEST", "kept");
        FixtureTree tree;
        const QString show = script(tree, "show", "echo \"$PATH|$SPRYLO_TOOL_TEST|$EXTRA\"");
        // The script still runs with PATH set to /x, since its interpreter is named by full path
        // and echo is built into the shell.
        QCOMPARE(*ToolRunner::system().run(show, {}, 5, {{"PATH", "/x"}, {"EXTRA", "1"}}), QByteArray("/x|kept|1\n"));
        const QByteArray path = qgetenv("PATH");
        QCOMPARE(*ToolRunner::system().run(show, {}, 5), path + "|kept|\n");
        qunsetenv("SPRYLO_TOOL_TEST");
    }

    void outcomeTellsHowTheToolEnded()
    {
        FixtureTree tree;
        // Unlike run(), execute() keeps the output of a tool that failed, along with its status.
        const ToolOutcome failed = ToolRunner::system().execute(script(tree, "partial", "echo some; exit 3"), {}, 5);
        QVERIFY(failed.started && !failed.timedOut && !failed.succeeded());
        QCOMPARE(failed.exitStatus, 3);
        QCOMPARE(failed.output, QByteArray("some\n"));

        const ToolOutcome missing = ToolRunner::system().execute(tree.path("nothing"), {}, 5);
        // A tool that never started has no exit status at all, which must not be mistaken for
        // status 0.
        QVERIFY(!missing.started && !missing.exitStatus);

        const ToolOutcome overran = ToolRunner::system().execute(script(tree, "slow", "echo early; sleep 5"), {}, 0.3);
        // A run cut off at its limit has no status either, but what it wrote before that is kept.
        QVERIFY(overran.timedOut && !overran.exitStatus);
        QCOMPARE(overran.output, QByteArray("early\n"));
    }
};

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_ToolRunner.moc"
