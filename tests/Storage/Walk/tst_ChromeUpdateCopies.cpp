/*
 * Checks the arithmetic that counts several copies of one application version as a single copy.
 * Made-up sizes try the sharing rule alone, then a version is read from a bundle on disk, and last
 * both meet in a real folder tree, with FileTreeWalker's plain sizes as the yardstick. That last
 * test steers ChromeUpdateCopies::folder() through TMPDIR, which the whole process shares, so the
 * old value is put back at its end.
 */
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"

#include <QFile>
#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;
using Copy = ChromeUpdateCopies::Copy;

namespace {

QByteArray infoPlist(const char* version)
{
    return QByteArray("<plist><dict><key>CFBundleShortVersionString</key><string>") + version + "</string></dict></plist>";
}

} // namespace

class TestChromeUpdateCopies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copiesOfOneVersionCountOnce()
    {
        const QList<Copy> three {{"/c/a", "120", 10}, {"/c/b", "120", 11}, {"/c/c", "120", 7}};
        // The three are worth the largest of them, 11, split evenly: 11 / 3 gives 3 each, and the
        // remainder of 2 goes to the first, 3 + 2 = 5.
        const auto worth = ChromeUpdateCopies::reclaimableBytes(three, std::nullopt);
        QCOMPARE(worth.value("/c/a"), uint64_t(5));
        QCOMPARE(worth.value("/c/b"), uint64_t(3));
        QCOMPARE(worth.value("/c/c"), uint64_t(3));

        const QList<Copy> mixed {{"/c/old", "119", 40}, {"/c/now", "120", 50}, {"/c/x", std::nullopt, 8}, {"/c/y", std::nullopt, 9}};
        // A copy of the installed version is worth 0 but keeps its entry. Copies without a known
        // version are not taken for one another: 8 and 9 both count in full.
        const auto installed = ChromeUpdateCopies::reclaimableBytes(mixed, QStringLiteral("120"));
        QCOMPARE(installed.value("/c/old"), uint64_t(40));
        QCOMPARE(installed.value("/c/now"), uint64_t(0));
        QCOMPARE(installed.value("/c/x"), uint64_t(8));
        QCOMPARE(installed.value("/c/y"), uint64_t(9));
        QCOMPARE(installed.size(), 4);
        QVERIFY(ChromeUpdateCopies::reclaimableBytes(QList<Copy> {}, std::nullopt).isEmpty());
    }

    void versionComesFromTheFirstBundleInside()
    {
        FixtureTree tree;
        tree.mkdir("copy/empty");
        tree.write("copy/Google Chrome.app/Contents/Info.plist", infoPlist("131.0.1"));
        QCOMPARE(ChromeUpdateCopies::versionOfCopy(tree.path("copy")), std::optional<QString>("131.0.1"));
        QVERIFY(!ChromeUpdateCopies::versionOfCopy(tree.path("copy/empty")));
    }

    void sizeOfFoldersHoldingTheCopies()
    {
        FixtureTree tree;
        const QString tmp = tree.mkdir("tmp");
        QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.toUtf8());
        tree.write("tmp/other", QByteArray(8192, 'o'));
        // Two copies of one version: together worth the larger one.
        tree.write("tmp/X/com.google.Chrome.code_sign_clone/a/Chrome.app/Contents/Info.plist", infoPlist("1.0"));
        tree.write("tmp/X/com.google.Chrome.code_sign_clone/a/Chrome.app/Contents/big", QByteArray(65536, 'a'));
        tree.write("tmp/X/com.google.Chrome.code_sign_clone/b/Chrome.app/Contents/Info.plist", infoPlist("1.0"));
        // The big files differ in content, so it is the shared version, not equal bytes, that
        // makes the two copies count once.
        tree.write("tmp/X/com.google.Chrome.code_sign_clone/b/Chrome.app/Contents/big", QByteArray(65536, 'b'));
        const QString copies = ChromeUpdateCopies::folder();
        QCOMPARE(copies, tmp + "/X/com.google.Chrome.code_sign_clone");

        // Measured rather than written as 65536, since the property list and the folders take
        // blocks too.
        const uint64_t oneCopy = FileTreeWalker::allocatedSize(copies + "/a");
        // What lies beside the copies, the folders that hold them included.
        const uint64_t other = FileTreeWalker::allocatedSize(tmp, {copies});
        QCOMPARE(ChromeUpdateCopies::allocatedSizeCountingCopiesOnce(copies), oneCopy);
        QCOMPARE(ChromeUpdateCopies::allocatedSizeCountingCopiesOnce(tmp), other + oneCopy);
        // The same folder spelt with a detour must still be seen to hold the copies.
        QCOMPARE(ChromeUpdateCopies::allocatedSizeCountingCopiesOnce(tree.root() + "/tmp/../tmp"), other + oneCopy);
        tree.write("elsewhere/f", QByteArray(4096, 'e'));
        QCOMPARE(ChromeUpdateCopies::allocatedSizeCountingCopiesOnce(tree.path("elsewhere")),
                 FileTreeWalker::allocatedSize(tree.path("elsewhere")));

        // A shared temporary folder has no copies folder at all.
        qputenv("TMPDIR", "/tmp");
        QVERIFY(ChromeUpdateCopies::folder().isEmpty());
        // With no copies folder known, the same tree gets its plain size, both copies in full.
        QCOMPARE(ChromeUpdateCopies::allocatedSizeCountingCopiesOnce(tmp), FileTreeWalker::allocatedSize(tmp));
        // qgetenv gives an empty value for an unset variable as well, so an empty one ends up
        // unset.
        qputenv("TMPDIR", saved);
        if (saved.isEmpty())
            qunsetenv("TMPDIR");
    }
};

QTEST_GUILESS_MAIN(TestChromeUpdateCopies)
#include "tst_ChromeUpdateCopies.moc"
