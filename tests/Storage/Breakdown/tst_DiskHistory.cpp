/*
 * Checks how a measured disk breakdown becomes a dated snapshot, how a store keeps snapshots in a
 * file, and how a trend and a forecast are worked out from them. Two small helpers build the
 * snapshots at ages counted back from one fixed moment, so the clock has no say in the expected
 * values. The store tests go through a file in a test home, while the trend tests pass lists of
 * snapshots straight in. Several ages and sizes sit right on a limit and one unit beside it.
 */
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Breakdown/DiskTrend.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
constexpr uint64_t GB = 1'000'000'000;

// The age is in seconds, so a larger number means an older snapshot. The map of kinds starts empty
// but present, because list() records a kind only when there is a map.
DiskSnapshot snapshotAt(double secondsBefore, uint64_t freeBytes = 100 * GB)
{
    DiskSnapshot s;
    s.date = now.addMSecs(-qint64(secondsBefore * 1000));
    s.freeBytes = freeBytes;
    s.itemKinds = QHash<QString, Kind> {};
    return s;
}

// Without a kind the item still gets its size but no entry in itemKinds, which is how a test makes
// an item whose kind is not recorded.
void list(DiskSnapshot& s, const QString& path, uint64_t bytes, std::optional<Kind> kind)
{
    s.items.insert(path, bytes);
    if (kind && s.itemKinds)
        s.itemKinds->insert(path, *kind);
}

} // namespace

class TestDiskHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapshotFromBreakdown()
    {
        DiskBreakdown b;
        b.measuredAt = now;
        b.volume = {500 * GB, 80 * GB};
        b.includesProtectedFolders = true;
        b.categories = {{Kind::appData, 5 * GB, {{QUrl::fromLocalFile("/h/.config/Code"), 3 * GB}}, {}},
                        {Kind::caches,
                         4 * GB,
                         {{QUrl::fromLocalFile("/h/.config/Code"), 1 * GB}, {QUrl::fromLocalFile("/h/.cache/pip"), 2 * GB}},
                         {}}};
        const DiskSnapshot s(b);
        QCOMPARE(s.freeBytes, 80 * GB);
        QCOMPARE(s.categories.value(Kind::caches), 4 * GB);
        QCOMPARE(s.items.value("/h/.config/Code"), 3 * GB); // the first listing stays
        QCOMPARE(s.itemKinds->value("/h/.config/Code"), Kind::appData);
        // The folder listed twice belongs to app data, so its 1 GB under caches is not counted and
        // pip with 2 GB is the smallest. A kind with nothing listed gives no value, not zero.
        QCOMPARE(s.smallestListed(Kind::caches), std::optional<uint64_t>(2 * GB));
        QCOMPARE(s.smallestListed(Kind::apps), std::nullopt);
        QCOMPARE(DiskSnapshot::fromJson(s.toJson()), std::optional<DiskSnapshot>(s));
    }

    void recordKeepsOnePerDayFor90Days()
    {
        test::TestHome home;
        // The zone decides where a day ends. The last two records are from 11:00 and 12:00 UTC,
        // one day here, but twelve hours further east midnight would fall between them.
        DiskHistoryStore store(DiskHistoryStore::defaultFilePath(), QTimeZone::utc());
        QCOMPARE(store.latestDate(), std::nullopt);
        store.record(snapshotAt(7'776'000));    // exactly 90 days older than the next: dropped
        store.record(snapshotAt(7'775'999, 1)); // a second younger: stays
        store.record(snapshotAt(86'400, 2));
        store.record(snapshotAt(3'600, 3)); // same day as the next one: replaced by it
        store.record(snapshotAt(0, 4));
        QList<uint64_t> kept;
        for (const DiskSnapshot& s : store.snapshots())
            kept << s.freeBytes;
        QCOMPARE(kept, (QList<uint64_t> {1, 2, 4}));
        QCOMPARE(store.latestDate(), std::optional<QDateTime>(now));
    }

    // A file that cannot be read counts as empty and is set aside, never overwritten.
    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("[{\"date\": 1, \"freeB");
        // Categories are stored as a flat list of kind and size in turn, so a lone "caches" has no
        // size.
        QTest::newRow("odd categories") << QByteArray(R"([{"date":1,"freeBytes":2,"categories":["caches"],"items":{}}])");
        QTest::newRow("missing items") << QByteArray(R"([{"date":1,"freeBytes":2,"categories":[]}])");
        QTest::newRow("newer kind") << QByteArray(R"([{"date":1,"freeBytes":2,"categories":["photos",3],"items":{}}])");
    }
    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, contents);
        test::TestHome home;
        home.write(".local/share/Sprylo/disk-history.json", contents);
        DiskHistoryStore store;
        QVERIFY(store.snapshots().isEmpty());
        store.record(snapshotAt(0));
        QCOMPARE(store.snapshots().size(), 1);
        const QStringList aside = QDir(home.spryloDir()).entryList({"disk-history.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(home.spryloDir() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), contents);
    }

    // Ages are in seconds. A trend needs a stored snapshot at least three days old (259'200), yet
    // 700'000 is beyond a week (604'800) and no longer serves.
    void referenceAndSpan_data()
    {
        QTest::addColumn<QList<double>>("storedAges");
        QTest::addColumn<bool>("hasTrend");
        QTest::newRow("no history") << QList<double> {} << false;
        QTest::newRow("all older than a week") << QList<double> {700'000, 900'000} << false;
        QTest::newRow("only two days old") << QList<double> {172'800} << false;
        QTest::newRow("exactly three days") << QList<double> {259'200} << true;
        QTest::newRow("a second short of three days") << QList<double> {259'199} << false;
    }
    void referenceAndSpan()
    {
        QFETCH(QList<double>, storedAges);
        QFETCH(bool, hasTrend);
        QList<DiskSnapshot> stored;
        for (double age : storedAges)
            stored << snapshotAt(age);
        QCOMPARE(DiskTrend::build(stored, snapshotAt(0), 10 * GB).has_value(), hasTrend);
    }

    // Snapshots taken with and without the protected folders cover different things, so their
    // difference would not be growth. Only a known mismatch rules out a trend; a missing value on
    // either side does not.
    void comparableRecordsOnly()
    {
        DiskSnapshot current = snapshotAt(0);
        DiskSnapshot old = snapshotAt(400'000);
        current.includesProtectedFolders = false;
        old.includesProtectedFolders = true;
        QVERIFY(!DiskTrend::build({old}, current, 0));
        old.includesProtectedFolders = std::nullopt;
        QVERIFY(DiskTrend::build({old}, current, 0));
        current.includesProtectedFolders = std::nullopt;
        old.includesProtectedFolders = true;
        QVERIFY(DiskTrend::build({old}, current, 0));
    }

    void growthRows()
    {
        DiskSnapshot old = snapshotAt(400'000, 120 * GB);
        DiskSnapshot current = snapshotAt(0, 100 * GB);
        // Caches grow by exactly 500'000'000 bytes and get a row, while apps stay one byte short.
        // Other grows by 89 GB and still gets none, so size is not what keeps it out.
        old.categories = {{Kind::caches, 10 * GB}, {Kind::other, 1 * GB}, {Kind::apps, 5 * GB}};
        current.categories = {{Kind::caches, 10 * GB + 500'000'000}, {Kind::other, 90 * GB}, {Kind::apps, 5 * GB + 499'999'999}};
        list(old, "/h/exact", 1 * GB, Kind::yourFiles);
        list(current, "/h/exact", 1 * GB + 500'000'000, Kind::yourFiles);
        list(old, "/h/short", 1 * GB, Kind::yourFiles);
        list(current, "/h/short", 1 * GB + 499'999'999, Kind::yourFiles);
        list(old, "/h/shrank", 9 * GB, Kind::yourFiles);
        list(current, "/h/shrank", 1 * GB, Kind::yourFiles);
        list(old, "/h/smallest docs", 2 * GB, Kind::yourFiles);
        list(current, "/h/new video", 7 * GB, Kind::yourFiles); // not listed then: compared with the smallest (1 GB), at least
        list(current, "/h/new tool", 7 * GB, Kind::toolData);   // nothing of its kind listed then: no row
        list(current, "/h/unrecorded", 7 * GB, std::nullopt);   // kind not recorded: no row

        const auto trend = DiskTrend::build({old}, current, 10 * GB);
        QVERIFY(trend);
        QCOMPARE(trend->since, old.date);
        // The cast comes before the minus sign, since negating the unsigned product would wrap
        // around to a huge positive number.
        QCOMPARE(trend->freeChange, -int64_t(20 * GB));
        QStringList rows;
        // One string per row lets a single comparison check order, size and the at-least mark. The
        // new video gives 7 GB - 1 GB = 6 GB, a lower bound, as an unlisted folder is taken to
        // have been no larger than the smallest listed one.
        for (const DiskTrend::Growth& g : trend->growth)
            rows << QStringLiteral("%1 %2%3").arg(g.name).arg(g.grownBytes).arg(g.isAtLeast ? " at least" : "");
        QCOMPARE(rows, (QStringList {"new video 6000000000 at least", "exact 500000000", "Caches 500000000"}));
        QCOMPARE(trend->growth.first().kind, std::optional<Kind>(Kind::yourFiles));
        QCOMPARE(trend->growth.first().url, std::optional<QUrl>(QUrl::fromLocalFile("/h/new video")));
        QCOMPARE(trend->freeSeries.size(), 2);
    }

    void growthIsCutToFiveFoldersFirst()
    {
        DiskSnapshot old = snapshotAt(400'000);
        DiskSnapshot current = snapshotAt(0);
        // Everything starts at 0, so growth equals the current size. Four folders and two
        // categories compete for five places: the folders go in first, f3 with 4 GB down to f0
        // with 1 GB, and the last place goes to caches, although its 9 GB is the largest growth.
        old.categories = {{Kind::caches, 0}, {Kind::apps, 0}};
        current.categories = {{Kind::caches, 9 * GB}, {Kind::apps, 8 * GB}};
        for (int i = 0; i < 4; ++i) {
            list(old, QStringLiteral("/h/f%1").arg(i), 0, Kind::yourFiles);
            list(current, QStringLiteral("/h/f%1").arg(i), uint64_t(i + 1) * GB, Kind::yourFiles);
        }
        const auto trend = DiskTrend::build({old}, current, 0);
        QVERIFY(trend);
        QCOMPARE(trend->growth.size(), 5);
        QCOMPARE(trend->growth.at(0).name, QStringLiteral("f3"));
        QCOMPARE(trend->growth.at(3).name, QStringLiteral("f0"));
        QCOMPARE(trend->growth.at(4).name, DiskBreakdown::title(Kind::caches));
    }

    void forecast_data()
    {
        QTest::addColumn<QList<double>>("freeGB");         // one a day, oldest first
        QTest::addColumn<double>("expectedDaysAfterLast"); // -1: none
        // A date needs more than one record and falling free space. From 40 GB, the 30 GB above
        // the limit last three days at 10 GB a day. With 5 GB left the limit is already passed,
        // and the date is that of the last record, not an earlier one.
        QTest::newRow("one record") << QList<double> {50} << -1.0;
        QTest::newRow("rising") << QList<double> {40, 50, 60} << -1.0;
        QTest::newRow("flat") << QList<double> {50, 50, 50} << -1.0;
        QTest::newRow("falling 10 a day, 30 above") << QList<double> {60, 50, 40} << 3.0;
        QTest::newRow("already below") << QList<double> {20, 10, 5} << 0.0;
    }
    void forecast()
    {
        QFETCH(QList<double>, freeGB);
        QFETCH(double, expectedDaysAfterLast);
        QList<DiskSnapshot> series;
        for (qsizetype i = 0; i < freeGB.size(); ++i)
            series << snapshotAt(double(freeGB.size() - 1 - i) * 86'400, uint64_t(freeGB[i] * double(GB)));
        const auto date = DiskTrend::forecast(series, 10 * GB);
        if (expectedDaysAfterLast < 0) {
            QCOMPARE(date, std::nullopt);
            return;
        }
        QVERIFY(date);
        QCOMPARE(double(now.msecsTo(*date)) / 86'400'000.0, expectedDaysAfterLast);
    }
};

QTEST_GUILESS_MAIN(TestDiskHistory)
#include "tst_DiskHistory.moc"
