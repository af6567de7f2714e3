/*
 * Runs small shell scripts and system programs through Tool::run and checks the bytes it returns,
 * or that it returns no value. The scripts are written into a fixture folder by script, which
 * gives back the path to start. Two tests measure time, to check that a call ends even when the
 * tool ignores a signal or leaves a child behind. The last test is about FileIdentity, which tells
 * whether two paths lead to the same file or folder.
 */
#include "Storage/FileIdentity.h"
#include "Storage/Tool.h"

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
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

bool processExists(pid_t pid)
{
    // Signal 0 sends nothing and only checks whether the process can be signalled. A zombie still
    // counts as existing, so false for a child also means that it has been waited for.
    return ::kill(pid, 0) == 0;
}

} // namespace

class TestTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitStatusDecidesTheAnswer()
    {
        FixtureTree tree;
        const auto silent = Tool::run(script(tree, "ok", "exit 0"), {}, 5);
        QVERIFY(silent.has_value());
        QVERIFY(silent->isEmpty());

        QVERIFY(!Tool::run(script(tree, "fails", "echo out; exit 1"), {}, 5));
        QVERIFY(!Tool::run(script(tree, "killed", "kill -9 $$"), {}, 5));
        // No shell comes between: a b stays one argument and $HOME is not expanded.
        QCOMPARE(*Tool::run(QStringLiteral("/bin/echo"), {"a b", "--", "$HOME"}, 5), QByteArray("a b -- $HOME\n"));
        // Standard error is thrown away, never mixed into the output.
        QCOMPARE(*Tool::run(script(tree, "err", "echo bad >&2; echo good"), {}, 5), QByteArray("good\n"));
    }

    void missingOrNonExecutableToolsAreNeverStarted()
    {
        FixtureTree tree;
        // The script would create this file, so its absence shows that nothing was started, not
        // just that the run failed.
        const QString marker = tree.path("ran");
        const QString plain = script(tree, "plain", "touch '" + marker.toUtf8() + "'", false);
        QVERIFY(!Tool::run(plain, {}, 5));
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!Tool::run(std::nullopt, {}, 5));
        QVERIFY(!Tool::run(tree.path("nothing"), {}, 5));
        QVERIFY(!Tool::run(tree.root(), {}, 5)); // a folder is not a tool
    }

    void findTakesTheFirstExecutable()
    {
        FixtureTree tree;
        const QString plain = script(tree, "plain", "true", false);
        QCOMPARE(Tool::find({tree.path("nothing"), plain, "/usr/bin/true", "/bin/sh"}), QString("/usr/bin/true"));
        QVERIFY(!Tool::find({}));
    }

    void largeOutputDoesNotStall()
    {
        // Six million bytes are far more than a pipe holds, so the output has to be read while the
        // tool runs. Waiting for its exit first would block both sides until the time limit.
        const auto out = Tool::run(QStringLiteral("/usr/bin/head"), {"-c", "6000000", "/dev/zero"}, 20);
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
        QVERIFY(!Tool::run(stubborn, {}, 0.5));
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t pid = f.readAll().trimmed().toInt();
        // toInt gives 0 for an empty or unreadable text, and kill with pid 0 addresses the test's
        // own process group, so processExists would answer about the wrong process.
        QVERIFY(pid > 0);
        QVERIFY(!processExists(pid)); // killed and reaped: no zombie left
    }

    void grandchildHoldingTheOutputCannotHangTheCaller()
    {
        FixtureTree tree;
        // The background subshell inherits the output pipe and keeps it open for 8 s after the
        // script has exited. Reading to the end of the pipe would take those 8 s and miss the 5 s
        // bound.
        const QString tool = script(tree, "forks", "echo started; (sleep 8; echo late) & exit 0");
        QElapsedTimer timer;
        timer.start();
        const auto out = Tool::run(tool, {}, 10);
        QVERIFY2(timer.elapsed() < 5000, "waited for the grandchild");
        QVERIFY(out.has_value());
        QCOMPARE(*out, QByteArray("started\n"));
    }

    void environmentIsMergedOverTheProgramsOwn()
    {
        qputenv("SPRYLO_TOOL_TEST", "kept");
        FixtureTree tree;
        const QString show = script(tree, "show", "echo \"$PATH|$SPRYLO_TOOL_TEST|$EXTRA\"");
        // PATH can be a folder without any programs because /bin/sh is named in full and echo is
        // built into the shell.
        QCOMPARE(*Tool::run(show, {}, 5, {{"PATH", "/x"}, {"EXTRA", "1"}}), QByteArray("/x|kept|1\n"));
        const QByteArray path = qgetenv("PATH");
        QCOMPARE(*Tool::run(show, {}, 5), path + "|kept|\n");
        qunsetenv("SPRYLO_TOOL_TEST");
    }

    void fileIdentity()
    {
        FixtureTree tree;
        const QString file = tree.write("dir/file", "x");
        QVERIFY(QFile::link(tree.path("dir"), tree.path("alias")));
        // A hard link is a second name for the same inode, and the symbolic link above is
        // followed, so both pairs have to compare equal.
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(tree.path("hard")).constData()) == 0);
        const auto a = FileIdentity::of(tree.path("dir"));
        const auto b = FileIdentity::of(tree.path("alias"));
        QVERIFY(a && b);
        QCOMPARE(*a, *b);
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*FileIdentity::of(file) != *a);
        QCOMPARE(*FileIdentity::of(tree.path("hard")), *FileIdentity::of(file));
        QVERIFY(!FileIdentity::of(tree.path("missing")));
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "tst_Tool.moc"
