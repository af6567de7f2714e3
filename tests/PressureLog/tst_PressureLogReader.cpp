/*
 * Checks the pressure log reader from the inside out: first the time format, then single JSON
 * lines, then whole files with their older generation. The helpers build valid lines and turn the
 * entries read back into time strings, so most file tests compare plain lists of times. Files are
 * written into a fixture tree made anew for each test, and the older generation is found by its
 * name beside the current one.
 */
#include "PressureLog/PressureLogReader.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

namespace {

// A valid line unless the arguments spoil it. The extra text goes in as raw JSON members, without
// a leading comma. The result ends in a newline, ready to be joined into a file; tests that call
// parseLine directly trim it off.
QByteArray line(const char* time, const char* level = "Normal", const QByteArray& extra = QByteArray())
{
    QByteArray text = "{\"level\":\"" + QByteArray(level) + "\",\"pressurePercent\":41.5,\"swapUsedBytes\":1024,\"time\":\""
        + QByteArray(time) + "\"";
    if (!extra.isEmpty())
        text += "," + extra;
    return text + "}\n";
}

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The zone is part of the text, so comparing with strings ending in "Z" also checks that the
// entries carry UTC times.
QStringList times(const QList<PressureLogEntry>& entries)
{
    QStringList result;
    for (const auto& entry : entries)
        result << entry.time.toString(Qt::ISODate);
    return result;
}

} // namespace

class TestPressureLogReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseTime_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("utc") << QByteArray("2025-03-14T09:26:53Z") << std::optional<qint64>(1741944413);
        // 10:26:53 at one hour ahead of UTC is 09:26:53Z, hence the same second count as the row
        // above.
        QTest::newRow("offset") << QByteArray("2025-03-14T10:26:53+01:00") << std::optional<qint64>(1741944413);
        QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << std::optional<qint64>(1709164800);
        // From here on the texts must be refused. A fraction and hour 24 are forms ISO 8601 knows,
        // so a general date parser may let them through where this one must not.
        QTest::newRow("fraction") << QByteArray("2025-03-14T09:26:53.5Z") << std::optional<qint64>();
        QTest::newRow("no zone") << QByteArray("2025-03-14T09:26:53") << std::optional<qint64>();
        QTest::newRow("lower-case zone") << QByteArray("2025-03-14T09:26:53z") << std::optional<qint64>();
        // 2025 is not a leap year; the 2024 row above shows that a real 29 February is accepted.
        QTest::newRow("no such day") << QByteArray("2025-02-29T09:26:53Z") << std::optional<qint64>();
        QTest::newRow("hour 24") << QByteArray("2025-03-14T24:00:00Z") << std::optional<qint64>();
    }
    void parseTime()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(PressureLogReader::parseTime(text), expected);
    }

    // Every kind of bad line is skipped on its own; the lines around it
    // are still read.
    void malformedLinesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("blank") << QByteArray("\n\n");
        QTest::newRow("not json") << QByteArray("level=Critical\n");
        QTest::newRow("array") << QByteArray("[1,2]\n");
        // Forty characters end right after "41.5", before the swap and time members and the
        // closing brace. The newline is put back so that the fragment does not run into the good
        // line after it.
        QTest::newRow("cut short") << line("2025-03-14T09:01:30Z").left(40) + "\n";
        QTest::newRow("lower-case level") << line("2025-03-14T09:01:30Z", "critical");
        QTest::newRow("unknown level") << line("2025-03-14T09:01:30Z", "Severe");
        QTest::newRow("fractional time") << line("2025-03-14T09:01:30.250Z");
        QTest::newRow("zoneless time") << line("2025-03-14T09:01:30");
        QTest::newRow("no time") << QByteArray("{\"level\":\"Normal\",\"pressurePercent\":1,\"swapUsedBytes\":0}\n");
        QTest::newRow("no level") << QByteArray("{\"time\":\"2025-03-14T09:01:30Z\",\"pressurePercent\":1,\"swapUsedBytes\":0}\n");
        QTest::newRow("no percent") << QByteArray("{\"time\":\"2025-03-14T09:01:30Z\",\"level\":\"Normal\",\"swapUsedBytes\":0}\n");
        QTest::newRow("no swap") << QByteArray("{\"time\":\"2025-03-14T09:01:30Z\",\"level\":\"Normal\",\"pressurePercent\":1}\n");
        QTest::newRow("negative swap") << QByteArray(
            "{\"time\":\"2025-03-14T09:01:30Z\",\"level\":\"Normal\",\"pressurePercent\":1,\"swapUsedBytes\":-5}\n");
        QTest::newRow("fractional swap") << QByteArray(
            "{\"time\":\"2025-03-14T09:01:30Z\",\"level\":\"Normal\",\"pressurePercent\":1,\"swapUsedBytes\":2.5}\n");
        QTest::newRow("percent as text") << QByteArray(
            "{\"time\":\"2025-03-14T09:01:30Z\",\"level\":\"Normal\",\"pressurePercent\":\"1\",\"swapUsedBytes\":0}\n");
        // Optional members are checked too: one that is present but malformed costs the whole
        // line, not just that member.
        QTest::newRow("app without bytes") << line("2025-03-14T09:01:30Z", "Normal", "\"topApps\":[{\"name\":\"Firefox\"}]");
        QTest::newRow("top process not text") << line("2025-03-14T09:01:30Z", "Normal", "\"topProcess\":7");
        QTest::newRow("disk as text") << line("2025-03-14T09:01:30Z", "Normal", "\"diskFreeBytes\":\"1\",\"diskTotalBytes\":2");
    }
    void malformedLinesAreSkipped()
    {
        QFETCH(QByteArray, bad);
        test::FixtureTree tree;
        // The bad line sits between two good ones, and most rows give it the time 09:01:30, inside
        // the range asked for. If it were accepted, it would show up as a third entry.
        const QString log = tree.write(QStringLiteral("pressure-log.jsonl"),
                                       line("2025-03-14T09:00:00Z") + bad + line("2025-03-14T09:02:00Z"));
        QCOMPARE(times(PressureLogReader::entries(log, at("2025-03-14T08:00:00Z"))),
                 (QStringList {QStringLiteral("2025-03-14T09:00:00Z"), QStringLiteral("2025-03-14T09:02:00Z")}));
    }

    void lineContents()
    {
        // Unknown members such as futureKey do not make a line invalid. Firefox is named by both
        // topApps and topProcess and must be listed once.
        auto full = PressureLogReader::parseLine(
            "{\"compressedBytes\":5,\"diskFreeBytes\":40000000000,\"diskTotalBytes\":500000000000,\"level\":\"Critical\","
            "\"pressurePercent\":87.3,\"swapOutsPerSecond\":12.5,\"swapUsedBytes\":3221225472,\"time\":\"2025-03-14T09:26:53Z\","
            "\"topApps\":[{\"bytes\":2147483648,\"name\":\"Firefox\"},{\"bytes\":104857600,\"name\":\"Node.js\"}],"
            "\"topProcess\":\"Firefox\",\"topProcessBytes\":2147483648,\"usedBytes\":9,\"futureKey\":{\"x\":1}}");
        QVERIFY(full);
        QCOMPARE(full->time, at("2025-03-14T09:26:53Z"));
        QCOMPARE(full->level, PressureLevel::critical);
        QCOMPARE(full->pressurePercent, 87.3);
        QCOMPARE(full->swapUsedBytes, uint64_t(3221225472));
        QCOMPARE(full->topApps,
                 (QList<PressureLogEntry::App> {{QStringLiteral("Firefox"), 2147483648}, {QStringLiteral("Node.js"), 104857600}}));
        // The total comes first in VolumeCapacity, although the line names the free bytes first.
        QCOMPARE(full->disk, (VolumeCapacity {500000000000, 40000000000}));

        // An older line names one application only.
        auto old = PressureLogReader::parseLine(line("2025-03-14T09:26:53Z", "Warning", "\"topProcess\":\"Xcode\"").trimmed());
        // Without topProcessBytes the size is given as 0, and the application is still listed.
        QCOMPARE(old->topApps, (QList<PressureLogEntry::App> {{QStringLiteral("Xcode"), 0}}));

        // An empty topProcess must not become an application without a name, and a total of 0
        // bytes counts as no disk figures.
        auto empty = PressureLogReader::parseLine(
            line("2025-03-14T09:26:53Z", "Normal",
                 "\"topApps\":[],\"topProcess\":\"\",\"topProcessBytes\":0,\"diskFreeBytes\":1,\"diskTotalBytes\":0")
                .trimmed());
        QVERIFY(empty->topApps.isEmpty());
        QCOMPARE(empty->disk, std::nullopt);
        // Free space without a total gives no disk, yet the line itself is kept, unlike one whose
        // disk figures have the wrong type.
        auto noDisk = PressureLogReader::parseLine(line("2025-03-14T09:26:53Z", "Normal", "\"diskFreeBytes\":1").trimmed());
        QCOMPARE(noDisk->disk, std::nullopt);
    }

    void noFilesGiveNothing()
    {
        test::FixtureTree tree;
        QVERIFY(
            PressureLogReader::entries(tree.path(QStringLiteral("pressure-log.jsonl")), QDateTime::fromSecsSinceEpoch(0)).isEmpty());
        // The generation number goes before the extension, not after the whole name.
        QCOMPARE(PressureLogReader::olderGenerationPath(QStringLiteral("/d/pressure-log.jsonl")),
                 QStringLiteral("/d/pressure-log.1.jsonl"));
    }

    // The older generation is read only when the current file does not
    // reach back to the start of the range.
    void generations()
    {
        test::FixtureTree tree;
        const QString log = tree.write(QStringLiteral("pressure-log.jsonl"),
                                       line("2025-03-14T10:00:00Z") + line("2025-03-14T10:01:00Z"));
        tree.write(QStringLiteral("pressure-log.1.jsonl"),
                   line("2025-03-14T08:00:00Z") + line("2025-03-14T09:00:00Z") + line("2025-03-14T09:59:00Z"));
        // The current file begins at 10:00, after the start of 09:00, so the older one is read and
        // placed in front. Its 08:00 line is dropped, while the one at exactly 09:00 stays: the
        // start is inclusive.
        QCOMPARE(times(PressureLogReader::entries(log, at("2025-03-14T09:00:00Z"))),
                 (QStringList {"2025-03-14T09:00:00Z", "2025-03-14T09:59:00Z", "2025-03-14T10:00:00Z", "2025-03-14T10:01:00Z"}));
        // One second past the last line leaves nothing.
        QVERIFY(PressureLogReader::entries(log, at("2025-03-14T10:01:01Z")).isEmpty());

        // Now the current file begins at 09:30, before the start of 09:45. The older file still
        // holds a line for 09:59, which would appear in the result if that file were read.
        tree.write(QStringLiteral("pressure-log.jsonl"), line("2025-03-14T09:30:00Z") + line("2025-03-14T10:00:00Z"));
        QCOMPARE(times(PressureLogReader::entries(log, at("2025-03-14T09:45:00Z"))), QStringList {"2025-03-14T10:00:00Z"});
    }

    // A clock set back between two lines must not hide what came before it.
    void clockStepBackwards()
    {
        test::FixtureTree tree;
        const QString log = tree.write(QStringLiteral("pressure-log.jsonl"),
                                       line("2025-03-14T10:00:00Z") + line("2025-03-14T10:01:00Z") + line("2025-03-14T08:00:00Z")
                                           + line("2025-03-14T08:01:00Z"));
        tree.write(QStringLiteral("pressure-log.1.jsonl"), line("2025-03-14T09:40:00Z"));
        // The first line, 10:00, is later than the start, so the older file is still needed; going
        // by the earliest time, 08:00, would lose the 09:40 entry. Each line is judged by its own
        // time: the two after the step are left out, but they do not end the search for the
        // earlier ones.
        QCOMPARE(times(PressureLogReader::entries(log, at("2025-03-14T09:00:00Z"))),
                 (QStringList {"2025-03-14T09:40:00Z", "2025-03-14T10:00:00Z", "2025-03-14T10:01:00Z"}));
    }
};

QTEST_GUILESS_MAIN(TestPressureLogReader)
#include "tst_PressureLogReader.moc"
