#include "Browsers/ProcessArguments.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

class TestProcessArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QStringList>>("arguments");

        QTest::newRow("nothing") << QByteArray() << std::optional<QStringList>();
        QTest::newRow("terminated") << QByteArray("firefox\0-contentproc\0tab\0", 25)
                                    << std::optional(QStringList{"firefox", "-contentproc", "tab"});
        QTest::newRow("last unterminated") << QByteArray("node\0server.js", 14)
                                           << std::optional(QStringList{"node", "server.js"});
        QTest::newRow("empty argument kept") << QByteArray("prog\0\0x\0", 8)
                                             << std::optional(QStringList{"prog", "", "x"});
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("prog\0caf\xe9\0", 10)
                                                << std::optional(QStringList{"prog", QStringLiteral("caf\uFFFD")});
        QTest::newRow("rewritten title with padding")
            << QByteArray("/opt/google/chrome/chrome --type=renderer --lang=en\0\0\0\0", 55)
            << std::optional(QStringList{"/opt/google/chrome/chrome", "--type=renderer", "--lang=en"});
        QTest::newRow("path with a space is not split")
            << QByteArray("/home/a/My Tools/run\0", 21) << std::optional(QStringList{"/home/a/My Tools/run"});
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QStringList>, arguments);
        QCOMPARE(ProcessArguments::parse(bytes), arguments);
    }

    void readsFromTheProcRoot()
    {
        test::FixtureTree tree;
        tree.write(QStringLiteral("proc/42/cmdline"), QByteArray("chrome\0--type=gpu-process\0", 26));
        tree.write(QStringLiteral("proc/43/cmdline"), QByteArray()); // a kernel thread
        const SystemRoots roots = SystemRoots::under(tree.root());
        QCOMPARE(ProcessArguments::read(42, roots), std::optional(QStringList{"chrome", "--type=gpu-process"}));
        QCOMPARE(ProcessArguments::read(43, roots), std::nullopt);
        QCOMPARE(ProcessArguments::read(44, roots), std::nullopt);
        QCOMPARE(ProcessArguments::read(-1, roots), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestProcessArguments)
#include "tst_ProcessArguments.moc"
