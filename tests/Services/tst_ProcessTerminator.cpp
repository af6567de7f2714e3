/*
 * Checks how a request to quit a process group is worded, when it is refused, and how it is
 * carried out for applications and for command-line processes. Wording and application tests use
 * made-up groups from group(), while signalling tests start real sleep processes through Children
 * and pass them on as a group. Where the system must not be reached, functions in
 * ProcessTerminator::Sources are replaced by lambdas that count calls or return a chosen result.
 * Children must have taken the name sleep before they are used, because quitting compares a
 * member's name with that of the process now holding its pid.
 */
#include "Platform/ChildProcess.h"
#include "Platform/ProcessSignal.h"
#include "Platform/ProcessTable.h"
#include "Services/ProcessTerminator.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace sprylo;
using Outcome = ProcessTerminator::Outcome;

namespace {

// The pids are 4000, 4001 and so on, picked without looking at the system, so such a group must
// not reach the real signalling function. The default size divided by 1073741824 is just under
// 1.2, which gives the 1.2 GiB in the expected texts. Members share it by integer division: three
// get 429496729 bytes each, one byte less in total than footprintBytes. With memberCount 0 the
// loop is skipped and nothing is divided.
ProcessGroup group(const QString& name, bool isApplication, int memberCount, uint64_t bytes = 1288490188)
{
    ProcessGroup g;
    g.id = 4000;
    g.name = name;
    g.footprintBytes = bytes;
    g.isApplication = isApplication;
    for (int i = 0; i < memberCount; ++i)
        g.members << ProcessSample {4000 + i, 1, name, bytes / uint64_t(memberCount)};
    return g;
}

// Children of the test itself: the only processes a test may signal.
struct Children {
    std::vector<std::unique_ptr<ChildProcess>> processes;
    bool named = true; // every child bore the program's name in time

