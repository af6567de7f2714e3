// Reading a full 8 MiB pressure log back to a given date, beside decoding
// every line of the same file, for scale.
#include "PressureLog/PressureLogReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace sprylo;

// Writes a synthetic log into a temporary folder, then times two ways of reading it. Lines are
// built in memory from now backwards, written out oldest first and the file closed before a reader
// opens it. PressureLogReader::entries() is then timed for four start dates, and parseLine() for
// the whole file line by line, each as the mean of ten rounds. The folder goes away with its
// QTemporaryDir.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pressure-log.jsonl"));

    // One line a minute, as the writer leaves it, until the file is 8 MiB.
    const QDateTime end = QDateTime::currentDateTimeUtc();
    QList<QByteArray> lines;
    qsizetype size = 0;
    // The size is checked before each line is added, so the file ends up at 8 MiB or over it by
    // less than one line.
    for (int minute = 0; size < 8 * 1024 * 1024; ++minute) {
        const QByteArray time = end.addSecs(-60 * minute).toString(Qt::ISODate).toLatin1();
        // Minutes 0, 97, 194 and so on carry Warning, so the newest line does too.
        const char* level = minute % 97 == 0 ? "Warning" : "Normal";
        QByteArray line = "{\"compressedBytes\":1073741824,\"diskFreeBytes\":123456789012,\"diskTotalBytes\":500000000000,"
                          "\"level\":\""
            + QByteArray(level)
            + "\",\"pressurePercent\":42.3,\"swapOutsPerSecond\":0,"
              "\"swapUsedBytes\":3221225472,\"time\":\""
            + time
            + "\",\"topApps\":[{\"bytes\":2147483648,"
              "\"name\":\"Firefox\"},{\"bytes\":1073741824,\"name\":\"Visual Studio Code\"},{\"bytes\":536870912,"
              "\"name\":\"Slack\"}],\"topProcess\":\"Firefox\",\"topProcessBytes\":2147483648,\"usedBytes\":9663676416}\n";
        size += line.size();
        // The loop walks back in time, so prepending leaves the oldest line first, the order an
        // appended log has.
        lines.prepend(line);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (const QByteArray& line : lines)
        file.write(line);
    file.close();
    std::printf("pressure log: %lld lines, %.1f MiB, %.1f days\n", (long long)lines.size(), double(size) / 1048576.0,
                double(lines.size()) / 1440.0);

    struct Range {
        const char* name;
        QDateTime since;
    };
    // From a date later than every line to one earlier than every line, so the cost can be seen
    // growing with how far back the reader must go.
    const Range ranges[] = {
        {"tomorrow", end.addDays(1)},
        {"last day", end.addDays(-1)},
        {"last week", end.addDays(-7)},
        {"whole file", QDateTime::fromSecsSinceEpoch(0)},
    };
    constexpr int rounds = 10;
    for (const Range& range : ranges) {
        QElapsedTimer timer;
        timer.start();
        qsizetype count = 0;
        for (int i = 0; i < rounds; ++i)
            count = PressureLogReader::entries(path, range.since).size();
        // Nanoseconds over all rounds become milliseconds for one: 50,000,000 ns in ten rounds
        // prints 5.00 ms. The count is the last round's.
        std::printf("  entries since %-10s  %8.2f ms  (%lld entries)\n", range.name, double(timer.nsecsElapsed()) / rounds / 1e6,
                    (long long)count);
    }

    QElapsedTimer timer;
    timer.start();
    qsizetype decoded = 0;
    for (int i = 0; i < rounds; ++i) {
        QFile all(path);
        if (!all.open(QIODevice::ReadOnly))
            return 1;
        // Reset each round, so the figure printed is for one pass and not for ten.
        decoded = 0;
        // The file ends in a newline, so split() also yields an empty last piece. Only lines that
        // give a value are counted.
        for (const QByteArray& line : all.readAll().split('\n'))
            decoded += PressureLogReader::parseLine(line).has_value();
    }
    std::printf("  decode every line        %8.2f ms  (%lld entries)\n", double(timer.nsecsElapsed()) / rounds / 1e6,
                (long long)decoded);
    return 0;
}
