/*
 * Checks the value types a storage scan passes around: how items, large files and candidates
 * compare, hash and add up. Identity and equality are kept apart, so two records of one file can
 * share an id and still be unequal once a scan has learned something new about it.
 */
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Walk/LargeFile.h"

#include <QTest>

using namespace sprylo;

class TestStorageRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reclaimableItemIdentityAndEquality()
    {
        const QUrl url = QUrl::fromLocalFile("/home/u/.cache/pip");
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const ReclaimableItem item {url, 100, date, std::nullopt};

        ReclaimableItem bigger = item;
        bigger.bytes = 200;
        ReclaimableItem labelled = item;
        labelled.label = QStringLiteral("pip");
        ReclaimableItem undated = item;
        undated.modificationDate.reset();

        // Each copy differs from the item in one field other than the URL, so the id must stay the
        // same while equality must fail.
        for (const ReclaimableItem& other : {bigger, labelled, undated}) {
            QCOMPARE(other.id(), item.id());
            QVERIFY(!(other == item));
        }
        const ReclaimableItem alsoUndated {url, 100, std::nullopt, std::nullopt};
        QVERIFY(undated == alsoUndated);
        QCOMPARE(qHash(undated), qHash(alsoUndated));
        // Four entries go in, but the item is given twice, so the set keeps three. This needs
        // equality and hash to agree.
        QSet<ReclaimableItem> set {item, labelled, undated, item};
        QCOMPARE(set.size(), 3);
    }

    void largeFileDiffersByLookedUpOpenDate()
    {
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
        const LargeFile plain {QUrl::fromLocalFile("/home/u/movie.mkv"), 5'000'000, modified, std::nullopt};
        LargeFile opened = plain;
        opened.lastOpenedDate = modified.addDays(3);
        QVERIFY(!(plain == opened));
        QCOMPARE(plain.id(), opened.id());
        QVERIFY(plain == LargeFile(plain));
    }

    void candidateSizeIsTheSumOfItsItems()
    {
        CleanupRule rule;
        rule.id = QStringLiteral("package.pip");
        CleanupCandidate empty {rule, {}};
        QCOMPARE(empty.bytes(), uint64_t(0));
        QCOMPARE(empty.id(), QStringLiteral("package.pip"));
        // The sum is taken over the items, 3 + 4 = 7, and is zero for the candidate without items
        // above.
        const CleanupCandidate two {
            rule, {ReclaimableItem {QUrl::fromLocalFile("/a"), 3, {}, {}}, ReclaimableItem {QUrl::fromLocalFile("/b"), 4, {}, {}}}};
        QCOMPARE(two.bytes(), uint64_t(7));
    }
};

QTEST_GUILESS_MAIN(TestStorageRecords)
#include "tst_StorageRecords.moc"
