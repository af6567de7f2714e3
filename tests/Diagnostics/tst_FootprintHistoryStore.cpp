/*
 * Checks the rules by which readings of an application's size are recorded, pruned, saved and
 * loaded again. A TestHome is set up before any store, since the store takes no path and finds its
 * folder there. The tests hand record moments counted from one fixed start, so intervals of
 * minutes or a day need no waiting. Results are read back through the same store, through a second
 * store over the same folder, or straight from the JSON file.
 */
#include "Diagnostics/FootprintHistoryStore.h"

#include "Core/Log.h"

#include "ScriptedSampler.h"
#include "TestHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace sprylo;

namespace {

constexpr uint64_t MiB = 1024 * 1024;

using test::processGroup;

// UTC keeps the expected values free of the machine's time zone.
const QDateTime start(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

QDateTime after(double seconds)
{
    return start.addMSecs(qint64(seconds * 1000));
}

// insert replaces, so of two histories with one name only the later would show here.
QHash<QString, AppFootprintHistory> byName(const FootprintHistoryStore& store)
{
    QHash<QString, AppFootprintHistory> result;
    for (const auto& history : store.allHistories())
        result.insert(history.name, history);
    return result;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFootprintHistoryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingRules()
    {
        test::TestHome home;
        FootprintHistoryStore store;
        QVERIFY(QDir(home.spryloDir()).exists()); // created with the store

        // 100 MiB is the least that is recorded: Firefox at exactly that stays, Small at one byte
        // under is left out.
        store.record({processGroup("Firefox", 100 * MiB), processGroup("Small", 100 * MiB - 1),
                      processGroup("Node.js", 200 * MiB), processGroup("Node.js", 150 * MiB)},
                     start);
        auto histories = byName(store);
        // Counted before the lookups below, as operator[] on a QHash adds an empty entry for a
        // missing name.
        QCOMPARE(histories.keys().size(), 2);
        QCOMPARE(histories["Firefox"].samples, (QList<FootprintSample> {{start, 100 * MiB}}));
        QCOMPARE(histories["Node.js"].samples.size(), 2); // two groups of one name both count

        // 299.9 s later: ignored, and the interval still counts from the first.
        store.record({processGroup("Firefox", 300 * MiB)}, after(299.9));
        QCOMPARE(byName(store)["Firefox"].samples.size(), 1);
        // Had the ignored reading restarted the interval, only 0.1 s would have passed and this
        // one would be dropped too.
        store.record({processGroup("Firefox", 300 * MiB)}, after(300));
        QCOMPARE(byName(store)["Firefox"].samples.size(), 2);
    }

    // A reading exactly a day old stays; older ones go at the next
    // recording, and an application gone for a day goes with them.
    void prunesAfterADay()
    {
        test::TestHome home;
        FootprintHistoryStore store;
        store.record({processGroup("Firefox", 500 * MiB), processGroup("Slack", 400 * MiB)}, start);
        store.record({processGroup("Firefox", 500 * MiB)}, after(600));
        store.record({processGroup("Firefox", 500 * MiB)}, after(86'400));
        auto histories = byName(store);
        QCOMPARE(histories["Firefox"].samples.first().time, start);
        QVERIFY(histories.contains("Slack"));

        // The limit is now start + 300 s: Firefox loses its first reading but keeps the one at 600
        // s, and Slack, last seen at start, has none left.
        store.record({processGroup("Firefox", 500 * MiB)}, after(86'700));
        histories = byName(store);
        QCOMPARE(histories["Firefox"].samples.first().time, after(600));
        QVERIFY(!histories.contains("Slack"));
    }

    void fileRoundTrip()
    {
        test::TestHome home;
        ProcessGroup code = processGroup("Code", 300 * MiB);
        code.id = 4100;
        code.startTicks = 900;
        {
            // The inner block ends this store before the file is read, so what follows comes from
            // disk alone.
            FootprintHistoryStore store;
            store.record({processGroup("Firefox", 500 * MiB), code}, after(0.25));
        }
        const QJsonObject top = QJsonDocument::fromJson(readFile(home.spryloDir() + "/footprint-history.json")).object();
        const QJsonObject firefox = top.value("Firefox").toObject();
        QCOMPARE(firefox.value("name").toString(), QStringLiteral("Firefox"));
        const QJsonObject sample = firefox.value("samples").toArray().first().toObject();
        // 1 January 2001 to 2 March 2026 is 9191 days: 9191 × 86400 + 43200 for noon gives
        // 794145600, plus the quarter second.
        QCOMPARE(sample.value("time").toDouble(), 794145600.25); // seconds since 2001
        QCOMPARE(sample.value("bytes").toInteger(), qint64(500 * MiB));
        // Unknown values leave their keys out rather than being written as 0 or null.
        QVERIFY(!sample.contains("pid") && !sample.contains("startTicks"));
        // The process the reading was of: its pid and its start.
        const QJsonObject ofCode = top.value("Code").toObject().value("samples").toArray().first().toObject();
        QCOMPARE(ofCode.value("pid").toInteger(), 4100);
        QCOMPARE(ofCode.value("startTicks").toInteger(), 900);

        FootprintHistoryStore reopened;
        QCOMPARE(byName(reopened).value("Firefox").samples, (QList<FootprintSample> {{after(0.25), 500 * MiB}}));
        QCOMPARE(byName(reopened).value("Code").samples, (QList<FootprintSample> {{after(0.25), 300 * MiB, 4100, 900}}));
    }

    // A store over an old file (the diagnostics mode) shows the readings as
    // they are and never writes.
    void oldFileIsReadUnpruned()
    {
        test::TestHome home;
        // Readings saved before processes were kept, then with the pid alone.
        const QByteArray old = "{\"Xcode\":{\"name\":\"Xcode\",\"samples\":[{\"time\":1000,\"bytes\":209715200},"
                               "{\"time\":1300,\"bytes\":209715200,\"pid\":4242}]}}";
        const QString path = home.write(".local/share/Sprylo/footprint-history.json", old);
        FootprintHistoryStore store;
        QCOMPARE(store.allHistories().size(), 1);
        const QList<FootprintSample> samples = store.allHistories().first().samples;
        // 1000 s is 16 min 40 s into 2001. The reading is years past the one-day limit, yet
        // loading leaves it in place.
        QCOMPARE(samples.first().time, QDateTime(QDate(2001, 1, 1), QTime(0, 16, 40), Qt::UTC));
        QCOMPARE(samples.first().pid, std::nullopt);
        QCOMPARE(samples.last().pid, std::optional<int32_t>(4242));
        QCOMPARE(samples.last().startTicks, std::nullopt);
        // Byte for byte the same: the missing keys were not filled in on disk either.
        QCOMPARE(readFile(path), old);
    }

    // A file of the wrong shape counts as empty, and is kept aside rather
    // than overwritten by the next recording.
    void unreadableFileIsSetAside_data()
    {
        // The first row is cut off and isn't JSON; the others parse, but each breaks the expected
        // shape in one place. One bad sample is enough to reject the whole file, not just that
        // sample.
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not json") << QByteArray("{\"Firefox\":");
        QTest::newRow("top-level array") << QByteArray("[]");
        QTest::newRow("sample without bytes") << QByteArray("{\"A\":{\"name\":\"A\",\"samples\":[{\"time\":1}]}}");
        QTest::newRow("bytes as text") << QByteArray("{\"A\":{\"name\":\"A\",\"samples\":[{\"time\":1,\"bytes\":\"5\"}]}}");
        QTest::newRow("negative bytes") << QByteArray("{\"A\":{\"name\":\"A\",\"samples\":[{\"time\":1,\"bytes\":-5}]}}");
        QTest::newRow("name missing") << QByteArray("{\"A\":{\"samples\":[]}}");
        QTest::newRow("sample not object") << QByteArray("{\"A\":{\"name\":\"A\",\"samples\":[3]}}");
    }
    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, contents);
        test::TestHome home;
        home.write(".local/share/Sprylo/footprint-history.json", contents);
        FootprintHistoryStore store;
        QVERIFY(store.allHistories().isEmpty());
        store.record({processGroup("Firefox", 500 * MiB)}, start);
        const QStringList aside = QDir(home.spryloDir()).entryList({"footprint-history.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(home.spryloDir() + '/' + aside.first()), contents);
        // This new store reads the folder while the first is still alive and finds Firefox, so
        // record has saved by the time it returns.
        QCOMPARE(FootprintHistoryStore().allHistories().size(), 1);
    }

    void writeFailureIsLogged()
    {
        test::TestHome home;
        // A plain file under the folder's name keeps the folder from being created, so saving must
        // fail.
        home.write(".local/share/Sprylo", "a file where the folder should be");
        RecentLog::install();
        // Earlier entries would upset the count below, which expects exactly one for creating the
        // store and recording together.
        RecentLog::clear();
        FootprintHistoryStore store;
        store.record({processGroup("Firefox", 500 * MiB)}, start);
        QCOMPARE(store.allHistories().size(), 1); // kept in memory
        const auto logged = RecentLog::entries();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().category, QStringLiteral("FootprintHistory"));
        QVERIFY(logged.first().message.startsWith("Could not save footprint history:"));
    }
};

QTEST_GUILESS_MAIN(TestFootprintHistoryStore)
#include "tst_FootprintHistoryStore.moc"
