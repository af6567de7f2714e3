// Cost of the week timeline over a generated week of pressure log: a line a
// minute, a line at every change of level, and one line a second during two
// 20-minute slowdowns a day. Side by side: reading the log alone, the
// detector alone, the whole report (which reads the log once), and a day.
#include "PressureLog/PressureLogReader.h"
#include "Timeline/SlowdownDetector.h"
#include "Timeline/TimelineReport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace sprylo;

namespace {

// Being 64-bit matters: 3 * GiB already exceeds a 32-bit integer.
constexpr qint64 GiB = 1073741824;

// One log record, ended by a newline. The browser's size is written twice, in topApps and as
// topProcessBytes, and the two must agree. The 'f' format keeps the percentage in plain decimals,
// never with an exponent.
QByteArray line(const QDateTime& time, const char* level, double percent, qint64 swap, qint64 browser, qint64 editor)
{
    return "{\"compressedBytes\":1200000000,\"diskFreeBytes\":120000000000,\"diskTotalBytes\":494000000000,"
           "\"level\":\""
        + QByteArray(level) + "\",\"pressurePercent\":" + QByteArray::number(percent, 'f', 1)
        + ",\"swapOutsPerSecond\":0,\"swapUsedBytes\":" + QByteArray::number(swap) + ",\"time\":\""
        + time.toString(Qt::ISODate).toUtf8() + "\",\"topApps\":[{\"bytes\":" + QByteArray::number(browser)
        + ",\"name\":\"Google Chrome\"},{\"bytes\":" + QByteArray::number(editor)
        + ",\"name\":\"Xcode\"},{\"bytes\":900000000,\"name\":\"Slack\"}],\"topProcess\":\"Google Chrome\","
          "\"topProcessBytes\":"
        + QByteArray::number(browser) + ",\"usedBytes\":14000000000}\n";
}

// Returns the number of lines written.
int writeWeek(const QString& path, const QDateTime& end)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    int lines = 0;
    const QDateTime start = end.addDays(-7);
    // The step depends on the state, so it is taken at the end of the body. The end itself is
    // included. Each day gives 2,400 slowdown lines and 1,400 others, so seven days and the
    // closing line make 26,601.
    for (qint64 s = 0; s <= 7 * 86400;) {
        // Seconds since the start's own time of day, not since midnight. With a start at noon,
        // 36000 falls ten hours after noon.
        const qint64 ofDay = s % 86400;
        // Slowdowns at 10:00 and 16:00 for 20 minutes, logged every second.
        const bool slow = (ofDay >= 36000 && ofDay < 37200) || (ofDay >= 57600 && ofDay < 58800);
        // Seconds into the current slowdown, 0 to 1199: an ofDay of 58000 gives 400.
        const qint64 into = slow ? (ofDay >= 57600 ? ofDay - 57600 : ofDay - 36000) : 0;
        // A slowdown spends its first five minutes at Warning and the other fifteen at Critical.
        const char* level = !slow ? "Normal" : into < 300 ? "Warning" : "Critical";
        // A sawtooth in both states. Slow lines climb from 70 to 94.9 and start over every 250
        // seconds, so 260 seconds in gives 71.0. Other lines run from 35 to 44 over ten minutes.
        const double percent = slow ? 70 + double(into % 250) / 10 : 35 + double(s % 600) / 60;
        // Swap grows by 2 MiB a second in a slowdown, so ten minutes in it is 1 GiB plus 1,200
        // MiB. It drops back to 1 GiB afterwards.
        const qint64 swap = slow ? GiB + into * 2 * 1024 * 1024 : GiB;
        // The browser gains 3 MiB a second during a slowdown. Otherwise it creeps up by under 400
        // MB and falls back every hour.
        const qint64 browser = 2 * GiB + (slow ? into * 3 * 1024 * 1024 : (s % 3600) * 100000);
        file.write(line(start.addSecs(s), level, percent, swap, browser, 3 * GiB / 2));
        ++lines;
        s += slow ? 1 : 60;
    }
    return lines;
}

// Mean wall time of one call. There is no warm-up round, so the first call's extra cost is part of
// the mean.
template <typename Work> double millisecondsPerRound(int rounds, Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / rounds / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/pressure-log.jsonl");
    // A fixed date, so each run generates the same log.
    const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
    const int lines = writeWeek(path, now);
    const DateInterval week(now.addDays(-7), now);
    const DateInterval day(now.addDays(-1), now);
    // Reading begins half an hour before the range. For the day that brings in 30 earlier lines.
    // For the week it adds none, as the log begins where the week does.
    const auto since = [](const DateInterval& range) { return range.start.addSecs(-1800); };

    // Read once here and reused below, so the detector and the report can be timed without any
    // file reading.
    const QList<PressureLogEntry> entries = PressureLogReader::entries(path, since(week));
    const TimelineReport check = TimelineReport::build(entries, week, {});
    std::printf("generated week: %d lines, %lld bytes; read back %lld entries\n", lines, qint64(QFile(path).size()),
                qint64(entries.size()));
    std::printf("week report: %lld slowdowns, %lld events, %lld points\n", qint64(check.slowdowns().size()),
                qint64(check.events.size()), qint64(check.points.size()));

    constexpr int rounds = 10;
    // Every timed result is added here, which keeps the work from being optimised away. It also
    // decides the exit status.
    volatile qsizetype sink = 0;
    const double read = millisecondsPerRound(rounds, [&] { sink = sink + PressureLogReader::entries(path, since(week)).size(); });
    const double detect = millisecondsPerRound(rounds, [&] { sink = sink + SlowdownDetector::events(entries).size(); });
    const double build = millisecondsPerRound(rounds,
                                              [&] { sink = sink + TimelineReport::build(entries, week, {}).events.size(); });
    // The log is read again in each round, so this figure covers reading and building together.
    const double whole = millisecondsPerRound(rounds, [&] {
        sink = sink + TimelineReport::build(PressureLogReader::entries(path, since(week)), week, {}).events.size();
    });
    const double wholeDay = millisecondsPerRound(rounds, [&] {
        sink = sink + TimelineReport::build(PressureLogReader::entries(path, since(day)), day, {}).events.size();
    });
    std::printf("read the week's log:              %8.1f ms\n", read);
    std::printf("detector over the week:           %8.1f ms\n", detect);
    std::printf("week report from entries:         %8.1f ms (detector included)\n", build);
    std::printf("week report, reading the log once: %7.1f ms\n", whole);
    std::printf("day report, reading the log once:  %7.1f ms\n", wholeDay);
    // A sum of zero means no round produced any entry or event, and the run then counts as failed.
    return sink == 0 ? 1 : 0;
}
