// After every road out of the disk (the Clean up tab, the explorer page,
// emptying the Trash) each storage figure says what a fresh measurement or
// `du` says: every breakdown category, the folder totals above the item,
// the home scan's folders and the Trash.

#include "Storage/Controllers/StorageEngine.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Platform/Trash.h"
#include "Services/AppNavigator.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Storage/DiskExplorerView.h"
#include "UI/Storage/StorageView.h"

#include "FakeAlertPresenter.h"
#include "MoveGate.h"
#include "PrivateTemp.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "TrashCli.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;
using test::duFiles;

namespace {

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// An explorer entry that passed its check.
FolderExplorer::MoveCheck checked(const QString& path, uint64_t bytes)
{
    FolderExplorer::MoveCheck check;
    check.item = {url(path), QFileInfo(path).fileName(), true, bytes, false};
    return check;
}

QStringList namesOf(const FolderExplorer& folders)
{
    QStringList names;
    for (const FolderExplorer::Item& item : folders.items())
        names << item.name;
    return names;
}

QMap<Kind, uint64_t> byKind(const DiskBreakdown& breakdown)
{
    QMap<Kind, uint64_t> kinds;
    for (const DiskBreakdown::Category& c : breakdown.categories)
        kinds.insert(c.kind, c.bytes);
    return kinds;
}

// A home scan's figures: each folder by its path's bytes (the home Trash,
// which the scan counts as a folder of its own, too), the files directly in
// the home folder under "", the total under "total", and the count of files
// under "files" and of those in the Trash under "trash files".
QMap<QByteArray, uint64_t> homeFigures(const HomeScanResult& scan)
{
    QMap<QByteArray, uint64_t> figures {{QByteArray(), scan.homeFileBytes}};
    for (const FolderUsage& folder : scan.folders)
        figures.insert(FileNames::nativePath(folder.url), folder.bytes);
    figures.insert("total", scan.scannedBytes);
    figures.insert("files", uint64_t(scan.scannedFileCount));
    figures.insert("trash files", uint64_t(scan.trashFileCount));
    return figures;
}

// Two sets of figures alike, each named where they differ.
bool sameFigures(const QMap<QByteArray, uint64_t>& actual, const QMap<QByteArray, uint64_t>& expected)
{
    bool same = true;
    for (const QByteArray& key :
         (QSet<QByteArray>(actual.keyBegin(), actual.keyEnd()) | QSet<QByteArray>(expected.keyBegin(), expected.keyEnd()))) {
        if (actual.value(key, ~0ull) != expected.value(key, ~0ull)) {
            qWarning("%s: %llu, expected %llu", key.constData(), (unsigned long long)actual.value(key, ~0ull),
                     (unsigned long long)expected.value(key, ~0ull));
            same = false;
        }
    }
    return same;
}

void measure(StorageEngine& engine)
{
    bool done = false;
    engine.measureBreakdown([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
}

// A home folder with nested breakdown roots (~/.local holds ~/.local/share,
// ~/.var holds ~/.var/app), its Trash made before anything moves, and an
// engine whose own files live outside it, so that measuring twice sees the
// same disk. The home lies in a per-user temporary folder of its own, which
// the breakdown counts under caches, and the engine's files outside that too.
struct Figures {
    QTemporaryDir outside;
    test::PrivateTemp temporary;
    test::TestHome home;
    QString h = home.path();
    std::unique_ptr<test::StorageTestEngine> fixture;

    explicit Figures(const QStringList& cleanupPaths = {})
    {
        home.write(".local/share/app-x/cache/a", QByteArray(3'000'000, 'a'));
        home.write(".local/share/app-x/data", QByteArray(1'000'000, 'd'));
        home.write(".local/state/s", QByteArray(1'000'000, 's'));
        home.write(".var/app/org.example.App/cache/c", QByteArray(2'000'000, 'c'));
        home.write(".var/app/org.example.App/data/d", QByteArray(1'000'000, 'd'));
        home.write(".var/other/x", QByteArray(1'000'000, 'v'));
        home.write(".cache/big/b", QByteArray(3'000'000, 'b'));
        home.write(".cache/tool/t", QByteArray(2'000'000, 't'));
        home.write(".cache/other", QByteArray(1'000'000, 'o'));
        home.write("Documents/doc", QByteArray(1'000'000, 'x'));
        home.write("Dropbox/Shared/plan.odt", QByteArray(100'000, 'p'));
        Trash::ensureHomeTrash();
        QList<CleanupRule> rules;
        for (const QString& path : cleanupPaths)
            rules << test::fixedRule(path, {h + "/" + path});
        fixture = engineOver(rules, "first");
    }

    std::unique_ptr<test::StorageTestEngine> engineOver(const QList<CleanupRule>& rules, const QString& name) const
    {
        auto engine = std::make_unique<test::StorageTestEngine>(h, rules);
        engine->history = std::make_shared<DiskHistoryStore>(outside.path() + "/" + name + "-history.json", QTimeZone::utc());
        engine->sources.history = engine->history;
        engine->sources.breakdownCacheFile = outside.path() + "/" + name + "-breakdown.json";
        engine->sources.homeMapCacheFile = outside.path() + "/" + name + "-map.json";
        return engine;
    }

    StorageEngine& start()
    {
        StorageEngine& engine = fixture->make();
        settle(engine);
        return engine;
    }

    void settle(StorageEngine& engine)
    {
        measure(engine);
        engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 30000);
        engine.waitForIdle();
        QTRY_VERIFY(engine.trashBin().hasMeasured());
    }

    // What a measurement made now says, by another engine over the same home.
    QMap<Kind, uint64_t> freshBreakdown() const
    {
        auto other = engineOver({}, "fresh");
        StorageEngine& engine = other->make();
        measure(engine);
        return byKind(*engine.model().breakdown());
    }

    // Each category's biggest items as a measurement made now sizes them.
    QMap<QUrl, uint64_t> freshBiggest() const
    {
        auto other = engineOver({}, "fresh");
        StorageEngine& engine = other->make();
        measure(engine);
        QMap<QUrl, uint64_t> biggest;
        for (const DiskBreakdown::Category& c : engine.model().breakdown()->categories)
            for (const DiskBreakdown::Item& big : c.biggest)
                biggest.insert(big.url, big.bytes);
        return biggest;
    }

    // What a home scan made now says, by another engine over the same home.
    QMap<QByteArray, uint64_t> freshHomeScan() const
    {
        auto other = engineOver({}, "fresh");
        StorageEngine& engine = other->make();
        engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        engine.scanHomeFolder();
        [&engine] { QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 30000); }();
        engine.waitForIdle();
        return engine.model().homeScan() ? homeFigures(*engine.model().homeScan()) : QMap<QByteArray, uint64_t> {};
    }

    void checkAgainstDisk(StorageEngine& engine, const QString& moved) const
    {
        const QString trash = Trash::homeTrash();
        QTRY_COMPARE(engine.trashBin().bytes(), std::optional(test::duEmptiable(trash)));
        engine.waitForIdle();
        // The folders above the item, as far as the model knows them.
        // A folder inside the home folder that holds the Trash is kept without it.
        // The Trash's own row is what emptying it frees.
        const auto onDisk = [&trash, this](const QString& folder) {
            if (folder == trash)
                return test::duEmptiable(trash);
            return folder != h && trash.startsWith(folder + "/") ? test::du(folder) - test::du(trash) : test::du(folder);
        };
        int known = 0;
        for (QString up = QFileInfo(moved).path(); up.startsWith(h); up = QFileInfo(up).path()) {
            if (const auto total = engine.model().tree().measure(up, {})) {
                ++known;
                QCOMPARE(total->bytes, onDisk(up));
            }
        }
        QVERIFY(known > 0);
        for (const FolderUsage& folder : engine.model().homeScan()->folders)
            QCOMPARE(folder.bytes, onDisk(folder.url.toLocalFile()));
        QCOMPARE(engine.model().homeScan()->scannedBytes, test::du(h));
        QCOMPARE(byKind(*engine.model().breakdown()), freshBreakdown());
        // A biggest item that held what left shows what is left of it.
        const QMap<QUrl, uint64_t> fresh = freshBiggest();
        for (const DiskBreakdown::Category& c : engine.model().breakdown()->categories)
            for (const DiskBreakdown::Item& big : c.biggest)
                QCOMPARE(big.bytes, fresh.value(big.url));
    }
};

// Finds the candidates again and moves the one at `url` through the Clean up tab's road.
void moveByCleanup(test::StorageTestEngine& fixture, const QUrl& url)
{
    StorageEngine& engine = fixture.engine();
    bool scanned = false;
    engine.scanCleanupCandidates([&scanned] { scanned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(scanned, 30000);
    QVERIFY2(engine.model().itemsByURL().contains(url), qPrintable(url.toString()));
    engine.cleanupSelection().setSelection({url});
    std::optional<bool> ran;
    fixture.moveSelection([&ran](bool r) { ran = r; });
    QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
    QVERIFY(*ran);
    struct stat st {};
    QVERIFY(::lstat(FileNames::nativePath(url).constData(), &st) != 0);
    engine.waitForIdle();
}

// Puts the item at `path` back where it was, as trash-restore does.
void putBack(const QString& path)
{
    if (!test::TrashCli::available())
        QSKIP("trash-cli is not installed");
    QVERIFY(test::TrashCli::restoreFirstIn(QFileInfo(path).path()));
    QVERIFY(QFileInfo::exists(path));
}

} // namespace

class TestStorageFigures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movesKeepEveryFigureTrue_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("fromExplorer");
        QTest::newRow("under ~/.local/share") << ".local/share/app-x/cache" << false;
        QTest::newRow("under ~/.var/app/<id>/cache") << ".var/app/org.example.App/cache" << false;
        QTest::newRow("under ~/.cache") << ".cache/big" << false;
        QTest::newRow("a folder from the explorer") << ".cache/tool" << true;
    }

    void movesKeepEveryFigureTrue()
    {
        QFETCH(QString, item);
        QFETCH(bool, fromExplorer);
        Figures figures({item});
        StorageEngine& engine = figures.start();
        const QString path = figures.h + "/" + item;
        if (fromExplorer) {
            const uint64_t shown = engine.model().tree().measure(path, {})->bytes;
            std::optional<bool> moved;
            engine.folders().commitMove(checked(path, shown), [&moved](const std::optional<TrashService::Outcome>& outcome) {
                moved = outcome && outcome->movedCount == 1;
            });
            QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
            QVERIFY(*moved);
        } else {
            bool scanned = false;
            engine.scanCleanupCandidates([&scanned] { scanned = true; });
            QTRY_VERIFY(scanned);
            engine.cleanupSelection().setSelection({url(path)});
            std::optional<bool> ran;
            figures.fixture->moveSelection([&ran](bool r) { ran = r; });
            QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
            QVERIFY(*ran);
        }
        QVERIFY(!QFileInfo::exists(path));
        figures.checkAgainstDisk(engine, path);
    }

    // After an item leaves, the breakdown is measured again: a name that is
    // no UTF-8, a file made since the last measurement, an item put back
    // from the Trash and moved again (also when the program started again
    // in between). Each time it says what a fresh measurement says.
    void breakdownGivesUpWhatItCounted_data()
    {
        QTest::addColumn<QByteArray>("item"); // below the home folder
        QTest::addColumn<QString>("road");
        QTest::newRow("a file whose name is no UTF-8") << QByteArray("Downloads/tool\xff.deb") << "moved";
        QTest::newRow("a file made after the measurement") << QByteArray("Downloads/later.deb") << "made later";
        QTest::newRow("a counted folder put back and moved again") << QByteArray(".cache/big") << "put back";
        QTest::newRow("a folder inside a counted one put back and moved again")
            << QByteArray(".local/share/app-x/cache") << "put back";
        QTest::newRow("put back, and moved again after a restart") << QByteArray(".cache/big") << "put back, restart";
    }
    void breakdownGivesUpWhatItCounted()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, road);
        Figures figures;
        const QByteArray native = QFile::encodeName(figures.h) + '/' + item;
        const QUrl itemURL = FileNames::url(native);
        figures.home.write("Downloads/installer.run", QByteArray(4'000'000, 'r')); // a Downloads total to take from
        // The files of the rows' own; the folders are the fixture's.
        const bool aFile = item.startsWith("Downloads/");
        if (aFile && road != "made later")
            QVERIFY(test::SizedFiles::writeNative(native, 3'000'000));
        CleanupRule rule = test::fixedRule("item", {});
        const QByteArray installer = QFile::encodeName(figures.h) + "/Downloads/installer.run";
        rule.locate = [native, installer](const QString&) { return QList<QByteArray> {native, installer}; };
        figures.fixture = figures.engineOver({rule}, "first");
        figures.start();
        if (aFile && road == "made later")
            QVERIFY(test::SizedFiles::writeNative(native, 3'000'000));

        moveByCleanup(*figures.fixture, itemURL);
        if (QTest::currentTestFailed())
            return;
        if (road.startsWith("put back")) {
            putBack(QFile::decodeName(native));
            if (QTest::currentTestFailed())
                return;
            if (road.endsWith("restart")) {
                // The breakdown the first engine saved is the one the next one starts with.
                figures.fixture->engine().waitForIdle();
                figures.fixture = figures.engineOver({rule}, "first");
                figures.fixture->make();
            }
            moveByCleanup(*figures.fixture, itemURL);
        }
        if (QTest::currentTestFailed())
            return;
        figures.fixture->engine().waitForIdle();
        QCOMPARE(byKind(*figures.fixture->engine().model().breakdown()), figures.freshBreakdown());
    }

