/*
 * Checks the DiskBreakdown value, its JSON form and its cache file. Nearly every test starts from
 * the same fixed sample, then either compares it after a round trip or damages one part and
 * expects reading to fail. The temporary-bytes test also depends on the TMPDIR variable and on the
 * permissions of the folder it names, so it sets up both itself.
 */
#include "Storage/Breakdown/DiskBreakdown.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;

namespace {

// Callers rely on the category order: caches must stay at index 1, where withCategoryChanged edits
// it and categoryAndTemporaryBytes removes it. A temporary root adds an entry of 700 bytes to the
// caches' root totals, but leaves the category's own byte count alone.
DiskBreakdown sample(const QString& temporaryRoot = QString())
{
    DiskBreakdown b;
    // The extra 250 ms show whether fractions of a second survive in JSON.
    b.measuredAt = QDateTime::fromMSecsSinceEpoch(1'767'000'000'250, Qt::UTC);
    b.volume = {500'000'000'000, 120'000'000'000};
    DiskBreakdown::Category caches {Kind::caches, 3'000'000'000, {}, {}};
    // The space and the accented letter make the URLs need encoding, so the round trip covers that
    // as well.
    caches.biggest = {{QUrl::fromLocalFile(QStringLiteral("/home/u/.cache/pip")), 2'000'000'000},
                      {QUrl::fromLocalFile(QStringLiteral("/home/u/.cache/with space é")), 1'000'000'000}};
    caches.rootTotals = {{QStringLiteral("/home/u/.cache"), 3'000'000'000}};
    if (!temporaryRoot.isEmpty())
        caches.rootTotals.insert(temporaryRoot, 700);
    // The last count is odd and above 2^54, where doubles lie 4 apart: passing through a double
    // would turn a final 551 into 552.
    b.categories = {{Kind::system, 9'000'000'000, {}, {}},
                    caches,
                    {Kind::other, 18'446'744'073'709'551ull, {}, {}}}; // byte counts beyond 2^53 stay exact
    b.swapFileBytes = 0;
    b.localSnapshotCount = 0;
    b.includesProtectedFolders = true;
    return b;
}

// Qt's JSON values are copies, so the changed category has to be put back into the array and the
// array back into the object. Without both steps the change would be lost.
QJsonObject withCategoryChanged(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject o = sample().toJson();
    QJsonArray categories = o.value("categories").toArray();
    QJsonObject second = categories.at(1).toObject();
    change(second);
    categories.replace(1, second);
    o.insert("categories", categories);
    return o;
}

} // namespace

class TestDiskBreakdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void categoryAndTemporaryBytes()
    {
        const DiskBreakdown b = sample();
        QVERIFY(b.category(Kind::caches).has_value());
        QVERIFY(!b.category(Kind::apps).has_value());
        QCOMPARE(DiskBreakdown::allKinds().first(), Kind::system);
        QCOMPARE(DiskBreakdown::allKinds().last(), Kind::other);

        // The temporary root is this user's private TMPDIR, when there is one.
        test::TestHome home;
        const QString tmp = home.path() + "/tmp";
        QVERIFY(QDir().mkpath(tmp));
        // Owner-only access is what lets the folder count as private; the same folder with 0755
        // gives 0 further down.
        QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 0700) == 0);
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.toUtf8());
        QCOMPARE(sample(tmp).temporaryBytes(), uint64_t(700));
        QCOMPARE(sample().temporaryBytes(), uint64_t(0)); // no entry keyed by that root
        // The 700 bytes are stored with the caches category, so removing it leaves nothing to
        // report even though TMPDIR still matches.
        DiskBreakdown noCaches = sample(tmp);
        noCaches.categories.removeAt(1);
        QCOMPARE(noCaches.temporaryBytes(), uint64_t(0));
        QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 0755) == 0); // shared: no temporary root
        QCOMPARE(sample(tmp).temporaryBytes(), uint64_t(0));
        qputenv("TMPDIR", saved);
    }

    void jsonRoundTrip()
    {
        const DiskBreakdown b = sample();
        const QJsonObject o = b.toJson();
        // The derived categories carry an empty list and an empty map.
        const QJsonObject system = o.value("categories").toArray().at(0).toObject();
        QCOMPARE(system.value("biggest").toArray().size(), 0);
        QVERIFY(system.value("rootTotals").isObject());
        // The time is stored as seconds, counted from a point 978'307'200 seconds after the Unix
        // epoch. Here that gives 788'692'800.25, with the quarter second kept.
        QCOMPARE(o.value("measuredAt").toDouble(), 1'767'000'000.25 - 978'307'200.0);
        // Going through the serialized bytes, not just the object, also tests what a saved file
        // would hold.
        const auto back = DiskBreakdown::fromJson(QJsonDocument::fromJson(QJsonDocument(o).toJson()).object());
        QVERIFY(back.has_value());
        QCOMPARE(*back, b);

        // A file of the version before kept every item it counted, and what
        // moves took off them: read all the same, that is left aside.
        QJsonObject older = withCategoryChanged([](QJsonObject& c) {
            c.insert(
                "counted",
                QJsonObject {{"/home/u/.cache",
                              QJsonArray {QJsonObject {
                                  {"path", "/home/u/.cache/pip"}, {"identity", "2049:131073:1"}, {"bytes", 2'000'000'000.0}}}}});
        });
        older.insert("itemsCounted", true);
        older.insert("takenOff", QJsonArray {});
        const auto old = DiskBreakdown::fromJson(older);
        QVERIFY(old.has_value());
        QCOMPARE(*old, b);
        QCOMPARE(old->category(Kind::caches)->bytes, b.category(Kind::caches)->bytes);
    }

    // Each row spoils a single value of a readable sample, so a refusal can only come from that
    // value. One bad category or item is enough to reject the whole breakdown.
    void unreadableValues_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::newRow("category without rootTotals") << withCategoryChanged([](QJsonObject& c) { c.remove("rootTotals"); });
        QTest::newRow("unknown kind") << withCategoryChanged([](QJsonObject& c) { c.insert("kind", "photos"); });
        QTest::newRow("negative bytes") << withCategoryChanged([](QJsonObject& c) { c.insert("bytes", -1); });
        QTest::newRow("item url not text") << withCategoryChanged([](QJsonObject& c) {
            c.insert("biggest", QJsonArray {QJsonObject {{"url", 3}, {"bytes", 1}}});
        });
        QJsonObject noFlag = sample().toJson();
        noFlag.remove("includesProtectedFolders");
        QTest::newRow("missing flag") << noFlag;
        QJsonObject fractionalCount = sample().toJson();
        // The key is present and numeric, but a count has to be a whole number.
        fractionalCount.insert("localSnapshotCount", 1.5);
        QTest::newRow("fractional count") << fractionalCount;
    }
    void unreadableValues()
    {
        QFETCH(QJsonObject, object);
        QVERIFY(!DiskBreakdown::fromJson(object).has_value());
    }

    // Saving makes the folder; a file this version cannot read is set aside, not lost.
    void cacheFile()
    {
        test::TestHome home;
        const QString path = DiskBreakdownCache::filePath();
        QCOMPARE(path, home.spryloDir() + "/disk-breakdown.json");
        QVERIFY(!DiskBreakdownCache::load(path).has_value());
        DiskBreakdownCache::save(sample(), path);
        QCOMPARE(DiskBreakdownCache::load(path), std::optional<DiskBreakdown>(sample()));

        // Valid JSON, but with a kind this version does not know, so it fails on content and not
        // on syntax.
        const QByteArray newer = R"({"measuredAt":1,"categories":[{"kind":"photos"}]})";
        home.write(".local/share/Sprylo/disk-breakdown.json", newer);
        QVERIFY(!DiskBreakdownCache::load(path).has_value());
        DiskBreakdownCache::save(sample(), path);
        QVERIFY(DiskBreakdownCache::load(path).has_value());
        // The name ends in a varying suffix, hence the pattern. Exactly one file may match after a
        // failed load and a save, and it must hold the unreadable content byte for byte.
        const QStringList aside = QDir(home.spryloDir()).entryList({"disk-breakdown.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(home.spryloDir() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), newer);
    }
};

QTEST_GUILESS_MAIN(TestDiskBreakdown)
#include "tst_DiskBreakdown.moc"
