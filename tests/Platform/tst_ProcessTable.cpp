#include "Platform/ChildProcess.h"
#include "Platform/ProcessTable.h"

#include "FakeProc.h"
#include "FixtureTree.h"

#include <QScopeGuard>
#include <QtTest>

#include <unistd.h>

using namespace sprylo;
using test::FakeProc;
using test::FakeProcess;

class TestProcessTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readAllKeepsUserProcessesAndSkipsTheRest()
    {
        test::FixtureTree tree;
        FakeProc proc(tree.root());
        proc.add({.pid = 1, .parentPid = 0, .name = QStringLiteral("systemd"), .rssAnonKiB = 4000, .uid = 0});
        proc.add({.pid = 2, .parentPid = 0, .name = QStringLiteral("kthreadd"), .uid = 0, .kernelThread = true});
        proc.add({.pid = 40, .parentPid = 2, .name = QStringLiteral("kworker/0:1"), .uid = 0, .kernelThread = true});
        proc.add({.pid = 300, .parentPid = 1, .name = QStringLiteral("Web Content (x)\\n"), .rssAnonKiB = 51200, .swapKiB = 1024});
        proc.add({.pid = 301, .parentPid = 300, .name = QStringLiteral("defunct"), .state = 'Z'});
        // A process that vanished between listing and reading leaves an empty folder.
        tree.mkdir(QStringLiteral("proc/302"));
        // An unreadable status (a folder cannot be read as a file) and a malformed one.
        tree.mkdir(QStringLiteral("proc/303/status"));
        proc.writeFile(304, QStringLiteral("status"), "Name:\tbroken\nUid:\t1000\n");
        tree.write(QStringLiteral("proc/self/status"), "Name:\tself\nPPid:\t1\n");
        tree.write(QStringLiteral("proc/meminfo"), "MemTotal: 1 kB\n");
        // A newer kernel marks kernel threads itself, whatever the parent.
        proc.writeFile(50, QStringLiteral("status"), "Name:\tkthread-odd\nPPid:\t0\nKthread:\t1\n");

        ProcessTable table(proc.roots());
        QCOMPARE(*table.listPids(), (QList<int32_t> {1, 2, 40, 50, 300, 301, 302, 303, 304}));
        const auto all = table.readAll();
        QVERIFY(all);
        QList<int32_t> pids;
        for (const auto& s : *all)
            pids.append(s.pid);
        QCOMPARE(pids, (QList<int32_t> {1, 300, 301}));

        const ProcessStatus& web = all->at(1);
        QCOMPARE(web.name, QStringLiteral("Web Content (x)\\n"));
        QCOMPARE(web.parentPid, 1);
        QCOMPARE(web.uid, 1000u);
        QVERIFY(web.hasMemory);
        QCOMPARE(web.footprintBytes(), uint64_t(51200 + 1024) * 1024);

        const ProcessStatus& zombie = all->at(2);
        QCOMPARE(zombie.state, 'Z');
        QVERIFY(!zombie.hasMemory);
        QCOMPARE(zombie.footprintBytes(), uint64_t(0));

        QVERIFY(!ProcessTable(SystemRoots::under(tree.path(QStringLiteral("nowhere")))).readAll());
    }

    void statusNameEscapes()
    {
        const auto s = ProcessTable::parseStatus(7, "Name:\ta\\\\b\\nc  \nPPid:\t3\nUid:\t5\t6\t6\t6\n");
        QVERIFY(s);
        QCOMPARE(s->name, QStringLiteral("a\\b\nc  "));
        QCOMPARE(s->uid, 6u); // the effective user
        QVERIFY(!s->hasMemory);
    }

    void statFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("comm");
        QTest::addColumn<int32_t>("parent");
        QTest::addColumn<uint64_t>("start");
        QTest::addColumn<bool>("kernel");

        QTest::newRow("plain") << FakeProc::statText({.pid = 9, .parentPid = 4, .name = QStringLiteral("bash"), .startTicks = 777})
                               << true << QStringLiteral("bash") << 4 << uint64_t(777) << false;
        QTest::newRow("parentheses and spaces in the name")
            << FakeProc::statText({.pid = 9, .parentPid = 5, .name = QStringLiteral("a) (b c"), .startTicks = 12}) << true
            << QStringLiteral("a) (b c") << 5 << uint64_t(12) << false;
        QTest::newRow("kernel thread") << FakeProc::statText(
            {.pid = 9, .parentPid = 2, .name = QStringLiteral("kworker/1:0"), .kernelThread = true})
                                       << true << QStringLiteral("kworker/1:0") << 2 << uint64_t(0) << true;
        QTest::newRow("cut short") << QByteArray("9 (x) S 1 9 9 0") << false << QString() << 0 << uint64_t(0) << false;
        QTest::newRow("no name") << QByteArray("9 x S 1 9 9 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 5") << false << QString() << 0
                                 << uint64_t(0) << false;
    }

    void statFields()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const auto s = ProcessTable::parseStat(9, std::string_view(text.constData(), size_t(text.size())));
        QCOMPARE(s.has_value(), valid);
        if (!valid)
            return;
        QTEST(s->comm, "comm");
        QTEST(s->parentPid, "parent");
        QTEST(s->startTicks, "start");
        QTEST(s->isKernelThread(), "kernel");
    }

    void otherFiles()
    {
        test::FixtureTree tree;
        FakeProc proc(tree.root());
        proc.add({.pid = 10,
                  .name = QStringLiteral("firefox-bin"),
                  .rssAnonKiB = 1,
                  .cgroup = "0::/user.slice/x.scope\n",
                  .environment = {"A=1", "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/firefox.desktop", "B="},
                  .executable = QStringLiteral("/usr/lib/firefox/firefox-bin (deleted)"),
                  .commandLine = {QStringLiteral("/usr/lib/firefox/firefox-bin"), QStringLiteral("-new-window"), QString()}});
        proc.add({.pid = 11, .name = QStringLiteral("other")});
        ProcessTable table(proc.roots());

        QCOMPARE(table.comm(10), std::optional<QString>(QStringLiteral("firefox-bin")));
        QCOMPARE(table.executablePath(10), std::optional<QString>(QStringLiteral("/usr/lib/firefox/firefox-bin")));
        QVERIFY(!table.executablePath(11));
        QCOMPARE(*table.commandLine(10),
                 (QStringList {QStringLiteral("/usr/lib/firefox/firefox-bin"), QStringLiteral("-new-window"), QString()}));
        QCOMPARE(table.cgroup(10), std::optional<QByteArray>("0::/user.slice/x.scope\n"));
        QCOMPARE(table.environmentValue(10, "GIO_LAUNCHED_DESKTOP_FILE"),
                 std::optional<QByteArray>("/usr/share/applications/firefox.desktop"));
        QCOMPARE(table.environmentValue(10, "B"), std::optional<QByteArray>(""));
        QVERIFY(!table.environmentValue(10, "GIO"));
        QVERIFY(!table.environmentValue(11, "A"));
        QVERIFY(!table.stat(99) && !table.comm(99) && !table.cgroup(99));
    }

    void readsThisMachine()
    {
        ProcessTable table;
        const auto all = table.readAll();
        QVERIFY(all);
        const int32_t self = ::getpid();
        const auto mine = std::find_if(all->begin(), all->end(), [&](const ProcessStatus& s) { return s.pid == self; });
        QVERIFY(mine != all->end());
        QCOMPARE(mine->parentPid, int32_t(::getppid()));
        QCOMPARE(mine->uid, uint32_t(::geteuid()));
        QVERIFY(mine->hasMemory && mine->footprintBytes() > 0);
        const auto stat = table.stat(self);
        QVERIFY(stat && stat->startTicks > 0 && !stat->isKernelThread());
        QCOMPARE(stat->comm, mine->name);
        QCOMPARE(table.executablePath(self), QCoreApplication::applicationFilePath());
    }

    // A stretch of this machine's process ids is listed from that part of
    // /proc alone; a fixture tree cannot be listed so.
    void listsAStretchOfThisMachinesIds()
    {
        ProcessTable table;
        const auto cursor = table.pidCursor();
        if (!cursor)
            QSKIP("this /proc cannot be listed from a process id on");
        QVERIFY(cursor->last > 0 && cursor->last < cursor->pidMax);
        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
        const auto stop = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        const auto pid = int32_t(child.pid());
        const int32_t self = ::getpid();

        struct Stretch {
            int32_t from, to;
        };
        for (const Stretch& s :
             {Stretch {1, cursor->pidMax - 1}, Stretch {pid, pid}, Stretch {std::max(pid - 50, 1), pid + 50},
              Stretch {self, self}, Stretch {pid + 1, pid}, Stretch {0, pid - 1}, Stretch {pid + 1, cursor->pidMax}}) {
            const auto listed = table.listPidsBetween(s.from, s.to);
            QVERIFY(listed);
            QVERIFY(std::is_sorted(listed->begin(), listed->end()));
            QVERIFY(listed->isEmpty() || (listed->first() >= s.from && listed->last() <= s.to));
            QCOMPARE(listed->contains(pid), s.from <= pid && pid <= s.to);
            QCOMPARE(listed->contains(self), s.from <= self && self <= s.to);
        }

        test::FixtureTree tree;
        FakeProc proc(tree.root());
        proc.add({.pid = 300, .parentPid = 1, .name = QStringLiteral("bash"), .rssAnonKiB = 100});
        QVERIFY(!ProcessTable(proc.roots()).listPidsBetween(1, 1000));
        QVERIFY(!ProcessTable(proc.roots()).pidCursor());
    }
};

QTEST_GUILESS_MAIN(TestProcessTable)
#include "tst_ProcessTable.moc"