    // After an item leaves, the home scan's figures are measured again: an
    // item directly in the home folder, in a top-level folder whose name is
    // no UTF-8 (and not the one beside it whose name reads alike as text),
    // put back from the Trash and moved again. Each time they say what a
    // fresh scan says, and the home line what du says.
    void homeScanGivesUpWhatItCounted_data()
    {
        QTest::addColumn<QByteArray>("item");  // below the home folder
        QTest::addColumn<QByteArray>("again"); // moved after the item was put back
        QTest::newRow("a file directly in the home folder") << QByteArray("plain-top.iso") << QByteArray();
        QTest::newRow("a file in a top-level folder whose name is no UTF-8") << QByteArray("plain\xff/disk.img") << QByteArray();
        QTest::newRow("the same in the folder whose name reads alike") << QByteArray("plain\xef\xbf\xbd/other.img") << QByteArray();
        QTest::newRow("a folder put back and moved again") << QByteArray(".cache/big") << QByteArray(".cache/big");
        QTest::newRow("a file inside a folder put back, moved") << QByteArray(".cache/big") << QByteArray(".cache/big/b");
        QTest::newRow("a file put back and moved again") << QByteArray("plain-top.iso") << QByteArray("plain-top.iso");
    }
    void homeScanGivesUpWhatItCounted()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, again);
        Figures figures;
        const QByteArray h = QFile::encodeName(figures.h) + '/';
        for (const QByteArray& file :
             {QByteArray("plain-top.iso"), QByteArray("plain\xff/disk.img"), QByteArray("plain\xff/keep.img"),
              QByteArray("plain\xef\xbf\xbd/other.img"), QByteArray("Documents/report.odt")})
            QVERIFY(test::SizedFiles::writeNative(h + file, 3'000'000));
        const auto located = std::make_shared<QByteArray>(h + item);
        CleanupRule rule = test::fixedRule("item", {});
        rule.locate = [located](const QString&) { return QList<QByteArray> {*located}; };
        figures.fixture = figures.engineOver({rule}, "first");
        StorageEngine& engine = figures.start();
        moveByCleanup(*figures.fixture, FileNames::url(*located));
        if (!again.isEmpty() && !QTest::currentTestFailed()) {
            putBack(QFile::decodeName(h + item));
            *located = h + again;
            if (!QTest::currentTestFailed())
                moveByCleanup(*figures.fixture, FileNames::url(*located));
        }
        if (QTest::currentTestFailed())
            return;
        // What moved lies in the home Trash, which the scan counts: the
        // total stays until the Trash is emptied.
        QVERIFY(sameFigures(homeFigures(*engine.model().homeScan()), figures.freshHomeScan()));
        QCOMPARE(engine.model().homeScan()->scannedBytes, test::du(figures.h));

        std::optional<std::optional<TrashBinController::Emptied>> emptied;
        figures.fixture->emptyTrash([&emptied](auto r) { emptied = r; });
        QTRY_VERIFY_WITH_TIMEOUT(emptied.has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.breakdowns().isMeasuring(), 30000);
        engine.waitForIdle();
        QVERIFY(sameFigures(homeFigures(*engine.model().homeScan()), figures.freshHomeScan()));
        QCOMPARE(engine.model().homeScan()->scannedBytes, test::du(figures.h));
    }

    // What another program puts back from the Trash is counted again once
    // the Trash's watch sees it, and Rescan measures the disk again however
    // fresh the breakdown is.
    void rescanMeasuresAgain()
    {
        Figures figures({".cache/big"});
        StorageEngine& engine = figures.start();
        moveByCleanup(*figures.fixture, url(figures.h + "/.cache/big"));
        if (QTest::currentTestFailed())
            return;
        putBack(figures.h + "/.cache/big");
        if (QTest::currentTestFailed())
            return;
        const QMap<Kind, uint64_t> fresh = figures.freshBreakdown();
        QTRY_COMPARE_WITH_TIMEOUT(byKind(*engine.model().breakdown()), fresh, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(engine.model().homeScan()->scannedBytes, test::du(figures.h), 20000);

        AppNavigator navigator;
        const std::unique_ptr<Settings> settings = test::iniSettings(figures.outside.path() + "/settings.conf");
        const std::optional<VolumeCapacity> volume = figures.fixture->volume;
        StorageView view(engine.parts(), navigator, *settings, {[volume] { return volume; }, [] { return true; }});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!engine.cleanupScan().isScanning() && view.rescanButton()->isVisible(), 30000);
        QVERIFY(!engine.breakdowns().isMeasuring()); // fresh: showing the page measures nothing
        QSignalSpy measured(&engine.model(), &StorageModel::breakdownChanged);
        view.rescanButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.breakdowns().isMeasuring() && !engine.cleanupScan().isScanning(), 60000);
        engine.waitForIdle();
        QVERIFY(measured.count() >= 1);
        QCOMPARE(byKind(*engine.model().breakdown()), figures.freshBreakdown());
    }

    // Emptying every Trash measures the disk again: the breakdown and the
    // day's history hold what a fresh measurement says.
    void emptyingMeasuresAgain()
    {
        Figures figures({".local/share/app-x/cache"});
        StorageEngine& engine = figures.start();
        bool scanned = false;
        engine.scanCleanupCandidates([&scanned] { scanned = true; });
        QTRY_VERIFY(scanned);
        engine.cleanupSelection().setSelection({url(figures.h + "/.local/share/app-x/cache")});
        std::optional<bool> ran;
        figures.fixture->moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QTRY_VERIFY(engine.trashBin().bytes() && *engine.trashBin().bytes() > 0);

        const QDateTime measuredBefore = engine.model().breakdown()->measuredAt;
        std::optional<std::optional<TrashBinController::Emptied>> result;
        figures.fixture->emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.breakdowns().isMeasuring(), 30000);
        engine.waitForIdle();
        QVERIFY(engine.model().breakdown()->measuredAt >= measuredBefore);
        const QMap<Kind, uint64_t> fresh = figures.freshBreakdown();
        QCOMPARE(byKind(*engine.model().breakdown()), fresh);
        const DiskSnapshot recorded = figures.fixture->history->snapshots().last();
        QCOMPARE(recorded, DiskSnapshot(*engine.model().breakdown()));
        QCOMPARE(engine.trashBin().bytes(), std::optional(test::duEmptiable(Trash::homeTrash())));
    }

    // The explorer's confirmation names the synced folder the entry lies in.
    void explorerMoveInsideASyncedFolderSaysSo()
    {
        Figures figures;
        StorageEngine& engine = figures.fixture->make();
        DiskExplorerView view(engine.folders());
        test::FakeAlertPresenter alerts(1); // Cancel
        const QString path = figures.h + "/Dropbox/Shared";
        std::optional<bool> moved;
        view.moveToTrash({url(path), "Shared", true, 100'000, false}, [&moved](bool m) { moved = m; });
        QTRY_VERIFY(moved.has_value());
        QVERIFY(!*moved);
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY2(alerts.shown.first().informativeText.contains("It’s in Dropbox, so it’s removed from your other devices too."),
                 qPrintable(alerts.shown.first().informativeText));
        QVERIFY(QFileInfo::exists(path));
    }

    // A page that goes away while its move runs hears nothing of it; the
    // explorer's move still ends, and the figures and the listing follow it.
    void explorerPageGoneWhileMoving()
    {
        test::MoveGate gate;
        Figures figures;
        StorageEngine& engine = figures.start();
        const QString path = figures.h + "/.cache/tool";
        engine.folders().open(url(figures.h + "/.cache"));
        engine.folders().waitForIdle();
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        auto* view = new DiskExplorerView(engine.folders());
        bool called = false;
        view->moveToTrash({url(path), "tool", true, engine.model().tree().measure(path, {})->bytes, false},
                          [&called](bool) { called = true; });
        QTRY_COMPARE(engine.trash().runsUnderWay(), 1);
        delete view;
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(engine.trash().runsUnderWay(), 0, 30000);
        QVERIFY(!called);
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(engine.folders().moving(), std::nullopt);
        QVERIFY(!namesOf(engine.folders()).contains("tool"));
        QTRY_COMPARE(engine.model().tree().measure(figures.h + "/.cache", {})->bytes, test::du(figures.h + "/.cache"));
    }

    // Whatever road an item leaves the disk by, the explorer's row goes when
    // the storage model says so: at that moment, not once the Trash has been
    // measured again. A move from the explorer page is that one notice too.
    void explorerFollowsWhatLeftTheDisk()
    {
        Figures figures({".cache/big"});
        StorageEngine& engine = figures.start();
        FolderExplorer& folders = engine.folders();
        folders.open(url(figures.h + "/.cache"));
        folders.waitForIdle();
        QCOMPARE(namesOf(folders), (QStringList {"big", "tool", "other"}));
        QSignalSpy leftDisk(&engine.model(), &StorageModel::leftDisk);
        QStringList rowsWhenTold;
        connect(&engine.model(), &StorageModel::leftDisk, &folders, [&rowsWhenTold, &folders] { rowsWhenTold = namesOf(folders); });

        // The Clean up tab's road.
        bool scanned = false;
        engine.scanCleanupCandidates([&scanned] { scanned = true; });
        QTRY_VERIFY(scanned);
        engine.cleanupSelection().setSelection({url(figures.h + "/.cache/big")});
        std::optional<bool> ran;
        figures.fixture->moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QCOMPARE(leftDisk.count(), 1);
        QCOMPARE(rowsWhenTold, (QStringList {"tool", "other"}));

        // The explorer page's road: the user clicks the row's Trash button and agrees.
        folders.waitForIdle();
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        DiskExplorerView view(folders);
        view.resize(900, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QUrl tool = url(figures.h + "/.cache/tool");
        const std::optional<DiskExplorerView::RowParts> row = view.rowParts(tool);
        QVERIFY(row && row->isTrashEnabled);
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, row->trashButton.center());
        QTRY_VERIFY_WITH_TIMEOUT(view.outcome() && !view.moving(), 30000);
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY2(view.outcome()->startsWith("Moved tool ("), qPrintable(*view.outcome()));
        QCOMPARE(leftDisk.count(), 2);
        QCOMPARE(leftDisk.last().first().value<QList<ItemUrl>>(), QList<ItemUrl> {tool});
        QCOMPARE(rowsWhenTold, QStringList {"other"});
        QVERIFY(!QFileInfo::exists(tool.toLocalFile()));
        figures.checkAgainstDisk(engine, tool.toLocalFile());
        QCOMPARE(namesOf(folders), QStringList {"other"});
    }

    // What Sprylo moves out of a folder leaves the folder map and the
    // page's rows at once, wherever the page stood (or if it was never
    // opened): every figure says what du says, with no refresh. The item
    // grew after the scan listed it in one row, as caches do.
    void theFolderMapFollowsEveryMove_data()
    {
        QTest::addColumn<QString>("shown"); // the folder the page shows, or "-" for no page
        QTest::addColumn<bool>("grows");
        QTest::newRow("page at home") << QString() << false;
        QTest::newRow("page inside the folder") << QStringLiteral(".cache") << false;
        QTest::newRow("page in another folder") << QStringLiteral("Documents") << false;
        QTest::newRow("no page, map restored") << QStringLiteral("-") << false;
        QTest::newRow("grown after the scan") << QStringLiteral("Documents") << true;
    }
    void theFolderMapFollowsEveryMove()
    {
        QFETCH(QString, shown);
        QFETCH(bool, grows);
        Figures figures({".cache/big"});
        const QString cache = figures.h + "/.cache";
        const auto mapBytes = [&cache](const FolderExplorer& folders) -> std::optional<uint64_t> {
            if (!folders.homeMap())
                return std::nullopt;
            for (const FolderExplorer::Item& item : folders.homeMap()->items)
                if (item.url() == url(cache))
                    return item.bytes;
            return std::nullopt;
        };
        {
            // The map as an earlier run of the program left it.
            auto earlier = figures.engineOver({}, "first");
            FolderExplorer& folders = earlier->make().folders();
            folders.load();
            folders.waitForIdle();
            QCOMPARE(mapBytes(folders), std::optional(test::du(cache)));
        }
        StorageEngine& engine = figures.start();
        FolderExplorer& folders = engine.folders();
        std::unique_ptr<DiskExplorerView> view;
        if (shown != "-") {
            view = std::make_unique<DiskExplorerView>(folders);
            view->resize(900, 900);
            view->show(); // lists the home folder
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            folders.waitForIdle();
            if (!shown.isEmpty()) {
                folders.open(url(figures.h + "/" + shown));
                folders.waitForIdle();
            }
        }
        QCOMPARE(mapBytes(folders), std::optional(test::du(cache)));

        if (grows)
            figures.home.write(".cache/big/grown", QByteArray(1'500'000, 'g'));
        moveByCleanup(*figures.fixture, url(cache + "/big"));
        QTRY_COMPARE(mapBytes(folders), std::optional(test::du(cache)));
        if (!view)
            return;
        // Back at the home folder, its row says the same.
        view->crumbButtons().first()->click();
        QTRY_VERIFY(!folders.isMeasuring() && folders.current() == folders.root());
        const auto row = view->rowParts(url(cache));
        QVERIFY(row);
        QCOMPARE(row->sizeText, ByteFormat::diskBytes(test::du(cache)));
        QCOMPARE(mapBytes(folders), std::optional(test::du(cache)));
    }

    // Every figure is a measurement of what is there now, whatever happened
    // since the last scan and whoever did it: after each event, the home line
    // and its folders, the explorer's rows and totals, the Trash's row, the
    // breakdown and what a question says a move frees agree with du and with
    // a fresh measurement, each file counted once wherever its names lie.
    void everyFigureIsWhatTheDiskHolds_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("an item put back outside Sprylo") << "put back";
        QTest::newRow("a folder of second names moved") << "second names";
        QTest::newRow("a folder made after the scan, moved and emptied") << "made later";
        QTest::newRow("a shared file seen from two folders and two kinds") << "shared";
        QTest::newRow("a tree of many small folders") << "small folders";
        QTest::newRow("a folder renamed away and back after a move") << "renamed";
        QTest::newRow("a sparse file") << "sparse";
    }
    void everyFigureIsWhatTheDiskHolds()
    {
        QFETCH(QString, event);
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        Figures figures({".cache/big"});
        const QString h = figures.h;
        // Files with two names: one pair inside Videos, one across Backup and
        // ~/.hidden (which holds nothing else), one across Videos and ~/.hidden.
        const qint64 mb = 1'000'000;
        test::SizedFiles::write(h + "/Videos/film.mkv", 3 * mb, 'f');
        QVERIFY(::link(QFile::encodeName(h + "/Videos/film.mkv").constData(),
                       QFile::encodeName(h + "/Videos/film (copy).mkv").constData())
                == 0);
        const auto linked = [&h](const QString& file, const QString& other) {
            QVERIFY(QDir().mkpath(QFileInfo(h + "/" + other).path()));
            QVERIFY(::link(QFile::encodeName(h + "/" + file).constData(), QFile::encodeName(h + "/" + other).constData()) == 0);
        };
        test::SizedFiles::write(h + "/Backup/photos-backup.tar", 2 * mb, 'p');
        linked("Backup/photos-backup.tar", ".hidden/photos-backup.tar");
        test::SizedFiles::write(h + "/Videos/trip.mkv", 2 * mb, 't');
        linked("Videos/trip.mkv", ".hidden/trip.mkv");
        const auto blocksOf = [](const QString& path) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return uint64_t(st.st_blocks) * 512;
        };
        if (event == "small folders") {
            for (int d = 0; d < 1500; ++d)
                figures.home.write(QStringLiteral("Projects/app%1/src/m%2/f.c").arg(d % 30).arg(d), "int x;");
        }
        if (event == "sparse") {
            const int fd = ::open(QFile::encodeName(h + "/Videos/disk.img").constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0 && ::ftruncate(fd, 1'200'000'000) == 0);
            ::close(fd);
            test::SizedFiles::allocate(h + "/Videos/real.bin", 120'000'000, "real");
        }
        StorageEngine& engine = figures.start();
        FolderExplorer& folders = engine.folders();
        DiskExplorerView view(folders);
        view.resize(900, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        folders.waitForIdle();
        const auto rowBytes = [&folders](const QString& path) -> std::optional<uint64_t> {
            for (const FolderExplorer::Item& item : folders.items())
                if (item.url() == url(path))
                    return item.bytes;
            return std::nullopt;
        };
        const auto moveFromExplorer = [&](const QString& path) -> std::pair<QString, QString> {
            folders.goBack(folders.root());
            if (QFileInfo(path).path() != h)
                folders.open(url(QFileInfo(path).path()));
            folders.waitForIdle();
            const qsizetype asked = alerts.shown.size();
            std::optional<bool> moved;
            const auto item = std::find_if(folders.items().cbegin(), folders.items().cend(),
                                           [&path](const FolderExplorer::Item& i) { return i.url() == url(path); });
            if (item == folders.items().cend())
                return {};
            view.moveToTrash(*item, [&moved](bool m) { moved = m; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000); }();
            return {alerts.shown.size() > asked ? alerts.shown.at(asked).message : QString(), view.outcome().value_or(QString())};
        };
        const auto emptyTrash = [&] {
            std::optional<std::optional<TrashBinController::Emptied>> emptied;
            figures.fixture->emptyTrash([&emptied](auto r) { emptied = r; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(emptied.has_value() && emptied->has_value(), 30000); }();
        };

        if (event == "put back") {
            // Moved by Sprylo, put back by another program: nothing left the
            // disk, and the explorer shows the folder back and the Trash empty.
            figures.home.write("férien/notes.txt", QByteArray(2'000'000, 'n'));
            folders.load();
            folders.waitForIdle();
            moveFromExplorer(h + "/férien");
            QVERIFY(view.outcome());
            putBack(h + "/férien");
            QTRY_COMPARE_WITH_TIMEOUT(engine.model().homeScan()->scannedBytes, test::du(h), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!folders.isMeasuring() && rowBytes(h + "/férien") == std::optional(test::du(h + "/férien"))
                                         && rowBytes(Trash::homeTrash()) == std::optional(test::duEmptiable(Trash::homeTrash())),
                                     20000);
            // What the page said can be put back from the Trash is no longer so once it is emptied.
            moveByCleanup(*figures.fixture, url(h + "/.cache/big"));
            emptyTrash();
            QTRY_VERIFY(!view.outcome());
        } else if (event == "second names") {
            // ~/.hidden holds only second names: moving it frees its own block,
            // and the question says so before, as the result does after.
            const uint64_t frees = blocksOf(h + "/.hidden");
            QCOMPARE(rowBytes(h + "/.hidden"), std::optional(frees));
            const auto [question, result] = moveFromExplorer(h + "/.hidden");
            QCOMPARE(question, QStringLiteral("Move “.hidden” (%1) to the Trash?").arg(ByteFormat::diskBytes(frees)));
            QVERIFY2(result.startsWith(QStringLiteral("Moved .hidden (%1)").arg(ByteFormat::diskBytes(frees))), qPrintable(result));
            // A file whose other name stays frees nothing, and the question says so.
            const auto [fileQuestion, fileResult] = moveFromExplorer(h + "/Backup/photos-backup.tar");
            QCOMPARE(fileQuestion, QStringLiteral("Move “photos-backup.tar” (%1) to the Trash?").arg(ByteFormat::diskBytes(0)));
            QVERIFY(alerts.shown.last().informativeText.contains("moving it frees nothing"));
            QVERIFY2(fileResult.startsWith(QStringLiteral("Moved photos-backup.tar (%1)").arg(ByteFormat::diskBytes(0))),
                     qPrintable(fileResult));
        } else if (event == "made later") {
            // Made after the home scan, moved and the Trash emptied: the home
            // line never falls below what is there.
            for (int i = 0; i < 40; ++i)
                figures.home.write(QStringLiteral("Later/sub%1/f").arg(i % 4) + QString::number(i), QByteArray(20'000, 'l'));
            folders.load();
            folders.waitForIdle();
            moveFromExplorer(h + "/Later");
            QVERIFY(!QFileInfo::exists(h + "/Later"));
            emptyTrash();
        } else if (event == "renamed") {
            // The folder shown goes away and comes back: the page lists it
            // again, and offers it only with a size measured of it as it is.
            figures.home.write("A/C/c.bin", QByteArray(300'000, 'c'));
            figures.home.write("A/keep.bin", QByteArray(2'100'000, 'k'));
            folders.load();
            folders.waitForIdle();
            moveFromExplorer(h + "/A/C");
            QVERIFY(!QFileInfo::exists(h + "/A/C"));
            // The measuring the move started ends first: one that walked the
            // home while the folder was away would miss it, and nothing
            // Sprylo watches sees it come back.
            engine.waitForIdle();
            QVERIFY(::rename(QFile::encodeName(h + "/A").constData(), QFile::encodeName(h + "/A-away").constData()) == 0);
            folders.load();
            folders.waitForIdle();
            QCOMPARE(folders.listingProblem(), std::optional(FolderExplorer::ListingProblem::missing));
            QCOMPARE(folders.shownFolder().bytes, std::nullopt); // nothing measured: nothing to say in a question
            QVERIFY(::rename(QFile::encodeName(h + "/A-away").constData(), QFile::encodeName(h + "/A").constData()) == 0);
            QTRY_VERIFY_WITH_TIMEOUT(!folders.listingProblem() && !folders.isMeasuring() && folders.measuredTotal(), 10000);
            QCOMPARE(folders.shownFolder().bytes, std::optional(test::du(h + "/A")));
            QCOMPARE(view.totalText(), ByteFormat::diskBytes(test::du(h + "/A")) + QStringLiteral(" in this folder"));
        }
        engine.waitForIdle();
        if (QTest::currentTestFailed())
            return;

        // The home line, its folders and the Trash's row.
        const HomeScanResult& scan = *engine.model().homeScan();
        QCOMPARE(scan.scannedBytes, test::du(h));
        QVERIFY(sameFigures(homeFigures(scan), figures.freshHomeScan()));
        const QString trash = Trash::homeTrash();
        QTRY_VERIFY(engine.trashBin().bytes().has_value());
        // What emptying frees: all the Trash holds but its own folders and a
        // file one of whose names stays outside it.
        const uint64_t outsideNames = event == "second names"
            ? blocksOf(h + "/Backup/photos-backup.tar") + blocksOf(h + "/Videos/trip.mkv")
            : 0;
        QCOMPARE(*engine.trashBin().bytes(), test::duEmptiable(trash) - outsideNames);
        // The breakdown, and "everything else" whenever the kinds leave any of the used space.
        const DiskBreakdown& breakdown = *engine.model().breakdown();
        QCOMPARE(byKind(breakdown), figures.freshBreakdown());
        uint64_t kinds = 0;
        for (const DiskBreakdown::Category& c : breakdown.categories)
            if (c.kind != Kind::other)
                kinds += c.bytes;
        const uint64_t used = breakdown.volume.totalBytes - breakdown.volume.availableBytes;
        QVERIFY(kinds <= used);
        QCOMPARE(breakdown.category(Kind::other).has_value(), kinds < used);
        // The explorer's home folder: its total is the home line, each row what du finds less what has a name outside it.
        folders.goBack(folders.root());
        folders.waitForIdle();
        QCOMPARE(folders.totalBytes(), test::du(h));
        QCOMPARE(view.totalText(), ByteFormat::diskBytes(test::du(h)) + QStringLiteral(" in this folder"));
        if (QFileInfo::exists(h + "/Videos"))
            QCOMPARE(rowBytes(h + "/Videos"), std::optional(test::du(h + "/Videos") - blocksOf(h + "/Videos/trip.mkv")));

        if (event == "shared") {
            // The pair inside Videos counts once, in Videos; the files with a
            // name in ~/.hidden count for the home folder alone, and in no kind.
            QCOMPARE(rowBytes(h + "/.hidden"), std::optional(blocksOf(h + "/.hidden")));
            QCOMPARE(rowBytes(h + "/Backup"), std::optional(test::du(h + "/Backup") - blocksOf(h + "/Backup/photos-backup.tar")));
            QCOMPARE(breakdown.category(Kind::yourFiles)->bytes,
                     test::du(QStringList {h + "/Videos", h + "/Documents"}) - blocksOf(h + "/Videos/trip.mkv"));
            QCOMPARE(scan.sharedBytes, blocksOf(h + "/Videos/trip.mkv") + blocksOf(h + "/Backup/photos-backup.tar"));
        } else if (event == "small folders") {
            // Folders' own blocks count: as much again as the files here.
            QCOMPARE(rowBytes(h + "/Projects"), std::optional(test::du(h + "/Projects")));
            QVERIFY(*rowBytes(h + "/Projects") > 2 * test::duFiles(h + "/Projects"));
            const auto [question, result] = moveFromExplorer(h + "/Projects");
            const QString size = ByteFormat::diskBytes(test::du(Trash::homeTrash() + "/files/Projects"));
            QCOMPARE(question, QStringLiteral("Move “Projects” (%1) to the Trash?").arg(size));
            QVERIFY2(result.startsWith(QStringLiteral("Moved Projects (%1)").arg(size)), qPrintable(result));
            engine.waitForIdle();
            QCOMPARE(*engine.trashBin().bytes(), test::duEmptiable(trash));
            QCOMPARE(engine.model().homeScan()->scannedBytes, test::du(h));
        } else if (event == "sparse") {
            // Held and ordered by what each occupies: the sparse image is not large.
            QStringList listed;
            for (const LargeFile& file : scan.largeFiles)
                listed << file.url.fileName();
            QCOMPARE(listed, QStringList {"real.bin"});
            QCOMPARE(scan.qualifiedFileCount, int64_t(1));
            QCOMPARE(scan.largeFiles.first().bytes, blocksOf(h + "/Videos/real.bin"));
        }
    }

    // An engine destroyed while its Clean up move runs: the run ends with
    // it, and nothing of the engine's is called.
    void engineGoneWhileMoving()
    {
        test::MoveGate gate;
        Figures figures({".cache/big"});
        auto engine = std::make_unique<StorageEngine>(figures.fixture->services, figures.fixture->sources,
                                                      figures.fixture->options);
        bool scanned = false;
        engine->scanCleanupCandidates([&scanned] { scanned = true; });
        QTRY_VERIFY(scanned);
        engine->cleanupSelection().setSelection({url(figures.h + "/.cache/big")});
        bool called = false;
        engine->commitMove(*engine->prepareMoveSelection(), [&called](bool) { called = true; });
        QTRY_VERIFY(engine->trashRuns().run() && engine->trashRuns().run()->current);
        gate.open(); // the run ends after the engine, which goes before any of its news is handled
        engine.reset();
        QTest::qWait(800);
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestStorageFigures)
#include "tst_StorageFigures.moc"
