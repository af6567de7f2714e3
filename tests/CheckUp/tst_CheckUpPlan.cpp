/*
 * Builds check-up plans from hand-made caches, applications and launch items, then checks what a
 * plan offers, what it ticks at first, and how the button title and the result follow from it. The
 * helpers in the unnamed namespace make the inputs and flatten lists to labels or pids, so one
 * comparison covers both the members and their order. The slots share nothing but the constant
 * home path and can run alone or in any order. A slot ending in _data fills the rows for the slot
 * of the same name.
 */
#include "CheckUp/CheckUpButtonTitle.h"
#include "CheckUp/CheckUpPlan.h"
#include "CheckUp/CheckUpResult.h"
#include "Core/ByteFormat.h"
#include "Storage/Cleanup/CleanupScan.h"

#include <QtTest>

using namespace sprylo;

namespace {

// Paths are joined to this by plain concatenation, so each one passed to candidate() has to start
// with a slash. judgePrecious gets the same value, which keeps its idea of home in step with the
// paths.
const QString home = QStringLiteral("/home/ada");

// Every path becomes one item of 1'000'000 bytes, so expected sizes are simple multiples: two
// paths give 2'000'000. The defaults describe a cache that may be offered: it rebuilds
// automatically and no application holds it.
CleanupCandidate candidate(const QString& id, const QStringList& paths,
                           CleanupRule::Safety safety = CleanupRule::Safety::rebuildsAutomatically,
                           std::optional<HoldingApp> heldBy = std::nullopt)
{
    CleanupCandidate c;
    c.rule.id = id;
    c.rule.title = id;
    c.rule.safety = safety;
    c.rule.heldBy = heldBy;
    for (const QString& path : paths)
        c.items.append(ReclaimableItem {QUrl::fromLocalFile(home + path), 1'000'000, std::nullopt, std::nullopt});
    return c;
}

// The defaults describe an application the plan both offers and ticks when its reason is unused:
// suggested, to be quit, not busy. A test then changes one argument to see what that alone does.
SpryloPlan::Item app(int32_t pid, SpryloPlan::Reason reason, bool suggested = true,
                     SpryloPlan::Action action = SpryloPlan::Action::quit, std::optional<AppActivity> busy = std::nullopt)
{
    SpryloPlan::Item item;
    item.app = AppCandidate {pid, QStringLiteral("App %1").arg(pid), std::nullopt, 400'000'000, false, 100, true};
    item.action = action;
    item.reason = reason;
    item.isSuggested = suggested;
    item.busy = busy;
    return item;
}

// The defaults describe an updater the plan offers: in the user's scope, enabled and without a
// lock.
LaunchItem unit(const QString& label, LaunchItem::Scope scope = LaunchItem::Scope::userAgent, bool disabled = false,
                LaunchItem::Lock lock = LaunchItem::Lock::none)
{
    LaunchItem item;
    item.label = label;
    item.id = LaunchItem::title(scope) + QLatin1Char('.') + label;
    item.scope = scope;
    item.purpose = LaunchItem::Purpose::updater;
    item.isDisabled = disabled;
    item.lock = lock;
    return item;
}

// The id is what tells this finding from others that carry a review too. Without a review the
// items passed in are dropped, so the finding names no updater at all.
Finding updaterFinding(const QList<LaunchItem>& items, bool withReview = true)
{
    Finding f;
    f.id = QStringLiteral("launch.updaters");
    if (withReview)
        f.review = Finding::Review {QStringLiteral("Review"), items};
    return f;
}

QStringList labels(const QList<LaunchItem>& items)
{
    QStringList out;
    for (const LaunchItem& item : items)
        out << item.label;
    return out;
}

// Keeps the order of the plan, so comparing the result with a list also checks the order; the
// ticks are compared as a set instead.
QList<int32_t> pids(const QList<SpryloPlan::Item>& items)
{
    QList<int32_t> out;
    for (const SpryloPlan::Item& item : items)
        out << item.app.pid;
    return out;
}

} // namespace

class TestCheckUpPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonTitle_data()
    {
        // QFETCH looks the columns up by name and type at run time, so a change here has to be
        // made in buttonTitle() as well.
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<int>("apps");
        QTest::addColumn<int>("updaters");
        QTest::addColumn<QString>("title");
        // The expected size comes from the shared formatter, so the rows check the wording around
        // it and not how 2'400'000'000 bytes are written.
        const QString size = ByteFormat::diskBytes(2'400'000'000);
        QTest::newRow("nothing") << quint64(0) << 0 << 0 << QStringLiteral("Tick what to do");
        // Counts below zero read as zero: -1 and -4 give the same title as nothing ticked.
        QTest::newRow("negative counts") << quint64(0) << -1 << -4 << QStringLiteral("Tick what to do");
        QTest::newRow("one app") << quint64(0) << 1 << 0 << QStringLiteral("Quit 1 app");
        // Singular and plural are chosen for each part on its own: 3 gives "apps" while 1 gives
        // "updater".
        QTest::newRow("apps and one updater") << quint64(0) << 3 << 1 << QStringLiteral("Quit 3 apps and turn off 1 updater");
        QTest::newRow("caches and apps") << quint64(2'400'000'000) << 2 << 0
                                         << QStringLiteral("Clear %1 and quit 2 apps").arg(size);
        // Two parts are joined by "and" alone; with three, a comma follows the first. Only the
        // leading verb has a capital, so "Quit" becomes "quit" once "Clear" stands before it.
        QTest::newRow("all three") << quint64(2'400'000'000) << 2 << 4
                                   << QStringLiteral("Clear %1, quit 2 apps and turn off 4 updaters").arg(size);
        QTest::newRow("updaters alone") << quint64(0) << 0 << 2 << QStringLiteral("Turn off 2 updaters");
        QTest::newRow("caches alone") << quint64(2'400'000'000) << 0 << 0 << QStringLiteral("Clear ") + size;
    }
    void buttonTitle()
    {
        QFETCH(quint64, bytes);
        QFETCH(int, apps);
        QFETCH(int, updaters);
        QFETCH(QString, title);
        QCOMPARE(CheckUpButtonTitle::make(bytes, apps, updaters), title);
    }

    // The caches scope takes the caches alone, the same ones as everything.
    void cachesScopeOffersCachesOnly()
    {
        const QList<CleanupCandidate> candidates {candidate(QStringLiteral("package.go"), {QStringLiteral("/go/pkg/mod")})};
        SpryloPlan fix;
        fix.items = {app(10, SpryloPlan::Reason::unused(7200))};
        // Both plans are built from the same inputs, so the scope alone accounts for any
        // difference between them.
        const QList<Finding> findings {updaterFinding({unit(QStringLiteral("a.service")), unit(QStringLiteral("b.service"))})};
        const CheckUpPlan caches = CheckUpPlan::build(CheckUpScope::caches, candidates, {}, fix, findings);
        const CheckUpPlan everything = CheckUpPlan::build(CheckUpScope::everything, candidates, {}, fix, findings);
        QVERIFY(caches.apps.isEmpty());
        QVERIFY(caches.updaters.isEmpty());
        QCOMPARE(caches.cacheURLs(), everything.cacheURLs());
        QCOMPARE(everything.apps.size(), 1);
        QCOMPARE(everything.updaters.size(), 2);
    }

    // Only idle applications to quit are offered; suggestion and busyness
    // decide the first tick only.
    void appsAreIdleOnesToQuit()
    {
        SpryloPlan fix;
        // Applications 1 to 3 have the unused reason and the quit action. Number 4 fails on its
        // action, 5 and 6 on their reason. Number 2, with only 60 against 7200, is offered all the
        // same: build sets no lower limit that would drop it.
        fix.items = {app(1, SpryloPlan::Reason::unused(7200)),
                     app(2, SpryloPlan::Reason::unused(60), false),
                     app(3, SpryloPlan::Reason::unused(9000), true, SpryloPlan::Action::quit, AppActivity::usingCPU(40)),
                     app(4, SpryloPlan::Reason::unused(9000), true, SpryloPlan::Action::relaunch),
                     app(5, SpryloPlan::Reason::grew(2'000'000'000)),
                     app(6, SpryloPlan::Reason::open())};
        const CheckUpPlan plan = CheckUpPlan::build(CheckUpScope::everything, {}, {}, fix, {});
        QCOMPARE(pids(plan.apps), (QList<int32_t> {1, 2, 3}));
        // Of the three offered, 2 loses its tick because it isn't suggested and 3 because it is
        // busy, although it is suggested.
        QCOMPARE(plan.initialSelection().apps, (QSet<int32_t> {1}));
        // A plan built without a fix has an empty list of applications; a missing fix is no error.
        QVERIFY(CheckUpPlan::build(CheckUpScope::everything, {}, {}, std::nullopt, {}).apps.isEmpty());
    }

    // Updaters are taken from the review of the finding with the id "launch.updaters", and
    // filtered by scope, disabled state and lock.
    void updatersComeFromTheReview()
    {
        // Only the first and last unit pass. The helper is a daemon, the third is already disabled
        // and the fourth is locked as a static unit. The timer shows that the global agent scope
        // is accepted next to the user's own.
        const QList<LaunchItem> review {
            unit(QStringLiteral("zoom-updater.service")), unit(QStringLiteral("helper.service"), LaunchItem::Scope::daemon),
            unit(QStringLiteral("off.service"), LaunchItem::Scope::userAgent, true),
            unit(QStringLiteral("static.service"), LaunchItem::Scope::userAgent, false, LaunchItem::Lock::staticUnit),
            unit(QStringLiteral("brave-updater.timer"), LaunchItem::Scope::globalAgent)};
        // This finding has a review with a unit that would pass every filter, and it comes first
        // in the list. If the plan took any review it met, x.service would turn up among the
        // updaters.
        Finding other;
        other.id = QStringLiteral("launch.daemons");
        other.review = Finding::Review {QStringLiteral("Review"), {unit(QStringLiteral("x.service"))}};
        const CheckUpPlan plan = CheckUpPlan::build(CheckUpScope::everything, {}, {}, std::nullopt,
                                                    {other, updaterFinding(review)});
        QCOMPARE(labels(plan.updaters),
                 (QStringList {QStringLiteral("zoom-updater.service"), QStringLiteral("brave-updater.timer")}));
        // Updaters start unticked even when offered, unlike idle applications and caches that are
        // made again.
        QVERIFY(plan.initialSelection().updaters.isEmpty());
        QVERIFY(CheckUpPlan::build(CheckUpScope::everything, {}, {}, std::nullopt, {other}).updaters.isEmpty());
        QVERIFY(
            CheckUpPlan::build(CheckUpScope::everything, {}, {}, std::nullopt, {updaterFinding(review, false)}).updaters.isEmpty());
    }

    // A cache is offered when its rule rebuilds automatically, no application holds it and at
    // least one item is left after the precious ones are taken out.
    void cachesAreSafeAndFreeNow()
    {
        const HoldingApp code {QStringLiteral("Code"), QStringLiteral("code")};
        // Each entry after the first two tests one ground for leaving something out: two by their
        // safety, one by its holding application, one because its only item is a key, and the last
        // because one of its two items is.
        QList<CleanupCandidate> candidates {
            candidate(QStringLiteral("package.go"), {QStringLiteral("/go/pkg/mod"), QStringLiteral("/.cache/go-build")}),
            candidate(QStringLiteral("package.npm"), {QStringLiteral("/.npm/_cacache")}),
            candidate(QStringLiteral("downloads.old"), {QStringLiteral("/Downloads/old.iso")}, CleanupRule::Safety::reviewFirst),
            candidate(QStringLiteral("app.caches"), {QStringLiteral("/.cache/thumbnails")}, CleanupRule::Safety::refillsWithUse),
            candidate(QStringLiteral("editor.cache"), {QStringLiteral("/.config/Code/Cache")},
                      CleanupRule::Safety::rebuildsAutomatically, code),
            candidate(QStringLiteral("keys"), {QStringLiteral("/.ssh/id_ed25519")}),
            candidate(QStringLiteral("mixed"), {QStringLiteral("/.ssh/known_hosts"), QStringLiteral("/.cache/pip")}),
        };
        // Has to run before build, which relies on the judgement already stored in the candidates
        // to leave the keys out.
        CleanupScan::judgePrecious(candidates, home); // as the scan judges what it found
        // Answers yes for any rule that names an application, as though it were running, so
        // editor.cache drops out although its safety would let it in.
        const auto held = [](const CleanupCandidate& c) { return c.rule.heldBy.has_value(); };
        const CheckUpPlan plan = CheckUpPlan::build(CheckUpScope::everything, candidates, held, std::nullopt, {});
        QStringList ids;
        for (const CheckUpCache& c : plan.caches)
            ids << c.rule.id;
        // "keys" is gone altogether because no item remained, while "mixed" stays with its pip
        // folder. The order is that of the candidates.
        QCOMPARE(ids, (QStringList {QStringLiteral("package.go"), QStringLiteral("package.npm"), QStringLiteral("mixed")}));
        QCOMPARE(plan.caches.last().items.size(), 1); // the key stays
        // Made again: ticked; downloads again: offered unticked.
        QCOMPARE(CheckUpPlan::tickedURLs(plan.caches, plan.initialSelection()),
                 (QSet<ItemUrl> {QUrl::fromLocalFile(home + QStringLiteral("/go/pkg/mod")),
                                 QUrl::fromLocalFile(home + QStringLiteral("/.cache/go-build"))}));
        // npm and "mixed" download again and go is made again, which accounts for all three
        // caches.
        QCOMPARE(plan.cachesOfKind(CleanupCost::Kind::downloadsAgain).size(), 2);
        QCOMPARE(plan.cachesOfKind(CleanupCost::Kind::madeAgain).size(), 1);
        QVERIFY(plan.cachesOfKind(CleanupCost::Kind::notNeeded).isEmpty());

        // The facts the review reads come with the plan and count what it
        // kept: the key left out of "mixed" is neither counted nor sized.
        QVERIFY(plan.hasCacheFacts());
        // The facts stand in the order of the caches: index 0 is package.go with two items of
        // 1'000'000 bytes, index 2 is "mixed" with the one it kept.
        QCOMPARE(plan.cacheFacts.at(0).count, 2);
        QCOMPARE(plan.cacheFacts.at(0).bytes, uint64_t(2'000'000));
        QCOMPARE(plan.cacheFacts.at(0).kind, CleanupCost::Kind::madeAgain);
        QCOMPARE(plan.cacheFacts.at(2).count, 1);
        QCOMPARE(plan.cacheFacts.at(2).bytes, uint64_t(1'000'000));
        // Equals the number of items kept over all caches: two for go, one for npm and one for
        // "mixed".
        QCOMPARE(plan.cacheListings.size(), 4);

        // The plan keeps each item it offers by its URL and size, as the
        // candidate lists it, and shares no list with the candidates: the
        // storage model removes moved items from its lists in place.
        for (const CheckUpCache& c : plan.caches) {
            // Looked up by id, since positions differ: "mixed" is third in the plan but seventh
            // among the candidates.
            const auto from = std::find_if(candidates.cbegin(), candidates.cend(),
                                           [&c](const CleanupCandidate& f) { return f.id() == c.id(); });
            QVERIFY(from != candidates.cend());
            for (const CheckUpCache::Item& item : c.items)
                QVERIFY(std::any_of(from->items.cbegin(), from->items.cend(), [&item](const ReclaimableItem& listed) {
                    return listed.url == item.url && listed.bytes == item.bytes;
                }));
        }
    }

    // A whole cache ticked stands for each of its items; items ticked by URL
    // stay as they are, also outside the plan.
    void tickedURLsOfWholeCaches()
    {
        // The candidates convert to caches directly here, without build, so no filter touches
        // them.
        const QList<CheckUpCache> caches {candidate(QStringLiteral("a"), {QStringLiteral("/a1"), QStringLiteral("/a2")}),
                                          candidate(QStringLiteral("b"), {QStringLiteral("/b1")})};
        CheckUpSelection s;
        // "a" expands to its two items. "gone" matches no cache in the list and adds nothing,
        // which lets a selection outlive the plan it was made for. "b" isn't ticked, so its item
        // stays out and the set has three URLs.
        s.cacheRules = {QStringLiteral("a"), QStringLiteral("gone")};
        s.caches = {QUrl::fromLocalFile(QStringLiteral("/elsewhere"))};
        QCOMPARE(
            CheckUpPlan::tickedURLs(caches, s),
            (QSet<ItemUrl> {QUrl::fromLocalFile(home + QStringLiteral("/a1")), QUrl::fromLocalFile(home + QStringLiteral("/a2")),
                            QUrl::fromLocalFile(QStringLiteral("/elsewhere"))}));
    }

    // Only something really done counts: an updater turned off, an item moved or an application
    // quit. Each positive row sets just one of them, which shows that any one is enough.
    void didAnything_data()
    {
        QTest::addColumn<CheckUpResult>("result");
        QTest::addColumn<bool>("did");
        CheckUpResult notes;
        notes.notes << QStringLiteral("The caches weren’t moved.");
        QTest::newRow("notes only") << notes << false;
        CheckUpResult failures;
        failures.trashFailures << QStringLiteral("go-build: Permission denied");
        failures.updatersKeptOn << QStringLiteral("Zoom");
        failures.leftOpen << SpryloNowEngine::LeftOpen {QStringLiteral("Krita"), AppActivity::usingCPU(50)};
        QTest::newRow("failures only") << failures << false;
        CheckUpResult noneHandled;
        // The run is present but lists no application as handled, so having a value in memory
        // isn't enough by itself.
        noneHandled.memory = SpryloRun {};
        QTest::newRow("fix ran, none quit") << noneHandled << false;
        CheckUpResult updater;
        updater.updatersTurnedOff << QStringLiteral("Zoom updater");
        QTest::newRow("one updater") << updater << true;
        CheckUpResult moved;
        moved.movedCount = 1;
        QTest::newRow("one item moved") << moved << true;
        CheckUpResult quit;
        quit.memory = SpryloRun {};
        quit.memory->appsHandled << QStringLiteral("GIMP");
        QTest::newRow("one app quit") << quit << true;
    }
    void didAnything()
    {
        QFETCH(CheckUpResult, result);
        QFETCH(bool, did);
        QCOMPARE(result.didAnything(), did);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCheckUpPlan)
#include "tst_CheckUpPlan.moc"
