/*
 * Reports applications whose running process has gained much memory over a long time in a nearly
 * straight line. findings() leads: currentProcesses() splits each history by process, the
 * thresholds and linearRegression() sift the pieces, and what passes is sorted by growth, cut to
 * the limit and worded by finding(). Samples must come in time order, oldest first, as the first
 * and last of a list give its span and growth and nothing here sorts them.
 */
#include "Diagnostics/LeakDetector.h"

#include "Core/ByteFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprylo::LeakDetector {

namespace {

struct Diagnosis {
    QString name;
    uint64_t growthBytes = 0;
    double bytesPerHour = 0;
    double observedInterval = 0;
    double fitQuality = 0;
    uint64_t currentBytes = 0;
    QList<FootprintSample> samples;
};

QString memory(uint64_t bytes)
{
    return ByteFormat::bytes(bytes);
}

// Negative when `to` is the earlier time.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// Puts a diagnosis into words; it tests nothing again and needs at least one sample, since the
// evidence quotes the first. The rate is the slope of the fitted line, not growth divided by
// hours, so the two figures need not agree exactly.
Finding finding(const Diagnosis& d)
{
    const double hours = d.observedInterval / 3600.0;
    const QString growth = memory(d.growthBytes);
    // Converting a double that is negative or too large to uint64_t is undefined in C++, so the
    // rate is held within range at both ends first.
    const double perHour = std::max(0.0, d.bytesPerHour);
    const QString rate = memory(perHour >= double(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max()
                                                                                        : uint64_t(perHour));
    const QString current = memory(d.currentBytes);
    // Rounded for the title and the tiles only: a span of 9360 seconds reads "3 hours" there and
    // "2.6 hours" in the evidence.
    const QString wholeHours = QString::asprintf("%.0f", hours);

    Finding f;
    f.id = QStringLiteral("leak.") + d.name;
    f.category = Finding::Category::memoryLeak;
    // Growth of exactly highGrowthBytes is already high.
    f.severity = d.growthBytes < highGrowthBytes ? Finding::Severity::moderate : Finding::Severity::high;
    f.title = d.name + QStringLiteral(" has grown ") + growth + QStringLiteral(" in ") + wholeHours + QStringLiteral(" hours");
    f.detail = QStringLiteral("Its memory use has climbed steadily at about ") + rate
        + QStringLiteral(" per hour without falling back, which is the signature of a leak rather than normal activity. "
                         "It currently holds ")
        + current
        + QStringLiteral(".\n\nQuitting and reopening it reclaims the memory immediately. If the pattern returns, the app "
                         "itself has the bug. Updating it, or reporting this to its developer, is the real fix.");
    f.measuredBytes = d.growthBytes;
    f.evidence = QString::number(d.samples.size()) + QStringLiteral(" samples over ") + QString::asprintf("%.1f", hours)
        + QStringLiteral(" hours.\nStarted at ") + memory(d.samples.first().bytes) + QStringLiteral(", now ") + current
        + QStringLiteral(".\nStraight-line fit R² = ") + QString::asprintf("%.2f", d.fitQuality)
        + QStringLiteral(" (1.00 would be perfectly linear growth).");
    f.remedy = Finding::Remedy::opening(QStringLiteral("Choose apps to quit"), RemedyPlace::spryloNow,
                                        QStringLiteral("Opened Sprylo Now."));
    f.summary = QStringLiteral("Its memory has climbed steadily without falling back, the pattern of a leak. Quitting and "
                               "reopening it gives the memory back.");
    f.visual = Finding::Visual(QList<Finding::Stat> {
        {QStringLiteral("+") + growth, QStringLiteral("in ") + wholeHours + QStringLiteral(" hours")},
        {rate, QStringLiteral("per hour")},
        {current, QStringLiteral("held now")},
    });
    return f;
}

} // namespace

QList<QList<FootprintSample>> currentProcesses(const QList<FootprintSample>& samples)
{
    QList<QList<FootprintSample>> processes;
    if (samples.isEmpty())
        return processes;
    // Both values are needed: the system reuses pids, and a later process with the same pid has
    // another start.
    const auto sameProcess = [](const FootprintSample& a, const FootprintSample& b) {
        return a.pid == b.pid && a.startTicks == b.startTicks;
    };
    const QDateTime last = samples.last().time;
    // Walks back from the end through the readings that share the last time, then gathers each
    // process's full past. With pid 10 read at 1:00 and pids 10 and 11 at 2:00, the result is one
    // list for 11 with one reading, then one for 10 with two.
    for (auto reading = samples.crbegin(); reading != samples.crend() && reading->time == last; ++reading) {
        // known.first() is valid because each stored list holds at least the reading that started
        // it.
        if (!reading->pid || std::any_of(processes.cbegin(), processes.cend(), [&](const QList<FootprintSample>& known) {
                return sameProcess(known.first(), *reading);
            }))
            continue;
        QList<FootprintSample> own;
        for (const FootprintSample& sample : samples)
            if (sameProcess(sample, *reading))
                own.append(sample);
        processes.append(own);
    }
    return processes;
}

// For 100, 300 and 200 bytes at hours 0, 1 and 2 the means are 1 and 200, sxy is 100 and sxx is 2,
// so the slope is 50 bytes per hour. The squared errors add up to 15000 against a total of 20000,
// which leaves a fit quality of 0.25.
Fit linearRegression(const QList<FootprintSample>& samples)
{
    if (samples.isEmpty())
        return {};
    const QDateTime start = samples.first().time;
    const double n = double(samples.size());
    double meanX = 0;
    double meanY = 0;
    QList<std::pair<double, double>> points;
    points.reserve(samples.size());
    for (const FootprintSample& sample : samples) {
        const double x = secondsBetween(start, sample.time) / 3600.0;
        const double y = double(sample.bytes);
        points.append({x, y});
        meanX += x;
        meanY += y;
    }
    meanX /= n;
    meanY /= n;
    double sxy = 0;
    double sxx = 0;
    for (const auto& [x, y] : points) {
        sxy += (x - meanX) * (y - meanY);
        sxx += (x - meanX) * (x - meanX);
    }
    // Zero when there is one sample or all share one time: no slope exists then, and dividing
    // would give no usable number. The empty fit returned fails the quality test in findings().
    if (!(sxx > 0))
        return {};
    const double slope = sxy / sxx;
    const double intercept = meanY - slope * meanX;
    double ssRes = 0;
    double ssTot = 0;
    for (const auto& [x, y] : points) {
        const double predicted = intercept + slope * x;
        ssRes += (y - predicted) * (y - predicted);
        ssTot += (y - meanY) * (y - meanY);
    }
    // Readings that are all equal have no variation to explain; they get 0 instead of a division
    // by zero.
    const double r2 = ssTot > 0 ? 1.0 - ssRes / ssTot : 0.0;
    return {slope, std::max(0.0, r2)};
}

QList<Finding> findings(const QList<AppFootprintHistory>& histories)
{
    QList<Diagnosis> diagnoses;
    for (const AppFootprintHistory& history : histories) {
        // A name's history strings together every process that bore it: only
        // the readings of one process running now can show it climbing. Of
        // two that do, the name's finding tells of the larger rise.
        std::optional<Diagnosis> found;
        for (const QList<FootprintSample>& samples : currentProcesses(history.samples)) {
            if (samples.size() < minimumSamples)
                continue;
            const double span = secondsBetween(samples.first().time, samples.last().time);
            if (span < minimumSpanSeconds)
                continue;
            // Must stand before the subtraction: the byte counts are unsigned, and a fall would
            // wrap round to an enormous growth.
            if (samples.last().bytes <= samples.first().bytes)
                continue;
            const uint64_t growth = samples.last().bytes - samples.first().bytes;
            if (growth < minimumGrowthBytes)
                continue;
            const Fit fit = linearRegression(samples);
            // Growth between the ends is not enough. Twelve evenly spaced readings that are flat
            // but for one jump halfway fit at about 0.76 and are dropped, as a single large load
            // is not a steady climb.
            if (fit.fitQuality < minimumFitQuality || !(fit.slopePerHour > 0))
                continue;
            if (!found || growth > found->growthBytes)
                found = Diagnosis {history.name, growth, fit.slopePerHour, span, fit.fitQuality, samples.last().bytes, samples};
        }
        if (found)
            diagnoses.append(*found);
    }
    // Stable, so applications with equal growth keep the order of their histories.
    std::stable_sort(diagnoses.begin(), diagnoses.end(),
                     [](const Diagnosis& a, const Diagnosis& b) { return a.growthBytes > b.growthBytes; });
    QList<Finding> found;
    for (const Diagnosis& d : diagnoses.mid(0, maximumFindings))
        found.append(finding(d));
    return found;
}

} // namespace sprylo::LeakDetector