    explicit Children(int count)
    {
        const ProcessTable table;
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<ChildProcess>();
            process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
            // The start returns once the exec is under way; the kernel gives
            // the process its new name a moment later.
            const int64_t pid = process->pid();
            // The wait stands left of &&, so it runs for each child even after an earlier one
            // timed out, and a single timeout leaves named false for good.
            named = QTest::qWaitFor([&] { return table.comm(int32_t(pid)) == QStringLiteral("sleep"); }, 10'000) && named;
            processes.push_back(std::move(process));
        }
    }
    ~Children()
    {
        // This also runs when a failed check returns early from a test, so no sleep is left behind
        // for the rest of its 60 seconds.
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
    }
    // memberName goes into the samples only, while the group itself stays "sleep". Passing another
    // name imitates a pid that has changed hands since the sample was taken.
    ProcessGroup asGroup(const QString& memberName) const
    {
        ProcessGroup g;
        g.name = QStringLiteral("sleep");
        for (const auto& process : processes)
            g.members << ProcessSample {int32_t(process->pid()), 0, memberName, 0};
        // first() needs a non-empty list, so the group can only be built from at least one child.
        g.id = g.members.first().pid;
        return g;
    }
    // True only if the child ends within 5 seconds and a signal ended it. A sleep of 60 seconds
    // cannot finish by itself in that time, and a normal exit would leave exitSignal() empty.
    bool terminated(size_t i) const
    {
        ChildProcess& process = *processes.at(i);
        return process.waitForFinished(5000) && process.exitSignal().has_value();
    }
    bool running(size_t i) const { return processes.at(i)->isRunning(); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row.
class TestProcessTerminator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void informativeText_data()
    {
        QTest::addColumn<bool>("isApplication");
        QTest::addColumn<int>("members");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral(
            "It accounts for 1.2 GiB of memory, including any that the system has compressed or moved to swap.");
        const QString app = QStringLiteral("\n\nThe app is asked to quit normally, so it can prompt you to save unsaved work.");
        const QString tool = QStringLiteral("\n\nCommand-line tools usually stop straight away, without asking to "
                                            "save. Finish or save any work in it first.");
        QTest::newRow("app alone") << true << 1 << head + app;
        // The app itself is not counted as a helper, so 2 members give 1 helper and 4 members give
        // 3. For tools the whole count is given instead, as in "All 3" below.
        QTest::newRow("app with one helper") << true << 2 << head + " 1 helper process will close too." + app;
        QTest::newRow("app with three helpers") << true << 4 << head + " 3 helper processes will close too." + app;
        QTest::newRow("one tool") << false << 1 << head + tool;
        QTest::newRow("three tools") << false << 3 << head + " All 3 Node.js processes will be asked to quit." + tool;
    }

    void informativeText()
    {
        QFETCH(bool, isApplication);
        QFETCH(int, members);
        QFETCH(QString, expected);
        QCOMPARE(ProcessTerminator::informativeText(group(QStringLiteral("Node.js"), isApplication, members)), expected);
    }

    void question()
    {
        const ProcessGroup g = group(QStringLiteral("sleep"), false, 1);
        QCOMPARE(ProcessTerminator::refusal(g), std::nullopt);
        QCOMPARE(ProcessTerminator::question(g),
                 (ProcessTerminator::Question {QStringLiteral("Quit sleep?"), ProcessTerminator::informativeText(g)}));
    }

    // The system's own processes are refused before any question, and the
    // quit itself refuses them too, whoever calls it.
    void refusesTheSystem()
    {
        Children children(1);
        QVERIFY(children.named);
        // The samples carry the children's true name, so a name mismatch cannot be what spares
        // them. Only the flag set below can cause the refusal.
        ProcessGroup g = children.asGroup(QStringLiteral("sleep"));
        g.name = QStringLiteral("Xorg");
        g.isPartOfMacOS = true;
        const Outcome refused = Outcome::failed(QStringLiteral("Xorg is part of the system."));
        QCOMPARE(ProcessTerminator::refusal(g), std::optional<Outcome>(refused));
        QCOMPARE(ProcessTerminator::quit(g), refused);
        // A signal takes effect after the call that sent it, so the child gets 50 ms to die before
        // it is checked as still running.
        QTest::qWait(50);
        QVERIFY(children.running(0));
    }

    // Another person's processes are theirs: refused the same way, and no
    // signal is even tried.
    void refusesAnotherPersonsProcesses()
    {
        Children children(1);
        QVERIFY(children.named);
        ProcessGroup g = children.asGroup(QStringLiteral("sleep"));
        g.name = QStringLiteral("Python");
        g.otherUser = QStringLiteral("alice");
        int signalled = 0;
        ProcessTerminator::Sources sources;
        // Returning 0 reports a delivered signal. If the refusal came too late, the outcome would
        // differ and the counter would no longer be 0.
        sources.terminate = [&](int32_t, const std::function<bool()>&) {
            ++signalled;
            return 0;
        };
        const Outcome refused = Outcome::failed(QStringLiteral("Python belongs to another user (alice)."));
        QCOMPARE(ProcessTerminator::refusal(g), std::optional<Outcome>(refused));
        QCOMPARE(ProcessTerminator::quit(g, sources), refused);
        QCOMPARE(signalled, 0);
        QVERIFY(children.running(0));
    }

    void applications_data()
    {
        QTest::addColumn<std::optional<QString>>("groupBundle");
        // The two levels mean different things. An empty outer optional says that no application
        // runs under the pid; an empty inner one says that an application runs there but has no
        // identifier.
        QTest::addColumn<std::optional<std::optional<QString>>>("running");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<Outcome>("outcome");
        using Running = std::optional<std::optional<QString>>;
        const std::optional<QString> editor = QStringLiteral("org.gnome.TextEditor");
        const Outcome gone = Outcome::failed(QStringLiteral("Editor has already quit."));
        QTest::newRow("asked to quit") << editor << Running(editor) << true << Outcome::done();
        QTest::newRow("refused") << editor << Running(editor) << false
                                 << Outcome::failed(QStringLiteral("Editor refused the quit request."));
        QTest::newRow("already quit") << editor << Running() << true << gone;
        QTest::newRow("pid reused by another app") << editor << Running(QStringLiteral("org.mozilla.firefox")) << true << gone;
        QTest::newRow("identifier lost") << editor << Running(std::optional<QString>()) << true << gone;
        // Two absent identifiers count as equal, so this application is asked to quit, whereas
        // losing an identifier the group once had counts as already quit.
        QTest::newRow("both without identifier")
            << std::optional<QString>() << Running(std::optional<QString>()) << true << Outcome::done();
    }

    void applications()
    {
        QFETCH(std::optional<QString>, groupBundle);
        QFETCH(std::optional<std::optional<QString>>, running);
        QFETCH(bool, accepts);
        QFETCH(Outcome, outcome);
        ProcessGroup g = group(QStringLiteral("Editor"), true, 2);
        g.bundleIdentifier = groupBundle;
        int requests = 0;
        auto sources = ProcessTerminator::Sources::system(nullptr);
        // Only the group's own id, 4000, finds the application. A lookup by the helper's pid 4001
        // would find nothing and turn the outcome into "already quit".
        sources.runningApplication = [&](int32_t pid) { return pid == g.id ? running : std::nullopt; };
        sources.requestQuit = [&](int32_t) {
            ++requests;
            return accepts;
        };
        sources.terminate = [](int32_t, const std::function<bool()>&) { return 0; }; // an application is never signalled
        QCOMPARE(ProcessTerminator::quit(g, sources), outcome);
        // The condition covers the whole || expression: one request when the application accepted
        // or refused, none when it was gone or replaced. A stranger that took over the pid must
        // not be asked to quit.
        QCOMPARE(requests, outcome == Outcome::done() || !accepts ? 1 : 0);
    }

    // Also on a kernel without process descriptors.
    void terminatesCommandLineProcesses_data()
    {
        QTest::addColumn<bool>("pidfds");
        QTest::newRow("pidfds") << true;
        QTest::newRow("no pidfds") << false;
    }
    void terminatesCommandLineProcesses()
    {
        QFETCH(bool, pidfds);
        Children children(3);
        QVERIFY(children.named);
        auto sources = ProcessTerminator::Sources::system(nullptr);
        // The replacement passes stillSame on, so the identity check still applies when the signal
        // goes out by plain pid.
        if (!pidfds)
            sources.terminate = [](int32_t pid, const std::function<bool()>& stillSame) {
                return ProcessSignal::send(pid, SIGTERM, stillSame, ProcessSignal::Pidfds::none);
            };
        QCOMPARE(ProcessTerminator::quit(children.asGroup(QStringLiteral("sleep")), sources), Outcome::done());
        for (size_t i = 0; i < 3; ++i)
            QVERIFY(children.terminated(i));
    }

    void neverSignalsAReusedPid()
    {
        Children children(2);
        QVERIFY(children.named);
        // The pids now belong to processes with another name than the sample's.
        QCOMPARE(ProcessTerminator::quit(children.asGroup(QStringLiteral("node"))),
                 Outcome::failed(QStringLiteral("sleep has already quit.")));
        QTest::qWait(100);
        QVERIFY(children.running(0));
        QVERIFY(children.running(1));

        // A process that ended is not kept.
        Children ended(1);
        QVERIFY(ended.named);
        // The group is built before the kill, so it still holds the pid of a child that has ended
        // by the time quit() sees it.
        ProcessGroup g = ended.asGroup(QStringLiteral("sleep"));
        ended.processes.front()->kill();
        ended.processes.front()->waitForFinished();
        QCOMPARE(ProcessTerminator::quit(g), Outcome::failed(QStringLiteral("sleep has already quit.")));
    }

    void failedSignals()
    {
        Children children(3);
        QVERIFY(children.named);
        auto sources = ProcessTerminator::Sources::system(nullptr);
        int calls = 0;
        // The first two calls fail and the third succeeds. One delivered signal is enough for the
        // whole group to count as done.
        sources.terminate = [&calls](int32_t, const std::function<bool()>&) { return ++calls == 3 ? 0 : EPERM; };
        QCOMPARE(ProcessTerminator::quit(children.asGroup(QStringLiteral("sleep")), sources), Outcome::done());

        calls = 0;
        sources.terminate = [&calls](int32_t, const std::function<bool()>&) {
            ++calls;
            return EPERM;
        };
        ProcessGroup g = children.asGroup(QStringLiteral("sleep"));
        // The group's name only changes the message here; the samples keep the name sleep.
        g.name = QStringLiteral("Node.js");
        QCOMPARE(ProcessTerminator::quit(g, sources),
                 Outcome::failed(QStringLiteral("Could not signal Node.js (Operation not permitted).")));
        // A failure does not stop the loop over members: all three were tried before the error was
        // reported.
        QCOMPARE(calls, 3);
    }
};

QTEST_GUILESS_MAIN(TestProcessTerminator)
#include "tst_ProcessTerminator.moc"
