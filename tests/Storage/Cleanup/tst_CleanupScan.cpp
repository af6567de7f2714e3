#include "Storage/Cleanup/CleanupScan.h"

#include "Patience.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace sprylo;
using Safety = CleanupRule::Safety;

namespace {

QMap<QString, QStringList> offered(const QList<CleanupCandidate>& candidates, const QString& home)
{
    QMap<QString, QStringList> byRule;
    for (const CleanupCandidate& candidate : candidates) {
        for (const ReclaimableItem& item : candidate.items)
            byRule[candidate.rule.id] << item.url.toLocalFile().mid(home.size() + 1);
    }
    return byRule;
}

} // namespace

// A path that two rules find counts once, and goes to the first rule that is
// still offered once the size minimums are applied.
class TestCleanupScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedPaths_data()
    {
        QTest::addColumn<QStringList>("firstPaths");
        QTest::addColumn<int>("firstSafety");
        QTest::addColumn<QStringList>("secondPaths");
        QTest::addColumn<QStringList>("firstOffers");
        QTest::addColumn<QStringList>("secondOffers");
        // 5 MB is under the 20 MB a cache that refills must hold, over the 1 MB of one that rebuilds.
        QTest::newRow("the first rule falls under its minimum: the second offers the path")
            << QStringList {".cache/shared"} << int(Safety::refillsWithUse) << QStringList {".cache/shared"} << QStringList {}
            << QStringList {".cache/shared"};
        QTest::newRow("the first rule keeps it: the second does not offer it again")
            << QStringList {".cache/shared", ".cache/big"} << int(Safety::refillsWithUse) << QStringList {".cache/shared"}
            << QStringList {".cache/big", ".cache/shared"} << QStringList {};
        QTest::newRow("a path inside one the first rule dropped is offered whole by the second")
            << QStringList {".cache/shared"} << int(Safety::refillsWithUse) << QStringList {".cache/shared/inner"}
            << QStringList {} << QStringList {".cache/shared/inner"};
    }

    void sharedPaths()
    {
        QFETCH(QStringList, firstPaths);
        QFETCH(int, firstSafety);
        QFETCH(QStringList, secondPaths);
        QFETCH(QStringList, firstOffers);
        QFETCH(QStringList, secondOffers);
        test::TestHome home;
        const QString h = home.path();
        home.write(".cache/shared/inner/x", QByteArray(5'000'000, 's'));
        home.write(".cache/big/y", QByteArray(30'000'000, 'b'));
        const auto paths = [&h](const QStringList& relative) {
            QStringList absolute;
            for (const QString& r : relative)
                absolute << h + "/" + r;
            return absolute;
        };
        const QList<CleanupRule> rules {test::fixedRule("first", paths(firstPaths), Safety(firstSafety)),
                                        test::fixedRule("second", paths(secondPaths), Safety::rebuildsAutomatically)};
        const QMap<QString, QStringList> found = offered(CleanupScan::measure(h, rules, {}, {}), h);
        QStringList first = found.value("first");
        first.sort();
        QCOMPARE(first, firstOffers);
        QCOMPARE(found.value("second"), secondOffers);
        uint64_t total = 0;
        for (const CleanupCandidate& c : CleanupScan::measure(h, rules, {}, {}))
            total += c.bytes();
        QVERIFY(total <= test::duFiles(h + "/.cache")); // each byte once
    }

    // Rules look in parallel and share one guard, whose table of resolved
    // folders both fill at once: here the two rules' workers are held until
    // both have located, so their checks of the same folders overlap (a
    // ThreadSanitizer build reports any access to the table left unlocked).
    void workersFillTheSharedFolderTableAtOnce()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the rules look one after the other");
        test::TestHome home;
        const QString h = home.path();
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << home.write(QStringLiteral(".cache/shared/%1/data").arg(i), QByteArray(80'000, 'x'));
        std::atomic<int> locating {0};
        std::atomic<bool> together {true};
        const auto meeting = [&](const QString& id, const QStringList& found) {
            CleanupRule rule = test::fixedRule(id, found);
            rule.locate = [&locating, &together, found](const QString&) {
                ++locating;
                const QDeadlineTimer deadline(test::patienceMs);
                while (locating.load() < 2 && !deadline.hasExpired())
                    std::this_thread::yield();
                together = together && locating.load() == 2;
                return found;
            };
            return rule;
        };
        // Folders side by side, in turn one rule's and the other's.
        QStringList first, second;
        for (const QString& path : std::as_const(paths))
            (first.size() <= second.size() ? first : second) << path;
        const QMap<QString, QStringList> found = offered(
            CleanupScan::measure(h, {meeting("first", first), meeting("second", second)}, {}, {}), h);
        QVERIFY(together);
        QCOMPARE(found.value("first").size() + found.value("second").size(), paths.size());
    }
};

QTEST_GUILESS_MAIN(TestCleanupScan)
#include "tst_CleanupScan.moc"
