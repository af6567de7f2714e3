/*
 * Turns counts and rates into text. Memory and disk sizes share one routine that climbs a table of
 * units, while capacities and rounded rates pick between two units themselves. Some results use
 * the locale's number format, others plain digits.
 */
#include "Core/ByteFormat.h"

#include "Core/Clamped.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace sprylo::ByteFormat {

namespace {

const QChar noBreakSpace(0x00A0);

// A number with at most `decimals` fraction digits, trailing zeros dropped.
QString number(double value, int decimals)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    // Without a decimal point the zeros are significant, so "500" stays whole, while "1.50"
    // becomes "1.5" and "2.00" becomes "2".
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

struct Unit {
    const char* name;
    int decimals;
};

// Adaptive formatting over a run of units, the first being the smallest allowed.
QString adaptive(uint64_t count, double base, int firstPower, const Unit* units, int unitCount)
{
    const double value = double(clampedToSigned(count));
    int index = 0;
    // Scaling starts at the smallest unit allowed, so half a mebibyte reads "0.5 MiB" rather than
    // moving to a smaller unit.
    double scaled = value / std::pow(base, firstPower);
    while (index + 1 < unitCount && scaled >= base) {
        scaled /= base;
        ++index;
    }
    // A value that rounds up to the next unit is shown in it ("1 GB", not "1,024 MB").
    const double factor = std::pow(10.0, units[index].decimals);
    // The test rounds to the digits the current unit shows: 999,950 bytes are 999.95 KB, which
    // would print as 1,000 KB with no decimals, so they become "1 MB".
    if (index + 1 < unitCount && std::round(scaled * factor) / factor >= base) {
        scaled /= base;
        ++index;
    }
    return number(scaled, units[index].decimals) + QLatin1Char(' ') + QLatin1String(units[index].name);
}

double roundHalfAway(double x)
{
    return std::round(x);
} // std::round rounds halves away from zero

} // namespace

QString bytes(uint64_t count)
{
    static const Unit units[] = {{"MiB", 1}, {"GiB", 2}};
    return adaptive(count, 1024.0, 2, units, 2);
}

QString diskBytes(uint64_t count)
{
    static const Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}};
    return adaptive(count, 1000.0, 1, units, 4);
}

QString diskCapacity(uint64_t count)
{
    const double gigabytes = double(count) / 1e9;
    if (gigabytes >= 1000.0)
        return number(gigabytes / 1000.0, 1) + noBreakSpace + QStringLiteral("TB");
    return QString::number(qint64(roundHalfAway(gigabytes))) + noBreakSpace + QStringLiteral("GB");
}

QString memory(uint64_t used, uint64_t total)
{
    constexpr double gib = 1073741824.0;
    return number(double(used) / gib, 1) + QStringLiteral(" of ") + number(double(total) / gib, 1) + noBreakSpace
        + QStringLiteral("GiB");
}

QString throughput(double bytesPerSecond)
{
    // NaN fails the comparison and becomes 0 here; infinity passes it and is zeroed by the next
    // test.
    double rate = bytesPerSecond > 0 ? bytesPerSecond : 0;
    if (!std::isfinite(rate))
        rate = 0;
    // As a double this limit rounds up to 2^63, so the `>=` below catches every rate whose cast to
    // int64_t would overflow.
    const double maxSigned = double(std::numeric_limits<int64_t>::max());
    const uint64_t whole = rate >= maxSigned ? uint64_t(std::numeric_limits<int64_t>::max()) : uint64_t(int64_t(rate));
    return diskBytes(whole) + QStringLiteral("/s");
}

QString roundedThroughput(double bytesPerSecond)
{
    // NaN is tested by name because it would pass every comparison below and reach the integer
    // cast.
    if (std::isnan(bytesPerSecond) || bytesPerSecond < 0)
        return QStringLiteral("under 1 MB/s");
    const double megabytes = bytesPerSecond / 1e6;
    if (megabytes >= 1000.0)
        return QString::number(qint64(roundHalfAway(megabytes / 1000.0))) + QStringLiteral(" GB/s");
    if (megabytes < 1.0)
        return QStringLiteral("under 1 MB/s");
    return QString::number(qint64(roundHalfAway(megabytes))) + QStringLiteral(" MB/s");
}

} // namespace sprylo::ByteFormat
