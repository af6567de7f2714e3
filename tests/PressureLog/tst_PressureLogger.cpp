/*
 * Feeds made-up memory snapshots to a pressure logger in a throwaway home folder and checks the
 * file of JSON lines it leaves there. The tests cover when a snapshot earns a line, what the line
 * holds, how the file rotates, and what happens when something unusable stands in its place. Those
 * that touch the file share one order: home, logger, any prepared files, record, waitForWrites,
 * and only then a look at the disk. Several also read the result back through PressureLogReader,
 * so that writer and reader are held to the same format.
 */
#include "PressureLog/PressureLogger.h"

#include "Core/Log.h"
#include "PressureLog/PressureLogReader.h"

#include "LoggedProblems.h"
#include "ScriptedSampler.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QJsonDocument>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// The 700 ms matter: written times carry whole seconds, so this instant must appear as 09:26:53
// and not be rounded up to 09:26:54.
const QDateTime start(QDate(2025, 3, 14), QTime(9, 26, 53, 700), Qt::UTC);

// The offset may be a fraction or negative. 59.9 becomes 59,900 ms after the start, just short of
// a full minute, and -120 lies two minutes before it.
MemorySnapshot snapshotAt(double seconds, PressureLevel level = PressureLevel::normal)
{
    MemorySnapshot s;
    s.timestamp = start.addMSecs(qint64(seconds * 1000));
    s.pressureLevel = level;
    return s;
}

using test::processGroup;

// A file that ends in a line break splits into one empty piece too many, which is dropped; a last
// line without its break still counts. A file that cannot be opened gives an empty list, so a
// missing log shows up as 0 lines.
QList<QByteArray> lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> result = file.readAll().split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// A logger whose disk figures are fixed, so that the expected lines do not depend on the machine
// the test runs on. The first number is the total and the second the free space; std::nullopt
// stands for a disk that could not be measured.
struct Logger : PressureLogger {
    Logger(std::optional<VolumeCapacity> disk = VolumeCapacity {500'000'000'000, 40'000'000'000})
    {
        // The capture is by value because the function is still called after the constructor's
        // parameter is gone.
        setVolumeCapacity([disk] { return disk; });
    }
};

} // namespace

