/*
 * Checks the storage engine as a whole: what it loads when it is created, what a cleanup scan
 * lists, and which of those items can be ticked. Most tests build a temporary home, hand rules and
 * running applications to a fixture, make the engine, start a scan and wait for its callback
 * before reading the model. What the fixture supplies has to be set before the step that reads it.
 * Some selection tests skip the scan and pass hand-made candidates to the static functions
 * instead.
 */
#include "Storage/Controllers/StorageEngine.h"

#include "Storage/Cleanup/CleanupScan.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sprylo;
using Safety = CleanupRule::Safety;
using test::fixedRule;

namespace {

const HoldingApp chrome {"Chrome", "com.google.Chrome"};

// A rule whose own measure gives each path the bytes asked for.
CleanupRule sizedRule(const QString& id, const QHash<QString, uint64_t>& sizes, Safety safety = Safety::rebuildsAutomatically,
                      std::optional<HoldingApp> heldBy = std::nullopt)
{
    // The paths given here are replaced by the locate function below, which returns them sorted
    // because the keys of a hash have no fixed order.
    CleanupRule rule = fixedRule(id, sizes.keys(), safety, std::move(heldBy));
    rule.locate = [sizes](const QString&) {
        QStringList paths = sizes.keys();
        paths.sort();
        QList<QByteArray> natives;
        // Paths are handed on as bytes in the encoding of the file system, which is the form a
        // rule's locate function returns.
        for (const QString& path : std::as_const(paths))
            natives << QFile::encodeName(path);
        return natives;
    };
    // The sizes are captured by value and returned whatever paths are asked about. A test can
    // therefore claim 30 MB for a folder it never wrote.
    rule.measure = [sizes](const QStringList&) { return sizes; };
    return rule;
}

// An item as a scan lists it.
ReclaimableItem itemAt(const QString& path, uint64_t bytes)
{
    ReclaimableItem item {QUrl::fromLocalFile(path), bytes, std::nullopt, std::nullopt};
    // Several tests use paths that do not exist, so an empty record stands in when the path cannot
    // be looked up.
    item.listed = ListedItem::at(path).value_or(ListedItem {});
    return item;
}

// Builds a candidate as if a scan had found it. Its rule locates nothing, so it suits functions
// that take a list of candidates but not a scan.
CleanupCandidate candidate(const QString& id, Safety safety, const QList<ReclaimableItem>& items,
                           std::optional<HoldingApp> heldBy = {})
{
    return {fixedRule(id, {}, safety, std::move(heldBy)), items};
}

QStringList ids(const QList<CleanupCandidate>& candidates)
{
    QStringList out;
    for (const CleanupCandidate& c : candidates)
        out << c.id();
    return out;
}

} // namespace

class TestStorageEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creation()
    {
        test::TestHome home;
        DiskBreakdown saved;
        saved.measuredAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        saved.volume = {100, 40};
        saved.categories = {{DiskBreakdown::Kind::caches, 60, {}, {}}};
        // Has to be saved before the engine is made, because the engine is expected to hold this
        // breakdown right after its creation.
        DiskBreakdownCache::save(saved, DiskBreakdownCache::filePath());
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        QCOMPARE(engine.model().breakdown(), std::optional(saved));
        QCOMPARE(engine.breakdowns().trend(), std::nullopt); // no history yet
        QCOMPARE(engine.largeFileThreshold(), StorageEngine::LargeFileThreshold::fiveHundredMegabytes);
        QCOMPARE(engine.folders().root(), QUrl::fromLocalFile(home.path()));
        QVERIFY(!engine.trashBin().hasMeasured());
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashBin().hasMeasured(), 5000); // measured once after its wait
        // An empty Trash measures as zero. A missing value means that it could not be read, as in
        // unreadableTrash.
        QCOMPARE(engine.trashBin().bytes(), std::optional<uint64_t>(0));

        // The JSON breaks off before its closing brace. A new engine on the same home must then
        // start without a breakdown instead of failing or keeping half of one.
        home.write(".local/share/Sprylo/disk-breakdown.json", "{\"measuredAt\": 3");
        test::StorageTestEngine damaged(home.path());
        QCOMPARE(damaged.make().model().breakdown(), std::nullopt);
    }

    // An engine closed while its folder explorer still walks a folder: the
    // walk records into the model's tree, so the explorer must be gone
    // before the model is (a walk into a freed tree crashed the window's
    // tests now and then, and AddressSanitizer every time).
    void closingWhileAFolderIsWalked()
    {
        test::TestHome home;
        // Eight folders of 500 files make 4000 in all, enough that the walk is likely to be still
        // running when the first items show up.
        for (int folder = 0; folder < 8; ++folder)
            for (int file = 0; file < 500; ++file)
                home.write(QStringLiteral("Projects/p%1/f%2.txt").arg(folder).arg(file), "x");
        for (int round = 0; round < 10; ++round) {
            test::StorageTestEngine fixture(home.path());
            StorageEngine& engine = fixture.make();
            engine.folders().load();
            // Waits only for the first items, not for the end of the walk. The fixture and its
            // engine are then destroyed at the end of the round, and the ten rounds give that
            // moment ten chances to fall into a running walk.
            QTRY_VERIFY_WITH_TIMEOUT(!engine.folders().items().isEmpty(), 5000);
        }
    }

    // The large-files size the user picks is kept for the next launch; a
    // kept value that names none of the sizes leaves the default.
    void largeFileSizeIsKept_data()
    {
        // A QVariant is used so that a row can say nothing was kept: an invalid one is not written
        // to the settings at all.
        QTest::addColumn<QVariant>("kept");
        QTest::addColumn<quint64>("starts");
        QTest::newRow("nothing kept") << QVariant() << quint64(500'000'000);
        QTest::newRow("1 GB") << QVariant(QStringLiteral("1000000000")) << quint64(1'000'000'000);
        QTest::newRow("100 MB") << QVariant(QStringLiteral("100000000")) << quint64(100'000'000);
        QTest::newRow("no such size") << QVariant(QStringLiteral("250000000")) << quint64(500'000'000);
        QTest::newRow("not a number") << QVariant(QStringLiteral("large")) << quint64(500'000'000);
    }
    void largeFileSizeIsKept()
    {
        QFETCH(QVariant, kept);
        QFETCH(quint64, starts);
        test::TestHome home;
        const QString file = home.path() + QStringLiteral("/settings.ini");
        {
            // The settings are declared before the fixture, so they are destroyed after it. The
            // fixture holds only a plain pointer to them, and the engine must not outlive what it
            // points to. Leaving this block ends both, so that the second half starts with new
            // objects on the same file.
            auto settings = test::iniSettings(file);
            if (kept.isValid())
                settings->setValue(SettingKey::storageLargeFileThreshold, kept);
            test::StorageTestEngine fixture(home.path());
            // Set before make(), since the engine already reports the kept size right after it is
            // created.
            fixture.services.settings = settings.get();
            StorageEngine& engine = fixture.make();
            QCOMPARE(quint64(engine.largeFileThreshold()), starts);
            // Each row ends with the same pick, so the check after the restart holds whatever the
            // file contained at first, including values that were not understood.
            engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        }
        // The next launch reads the file anew.
        auto settings = test::iniSettings(file);
        test::StorageTestEngine fixture(home.path());
        fixture.services.settings = settings.get();
        QCOMPARE(fixture.make().largeFileThreshold(), StorageEngine::LargeFileThreshold::hundredMegabytes);
    }

    void minimumTotals_data()
    {
        // The safety travels as an int and is cast back in the test, which spares the enum a
        // registration with the meta-type system.
        QTest::addColumn<int>("safety");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("listed");
        // The smallest total that is listed depends on the safety: 20'000'000 bytes for what
        // refills with use, and 1'000'000 for the other two. The limit itself counts as enough, so
        // 19'999'999 is left out and 20'000'000 is listed.
        QTest::newRow("refills, one byte short") << int(Safety::refillsWithUse) << quint64(19'999'999) << false;
        QTest::newRow("refills, exactly") << int(Safety::refillsWithUse) << quint64(20'000'000) << true;
        QTest::newRow("review, exactly") << int(Safety::reviewFirst) << quint64(1'000'000) << true;
        QTest::newRow("rebuilds, one byte short") << int(Safety::rebuildsAutomatically) << quint64(999'999) << false;
    }
    void minimumTotals()
    {
        QFETCH(int, safety);
        QFETCH(quint64, bytes);
        QFETCH(bool, listed);
        test::TestHome home;
        // Nothing is written at this path. The size comes from the rule's own measure, which
        // allows totals exact to the byte.
        test::StorageTestEngine fixture(home.path(), {sizedRule("r", {{home.path() + "/.cache/r", bytes}}, Safety(safety))});
        StorageEngine& engine = fixture.make();
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(engine.model().candidates().size(), listed ? 1 : 0);
        QVERIFY(engine.cleanupScan().lastScan().has_value());
        QCOMPARE(engine.volume(), fixture.volume);
    }

    void itemsSizesAndOrder()
    {
        test::TestHome home;
        const QString walked = home.write(".cache/walked/data", QByteArray(2'000'000, 'w'));
        home.write(".cache/empty/.keep", "");
        // Makes sure that the file has no content, so that its folder takes part as one with
        // nothing to reclaim.
        QFile::resize(home.path() + "/.cache/empty/.keep", 0);
        const QString zero = home.path() + "/.cache/zero";
        CleanupRule mixed = fixedRule(
            "mixed", {home.path() + "/.cache/walked", home.path() + "/.cache/empty", zero, home.path() + "/.cache/missing"});
        // The rule's measure answers for one path only. The size of the walked folder is missing
        // from the answer and has to come from walking the files, which the comparison with
        // allocatedSize below confirms.
        mixed.measure = [zero](const QStringList&) { return QHash<QString, uint64_t> {{zero, 0}}; };
        mixed.label = [](const QString& path) { return "label of " + QFileInfo(path).fileName(); };
        test::StorageTestEngine fixture(home.path(), {sizedRule("small", {{home.path() + "/.cache/s", 1'500'000}}), mixed});
        StorageEngine& engine = fixture.make();
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        // The mixed rule is given second but has about 2'000'000 bytes against 1'500'000, so it
        // comes first.
        QCOMPARE(ids(engine.model().candidates()), (QStringList {"mixed", "small"})); // largest total first
        // This reference points into the model's list, so it may be used only until another scan
        // replaces the candidates.
        const CleanupCandidate& found = engine.model().candidates().first();
        QCOMPARE(found.items.size(), 1); // empty, zero and missing never become items
        QCOMPARE(found.items.first().bytes, FileTreeWalker::allocatedSize(home.path() + "/.cache/walked"));
        QCOMPARE(found.items.first().label, std::optional<QString>("label of walked"));
        QVERIFY(found.items.first().modificationDate.has_value());
        Q_UNUSED(walked);
    }

    // What the Trash would refuse on every move (here: caches behind a
    // ~/.cache that links outside the home folder) is never offered.
    void whatTheTrashWouldRefuseIsNotOffered()
    {
        test::TestHome home;
        QTemporaryDir elsewhere;
        test::FixtureTree::writeFile(elsewhere.path() + "/cache/viewer/thumbs", QByteArray(1'500'000, 't'));
        // The real cache folder has to go first, because a link cannot be created where something
        // already exists.
        QVERIFY(QDir(home.cacheHome()).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path() + "/cache", home.cacheHome()));
        const QString inside = home.write("Projects/app/build/out.o", QByteArray(1'500'000, 'o'));
        // Both folders hold the same 1'500'000 bytes and both rules have the same safety, so only
        // the place behind the link can explain why one of them is missing.
        test::StorageTestEngine fixture(
            home.path(),
            {fixedRule("linked", {home.cacheHome() + "/viewer"}), fixedRule("inside", {home.path() + "/Projects/app/build"})});
        StorageEngine& engine = fixture.make();
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(ids(engine.model().candidates()), QStringList {"inside"});
        Q_UNUSED(inside);
    }

    // A cache folder that two rules find (or one inside another's) is listed and counted once.
    void sharedFoldersCountOnce()
    {
        test::TestHome home;
        home.write(".cache/shared/a", QByteArray(1'500'000, 'a'));
        home.write(".cache/outer/inner/b", QByteArray(1'200'000, 'b'));
        home.write(".cache/outer/c", QByteArray(1'100'000, 'c'));
        const QString shared = home.path() + "/.cache/shared";
        // The second rule repeats one folder with a slash at its end and names another that lies
        // within the first rule's outer folder. Both have to be recognised as already taken, which
        // leaves the second rule with no items, so it is not listed at all.
        test::StorageTestEngine fixture(home.path(),
                                        {fixedRule("first", {shared, home.path() + "/.cache/outer"}),
                                         fixedRule("second", {shared + "/", home.path() + "/.cache/outer/inner"})});
        StorageEngine& engine = fixture.make();
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(ids(engine.model().candidates()), QStringList {"first"});
        uint64_t total = 0;
        for (const auto& c : engine.model().candidates())
            total += c.bytes();
        // The total is compared with the disk usage of the two top folders, in which the inner
        // folder is already contained. Counting it again would make the sum too large.
        QCOMPARE(total, test::du({shared, home.path() + "/.cache/outer"}));
    }

    void inUseAndHeld()
    {
        test::TestHome home;
        const QString used = home.path() + "/.config/Editor/Cache";
        const QString chromeCache = home.path() + "/.config/google-chrome/Default/Cache";
        test::StorageTestEngine fixture(home.path(),
                                        {sizedRule("editor", {{used, 5'000'000}}),
                                         sizedRule("chrome", {{chromeCache, 30'000'000}}, Safety::refillsWithUse, chrome)});
        // Set before make(), because the holders are checked before the first scan. The editor is
        // running as well but is no holder, so it does not appear in that set.
        fixture.running = {{"Editor", "editor", std::nullopt, {}}, {"Google Chrome", "com.google.Chrome", std::nullopt, {}}};
        StorageEngine& engine = fixture.make();
        QCOMPARE(engine.cleanupSelection().runningHolders(), QSet<QString> {"com.google.Chrome"}); // a built-in rule's holder
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        // The editor runs and uses its cache; its rule names no holder, so the cache is left out.
        QCOMPARE(ids(engine.model().candidates()), QStringList {"chrome"});
        QVERIFY(engine.cleanupSelection().isHeld(engine.model().candidates().first()));
        // Ticks everything that refills with use. The only such candidate belongs to a running
        // application, so nothing may be selected.
        engine.cleanupSelection().selectAllRefilling();
        QVERIFY(engine.cleanupSelection().selection().isEmpty()); // held items are never ticked

        // Once Chrome quits (and the holders are refreshed) its items can be ticked.
        fixture.running.clear();
        // Reset before each further scan. Otherwise the wait would end at once on the old value
        // and the checks would read the state from before the scan.
        done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(engine.cleanupSelection().runningHolders().isEmpty());
        engine.cleanupSelection().selectAllRefilling();
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {QUrl::fromLocalFile(chromeCache)});
        QCOMPARE(engine.cleanupSelection().selectedItems().size(), 1);

        // Chrome opens again: its items leave the selection at the next refresh.
        fixture.running = {{"Google Chrome", "com.google.Chrome", std::nullopt, {}}};
        done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        // The URL was ticked a moment ago and is still listed by the scan. It leaves the selection
        // only because its holder is running again.
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
    }

    // Calls during a pass ask for one more pass, whose result alone is published.
    void rescansQueueOnePass()
    {
        test::TestHome home;
        int located = 0;
        CleanupRule counting = sizedRule("r", {{home.path() + "/.cache/r", 5'000'000}});
        // The original function is copied out first, so that the replacement can count a call and
        // then pass it on.
        const auto locate = counting.locate;
        counting.locate = [&located, locate](const QString& h) {
            ++located;
            return locate(h);
        };
        test::StorageTestEngine fixture(home.path(), {counting});
        StorageEngine& engine = fixture.make();
        QSignalSpy published(&engine.cleanupScan(), &CleanupScanController::lastScanChanged);
        bool first = false;
        int others = 0;
        engine.scanCleanupCandidates([&first] { first = true; });
        engine.scanCleanupCandidates([&others] { ++others; });
        engine.scanCleanupCandidates([&others] { ++others; });
        // The callbacks of the two later calls run before those calls return, so they say nothing
        // about the end of a scan. Only the first caller is told when the results are there.
        QCOMPARE(others, 2); // turned away at once
        QVERIFY(!first);
        QTRY_VERIFY(first);
        // Two requests during one pass lead to a single further pass, so the rule is located twice
        // and not three times.
        QCOMPARE(located, 2);
        // This differs from a request made while a pass publishes: there the finished pass has
        // already been handed out, and both are published.
        QCOMPARE(published.count(), 1); // the first pass was discarded
        QVERIFY(!engine.cleanupScan().isScanning());
    }

    void cacheGroupsAndChecks()
    {
        test::TestHome home;
        const QString h = home.path();
        QList<CleanupCandidate> all {
            candidate("package.homebrew", Safety::rebuildsAutomatically, {itemAt(h + "/.cache/Homebrew/a", 100)}),
            candidate("package.go", Safety::rebuildsAutomatically, {itemAt(h + "/.cache/go-build", 200)}),
            candidate("package.pip", Safety::rebuildsAutomatically, {itemAt(h + "/.cache/pip", 400), itemAt(h + "/.cache/pip2", 1)}),
            candidate("browser.chrome-update-copies", Safety::rebuildsAutomatically, {itemAt(h + "/x", 800)}, chrome),
            candidate("logs.apps", Safety::reviewFirst, {itemAt(h + "/.local/state/a.log", 1600)}),
            candidate("apps.cache", Safety::refillsWithUse, {itemAt(h + "/.config/a/Cache", 3200)}),
            candidate("package.keys", Safety::rebuildsAutomatically, {itemAt(h + "/.local/share/keyrings/login.keyring", 6400)}),
        };
        const auto groups = CleanupSelection::cacheGroups(all);
        QCOMPARE(groups.size(), 3);
        // Of the seven candidates five end up in a group. The one to review first and the one that
        // refills with use are no part of these groups, and within a group the order of the input
        // is kept.
        QCOMPARE(groups.at(0).kind, CleanupCost::Kind::notNeeded);
        QCOMPARE(ids(groups.at(0).candidates), (QStringList {"package.homebrew", "browser.chrome-update-copies"}));
        QCOMPARE(ids(groups.at(1).candidates), QStringList {"package.go"});
        QCOMPARE(ids(groups.at(2).candidates), (QStringList {"package.pip", "package.keys"}));
        // Stands in for the check of running holders: each rule that names a holder counts as
        // held, which here applies to the Chrome candidate alone.
        const CleanupSelection::IsHeld chromeRuns = [](const CleanupCandidate& c) { return c.rule.heldBy.has_value(); };
        // The update copies belong to this group too but are held, so selecting all returns the
        // Homebrew item only. For downloadsAgain the answer is empty even with the full list.
        QCOMPARE(CleanupSelection::selectAllURLs(CleanupCost::Kind::notNeeded, all, chromeRuns),
                 QList<ItemUrl> {QUrl::fromLocalFile(h + "/.cache/Homebrew/a")});
        QVERIFY(CleanupSelection::selectAllURLs(CleanupCost::Kind::downloadsAgain, all, chromeRuns).isEmpty());
        QVERIFY(CleanupSelection::selectAllURLs(CleanupCost::Kind::madeAgain, {}, chromeRuns).isEmpty());

        // The check-up leaves out held rules and what must never move.
        CleanupScan::judgePrecious(all, h); // as the scan judges what it found
        const auto offered = CleanupSelection::checkUpCaches(all, chromeRuns);
        QCOMPARE(ids(offered), (QStringList {"package.homebrew", "package.go", "package.pip"}));
        // Being offered does not mean being ticked: pip is shown in the check-up but left for the
        // user to choose.
        QCOMPARE(ids(CleanupSelection::cachesTickedByDefault(all, chromeRuns)), (QStringList {"package.homebrew", "package.go"}));

        // The sizes are powers of two, so the sum tells which items were counted. Only 1 and 2 lie
        // below a folder of the home, giving 3. The folder itself (4), an item directly in the
        // home (8) and one outside it (16) are left out.
        const auto byFolder = CleanupSelection::clearableBytesByTopFolder({itemAt(h + "/.cache/a", 1),
                                                                           itemAt(h + "/.cache/b/c", 2), itemAt(h + "/.cache", 4),
                                                                           itemAt(h + "/loose", 8), itemAt("/tmp/x/y", 16)},
                                                                          h);
        QCOMPARE(byFolder, (QMap<QString, uint64_t> {{h + "/.cache", 3}}));
        QVERIFY(CleanupSelection::cacheGroups({}).isEmpty());
    }

    void cacheTotalsOfTheEngine()
    {
        test::TestHome home;
        const QString h = home.path();
        test::StorageTestEngine fixture(h,
                                        {sizedRule("package.homebrew", {{h + "/.cache/Homebrew/x", 3'000'000}}),
                                         sizedRule("package.pip", {{h + "/.cache/pip", 5'000'000}}),
                                         sizedRule("logs.apps", {{h + "/.local/state/x.log", 7'000'000}}, Safety::reviewFirst)});
        StorageEngine& engine = fixture.make();
        // Before the first scan there are no candidates, and the totals must be zero and empty
        // instead of failing.
        QCOMPARE(engine.cleanupSelection().cachesTickedByDefaultBytes(), uint64_t(0));
        QVERIFY(engine.cleanupSelection().cachesTickedByDefaultByHomeFolder().isEmpty());
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        // The three sizes differ, so each total can be traced to one rule: Homebrew is ticked by
        // default, pip waits for a choice, and the 7'000'000 bytes of logs count in neither
        // because they are no cache of this kind.
        QCOMPARE(engine.cleanupSelection().cachesTickedByDefaultBytes(), uint64_t(3'000'000));
        QCOMPARE(engine.cleanupSelection().cachesToReviewBytes(), uint64_t(5'000'000));
        QCOMPARE(engine.cleanupSelection().cachesTickedByDefaultByHomeFolder(),
                 (QMap<QString, uint64_t> {{h + "/.cache", 3'000'000}}));
    }

    void unreadableTrash()
    {
        test::TestHome home;
        // A plain file takes the place of the folder, so the Trash cannot be listed. This fails in
        // the same way for each user, which removed permissions would not do for root.
        home.write(".local/share/Trash", "a file where the Trash should be");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        bool done = false;
        engine.scanCleanupCandidates([&done] { done = true; });
        QTRY_VERIFY(done);
        // The attempt counts as a measurement although it gave no number. Readers of the size
        // therefore have to handle a missing value even after hasMeasured() is true, and must not
        // show it as zero.
        QVERIFY(engine.trashBin().hasMeasured());
        QCOMPARE(engine.trashBin().bytes(), std::nullopt);
        QVERIFY(engine.trashBin().hiddenNames().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStorageEngine)
#include "tst_StorageEngine.moc"
