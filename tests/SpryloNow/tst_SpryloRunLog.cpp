/*
 * Checks the log that stores finished runs as a JSON array in one file: the keys it writes, how
 * long it keeps runs and in what order, what it makes of a damaged file, and whether records from
 * several threads all survive. Each test that uses a log sets up a TestHome first and keeps the
 * file below that home's directory. Runs are written through record and read back through runs,
 * with the raw file inspected where its contents matter.
 */
#include "Core/ReferenceDate.h"
#include "SpryloNow/SpryloRunLog.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace sprylo;

namespace {

const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// The tests pass only a date, so the runs they compare differ in nothing else and a list
// comparison tells them apart by it.
SpryloRun runAt(const QDateTime& date, uint64_t before = 8'000'000'000, uint64_t after = 6'500'000'000)
{
    return SpryloRun {
        date, before, after, 71.5, 48.25, {QStringLiteral("Slack"), QStringLiteral("Spotify")}, {QStringLiteral("Xcode")}};
}

// A file that cannot be opened gives an empty array, which then fails the JSON or content check of
// the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSpryloRunLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordIntoMissingFileWritesOneRunWithItsKeys()
    {
        test::TestHome home;
        SpryloRunLog log; // the default place: created with the log
        QCOMPARE(log.filePath(), home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
        QVERIFY(QDir(home.spryloDir()).exists());
        // Creating the log makes the directory but no file; the first record does that.
        QVERIFY(!QFile::exists(log.filePath()));

        // The quarter second shows that fractions survive: the date is stored as a number of
        // seconds, and 0.25 is exact in a double.
        const SpryloRun run = runAt(t0.addMSecs(250));
        log.record(run);
        const QJsonDocument document = QJsonDocument::fromJson(readAll(log.filePath()));
        QVERIFY(document.isArray());
        QCOMPARE(document.array().size(), 1);
        const QJsonObject object = document.array().first().toObject();
        const QStringList keys = object.keys();
        // Compared as sets, so key order is free but a missing or additional key fails.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString> {"date", "usedBytesBefore", "usedBytesAfter", "pressureBefore", "pressureAfter", "appsHandled",
                                 "appsStillOpen"}));
        QCOMPARE(object.value("date").toDouble(), ReferenceDate::seconds(t0) + 0.25);
        QCOMPARE(object.value("usedBytesBefore").toInteger(), qint64(8'000'000'000));
        // A null date sets no lower bound, so every stored run is returned.
        QCOMPARE(log.runs(QDateTime()), QList<SpryloRun> {run});
    }

    void keepsThirtyDaysBehindTheNewRunNewestFirst()
    {
        test::TestHome home;
        SpryloRunLog log(home.spryloDir() + QStringLiteral("/runs.json"));
        // 30 * 86,400 is 2,592,000 seconds. A run of exactly that age is kept, one a second older
        // is dropped.
        const SpryloRun exactlyThirtyDays = runAt(t0.addSecs(-2592000));
        const SpryloRun secondTooOld = runAt(t0.addSecs(-2592001));
        const SpryloRun current = runAt(t0);
        log.record(secondTooOld);
        log.record(exactlyThirtyDays);
        log.record(current);
        QCOMPARE(log.runs(QDateTime()), (QList<SpryloRun> {current, exactlyThirtyDays}));
        // The cutoff follows the new run's own date, and the new run goes first even when older.
        const SpryloRun earlier = runAt(t0.addSecs(-60));
        // Its cutoff lies 60 seconds further back than that of the previous record, so the
        // thirty-day-old run stays.
        log.record(earlier);
        QCOMPARE(log.runs(QDateTime()), (QList<SpryloRun> {earlier, current, exactlyThirtyDays}));
        // The bound is inclusive: the run made at that very moment is returned.
        QCOMPARE(log.runs(earlier.date), (QList<SpryloRun> {earlier, current}));
        QCOMPARE(log.runs(t0.addSecs(1)), QList<SpryloRun> {});
    }

    void damagedFileReadsAsNoRuns_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray good = QJsonDocument(QJsonArray {runAt(t0).toJson()}).toJson(QJsonDocument::Compact);
        // Pairs an intact run with one whose key is replaced, or removed when the value is
        // undefined. An empty result therefore shows that one bad entry discards the whole list.
        auto withRun = [&](const char* key, const QJsonValue& value) {
            QJsonObject object = runAt(t0).toJson();
            if (value.isUndefined())
                object.remove(QLatin1String(key));
            else
                object.insert(QLatin1String(key), value);
            return QJsonDocument(QJsonArray {runAt(t0.addSecs(60)).toJson(), object}).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("empty array") << QByteArray("[]");
        // Cutting the last seven bytes loses the closing brackets, so the text no longer parses.
        QTest::newRow("truncated") << good.left(good.size() - 7);
        QTest::newRow("object") << QByteArray("{\"runs\":[]}");
        QTest::newRow("missing key") << withRun("appsStillOpen", QJsonValue::Undefined);
        QTest::newRow("negative bytes") << withRun("usedBytesAfter", -5);
        QTest::newRow("fractional bytes") << withRun("usedBytesBefore", 1.5);
        QTest::newRow("date as text") << withRun("date", QStringLiteral("2026-03-02"));
        QTest::newRow("name not text") << withRun("appsHandled", QJsonArray {1});
        // Valid as a JSON number, but far beyond any date that 64-bit milliseconds can hold.
        QTest::newRow("date far out of range") << withRun("date", 1e300);
    }

    void damagedFileReadsAsNoRuns()
    {
        QFETCH(QByteArray, contents);
        test::TestHome home;
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/sprylo-runs.json"), contents);
        SpryloRunLog log(path);
        QVERIFY(log.runs(QDateTime()).isEmpty());
        QCOMPARE(readAll(path), contents); // reading never rewrites
    }

    // Recording over a file that does not decode starts a fresh list, but the
    // old contents are kept aside rather than destroyed.
    void recordOverDamagedFileKeepsItAside()
    {
        test::TestHome home;
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/sprylo-runs.json"), "[{\"date\": 1");
        SpryloRunLog log(path);
        log.record(runAt(t0));
        QCOMPARE(log.runs(QDateTime()), QList<SpryloRun> {runAt(t0)});
        // The name set aside ends in a varying part, hence the wildcard.
        const QStringList aside = QDir(home.spryloDir()).entryList({QStringLiteral("sprylo-runs.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(home.spryloDir() + QLatin1Char('/') + aside.first()), QByteArray("[{\"date\": 1"));
    }

    // Both fix engines record into one log, possibly from different threads.
    void concurrentRecordsAreAllKept()
    {
        test::TestHome home;
        SpryloRunLog log(home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
        QList<QThread*> threads;
        for (int i = 0; i < 8; ++i)
            threads.append(QThread::create([&log, i] { log.record(runAt(t0.addSecs(i))); }));
        // Started only once all of them exist, so that their records overlap as much as possible.
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            // A QThread must have finished before it is deleted.
            thread->wait();
            delete thread;
        }
        // The dates span seven seconds, so the thirty-day rule drops none. Only the count is
        // checked, because the order depends on which thread records first.
        QCOMPARE(log.runs(QDateTime()).size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestSpryloRunLog)
#include "tst_SpryloRunLog.moc"
