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
// script updaters with and without a first line naming their interpreter,
// the interpreters, and a /proc to fill.
struct Machine {
    test::FixtureTree tree;
    test::FakeProc proc {tree.path("fixture")};
    QString updater = tree.write("opt/acme/acme-updater", "ELF");
    QString link = tree.path("usr/bin/acme-updater");
    QString shell = tree.write("usr/bin/dash", "ELF");
    QString sh = tree.path("usr/bin/sh");
    QString env = tree.write("usr/bin/env", "ELF");
    QString python = tree.write("usr/bin/python3.11", "ELF");
    QString pythonLink = tree.path("usr/bin/python3");
    QString script = tree.write("usr/bin/nightly-update", "#!" + shell.toUtf8() + "\nexec sleep 600\n");
    QString envScript = tree.write("usr/bin/fetch-update", "#!/usr/bin/env python3\nimport time\n");
    QString plainScript = tree.write("usr/bin/plain-update", "exec sleep 600\n");

    Machine()
    {
        for (const QString& file : {updater, shell, env, python, script, envScript, plainScript})
            QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
        QFile::link(updater, link);
        QFile::link(shell, sh);
        QFile::link(python, pythonLink);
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
        m.add(101, updater, {m.link, "--background"});         // started from the entry
        m.add(102, updater, {"acme-updater", "--background"}); // by name, through $PATH
        m.add(103, updater, {m.link, "--install-now"});        // the same program, another command
        m.add(104, updater, {m.link, "--background"}, 1001);   // another user's
        m.add(105, updater, {m.link, "--background"}, me, 7);  // another login of the user's
        m.add(106, updater, {m.link});                         // no arguments
        QCOMPARE(pids(m.processes().find(m.link, {"--background"})), (QList<int32_t> {101, 102}));
        QCOMPARE(pids(m.processes().find("acme-updater", {"--background"})), (QList<int32_t> {101, 102}));
        QCOMPARE(pids(m.processes().find(m.link, {})), QList<int32_t> {106});

        // A program that is not there finds nothing, whatever runs.
        QVERIFY(m.processes().find("/opt/gone/acme-updater", {"--background"}).isEmpty());
        QVERIFY(m.processes().find("gone-updater", {}).isEmpty());
        QVERIFY(m.processes().find("", {}).isEmpty());
    }

    // Only the entry's own process: the binary by its executable, a script by
    // the interpreter its first line names. A program that is merely open on
    // the file, and the launcher an Exec line goes through, are not it: the
    // launcher's updater stops at the next login instead.
    void onlyTheEntrysOwnProcess_data()
    {
        QTest::addColumn<QString>("program"); // the Exec line's, with %NAMES% of the machine's files
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<bool>("found");
        const QString updater = "%LINK%";
        QTest::newRow("the updater itself") << updater << QStringList {} << "%UPDATER%" << QStringList {updater} << true;
        QTest::newRow("less on its file") << updater << QStringList {} << "/usr/bin/less" << QStringList {"less", updater} << false;
        QTest::newRow("an editor on its file")
            << updater << QStringList {} << "/usr/bin/vim.basic" << QStringList {"vim", updater} << false;
        QTest::newRow("gdb on its file") << updater << QStringList {} << "/usr/bin/gdb" << QStringList {"gdb", updater} << false;
        QTest::newRow("sh -c, the shell") << "sh" << QStringList {"-c", updater} << "%SHELL%" << QStringList {"sh", "-c", updater}
                                          << false;
        QTest::newRow("sh -c, the updater it started")
            << "sh" << QStringList {"-c", updater} << "%UPDATER%" << QStringList {updater} << false;
        QTest::newRow("env, still there") << "env" << QStringList {updater} << "%ENV%" << QStringList {"env", updater} << false;
        QTest::newRow("env, become the updater") << "env" << QStringList {updater} << "%UPDATER%" << QStringList {updater} << false;
        QTest::newRow("script, by the interpreter its #! names")
            << "%SCRIPT%" << QStringList {} << "%SHELL%" << QStringList {"%SHELL%", "%SCRIPT%"} << true;
        QTest::newRow("script, by #!/usr/bin/env python3")
            << "%ENVSCRIPT%" << QStringList {} << "%PYTHON%" << QStringList {"python3", "%ENVSCRIPT%"} << true;
        QTest::newRow("script, by another interpreter")
            << "%SCRIPT%" << QStringList {} << "/usr/bin/bash" << QStringList {"bash", "%SCRIPT%"} << false;
        QTest::newRow("script, less on it") << "%SCRIPT%" << QStringList {} << "/usr/bin/less" << QStringList {"less", "%SCRIPT%"}
                                            << false;
        QTest::newRow("script, in a shell's command line")
            << "%SCRIPT%" << QStringList {} << "%SHELL%" << QStringList {"sh", "-c", "%SCRIPT%"} << false;
        QTest::newRow("script without #!") << "%PLAIN%" << QStringList {} << "%SHELL%" << QStringList {"sh", "%PLAIN%"} << false;
    }

    void onlyTheEntrysOwnProcess()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, executable);
        QFETCH(QStringList, commandLine);
        QFETCH(bool, found);
        Machine m;
        const auto real = [](const QString& file) { return QFileInfo(file).canonicalFilePath(); };
        const QList<std::pair<QString, QString>> names {
            {"%LINK%", m.link},           {"%UPDATER%", real(m.updater)}, {"%SHELL%", real(m.shell)},
            {"%ENV%", real(m.env)},       {"%PYTHON%", real(m.python)},   {"%SCRIPT%", m.script},
            {"%ENVSCRIPT%", m.envScript}, {"%PLAIN%", m.plainScript},
        };
        const auto filled = [&names](QString text) {
            for (const auto& [name, path] : names)
                text.replace(name, path);
            return text;
        };
        for (QString& word : arguments)
            word = filled(word);
        for (QString& word : commandLine)
            word = filled(word);
        m.add(300, filled(executable), commandLine);
        QCOMPARE(pids(m.processes().find(filled(program), arguments)), found ? QList<int32_t> {300} : QList<int32_t> {});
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
