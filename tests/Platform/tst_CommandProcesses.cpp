// Which processes run an autostart entry's command, read from a fixture
// /proc: only the user's own, of this login session, running exactly that
// command. Nothing here is ever signalled.
#include "Platform/CommandProcesses.h"

#include "FakeProc.h"
#include "FixtureTree.h"

#include <QFile>
#include <QtTest>

using namespace sprylo;

namespace {

constexpr uint32_t me = 1000;
constexpr uint32_t mySession = 3;

// A machine with an updater's program (a binary, by its package's link),
// a script updater and a shell, and a /proc to fill.
struct Machine {
    test::FixtureTree tree;
    test::FakeProc proc {tree.path("fixture")};
    QString updater = tree.write("opt/acme/acme-updater", "ELF");
    QString link = tree.path("usr/bin/acme-updater");
    QString script = tree.write("usr/bin/nightly-update", "#!/bin/sh\nexec sleep 600\n");
    QString shell = tree.write("usr/bin/dash", "ELF");

    Machine()
    {
        for (const QString& file : {updater, script, shell})
            QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
        QFile::link(updater, link);
    }

    CommandProcesses processes() const
    {
        CommandProcesses::Options options;
        options.roots = proc.roots();
        options.uid = me;
        options.session = mySession;
        options.searchPath = {tree.path("usr/local/bin"), tree.path("usr/bin")};
        return CommandProcesses(options);
    }

    void add(int32_t pid, const QString& exe, const QStringList& commandLine, uint32_t uid = me,
             std::optional<uint32_t> session = mySession) const
    {
        test::FakeProcess p;
        p.pid = pid;
        p.uid = uid;
        p.startTicks = 5000 + uint64_t(pid);
        p.executable = exe;
        p.commandLine = commandLine;
        p.name = QFileInfo(exe).fileName();
        proc.add(p);
        if (session)
            proc.writeFile(pid, "sessionid", QByteArray::number(*session));
    }
};

QList<int32_t> pids(const QList<CommandProcesses::Process>& processes)
{
    QList<int32_t> out;
    for (const CommandProcesses::Process& p : processes)
        out << p.pid;
    return out;
}

} // namespace

class TestCommandProcesses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One process of each kind the desktop or the user may be running; the
    // command is looked for the way an Exec line names it.
    void findsOnlyThatCommand()
    {
        Machine m;
        const QString updater = QFileInfo(m.updater).canonicalFilePath();
        m.add(101, updater, {m.link, "--background"});                  // started from the entry
        m.add(102, updater, {"acme-updater", "--background"});          // by name, through $PATH
        m.add(103, updater, {m.link, "--install-now"});                 // the same program, another command
        m.add(104, updater, {m.link, "--background"}, 1001);            // another user's
        m.add(105, updater, {m.link, "--background"}, me, 7);           // another login of the user's
        m.add(106, updater, {m.link});                                  // no arguments
        m.add(107, m.shell, {"sh", "-c", "acme-updater --background"}); // a shell that started it
        QCOMPARE(pids(m.processes().find(m.link, {"--background"})), (QList<int32_t> {101, 102}));
        QCOMPARE(pids(m.processes().find("acme-updater", {"--background"})), (QList<int32_t> {101, 102}));
        QCOMPARE(pids(m.processes().find(m.link, {})), QList<int32_t> {106});

        // A script runs as its interpreter, with the script's path first.
        m.add(201, m.shell, {"/bin/sh", m.script});
        m.add(202, m.shell, {"/bin/sh", m.script, "--now"});
        m.add(203, m.shell, {"/bin/sh", "-c", m.script});
        QCOMPARE(pids(m.processes().find("nightly-update", {})), QList<int32_t> {201});

        // An Exec line through a shell or a launcher: only that exact command.
        m.add(301, m.shell, {"sh"});
        m.add(302, m.shell, {"sh", "-c", "sleep 5; acme-updater"});
        QCOMPARE(pids(m.processes().find("dash", {"-c", "sleep 5; acme-updater"})), QList<int32_t> {302});

        // A program that is not there finds nothing, whatever runs.
        QVERIFY(m.processes().find("/opt/gone/acme-updater", {"--background"}).isEmpty());
        QVERIFY(m.processes().find("gone-updater", {}).isEmpty());
        QVERIFY(m.processes().find("", {}).isEmpty());
    }

    // Processes read from a fixture tree are never signalled, even when one
    // of their pids is a live process of this machine.
    void fixtureProcessesAreNeverSignalled()
    {
        Machine m;
        const int32_t self = int32_t(::getpid());
        m.add(self, QFileInfo(m.updater).canonicalFilePath(), {m.link});
        const QList<CommandProcesses::Process> found = m.processes().find(m.link, {});
        QCOMPARE(pids(found), QList<int32_t> {self});
        QCOMPARE(m.processes().terminate(found, m.link, {}), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommandProcesses)
#include "tst_CommandProcesses.moc"
