#include "Storage/Controllers/StorageEngine.h"

#include "Platform/Trash.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "PrivateTemp.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;
using test::duFiles;

namespace {

QString allocate(const test::TestHome& home, const QString& relative, off_t bytes)
{
    const QString path = home.write(relative, "");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    ::posix_fallocate(fd, 0, bytes);
    ::close(fd);
    return path;
}

void makeOld(const QString& path, int days)
{
    const QDateTime then = QDateTime::currentDateTimeUtc().addDays(-days);
    const timespec times[2] = {{then.toSecsSinceEpoch(), 0}, {then.toSecsSinceEpoch(), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void measure(StorageEngine& engine)
{
    bool done = false;
    engine.measureBreakdown([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
}

uint64_t kindBytes(const StorageEngine& engine, Kind kind)
{
    const auto c = engine.model().breakdown()->category(kind);
    return c ? c->bytes : 0;
}

} // namespace

class TestStorageEngineDisk : public QObject {
    Q_OBJECT
    // A TMPDIR of the test's own that holds its homes, as libpam-tmpdir's
    // would: the breakdown counts it under caches, and it holds none of the
    // machine's other temporary files.
    test::PrivateTemp m_temporary;

private Q_SLOTS:
    void breakdownWithProgressHistoryAndTrend()
    {
        test::TestHome home;
        home.write(".cache/app/blob", QByteArray(300'000, 'c'));
        home.write(".config/app/db", QByteArray(200'000, 'a'));
        test::StorageTestEngine fixture(home.path());
        // A record four days old makes a trend once today's is taken.
        DiskSnapshot old;
        old.date = QDateTime::currentDateTimeUtc().addDays(-4);
        old.freeBytes = 450'000'000'000;
        fixture.history->record(old);
        StorageEngine& engine = fixture.make();
        QVERIFY(!engine.breakdowns().trend()); // one record alone is no trend

        QList<int> pending;
        connect(&engine.breakdowns(), &BreakdownController::progressChanged, this, [&] {
            if (engine.breakdowns().progress())
                pending << int(engine.breakdowns().progress()->pending().size());
        });
        bool first = false, second = false;
        engine.measureBreakdown([&first] { first = true; });
        QVERIFY(engine.breakdowns().isMeasuring());
        engine.measureBreakdown([&second] { second = true; });
        QVERIFY(second); // a second request returns at once
        QTRY_VERIFY_WITH_TIMEOUT(first, 60000);
        QCOMPARE(pending.first(), 7); // every planned kind pending at first
        QVERIFY(std::is_sorted(pending.rbegin(), pending.rend()));
        QCOMPARE(pending.last(), 0);
        QCOMPARE(engine.breakdowns().progress(), std::nullopt);
        QVERIFY(!engine.breakdowns().isMeasuring());
        // Caches hold the per-user temporary folder too, where there is one.
        QCOMPARE(kindBytes(engine, Kind::caches), test::du(home.path() + "/.cache") + engine.model().breakdown()->temporaryBytes());
        // Both files are written on the engine's file queue.
        QTRY_COMPARE_WITH_TIMEOUT(DiskBreakdownCache::load(DiskBreakdownCache::filePath()), engine.model().breakdown(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.history->snapshots().size(), 2, 10000);
        QVERIFY(engine.breakdowns().trend());
        QCOMPARE(engine.breakdowns().trend()->freeChange, int64_t(400'000'000'000) - int64_t(450'000'000'000));

        // Created again, the engine shows the saved breakdown and rebuilds the trend from the history.
        test::StorageTestEngine again(home.path());
        StorageEngine& second_ = again.make();
        QCOMPARE(second_.model().breakdown(), engine.model().breakdown());
        QVERIFY(second_.breakdowns().trend());
    }

    // Measured again after an hour, not before.
    void staleAfterAnHour()
    {
        test::TestHome home;
        test::FakeClock clock;
        test::StorageTestEngine fixture(home.path());
        fixture.services.clock = &clock;
        StorageEngine& engine = fixture.make();
        measure(engine);
        clock.advance(3599);
        bool done = false;
        engine.measureBreakdownIfStale([&done] { done = true; });
        QVERIFY(done);
        QVERIFY(!engine.breakdowns().isMeasuring()); // fresh: nothing measured
        clock.advance(1);
        done = false;
        engine.measureBreakdownIfStale([&done] { done = true; });
        QVERIFY(engine.breakdowns().isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    }

    void homeScansSupersedeAndCancel()
    {
        test::TestHome home;
        for (int i = 0; i < 300; ++i)
            home.write(QStringLiteral("Documents/d%1/f").arg(i % 30) + QString::number(i), "x");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        QSignalSpy published(&engine.model(), &StorageModel::homeScanChanged);
        engine.scanHomeFolder();
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 30000);
        engine.waitForIdle();
        QCOMPARE(published.count(), 1); // only the second scan publishes
        QVERIFY(engine.model().homeScan());

        engine.scanHomeFolder();
        engine.parts().homeScans.cancel();
        QVERIFY(!engine.homeScans().isScanning());
        QCOMPARE(engine.homeScans().progress(), std::nullopt);
        engine.waitForIdle();
        QCOMPARE(published.count(), 1); // the cancelled scan publishes nothing
    }

    // A home laid out like a real Linux user's: caches, an old project, large
    // files with a duplicate, an installer. The breakdown, the candidates and
    // a Trash run agree with du, before and after the run, measured again on
    // their own after it.
    void realisticHomeAgreesWithDu()
    {
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/pip/http/ab/cd", QByteArray(2'500'000, 'p'));
        home.write(".cache/yarn/v6/pkg/index.js", QByteArray(1'500'000, 'y'));
        home.write(".cache/thumbnails/large/t.png", QByteArray(400'000, 't'));
        home.write(".npm/_cacache/content-v2/sha512/x", QByteArray(3'000'000, 'n'));
        home.write(".gradle/caches/modules-2/files", QByteArray(1'200'000, 'g'));
        home.write(".config/Editor/settings.json", QByteArray(20'000, 's'));
        home.write(".local/share/Editor/db.sqlite", QByteArray(600'000, 'd'));
        home.write("Downloads/tool_1.0_amd64.deb", QByteArray(2'200'000, 'i'));
        home.write("Documents/notes.txt", QByteArray(9'000, 'n'));
        const QString video = allocate(home, "Videos/holiday.mkv", 150'000'000);
        const QString copy = allocate(home, "Videos/Backup/holiday (copy).mkv", 150'000'000);
        const QString modules = h + "/Projects/old-app/node_modules";
        home.write("Projects/old-app/node_modules/lib/index.js", QByteArray(1'800'000, 'm'));
        home.write("Projects/old-app/package.json", "{}");
        for (const QString& path :
             {modules + "/lib/index.js", modules + "/lib", modules, h + "/Projects/old-app/package.json", h + "/Projects/old-app"})
            makeOld(path, 200);

        test::StorageTestEngine fixture(h);
        fixture.sources.rules = {}; // the built-in rules
        // The disk's history is written as the breakdown is measured: kept
        // outside the home, its writes never change the home while its scan
        // is compared with du.
        const QTemporaryDir historyFolder;
        fixture.history = std::make_shared<DiskHistoryStore>(historyFolder.path() + "/history.json", QTimeZone::utc());
        fixture.sources.history = fixture.history;
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        measure(engine);
        QCOMPARE(kindBytes(engine, Kind::caches), test::du(h + "/.cache") + engine.model().breakdown()->temporaryBytes());
        QCOMPARE(kindBytes(engine, Kind::projects), test::du(h + "/Projects"));
        // (less the program's own folder, written since)
        QCOMPARE(kindBytes(engine, Kind::appData),
                 test::du(h + "/.config")
                     + FileTreeWalker::allocatedSize(h + "/.local/share", {h + "/.local/share/Sprylo", h + "/.local/share/Trash"}));
        QCOMPARE(kindBytes(engine, Kind::yourFiles), test::du({h + "/Downloads", h + "/Documents", h + "/Videos"}));

        bool scanned = false;
        engine.scanCleanupCandidates([&scanned] { scanned = true; });
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(scanned && !engine.homeScans().isScanning() && engine.model().duplicates().size() == 1, 60000);
        QHash<QString, uint64_t> found;
        for (const CleanupCandidate& c : engine.model().candidates())
            for (const ReclaimableItem& item : c.items)
                found.insert(item.url.toLocalFile(), item.bytes);
        QCOMPARE(found.value(h + "/.cache/pip"), test::du(h + "/.cache/pip"));
        QCOMPARE(found.value(h + "/.npm/_cacache"), test::du(h + "/.npm/_cacache"));
        QCOMPARE(found.value(modules), test::du(modules));
        QCOMPARE(found.value(h + "/Downloads/tool_1.0_amd64.deb"), test::du(h + "/Downloads/tool_1.0_amd64.deb"));
        QCOMPARE(engine.model().homeScan()->largeFiles.size(), 2);
        const DuplicateGroup& group = engine.model().duplicates().first();
        QCOMPARE(group.files.size(), 2);

        // Move the pip cache, the old project's modules and the duplicate's extra copy.
        const QString extra = group.files.at(1).url.toLocalFile();
        engine.cleanupSelection().setSelection(
            {QUrl::fromLocalFile(h + "/.cache/pip"), QUrl::fromLocalFile(modules), QUrl::fromLocalFile(extra)});
        std::optional<bool> ran;
        fixture.moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 60000);
        QVERIFY(*ran);
        QCOMPARE(engine.trashRuns().run()->moved.size(), 3);
        // What moved is what du finds of each item in the Trash; the Trash
        // frees all of it but its own folders.
        const QString trash = Trash::homeTrash();
        QStringList moved;
        for (const QString& name : QDir(trash + "/files").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            moved << trash + "/files/" + name;
        QCOMPARE(moved.size(), 3);
        QCOMPARE(engine.trashRuns().run()->movedBytes, test::du(moved));
        const auto ownBlocks = [](const QString& folder) {
            struct stat st {};
            ::stat(QFile::encodeName(folder).constData(), &st);
            return uint64_t(st.st_blocks) * 512;
        };
        QTRY_VERIFY(engine.trashBin().bytes()
                    == test::du(trash) - ownBlocks(trash) - ownBlocks(trash + "/files") - ownBlocks(trash + "/info"));

        // Measured again: the breakdown, the home scan and the model say what du says now.
        engine.waitForIdle();
        QCOMPARE(kindBytes(engine, Kind::caches), test::du(h + "/.cache") + engine.model().breakdown()->temporaryBytes());
        QCOMPARE(kindBytes(engine, Kind::projects), test::du(h + "/Projects"));
        QCOMPARE(kindBytes(engine, Kind::yourFiles), test::du({h + "/Downloads", h + "/Documents", h + "/Videos"}));
        for (const FolderUsage& folder : engine.model().homeScan()->folders) {
            const QString path = folder.url.toLocalFile();
            // The Trash is a folder of its own, and ~/.local holds the rest.
            QCOMPARE(folder.bytes,
                     path == h + "/.local" ? test::du(path) - test::du(trash)
                         : path == trash   ? test::duEmptiable(trash)
                                           : test::du(path));
        }
        QCOMPARE(engine.model().homeScan()->scannedBytes, test::du(h));
        QCOMPARE(engine.model().tree().measure(h + "/Videos", {})->bytes, test::du(h + "/Videos"));
        QTRY_VERIFY(engine.model().duplicates().isEmpty());
        QCOMPARE(engine.model().homeScan()->largeFiles.size(), 1);
        QVERIFY(QFile::exists(video) != QFile::exists(copy));
    }
};

QTEST_GUILESS_MAIN(TestStorageEngineDisk)
#include "tst_StorageEngineDisk.moc"
