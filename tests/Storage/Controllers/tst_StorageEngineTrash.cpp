#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Walk/SyncedFolders.h"

#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "Impact/ImpactTotals.h"
#include "Platform/FolderHandle.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "ListedTrash.h"
#include "MoveGate.h"
#include "PrivateMounts.h"
#include "ReusedInode.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "SystemCalls.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Safety = CleanupRule::Safety;
using Phase = TrashRunController::Run::Phase::Kind;
using test::fixedRule;

namespace {

constexpr uint64_t hundredMB = 100'000'000;

// A large file whose blocks are allocated without being written.
QString allocate(const test::TestHome& home, const QString& relative, off_t bytes)
{
    const QString path = home.write(relative, "");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    ::posix_fallocate(fd, 0, bytes);
    ::close(fd);
    return path;
}

void waitFor(StorageEngine& engine, const std::function<void(std::function<void()>)>& start)
{
    bool done = false;
    start([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    Q_UNUSED(engine);
}

void scan(StorageEngine& engine)
{
    waitFor(engine, [&engine](std::function<void()> done) { engine.scanCleanupCandidates(done); });
}

// Scans the home for files of 100 MB and more, until the one group of
// copies it holds is found.
void scanForTheCopies(StorageEngine& engine)
{
    engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
    engine.scanHomeFolder();
    QTRY_VERIFY_WITH_TIMEOUT(engine.model().duplicates().size() == 1, 30000);
}

bool move(test::StorageTestEngine& fixture)
{
    std::optional<bool> ran;
    fixture.moveSelection([&ran](bool r) { ran = r; });
    if (!QTest::qWaitFor([&ran] { return ran.has_value(); }, 30000))
        return false;
    return *ran;
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<ImpactEntry> movedEntries(const ImpactLog& log)
{
    QList<ImpactEntry> out;
    for (const ImpactEntry& e : log.entries())
        if (e.kind == ImpactEntry::Kind::movedToTrash)
            out << e;
    return out;
}

// A temporary home on a disk of its own (a tmpfs), so that the disk's free
// space moves only with what the test does; none where mounting is refused.
struct HomeOnItsOwnDisk {
    test::ScopedTmpfs disk;
    std::optional<test::TestHome> home;

    explicit HomeOnItsOwnDisk(const char* size)
        : disk(size)
    {
        if (!disk.mounted())
            return;
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        home.emplace();
        temporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporary);
    }
};

} // namespace

class TestStorageEngineTrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cleanup items and a large file go to the desktop's Trash, where another
    // client sees them and puts one back; the lists, the ledger and the
    // model of the disk follow, the figures measured again on their own.
    void movesThroughTheDesktopTrash()
    {
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        test::TestHome home;
        const QString h = home.path();
        const QString pip = home.write(".cache/pip/wheels", QByteArray(3'000'000, 'p'));
        const QString yarn = home.write(".cache/yarn/v6", QByteArray(2'000'000, 'y'));
        const QString video = allocate(home, "Videos/holiday.mkv", 120'000'000);
        test::StorageTestEngine fixture(
            h, {fixedRule("package.pip", {h + "/.cache/pip"}), fixedRule("package.yarn", {h + "/.cache/yarn"})});
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 30000);
        scan(engine);
        const uint64_t videosBefore = engine.model().homeScan()->folders.first().bytes;
        QCOMPARE(engine.model().homeScan()->largeFiles.size(), 1);

        engine.cleanupSelection().setSelection({url(h + "/.cache/pip"), url(h + "/.cache/yarn"), url(video)});
        QList<std::optional<TrashRunController::Status>> pipStatus;
        connect(&engine.trashRuns(), &TrashRunController::runChanged, this, [&] {
            const auto s = engine.trashRuns().status({url(h + "/.cache/pip")});
            if (pipStatus.isEmpty() || pipStatus.last() != s)
                pipStatus << s;
        });
        QVERIFY(move(fixture));
        QCOMPARE(fixture.confirmationNotes, QList<std::optional<QString>> {std::nullopt});
        const auto run = *engine.trashRuns().run();
        QCOMPARE(run.phase.kind, Phase::moved);
        QCOMPARE(run.moved.size(), 3);
        QCOMPARE(run.failedCount, int64_t(0));
        QCOMPARE(run.current, std::nullopt);
        QVERIFY(run.canPutBack);
        // Waiting, then moved; moving on the way when a report of the run caught it moving.
        using Statuses = QList<std::optional<TrashRunController::Status>>;
        const qsizetype movedAt = pipStatus.indexOf(TrashRunController::Status::moved);
        QVERIFY(movedAt > 0);
        QVERIFY2(pipStatus.mid(0, movedAt) == Statuses {TrashRunController::Status::waiting}
                     || pipStatus.mid(0, movedAt)
                         == (Statuses {TrashRunController::Status::waiting, TrashRunController::Status::moving}),
                 qPrintable(QString::number(movedAt)));
        QVERIFY(engine.cleanupSelection().selection().isEmpty());

        // The ledger: cleanup before large files, each with its own bytes.
        const QList<ImpactEntry> entries = movedEntries(*fixture.impact);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).source, std::optional(ImpactEntry::Source::cleanup));
        QCOMPARE(entries.at(1).source, std::optional(ImpactEntry::Source::largeFiles));
        QCOMPARE(entries.at(1).bytes, FileTreeWalker::allocatedSize(Trash::homeTrash() + "/files/holiday.mkv"));

        // The lists drop what moved once it has shown as moved for a moment.
        QTRY_VERIFY(engine.model().candidates().isEmpty());
        QTRY_VERIFY(engine.model().homeScan()->largeFiles.isEmpty());
        // Measured again: the model and the home scan hold what is there now,
        // the video gone from Videos to the home Trash, which the scan counts.
        engine.waitForIdle();
        QCOMPARE(engine.model().tree().measure(h + "/.cache", {})->bytes, test::du(h + "/.cache"));
        const auto rowOf = [&engine](const QString& path) {
            for (const FolderUsage& folder : engine.model().homeScan()->folders) {
                if (folder.url == url(path))
                    return folder.bytes;
            }
            return uint64_t(0);
        };
        QVERIFY(rowOf(h + "/Videos") < videosBefore);
        QVERIFY(rowOf(Trash::homeTrash()) >= entries.at(1).bytes);

        // Another client sees the three and puts one back.
        QCOMPARE(test::TrashCli::listedPaths(h), (QStringList {h + "/.cache/pip", h + "/.cache/yarn", video}));
        QVERIFY(test::TrashCli::restoreFirstIn(h + "/.cache"));
        QVERIFY(QFile::exists(pip) || QFile::exists(yarn));
        QTRY_VERIFY(engine.trashBin().bytes().has_value());
    }

    void failureMessages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("beginning");
        QTest::newRow("one") << 1 << "1 item could not be moved: log0: it changed since Sprylo found it";
        QTest::newRow("five") << 5 << "5 items could not be moved: log";
    }
    void failureMessages()
    {
        QFETCH(int, count);
        QFETCH(QString, beginning);
        test::TestHome home;
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << home.write(QStringLiteral(".cache/log%1").arg(i), "x");
        CleanupRule rule = fixedRule("logs", paths);
        rule.measure = [](const QStringList& ps) {
            QHash<QString, uint64_t> sizes;
            for (const QString& p : ps)
                sizes.insert(p, 2'000'000);
            return sizes;
        };
        test::StorageTestEngine fixture(home.path(), {rule});
        StorageEngine& engine = fixture.make();
        scan(engine);
        // Each item is saved again after the scan: the guard refuses it at the move.
        for (const QString& p : paths) {
            QFile file(p);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        engine.cleanupSelection().selectAllRefilling(); // nothing: the rule rebuilds, it does not refill
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QSet<ItemUrl> all;
        for (const QString& p : paths)
            all.insert(url(p));
        engine.cleanupSelection().setSelection(all);
        QVERIFY(move(fixture)); // a run in which every item failed still ran
        QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::moved);
        QCOMPARE(engine.trashRuns().run()->failedCount, int64_t(count));
        QVERIFY(movedEntries(*fixture.impact).isEmpty());
        QVERIFY(engine.outcome());
        QVERIFY2(engine.outcome()->message.startsWith(beginning), qPrintable(engine.outcome()->message));
        QCOMPARE(engine.outcome()->message.count("; "), std::min(count, 3) - 1);
        QVERIFY(!engine.outcome()->isSuccess);
        QCOMPARE(engine.cleanupSelection().selection(), all); // failed items stay ticked
        QCOMPARE(engine.trashRuns().status({url(paths.first())}), std::nullopt);
    }

    void duplicatesNeverLoseEveryCopy()
    {
        test::TestHome home;
        const QString first = allocate(home, "Videos/a.mkv", 110'000'000);
        const QString second = allocate(home, "Backup/a copy.mkv", 110'000'000);
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scanForTheCopies(engine);
        if (QTest::currentTestFailed())
            return;
        const DuplicateGroup group = engine.model().duplicates().first();
        engine.cleanupSelection().setSelection({url(first), url(second)});
        QCOMPARE(engine.prepareMoveSelection()->noCopyLeft, std::optional(group));
        QVERIFY(!move(fixture));
        QVERIFY(fixture.confirmationNotes.isEmpty());
        // Committing such a plan anyway moves nothing.
        std::optional<bool> ran;
        engine.commitMove(*engine.prepareMoveSelection(), [&ran](bool r) { ran = r; });
        QCOMPARE(ran, std::optional(false));
        QCOMPARE(engine.trashRuns().run(), std::nullopt);

        // The copy kept is gone from the disk: ticking the other one alone warns too.
        QFile::remove(group.files.first().url.toLocalFile());
        engine.cleanupSelection().setSelection({group.files.at(1).url});
        QVERIFY(engine.prepareMoveSelection()->noCopyLeft);
        QVERIFY(!move(fixture));
        QVERIFY(CleanupSelection::duplicateLeftWithoutCopy({group}, {}) == std::nullopt);
    }

    // A large file moved, then put back and found again by the next home
    // scan, is a file on disk once more: neither its row of large files nor
    // its duplicates' group is marked moved.
    void whatIsBackOnDiskIsNotMarkedMoved()
    {
        test::TestHome home;
        const QString first = allocate(home, "Videos/a.mkv", 110'000'000);
        const QString second = allocate(home, "Backup/a copy.mkv", 110'000'000);
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scanForTheCopies(engine);
        if (QTest::currentTestFailed())
            return;
        engine.cleanupSelection().setSelection({url(second)});
        QVERIFY(move(fixture));
        QCOMPARE(engine.trashRuns().status({url(second)}), std::optional(TrashRunController::Status::moved));

        // Once its row has folded away, it is put back and the home folder scanned again.
        QTRY_COMPARE(engine.model().homeScan()->largeFiles.size(), 1);
        QVERIFY(QFile::rename(Trash::homeTrash() + "/files/a copy.mkv", second));
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning() && engine.model().homeScan()->largeFiles.size() == 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(engine.model().duplicates().size() == 1, 30000);
        QCOMPARE(engine.trashRuns().status({url(second)}), std::nullopt);
        QCOMPARE(engine.trashRuns().status({url(first), url(second)}), std::nullopt);
    }

    // A moved cache item that the next cleanup scan finds again is on disk
    // once more, whether the run moved fewer items than the lists now hold
    // or more; what stays in the Trash stays marked moved.
    void whatACleanupScanFindsAgainIsNotMarkedMoved_data()
    {
        QTest::addColumn<int>("moved"); // of four cache folders, the first put back after the move
        QTest::newRow("one moved, three still listed") << 1;
        QTest::newRow("all four moved, one found again") << 4;
    }
    void whatACleanupScanFindsAgainIsNotMarkedMoved()
    {
        QFETCH(int, moved);
        test::TestHome home;
        const QString h = home.path();
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            files << h + QStringLiteral("/.cache/pip/wheel-%1").arg(i);
            home.write(QStringLiteral(".cache/pip/wheel-%1/w.whl").arg(i), QByteArray(2'000'000, 'p'));
        }
        test::StorageTestEngine fixture(h, {fixedRule("package.pip", files)});
        StorageEngine& engine = fixture.make();
        scan(engine);
        QSet<ItemUrl> chosen;
        for (int i = 0; i < moved; ++i)
            chosen << url(files.at(i));
        engine.cleanupSelection().setSelection(chosen);
        QVERIFY(move(fixture));
        QCOMPARE(engine.trashRuns().run()->moved, QSet<ItemUrl>(chosen.cbegin(), chosen.cend()));

        QVERIFY(QFile::rename(Trash::homeTrash() + "/files/wheel-0", files.at(0)));
        scan(engine);
        QCOMPARE(engine.trashRuns().status({url(files.at(0))}), std::nullopt);
        if (moved > 1)
            QCOMPARE(engine.trashRuns().status({url(files.at(1))}), std::optional(TrashRunController::Status::moved));
    }

    // A copy that stays is the file the finder compared: a link put in its
    // place (as jdupes -l or rdfind -makesymlinks leave), another file (even
    // one of the same bytes at the same inode number), the same file cut
    // short, or rewritten in place with its modification time set back, is
    // none, whether it changed before the question or between the question
    // and the move. The copy that was to go then stays too, and the question
    // says the copy kept changed, unless it is gone.
    void aCopyThatStaysIsTheFileFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("afterTheQuestion");
        for (const char* change : {"a link to the other copy", "another file", "cut short", "rewritten in place",
                                   "made again at its inode number", "removed"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(change) + ", before the question"))
                << QString::fromLatin1(change) << false;
            QTest::newRow(qPrintable(QString::fromLatin1(change) + ", after the question")) << QString::fromLatin1(change) << true;
        }
        QTest::newRow("untouched") << QString() << false;
    }
    void aCopyThatStaysIsTheFileFound()
    {
        QFETCH(QString, change);
        QFETCH(bool, afterTheQuestion);
        test::TestHome home;
        allocate(home, "Videos/a.mkv", 110'000'000);
        allocate(home, "Backup/a copy.mkv", 110'000'000);
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scanForTheCopies(engine);
        if (QTest::currentTestFailed())
            return;
        const DuplicateGroup group = engine.model().duplicates().first();
        const QString kept = group.files.at(0).url.toLocalFile();
        const QString extra = group.files.at(1).url.toLocalFile();
        engine.cleanupSelection().setSelection({url(extra)});
        bool reused = true;
        const auto alter = [&] {
            if (change == "a link to the other copy") {
                QVERIFY(QFile::remove(kept));
                QVERIFY(QFile::link(extra, kept));
            } else if (change == "another file") {
                // Made before the copy goes, so it cannot take the copy's inode.
                const QString other = allocate(home, kept.mid(home.path().size() + 1) + ".new", 110'000'000);
                QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(kept).constData()) == 0);
            } else if (change == "cut short") {
                QCOMPARE(::truncate(QFile::encodeName(kept).constData(), 100'000'000), 0);
            } else if (change == "rewritten in place") {
                QVERIFY(test::SizedFiles::rewriteInPlace(kept, "not what was compared"));
            } else if (change == "made again at its inode number") {
                // The same bytes and length, at the very inode number: the copy kept is another file.
                const QString relative = kept.mid(home.path().size() + 1);
                reused = test::reuseInode(
                    kept, [&] { return QFile::remove(kept); }, [&] { return !allocate(home, relative, 110'000'000).isEmpty(); });
            } else if (change == "removed") {
                QVERIFY(QFile::remove(kept));
            }
        };
        if (!afterTheQuestion)
            alter();
        if (!reused)
            QSKIP("the file system handed out another inode number");
        const auto plan = engine.prepareMoveSelection();
        QVERIFY(plan);
        QCOMPARE(plan->noCopyLeft.has_value(), !change.isEmpty() && !afterTheQuestion);
        QCOMPARE(plan->keptCopyChanged, plan->noCopyLeft && change != "removed");
        if (afterTheQuestion)
            alter();
        if (!reused)
            QSKIP("the file system handed out another inode number");
        std::optional<bool> ran;
        engine.commitMove(*plan, [&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
        QCOMPARE(QFileInfo::exists(extra), !change.isEmpty());
        if (afterTheQuestion) {
            QTRY_VERIFY(engine.outcome());
            QVERIFY2(engine.outcome()->message.contains("the copy you’re keeping changed after Sprylo listed it"),
                     qPrintable(engine.outcome()->message));
        }
    }

    // What the question was about is what moves: while it is open, the
    // ticked cache folder is removed and another made at its very inode
    // number. Nothing moves, the new folder stays, and the run says why.
    void aCacheMadeAgainDuringTheQuestionStays()
    {
        test::TestHome home;
        const QString cache = home.path() + "/.cache/pip";
        home.write(".cache/pip/old.whl", QByteArray(2'000'000, 'o'));
        test::StorageTestEngine fixture(home.path(), {fixedRule("package.pip", {cache})});
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(cache)});
        const auto plan = engine.prepareMoveSelection();
        QVERIFY(plan);
        QCOMPARE(plan->items.size(), 1);
        const bool reused = test::reuseFolderInode(cache, [](const QString& folder) {
            QFile file(folder + "/new.whl");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("new") == 3);
        });
        if (!reused)
            QSKIP("this file system does not hand out a freed inode number again");
        std::optional<bool> ran;
        engine.commitMove(*plan, [&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
        QVERIFY(QFile::exists(cache + "/new.whl"));
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        QCOMPARE(engine.trashRuns().run()->failedCount, int64_t(1));
        QVERIFY(movedEntries(*fixture.impact).isEmpty());
    }

    void cloudNoteAndHeldItems()
    {
        test::TestHome home;
        const QString h = home.path();
        QStringList paths;
        for (const char* relative : {"Dropbox/a", "Google Drive/b", "Documents/c", "Music/d", "Pictures/e"})
            paths << home.write(QString::fromUtf8(relative), QByteArray(1'200'000, 'x'));
        const QString dropboxItself = h + "/Dropbox";
        test::StorageTestEngine fixture(h, {fixedRule("files", paths)});
        fixture.confirms = false;
        StorageEngine& engine = fixture.make();
        scan(engine);
        QSet<ItemUrl> all;
        for (const QString& p : paths)
            all.insert(url(p));
        engine.cleanupSelection().setSelection(all);
        QVERIFY(!move(fixture)); // not confirmed: nothing happens
        QCOMPARE(
            fixture.confirmationNotes.last(),
            std::optional<QString>("2 of them are in Dropbox and Google Drive, so they’re removed from your other devices too."));
        QCOMPARE(SyncedFolders::holding(url(dropboxItself), h), std::nullopt);
        QCOMPARE(engine.trashRuns().run(), std::nullopt);

        // Every item held by a running application: no run after the question.
        test::TestHome other;
        const QString cache = other.write(".config/google-chrome/Default/Cache/x", QByteArray(25'000'000, 'c'));
        test::StorageTestEngine held(
            other.path(),
            {fixedRule("chrome", {QFileInfo(cache).path()}, Safety::refillsWithUse, HoldingApp {"Chrome", "com.google.Chrome"})});
        StorageEngine& heldEngine = held.make();
        scan(heldEngine);
        heldEngine.cleanupSelection().selectAllRefilling();
        held.running = {{"Google Chrome", "com.google.Chrome", std::nullopt, {}}};
        QVERIFY(!move(held)); // the refresh takes the held items out of the selection
        QCOMPARE(heldEngine.trashRuns().run(), std::nullopt);
    }

    // Emptying the Trash: the question, the wait for the space, the gain
    // shown in the run still on screen and booked once.
    void emptyingAfterAMove()
    {
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/pip/wheels", QByteArray(3'000'000, 'p'));
        test::StorageTestEngine fixture(h, {fixedRule("package.pip", {h + "/.cache/pip"})});
        int reads = 0;
        fixture.sources.startupVolume = [&reads] {
            ++reads;
            // Free space grows at the third read after emptying began.
            return std::optional(
                VolumeCapacity {1'000'000'000'000, reads >= 3 ? uint64_t(400'005'000'000) : uint64_t(400'000'000'000)});
        };
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(h + "/.cache/pip")});
        QVERIFY(move(fixture));
        QTRY_VERIFY(engine.trashBin().bytes() && *engine.trashBin().bytes() > 0);

        // What the question is asked about, the run's item among it; asking changes nothing.
        waitFor(engine, [&engine](std::function<void()> done) { engine.whenTrashRead(done); });
        QCOMPARE(engine.prepareEmptyTrash(),
                 std::optional(StorageEngine::EmptyPlan {engine.trashBin().bytes(), 0, std::nullopt, engine.trashBin().items(),
                                                         *engine.trashBin().seen()}));
        const Trash::Entries entries = engine.prepareEmptyTrash()->trashes.first().entries;
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.name(entries.at(0)), QByteArrayView("pip"));
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);

        reads = 0;
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QCOMPARE(engine.trashBin().emptying()->kind, TrashBinController::Emptying::Kind::emptying);
        // A second emptying while the first runs is not even prepared, and books nothing.
        QCOMPARE(engine.prepareEmptyTrash(), std::nullopt);
        std::optional<std::optional<TrashBinController::Emptied>> second;
        fixture.emptyTrash([&second](auto r) { second = r; });
        QVERIFY(second && !*second);
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE((*result)->gainedBytes, uint64_t(5'000'000));
        QCOMPARE((*result)->freeBefore, uint64_t(400'000'000'000));
        QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::emptied);
        QCOMPARE(engine.trashRuns().run()->phase.gainedBytes, uint64_t(5'000'000));
        QCOMPARE(engine.trashBin().emptying()->kind, TrashBinController::Emptying::Kind::emptied);
        QCOMPARE(engine.trashBin().bytes(), std::optional<uint64_t>(0));
        QCOMPARE(engine.outcome(), std::nullopt);
        int freed = 0;
        for (const ImpactEntry& e : fixture.impact->entries())
            freed += e.kind == ImpactEntry::Kind::diskFreed ? 1 : 0;
        QCOMPARE(freed, 1);
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        QTRY_COMPARE(engine.trashBin().emptying(), std::nullopt); // shown for a moment only
    }

    // What a run shows, what the ledger books and what emptying the Trash
    // gains are what the items held as they moved: a cache that shrank or
    // grew after the scan counts as it went, on the Clean up tab's road and
    // on the check-up's. The home lies on a disk of its own, so the space
    // the disk gains is real.
    void figuresFollowWhatMoved_data()
    {
        QTest::addColumn<bool>("checkUp");
        QTest::addColumn<qint64>("foundBytes");
        QTest::addColumn<qint64>("nowBytes");
        QTest::newRow("shrunk, Clean up tab") << false << qint64(40'000'000) << qint64(12'000'000);
        QTest::newRow("grown, Clean up tab") << false << qint64(12'000'000) << qint64(40'000'000);
        QTest::newRow("shrunk, check-up") << true << qint64(40'000'000) << qint64(12'000'000);
        QTest::newRow("grown, check-up") << true << qint64(12'000'000) << qint64(40'000'000);
    }
    void figuresFollowWhatMoved()
    {
        QFETCH(bool, checkUp);
        QFETCH(qint64, foundBytes);
        QFETCH(qint64, nowBytes);
        HomeOnItsOwnDisk own("128m");
        if (!own.home)
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome& home = *own.home;
        const test::ScopedTmpfs& disk = own.disk;
        QVERIFY(home.path().startsWith(disk.path()));
        const QString h = home.path();
        const QString pip = h + "/.cache/pip";
        allocate(home, ".cache/pip/wheels/old.whl", foundBytes);
        test::StorageTestEngine fixture(h, {fixedRule("package.pip", {pip})});
        fixture.sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
        StorageEngine& engine = fixture.make();
        scan(engine);
        QCOMPARE(engine.model().candidates().size(), 1);
        QCOMPARE(engine.model().candidates().first().bytes(), FileTreeWalker::allocatedSize(pip));

        QVERIFY(QFile::remove(pip + "/wheels/old.whl"));
        allocate(home, ".cache/pip/wheels/new.whl", nowBytes);
        const uint64_t measured = FileTreeWalker::allocatedSize(pip);
        QVERIFY(ByteFormat::diskBytes(measured) != ByteFormat::diskBytes(engine.model().candidates().first().bytes()));
        if (checkUp) {
            std::optional<std::optional<TrashService::Outcome>> result;
            engine.clearReviewed({url(pip)}, [&result](auto r) { result = r; });
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
            QVERIFY(result->has_value());
            QCOMPARE((*result)->movedBytes, measured);
        } else {
            engine.cleanupSelection().setSelection({url(pip)});
            QVERIFY(move(fixture));
        }
        QCOMPARE(engine.trashRuns().run()->movedBytes, measured);
        const QList<ImpactEntry> entries = movedEntries(*fixture.impact);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().bytes, measured);
        QCOMPARE(entries.first().source, std::optional(checkUp ? ImpactEntry::Source::checkUp : ImpactEntry::Source::cleanup));

        std::optional<std::optional<TrashBinController::Emptied>> emptied;
        fixture.emptyTrash([&emptied](auto r) { emptied = r; });
        QTRY_VERIFY_WITH_TIMEOUT(emptied.has_value(), 30000);
        QVERIFY(emptied->has_value());
        // The disk also gets back the few kilobytes of the Trash's record.
        QCOMPARE(ByteFormat::diskBytes((*emptied)->gainedBytes), ByteFormat::diskBytes(measured));
        QCOMPARE(engine.trashRuns().run()->phase.gainedBytes, (*emptied)->gainedBytes);
    }

    // Without a reading of the free space from before, nothing is gained or booked.
    void emptyingWithoutAReadingFromBefore()
    {
        test::TestHome home;
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        test::StorageTestEngine fixture(home.path());
        bool readable = false;
        fixture.sources.startupVolume = [&readable] {
            return readable ? std::optional(VolumeCapacity {1'000'000'000'000, 300'000'000'000}) : std::nullopt;
        };
        StorageEngine& engine = fixture.make();
        waitFor(engine, [&engine](std::function<void()> done) { engine.whenTrashRead(done); });
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QCOMPARE(engine.trashBin().emptying()->kind, TrashBinController::Emptying::Kind::emptying);
        readable = true; // the disk's whole free space can be read now: it is no gain
        QTRY_VERIFY(result.has_value());
        QCOMPARE((*result)->gainedBytes, uint64_t(0));
        QCOMPARE((*result)->freeBefore, uint64_t(0));
        QVERIFY(fixture.impact->entries().isEmpty());
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Emptied the Trash. The system may take a moment to show the space as free."));
        QVERIFY(engine.outcome()->isSuccess);
    }

    // While a move runs, the plan says why the Trash can't be emptied, for
    // the page to tell; preparing publishes nothing, and nothing is emptied.
    void emptyingIsRefusedWhileMoving()
    {
        test::MoveGate gate;
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/slow/x", QByteArray(2'000'000, 's'));
        test::StorageTestEngine fixture(h, {fixedRule("slow", {h + "/.cache/slow"})});
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(h + "/.cache/slow")});
        std::optional<bool> ran;
        fixture.moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY(engine.trashRuns().run() && engine.trashRuns().run()->current);
        const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
        QVERIFY(plan);
        QCOMPARE(plan->refusal,
                 std::optional(QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in.")));
        QCOMPARE(engine.outcome(), std::nullopt);
        std::optional<std::optional<TrashBinController::Emptied>> result;
        engine.commitEmptyTrash(*plan, [&result](auto r) { result = r; }); // even asked to, it empties nothing, and says why
        QVERIFY(result && !*result);
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in."));
        QVERIFY(!engine.outcome()->isSuccess);
        QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::moving);
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);
        engine.trashRuns().dismiss();
        QVERIFY(engine.trashRuns().run()); // a moving run cannot be dismissed
        gate.open();
        QTRY_VERIFY(ran.has_value());
        QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::moved);
        engine.trashRuns().dismiss();
        QCOMPARE(engine.trashRuns().run(), std::nullopt);
    }

    // "Empty Trash" empties, and counts, the Trash of every disk: the home
    // Trash and this user's Trash on another mounted file system.
    void emptyingEveryDisksTrash()
    {
        test::ScopedTmpfs volume("4m");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const QString h = home.path();
        home.write("notes.txt", QByteArray(200'000, 'n'));
        QVERIFY(test::moveToTrash(h + "/notes.txt").ok());
        QVERIFY(QDir().mkpath(volume.path() + "/Photos"));
        QFile photo(volume.path() + "/Photos/old.jpg");
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write(QByteArray(300'000, 'j'));
        photo.close();
        const auto moved = test::moveToTrash(volume.path() + "/Photos/old.jpg");
        QVERIFY(moved.ok());
        const QString other = QFile::decodeName(moved.trashDir);
        QVERIFY(other.startsWith(volume.path()));

        test::StorageTestEngine fixture(h);
        StorageEngine& engine = fixture.make();
        scan(engine);
        const auto plan = engine.prepareEmptyTrash();
        QVERIFY(plan);
        QCOMPARE(plan->homeBytes, std::optional(test::duFiles(Trash::homeTrash())));
        QVERIFY(plan->otherDisksBytes >= 300'000);
        QCOMPARE(plan->otherDisksBytes, test::duFiles(other));

        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        QVERIFY(QDir(other + "/files").isEmpty());
        QVERIFY(QDir(other + "/info").isEmpty());
        scan(engine);
        const std::optional<StorageEngine::EmptyPlan> after = engine.prepareEmptyTrash();
        QCOMPARE(after->homeBytes, std::optional<uint64_t>(0));
        QCOMPARE(after->otherDisksBytes, uint64_t(0));
    }

    // Emptying gives back space on every disk whose Trash held something:
    // the message tells each disk's gain, and the ledger books them all, as
    // df sees each disk's free space grow. The run still on screen tells
    // what its own item gave back, never what went of the home Trash
    // beside it.
    // The home lies on a disk of its own, with a second disk mounted inside
    // it; the item on the second disk goes to that disk's own Trash.
    void everyDisksGainIsToldAndBooked_data()
    {
        QTest::addColumn<qint64>("homeBytes");  // in the home Trash
        QTest::addColumn<qint64>("otherBytes"); // in the other disk's Trash
        QTest::addColumn<bool>("byRun");        // moved there by a run still on screen
        QTest::addColumn<bool>("readable");     // the other disk's free space can be read
        QTest::newRow("the other disk only") << qint64(0) << qint64(3'000'000) << false << true;
        QTest::newRow("home and the other disk") << qint64(2'000'000) << qint64(3'000'000) << false << true;
        QTest::newRow("the other disk only, its run on screen") << qint64(0) << qint64(3'000'000) << true << true;
        QTest::newRow("both, the run on screen") << qint64(2'000'000) << qint64(3'000'000) << true << true;
        QTest::newRow("the other disk's free space unreadable") << qint64(0) << qint64(3'000'000) << false << false;
    }
    void everyDisksGainIsToldAndBooked()
    {
        QFETCH(qint64, homeBytes);
        QFETCH(qint64, otherBytes);
        QFETCH(bool, byRun);
        QFETCH(bool, readable);
        HomeOnItsOwnDisk own("64m");
        if (!own.home)
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome& home = *own.home;
        const QString h = home.path();
        QVERIFY(QDir().mkpath(h + "/Data"));
        test::ScopedTmpfs otherDisk("64m", h + "/Data");
        QVERIFY(otherDisk.mounted());
        const QString cache = h + "/Data/.cache/thumbnails";
        allocate(home, "Data/.cache/thumbnails/large.bin", otherBytes);
        if (homeBytes > 0)
            QVERIFY(test::moveToTrash(allocate(home, "Downloads/old.iso", homeBytes)).ok());
        test::StorageTestEngine fixture(h, {fixedRule("thumbnails", {cache})});
        fixture.sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
        const QString otherTrash = h + "/Data/.Trash-" + QString::number(::getuid());
        // Where the other disk's free space cannot be read, the system says so.
        const test::SystemCalls::Watch unreadable(
            [readable, other = QFile::encodeName(otherTrash)](const test::SystemCalls::Arguments& call) {
                return !readable && call.call == test::SystemCalls::Call::statvfs && call.path && other == call.path ? EIO : 0;
            });
        StorageEngine& engine = fixture.make();
        if (byRun) {
            scan(engine);
            engine.cleanupSelection().setSelection({url(cache)});
            QVERIFY(move(fixture));
            QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::moved);
        } else {
            QVERIFY(test::moveToTrash(cache).ok());
        }
        QVERIFY(QFile::exists(otherTrash + "/files/thumbnails/large.bin"));
        // What the removal counts as it goes: the files and their record.
        const uint64_t otherHeld = test::duFiles(otherTrash);
        scan(engine);
        QCOMPARE(engine.trashBin().otherDisksItems(), 1);
        const std::optional<StorageEngine::Outcome> outcomeBefore = engine.outcome();

        const uint64_t homeFreeBefore = test::dfAvailable(h);
        const uint64_t otherFreeBefore = test::dfAvailable(otherDisk.path());
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        // Where the other disk's free space cannot be read, what the
        // removal counted there stands.
        const uint64_t otherGained = readable ? test::dfAvailable(otherDisk.path()) - otherFreeBefore : otherHeld;
        // What the engine writes in the home meanwhile (its measurements)
        // shows in df's figure too: the two agree as they are shown.
        const uint64_t homeGained = homeBytes > 0 ? test::dfAvailable(h) - homeFreeBefore : 0;
        QVERIFY(otherGained >= uint64_t(otherBytes));
        QVERIFY(homeGained + 64 * 1024 >= uint64_t(homeBytes)); // less the few pages the engine wrote
        const QString homeText = ByteFormat::diskBytes(homeGained);
        const QString otherText = ByteFormat::diskBytes(otherGained);
        QCOMPARE(ByteFormat::diskBytes((*result)->gainedBytes), homeText);
        QCOMPARE((*result)->otherDisksGainedBytes, otherGained);

        // Booked whole: "Sprylo so far" counts what both disks got back.
        const ImpactTotals totals(fixture.impact->entries());
        QCOMPARE(ByteFormat::diskBytes(totals.freedBytes), ByteFormat::diskBytes(homeGained + otherGained));
        QVERIFY2(totals.strip()->contains(QStringLiteral("freed ") + ByteFormat::diskBytes(homeGained + otherGained),
                                          Qt::CaseInsensitive),
                 qPrintable(*totals.strip()));
        const QString message = homeBytes > 0
            ? QStringLiteral("Emptied the Trash. The disk gained %1, and %2 on other disks.").arg(homeText, otherText)
            : QStringLiteral("Emptied the Trash. Other disks gained %1.").arg(otherText);
        if (byRun) {
            const TrashRunController::Run& run = *engine.trashRuns().run();
            QCOMPARE(run.phase.kind, Phase::emptied);
            QCOMPARE(run.phase.gainedBytes, uint64_t(0)); // nothing of the run's was on this disk
            QCOMPARE(run.phase.otherDisksGainedBytes, otherGained);
            // What else went is said beside it.
            if (homeBytes > 0)
                QCOMPARE(engine.outcome()->message, message);
            else
                QCOMPARE(engine.outcome(), outcomeBefore);
        } else {
            QCOMPARE(engine.outcome()->message, message);
        }
        QVERIFY(QDir(otherTrash + "/files").isEmpty());
        if (test::TrashCli::available())
            QCOMPARE(test::TrashCli::listedPaths(h), QStringList());
    }

    // The Trash of another disk alone holds an item, with a drive mounted
    // inside it: the Trash is offered for emptying though the home Trash is
    // empty; emptying removes the rest of the item and says what stays;
    // what stays is still offered, and once unmounted it goes.
    void anotherDisksTrashAloneIsOfferedAgainUntilEmpty()
    {
        test::ScopedTmpfs volume("4m");
        test::FixtureTree outside;
        outside.write(QStringLiteral("data/keep.txt"), "on another drive");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        QVERIFY(QDir().mkpath(volume.path() + "/Photos/bound"));
        test::FixtureTree::writeFile(volume.path() + "/Photos/old.jpg", QByteArray(300'000, 'j'));
        const auto moved = test::moveToTrash(volume.path() + "/Photos");
        QVERIFY(moved.ok());
        const QString other = QFile::decodeName(moved.trashDir);
        std::optional<test::ScopedBindMount> bound;
        bound.emplace(outside.path(QStringLiteral("data")), other + "/files/Photos/bound");
        if (!bound->mounted())
            QSKIP(test::PrivateMounts::refusal());

        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scan(engine);
        QCOMPARE(engine.trashBin().bytes(), std::optional<uint64_t>(0));
        QCOMPARE(engine.trashBin().otherDisksItems(), 1);
        QVERIFY(engine.prepareEmptyTrash());

        std::optional<std::optional<TrashBinController::Emptied>> result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);
        // What went of it is gone for good: said, and booked as freed.
        QCOMPARE(fixture.impact->entries().size(), 1);
        QVERIFY(fixture.impact->entries().first().bytes >= 300'000);
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Freed %1 from the Trash. “Photos” was only partly emptied: another drive is mounted inside it at "
                                "%2/files/Photos/bound, so that drive and the folders that lead to it stay in the Trash. The rest "
                                "of it is deleted. Unmount it, then empty the Trash again.")
                     .arg(ByteFormat::diskBytes(fixture.impact->entries().first().bytes), other));
        QVERIFY(!QFile::exists(other + "/files/Photos/old.jpg"));
        QVERIFY(QFile::exists(outside.path(QStringLiteral("data/keep.txt"))));
        QCOMPARE(engine.trashBin().otherDisksItems(), 1); // rescanned: still there to empty

        bound.reset();
        result.reset();
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(QDir(other + "/files").isEmpty());
        QTRY_COMPARE(engine.trashBin().otherDisksItems(), 0);
    }

    // Another program's record whose item has not arrived is its move under
    // way: emptying leaves it, and counts none of it as space it frees;
    // the message says what stayed.
    void emptyingLeavesAnotherProgramsMoveAndSaysSo()
    {
        test::TestHome home;
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        const QString record = home.write(".local/share/Trash/info/report.pdf.trashinfo",
                                          "[Trash Info]\nPath=" + QFile::encodeName(home.path())
                                              + "/report.pdf\nDeletionDate=2026-01-01T00:00:00\n");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scan(engine);
        QCOMPARE(engine.trashBin().items(), 1);
        QCOMPARE(engine.trashBin().bytes(),
                 std::optional(test::duFiles(Trash::homeTrash() + "/files")
                               + test::duFiles(Trash::homeTrash() + "/info/old.trashinfo")));

        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QCOMPARE((*result)->movesUnderWay, 1);
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Emptied the Trash. The system may take a moment to show the space as free. One item another "
                                "program is still moving to the Trash stays there."));
        QVERIFY(QFile::exists(record));
        // Measured again after the emptying: nothing left to empty.
        QCOMPARE(engine.trashBin().bytes(), std::optional<uint64_t>(0));
        QCOMPARE(engine.trashBin().items(), 0);
    }

    // The Trash was shown holding something, then renamed away (a file
    // manager, a script) before the user asked to empty it, or while the
    // question was open (and measured again meanwhile), and perhaps another
    // program made a new Trash in its place and put an item in it. Asked
    // after it went, the question counts what is there: nothing. Asked
    // before, nothing is emptied, no space is gained, and the user is told
    // what the question showed was not there. What the question showed
    // decides: the new Trash's item, which the user never saw, survives.
    void emptyingATrashMovedAwaySaysItWasNotThere_data()
    {
        QTest::addColumn<bool>("whileAsked");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("message");
        const QString notThere = QStringLiteral(
            "The Trash wasn’t there to empty: its folder was moved or removed since Sprylo looked at it.");
        QTest::newRow("before the question") << false << false << QString();
        QTest::newRow("while the question is open") << true << false << notThere;
        QTest::newRow("while the question is open, a new one made")
            << true << true
            << QStringLiteral("Sprylo left the Trash as it is and deleted nothing in it: the folder there now isn’t the Trash "
                              "Sprylo showed. It was moved or replaced since Sprylo looked at it; see what it holds, then "
                              "empty it again.");
    }
    void emptyingATrashMovedAwaySaysItWasNotThere()
    {
        QFETCH(bool, whileAsked);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        test::TestHome home;
        QVERIFY(test::moveToTrash(home.write("Downloads/old.iso", QByteArray(300'000, 'i'))).ok());
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scan(engine);
        QVERIFY(engine.trashBin().bytes().value_or(0) > 0);
        const QString away = home.dataHome() + "/Trash moved away";

        std::optional<std::optional<TrashBinController::Emptied>> result;
        QString newItem;
        if (whileAsked) {
            const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
            QVERIFY(plan->homeBytes.value_or(0) > 0);
            QVERIFY(QDir().rename(Trash::homeTrash(), away));
            if (replaced) {
                // Another program's Trash, as trash-put makes one: its record, then its item.
                home.write(".local/share/Trash/info/notes.txt.trashinfo",
                           "[Trash Info]\nPath=" + QFile::encodeName(home.path())
                               + "/notes.txt\nDeletionDate=2026-01-01T00:00:00\n");
                newItem = home.write(".local/share/Trash/files/notes.txt", QByteArray(50'000, 'n'));
                QTRY_COMPARE(engine.trashBin().items(), 1); // the watch saw the new one
            } else {
                QTRY_COMPARE(engine.trashBin().items(), 0); // the watch saw it go
            }
            if (replaced)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
            engine.commitEmptyTrash(*plan, [&result](auto r) { result = r; });
        } else {
            QVERIFY(QDir().rename(Trash::homeTrash(), away));
            QTRY_COMPARE(engine.trashBin().items(), 0); // the watch saw it go
            const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
            QCOMPARE(plan->homeBytes, std::optional<uint64_t>(0));
            QCOMPARE(plan->homeItems, 0);
            QVERIFY(QFile::exists(away + "/files/old.iso"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);
        QCOMPARE(engine.outcome()->message, message);
        QVERIFY(!engine.outcome()->isSuccess);
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);
        QVERIFY(std::none_of(fixture.impact->entries().cbegin(), fixture.impact->entries().cend(),
                             [](const ImpactEntry& e) { return e.kind == ImpactEntry::Kind::diskFreed; }));
        QVERIFY(QFile::exists(away + "/files/old.iso"));
        QVERIFY(QFile::exists(away + "/info/old.iso.trashinfo"));
        if (replaced) {
            QCOMPARE(contentsOf(newItem), QByteArray(50'000, 'n'));
            QVERIFY(QFile::exists(Trash::homeTrash() + "/info/notes.txt.trashinfo"));
        }
    }

    // A file system hands the inode number of a removed file or folder to
    // the next one made, at once (ext4 does): the chosen folder, the copy a
    // duplicate keeps, or the Trash, removed and made again with other
    // contents while the user is asked, comes back with the number the one
    // listed had. It is still another, which the user was never shown:
    // nothing moves or goes, and the user is told.
    void aFolderMadeAgainAtItsNumberIsNotTheOneListed_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("the explorer's move") << QStringLiteral("explorer");
        QTest::newRow("a cleanup item's move") << QStringLiteral("cleanup");
        QTest::newRow("the copy a duplicate keeps") << QStringLiteral("kept");
        QTest::newRow("emptying the Trash") << QStringLiteral("empty");
    }
    void aFolderMadeAgainAtItsNumberIsNotTheOneListed()
    {
        QFETCH(QString, road);
        test::TestHome home;
        const QString h = home.path();
        const QByteArray theirs(57'000, 't');
        const QString trash = Trash::homeTrash();
        test::StorageTestEngine fixture(h, {fixedRule("app", {h + "/.cache/app"})});

        if (road == QLatin1String("explorer")) {
            home.write("B/C/chosen.bin", QByteArray(50'000, 'c'));
            StorageEngine& engine = fixture.make();
            FolderExplorer& explorer = engine.folders();
            explorer.open(url(h + "/B"));
            explorer.waitForIdle();
            const auto c = std::find_if(explorer.items().cbegin(), explorer.items().cend(),
                                        [](const FolderExplorer::Item& item) { return item.name == "C"; });
            QVERIFY(c != explorer.items().cend());
            std::optional<FolderExplorer::MoveCheck> check;
            explorer.prepareMove(*c, [&check](const FolderExplorer::MoveCheck& m) { check = m; });
            QTRY_VERIFY(check);
            QVERIFY(!check->changed && !check->refusal);
            if (!test::reuseFolderInode(h + "/B/C", [&theirs](const QString& folder) {
                    test::FixtureTree::writeFile(folder + "/theirs.bin", theirs);
                }))
                QSKIP("the file system handed out another inode number");
            std::optional<std::optional<TrashService::Outcome>> outcome;
            explorer.commitMove(*check, [&outcome](const std::optional<TrashService::Outcome>& o) { outcome = o; });
            QTRY_VERIFY(outcome);
            QVERIFY(!outcome->has_value() || (*outcome)->movedCount == 0);
            QTRY_COMPARE(explorer.changedEntry(), std::optional(url(h + "/B/C")));
            QCOMPARE(contentsOf(h + "/B/C/theirs.bin"), theirs);
            explorer.waitForIdle();
        } else if (road == QLatin1String("cleanup")) {
            home.write(".cache/app/chosen.bin", QByteArray(2'000'000, 'c'));
            StorageEngine& engine = fixture.make();
            scan(engine);
            engine.cleanupSelection().setSelection({url(h + "/.cache/app")});
            const std::optional<StorageEngine::MovePlan> plan = engine.prepareMoveSelection();
            QVERIFY(plan);
            if (!test::reuseFolderInode(h + "/.cache/app", [&theirs](const QString& app) {
                    test::FixtureTree::writeFile(app + "/theirs.bin", theirs);
                }))
                QSKIP("the file system handed out another inode number");
            std::optional<bool> ran;
            engine.commitMove(*plan, [&ran](bool r) { ran = r; });
            QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
            QCOMPARE(engine.trashRuns().run()->moved.size(), 0);
            QVERIFY2(engine.outcome()->message.contains("it changed after Sprylo listed it. Scan again"),
                     qPrintable(engine.outcome()->message));
            QCOMPARE(contentsOf(h + "/.cache/app/theirs.bin"), theirs);
        } else if (road == QLatin1String("kept")) {
            // The copy that stays made again at its number, as long as it was
            // and with other bytes: the one that was to go is the only copy.
            allocate(home, "Videos/a.mkv", 110'000'000);
            allocate(home, "Backup/a copy.mkv", 110'000'000);
            StorageEngine& engine = fixture.make();
            scanForTheCopies(engine);
            if (QTest::currentTestFailed())
                return;
            const DuplicateGroup group = engine.model().duplicates().first();
            const QString kept = group.files.at(0).url.toLocalFile();
            const QString extra = group.files.at(1).url.toLocalFile();
            engine.cleanupSelection().setSelection({url(extra)});
            const std::optional<StorageEngine::MovePlan> plan = engine.prepareMoveSelection();
            QVERIFY(plan && !plan->noCopyLeft);
            if (!test::reuseInode(
                    kept, [&kept] { return QFile::remove(kept) || !QFileInfo::exists(kept); },
                    [&] {
                        QFile file(allocate(home, kept.mid(h.size() + 1), 110'000'000));
                        return file.open(QIODevice::ReadWrite) && file.write(theirs) == theirs.size();
                    }))
                QSKIP("the file system handed out another inode number");
            std::optional<bool> ran;
            engine.commitMove(*plan, [&ran](bool r) { ran = r; });
            QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
            QVERIFY(QFileInfo::exists(extra));
            QVERIFY2(engine.outcome()->message.contains("the copy you’re keeping changed after Sprylo listed it"),
                     qPrintable(engine.outcome()->message));
            QCOMPARE(contentsOf(kept).left(theirs.size()), theirs);
        } else {
            // The Trash older than what it holds, as it is once in use.
            QVERIFY(Trash::ensureHomeTrash());
            QVERIFY(test::moveToTrash(home.write("Downloads/old.iso", QByteArray(300'000, 'i'))).ok());
            StorageEngine& engine = fixture.make();
            scan(engine);
            const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
            QVERIFY(plan && plan->homeItems == 1);
            // Another program's Trash in its place, folders as `mkdir -p`
            // makes them, then a record and its item, as trash-put writes them.
            const QStringList folders {trash, trash + "/files", trash + "/info"};
            if (!test::reuseInodes(
                    folders, [&trash] { return QDir(trash).removeRecursively(); },
                    [&] {
                        // (The storage engine may have made the Trash again meanwhile.)
                        for (const QString& folder : folders) {
                            if (!QDir().mkpath(folder))
                                return false;
                        }
                        home.write(".local/share/Trash/info/notes.txt.trashinfo",
                                   "[Trash Info]\nPath=" + QFile::encodeName(h) + "/notes.txt\nDeletionDate=2026-01-01T00:00:00\n");
                        home.write(".local/share/Trash/files/notes.txt", theirs);
                        return true;
                    }))
                QSKIP("the file system handed out another inode number");
            QTRY_COMPARE(engine.trashBin().items(), 1); // the watch saw the new one
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
            std::optional<std::optional<TrashBinController::Emptied>> result;
            engine.commitEmptyTrash(*plan, [&result](auto r) { result = r; });
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
            QCOMPARE(*result, std::nullopt);
            QCOMPARE(engine.outcome()->message,
                     QStringLiteral("Sprylo left the Trash as it is and deleted nothing in it: the folder there now isn’t the "
                                    "Trash Sprylo showed. It was moved or replaced since Sprylo looked at it; see what it "
                                    "holds, then empty it again."));
            QCOMPARE(contentsOf(trash + "/files/notes.txt"), theirs);
            QVERIFY(QFile::exists(trash + "/info/notes.txt.trashinfo"));
            QVERIFY(std::none_of(fixture.impact->entries().cbegin(), fixture.impact->entries().cend(),
                                 [](const ImpactEntry& e) { return e.kind == ImpactEntry::Kind::diskFreed; }));
            return;
        }
        // Nothing moved: the Trash holds nothing, and the ledger books nothing.
        const QDir files(trash + "/files");
        QVERIFY(!files.exists() || files.isEmpty());
        QVERIFY(movedEntries(*fixture.impact).isEmpty());
    }

    // A drive's Trash that appeared after the question (an item moved to
    // the Trash there since) was never shown: emptying what was shown
    // leaves it as it is.
    void aTrashThatAppearedAfterTheQuestionIsNotTouched()
    {
        test::ScopedTmpfs volume("4m");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        QVERIFY(test::moveToTrash(home.write("old.txt", QByteArray(20'000, 'o'))).ok());
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scan(engine);
        const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
        QCOMPARE(plan->otherDisksBytes, uint64_t(0));
        const auto moved = test::moveToTrash(test::FixtureTree::writeFile(volume.path() + "/photo.jpg", "never shown"));
        QVERIFY(moved.ok());

        std::optional<std::optional<TrashBinController::Emptied>> result;
        engine.commitEmptyTrash(*plan, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        QCOMPARE(contentsOf(QFile::decodeName(moved.trashDir) + "/files/photo.jpg"), QByteArray("never shown"));
    }

    // Emptying stopped short by a drive mounted inside an item says what
    // else stays: the record of another program's move under way.
    void partlyEmptiedTrashNamesOtherProgramsMoves()
    {
        test::TestHome home;
        test::FixtureTree outside;
        outside.write(QStringLiteral("data/keep.txt"), "on another drive");
        home.write("Photos/old.jpg", QByteArray(300'000, 'j'));
        QVERIFY(QDir().mkpath(home.path() + "/Photos/bound"));
        QVERIFY(test::moveToTrash(home.path() + "/Photos").ok());
        test::ScopedBindMount bound(outside.path(QStringLiteral("data")), Trash::homeTrash() + "/files/Photos/bound");
        if (!bound.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const QString record = home.write(".local/share/Trash/info/report.pdf.trashinfo",
                                          "[Trash Info]\nPath=" + QFile::encodeName(home.path())
                                              + "/report.pdf\nDeletionDate=2026-01-01T00:00:00\n");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        scan(engine);

        std::optional<std::optional<TrashBinController::Emptied>> result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);
        QVERIFY2(QRegularExpression(QStringLiteral("^Freed .+? from the Trash\\. “Photos” was only partly emptied: another drive "
                                                   "is mounted inside it at ~/\\.local/share/Trash/files/Photos/bound, so that "
                                                   "drive and the folders that lead to it stay in the Trash\\. The rest of it is "
                                                   "deleted\\. Unmount it, then empty the Trash again\\. One item another "
                                                   "program is still moving to the Trash stays there\\.$"))
                     .match(engine.outcome()->message)
                     .hasMatch(),
                 qPrintable(engine.outcome()->message));
        QVERIFY(!engine.outcome()->isSuccess);
        QVERIFY(QFile::exists(record));
        QVERIFY(!QFile::exists(Trash::homeTrash() + "/files/Photos/old.jpg"));
        QVERIFY(QFile::exists(outside.path(QStringLiteral("data/keep.txt"))));
    }

    // An item the system won't let go (marked immutable: it takes root to
    // make one, so the kernel's answer for one, EPERM, is given in its
    // place) stays while the rest goes, in this Trash and in the other disk's. The user learns what
    // was emptied and freed, which item stayed and why; the ledger books
    // what the removal freed on every disk, measured as it went: neither
    // nothing nor everything the question showed.
    void anItemThatCannotBeRemovedIsBookedAsWhatWasFreed_data()
    {
        QTest::addColumn<bool>("onOtherDisk"); // the item that stays, and another that goes, are on another disk
        QTest::newRow("in the home Trash") << false;
        QTest::newRow("in the other disk's Trash") << true;
    }
    void anItemThatCannotBeRemovedIsBookedAsWhatWasFreed()
    {
        QFETCH(bool, onOtherDisk);
        std::optional<test::ScopedTmpfs> volume;
        if (onOtherDisk) {
            volume.emplace("16m");
            if (!volume->mounted())
                QSKIP(test::PrivateMounts::refusal());
        }
        test::TestHome home;
        const QString there = onOtherDisk ? volume->path() : home.path();
        QVERIFY(test::moveToTrash(allocate(home, "Downloads/big.iso", 12'000'000)).ok());
        const auto locked = test::moveToTrash(test::FixtureTree::writeFile(there + "/locked.txt", QByteArray(1'000'000, 'l')));
        QVERIFY(locked.ok());
        const QString lockedTrash = QFile::decodeName(locked.trashDir);
        uint64_t goes = test::duFiles(Trash::homeTrash() + "/files/big.iso");
        if (onOtherDisk) {
            QVERIFY(test::moveToTrash(test::FixtureTree::writeFile(there + "/old.jpg", QByteArray(2'000'000, 'j'))).ok());
            goes += test::duFiles(lockedTrash + "/files/old.jpg");
        }
        test::StorageTestEngine fixture(home.path());
        const test::SystemCalls::RefusedRemoval immutable("locked.txt");
        StorageEngine& engine = fixture.make();
        scan(engine);
        const uint64_t shown = engine.trashBin().bytes().value_or(0) + engine.trashBin().otherDisksBytes();
        QVERIFY(shown > goes + 1'000'000);

        std::optional<std::optional<TrashBinController::Emptied>> result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);
        QList<ImpactEntry> freed;
        for (const ImpactEntry& e : fixture.impact->entries())
            if (e.kind == ImpactEntry::Kind::diskFreed)
                freed << e;
        QCOMPARE(freed.size(), 1);
        QVERIFY2(freed.first().bytes >= goes && freed.first().bytes < goes + 16'384, // the items and their records
                 qPrintable(QString::number(freed.first().bytes)));
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Emptied %1 from the Trash and freed %2. “locked.txt” was left in the Trash: the system "
                                "doesn’t allow deleting it (it may be marked immutable).")
                     .arg(onOtherDisk ? QStringLiteral("2 items") : QStringLiteral("1 item"),
                          ByteFormat::diskBytes(freed.first().bytes)));
        QVERIFY(!engine.outcome()->isSuccess);
        QVERIFY(QFile::exists(lockedTrash + "/files/locked.txt"));
        QVERIFY(QFile::exists(lockedTrash + "/info/locked.txt.trashinfo"));
        // Measured again: what stayed is still there to empty.
        QCOMPARE(onOtherDisk ? engine.trashBin().otherDisksItems() : engine.trashBin().items(), 1);
    }

    // The home Trash's files/ or info/ this user may not change (what a file
    // manager run with sudo leaves: a folder of root's; a folder with search
    // but no write, or with no rights at all, stands in for it): emptying
    // says it is not allowed, as the system says, and not that the Trash was
    // moved or replaced; nothing of it goes and nothing is booked; the lists
    // are scanned again; and the Trash row still shows what it holds, as du
    // measures it, wherever its items can be read. (As root, permissions do
    // not bind: skipped.)
    void aTrashThisUserMayNotChangeIsSaidAsSuch_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("mode");
        QTest::newRow("files/ read-only") << QStringLiteral("files") << 0500;
        QTest::newRow("info/ read-only") << QStringLiteral("info") << 0500;
        QTest::newRow("info/ closed") << QStringLiteral("info") << 0;
        QTest::newRow("files/ closed") << QStringLiteral("files") << 0;
    }
    void aTrashThisUserMayNotChangeIsSaidAsSuch()
    {
        QFETCH(QString, folder);
        QFETCH(int, mode);
        if (!test::permissionsBind())
            QSKIP("permissions do not bind here (the tests run as root): no folder refuses");
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString item = home.write("Downloads/old.iso", QByteArray(300'000, 'i'));
        QVERIFY(test::moveToTrash(item).ok());
        const uint64_t items = test::duFiles(Trash::homeTrash() + "/files");
        const uint64_t whole = test::duFiles(Trash::homeTrash());
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const QByteArray refusing = QFile::encodeName(Trash::homeTrash() + QLatin1Char('/') + folder);
        QCOMPARE(::chmod(refusing.constData(), mode_t(mode)), 0);
        auto restore = qScopeGuard([&refusing] { ::chmod(refusing.constData(), 0700); });
        scan(engine);
        if (folder == QLatin1String("files") && mode == 0)
            QCOMPARE(engine.trashBin().bytes(), std::nullopt); // its items cannot be read: truly unknown
        else
            QCOMPARE(engine.trashBin().bytes(), std::optional(mode == 0 ? items : whole));

        std::optional<std::optional<TrashBinController::Emptied>> result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);
        QCOMPARE(engine.outcome()->message, QStringLiteral("Sprylo couldn’t empty the Trash (Permission denied)."));
        QVERIFY(!engine.outcome()->isSuccess);
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);
        QVERIFY(fixture.impact->entries().isEmpty());
        QVERIFY(engine.cleanupScan().lastScan().has_value()); // scanned again
        if (folder == QLatin1String("files") && mode == 0)
            QCOMPARE(engine.trashBin().bytes(), std::nullopt);
        else
            QCOMPARE(engine.trashBin().bytes(), std::optional(mode == 0 ? items : whole));
        QCOMPARE(::chmod(refusing.constData(), 0700), 0);
        restore.dismiss();
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {item});
    }

    // A later emptying that succeeds takes back what no longer holds: the
    // failure an earlier emptying reported goes, and the finished run on
    // screen stops offering to empty a Trash its items have left: it shows
    // the gain, or, with none to show yet, goes and the message says so.
    // (The first emptying fails on the run's own item, which the system
    // won't let go.)
    void aSuccessfulEmptyingTakesBackWhatNoLongerHolds_data()
    {
        QTest::addColumn<bool>("gains");
        QTest::newRow("the disk gains") << true;
        QTest::newRow("no gain shows yet") << false;
    }
    void aSuccessfulEmptyingTakesBackWhatNoLongerHolds()
    {
        QFETCH(bool, gains);
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/pip/wheels", QByteArray(3'000'000, 'p'));
        test::StorageTestEngine fixture(h, {fixedRule("package.pip", {h + "/.cache/pip"})});
        // The disk gains once something goes from the Trash.
        const test::SystemCalls::RemovalSeen emptying(QFile::encodeName(Trash::homeTrash() + "/files"));
        fixture.sources.startupVolume = [emptied = emptying.flag(), gains] {
            return std::optional(
                VolumeCapacity {1'000'000'000'000, uint64_t(400'000'000'000) + (gains && *emptied ? 3'000'000u : 0u)});
        };
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(h + "/.cache/pip")});
        QVERIFY(move(fixture));
        QTRY_VERIFY(engine.trashBin().bytes().value_or(0) > 0);

        std::optional<std::optional<TrashBinController::Emptied>> result;
        {
            // The system won't let the run's item go (as if marked immutable).
            const test::SystemCalls::RefusedRemoval immutable("wheels");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
            fixture.emptyTrash([&result](auto r) { result = r; });
            QTRY_VERIFY(result.has_value());
        }
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("“pip” was left in the Trash: the system doesn’t allow deleting it (it may be marked immutable)."));
        QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::moved); // it still holds what the run moved

        result.reset();
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        if (gains) {
            QCOMPARE(engine.trashRuns().run()->phase.kind, Phase::emptied);
            QCOMPARE(engine.outcome(), std::nullopt);
        } else {
            QCOMPARE(engine.trashRuns().run(), std::nullopt);
            QCOMPARE(engine.outcome()->message,
                     QStringLiteral("Emptied the Trash. The system may take a moment to show the space as free."));
            QVERIFY(engine.outcome()->isSuccess);
        }
    }

    // Empty Trash empties what the question counted. While it is open,
    // another program (trash-put) puts an item in the Trash: in the home
    // Trash, in another disk's Trash the question counted, or in one it
    // makes there then. The watch sees it come, but the question the user
    // answered did not count it: it stays, trash-list still lists it, the
    // message says so, and the disk gains what was counted, as df sees it,
    // not what came since.
    void anItemPutInTheTrashDuringTheQuestionStays_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the home Trash") << QStringLiteral("home");
        QTest::newRow("another disk's Trash") << QStringLiteral("other");
        QTest::newRow("another disk's Trash made meanwhile") << QStringLiteral("new");
    }
    void anItemPutInTheTrashDuringTheQuestionStays()
    {
        QFETCH(QString, where);
        QVERIFY(test::TrashCli::available());
        HomeOnItsOwnDisk own("64m");
        if (!own.home)
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome& home = *own.home;
        const QString h = home.path();
        QVERIFY(QDir().mkpath(h + "/Data"));
        test::ScopedTmpfs otherDisk("16m", h + "/Data");
        QVERIFY(otherDisk.mounted());
        QVERIFY(test::moveToTrash(allocate(home, "Downloads/counted.iso", 3'000'000)).ok());
        if (where == QLatin1String("other"))
            QVERIFY(test::TrashCli::put(allocate(home, "Data/counted there.bin", 2'000'000)));
        const uint64_t counted = test::duFiles(Trash::homeTrash() + "/files");
        test::StorageTestEngine fixture(h);
        fixture.sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
        StorageEngine& engine = fixture.make();
        scan(engine);
        const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
        QVERIFY(plan && plan->homeItems == 1);

        // While the question is open.
        const QString arrived = allocate(home, where == QLatin1String("home") ? "Downloads/arrived.iso" : "Data/arrived.iso",
                                         4'000'000);
        QVERIFY(test::TrashCli::put(arrived));
        if (where == QLatin1String("home"))
            QTRY_COMPARE(engine.trashBin().items(), 2); // the watch saw it come
        else
            QTRY_COMPARE(engine.trashBin().otherDisksItems(), where == QLatin1String("other") ? 2 : 1);
        const uint64_t homeFreeBefore = test::dfAvailable(h);
        std::optional<std::optional<TrashBinController::Emptied>> result;
        engine.commitEmptyTrash(*plan, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QCOMPARE((*result)->arrivedAfter, 1);
        QCOMPARE(test::TrashCli::listedPaths(h), QStringList {arrived});
        const uint64_t gained = test::dfAvailable(h) - homeFreeBefore;
        // (less the few pages the engine writes in the home meanwhile)
        QVERIFY2(gained + 64 * 1024 >= counted && gained < counted + 1'000'000, qPrintable(QString::number(gained)));
        QCOMPARE(engine.outcome()->message,
                 QStringLiteral("Emptied the Trash. The disk gained %1%2. One item put in the Trash after Sprylo asked stays "
                                "there.")
                     .arg(ByteFormat::diskBytes((*result)->gainedBytes),
                          where == QLatin1String("other") ? TrashBinController::onOtherDisks((*result)->otherDisksGainedBytes)
                                                          : QString()));
        QCOMPARE(ByteFormat::diskBytes((*result)->gainedBytes), ByteFormat::diskBytes(gained));
    }

    // Another disk's Trash that another program fills gets its Trash row at
    // once, as the home Trash does, with no scan asked for: one there when
    // the engine started, one made there since, and one on a disk mounted
    // since. The row holds what trash-list lists and du measures.
    void anotherDisksTrashFilledByAnotherProgramShowsAtOnce_data()
    {
        QTest::addColumn<QString>("trash");
        QTest::newRow("there already") << QStringLiteral("there");
        QTest::newRow("made since") << QStringLiteral("made");
        QTest::newRow("on a disk mounted since") << QStringLiteral("mounted");
    }
    void anotherDisksTrashFilledByAnotherProgramShowsAtOnce()
    {
        QFETCH(QString, trash);
        QVERIFY(test::TrashCli::available());
        std::optional<test::ScopedTmpfs> disk;
        disk.emplace("16m");
        if (!disk->mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        if (trash == QLatin1String("there"))
            QVERIFY(test::TrashCli::put(test::FixtureTree::writeFile(disk->path() + "/old.txt", "old")));
        if (trash == QLatin1String("mounted"))
            disk.reset();
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        QTRY_VERIFY(engine.trashBin().hasMeasured());
        const int before = trash == QLatin1String("there") ? 1 : 0;
        QCOMPARE(engine.trashBin().otherDisksItems(), before);
        if (!disk) {
            disk.emplace("16m");
            QVERIFY(disk->mounted());
        }

        const QString theirs = test::FixtureTree::writeFile(disk->path() + "/Photos/holiday.jpg", QByteArray(700'000, 'j'));
        QVERIFY(test::TrashCli::put(theirs));
        const QString other = disk->path() + "/.Trash-" + QString::number(::getuid());
        QTRY_COMPARE(engine.trashBin().otherDisksItems(), before + 1);
        QVERIFY(test::TrashCli::listedPaths(disk->path()).contains(theirs));
        QCOMPARE(engine.trashBin().otherDisksBytes(), test::duFiles(other));
        QVERIFY(!engine.cleanupScan().lastScan()); // nothing asked for a scan
        // The row offers it for emptying, and emptying takes it.
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(test::TrashCli::listedPaths(disk->path()).isEmpty());
    }

    // The run's bar tells what became of the run's own items. An emptying
    // that takes them all but stops short on another item shows their gain
    // (what removing them freed, measured as they went), not "Empty the
    // Trash"; a later emptying of what stayed never credits the run with
    // it. An emptying that stops short on one of the run's own items leaves
    // the bar offering to empty the Trash, and the one that takes the rest
    // shows what all of them gave back. du, before, measures what they hold.
    void aRunsBarTellsWhatBecameOfItsOwnItems_data()
    {
        QTest::addColumn<bool>("runsOwnStays"); // the first emptying stops short on one of the run's items
        QTest::newRow("another item stays") << false;
        QTest::newRow("one of the run's items stays") << true;
    }
    void aRunsBarTellsWhatBecameOfItsOwnItems()
    {
        QFETCH(bool, runsOwnStays);
        HomeOnItsOwnDisk own("64m");
        if (!own.home)
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome& home = *own.home;
        const QString h = home.path();
        home.write(".cache/pip/wheels", QByteArray(2'500'000, 'p'));
        home.write(".cache/npm/_cacache", QByteArray(1'500'000, 'n'));
        QVERIFY(test::moveToTrash(home.write("Downloads/locked.iso", QByteArray(7'900'000, 'l'))).ok());
        test::StorageTestEngine fixture(h, {fixedRule("package.pip", {h + "/.cache/pip"}), fixedRule("npm", {h + "/.cache/npm"})});
        fixture.sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(h + "/.cache/pip"), url(h + "/.cache/npm")});
        QVERIFY(move(fixture));
        QCOMPARE(engine.trashRuns().run()->moved.size(), 2);
        const QString files = Trash::homeTrash() + "/files/";
        const uint64_t pip = test::duFiles(files + "pip");
        const uint64_t npm = test::duFiles(files + "npm");

        std::optional<std::optional<TrashBinController::Emptied>> result;
        {
            const test::SystemCalls::RefusedRemoval stays(runsOwnStays ? "_cacache" : "locked.iso");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
            fixture.emptyTrash([&result](auto r) { result = r; });
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        }
        QCOMPARE(*result, std::nullopt);
        QVERIFY(!engine.outcome()->isSuccess);
        const TrashRunController::Run afterFirst = *engine.trashRuns().run();
        if (runsOwnStays) {
            QCOMPARE(afterFirst.phase.kind, Phase::moved); // its item is still there to empty
        } else {
            QCOMPARE(afterFirst.phase.kind, Phase::emptied);
            // What removing them freed, counted as they went: their files
            // and folders, and their records.
            QVERIFY2(afterFirst.phase.gainedBytes >= pip + npm && afterFirst.phase.gainedBytes < pip + npm + 64 * 1024,
                     qPrintable(QString::number(afterFirst.phase.gainedBytes)));
            QCOMPARE(afterFirst.phase.freeBefore, afterFirst.phase.freeAfter); // no before and after of the disk to show
        }

        result.reset();
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(result->has_value());
        QVERIFY(QDir(Trash::homeTrash() + "/files").isEmpty());
        const TrashRunController::Run& run = *engine.trashRuns().run();
        QCOMPARE(run.phase.kind, Phase::emptied);
        if (runsOwnStays) {
            QVERIFY2(run.phase.gainedBytes >= pip + npm && run.phase.gainedBytes < pip + npm + 64 * 1024,
                     qPrintable(QString::number(run.phase.gainedBytes)));
        } else {
            // The 7.9 MB the disk gained now were never the run's.
            QVERIFY((*result)->gainedBytes > 7'000'000);
            QCOMPARE(run.phase, afterFirst.phase);
            QVERIFY(engine.outcome()->isSuccess);
        }
    }

    void checkUpCachesStep()
    {
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/Homebrew/downloads/x", QByteArray(2'000'000, 'b'));
        home.write(".cache/pip/y", QByteArray(2'000'000, 'p'));
        test::StorageTestEngine fixture(
            h, {fixedRule("package.homebrew", {h + "/.cache/Homebrew/downloads"}), fixedRule("package.pip", {h + "/.cache/pip"})});
        StorageEngine& engine = fixture.make();
        scan(engine);
        std::optional<std::optional<TrashService::Outcome>> result;
        engine.clearReviewed({url(h + "/.cache/Homebrew/downloads"), url(h + "/.cache/elsewhere")},
                             [&result](auto r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE((*result)->movedCount, int64_t(1));
        QCOMPARE(movedEntries(*fixture.impact).first().source, std::optional(ImpactEntry::Source::checkUp));
        QVERIFY(QFile::exists(h + "/.cache/pip/y"));
        result.reset();
        engine.clearReviewed({url(h + "/.cache/Homebrew/downloads")}, [&result](auto r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::nullopt); // nothing left to move
    }

    // Clearing caches judges what must never move once, when the scan finds
    // the items: the move and every figure that follows it report by report
    // make no table of protected places, however many items move. The
    // check-up's totals fall as the items leave, to nothing.
    void clearingCachesJudgesEachItemOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("40 items") << 40;
        QTest::newRow("80 items") << 80;
    }
    void clearingCachesJudgesEachItemOnce()
    {
        QFETCH(int, count);
        test::TestHome home;
        const QString h = home.path();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << h + QStringLiteral("/.cache/Homebrew/%1--tool-1.%1.tar.gz").arg(i);
            home.write(QStringLiteral(".cache/Homebrew/%1--tool-1.%1.tar.gz").arg(i), QByteArray(40'000, 'b'));
        }
        test::StorageTestEngine fixture(h, {fixedRule("package.homebrew", paths)});
        StorageEngine& engine = fixture.make();
        const quint64 beforeScan = PreciousItems::Places::made();
        scan(engine);
        // A table or two for the whole pass (the scan's guard has its own), never one per item.
        QVERIFY2(PreciousItems::Places::made() - beforeScan <= 2,
                 qPrintable(QString::number(PreciousItems::Places::made() - beforeScan)));
        const CleanupSelection& selection = engine.cleanupSelection();
        const uint64_t found = selection.cachesTickedByDefaultBytes();
        QVERIFY(found >= uint64_t(count) * 40'000);

        QList<uint64_t> shown; // the total as each step of the move leaves it
        connect(&engine.trashRuns(), &TrashRunController::runChanged, this,
                [&] { shown << engine.cleanupSelection().cachesTickedByDefaultBytes(); });
        connect(&engine.model(), &StorageModel::itemsLeft, this,
                [&] { shown << engine.cleanupSelection().cachesTickedByDefaultBytes(); });
        QSet<quint64> madeAtEachMove; // tables made so far, as each report of moved items came
        connect(&engine.trashRuns(), &TrashRunController::itemsMoved, this,
                [&] { madeAtEachMove << PreciousItems::Places::made(); });
        QSet<ItemUrl> reviewed;
        for (const QString& path : std::as_const(paths))
            reviewed << url(path);
        const quint64 beforeRun = PreciousItems::Places::made();
        std::optional<std::optional<TrashService::Outcome>> result;
        engine.clearReviewed(reviewed, [&result](auto r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE((*result)->movedCount, int64_t(count));
        QTRY_VERIFY(engine.model().candidates().isEmpty());
        // The run's guard is made once before the first item; the steps make none.
        QCOMPARE(madeAtEachMove.size(), 1);
        QVERIFY(*madeAtEachMove.cbegin() - beforeRun <= 1);
        QVERIFY(shown.size() >= 2); // a figure as the run starts, and as items leave
        QVERIFY(std::is_sorted(shown.crbegin(), shown.crend()));
        QVERIFY(shown.first() <= found);
        QCOMPARE(selection.cachesTickedByDefaultBytes(), uint64_t(0));
        QVERIFY(selection.cachesTickedByDefaultByHomeFolder().isEmpty());
    }

    // While the engine's own moves fill the Trash its watch rests; the run
    // ends with the Trash measured, and from then on the watch follows it
    // again: another program's move into it shows.
    void theTrashIsFollowedAgainOnceTheRunEnds()
    {
        test::TestHome home;
        const QString h = home.path();
        QStringList paths;
        for (int i = 0; i < 10; ++i)
            paths << home.write(QStringLiteral(".cache/app/%1.log").arg(i), QByteArray(1'200'000, 'l'));
        test::StorageTestEngine fixture(h, {fixedRule("app", paths)});
        StorageEngine& engine = fixture.make();
        scan(engine);
        QSet<ItemUrl> all;
        for (const QString& p : std::as_const(paths))
            all.insert(url(p));
        engine.cleanupSelection().setSelection(all);
        QVERIFY(move(fixture));
        QTRY_COMPARE(engine.trashBin().items(), 10);

        const QString trash = Trash::homeTrash();
        home.write(".local/share/Trash/info/theirs.txt.trashinfo",
                   "[Trash Info]\nPath=" + QFile::encodeName(h) + "/theirs.txt\nDeletionDate=2026-01-01T00:00:00\n");
        QVERIFY(QFile::rename(home.write("theirs.txt", "theirs"), trash + "/files/theirs.txt"));
        QTRY_COMPARE(engine.trashBin().items(), 11);
    }

    // What a package tool removed leaves every list at once.
    void itemsRemovedByAPackageTool()
    {
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/app/x", QByteArray(2'000'000, 'a'));
        test::StorageTestEngine fixture(h, {fixedRule("app", {h + "/.cache/app"})});
        StorageEngine& engine = fixture.make();
        scan(engine);
        engine.cleanupSelection().setSelection({url(h + "/.cache/app")});
        QVERIFY(test::moveToTrash(h + "/.cache/app").ok());
        engine.itemsRemovedByPackageTool({url(h + "/.cache/app")});
        QVERIFY(engine.model().candidates().isEmpty());
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QTRY_VERIFY(engine.trashBin().bytes() && *engine.trashBin().bytes() > 0);
    }

    // A home whose Trash cannot be made: the scan reports what it measured,
    // and the move says why nothing went.
    void homeWithoutATrash()
    {
        test::TestHome home;
        const QString h = home.path();
        home.write(".local/share/Trash", "not a folder");
        home.write(".cache/app/x", QByteArray(2'000'000, 'a'));
        test::StorageTestEngine fixture(h, {fixedRule("app", {h + "/.cache/app"})});
        StorageEngine& engine = fixture.make();
        scan(engine);
        QCOMPARE(engine.model().candidates().size(), 1);
        QCOMPARE(engine.trashBin().bytes(), std::nullopt);
        engine.cleanupSelection().setSelection({url(h + "/.cache/app")});
        QVERIFY(move(fixture));
        QCOMPARE(engine.trashRuns().run()->failedCount, int64_t(1));
        QVERIFY(engine.outcome() && engine.outcome()->message.startsWith("1 item could not be moved: app: "));
        QVERIFY(QFile::exists(h + "/.cache/app/x"));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestStorageEngineTrash)
#include "tst_StorageEngineTrash.moc"
