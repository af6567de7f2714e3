/*
 * Checks how SystemdUnitFile turns unit text into sections, keys and values, and which program it
 * takes from ExecStart. Most cases hand bytes straight to parse(), which returns nothing for text
 * it rejects; the last test goes through load() with real files in a temporary tree.
 */
#include "Platform/SystemdUnitFile.h"

#include "FixtureTree.h"

#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;

class TestSystemdUnitFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsSystemdDoes()
    {
        // Each oddity sits in one text that must still parse: both comment styles, a comment
        // within a continued line, a repeated key, a cleared key and a line without an equals
        // sign, which is passed over and does not make the whole file invalid.
        const auto unit = SystemdUnitFile::parse("# a comment\n"
                                                 "; another\n"
                                                 "[Unit]\n"
                                                 "Description = Sync files \\\n"
                                                 "# dropped inside a continued line\n"
                                                 "  between devices\n"
                                                 "[Service]\n"
                                                 "Environment=A=1\n"
                                                 "Environment=B=2\n"
                                                 "ExecStartPre=/bin/true\n"
                                                 "ExecStartPre=\n"
                                                 "ExecStartPre=/bin/false\n"
                                                 "not an assignment\n"
                                                 "[Install]\n"
                                                 "WantedBy=default.target\n");
        QVERIFY(unit);
        QCOMPARE(unit->sections(), (QStringList {"Unit", "Service", "Install"}));
        // One space stands before the backslash and two start the continuing line; the joined
        // value has exactly two between the words.
        QCOMPARE(unit->value("Unit", "Description"), QStringLiteral("Sync files  between devices"));
        // A repeated key adds to a list, kept in file order.
        QCOMPARE(unit->values("Service", "Environment"), (QStringList {"A=1", "B=2"}));
        // An empty assignment clears what came before.
        QCOMPARE(unit->values("Service", "ExecStartPre"), QStringList {"/bin/false"});
        QCOMPARE(unit->value("Install", "WantedBy"), QStringLiteral("default.target"));
        QVERIFY(!unit->value("Install", "RequiredBy"));
    }

    void notAUnit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("assignment before any section") << QByteArray("ExecStart=/bin/x\n[Service]\n");
        // The length is given because a plain C string would end at the NUL, leaving 27 bytes that
        // form a valid unit. 10 for the section line, 17 for ExecStart and 3 binary bytes make 30.
        QTest::newRow("binary") << QByteArray("[Service]\nExecStart=/bin/x\n\0\1\2", 30);
    }
    void notAUnit()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!SystemdUnitFile::parse(text));
    }

    void programOfExecStart_data()
    {
        QTest::addColumn<QByteArray>("exec");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << QByteArray("/usr/bin/syncthing serve --no-browser") << "/usr/bin/syncthing";
        // The leading characters -!! are systemd's prefixes to the command, not part of the path.
        QTest::newRow("prefixes") << QByteArray("-!!/opt/updater/bin/check --quiet") << "/opt/updater/bin/check";
        QTest::newRow("quoted with a space") << QByteArray("\"/opt/My Tool/run\" -x") << "/opt/My Tool/run";
        QTest::newRow("escaped space") << QByteArray("/opt/My\\ Tool/run") << "/opt/My Tool/run";
    }
    void programOfExecStart()
    {
        QFETCH(QByteArray, exec);
        QFETCH(QString, program);
        // The second ExecStart shows that the first command wins when there are several.
        const auto unit = SystemdUnitFile::parse("[Service]\nExecStart=" + exec + "\nExecStart=/second\n");
        QVERIFY(unit);
        QCOMPARE(unit->execStartProgram(), program);
        QVERIFY(!SystemdUnitFile::parse("[Timer]\nOnCalendar=daily\n")->execStartProgram());
        // An unclosed quote leaves no program, though the unit itself still parses.
        QVERIFY(!SystemdUnitFile::parse("[Service]\nExecStart=\"/unclosed\n")->execStartProgram());
    }

    // A FIFO or an oversized file in a unit folder is never read: the first
    // would block a scan for ever.
    void loadsOnlySmallRegularFiles()
    {
        test::FixtureTree tree;
        const QString unit = tree.write("ok.service", "[Service]\nExecStart=/bin/true\n");
        QVERIFY(SystemdUnitFile::load(unit));
        const QString fifo = tree.path("fifo.service");
        // Mode 0600 lets the owner read it, so the refusal is due to its being a FIFO and not to
        // permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!SystemdUnitFile::load(fifo));
        // Ten bytes over the limit, the section line being the excess. The filler is one long
        // comment, so its size is the only reason to refuse it.
        const QString big = tree.write("big.service", "[Service]\n" + QByteArray(SystemdUnitFile::maxFileBytes, '#'));
        QVERIFY(!SystemdUnitFile::load(big));
        QVERIFY(!SystemdUnitFile::load(tree.path("missing.service")));
    }
};

QTEST_GUILESS_MAIN(TestSystemdUnitFile)
#include "tst_SystemdUnitFile.moc"
