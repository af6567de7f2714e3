#include "Platform/FileNames.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"
#include "Storage/Walk/ScannedTree.h"

#include "FixtureTree.h"
#include "PrivateMounts.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTest>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

constexpr uint64_t minimum = 200'000;

using Links = QList<QPair<QByteArray, QByteArray>>; // another name of a file → its first name

uint64_t sizeOf(const QString& path)
{
    return FileTreeWalker::allocatedSize(path);
}

QStringList listedNames(const HomeScanResult& result)
{
    QStringList names;
    for (const LargeFile& file : result.largeFiles)
        names << file.url.toLocalFile();
    return names;
}

QMap<QString, uint64_t> folderTotals(const HomeScanResult& result)
{
    QMap<QString, uint64_t> totals;
    for (const FolderUsage& folder : result.folders)
        totals.insert(folder.url.fileName(), folder.bytes);
    return totals;
}

// A new empty folder in `folder` that a listing of it (as the scan reads it)
// gives before `name`.
QString nameListedBefore(const QString& folder, const char* name)
{
    QStringList made;
    for (int i = 0; i < 16; ++i) {
        made << QStringLiteral("Mirror%1").arg(i);
        QDir(folder).mkdir(made.last());
    }
    QString chosen;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName == QLatin1String(name))
            break;
        if (made.contains(entryName) && chosen.isEmpty())
            chosen = entryName;
    }
    if (dir)
        ::closedir(dir);
    const QString kept = chosen.isEmpty() ? made.first() : chosen; // (none is: the test shows less)
    for (const QString& other : std::as_const(made)) {
        if (other != kept)
            QDir(folder).rmdir(other);
    }
    return kept;
}

