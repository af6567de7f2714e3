/*
 * Checks how package sizes, swap files and recently used files are read, using fixture files and
 * literal text in place of the running system's own state. Package sizes are compared with a sum
 * worked out here from dpkg-query, and they keep a known zero apart from no answer. The swap and
 * recently-used readers give an empty result when their file is missing.
 */
#include "Platform/PackageSizes.h"
#include "Platform/RecentlyUsed.h"
#include "Platform/SwapFiles.h"

#include "FixtureTree.h"

#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

class TestDiskShareReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sum is what dpkg-query itself reports for the packages whose files are on disk.
    void packageSizesFromDpkg()
    {
        const QString admin = FixtureTree::fixture("dpkg");
        const auto listed = ToolRunner::system().run(ToolRunner::system().find({"/usr/bin/dpkg-query", "/bin/dpkg-query"}),
                                                     {"--admindir=" + admin, "-W", "-f=${Status}\\t${Installed-Size}\\n"}, 30);
        if (!listed)
            QSKIP("dpkg-query is not available");
        uint64_t kibibytes = 0;
        for (const QByteArray& line : listed->split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            // The output ends in a newline, so split leaves an empty last piece, which the
            // two-field test drops. A removed package can still have a record with a size, so the
            // two states without installed files are told by the end of the status field.
            if (fields.size() == 2 && !fields[0].endsWith("config-files") && !fields[0].endsWith("not-installed"))
                kibibytes += fields[1].toULongLong();
        }
        // Pins the reference sum itself, so a wrong filter above cannot agree with an equally
        // wrong reader. It is 1305 KiB, which the next check expects as 1305 * 1024 = 1336320
        // bytes.
        QCOMPARE(kibibytes, uint64_t(1024 + 250 + 31));
        QCOMPARE(PackageSizes::installedBytes(ToolRunner::system(), admin), std::optional<uint64_t>(kibibytes * 1024));
        // A system without dpkg has no package share to report.
        struct NoTools final : ToolRunner {
            ToolOutcome executeNative(const std::optional<QString>&, const QList<QByteArray>&, double,
                                      const QMap<QString, QString>&) const override
            {
                return {};
            }
        };
        QCOMPARE(PackageSizes::installedBytes(NoTools(), admin), std::nullopt);
    }

    void packageOutputThatIsNotSizes()
    {
        // One unreadable size voids the whole total: the valid 12 is not returned as a partial
        // sum.
        QCOMPARE(PackageSizes::parse("ii \t12\nii \tmany\n"), std::nullopt);
        QCOMPARE(PackageSizes::parse("no tab here\n"), std::nullopt);
        // No packages is a known size of zero, unlike the malformed texts above.
        QCOMPARE(PackageSizes::parse(""), std::optional<uint64_t>(0));
    }

    void swapFiles()
    {
        const QByteArray swaps = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                                 "/dev/nvme0n1p3                          partition\t8388604\t\t0\t\t-2\n"
                                 "/swapfile                               file\t\t2097148\t\t1024\t\t-3\n"
                                 "/home/u/my\\040swap                     file\t\t1024\t\t0\t\t-4\n"
                                 "/dev/zram0                              partition\t4000000\t\t12\t\t100\n";
        // Rows of type partition are left out, including the zram device. Sizes are in KiB and
        // come back in bytes, and the octal escape \040 in a path becomes a space.
        QCOMPARE(SwapFiles::parse(swaps),
                 (QList<SwapFiles::SwapFile> {{"/swapfile", 2097148ull * 1024}, {"/home/u/my swap", 1024 * 1024}}));
        FixtureTree tree;
        tree.write("proc/swaps", swaps);
        QCOMPARE(SwapFiles::read(SystemRoots::under(tree.root())).size(), 2);
        QVERIFY(SwapFiles::read(SystemRoots::under(tree.path("nothing"))).isEmpty());
    }

    void recentlyUsedFiles()
    {
        FixtureTree tree;
        const QString xbel = test::FixtureTree::fixture("recently-used.xbel");
        const auto used = RecentlyUsed::read(xbel);
        QCOMPARE(used.size(), 2);
        QCOMPARE(used.value("/home/u/Videos/Trip one.mkv"), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
        QCOMPARE(used.value("/home/u/old.iso"), QDateTime(QDate(2024, 2, 1), QTime(10, 0), Qt::UTC));
        QVERIFY(RecentlyUsed::read(tree.path("missing.xbel")).isEmpty());
        // Well-formed XML of another kind gives no entries, just as a missing file does.
        QVERIFY(RecentlyUsed::read(tree.write("other.xml", "<html><body/></html>")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiskShareReaders)
#include "tst_DiskShareReaders.moc"
