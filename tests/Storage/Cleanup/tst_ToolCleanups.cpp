/*
 * Checks how the cleanup reports of command-line tools become byte counts, first on plain text and
 * then by running small shell scripts that stand in for the tools. The parsers turn a size with
 * its unit into bytes, pick the figure that matters from a report and skip what they cannot read.
 * A report that says zero stays distinct from no report at all, which comes back as an empty
 * optional.
 */
#include "Storage/Cleanup/ToolCleanups.h"

#include "FixtureTree.h"

#include <QFile>
#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// Writes the body as a shell script into the fixture tree and marks it executable, since it could
// not be started as a program otherwise. The file goes away with the tree, so the tree must
// outlive each use of the path.
QString fakeTool(const FixtureTree& tree, const QString& name, const QByteArray& body)
{
    const QString path = tree.write(name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestToolCleanups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<qint64>("bytes"); // -1: nothing
        QTest::newRow("kilo, lower-case k") << "1.5kB" << 1000 << qint64(1500);
        QTest::newRow("plain bytes") << "512B" << 1000 << qint64(512);
        // With base 1024 this is 1.2 × 1024³ = 1288490188.8, and the fraction is cut off, not
        // rounded up.
        QTest::newRow("binary gigabytes") << "1.2GB" << 1024 << qint64(1288490188);
        QTest::newRow("terabytes") << "2TB" << 1000 << qint64(2'000'000'000'000);
        QTest::newRow("no unit") << "3" << 1000 << qint64(-1);
        QTest::newRow("mebibytes") << "1.5MiB" << 1024 << qint64(-1);
        QTest::newRow("unit alone") << "GB" << 1000 << qint64(-1);
        QTest::newRow("negative") << "-5MB" << 1000 << qint64(-1);
        QTest::newRow("garbage") << "lots" << 1000 << qint64(-1);
        // About 1.1 × 10²³ bytes, far beyond the 1.8 × 10¹⁹ that 64 bits can hold, so the reading
        // must fail instead of wrapping round.
        QTest::newRow("too large") << "99999999999TB" << 1024 << qint64(-1);
    }
    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(qint64, bytes);
        const auto read = ToolCleanups::parseSize(text, uint64_t(base));
        QCOMPARE(read ? qint64(*read) : qint64(-1), bytes);
    }

    void homebrewReport()
    {
        // Two lines match, and the answer is the 1.2GB one alone, not the sum with the 10MB before
        // it. The result also shows that this report is read with base 1024.
        QCOMPARE(ToolCleanups::parseHomebrew("Would remove: x\n==> This operation would free approximately 10MB of disk space.\n"
                                             "==> This operation would free approximately 1.2GB of disk space.\n"),
                 std::optional<uint64_t>(1288490188));
        QVERIFY(!ToolCleanups::parseHomebrew("Nothing to clean\n"));
        QVERIFY(!ToolCleanups::parseHomebrew("would free approximately\n"));
    }

    void dockerReport()
    {
        // Only the images count: 1.2GB with base 1000 is 1'200'000'000. Adding the volumes would
        // give 6'200'000'000. Lines that are no JSON object, lack the size or hold only blanks add
        // nothing and do not stop the lines after them from being read.
        const QString report = QStringLiteral(
            "{\"Type\":\"Images\",\"Reclaimable\":\"1.2GB (50%)\"}\n"
            "{\"Type\":\"Local Volumes\",\"Reclaimable\":\"5GB (100%)\"}\n"
            "not json\n[1,2]\n{\"Type\":\"Build Cache\"}\n{\"Type\":\"Containers\",\"Reclaimable\":\"   \"}\n");
        QCOMPARE(ToolCleanups::parseDocker(report), uint64_t(1'200'000'000));
        QCOMPARE(ToolCleanups::parseDocker("{\"Type\":\"Images\",\"Reclaimable\":\"0B (0%)\"}"), uint64_t(0));
    }

    void toolsAreAskedThroughTheirReports()
    {
        FixtureTree tree;
        // The fake brew answers only when asked for a dry run with its variables set.
        const QString brew = fakeTool(
            tree, "brew",
            "[ \"$1 $2\" = 'cleanup --dry-run' ] && [ \"$HOMEBREW_NO_AUTO_UPDATE$HOMEBREW_NO_ANALYTICS\" = 11 ] || exit 3\n"
            "echo '==> This operation would free approximately 2KB of disk space.'");
        // The first path does not exist, so the search has to go on to the second. The 2KB it
        // reports are 2 × 1024 = 2048 bytes.
        const auto homebrew = ToolCleanups::homebrew({tree.path("absent"), brew});
        QVERIFY(homebrew);
        QCOMPARE(homebrew->reclaimableBytes, uint64_t(2048));
        QCOMPARE(homebrew->command, QStringLiteral("brew cleanup"));

        const QString docker = fakeTool(tree, "docker", "echo '{\"Type\":\"Images\",\"Reclaimable\":\"0B\"}'");
        const auto empty = ToolCleanups::docker({docker});
        QVERIFY(empty);
        QCOMPARE(empty->reclaimableBytes, uint64_t(0));

        // A failing exit code, output that is not valid UTF-8 and an empty list of paths each give
        // no cleanup, unlike the docker report of zero above.
        QVERIFY(!ToolCleanups::homebrew({fakeTool(tree, "broken", "exit 1")}));
        QVERIFY(!ToolCleanups::docker({fakeTool(tree, "binary", "printf '\\377\\376'")}));
        QVERIFY(!ToolCleanups::homebrew({}));
    }
};

QTEST_GUILESS_MAIN(TestToolCleanups)
#include "tst_ToolCleanups.moc"
