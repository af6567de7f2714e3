/*
 * Drives a FolderExplorer over real files in a temporary home and compares its rows, totals and
 * path with what the disk holds. A typical test writes files, builds the explorer, calls open or
 * load, and calls waitForIdle before reading results, because listing and measuring go on after
 * those calls return. State that is gone once the explorer is idle, such as progress or the walks
 * in flight, is recorded from its signals instead. Tests about moving entries or reusing sizes
 * also wire in a TrashController or a ScannedTree shared through the options. Several of them
 * change the disk at a chosen moment, between a listing and the step that relies on it, and check
 * that the explorer acts on the entry it listed and not on whatever now bears that name.
 */
#include "Platform/Trash.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Explorer/HomeMapCache.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/ScannedTree.h"

#include "DeepTree.h"
#include "FakeClock.h"
#include "MoveGate.h"
#include "ReusedInode.h"
#include "StorageTestEngine.h"
#include "SwappedFolder.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Item = FolderExplorer::Item;

namespace {

// Writes a row as its name and size, so one list comparison checks order, names and sizes
// together. A row "app" of 10 bytes gives "app=10", one of 0 bytes gives "app=0", and one with no
// size gives plain "app", so an unknown size is not mistaken for zero.
QStringList names(const QList<Item>& items)
{
    QStringList out;
    for (const Item& item : items)
        out << item.name + (item.bytes ? "=" + QString::number(*item.bytes) : QString());
    return out;
}

// For checks of which rows are there and in what order, where exact sizes would only add
// dependence on the file system's block size.
QStringList plainNames(const QList<Item>& items)
{
    QStringList out;
    for (const Item& item : items)
        out << item.name;
    return out;
}

// Expected sizes are space allocated on disk, taken with the walker itself, so they hold whatever
// the block size is: a one-byte file usually counts as a whole block. A few tests compare with
// test::du as well, so that the walker is not checked against itself alone.
uint64_t sizeOf(const QString& path)
{
    return FileTreeWalker::allocatedSize(path);
}

} // namespace

