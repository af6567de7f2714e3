/*
 * Reads the pressure log back into entries from a given time on, oldest first. entries() takes the
 * current file and then the older generation, and stops early when a file already reaches back
 * past that time. Within a file the scan runs from the end, and quickTime() lets it drop old lines
 * without decoding their JSON. Lines that remain go through parseLine(), where a missing required
 * member or a wrong type discards the line and not the file. Both ways to a line's time end in
 * parseTime(), so they agree on what a valid time is.
 */
#include "PressureLog/PressureLogReader.h"

#include "Core/JsonValues.h"
#include "Platform/RegularFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string_view>

namespace sprylo::PressureLogReader {

namespace {

// A generation is moved aside past 8 MiB; one far larger is not the log.
constexpr qint64 largestGeneration = 64 * 1024 * 1024;

// Signs and blanks are refused too, as -1. The caller must have checked that the range lies inside
// the text; parseTime() does so by its length test.
int digits(QByteArrayView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count to the year before, so the leap day falls at the end of the
    // shifted year.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969, so era 4, yoe 369 and doe 134685 + 92 - 3 + 306 = 135080. Then
    // 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, or the index leaves the table.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// An optional member: absent or null is fine (nullopt inside), a wrong type
// makes the whole line unreadable (outer nullopt).
template <typename T, typename Convert>
std::optional<std::optional<T>> optionalMember(const QJsonObject& object, const char* key, Convert convert)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    std::optional<T> converted = convert(value);
    if (!converted)
        return std::nullopt;
    return converted;
}

std::optional<QString> stringValue(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> doubleValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QList<PressureLogEntry::App>> appsValue(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<PressureLogEntry::App> apps;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject app = element.toObject();
        auto name = stringValue(app.value(QLatin1String("name")));
        auto bytes = jsonUnsigned(app.value(QLatin1String("bytes")));
        // One bad element rejects the whole list, and through optionalMember() the whole line.
        if (!name || !bytes)
            return std::nullopt;
        PressureLogEntry::App read {*name, *bytes};
        // Which process it was: only in lines written since it is logged, and
        // a figure that cannot be read leaves the line as an older one.
        if (const auto pid = jsonUnsigned(app.value(QLatin1String("pid"))); pid && *pid > 0 && *pid <= INT32_MAX) {
            // The start time is read only along with a valid pid, as it means nothing without one.
            read.pid = int32_t(*pid);
            read.startTicks = jsonUnsigned(app.value(QLatin1String("startTicks")));
        }
        read.processBytes = jsonUnsigned(app.value(QLatin1String("processBytes")));
        apps.append(read);
    }
    return apps;
}

// The time of a line without decoding it, when the line has exactly one
// "time" member written the way the writer writes it.
std::optional<qint64> quickTime(QByteArrayView line)
{
    static constexpr std::string_view key("\"time\":\"");
    const std::string_view text(line.data(), size_t(line.size()));
    const size_t at = text.find(key);
    // A second match leaves it open which member is the line's time, so the full parser decides.
    // Text inside a JSON string cannot match, because its quotes are escaped.
    if (at == std::string_view::npos || text.find(key, at + 1) != std::string_view::npos)
        return std::nullopt;
    const size_t start = at + key.size();
    const size_t end = text.find('"', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return parseTime(line.sliced(qsizetype(start), qsizetype(end - start)));
}

struct FileResult {
    QList<PressureLogEntry> entries; // newest first
    bool reachesBack = false;        // its earliest dated line is older than `since`
};

// Goes through a whole file from its end. Lines older than `since` are
// skipped rather than ending the scan, so a clock that stepped backwards
// cannot hide newer lines written before it.
FileResult parseNewestFirst(const QByteArray& bytes, qint64 sinceMs)
{
    FileResult result;
    std::optional<qint64> earliest;
    qsizetype end = bytes.size();
    while (end > 0) {
        // For "a", newline, "b", newline, the first round finds the empty piece after the last
        // newline, the next "b", then "a". Setting end to the newline's own index keeps that
        // newline out of the next search and the next line.
        const qsizetype newline = bytes.lastIndexOf('\n', end - 1);
        const qsizetype start = newline + 1;
        const QByteArrayView line(bytes.constData() + start, end - start);
        end = newline < 0 ? 0 : newline;
        if (line.isEmpty())
            continue;
        // Only an old time is settled here. A recent one, or one not found, goes on to
        // parseLine(), so each returned entry has been decoded in full.
        if (auto seconds = quickTime(line); seconds && *seconds * 1000 < sinceMs) {
            earliest = *seconds;
            continue;
        }
        auto entry = parseLine(line);
        if (!entry)
            continue;
        // Overwritten at each dated line, so after the loop it holds the time of the one nearest
        // the start of the file, skipped lines included.
        earliest = entry->time.toSecsSinceEpoch();
        if (entry->time.toMSecsSinceEpoch() < sinceMs)
            continue;
        result.entries.append(std::move(*entry));
    }
    result.reachesBack = earliest && *earliest * 1000 < sinceMs;
    return result;
}

} // namespace

std::optional<qint64> parseTime(QByteArrayView text)
{
    // yyyy-MM-ddTHH:mm:ss then Z or ±HH:mm
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // The length test above makes these fixed positions valid to read.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // A -1 from digits() fails these range checks. The month is tested before daysInMonth() uses
    // it as an index.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    qint64 offset = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return std::nullopt;
    } else {
        const char sign = text[19];
        const int oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if ((sign != '+' && sign != '-') || text[22] != ':' || oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // Local time is ahead of UTC for '+', so the offset is subtracted below:
        // 2024-03-01T01:00:00+02:00 is 2024-02-29T23:00:00Z.
        offset = (sign == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    }
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::optional<PressureLogEntry> parseLine(QByteArrayView line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto time = stringValue(object.value(QLatin1String("time")));
    const auto level = stringValue(object.value(QLatin1String("level")));
    const auto percent = doubleValue(object.value(QLatin1String("pressurePercent")));
    const auto swapUsed = jsonUnsigned(object.value(QLatin1String("swapUsedBytes")));
    const auto topProcess = optionalMember<QString>(object, "topProcess", stringValue);
    const auto topProcessBytes = optionalMember<uint64_t>(object, "topProcessBytes", jsonUnsigned);
    const auto topApps = optionalMember<QList<PressureLogEntry::App>>(object, "topApps", appsValue);
    const auto diskFree = optionalMember<uint64_t>(object, "diskFreeBytes", jsonUnsigned);
    const auto diskTotal = optionalMember<uint64_t>(object, "diskTotalBytes", jsonUnsigned);
    // For the optional members this tests the outer optional, which is empty only for a wrong
    // type; an absent member passes and is handled below.
    if (!time || !level || !percent || !swapUsed || !topProcess || !topProcessBytes || !topApps || !diskFree || !diskTotal)
        return std::nullopt;

    const auto seconds = parseTime(QByteArrayView(time->toUtf8()));
    const auto parsedLevel = pressureLevelFromLabel(*level);
    if (!seconds || !parsedLevel)
        return std::nullopt;

    PressureLogEntry entry;
    entry.time = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    entry.level = *parsedLevel;
    entry.pressurePercent = *percent;
    entry.swapUsedBytes = *swapUsed;
    entry.topApps = topApps->value_or(QList<PressureLogEntry::App>());
    // Lines that name a single topProcess instead of a list become a list of one, with pid 0 and,
    // when its size is absent, 0 bytes.
    if (entry.topApps.isEmpty() && *topProcess && !(*topProcess)->isEmpty())
        entry.topApps.append({**topProcess, topProcessBytes->value_or(0)});
    // Both figures are needed, and a total of 0 counts as no disk reading.
    if (*diskFree && *diskTotal && **diskTotal != 0)
        entry.disk = VolumeCapacity {**diskTotal, **diskFree};
    return entry;
}

QString olderGenerationPath(const QString& logFile)
{
    const qsizetype slash = logFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = logFile.lastIndexOf(QLatin1Char('.'));
    // "/a/log.jsonl" gives "/a/log.1.jsonl". A dot in a directory name or at the start of the file
    // name is no suffix, so "/a/.log" gives "/a/.log.1.jsonl".
    const QString stem = dot > slash + 1 ? logFile.left(dot) : logFile;
    return stem + QStringLiteral(".1.jsonl");
}

QList<PressureLogEntry> entries(const QString& logFile, const QDateTime& since)
{
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    QList<PressureLogEntry> result;
    for (const QString& path : {logFile, olderGenerationPath(logFile)}) {
        // The program's own file: a link or a FIFO in its place is not read.
        const auto bytes = RegularFile::bytes(path, largestGeneration, RegularFile::Links::refuse);
        if (!bytes)
            continue;
        FileResult parsed = parseNewestFirst(*bytes, sinceMs);
        result.append(std::move(parsed.entries));
        // The current file already starts before since, so the older generation is not read.
        if (parsed.reachesBack)
            break;
    }
    // Each file was gathered newest first, and a clock set back can leave times out of order
    // within it, so reversing would not be enough.
    std::stable_sort(result.begin(), result.end(),
                     [](const PressureLogEntry& a, const PressureLogEntry& b) { return a.time < b.time; });
    return result;
}

} // namespace sprylo::PressureLogReader
