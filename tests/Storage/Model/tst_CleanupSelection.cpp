#include "Storage/Model/CleanupSelection.h"

#include "Core/BackgroundWork.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"
#include "Platform/SystemRoots.h"
#include "Storage/Cleanup/CleanupScan.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Service/RunningApplicationList.h"

#include "FixtureTree.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace sprylo;
using Safety = CleanupRule::Safety;
using test::fixedRule;

namespace {

const HoldingApp chrome {"Chrome", "com.google.Chrome"};
const InUseGuard::OpenApp chromeRunning {"Google Chrome", "com.google.Chrome", std::nullopt, {}};

// An item as a scan lists it.
ReclaimableItem itemAt(const QString& path, uint64_t bytes)
{
    ReclaimableItem item {QUrl::fromLocalFile(path), bytes, std::nullopt, std::nullopt};
    item.listed = ListedItem::at(path).value_or(ListedItem {});
    return item;
}

CleanupCandidate candidate(const QString& id, Safety safety, const QList<ReclaimableItem>& items,
                           std::optional<HoldingApp> heldBy = {})
{
    return {fixedRule(id, {}, safety, std::move(heldBy)), items};
}

QSet<ItemUrl> urls(const QList<ReclaimableItem>& items)
{
    QSet<ItemUrl> out;
    for (const ReclaimableItem& item : items)
        out.insert(item.url);
    return out;
}

// Three rules' items, named by rule and row: "c1-4" is the fifth item of the second rule.
const QList<int> itemCounts {6, 5, 4};

QUrl itemURL(int candidate, int row)
{
    return QUrl::fromLocalFile(QStringLiteral("/home/someone/.cache/c%1-%2").arg(candidate).arg(row));
}

QList<CleanupCandidate> threeRules()
{
    QList<CleanupCandidate> candidates;
    for (int c = 0; c < int(itemCounts.size()); ++c) {
        CleanupCandidate rule {fixedRule(QStringLiteral("rule%1").arg(c), {}, Safety::rebuildsAutomatically), {}};
        for (int row = 0; row < itemCounts.at(c); ++row)
            rule.items << ReclaimableItem {itemURL(c, row), 4096, std::nullopt, std::nullopt};
        candidates << rule;
    }
    return candidates;
}

// The candidates as "rule: item item …" lines, for comparing whole lists in order.
QStringList shown(const QList<CleanupCandidate>& candidates)
{
    QStringList lines;
    for (const CleanupCandidate& candidate : candidates) {
        QStringList names;
        for (const ReclaimableItem& item : candidate.items)
            names << item.url.fileName();
        lines << candidate.rule.id + QStringLiteral(": ") + names.join(QLatin1Char(' '));
    }
    return lines;
}

// Prepares the candidates on a worker, as a scan's pass does, and publishes them.
void publishPrepared(StorageModel& model, QList<CleanupCandidate> candidates)
{
    BackgroundWork pass(1);
    pass.each([candidates = std::move(candidates)]() mutable { return PreparedCandidates(std::move(candidates)); },
              [&model](PreparedCandidates prepared) { model.setCandidates(std::move(prepared)); });
    pass.waitForDone();
}

// The check-up's totals as one line, to compare two selections whole.
QString totals(const CleanupSelection& selection)
{
    QStringList folders;
    const QMap<QString, uint64_t> byFolder = selection.cachesTickedByDefaultByHomeFolder();
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        folders << it.key() + QLatin1Char('=') + QString::number(it.value());
    return QStringLiteral("ticked %1, review %2, %3")
        .arg(selection.cachesTickedByDefaultBytes())
        .arg(selection.cachesToReviewBytes())
        .arg(folders.join(QLatin1Char(' ')));
}

// Rules of every kind the totals tell apart, under two top folders of home,
// with a URL two rules list and a holder.
QList<CleanupCandidate> cacheRules(const QString& home)
{
    const auto at = [&home](const QString& path, uint64_t bytes) {
        return ReclaimableItem {QUrl::fromLocalFile(home + path), bytes, std::nullopt, std::nullopt};
    };
    return {candidate("package.homebrew", Safety::rebuildsAutomatically,
                      {at("/.cache/Homebrew/a", 1000), at("/.cache/Homebrew/b", 2000), at("/.cache/shared", 4000)}),
            candidate("package.go", Safety::rebuildsAutomatically, {at("/go/pkg/mod/x", 8000), at("/.cache/shared", 4000)}),
            candidate("package.pip", Safety::rebuildsAutomatically, {at("/.cache/pip/w", 16'000)}),
            candidate("browser.cache", Safety::rebuildsAutomatically, {at("/.cache/chrome/c", 32'000)}, chrome),
            candidate("apps.cache", Safety::refillsWithUse, {at("/.config/a/Cache", 64'000)})};
}

} // namespace

class TestCleanupSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where one candidate's bytes count among the check-up's caches, with
    // the holder running or not and items that must never move.
    void cachesOfTheCheckUp_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("safety");
        QTest::addColumn<bool>("heldAndRunning");
        QTest::addColumn<QString>("path");   // below home
        QTest::addColumn<QString>("counts"); // "ticked", "review" or "" (nowhere, not offered)
        QTest::newRow("not needed") << "package.homebrew" << int(Safety::rebuildsAutomatically) << false << ".cache/Homebrew"
                                    << "ticked";
        QTest::newRow("made again") << "package.go" << int(Safety::rebuildsAutomatically) << false << ".cache/go-build"
                                    << "ticked";
        QTest::newRow("downloads again") << "package.pip" << int(Safety::rebuildsAutomatically) << false << ".cache/pip"
                                         << "review";
        QTest::newRow("device update files")
            << "device.update-files" << int(Safety::rebuildsAutomatically) << false << ".cache/updates"
            << "review";
        QTest::newRow("holder running") << "package.homebrew" << int(Safety::rebuildsAutomatically) << true << ".cache/Homebrew"
                                        << "";
        QTest::newRow("precious item") << "package.pip" << int(Safety::rebuildsAutomatically) << false
                                       << ".local/share/keyrings/login.keyring"
                                       << "";
        QTest::newRow("review first") << "logs.apps" << int(Safety::reviewFirst) << false << ".local/state/a.log"
                                      << "";
        QTest::newRow("refills with use") << "apps.cache" << int(Safety::refillsWithUse) << false << ".config/a/Cache"
                                          << "";
    }
    void cachesOfTheCheckUp()
    {
        QFETCH(QString, id);
        QFETCH(int, safety);
        QFETCH(bool, heldAndRunning);
        QFETCH(QString, path);
        QFETCH(QString, counts);
        test::TestHome testHome; // what must never move is judged by the XDG folders of this home
        const QString home = testHome.path();
        StorageModel model;
        QList<InUseGuard::OpenApp> running {chromeRunning};
        CleanupSelection selection(model, home, [&running] { return running; });
        const ReclaimableItem item = itemAt(home + "/" + path, 7000);
        QList<CleanupCandidate> found {candidate(id, Safety(safety), {item}, heldAndRunning ? std::optional(chrome) : std::nullopt)};
        CleanupScan::judgePrecious(found, home); // as the scan judges what it found
        model.setCandidates(found);
        selection.refreshRunningHolders();

        QCOMPARE(selection.cachesTickedByDefaultBytes(), uint64_t(counts == "ticked" ? 7000 : 0));
        QCOMPARE(selection.cachesToReviewBytes(), uint64_t(counts == "review" ? 7000 : 0));
        QCOMPARE(selection.cachesTickedByDefaultByHomeFolder().isEmpty(), counts != "ticked");
        QCOMPARE(urls(selection.offeredCaches({item.url})), counts.isEmpty() ? QSet<ItemUrl> {} : QSet<ItemUrl> {item.url});
    }

    // An item that leaves the lists leaves every list that holds it, however
    // its URL was made: one rule's candidate, two rules' that found the same
    // file, or a candidate and the home scan's large files.
    void itemsLeaveEveryListHoldingThem_data()
    {
        QTest::addColumn<bool>("secondRule");
        QTest::addColumn<bool>("largeFile");
        QTest::newRow("one rule") << false << false;
        QTest::newRow("two rules") << true << false;
        QTest::newRow("a rule and a large file") << false << true;
    }
    void itemsLeaveEveryListHoldingThem()
    {
        QFETCH(bool, secondRule);
        QFETCH(bool, largeFile);
        const QString cache = "/home/someone/.cache/Homebrew/downloads/";
        StorageModel model;
        QList<CleanupCandidate> candidates {candidate("package.homebrew", Safety::rebuildsAutomatically,
                                                      {itemAt(cache + "a.tar.gz", 4096), itemAt(cache + "b.tar.gz", 4096)})};
        if (secondRule)
            candidates << candidate("package.all", Safety::rebuildsAutomatically, {itemAt(cache + "a.tar.gz", 4096)});
        model.setCandidates(candidates);
        if (largeFile) {
            HomeScanResult scan;
            scan.largeFiles << LargeFile {QUrl::fromLocalFile(cache + "a.tar.gz"), 4096, QDateTime::currentDateTime(), {}};
            model.setHomeScan(scan);
        }

        model.removeFromResults({QUrl::fromLocalFile(cache + "a.tar.gz")}); // a URL made anew, as a move reports it
        QCOMPARE(model.candidates().size(), 1);
        QCOMPARE(urls(model.candidates().first().items), QSet<ItemUrl> {QUrl::fromLocalFile(cache + "b.tar.gz")});
        QCOMPARE(QSet<ItemUrl>(model.itemsByURL().urls()), QSet<ItemUrl> {QUrl::fromLocalFile(cache + "b.tar.gz")});
        if (largeFile)
            QVERIFY(model.homeScan()->largeFiles.isEmpty());
    }

    // Batch after batch of items leave the candidates, as a move's rows fold
    // away: each batch takes exactly its items wherever they stand by then
    // (rows above them gone, rules above them gone, the lists laid out
    // again in between) out of the lists, the index and the selection, and
    // every other item stays in its order.
    void batchesLeaveTheCandidates_data()
    {
        // Each batch: pairs of rule and the row the item had in the scan.
        QTest::addColumn<QList<QList<int>>>("batches");
        QTest::addColumn<int>("layOutAgainAfter"); // the batch after which a home scan comes; -1: none

        QTest::newRow("from the top, as a move goes")
            << QList<QList<int>> {{0, 0, 0, 1}, {0, 2, 0, 3, 0, 4}, {0, 5, 1, 0}, {1, 1, 1, 2, 1, 3, 1, 4}} << -1;
        QTest::newRow("scattered and from the bottom")
            << QList<QList<int>> {{0, 5, 0, 1, 2, 3}, {0, 3, 2, 0, 2, 2}, {0, 4, 0, 0, 0, 2, 1, 2}, {2, 1}} << -1;
        QTest::newRow("a whole rule, then the rule after it")
            << QList<QList<int>> {{1, 0, 1, 1, 1, 2, 1, 3, 1, 4}, {2, 1, 2, 3}, {0, 0}, {2, 0, 2, 2}} << -1;
        QTest::newRow("laid out again between batches")
            << QList<QList<int>> {{0, 1, 1, 4, 0, 0}, {0, 2, 1, 0}, {0, 5, 0, 3, 1, 2}, {1, 1}} << 0;
        QTest::newRow("every item, then a stray URL") << QList<QList<int>> {{0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5},
                                                                            {1, 0, 1, 1, 1, 2, 1, 3, 1, 4, 2, 0, 2, 1, 2, 2, 2, 3},
                                                                            {0, 0}}
                                                      << -1;
    }
    void batchesLeaveTheCandidates()
    {
        QFETCH(QList<QList<int>>, batches);
        QFETCH(int, layOutAgainAfter);

        StorageModel model;
        CleanupSelection selection(model, "/home/someone", [] { return QList<InUseGuard::OpenApp> {}; });
        QList<CleanupCandidate> expected = threeRules();
        model.setCandidates(expected);
        selection.setSelection(QSet<ItemUrl>(model.itemsByURL().urls()));
        for (int b = 0; b < int(batches.size()); ++b) {
            const QList<int>& batch = batches.at(b);
            QSet<ItemUrl> leaving;
            for (int i = 0; i + 1 < int(batch.size()); i += 2)
                leaving.insert(itemURL(batch.at(i), batch.at(i + 1))); // made anew, as a move reports it
            model.removeFromResults(leaving);

            for (CleanupCandidate& candidate : expected)
                candidate.items.removeIf([&leaving](const ReclaimableItem& item) { return leaving.contains(item.url); });
            expected.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });
            QCOMPARE(shown(model.candidates()), shown(expected));
            QSet<ItemUrl> indexed;
            for (const CleanupCandidate& candidate : std::as_const(expected))
                for (const ReclaimableItem& item : candidate.items)
                    indexed.insert(item.url);
            QCOMPARE(QSet<ItemUrl>(model.itemsByURL().urls()), indexed);
            QCOMPARE(selection.selection(), indexed); // what left is no longer ticked

            if (b == layOutAgainAfter)
                model.setHomeScan(HomeScanResult {});
        }
    }

    // A prepared index, built off the main thread with its list, answers
    // as the one built in place: the same items by URL (a large file the
    // candidates also list answers with the large file's record), and a
    // move's batches take exactly their rows.
    void preparedIndexAnswersAsTheBuiltOne_data()
    {
        QTest::addColumn<bool>("twoRulesListOne"); // rule 2 also lists c0-3
        QTest::addColumn<bool>("largeFileListed"); // the home scan also lists c1-2
        QTest::addColumn<QList<QList<int>>>("batches");
        const QList<QList<int>> batches {{0, 0, 0, 1, 1, 2}, {0, 3, 2, 0, 2, 1}, {1, 0, 1, 1, 1, 3, 1, 4}};
        QTest::newRow("one rule a URL") << false << false << batches;
        QTest::newRow("a URL two rules list") << true << false << batches;
        QTest::newRow("a large file a rule lists") << false << true << batches;
    }
    void preparedIndexAnswersAsTheBuiltOne()
    {
        QFETCH(bool, twoRulesListOne);
        QFETCH(bool, largeFileListed);
        QFETCH(QList<QList<int>>, batches);
        QList<CleanupCandidate> candidates = threeRules();
        if (twoRulesListOne)
            candidates[2].items << ReclaimableItem {itemURL(0, 3), 4096, std::nullopt, std::nullopt};
        HomeScanResult scan;
        if (largeFileListed)
            scan.largeFiles << LargeFile {itemURL(1, 2), 999'999, QDateTime::currentDateTime(), {}};
        scan.largeFiles << LargeFile {
            QUrl::fromLocalFile("/home/someone/Videos/v.mkv"), 5'000'000, QDateTime::currentDateTime(), {}};

        StorageModel built;
        built.setCandidates(candidates);
        built.setHomeScan(scan);
        StorageModel prepared;
        CleanupSelection selection(prepared, "/home/someone", [] { return QList<InUseGuard::OpenApp> {}; });
        // The large files come first here: the candidates' publish keeps them.
        prepared.setHomeScan(PreparedHomeScan(scan));
        QSignalSpy indexed(&prepared, &StorageModel::indexChanged);
        publishPrepared(prepared, candidates);
        QCOMPARE(indexed.count(), 1);
        selection.setSelection(prepared.itemsByURL().urls()); // every new item can be ticked at once

        const auto sameAnswers = [&] {
            QCOMPARE(prepared.itemsByURL().urls(), built.itemsByURL().urls());
            for (const ItemUrl& url : built.itemsByURL().urls())
                QCOMPARE(prepared.itemsByURL().find(url)->bytes, built.itemsByURL().find(url)->bytes);
            QCOMPARE(shown(prepared.candidates()), shown(built.candidates()));
        };
        sameAnswers();
        if (largeFileListed)
            QCOMPARE(prepared.itemsByURL().find(itemURL(1, 2))->bytes, uint64_t(999'999));
        for (const QList<int>& batch : batches) {
            QSet<ItemUrl> leaving;
            for (int i = 0; i + 1 < int(batch.size()); i += 2)
                leaving.insert(itemURL(batch.at(i), batch.at(i + 1)));
            built.removeFromResults(leaving);
            prepared.removeFromResults(leaving);
            sameAnswers();
            QCOMPARE(selection.selection(), prepared.itemsByURL().urls());
        }
        // A home scan's publish leaves the candidates' part as it is.
        prepared.setHomeScan(PreparedHomeScan(HomeScanResult {}));
        built.setHomeScan(HomeScanResult {});
        sameAnswers();
    }

    // The check-up's totals counted off the main thread equal those counted
    // in place, whatever happened while the count ran: a count over lists or
    // holders that changed before it came in is never used.
    void totalsCountedElsewhereEqualThoseCountedInPlace_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "";
        QTest::newRow("items leave") << "leave";
        QTest::newRow("a large file leaves") << "large file";
        QTest::newRow("the holder starts") << "holder";
        QTest::newRow("a newer scan") << "rescan";
    }
    void totalsCountedElsewhereEqualThoseCountedInPlace()
    {
        QFETCH(QString, meanwhile);
        const QString home = "/home/someone";
        QList<InUseGuard::OpenApp> running;
        const auto runningApps = [&running] { return running; };
        StorageModel inPlaceModel;
        CleanupSelection inPlace(inPlaceModel, home, runningApps);
        StorageModel elsewhereModel;
        CleanupSelection elsewhere(elsewhereModel, home, runningApps);
        elsewhere.setInPlaceLimit(0);
        QSignalSpy counted(&elsewhere, &CleanupSelection::cacheTotalsChanged);
        HomeScanResult scan;
        scan.largeFiles << LargeFile {QUrl::fromLocalFile(home + "/Videos/v.mkv"), 5'000'000, QDateTime::currentDateTime(), {}};
        for (StorageModel* model : {&inPlaceModel, &elsewhereModel})
            model->setHomeScan(scan);

        const QList<CleanupCandidate> rules = cacheRules(home);
        inPlaceModel.setCandidates(rules);
        publishPrepared(elsewhereModel, rules);
        QVERIFY(elsewhere.isCounting());
        bool told = false;
        elsewhere.whenCounted([&told] { told = true; });
        QVERIFY(!told);
        const auto both = [&](const std::function<void(StorageModel&, CleanupSelection&)>& change) {
            change(inPlaceModel, inPlace);
            change(elsewhereModel, elsewhere);
        };
        if (meanwhile == "leave") {
            both([&](StorageModel& model, CleanupSelection&) {
                model.removeFromResults(
                    {QUrl::fromLocalFile(home + "/.cache/Homebrew/a"), QUrl::fromLocalFile(home + "/.cache/shared")});
            });
        } else if (meanwhile == "large file") {
            both([&](StorageModel& model, CleanupSelection&) { model.removeFromResults({scan.largeFiles.first().url}); });
        } else if (meanwhile == "holder") {
            running = {chromeRunning};
            both([](StorageModel&, CleanupSelection& selection) { selection.refreshRunningHolders(); });
        } else if (meanwhile == "rescan") {
            QList<CleanupCandidate> again = rules;
            again.removeFirst();
            inPlaceModel.setCandidates(again);
            publishPrepared(elsewhereModel, again);
        }
        elsewhere.waitForCount();
        QVERIFY(told);
        QVERIFY(counted.count() >= 1);
        QCOMPARE(totals(elsewhere), totals(inPlace));
        QVERIFY(inPlace.cachesTickedByDefaultBytes() > 0);

        // Items that leave after the count come off both alike.
        both([&](StorageModel& model, CleanupSelection&) {
            model.removeFromResults({QUrl::fromLocalFile(home + "/go/pkg/mod/x")});
        });
        QVERIFY(!elsewhere.isCounting());
        QCOMPARE(totals(elsewhere), totals(inPlace));
    }

    // The selection keeps only what the index holds and what no running
    // holder keeps; unticked held items stay unticked when the holder quits.
    void selectionFollowsTheIndexAndTheHolders()
    {
        const QString home = "/home/someone";
        StorageModel model;
        QList<InUseGuard::OpenApp> running;
        CleanupSelection selection(model, home, [&running] { return running; });
        QSignalSpy holders(&selection, &CleanupSelection::runningHoldersChanged);
        const ReclaimableItem brew = itemAt(home + "/.cache/Homebrew", 3000);
        const ReclaimableItem chromeCache = itemAt(home + "/.config/google-chrome/Default/Cache", 30'000'000);
        model.setCandidates({candidate("package.homebrew", Safety::rebuildsAutomatically, {brew}),
                             candidate("browser.cache", Safety::refillsWithUse, {chromeCache}, chrome)});
        selection.selectAllRefilling();
        QCOMPARE(selection.selection(), QSet<ItemUrl> {chromeCache.url});

        running = {chromeRunning};
        selection.refreshRunningHolders();
        QCOMPARE(selection.runningHolders(), QSet<QString> {chrome.bundleIdentifier});
        QVERIFY(selection.selection().isEmpty());
        selection.selectAllRefilling();
        QVERIFY(selection.selection().isEmpty());
        running.clear();
        selection.refreshRunningHolders();
        selection.refreshRunningHolders();
        QCOMPARE(holders.count(), 3); // announced on every refresh, also unchanged
        QVERIFY(selection.selection().isEmpty());

        const QUrl gone = QUrl::fromLocalFile(home + "/.cache/gone");
        selection.setSelection({brew.url, gone});
        QCOMPARE(urls(selection.selectedItems()), QSet<ItemUrl> {brew.url}); // a URL the index lacks is passed over
        model.setCandidates({candidate("browser.cache", Safety::refillsWithUse, {chromeCache}, chrome)});
        QVERIFY(selection.selection().isEmpty()); // a new index unticks what it no longer holds
    }

    // A tick is of the item listed when it was ticked: a scan that lists
    // the same item at the URL keeps it (grown or not); one that lists
    // another item there, or the name reached through a link to another
    // folder, unticks it.
    void aTickIsOfTheItemListed_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<quint64>("folderInode");
        QTest::addColumn<quint64>("inode");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the same item, grown") << QByteArray("/home/someone/.cache") << quint64(10) << quint64(11) << true;
        QTest::newRow("another item under the name") << QByteArray("/home/someone/.cache") << quint64(10) << quint64(12) << false;
        QTest::newRow("through a link to another folder")
            << QByteArray("/home/someone/decoy") << quint64(20) << quint64(21) << false;
    }
    void aTickIsOfTheItemListed()
    {
        QFETCH(QByteArray, folder);
        QFETCH(quint64, folderInode);
        QFETCH(quint64, inode);
        QFETCH(bool, kept);
        StorageModel model;
        CleanupSelection selection(model, "/home/someone", {});
        ReclaimableItem cache = itemAt("/home/someone/.cache/pip", 5'000'000);
        cache.listed = ListedItem {"/home/someone/.cache", {1, 10, 7}, "pip", {1, 11, 7}};
        model.setCandidates({candidate("package.pip", Safety::rebuildsAutomatically, {cache})});
        selection.setSelection({cache.url});

        ReclaimableItem again = cache;
        again.bytes = 6'000'000;
        again.listed = ListedItem {folder, {1, folderInode, 7}, "pip", {1, inode, 7}};
        model.setCandidates({candidate("package.pip", Safety::rebuildsAutomatically, {again})});
        QCOMPARE(selection.selection(), kept ? QSet<ItemUrl> {cache.url} : QSet<ItemUrl> {});
    }

    // The engine's holders follow the application watcher's launches and
    // terminations; a move reads the list, not every process again.
    void holdersFollowTheLiveList()
    {
        test::TestHome home;
        test::FixtureTree proc; // no process at all
        RunningApps::Options watch;
        watch.reader = RunningApps::Reader {ProcessTable(SystemRoots::under(proc.root())),
                                            std::make_shared<DesktopEntries>(QStringList()), 1000, QString()};
        watch.systemd = false;
        watch.pidfd = false;
        watch.display = QByteArray();
        RunningApps apps(watch);
        test::StorageTestEngine fixture(home.path());
        fixture.sources.inUse.apps = {};
        fixture.services.runningApps = &apps;
        StorageEngine& engine = fixture.make();
        QVERIFY(engine.cleanupSelection().runningHolders().isEmpty());

        RunningApp browser;
        browser.pid = 4242;
        browser.startTicks = 7;
        browser.linuxId = "google-chrome";
        browser.bundleIdentifier = "com.google.Chrome";
        Q_EMIT apps.launched(browser);
        QCOMPARE(engine.cleanupSelection().runningHolders(), QSet<QString> {chrome.bundleIdentifier});
        // Reading /proc again would find nothing running: the list is what counts.
        QVERIFY(!engine.prepareMoveSelection()); // nothing selected, but the holders were refreshed
        QCOMPARE(engine.cleanupSelection().runningHolders(), QSet<QString> {chrome.bundleIdentifier});

        Q_EMIT apps.terminated(browser);
        QVERIFY(engine.cleanupSelection().runningHolders().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCleanupSelection)
#include "tst_CleanupSelection.moc"