// Qt Test runs the private slots as separate tests, and a slot ending in _data supplies the rows
// for the slot it is named after. Locals are destroyed in reverse order, so the home, the model
// and the trash controller are declared before the explorer that works with them and outlive it.
class TestFolderExplorer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sizes lie far enough apart that rounding to blocks does not change the order: Big holds
    // 99,000 bytes in two files, then come 60,000, 40,000 and 20,000. Only the first four rows are
    // compared, since the test home may bring small entries of its own next to Small.
    void listsMeasuresAndSorts()
    {
        test::TestHome home;
        home.write("Small/a", QByteArray(5000, 'a'));
        home.write("Big/b", QByteArray(90000, 'b'));
        home.write("Big/deeper/c", QByteArray(9000, 'c'));
        home.write("App.app/Contents/binary", QByteArray(40000, 'x'));
        home.write(".hidden/h", QByteArray(20000, 'h'));
        home.write("file.txt", QByteArray(60000, 'f'));
        ::symlink("Big", QFile::encodeName(home.path() + "/link").constData());
        // The empty list withholds no folder, and without a file path there is no stored home map
        // to start from.
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        QSignalSpy progress(&explorer, &FolderExplorer::progressChanged);
        explorer.load();
        // Read before waitForIdle: the status line has to be set by the time load returns, not
        // when the first rows arrive.
        QCOMPARE(explorer.measuringStatus(), std::optional<QString>("Reading the folder…"));
        explorer.waitForIdle();
        const QList<Item> items = explorer.items();
        QVERIFY(!plainNames(items).contains("link"));
        QCOMPARE(plainNames(items).mid(0, 4), (QStringList {"Big", "file.txt", "App.app", ".hidden"}));
        // Index 2 is App.app only because the order was checked just above.
        const Item app = items.at(2);
        QVERIFY(!app.isFolder); // a package is measured, never entered
        QCOMPARE(app.bytes, std::optional(sizeOf(home.path() + "/App.app")));
        QVERIFY(items.at(0).isFolder);
        QVERIFY(!explorer.isMeasuring());
        QCOMPARE(explorer.progress(), std::nullopt);
        QCOMPARE(explorer.measuringStatus(), std::nullopt);
        QVERIFY(explorer.homeMap().has_value());
        QCOMPARE(explorer.mapItems()->size(), explorer.homeMap()->items.size());
        // The folder's total is its own measurement: its entries and its own
        // blocks, what du counts of it.
        uint64_t total = 0;
        for (const Item& item : items)
            total += item.bytes.value_or(0);
        struct stat own {};
        QVERIFY(::stat(QFile::encodeName(home.path()).constData(), &own) == 0);
        // st_blocks counts units of 512 bytes whatever the file system's own block size, so a
        // folder with 8 blocks adds 4096 bytes. Without this term the sum of the rows falls short
        // of the total by the folder's own blocks.
        QCOMPARE(explorer.totalBytes(), total + uint64_t(own.st_blocks) * 512);
        QCOMPARE(explorer.totalBytes(), test::du(home.path()));
        QCOMPARE(explorer.measuredTotal(), std::optional(explorer.totalBytes()));
    }

    // A folder too large to be read in one go: every entry once, with its
    // kind and size, links left out, the sized entries first and the others
    // in the folder's own order, as the file system gives the names.
    void largeFolderListsEveryEntryOnce()
    {
        test::TestHome home;
        const QString big = home.path() + "/big";
        QVERIFY(QDir().mkpath(big + "/sub"));
        const int count = 12000;
        // Filled along with the folder; the links are left out on purpose, so a listed link makes
        // the sets differ.
        QSet<QString> expected {"sub"};
        for (int i = 0; i < count; ++i) {
            const QString name = QString("e%1").arg(i);
            // Created empty, as most of the 12,000 files stay: only a few get contents, which
            // leaves a long run of equal sizes whose order can be checked.
            const int fd = ::open(QFile::encodeName(big + "/" + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            // True for 7, 3007, 6007 and 9007, which gives the four files with contents that must
            // come first.
            if (i % 3000 == 7)
                QCOMPARE(::write(fd, QByteArray(20000, 'x').constData(), 20000), 20000);
            ::close(fd);
            expected.insert(name);
            // True for 11, 4011 and 8011. The links are named after their targets, such as linke11
            // for e11, so they cannot clash with a real entry.
            if (i % 4000 == 11)
                ::symlink(QFile::encodeName(name).constData(), QFile::encodeName(big + "/link" + name).constData());
        }
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        explorer.open(QUrl::fromLocalFile(big));
        explorer.waitForIdle();
        const QList<Item> items = explorer.items();
        const QStringList listed = plainNames(items);
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), expected);
        // The set comparison above hides duplicates, since a set keeps one of each. Comparing the
        // counts, 12,000 files and one folder, catches an entry listed twice where two reads of
        // the folder meet.
        QCOMPARE(listed.size(), expected.size());
        for (int i = 0; i < 4; ++i) { // the four written files, largest first
            QVERIFY2(items.at(i).bytes.value_or(0) > 0, qPrintable(items.at(i).name));
            // The first file has no neighbour above it. For the others both sizes are known to be
            // present, because the check above has passed for this index and the ones before it.
            QVERIFY(i == 0 || *items.at(i - 1).bytes >= *items.at(i).bytes);
        }
        for (const Item& item : items) {
            QCOMPARE(item.isFolder, item.name == "sub");
            QCOMPARE(item.url(), QUrl::fromLocalFile(big + "/" + item.name));
        }
        // The empty files, in the order the folder gives them (unsorted).
        QStringList emptyInFolderOrder;
        // QDirIterator hands out names as the file system gives them, without sorting. The folder
        // has not changed since the explorer read it, so both readings should follow the same
        // order. The folder sub is left out here, as the comparison is about empty files.
        for (QDirIterator it(big, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot); it.hasNext();) {
            it.next();
            if (it.fileInfo().size() == 0)
                emptyInFolderOrder << it.fileName();
        }
        QStringList emptyListed;
        for (const Item& item : items)
            if (item.bytes == std::optional<uint64_t>(0))
                emptyListed << item.name;
        QCOMPARE(emptyListed, emptyInFolderOrder);
    }

    // Four walks at a time, started in list order, each advancing the progress.
    void measuresAtMostFourAtATime()
    {
        test::TestHome home;
        // Sizes grow with the number, from 4096 bytes in f0 to 40,960 in f9, so f9 has to end up
        // as the first row although the sizes were not known when the walks began.
        for (int i = 0; i < 10; ++i)
            home.write(QStringLiteral("Folders/f%1/data").arg(i), QByteArray(4096 * (i + 1), 'd'));
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        // Keeps the progress at every signal, including the empty value that marks the end.
        // Connected before open, so the first report is not missed.
        QList<std::optional<FolderExplorer::Progress>> seen;
        qsizetype mostInFlight = 0;
        QList<QUrl> firstFour;
        connect(&explorer, &FolderExplorer::progressChanged, this, [&] { seen << explorer.progress(); });
        connect(&explorer, &FolderExplorer::inFlightChanged, this, [&] {
            // The peak is taken over all the signals, as the number in flight changes while
            // waitForIdle runs and is back to zero when it returns.
            mostInFlight = std::max(mostInFlight, explorer.inFlight().size());
            if (explorer.inFlight().size() == 4 && firstFour.isEmpty())
                firstFour = explorer.inFlight();
        });
        explorer.open(QUrl::fromLocalFile(home.path() + "/Folders"));
        explorer.waitForIdle();
        QCOMPARE(mostInFlight, qsizetype(4));
        QCOMPARE(firstFour.size(), 4);
        // Progress has to begin at 0 of 10, pass 10 of 10 as the last report but one, and then
        // clear. The reports in between are not pinned down.
        QCOMPARE(seen.first(), std::optional(FolderExplorer::Progress {0, 10}));
        QCOMPARE(seen.at(seen.size() - 2), std::optional(FolderExplorer::Progress {10, 10}));
        QCOMPARE(seen.last(), std::nullopt);
        QCOMPARE(explorer.items().first().name, QStringLiteral("f9"));
        QVERIFY(explorer.inFlight().isEmpty());
    }

    // The status line exists only while something is being measured, so it is collected at the
    // signals and searched afterwards. Docs holds one folder, which gives the short form; the root
    // holds several, which gives the form with a count.
    void measuringStatusLines()
    {
        test::TestHome home;
        home.write("Docs/Inner/x", "x");
        home.write("Other/y", "y");
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        QStringList lines;
        connect(&explorer, &FolderExplorer::itemsChanged, this, [&] {
            if (auto line = explorer.measuringStatus())
                lines << *line;
        });
        connect(&explorer, &FolderExplorer::inFlightChanged, this, [&] {
            if (auto line = explorer.measuringStatus())
                lines << *line;
        });
        explorer.open(QUrl::fromLocalFile(home.path() + "/Docs"));
        explorer.waitForIdle();
        // Back at the root there are several folders to measure together, which the "and … more"
        // wording needs.
        explorer.goBack(explorer.root());
        explorer.waitForIdle();
        QVERIFY2(lines.contains("Calculating Inner…"), qPrintable(lines.join('|'))); // one folder to measure
        // The root holds at least Docs, Other and the test home's own folders.
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
            return l.startsWith("Calculating ") && l.contains(" and ") && l.endsWith(" more…");
        }));
    }

    // Follows the path through opening, going back and losing access. The path is the list of
    // folders from the root to the one shown, and going back cuts it after the chosen folder.
    void navigation()
    {
        test::TestHome home;
        home.write("A/B/c", "c");
        home.write("Documents/secret", "s");
        // The explorer asks through a lambda that refers to this variable, so changing it later
        // acts like access being taken away while the explorer is open. It is declared first
        // because it must outlive the explorer.
        bool granted = true;
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.hasFullAccess = [&granted] { return granted; };
        // With no withheld list given, unlike in the other tests, which folders are withheld
        // follows from hasFullAccess. An explicit list here would leave the flag without effect.
        FolderExplorer explorer(home.path(), std::nullopt, std::nullopt, options);
        const QUrl a = QUrl::fromLocalFile(home.path() + "/A");
        const QUrl b = QUrl::fromLocalFile(home.path() + "/A/B");
        const QUrl documents = QUrl::fromLocalFile(home.path() + "/Documents");
        explorer.open(a);
        // Opened with no wait after the first open: B has to be accepted while the listing of A
        // may still be under way.
        explorer.open(b);
        explorer.waitForIdle();
        QCOMPARE(explorer.path(), (QList<QUrl> {explorer.root(), a, b}));
        // A folder that is not on the path is no place to go back to, so the path keeps its three
        // entries.
        explorer.goBack(QUrl::fromLocalFile("/elsewhere"));
        QCOMPARE(explorer.path().size(), 3);
        explorer.goBack(a);
        explorer.waitForIdle();
        QCOMPARE(explorer.path(), (QList<QUrl> {explorer.root(), a}));
        QCOMPARE(plainNames(explorer.items()), QStringList {"B"});

        explorer.goBack(explorer.root());
        explorer.open(documents);
        explorer.waitForIdle();
        QCOMPARE(explorer.current(), documents);
        // Losing access: the path through Documents goes back to the root, which
        // lists Documents without a size.
        granted = false;
        // Access is asked for again on load; changing the flag alone tells the explorer nothing.
        explorer.load();
        explorer.waitForIdle();
        QCOMPARE(explorer.path(), QList<QUrl> {explorer.root()});
        const auto listed = std::find_if(explorer.items().cbegin(), explorer.items().cend(),
                                         [](const Item& item) { return item.name == "Documents"; });
        // Must come before the lines below, which read through the iterator.
        QVERIFY(listed != explorer.items().cend());
        QVERIFY(listed->isWithheld);
        QCOMPARE(listed->bytes, std::nullopt);
        // No wait follows, since the refusal is decided within the call and no listing starts.
        explorer.open(documents);
        QCOMPARE(explorer.current(), explorer.root()); // a withheld folder is not entered
        QVERIFY(explorer.mapItems().has_value());      // withheld entries do not hold the map back
    }

    // Follows the stored home map through its life: written after the root is measured, shown by
    // the next explorer, trimmed on removals, and ignored when it was made for other settings.
    void homeMapCache()
    {
        test::TestHome home;
        home.write("Music/song", QByteArray(10000, 's'));
        const QString file = HomeMapCache::filePath();
        // The half second is there to be lost: 09:15:30.500 is saved and comes back as 09:15:30,
        // so a comparison with the clock's own value would fail.
        test::FakeClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 15, 30, 500), Qt::UTC));
        FolderExplorer::Options options;
        options.clock = &clock;
        {
            // This explorer is gone before the file is read, so a map shown by the next one can
            // come only from the file.
            FolderExplorer explorer(home.path(), QStringList {}, file, options);
            QCOMPARE(explorer.homeMap(), std::nullopt);
            explorer.load();
            explorer.waitForIdle();
        }
        const auto saved = HomeMapCache::load(file);
        QVERIFY(saved);
        QCOMPARE(saved->root, home.path());
        QCOMPARE(saved->measuredAt, QDateTime(QDate(2026, 5, 1), QTime(9, 15, 30), Qt::UTC)); // whole seconds

        // A new explorer shows the stored map before anything is listed.
        FolderExplorer again(home.path(), QStringList {}, file, options);
        // Nothing has called load on this explorer, so the map was read while it was being built.
        QVERIFY(again.homeMap());
        QCOMPARE(again.mapItems()->size(), saved->entries.size());
        const QUrl music = QUrl::fromLocalFile(home.path() + "/Music");
        // Removing a map item rewrites the file; removing something else leaves it.
        again.itemsWereRemoved({QUrl::fromLocalFile(home.path() + "/not-in-map")});
        // Compares the whole snapshot, time and entries included, so a removal that does not touch
        // the map must leave all of it as it was.
        QCOMPARE(HomeMapCache::load(file), saved);
        again.itemsWereRemoved({music});
        QVERIFY(!plainNames(again.homeMap()->items).contains("Music"));
        // Read straight after the call, with no wait: the file has to be rewritten by the time
        // itemsWereRemoved returns.
        QCOMPARE(HomeMapCache::load(file)->entries.size(), saved->entries.size() - 1);

        // Made for another root, or under another withheld set: no map.
        QVERIFY(!FolderExplorer(home.path() + "/", QStringList {"/x"}, file, options).homeMap());
        // Changes nothing but the root of an otherwise good snapshot, so a refusal can come only
        // from comparing roots. The comparison is exact: the same path with a slash added counts
        // as another root.
        HomeMapSnapshot other = *saved;
        other.root += "/";
        HomeMapCache::save(other, file);
        QVERIFY(!FolderExplorer(home.path(), QStringList {}, file, options).homeMap());
    }

    // The first row is cut off in the middle of a key and does not parse. The others are
    // well-formed JSON that breaks one rule each: a key that has to be there, and sizes that have
    // to be whole numbers of zero or more.
    void cacheFileBadInput_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("truncated") << QByteArray("{\"root\":\"/h\",\"measuredAt\":\"2026-01-01T00:00:00Z\",\"withh");
        QTest::newRow("no withheld") << QByteArray(R"({"root":"/h","measuredAt":"2026-01-01T00:00:00Z","entries":[]})");
        QTest::newRow("negative bytes") << QByteArray(
            R"({"root":"/h","measuredAt":"2026-01-01T00:00:00Z","withheld":[],"entries":[{"path":"/h/a","isFolder":true,"bytes":-1}]})");
        QTest::newRow("fractional bytes") << QByteArray(
            R"({"root":"/h","measuredAt":"2026-01-01T00:00:00Z","withheld":[],"entries":[{"path":"/h/a","isFolder":true,"bytes":1.5}]})");
    }
    // An unreadable file has to count as no map, and the next save must keep the old contents
    // under another name before it writes a new file in their place.
    void cacheFileBadInput()
    {
        QFETCH(QByteArray, contents);
        test::TestHome home;
        home.write(".local/share/Sprylo/home-folder-map.json", contents);
        QVERIFY(!HomeMapCache::load(HomeMapCache::filePath()));
        HomeMapCache::save({home.path(), QDateTime::currentDateTimeUtc(), {}, {}}, HomeMapCache::filePath());
        // Also proves that the bad contents were put where the cache looks. Had they been written
        // elsewhere, the load above would fail just the same, but save would find nothing to set
        // aside and the count would be 0.
        QCOMPARE(QDir(home.spryloDir()).entryList({"home-folder-map.json.unreadable-*"}).size(), 1); // set aside, not lost
        const auto empty = HomeMapCache::load(HomeMapCache::filePath());
        QVERIFY(empty && empty->entries.isEmpty());
    }

    // Sizes the model knows need no walk; what leaves the disk is forgotten up to the root.
    void sharedModelAndRemovals()
    {
        test::TestHome home;
        home.write("Documents/Projects/deep/file", QByteArray(30000, 'p'));
        home.write("Documents/Other/file", QByteArray(20000, 'o'));
        // One tree serves both the scan that fills it and the explorer that reads it. The explorer
        // shares ownership, while the scan is lent a plain pointer for the length of its call.
        const auto tree = std::make_shared<ScannedTree>();
        // The home scan gave the model every folder's total.
        HomeFolderScanner::Options scan;
        scan.withheld = QStringList {};
        scan.tree = tree.get();
        HomeFolderScanner::scan(home.path(), 500'000'000, scan);
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.tree = tree;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        // Gathers every folder that was ever in flight. It has to stay empty until measureAgain,
        // which is how the test tells a size taken from the tree from one that was walked.
        QSet<QUrl> walked;
        connect(&explorer, &FolderExplorer::inFlightChanged, this, [&] {
            for (const QUrl& url : explorer.inFlight())
                walked.insert(url);
        });
        explorer.load();
        explorer.waitForIdle();
        const auto documents = [&] {
            for (const Item& item : explorer.items())
                if (item.name == "Documents")
                    return item.bytes;
            // The type is spelled out because a lambda whose return type is deduced needs the same
            // type from both returns; a bare std::nullopt would not compile beside item.bytes.
            return std::optional<uint64_t>();
        };
        QCOMPARE(documents(), std::optional(sizeOf(home.path() + "/Documents"))); // from the model, not walked
        QCOMPARE(explorer.totalBytes(), test::du(home.path()));
        QVERIFY(walked.isEmpty());
        explorer.open(QUrl::fromLocalFile(home.path() + "/Documents"));
        explorer.waitForIdle();
        QCOMPARE(names(explorer.items()).size(), 2);
        QVERIFY(walked.isEmpty());
        QCOMPARE(tree->measure(home.path() + "/Documents/Projects", {})->bytes, sizeOf(home.path() + "/Documents/Projects"));

        // Created once the explorer is idle, so it counts only signals that the removal causes.
        QSignalSpy items(&explorer, &FolderExplorer::itemsChanged);
        // The file stays on disk and the explorer is merely told that it went. It lies three
        // levels below the folder shown, so a new listing shows that the notice reaches the
        // folders above the removed file and not just its direct parent.
        explorer.itemsWereRemoved({QUrl::fromLocalFile(home.path() + "/Documents/Projects/deep/file")});
        explorer.waitForIdle();
        QVERIFY(items.count() > 0); // the folder shown was listed again

        explorer.measureAgain(); // walks even what the model knows
        explorer.waitForIdle();
        // As nothing was really deleted, the new walk has to find the full sizes again, with the
        // 30,000 bytes of Projects ahead of the 20,000 of Other.
        QCOMPARE(names(explorer.items()),
                 (QStringList {"Projects=" + QString::number(sizeOf(home.path() + "/Documents/Projects")),
                               "Other=" + QString::number(sizeOf(home.path() + "/Documents/Other"))}));
    }

    // An entry is the same entry whether it keeps its folder's path or its own URL.
    void entriesCompareByPlace()
    {
        // The folder's path ends in a slash, so the full path is the folder and the name put
        // together: "/home/ada/Projects/" and "app".
        const auto folder = std::make_shared<const QString>("/home/ada/Projects/");
        const Item listed(folder, "app", true, 10, false);
        QCOMPARE(listed.url(), QUrl::fromLocalFile("/home/ada/Projects/app"));
        QVERIFY(listed.isAt(QUrl::fromLocalFile("/home/ada/Projects/app"), "app"));
        QVERIFY(!listed.isAt(QUrl::fromLocalFile("/home/ada/Other/app"), "app"));
        // A second string with the same text behind another pointer: equality has to look at the
        // text, as two listings of one folder need not share the string.
        QVERIFY(listed == Item(std::make_shared<const QString>("/home/ada/Projects/"), "app", true, 10, false));
        QVERIFY(listed == Item(QUrl::fromLocalFile("/home/ada/Projects/app"), "app", true, 10, false));
        QVERIFY(!(listed == Item(QUrl::fromLocalFile("/home/ada/Other/app"), "app", true, 10, false)));
        QVERIFY(!(listed == Item(std::make_shared<const QString>("/home/ada/Other/"), "app", true, 10, false)));
        // The size belongs to equality too. The same place with 11 bytes instead of 10 is a
        // different row, so a changed size is seen as a change.
        QVERIFY(!(listed == Item(folder, "app", true, 11, false)));
    }

    // A size forgotten while a folder is being listed is not brought back by
    // the listing, which started out knowing it.
    void sizeForgottenWhileListing()
    {
        test::TestHome home;
        home.write("Projects/app/file", QByteArray(30000, 'p'));
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        const QUrl projects = QUrl::fromLocalFile(home.path() + "/Projects");
        explorer.open(projects);
        explorer.waitForIdle();
        const QString app = home.path() + "/Projects/app";
        // The first visit makes the explorer learn the size of app. Without it the second listing
        // would have nothing outdated to bring back.
        QCOMPARE(names(explorer.items()), QStringList {"app=" + QString::number(sizeOf(app))});
        explorer.goBack(explorer.root());
        explorer.waitForIdle();

        // There must be no wait between this call and itemsWereRemoved. The listing has to be
        // under way, holding the old size of app, when the size is forgotten; once idle, the test
        // would pass without touching that case.
        explorer.open(projects);
        QVERIFY(QFile::remove(app + "/file"));
        explorer.itemsWereRemoved({QUrl::fromLocalFile(app + "/file")});
        explorer.waitForIdle();
        // The expected size is taken now, after the deletion, and is that of the emptied folder.
        // The old size, with some 30,000 bytes more, would fail here.
        QCOMPARE(names(explorer.items()), QStringList {"app=" + QString::number(sizeOf(app))});
    }

    // Two names that read alike as text, one not UTF-8 and one holding a
    // real U+FFFD, are two rows with two URLs; the big one's row moves the
    // big file, and a folder with such a name is measured.
    void namesThatReadAlikeAreTwoEntries()
    {
        test::TestHome home;
        // Paths are kept as bytes throughout, because a QString cannot tell these names apart with
        // certainty once they have been decoded as ordinary text.
        const QByteArray folder = QFile::encodeName(home.path()) + "/Downloads";
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
        // The byte 0xff does not occur in valid UTF-8, while EF BF BD below is the valid encoding
        // of U+FFFD, the character usually shown for bytes that cannot be decoded. Both names
        // therefore tend to look the same on screen. The escapes end where a character that is not
        // a hex digit follows, here the dot.
        const QByteArray notUtf8 = folder + "/report\xff.pdf";
        const QByteArray realReplacement = folder + "/report\xef\xbf\xbd.pdf";
        const QByteArray oddFolder = folder + "/scans\xfe";
        // The sizes are a million times apart, so a mix-up of the two rows shows in the order, in
        // the file that moves and in the size of the one that stays.
        for (const auto& [path, bytes] : QList<QPair<QByteArray, int>> {{notUtf8, 5'000'000}, {realReplacement, 5}}) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            const QByteArray contents(bytes, 'r');
            QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(bytes));
            ::close(fd);
        }
        QCOMPARE(::mkdir(oddFolder.constData(), 0700), 0);
        const int inner = ::open((oddFolder + "/page.png").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(::write(inner, QByteArray(70000, 'p').constData(), 70000), ssize_t(70000));
        ::close(inner);
        // Keeps the inode number of the big file from before the move. A rename keeps that number,
        // so the last check can tell that this very file arrived in the Trash and not merely one
        // with its name.
        struct stat big {};
        QCOMPARE(::stat(notUtf8.constData(), &big), 0);

        StorageModel model;
        TrashController trash(model, {});
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.trash = &trash;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        explorer.open(QUrl::fromLocalFile(QFile::decodeName(folder)));
        explorer.waitForIdle();
        QCOMPARE(explorer.items().size(), 3);
        QSet<QUrl> urls;
        for (const Item& item : explorer.items())
            urls.insert(item.url());
        // Three rows but two URLs would mean that the two names had been merged on the way to a
        // URL.
        QCOMPARE(urls.size(), 3);
        const Item& first = explorer.items().at(0);
        QVERIFY(first.bytes.value_or(0) >= 5'000'000);
        QVERIFY(explorer.items().at(1).bytes.value_or(0) >= 70000); // the folder, measured

        // The outer optional tells whether the callback has run, the inner one whether the move
        // came as far as having an outcome. A single optional could not tell "not called yet" from
        // "called with nothing".
        std::optional<std::optional<TrashService::Outcome>> outcome;
        // The check is put together by hand as unchanged and not refused, which skips prepareMove;
        // this test is about which file the row stands for.
        explorer.commitMove({first, false, std::nullopt, std::nullopt},
                            [&outcome](const std::optional<TrashService::Outcome>& o) { outcome = o; });
        QTRY_VERIFY(outcome);
        QVERIFY(*outcome);
        QCOMPARE((*outcome)->movedCount, 1);
        struct stat st {};
        QVERIFY(::stat(notUtf8.constData(), &st) != 0);
        // The small file must still be there with its 5 bytes, or the move took the wrong one of
        // the two.
        QCOMPARE(::stat(realReplacement.constData(), &st), 0);
        QCOMPARE(st.st_size, off_t(5));
        QCOMPARE(::stat((QFile::encodeName(home.dataHome()) + "/Trash/files/report\xff.pdf").constData(), &st), 0);
        QCOMPARE(st.st_ino, big.st_ino);
    }

    // Folders deeper than a path can reach list and measure like any other:
    // each level of the chain shows its one entry with the bytes below it,
    // and its own total is what its entry in the level above said.
    void foldersPastPathMax()
    {
        test::TestHome home;
        // A chain of nested folders with one file of 65,536 bytes at the bottom, so every level
        // has to report at least that much.
        const test::DeepTree deep(home.path(), "deep", QByteArray(64 * 1024, 'd'));
        QVERIFY(deep.isValid());
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        explorer.load();
        explorer.waitForIdle();
        const auto top = std::find_if(explorer.items().cbegin(), explorer.items().cend(),
                                      [](const Item& item) { return item.name == "deep"; });
        QVERIFY(top != explorer.items().cend() && top->bytes.value_or(0) >= 64 * 1024);
        QCOMPARE(*top->bytes, test::du(top->url().toLocalFile()));
        // Carries the size that a row showed down to the next level, where the total of the opened
        // folder has to match it.
        uint64_t bytes = *top->bytes;
        QUrl folder = top->url();
        // Goes down one folder at a time, as a user would, since open takes only what the folder
        // shown holds.
        for (int level = 1; level <= deep.levels(); ++level) {
            explorer.open(folder);
            explorer.waitForIdle();
            const QByteArray where = QByteArray::number(level) + ": " + QByteArray::number(folder.toLocalFile().size()) + " bytes";
            QVERIFY2(explorer.items().size() == 1, where.constData());
            const Item only = explorer.items().first();
            QCOMPARE(explorer.totalBytes(), bytes);
            // Strictly less, because the total also counts the blocks of the folder being shown,
            // which are no part of its single row.
            QVERIFY2(only.bytes.value_or(0) >= 64 * 1024 && only.bytes.value_or(0) < bytes, where.constData());
            bytes = *only.bytes;
            QCOMPARE(explorer.listingProblem(), std::nullopt);
            if (level < deep.levels()) {
                QVERIFY(only.isFolder);
                folder = only.url();
            } else {
                QCOMPARE(only.name, QStringLiteral("bottom.bin"));
            }
        }
        // Makes sure that the chain really went past the limit. The length is taken in encoded
        // bytes, which is how PATH_MAX is measured, and not in QString characters.
        QVERIFY(QFile::encodeName(folder.toLocalFile()).size() > PATH_MAX);
        QVERIFY(explorer.mapItems().has_value());
    }

    // The home Trash lies in ~/.local/share: it stands among the home
    // folder's entries as the Trash, and the folders that hold it are
    // measured without it, whether walked or taken from the home scan's
    // model; every total still adds up to what is on disk.
    void trashCountsOnce_data()
    {
        QTest::addColumn<bool>("scannedFirst");
        QTest::newRow("walked") << false;
        QTest::newRow("from the home scan") << true;
    }
    // Leaving block rounding and the folders' own blocks aside, .local holds 1,300,000 bytes in
    // the Trash, 100,000 in app and 50,000 in bin. Its row should therefore show about 150,000 and
    // not 1,450,000, and share about 100,000, while the home's total still covers everything.
    void trashCountsOnce()
    {
        QFETCH(bool, scannedFirst);
        test::TestHome home;
        home.write(".local/share/Trash/files/old.iso", QByteArray(1'300'000, 't'));
        home.write(".local/share/Trash/info/old.iso.trashinfo", "[Trash Info]\nPath=/old.iso\n");
        home.write(".local/share/app/data", QByteArray(100'000, 'a'));
        home.write(".local/bin/tool", QByteArray(50'000, 'b'));
        home.write("Videos/clip.mkv", QByteArray(400'000, 'v'));
        const QString local = home.path() + "/.local";
        const QString share = local + "/share";
        const QString trash = share + "/Trash";
        // Left empty in the "walked" row, so the explorer has to measure for itself; filled by the
        // scan in the other. Both ways must give the same numbers.
        const auto tree = std::make_shared<ScannedTree>();
        if (scannedFirst) {
            HomeFolderScanner::Options scan;
            scan.withheld = QStringList {};
            scan.tree = tree.get();
            HomeFolderScanner::scan(home.path(), 500'000'000, scan);
        }
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.tree = tree;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        explorer.load();
        explorer.waitForIdle();
        // Looks rows up by full path and not by name, because the Trash is listed in the home
        // folder while its place on disk is two folders further down. A missing row and a row
        // without a size both give an empty result, and either one fails the comparisons below.
        const auto sizeOfItem = [&](const QString& path) -> std::optional<uint64_t> {
            for (const Item& item : explorer.items()) {
                if (item.url() == QUrl::fromLocalFile(path))
                    return item.bytes;
            }
            return std::nullopt;
        };
        // The Trash shows what emptying it frees; its own folders stay, in the home folder's total.
        QCOMPARE(sizeOfItem(trash), std::optional(test::duEmptiable(trash)));
        // sizeOf counts all that lies below .local, the Trash included, so the whole Trash is
        // taken off to get what the row should say.
        QCOMPARE(sizeOfItem(local), std::optional(sizeOf(local) - sizeOf(trash)));
        QCOMPARE(explorer.totalBytes(), sizeOf(home.path()));
        QVERIFY(std::any_of(explorer.homeMap()->items.cbegin(), explorer.homeMap()->items.cend(),
                            [&](const Item& item) { return item.url() == QUrl::fromLocalFile(trash) && item.isFolder; }));

        explorer.open(QUrl::fromLocalFile(local));
        explorer.waitForIdle();
        QCOMPARE(sizeOfItem(share), std::optional(sizeOf(share) - sizeOf(trash)));
        // The total of the opened folder follows the same rule as its row did one level up, so the
        // number does not jump on entering it.
        QCOMPARE(explorer.totalBytes(), sizeOf(local) - sizeOf(trash));
        explorer.open(QUrl::fromLocalFile(share));
        explorer.waitForIdle();
        QCOMPARE(plainNames(explorer.items()), QStringList {"app"});
        QCOMPARE(explorer.totalBytes(), sizeOf(share) - sizeOf(trash));

        // The model keeps the folders that hold the Trash as the page shows them, for the next reader.
        for (const QString& folder : {local, share})
            QCOMPARE(tree->measure(folder, {})->bytes, sizeOf(folder) - sizeOf(trash));
        // A folder beside the Trash keeps its full size; only folders above the Trash have it
        // taken off.
        QCOMPARE(tree->measure(share + "/app", {})->bytes, sizeOf(share + "/app"));

        // Opened from the home folder, the Trash lists what it holds.
        explorer.goBack(explorer.root());
        // Works although the Trash is no direct child of the home folder on disk, because the home
        // folder's rows include it.
        explorer.open(QUrl::fromLocalFile(trash));
        explorer.waitForIdle();
        QCOMPARE(plainNames(explorer.items()), (QStringList {"files", "info"}));
    }

    // A folder listed as a folder and then swapped for a link to a folder
    // outside the home is never followed, whichever road reaches it: the
    // folder that held it is listed again and the explorer says which one
    // changed. Another folder put in its place is no more the one listed.
    void swappedFolderIsNeverFollowed_data()
    {
        // The text is both the name of the row and the key on which the test branches. A road that
        // matches no branch would swap nothing and then fail the closing checks.
        QTest::addColumn<QString>("road");
        for (const char* road : {"entering it", "entering it, another folder in its place", "going back to it",
                                 "measuring it again", "measuring what it holds", "showing an entry in the file manager",
                                 "checking an entry for the Trash", "moving an entry to the Trash"})
            QTest::newRow(road) << QString::fromLatin1(road);
    }
    // Opens the folder that holds the one to be swapped, makes the swap at the moment the road
    // calls for, and then runs one set of closing checks for all roads: the path ends at the
    // holding folder, the changed folder is named, and nothing from outside was shown.
    void swappedFolderIsNeverFollowed()
    {
        QFETCH(QString, road);
        test::TestHome home;
        const test::SwappedFolder swap(home);
        QVERIFY(swap.isValid());
        StorageModel model;
        TrashController trash(model, {});
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.trash = &trash;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        // What lies outside is never listed, nor measured.
        QStringList followed;
        // Looks at the rows at each change, because a listing of the outside folder could come and
        // go before the explorer is idle and would not be seen in the final rows.
        connect(&explorer, &FolderExplorer::itemsChanged, this, [&] {
            for (const Item& item : explorer.items()) {
                if (swap.outsideOnly.contains(item.name) || item.bytes.value_or(0) >= 3'000'000)
                    followed << item.name;
            }
        });
        const auto entry = [&explorer](const QString& name) {
            const auto it = std::find_if(explorer.items().cbegin(), explorer.items().cend(),
                                         [&name](const Item& item) { return item.name == name; });
            return it != explorer.items().cend() ? *it : Item();
        };
        explorer.open(swap.deepUrl());
        explorer.waitForIdle();

        if (road == "entering it") {
            // The explorer has listed the folder but not entered it, so it still holds the entry
            // from before the swap when it is asked to open it.
            QVERIFY(swap.exchange());
            explorer.open(swap.folderUrl());
        } else if (road == "entering it, another folder in its place") {
            // No link is involved here: the new folder has the same path and is a plain folder, so
            // a check for links alone would let it through. What tells them apart is that it is
            // another folder than the one listed.
            QVERIFY(QDir().rename(swap.folder, swap.deep + "/moved-away"));
            QVERIFY(QDir().mkdir(swap.folder));
            explorer.open(swap.folderUrl());
        } else if (road == "measuring what it holds") {
            // Swapped as soon as its entries are listed, before any is measured.
            bool swapped = false;
            QObject swapping; // goes first: the connection with it
            connect(&explorer, &FolderExplorer::itemsChanged, &swapping, [&] {
                // Swaps once, at the first signal with rows for this folder. Later signals find
                // the flag set, so the swap is not undone by a second exchange.
                if (!swapped && explorer.current() == swap.folderUrl() && !explorer.items().isEmpty())
                    swapped = swap.exchange();
            });
            explorer.open(swap.folderUrl());
            explorer.waitForIdle();
            QVERIFY(swapped);
        } else {
            explorer.open(swap.folderUrl());
            explorer.waitForIdle();
            const Item inner = entry("inner");
            QVERIFY(inner.isFolder);
            if (road == "going back to it") {
                // One level deeper, so that the folder to be swapped is on the path but not shown,
                // and goBack has to check it anew.
                explorer.open(inner.url());
                explorer.waitForIdle();
                QVERIFY(swap.exchange());
                explorer.goBack(swap.folderUrl());
            } else if (road == "measuring it again") {
                QVERIFY(swap.exchange());
                explorer.measureAgain();
            } else if (road == "showing an entry in the file manager") {
                QVERIFY(swap.exchange());
                std::optional<bool> unchanged;
                explorer.checkUnchanged(inner, [&unchanged](bool u) { unchanged = u; });
                QTRY_VERIFY(unchanged);
                QCOMPARE(*unchanged, false);
            } else if (road == "checking an entry for the Trash") {
                QVERIFY(swap.exchange());
                std::optional<FolderExplorer::MoveCheck> check;
                explorer.prepareMove(inner, [&check](const FolderExplorer::MoveCheck& c) { check = c; });
                QTRY_VERIFY(check);
                QVERIFY(check->changed);
                // A change is reported apart from a refusal: the entry could have been moved, had
                // it still been the one listed.
                QCOMPARE(check->refusal, std::nullopt);
            } else if (road == "moving an entry to the Trash") {
                std::optional<FolderExplorer::MoveCheck> check;
                // Passes while everything is still in place, so that the change can be caught only
                // by the later commitMove.
                explorer.prepareMove(entry("data.bin"), [&check](const FolderExplorer::MoveCheck& c) { check = c; });
                QTRY_VERIFY(check);
                QVERIFY(!check->changed && !check->refusal);
                QVERIFY(swap.exchange()); // while the user is asked
                std::optional<std::optional<TrashService::Outcome>> outcome;
                explorer.commitMove(*check, [&outcome](const std::optional<TrashService::Outcome>& o) { outcome = o; });
                QTRY_VERIFY(outcome);
                // An empty outcome means that commitMove stopped at its own check and the entry
                // was not handed on. A move that fails later gives an outcome that lists a failure
                // instead.
                QCOMPARE(*outcome, std::nullopt);
                QCOMPARE(explorer.moving(), std::nullopt);
                QVERIFY(!QDir(home.dataHome() + "/Trash/files").exists() || QDir(home.dataHome() + "/Trash/files").isEmpty());
            }
        }
        // Some roads end while a new listing is still on its way, so the event loop runs until
        // measuring is over before the closing checks.
        QTRY_VERIFY(!explorer.isMeasuring());
        explorer.waitForIdle();

        QCOMPARE(explorer.path(), (QList<QUrl> {explorer.root(), swap.deepUrl()}));
        QCOMPARE(explorer.changedEntry(), std::optional(swap.folderUrl()));
        QVERIFY2(followed.isEmpty(), qPrintable(followed.join(", ")));
        QVERIFY(!plainNames(explorer.items()).isEmpty());
        QVERIFY(QFile::exists(swap.outside() + "/inner/big.bin"));
        // Going anywhere is the user's next step: the note goes.
        explorer.goBack(explorer.root());
        // Checked before waiting: the note has to go as soon as the user moves on, not when the
        // root has been listed.
        QCOMPARE(explorer.changedEntry(), std::nullopt);
        explorer.waitForIdle();
    }

    // The Trash road is handed the entry the explorer listed, not a path:
    // Home › explore › A › B › C, and ~/explore/A exchanged for a link to a
    // look-alike ~/decoy after the explorer's own last check (before the
    // road's checks, or right before the rename), moves nothing: neither C
    // nor the decoy's C.
    void theMoveTakesTheEntryListed_data()
    {
        QTest::addColumn<bool>("beforeTheChecks"); // else right before the rename
        QTest::newRow("before the road's checks") << true;
        QTest::newRow("right before the rename") << false;
    }
    // Both rows place the swap after commitMove's own check, which the test above covers, and so
    // reach the checks made on the road into the Trash. What must come back is an outcome with
    // nothing moved and one failure.
    void theMoveTakesTheEntryListed()
    {
        QFETCH(bool, beforeTheChecks);
        test::TestHome home;
        home.write("explore/A/B/C/chosen.bin", QByteArray(2000, 'c'));
        home.write("decoy/B/C/decoy.bin", QByteArray(3000, 'd'));
        const QString a = home.path() + "/explore/A";
        // The link waits beside A under another name, since an exchange needs both names to exist.
        // Afterwards A is the link to the decoy and .A is the user's folder with all it holds.
        const QString link = home.path() + "/explore/.A";
        QVERIFY(QFile::link(home.path() + "/decoy", link));
        StorageModel model;
        // Shared by the copies of the lambda below and by the test itself. It first serves as a
        // guard, so that repeated hook calls make one exchange, and then holds whether the
        // exchange worked.
        auto swapped = std::make_shared<std::atomic<bool>>(false);
        const auto swap = [a, link, swapped] {
            // RENAME_EXCHANGE swaps the two names in one step, so there is no moment at which A is
            // missing. A check that merely notices a vanished path would not be enough here.
            if (!swapped->exchange(true))
                *swapped = ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(link).constData(),
                                       RENAME_EXCHANGE)
                    == 0;
        };
        TrashController::Options trashOptions;
        // The road takes the running applications for an item right before
        // its checks: the exchange is made then, or as the item is about to
        // be renamed into the Trash.
        trashOptions.inUse.apps = [beforeTheChecks, swap] {
            if (beforeTheChecks)
                swap();
            return QList<InUseGuard::OpenApp> {};
        };
        // Called at the steps of a move; it acts at the one step just before the item is renamed,
        // when the earlier checks have already passed.
        const test::MoveSteps swapping([beforeTheChecks, swap](test::MoveStep step) {
            if (!beforeTheChecks && step == test::MoveStep::itemMoving)
                swap();
        });
        TrashController trash(model, trashOptions);
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.trash = &trash;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        const auto entry = [&explorer](const QString& name) {
            const auto it = std::find_if(explorer.items().cbegin(), explorer.items().cend(),
                                         [&name](const Item& item) { return item.name == name; });
            return it != explorer.items().cend() ? *it : Item();
        };
        // Opened one after the other, because a folder can be entered only from the one that holds
        // it.
        for (const char* folder : {"/explore", "/explore/A", "/explore/A/B"}) {
            explorer.open(QUrl::fromLocalFile(home.path() + folder));
            explorer.waitForIdle();
        }
        const Item c = entry("C");
        QVERIFY(c.isFolder);
        std::optional<FolderExplorer::MoveCheck> check;
        explorer.prepareMove(c, [&check](const FolderExplorer::MoveCheck& m) { check = m; });
        QTRY_VERIFY(check);
        QVERIFY(!check->changed && !check->refusal);
        std::optional<std::optional<TrashService::Outcome>> outcome;
        explorer.commitMove(*check, [&outcome](const std::optional<TrashService::Outcome>& o) { outcome = o; });
        QTRY_VERIFY(outcome);
        // Without a successful exchange the checks below would say nothing about a swapped folder.
        QVERIFY(*swapped);
        QVERIFY(outcome->has_value());
        QCOMPARE((*outcome)->movedCount, 0);
        QCOMPARE((*outcome)->failures.size(), 1);
        QVERIFY2((*outcome)->failures.first().contains("changed after Sprylo listed it"), qPrintable((*outcome)->failures.first()));
        // The folder the user chose is where the exchange put it, whole; the
        // decoy is untouched; the Trash holds nothing.
        QVERIFY(QFile::exists(link + "/B/C/chosen.bin"));
        QVERIFY(QFile::exists(home.path() + "/decoy/B/C/decoy.bin"));
        const QDir files(home.dataHome() + "/Trash/files");
        QVERIFY(!files.exists() || files.isEmpty());
        // The page lists again, and names what changed on the way.
        QTRY_COMPARE(explorer.changedEntry(), std::optional(QUrl::fromLocalFile(a)));
        // The path is cut back to explore, the folder that held the changed one; B and C's old
        // places no longer lie on a path the explorer listed.
        QCOMPARE(explorer.path(), (QList<QUrl> {explorer.root(), QUrl::fromLocalFile(home.path() + "/explore")}));
        explorer.waitForIdle();
    }

    // A size measured of one folder is that folder's alone, wherever its
    // name goes: in B, the measured C gives way to another folder at its
    // very inode number, or trades names with its sibling D. The row listed
    // before moves nothing (the folder is listed again), and listed again,
    // every row has the size of what it is now, the total what they hold.
    void sizesAreTheEntrysOwn_data()
    {
        QTest::addColumn<bool>("reused");
        QTest::newRow("another folder at its inode number") << true;
        QTest::newRow("two folders trade names") << false;
    }
    void sizesAreTheEntrysOwn()
    {
        QFETCH(bool, reused);
        test::TestHome home;
        // C is ten times as large as D, so a size carried over to the wrong folder cannot pass for
        // the right one, and C is the first row listed.
        home.write("B/C/big.bin", QByteArray(400'000, 'c'));
        home.write("B/D/small.bin", QByteArray(40'000, 'd'));
        const QString b = home.path() + "/B";
        const QString c = b + "/C";
        const QString d = b + "/D";
        StorageModel model;
        TrashController trash(model, {});
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        // The sizes measured on the first visit are kept in the model's tree, so the second
        // listing meets them there and has to tell whose they are.
        options.tree = model.sharedTree();
        options.trash = &trash;
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, options);
        explorer.open(QUrl::fromLocalFile(b));
        explorer.waitForIdle();
        // Trading names also turns the order by size around. Sorting by text puts C before D
        // again, so one expected list serves before and after.
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // Measures when called, so the same lambda describes the disk before the change and after
        // it.
        const auto onDisk = [&] { return QStringList {"C=" + QString::number(sizeOf(c)), "D=" + QString::number(sizeOf(d))}; };
        QCOMPARE(sorted(names(explorer.items())), onDisk());
        // A copy of the row as first listed. It is later offered for moving, when its name already
        // belongs to another folder.
        const Item listed = explorer.items().first();
        QCOMPARE(listed.name, QString("C"));

        // Taken before the change, to find out below whether the file system gives the new folder
        // an identity that differs from the old one.
        const auto before = FileIdentity::of(c);
        if (reused) {
            const bool made = test::reuseFolderInode(c, [](const QString& folder) {
                QFile file(folder + "/new.bin");
                // A failure in here is recorded for the test but leaves only the lambda, not the
                // test function.
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(9'000, 'n')) == 9'000);
            });
            if (!made)
                QSKIP("this file system does not hand out a freed inode number again");
            // The number was reused as wanted, yet nothing marks the new folder as another one, so
            // there is no difference that the explorer could notice.
            if (FileIdentity::of(c) == before)
                QSKIP("this file system tells no two lives of an inode number apart");
        } else {
            QVERIFY(::renameat2(AT_FDCWD, QFile::encodeName(c).constData(), AT_FDCWD, QFile::encodeName(d).constData(),
                                RENAME_EXCHANGE)
                    == 0);
        }
        std::optional<FolderExplorer::MoveCheck> check;
        explorer.prepareMove(listed, [&check](const FolderExplorer::MoveCheck& m) { check = m; });
        QTRY_VERIFY(check);
        QVERIFY(check->changed);
        explorer.waitForIdle();
        QCOMPARE(explorer.changedEntry(), std::optional(QUrl::fromLocalFile(c)));
        // In the first row C now holds 9,000 bytes and not 400,000; in the second, C has the
        // 40,000 and D the 400,000. A size remembered by name or by inode number alone would show
        // the old figure in one of the two cases.
        QCOMPARE(sorted(names(explorer.items())), onDisk());
        QCOMPARE(explorer.totalBytes(), sizeOf(b));
    }

    // A folder is entered only from the one shown: one elsewhere is not
    // put on the path.
    void opensOnlyWhatTheFolderShownHolds()
    {
        test::TestHome home;
        home.write("A/B/c", "c");
        home.write("Other/d", "d");
        FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
        explorer.open(QUrl::fromLocalFile(home.path() + "/A"));
        explorer.waitForIdle();
        // Three folders that A does not hold: its sibling, its own parent and one outside the
        // home. All are turned down within the call, so no wait is needed before the path is
        // compared.
        explorer.open(QUrl::fromLocalFile(home.path() + "/Other"));
        explorer.open(QUrl::fromLocalFile(home.path()));
        explorer.open(QUrl::fromLocalFile("/usr"));
        QCOMPARE(explorer.path(), (QList<QUrl> {explorer.root(), QUrl::fromLocalFile(home.path() + "/A")}));
        // The same call with a folder that A does hold goes through, which shows that the refused
        // calls left the explorer usable.
        explorer.open(QUrl::fromLocalFile(home.path() + "/A/B"));
        explorer.waitForIdle();
        QCOMPARE(plainNames(explorer.items()), QStringList {"c"});
    }

    // The walks hold the model's tree themselves: the model may go while a
    // folder is being measured, and so may the explorer as the program
    // quits without waiting for its walks; the tree goes with the last walk.
    void modelAndExplorerGoWhileMeasuring()
    {
        test::TestHome home;
        // Four folders with 300 subfolders each, 1,200 files in all, give the walks enough to do
        // that they can still be running when their owners go.
        for (int folder = 0; folder < 4; ++folder) {
            for (int inner = 0; inner < 300; ++inner)
                home.write(QStringLiteral("Folders/f%1/d%2/file").arg(folder).arg(inner), "x");
        }
        auto model = std::make_unique<StorageModel>();
        // Watches the tree without owning it, which is how the test can tell at the end that the
        // last owner has let go.
        const std::weak_ptr<ScannedTree> tree = model->sharedTree();
        FolderExplorer::Options options;
        options.clock = &Clock::system();
        options.tree = model->sharedTree();
        auto explorer = std::make_unique<FolderExplorer>(home.path(), QStringList {}, std::nullopt, options);
        // Drops the test's own share in the tree. Kept here, it would hold the tree until the test
        // returned and the closing check could not succeed.
        options = {};
        bool walking = false;
        connect(explorer.get(), &FolderExplorer::inFlightChanged, this, [&] {
            // Stays true once a walk has been seen, even though the list in flight is empty again
            // by the end.
            walking = walking || !explorer->inFlight().isEmpty();
            if (walking)
                model.reset(); // before the walks started even run
        });
        explorer->open(QUrl::fromLocalFile(home.path() + "/Folders"));
        explorer->waitForIdle();
        // Makes sure that the model really went during the measuring; otherwise the sizes below
        // would prove nothing about walks that outlive it.
        QVERIFY(!model);
        QCOMPARE(explorer->items().size(), 4);
        for (const Item& item : explorer->items())
            QCOMPARE(item.bytes, std::optional(sizeOf(home.path() + "/Folders/" + item.name)));

        // Cleared so that the wait below is for the walks of measureAgain and not satisfied by the
        // earlier ones.
        walking = false;
        explorer->measureAgain();
        QTRY_VERIFY(walking);
        const int leftBefore = BackgroundWork::leftRunning();
        // With no time allowed for shutdown, destroying the explorer leaves its walks running
        // instead of waiting for them. The deadline is global, so it is put back right after,
        // before other tests depend on it.
        BackgroundWork::setShutdownDeadline(QDeadlineTimer(0));
        explorer.reset();
        BackgroundWork::setShutdownDeadline(std::nullopt);
        // Not strictly greater, because the walks may happen to end before the explorer is gone,
        // and then the count does not rise.
        QVERIFY(BackgroundWork::leftRunning() >= leftBefore);
        // Walks left behind still own the tree, so it expires some time after the explorer, when
        // the last of them ends.
        QTRY_VERIFY(tree.expired());
    }

    // Most rows come in pairs: a well-known folder is not offered itself, while something inside
    // it is. The Trash, keychains and keyrings are closed for what they hold as well. Names are
    // compared with case, so "~/documents" is an ordinary folder although "~/Documents" is not.
    void trashEligibility_data()
    {
        QTest::addColumn<QString>("path"); // "~" is the home folder
        QTest::addColumn<bool>("offered");
        QTest::newRow("Documents") << "~/Documents" << false;
        QTest::newRow("a file in Documents") << "~/Documents/report.pdf" << true;
        QTest::newRow("Library") << "~/Library" << false;
        QTest::newRow("Library/Caches") << "~/Library/Caches" << false;
        QTest::newRow("another spelling is another folder") << "~/LIBRARY/caches" << true;
        QTest::newRow("documents, not the documents folder") << "~/documents" << true;
        QTest::newRow("the Trash") << "~/.local/share/Trash" << false;
        QTest::newRow("in the Trash") << "~/.local/share/Trash/files/old" << false;
        QTest::newRow("inside Library/Caches") << "~/Library/Caches/app" << true;
        QTest::newRow("CloudStorage entry") << "~/Library/CloudStorage/Dropbox" << false;
        // One level makes the difference: the provider's folder directly under CloudStorage stays,
        // what lies inside it may go.
        QTest::newRow("deeper in CloudStorage") << "~/Library/CloudStorage/Dropbox/x" << true;
        QTest::newRow("keychains") << "~/Library/Keychains/login.db" << false;
        QTest::newRow(".config itself") << "~/.config" << false;
        QTest::newRow(".cache itself") << "~/.cache" << false;
        QTest::newRow("a cache folder") << "~/.cache/pip" << true;
        QTest::newRow(".local/share") << "~/.local/share" << false;
        QTest::newRow("a Flatpak app's data folder") << "~/.var/app/org.gimp.GIMP" << false;
        QTest::newRow("inside a Flatpak app's data") << "~/.var/app/org.gimp.GIMP/cache" << true;
        QTest::newRow("saved passwords") << "~/.local/share/keyrings/login.keyring" << false;
        QTest::newRow("home itself") << "~" << false;
        QTest::newRow("outside home") << "/usr/share/doc" << false;
    }
    // The paths are not created by the test, so the answer has to follow from the path and the
    // home folder given.
    void trashEligibility()
    {
        QFETCH(QString, path);
        QFETCH(bool, offered);
        test::TestHome home;
        // A path without "~", such as /usr/share/doc, is left as it is and stands for a place
        // outside the home.
        path.replace("~", home.path());
        QCOMPARE(FolderExplorer::canMoveToTrash(QUrl::fromLocalFile(path), home.path()), offered);
    }

    // The provider's name is the part of the folder name before the hyphen, so "OneDrive-Personal"
    // gives "OneDrive", and a name without a hyphen is taken whole. CloudStorage itself belongs to
    // no provider, and a spelling in other case does not count.
    void cloudDrives_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive"); // empty: none
        QTest::newRow("iCloud Drive") << "/h/Library/Mobile Documents/com~apple~CloudDocs/a"
                                      << "iCloud Drive";
        QTest::newRow("provider and account") << "/h/Library/CloudStorage/OneDrive-Personal/x"
                                              << "OneDrive";
        QTest::newRow("provider alone") << "/h/Library/CloudStorage/Dropbox/x"
                                        << "Dropbox";
        QTest::newRow("the folder itself") << "/h/Library/CloudStorage"
                                           << "";
        QTest::newRow("other case") << "/h/library/cloudstorage/Dropbox/x"
                                    << "";
        QTest::newRow("elsewhere") << "/h/Documents/x"
                                   << "";
    }
    // Works on a home of "/h" that need not exist, since the drive is read from the path alone.
    void cloudDrives()
    {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QCOMPARE(FolderExplorer::cloudDrive(QUrl::fromLocalFile(path), "/h"),
                 drive.isEmpty() ? std::nullopt : std::optional<QString>(drive));
    }
};

// Starts the tests with a QCoreApplication, so they need no display but still have the event loop
// on which queued results and the QTRY checks depend. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFolderExplorer)
#include "tst_FolderExplorer.moc"
