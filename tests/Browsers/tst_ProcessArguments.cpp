/*
 * Checks how the raw bytes of a process's cmdline file become an argument list. Each row is
 * written into a temporary tree as the file of process 42, and a ProcessTable rooted there reads
 * it back, so no real process is involved.
 */
#include "Browsers/ProcessArguments.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

class TestProcessArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<std::optional<QStringList>>("arguments");

        // An empty file gives no list at all, not an empty list.
        QTest::newRow("kernel thread") << QByteArray() << std::optional<QStringList>();
        // The length is passed because QByteArray would otherwise stop at the first NUL: 8 + 13 +
        // 4 = 25 bytes. Keep it in step when editing a row.
        QTest::newRow("terminated") << QByteArray("firefox\0-contentproc\0tab\0", 25)
                                    << std::optional(QStringList {"firefox", "-contentproc", "tab"});
        QTest::newRow("last unterminated") << QByteArray("node\0server.js", 14) << std::optional(QStringList {"node", "server.js"});
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("prog\0caf\xe9\0", 10) << std::optional(QStringList {"prog", QStringLiteral("caf\uFFFD")});
        // All arguments sit in one string followed by four NULs, and here the spaces do separate
        // them.
        QTest::newRow("rewritten title with padding")
            << QByteArray("/opt/google/chrome/chrome --type=renderer --lang=en\0\0\0\0", 55)
            << std::optional(QStringList {"/opt/google/chrome/chrome", "--type=renderer", "--lang=en"});
        // A single string with one closing NUL stays whole, so a space alone is no reason to
        // split.
        QTest::newRow("path with a space is not split")
            << QByteArray("/home/a/My Tools/run\0", 21) << std::optional(QStringList {"/home/a/My Tools/run"});
        QTest::newRow("real arguments with spaces are not split")
            << QByteArray("sh\0-c\0echo -n hi\0", 17) << std::optional(QStringList {"sh", "-c", "echo -n hi"});
    }

    void read()
    {
        QFETCH(QByteArray, cmdline);
        QFETCH(std::optional<QStringList>, arguments);
        test::FixtureTree tree;
        tree.write(QStringLiteral("proc/42/cmdline"), cmdline);
        const ProcessTable table(SystemRoots::under(tree.root()));
        QCOMPARE(ProcessArguments::read(42, table), arguments);
        QCOMPARE(ProcessArguments::read(43, table), std::nullopt); // gone
    }
};

QTEST_GUILESS_MAIN(TestProcessArguments)
#include "tst_ProcessArguments.moc"