// A home laid out like a real one, with every case the scan treats apart.
void layOut(const FixtureTree& t)
{
    t.write("home/Documents/big.bin", QByteArray(int(minimum), 'b'));
    t.write("home/Documents/just-under.bin", QByteArray(int(minimum) - 4096, 'u'));
    // A byte short of the chosen size: it occupies as much, and is listed.
    t.write("home/Documents/a-byte-under.bin", QByteArray(int(minimum) - 1, 'u'));
    t.write("home/a-byte-under.iso", QByteArray(int(minimum) - 1, 'u'));
    t.write("home/Videos/movie.mkv", QByteArray(900'000, 'm'));
    t.write("home/Videos/.partial.mkv", QByteArray(900'000, 'p'));                    // hidden name: counted, not listed
    t.write("home/.cache/model.bin", QByteArray(800'000, 'c'));                       // hidden folder: counted, not listed
    t.write("home/Pictures/Holiday.photoslibrary/raw.bin", QByteArray(700'000, 'r')); // inside a package
    t.write("home/Pictures/zz-after.bin", QByteArray(600'000, 'z'));                  // listing resumes after the package
    t.write("home/Projects/app/.git/objects/pack.bin", QByteArray(500'000, 'g'));
    t.write("home/Library/Caches/browser/blob", QByteArray(400'000, 'l'));
    t.write("home/Library/loose.plist", QByteArray(300'000, 'p'));
    t.write("home/Library/Containers/app/data", QByteArray(300'000, 'x')); // never walked
    t.write("home/loose-big.iso", QByteArray(250'000, 'i'));               // listed, in no folder
    t.mkdir("home/Empty");
    ::symlink(QFile::encodeName(t.path("home/Videos")).constData(), QFile::encodeName(t.path("home/VideoLink")).constData());
}

} // namespace

class TestHomeFolderScanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsEverythingListsOnlyWhatItShould()
    {
        FixtureTree t;
        layOut(t);
        const QString home = t.path("home");
        ScannedTree tree;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.tree = &tree;
        options.lastUsed = [&] {
            return QHash<QString, QDateTime> {{home + "/Videos/movie.mkv", QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)}};
        };
        const HomeScanResult result = HomeFolderScanner::scan(home, minimum, options);

        // By what each occupies: a byte under the size occupies as much as
        // the size; of equal ones the home folder's own first.
        QCOMPARE(listedNames(result),
                 (QStringList {home + "/Videos/movie.mkv", home + "/Pictures/zz-after.bin", home + "/loose-big.iso",
                               home + "/a-byte-under.iso", home + "/Documents/a-byte-under.bin", home + "/Documents/big.bin"}));
        QCOMPARE(result.largeFiles.first().lastOpenedDate, std::optional(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)));
        QCOMPARE(result.largeFiles.at(1).lastOpenedDate, std::nullopt);

        const QMap<QString, uint64_t> totals = folderTotals(result);
        QCOMPARE(totals.value("Documents"), sizeOf(home + "/Documents"));
        QCOMPARE(totals.value("Library"), sizeOf(home + "/Library") - sizeOf(home + "/Library/Containers"));
        QCOMPARE(totals.value(".cache"), sizeOf(home + "/.cache"));
        QCOMPARE(totals.value("Empty"), sizeOf(home + "/Empty")); // its own blocks, as du counts them
        QVERIFY(!totals.contains("VideoLink"));
        uint64_t sum = 0;
        for (uint64_t bytes : totals)
            sum += bytes;
        QCOMPARE(result.homeFileBytes,
                 sizeOf(home + "/loose-big.iso") + sizeOf(home + "/a-byte-under.iso")); // in no folder, but in the sum
        QCOMPARE(result.scannedBytes, sum + result.homeFileBytes + result.ownBytes + result.sharedBytes);
        QCOMPARE(result.scannedBytes, sizeOf(home) - sizeOf(home + "/Library/Containers"));
        QCOMPARE(result.scannedFileCount, int64_t(13)); // Containers never walked, the link never counted
        QCOMPARE(result.unreadableFolderCount, int64_t(0));
        // Every folder walked is in the model.
        QCOMPARE(tree.measure(home + "/Pictures", {})->bytes, totals.value("Pictures"));
        QCOMPARE(tree.measure(home + "/Projects/app/.git", {})->bytes, sizeOf(home + "/Projects/app/.git"));
    }

    void withheldFolders()
    {
        FixtureTree t;
        layOut(t);
        const QString home = t.path("home");
        HomeFolderScanner::Options options;
        options.hasFullAccess = [] { return false; };
        const HomeScanResult withheld = HomeFolderScanner::scan(home, minimum, options);
        QVERIFY(!folderTotals(withheld).contains("Documents"));
        QVERIFY(!listedNames(withheld).contains(home + "/Documents/big.bin"));
        QCOMPARE(withheld.unreadableFolderCount, int64_t(1)); // of the protected folders only Documents exists

        options.withheld = QStringList {};
        const HomeScanResult everything = HomeFolderScanner::scan(home, minimum, options);
        QVERIFY(folderTotals(everything).contains("Documents"));
        QCOMPARE(everything.unreadableFolderCount, int64_t(0));
    }

    void keepsTheLargestTwoHundredAndReportsProgress()
    {
        FixtureTree t;
        for (int i = 0; i < 210; ++i)
            t.write(QStringLiteral("home/Media/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), QByteArray(4096 * (i + 1), 'x'));
        for (int i = 0; i < 4100; ++i)
            t.write(QStringLiteral("home/Code/d%1/s%2").arg(i % 50).arg(i), "tiny");
        QMutex lock;
        QList<HomeFolderScanner::Progress> reports;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.progress = [&](const HomeFolderScanner::Progress& p) {
            QMutexLocker locker(&lock);
            reports << p;
        };
        const HomeScanResult result = HomeFolderScanner::scan(t.path("home"), 8192, options);
        QCOMPARE(result.largeFiles.size(), 200);
        QCOMPARE(result.qualifiedFileCount, int64_t(209)); // what the card says it left out
        QVERIFY(result.largeFiles.first().url.fileName() == "f209.bin");
        QVERIFY(result.largeFiles.last().url.fileName() == "f010.bin");
        QVERIFY(reports.size() >= 2); // batched: not one report per file
        QVERIFY(reports.size() < 20);
        int64_t most = 0;
        for (const auto& p : reports)
            most = std::max(most, p.fileCount);
        QCOMPARE(most, int64_t(4310));
    }

    // The home folder bound onto a folder inside it (as a backup tool or a
    // sandbox may do), and a folder bound onto another: every folder counts
    // once in the whole scan, not once per way to reach it, and at its own
    // place, not at the mount's, even when the mount is walked first.
    void bindMountsInsideTheHomeAreCountedOnce()
    {
        FixtureTree t;
        layOut(t);
        const QString home = t.path("home");
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        t.mkdir("home/Backups/home");
        const QString mirror = home + "/" + nameListedBefore(home, "Documents");
        const HomeScanResult plain = HomeFolderScanner::scan(home, minimum, options);
        // The two empty folders the mounts cover hold their own blocks until then.
        const auto blocksOf = [](const QString& path) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return uint64_t(st.st_blocks) * 512;
        };
        const uint64_t covered = blocksOf(t.path("home/Backups/home")) + blocksOf(mirror);
        QMap<QString, uint64_t> expected = folderTotals(plain);
        expected["Backups"] -= blocksOf(t.path("home/Backups/home"));
        expected.remove(QFileInfo(mirror).fileName());

        const test::ScopedBindMount wholeHome(home, t.path("home/Backups/home"));
        const test::ScopedBindMount documents(home + "/Documents", mirror);
        if (!wholeHome.mounted() || !documents.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const HomeScanResult bound = HomeFolderScanner::scan(home, minimum, options);
        QCOMPARE(bound.scannedBytes, plain.scannedBytes - covered);
        QCOMPARE(bound.scannedFileCount, plain.scannedFileCount);
        QCOMPARE(bound.largeFiles.size(), plain.largeFiles.size());
        QCOMPARE(bound.unmeasuredFolderCount, int64_t(0));
        QCOMPARE(folderTotals(bound), expected);
        QVERIFY(listedNames(bound).contains(home + "/Documents/big.bin"));
    }

    // The home Trash is a folder of its own, as on a desktop: ~/.local is
    // counted without it, the sum still holds it once, and the model of the
    // scanned tree keeps what is on disk.
    void trashIsAFolderOfItsOwn()
    {
        FixtureTree t;
        t.write("home/.local/share/Trash/files/old.iso", QByteArray(900'000, 't'));
        t.write("home/.local/share/Trash/info/old.iso.trashinfo", "[Trash Info]\nPath=/old.iso\n");
        t.write("home/.local/share/app/data", QByteArray(100'000, 'a'));
        t.write("home/.local/bin/tool", QByteArray(50'000, 'b'));
        t.write("home/Videos/old.iso", QByteArray(300'000, 'v'));
        const QString home = t.path("home");
        const QString trash = home + "/.local/share/Trash";
        ScannedTree tree;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.tree = &tree;
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        const HomeScanResult result = HomeFolderScanner::scan(home, minimum, options);

        QMap<QString, uint64_t> totals;
        for (const FolderUsage& folder : result.folders)
            totals.insert(folder.url.toLocalFile(), folder.bytes);
        QCOMPARE(totals.value(home + "/.local"), sizeOf(home + "/.local") - sizeOf(trash));
        QCOMPARE(totals.value(trash), test::duEmptiable(trash)); // what emptying frees: its own folders stay
        QCOMPARE(result.scannedBytes, sizeOf(home));
        QCOMPARE(result.scannedFileCount, int64_t(5));
        QCOMPARE(listedNames(result), QStringList {home + "/Videos/old.iso"}); // nothing in the Trash is a large file
        QCOMPARE(tree.measure(trash, {})->bytes, sizeOf(trash));
        QCOMPARE(tree.measure(home + "/.local/share/app", {})->bytes, sizeOf(home + "/.local/share/app"));
        // The model keeps the folders that hold the Trash without it, as every page shows them.
        QCOMPARE(tree.measure(home + "/.local", {})->bytes, sizeOf(home + "/.local") - sizeOf(trash));
        QCOMPARE(tree.measure(home, {})->bytes, sizeOf(home));
    }

    // What du counts of a home folder is what the scan counts, each file once
    // whatever its names, every folder's own blocks too: the files directly
    // in the home folder, a folder whose name is no UTF-8, and a file with
    // two names, in one folder or across two (and then listed once among the
    // large files, and counted for the home folder alone, in no folder).
    void countsWhatDuCounts_data()
    {
        QTest::addColumn<QList<QByteArray>>("files");         // below the home folder, 700 kB each
        QTest::addColumn<Links>("links");                     // another name → a file's name
        QTest::addColumn<QList<QByteArray>>("acrossFolders"); // files whose names lie in two entries of the home folder
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("folderCount");
        QTest::addColumn<int>("listed"); // names listed among the large files: every name that may be, of a file counted once
        QTest::newRow("files directly in the home folder")
            << QList<QByteArray> {"Documents/report.odt", "plain-top.iso", ".profile-backup"} << Links {} << QList<QByteArray> {}
            << 3 << 1 << 2;
        QTest::newRow("a top-level folder whose name is no UTF-8")
            << QList<QByteArray> {"Documents/report.odt", "plain\xff/disk.img", "plain\xef\xbf\xbd/other.img"} << Links {}
            << QList<QByteArray> {} << 3 << 3 << 3;
        QTest::newRow("two names in one folder")
            << QList<QByteArray> {"Videos/film.mkv"} << Links {{"Videos/film (link).mkv", "Videos/film.mkv"}}
            << QList<QByteArray> {} << 1 << 1 << 2;
        QTest::newRow("two names in two top-level folders")
            << QList<QByteArray> {"Videos/film.mkv", "Music/song.flac"} << Links {{"Backup/film.mkv", "Videos/film.mkv"}}
            << QList<QByteArray> {"Videos/film.mkv"} << 2 << 3 << 3;
        QTest::newRow("one name in the home folder, others in folders")
            << QList<QByteArray> {"disk.iso"} << Links {{"Documents/disk.iso", "disk.iso"}, {"Library/disk.iso", "disk.iso"}}
            << QList<QByteArray> {"disk.iso"} << 1 << 2 << 2;
    }
    void countsWhatDuCounts()
    {
        QFETCH(QList<QByteArray>, files);
        QFETCH(Links, links);
        QFETCH(QList<QByteArray>, acrossFolders);
        QFETCH(int, fileCount);
        QFETCH(int, folderCount);
        QFETCH(int, listed);
        FixtureTree t;
        const QString home = t.path("home");
        const QByteArray h = QFile::encodeName(home) + '/';
        for (const QByteArray& file : files)
            QVERIFY(test::SizedFiles::writeNative(h + file, 700'000));
        for (const auto& [name, target] : links) {
            QVERIFY(test::SizedFiles::writeNative(h + name, 0)); // its folder
            QVERIFY(::unlink((h + name).constData()) == 0);
            QVERIFY(::link((h + target).constData(), (h + name).constData()) == 0);
        }
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        const HomeScanResult result = HomeFolderScanner::scan(home, minimum, options);

        QCOMPARE(result.scannedBytes, test::du(home));
        QCOMPARE(result.scannedFileCount, int64_t(fileCount));
        // A file whose names lie in two entries counts for the home folder
        // alone; every folder holds what du counts of it, less such files.
        uint64_t shared = 0;
        QSet<QByteArray> sharedNames;
        for (const QByteArray& file : acrossFolders) {
            struct stat st {};
            QVERIFY(::stat((h + file).constData(), &st) == 0);
            shared += uint64_t(st.st_blocks) * 512;
            sharedNames << file;
            for (const auto& [name, target] : links)
                if (target == file)
                    sharedNames << name;
        }
        QCOMPARE(result.sharedBytes, shared);
        uint64_t inFolders = 0;
        for (const FolderUsage& folder : result.folders) {
            inFolders += folder.bytes;
            const QByteArray native = FileNames::nativePath(folder.url);
            const bool holdsShared = std::any_of(sharedNames.cbegin(), sharedNames.cend(),
                                                 [&](const QByteArray& name) { return (h + name).startsWith(native + '/'); });
            QCOMPARE(folder.bytes + (holdsShared ? shared : 0), test::du(QList<QByteArray> {native}));
        }
        QCOMPARE(inFolders + result.homeFileBytes + result.sharedBytes + result.ownBytes, result.scannedBytes);
        QCOMPARE(result.folders.size(), folderCount);
        QCOMPARE(result.largeFiles.size(), listed);
        for (const LargeFile& file : result.largeFiles)
            QVERIFY2(file.listed.isValid(), qPrintable(file.url.toString()));
    }

    void isPackage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("package");
        QTest::newRow("photo library") << "Trip.photoslibrary" << true;
        QTest::newRow("upper-case extension") << "Song.LOGICX" << true;
        QTest::newRow("no extension") << "Pictures" << false;
        QTest::newRow("hidden folder") << ".app" << false;
        QTest::newRow("other extension") << "notes.d" << false;
    }
    void isPackage()
    {
        QFETCH(QString, name);
        QFETCH(bool, package);
        QCOMPARE(HomeFolderScanner::isPackage(name), package);
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestHomeFolderScanner)
#include "tst_HomeFolderScanner.moc"