class TestPressureLogger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Offsets are seconds from the start and pair up with the levels by position, so both lists of
    // a row need the same length.
    void whenALineIsWritten_data()
    {
        QTest::addColumn<QList<double>>("offsets");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<int>("expectedLines");
        const int n = int(PressureLevel::normal), w = int(PressureLevel::warning);
        QTest::newRow("first snapshot") << QList<double> {0} << QList<int> {n} << 1;
        QTest::newRow("59.9 s later") << QList<double> {0, 59.9} << QList<int> {n, n} << 1;
        QTest::newRow("60 s later") << QList<double> {0, 60} << QList<int> {n, n} << 2;
        // 121 snapshots at 0 to 120 s give lines at 0, 60 and 120 s only.
        QTest::newRow("every second for two minutes") << [] {
            QList<double> t;
            for (int i = 0; i <= 120; ++i)
                t << i;
            return t;
        }() << QList<int>(121, n) << 3;
        // A changed level is written without waiting for the minute, in both directions: normal,
        // warning, normal gives three lines within two seconds.
        QTest::newRow("level change at once") << QList<double> {0, 1, 2} << QList<int> {n, w, n} << 3;
        // The change at 30 s writes the second line and restarts the interval. 89 s is then only
        // 59 s later and writes nothing, though it is more than a minute after the first line.
        QTest::newRow("interval counts from the last line") << QList<double> {0, 30, 40, 89} << QList<int> {n, w, w, w} << 2;
        // A snapshot from before the last line is written at once and becomes the new base, so
        // -3599, one second later, is not. Otherwise the log would stay silent until the clock had
        // caught up the hour.
        QTest::newRow("clock set back an hour") << QList<double> {0, -3600, -3599} << QList<int> {n, n, n} << 2;
    }
    void whenALineIsWritten()
    {
        QFETCH(QList<double>, offsets);
        QFETCH(QList<int>, levels);
        QFETCH(int, expectedLines);
        // The home is declared before the logger, so it is in place when the logger is made and is
        // destroyed after it.
        test::TestHome home;
        Logger logger;
        for (qsizetype i = 0; i < offsets.size(); ++i)
            logger.record(snapshotAt(offsets[i], PressureLevel(levels[i])), {}, {});
        logger.waitForWrites();
        QCOMPARE(lines(logger.filePath()).size(), expectedLines);
    }

    // Compares the whole line byte for byte, so a renamed key, a new one or another number format
    // fails here. The keys stand in alphabetical order because QJsonObject keeps them sorted.
    void lineLayout()
    {
        test::TestHome home;
        Logger logger;
        QCOMPARE(logger.filePath(), home.spryloDir() + QStringLiteral("/pressure-log.jsonl"));
        MemorySnapshot s = snapshotAt(0, PressureLevel::critical);
        s.appMemoryBytes = 6;
        s.wiredBytes = 2;
        s.compressedBytes = 1;
        // 3 GiB is beyond the range of a signed 32-bit integer and must still come out as a plain
        // whole number.
        s.swapUsedBytes = 3221225472;
        s.pressurePercent = 42.25;
        MemoryActivity activity;
        activity.swapOutsPerSecond = 12.34;
        // Five groups go in, but only the first three may appear in topApps; the first one also
        // fills topProcess and topProcessBytes.
        logger.record(s, activity,
                      {processGroup("Firefox", 2147483648), processGroup("Code", 900), processGroup("Node.js", 800),
                       processGroup("Slack", 700), processGroup("Zoom", 600)});
        logger.waitForWrites();
        // usedBytes is the sum of application, wired and compressed memory: 6 + 2 + 1 = 9. The
        // rates are cut to one decimal, 42.25 to 42.3 and 12.34 to 12.3. Groups that were given no
        // process id are written without a pid.
        QCOMPARE(lines(logger.filePath()),
                 QList<QByteArray> {"{\"compressedBytes\":1,\"diskFreeBytes\":40000000000,\"diskTotalBytes\":500000000000,"
                                    "\"level\":\"Critical\",\"pressurePercent\":42.3,\"swapOutsPerSecond\":12.3,"
                                    "\"swapUsedBytes\":3221225472,\"time\":\"2025-03-14T09:26:53Z\","
                                    "\"topApps\":[{\"bytes\":2147483648,\"name\":\"Firefox\"},{\"bytes\":900,\"name\":\"Code\"},"
                                    "{\"bytes\":800,\"name\":\"Node.js\"}],\"topProcess\":\"Firefox\","
                                    "\"topProcessBytes\":2147483648,\"usedBytes\":9}"});
    }

    // Each application is logged with the process it stood for, so that
    // growth can be told of one process; gathered processes without an
    // application also with that one process's own footprint.
    void theProcessOfEachGroupIsLogged()
    {
        test::TestHome home;
        Logger logger;
        ProcessGroup code = processGroup("Code", 3 * 1024 * 1024);
        code.id = 4100;
        code.startTicks = 900;
        code.isApplication = true;
        code.members = {{4100, 1, "code", 2 * 1024 * 1024}, {4133, 4100, "code", 1024 * 1024}};
        // Not marked as an application, so its line also carries processBytes: the 3 MiB of member
        // 40002, whose id the group bears, beside the 5 MiB of the whole group.
        ProcessGroup compilers = processGroup("cc1plus", 5 * 1024 * 1024);
        compilers.id = 40002;
        compilers.startTicks = 52002;
        compilers.members = {{40002, 3900, "cc1plus", 3 * 1024 * 1024}, {40117, 3900, "cc1plus", 2 * 1024 * 1024}};
        // With neither a start nor members, its entry leaves out startTicks and processBytes
        // instead of writing zeros.
        ProcessGroup gone = processGroup("sleep", 1024); // its start could not be read
        gone.id = 7000;
        // The groups are logged in the order they are handed over, not by size: Code with 3 MiB
        // stays ahead of cc1plus with 5 MiB.
        logger.record(snapshotAt(0), {}, {code, compilers, gone});
        logger.waitForWrites();
        QVERIFY(lines(logger.filePath())
                    .value(0)
                    .contains("\"topApps\":[{\"bytes\":3145728,\"name\":\"Code\",\"pid\":4100,\"startTicks\":900},"
                              "{\"bytes\":5242880,\"name\":\"cc1plus\",\"pid\":40002,\"processBytes\":3145728,\"startTicks\":52002},"
                              "{\"bytes\":1024,\"name\":\"sleep\",\"pid\":7000}]"));
        // Reading begins a second early because the written time has lost its 700 ms and so lies
        // before the start itself.
        const auto entries = PressureLogReader::entries(logger.filePath(), start.addSecs(-1));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().topApps,
                 (QList<PressureLogEntry::App> {{"Code", 3 * 1024 * 1024, 4100, 900},
                                                {"cc1plus", 5 * 1024 * 1024, 40002, 52002, 3 * 1024 * 1024},
                                                {"sleep", 1024, 7000}}));
    }

    void roundsPercentToOneDecimal_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("written");
        // 42.25 is exact in binary, so this is a true tie: 422.5 tenths go up to 423. Rounding
        // ties to the even digit would give 42.2.
        QTest::newRow("half up") << 42.25 << 42.3;
        QTest::newRow("down") << 42.24 << 42.2;
        QTest::newRow("whole") << 100.0 << 100.0;
    }
    void roundsPercentToOneDecimal()
    {
        QFETCH(double, percent);
        QFETCH(double, written);
        MemorySnapshot s = snapshotAt(0);
        s.pressurePercent = percent;
        // line() builds the JSON object without a logger or a file, which is why no test home is
        // needed here.
        QCOMPARE(PressureLogger::line(s, {}, {}, std::nullopt).value("pressurePercent").toDouble(), written);
    }

    // A line without applications or disk figures reads back without them.
    void emptyTopListAndNoDisk()
    {
        test::TestHome home;
        Logger logger(std::nullopt);
        logger.record(snapshotAt(0), {}, {});
        logger.waitForWrites();
        // value(0) gives an empty text when no line was written, so the checks below fail instead
        // of reading past the end of the list.
        const QByteArray text = lines(logger.filePath()).value(0);
        // The application keys stay in the line with empty values, whereas the disk keys are left
        // out altogether.
        QVERIFY(text.contains("\"topApps\":[],\"topProcess\":\"\",\"topProcessBytes\":0"));
        QVERIFY(!text.contains("disk"));
        const auto entries = PressureLogReader::entries(logger.filePath(), start.addSecs(-1));
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().topApps.isEmpty());
        QCOMPARE(entries.first().disk, std::nullopt);
        QCOMPARE(entries.first().time, QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC));
    }

    // A file of exactly 8 MiB stays; one byte more and the next line moves
    // it to the single older generation and starts a fresh file.
    void rotation()
    {
        test::TestHome home;
        RecentLog::install();
        Logger logger;
        const QString older = home.spryloDir() + QStringLiteral("/pressure-log.1.jsonl");
        home.write(".local/share/Sprylo/pressure-log.1.jsonl", "old generation\n");
        // One byte less than the limit plus the line break makes the file exactly as long as the
        // limit.
        const QString path = home.write(".local/share/Sprylo/pressure-log.jsonl",
                                        QByteArray(PressureLogger::rotationBytes - 1, 'x') + '\n');

        // The size is checked before the append, so this line still goes into the full file and
        // carries it over the limit. The older generation must be untouched at this point.
        logger.record(snapshotAt(0), {}, {});
        logger.waitForWrites();
        QVERIFY(QFileInfo(path).size() > PressureLogger::rotationBytes);
        QCOMPARE(lines(older), QList<QByteArray> {"old generation"});

        // Has to be set up before the record that triggers the message; Qt Test also fails the
        // function if the message never comes.
        QTest::ignoreMessage(QtInfoMsg, "Rotated pressure log");
        // 60 s after the first line, as an earlier snapshot of the same level would write nothing
        // and so rotate nothing.
        logger.record(snapshotAt(60), {}, {});
        logger.waitForWrites();
        QCOMPARE(lines(path).size(), 1);
        QVERIFY(lines(path).first().contains("09:27:53Z"));
        // The older file now holds the full log plus the first line. That line is as long as the
        // one in the fresh file, since only digits of the time differ, so the fresh file's size
        // can stand for it.
        QCOMPARE(QFileInfo(older).size(), PressureLogger::rotationBytes + QFileInfo(path).size());
    }

    // A log the user may not write is kept aside whole, said once, and the
    // log goes on beside it rather than being off for the session.
    void logThatMayNotBeWrittenIsKeptAside()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not stop root");
        test::TestHome home;
        const test::LoggedProblems logged;
        Logger logger;
        const QString path = logger.filePath();
        const QByteArray history = "{\"time\":\"2025-03-13T08:00:00Z\"}\n";
        home.write(".local/share/Sprylo/pressure-log.jsonl", history);
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        logger.record(snapshotAt(0), {}, {});
        logger.record(snapshotAt(60), {}, {});
        logger.waitForWrites();
        // Both readings are in the new file and the earlier history is not mixed in with them.
        QCOMPARE(lines(path).size(), 2);
        const QStringList aside = QDir(home.spryloDir()).entryList({QStringLiteral("pressure-log.jsonl.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(lines(home.spryloDir() + QLatin1Char('/') + aside.first()), QList<QByteArray> {history.trimmed()});
        // One message for two records: the second finds the fresh file writable and has nothing to
        // report.
        QCOMPARE(test::LoggedProblems::of(QStringLiteral("ProgramFile")).filter(path).size(), 1);
        QVERIFY(test::LoggedProblems::of(QStringLiteral("PressureLogger")).isEmpty());
    }

    // A folder in the older generation's place would stop every rotation and
    // let the log grow without end: it is kept aside at the next rotation.
    void folderInTheOlderGenerationsPlaceIsKeptAside()
    {
        test::TestHome home;
        Logger logger;
        const QString path = logger.filePath();
        const QString older = PressureLogReader::olderGenerationPath(path);
        // Writing a file below that path makes the older generation's name a folder, which a plain
        // rename of the log cannot replace.
        home.write(".local/share/Sprylo/pressure-log.1.jsonl/notes.txt", "the user's own notes");
        // One byte over the limit, so the very first record has to rotate.
        home.write(".local/share/Sprylo/pressure-log.jsonl", QByteArray(PressureLogger::rotationBytes + 1, '\n'));
        QTest::ignoreMessage(QtInfoMsg, "Rotated pressure log");
        logger.record(snapshotAt(0), {}, {});
        logger.waitForWrites();
        QCOMPARE(lines(path).size(), 1);
        QCOMPARE(QFileInfo(older).size(), PressureLogger::rotationBytes + 1);
        const QStringList aside = QDir(home.spryloDir()).entryList({QStringLiteral("pressure-log.1.jsonl.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile notes(home.spryloDir() + QLatin1Char('/') + aside.first() + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("the user's own notes"));
    }

    // Nothing is appended through a link (to a file outside, to a device, or
    // dangling, which would make its target appear), nor into a FIFO: what
    // is in the log's place is set aside and the log starts afresh.
    void somethingElseInTheLogsPlaceIsSetAside_data() { test::SpecialFiles::addRows(); }
    void somethingElseInTheLogsPlaceIsSetAside()
    {
        QFETCH(int, kind);
        test::TestHome home;
        Logger logger;
        const QString path = logger.filePath();
        const QString outside = home.write("outside.log", "the user's own log\n");
        const QString target = home.path() + QStringLiteral("/appears.log");
        // The dangling link points to a file that does not exist; the other kinds are given the
        // existing outside file.
        QVERIFY(test::SpecialFiles::place(kind, path, kind == test::SpecialFiles::danglingLink ? target : outside));
        logger.record(snapshotAt(0), {}, {});
        logger.record(snapshotAt(60), {}, {});
        logger.waitForWrites();
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(lines(path).size(), 2);
        QCOMPARE(lines(outside), QList<QByteArray> {"the user's own log"});
        // Opening a dangling link for writing with creation allowed would have made this file.
        QVERIFY(!QFileInfo::exists(target));
        // QDir::System is needed because dangling links, FIFOs and device files are otherwise left
        // out of the listing. A single match shows that the second record did not set the fresh
        // log aside again.
        QCOMPARE(QDir(home.spryloDir())
                     .entryList({QStringLiteral("pressure-log.jsonl.unreadable-*")}, QDir::AllEntries | QDir::System)
                     .size(),
                 1);
        QCOMPARE(PressureLogReader::entries(path, start.addSecs(-1)).size(), 2);
    }

    // A line cut short (a crash or a full disk in the middle of an append)
    // does not swallow the next reading: the next line starts on a line of its own.
    void aLineCutShortDoesNotSwallowTheNext()
    {
        test::TestHome home;
        Logger logger;
        const QString path = logger.filePath();
        const QByteArray whole
            = QJsonDocument(PressureLogger::line(snapshotAt(-120), {}, {}, std::nullopt)).toJson(QJsonDocument::Compact);
        // One complete line, then the first half of another with no line break after it, as an
        // interrupted append leaves it.
        home.write(".local/share/Sprylo/pressure-log.jsonl", whole + '\n' + whole.left(whole.size() / 2));
        logger.record(snapshotAt(0, PressureLevel::critical), {}, {});
        logger.waitForWrites();
        // The complete line, the torn half and the new reading. The reader then skips the half,
        // which leaves two entries, and the critical level tells the new one from the old.
        QCOMPARE(lines(path).size(), 3);
        const QList<PressureLogEntry> read = PressureLogReader::entries(path, start.addSecs(-3600));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.last().level, PressureLevel::critical);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPressureLogger)
#include "tst_PressureLogger.moc"
