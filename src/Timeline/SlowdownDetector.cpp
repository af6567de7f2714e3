#include "Timeline/SlowdownDetector.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <vector>

namespace sprylo::SlowdownDetector {

namespace {

// Times are compared in milliseconds since 1970.
using Millis = qint64;
constexpr Millis ms(double seconds)
{
    return Millis(seconds * 1000.0);
}

struct Range {
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last
};

struct MillisInterval {
    Millis start = 0;
    Millis end = 0;
};

std::vector<Millis> timesOf(const QList<PressureLogEntry>& entries)
{
    std::vector<Millis> times;
    times.reserve(size_t(entries.size()));
    for (const PressureLogEntry& entry : entries)
        times.push_back(entry.time.toMSecsSinceEpoch());
    return times;
}

std::vector<Range> segmentRanges(const std::vector<Millis>& times)
{
    std::vector<Range> ranges;
    for (size_t i = 0; i < times.size(); ++i) {
        if (ranges.empty() || times[i] - times[i - 1] > ms(segmentGapSeconds))
            ranges.push_back({qsizetype(i), qsizetype(i)});
        ranges.back().end = qsizetype(i) + 1;
    }
    return ranges;
}

QDateTime dateOf(Millis time)
{
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
}

std::vector<MillisInterval> mergedMillis(std::vector<MillisInterval> intervals)
{
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const MillisInterval& a, const MillisInterval& b) { return a.start < b.start; });
    std::vector<MillisInterval> result;
    for (const MillisInterval& interval : intervals) {
        if (!result.empty() && interval.start - result.back().end <= ms(joinGapSeconds))
            result.back().end = std::max(result.back().end, interval.end);
        else
            result.push_back(interval);
    }
    return result;
}

// The lowest value in a window that slides forward over indices; on equal
// values the later index is the low one.
template <typename Value> class SlidingLow {
public:
    explicit SlidingLow(const Value& values)
        : m_values(values)
    {
    }
    void push(size_t index)
    {
        while (!m_window.empty() && m_values[m_window.back()] >= m_values[index])
            m_window.pop_back();
        m_window.push_back(index);
    }
    template <typename Outside> size_t low(Outside outside)
    {
        while (outside(m_window.front()))
            m_window.pop_front();
        return m_window.front();
    }
    void clear() { m_window.clear(); }

private:
    const Value& m_values;
    std::deque<size_t> m_window;
};

// Swap storms of one stretch: 1 GiB more swap in use than at the lowest
// point of the last 900 s.
void swapStorms(const std::vector<Millis>& times, const std::vector<uint64_t>& swap, Range segment, std::vector<MillisInterval>& out)
{
    SlidingLow<std::vector<uint64_t>> window(swap);
    for (size_t i = size_t(segment.begin); i < size_t(segment.end); ++i) {
        window.push(i);
        const size_t low = window.low([&](size_t j) { return times[i] - times[j] > ms(swapStormWindowSeconds); });
        if (swap[i] >= swap[low] && swap[i] - swap[low] >= swapStormBytes)
            out.push_back({times[low], times[i]});
    }
}

qsizetype firstAtOrAfter(const std::vector<Millis>& times, Millis time)
{
    return std::lower_bound(times.begin(), times.end(), time) - times.begin();
}

qsizetype firstAfter(const std::vector<Millis>& times, Millis time)
{
    return std::upper_bound(times.begin(), times.end(), time) - times.begin();
}

// Growth is told of one process: an application's main process (with its
// helpers), or one process without an application, never of a name that many
// short-lived processes share (a compiler's runs) nor of a pid used again.
// Lines written before the process was logged know only the name.
bool sameProcess(const PressureLogEntry::App& a, const PressureLogEntry::App& b)
{
    return a.name == b.name && a.pid == b.pid && a.startTicks == b.startTicks;
}

// The footprint its growth is judged by: the process's own where the group
// gathers several processes without an application.
uint64_t processFootprint(const PressureLogEntry::App& app)
{
    return app.processBytes.value_or(app.bytes);
}

const PressureLogEntry::App* sameProcessIn(const PressureLogEntry& entry, const PressureLogEntry::App& process)
{
    for (const PressureLogEntry::App& app : entry.topApps) {
        if (sameProcess(app, process))
            return &app;
    }
    return nullptr;
}

std::optional<Slowdown::Culprit> culprit(MillisInterval during, Range inside, const QList<PressureLogEntry>& entries,
                                         const std::vector<Millis>& times)
{
    const PressureLogEntry::App* top = nullptr;
    for (qsizetype i = inside.begin; i < inside.end; ++i) {
        const auto& apps = entries.at(i).topApps;
        if (!apps.isEmpty() && (!top || apps.first().bytes > top->bytes))
            top = &apps.first();
    }
    if (!top)
        return std::nullopt;
    Slowdown::Culprit result {top->name, top->bytes, std::nullopt};
    // How much that process grew lately.
    const uint64_t now = processFootprint(*top);
    std::optional<uint64_t> lowest;
    const qsizetype end = firstAfter(times, during.end);
    for (qsizetype i = firstAtOrAfter(times, during.start - ms(lookBackSeconds)); i < end; ++i) {
        if (const auto* app = sameProcessIn(entries.at(i), *top))
            lowest = std::min(lowest.value_or(processFootprint(*app)), processFootprint(*app));
    }
    if (lowest && *lowest < now && now - *lowest >= culpritGrowthBytes)
        result.recentGrowthBytes = now - *lowest;
    return result;
}

Slowdown slowdown(MillisInterval during, const QList<PressureLogEntry>& entries, const std::vector<Millis>& times)
{
    const Range inside {firstAtOrAfter(times, during.start), firstAfter(times, during.end)};
    Slowdown result;
    result.interval = DateInterval(dateOf(during.start), dateOf(during.end));
    if (inside.begin >= inside.end)
        return result;
    uint64_t lowestSwap = entries.at(inside.begin).swapUsedBytes;
    result.peakLevel = entries.at(inside.begin).level;
    result.peakPercent = entries.at(inside.begin).pressurePercent;
    for (qsizetype i = inside.begin; i < inside.end; ++i) {
        const PressureLogEntry& entry = entries.at(i);
        lowestSwap = std::min(lowestSwap, entry.swapUsedBytes);
        result.swapWrittenBytes = std::max(result.swapWrittenBytes, entry.swapUsedBytes - lowestSwap);
        result.peakLevel = std::max(result.peakLevel, entry.level);
        result.peakPercent = std::max(result.peakPercent, entry.pressurePercent);
    }
    result.culprit = culprit(during, inside, entries, times);
    return result;
}

struct Sample {
    Millis time = 0;
    uint64_t bytes = 0;
};

// Whether rising by `rise` bytes in `since` milliseconds (at most the
// look-back) is as fast as a growth: 1.5 GiB in 1800 s, or faster.
bool keepsFastPace(uint64_t rise, Millis since)
{
    if (rise == 0)
        return false;
    if (rise >= appGrowthBytes)
        return true;
    // Both products stay below 2^52 with these bounds.
    return rise * uint64_t(ms(lookBackSeconds)) >= appGrowthBytes * uint64_t(since);
}

// The fast rises of one application's footprint: 1.5 GiB above its lowest
// point of the last 1800 s, never looking back past the end of the previous rise.
std::vector<AppGrowth> growth(const QString& name, const std::vector<Sample>& samples)
{
    std::vector<uint64_t> bytes;
    bytes.reserve(samples.size());
    for (const Sample& sample : samples)
        bytes.push_back(sample.bytes);
    std::vector<AppGrowth> result;
    SlidingLow<std::vector<uint64_t>> window(bytes);
    size_t floor = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        window.push(i);
        const size_t low = window.low(
            [&](size_t j) { return j < floor || samples[i].time - samples[j].time > ms(lookBackSeconds); });
        if (bytes[i] < bytes[low] || bytes[i] - bytes[low] < appGrowthBytes)
            continue;
        // The rise runs on while the footprint does not fall, and ends at
        // its last real step up: readings that stay level after it are a
        // process at rest, and a slow creep (a few KiB a minute) is a
        // process settling, not one still growing fast. A reading carries
        // the rise on only when it stands above the rise's end by at least
        // the pace that counts as fast (1.5 GiB per 1800 s), so a short
        // pause in a real climb is bridged once the climb goes on; a pause
        // longer than the look-back ends it, and what comes after is judged
        // as a rise of its own.
        size_t end = i;
        for (size_t next = i + 1; next < samples.size() && bytes[next] >= bytes[next - 1]; ++next) {
            const Millis since = samples[next].time - samples[end].time;
            if (since > ms(lookBackSeconds))
                break;
            if (keepsFastPace(bytes[next] - bytes[end], since))
                end = next;
        }
        result.push_back({name, DateInterval(dateOf(samples[low].time), dateOf(samples[end].time)), bytes[low], bytes[end]});
        floor = end;
        window.clear();
        window.push(end);
        i = end; // the loop goes on at end + 1
    }
    return result;
}

enum class DiskLevel { enough, low, critical };

DiskLevel diskLevel(const VolumeCapacity& disk)
{
    const uint64_t free = disk.availableBytes;
    const uint64_t total = disk.totalBytes;
    if (total < 80000000010ull)
        return free < 4000000000ull ? DiskLevel::critical : free < 8000000000ull ? DiskLevel::low : DiskLevel::enough;
    return free < total / 20 ? DiskLevel::critical : free < total / 10 ? DiskLevel::low : DiskLevel::enough;
}

bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

QList<QList<PressureLogEntry>> segments(const QList<PressureLogEntry>& entries)
{
    QList<QList<PressureLogEntry>> result;
    for (const Range& range : segmentRanges(timesOf(entries)))
        result.append(entries.mid(range.begin, range.end - range.begin));
    return result;
}

QList<Span> spans(const QList<PressureLogEntry>& entries)
{
    const std::vector<Millis> times = timesOf(entries);
    QList<Span> result;
    result.reserve(entries.size());
    for (const Range& range : segmentRanges(times)) {
        for (qsizetype i = range.begin; i < range.end; ++i) {
            const double duration = i + 1 < range.end ? double(times[size_t(i) + 1] - times[size_t(i)]) / 1000.0 : lastLineSeconds;
            result.append({entries.at(i), duration});
        }
    }
    return result;
}

QList<DateInterval> merged(QList<DateInterval> intervals)
{
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    QList<DateInterval> result;
    for (const DateInterval& interval : intervals) {
        if (!result.isEmpty() && result.last().end.msecsTo(interval.start) <= ms(joinGapSeconds))
            result.last().end = std::max(result.last().end, interval.end);
        else
            result.append(interval);
    }
    return result;
}

QList<Slowdown> findSlowdowns(const QList<PressureLogEntry>& entries)
{
    const std::vector<Millis> times = timesOf(entries);
    std::vector<uint64_t> swap;
    swap.reserve(times.size());
    for (const PressureLogEntry& entry : entries)
        swap.push_back(entry.swapUsedBytes);

    std::vector<MillisInterval> candidates;
    for (const Range& segment : segmentRanges(times)) {
        for (qsizetype i = segment.begin; i < segment.end; ++i) {
            if (entries.at(i).level != PressureLevel::critical)
                continue;
            const Millis end = i + 1 < segment.end ? times[size_t(i) + 1] : times[size_t(i)] + ms(lastLineSeconds);
            candidates.push_back({times[size_t(i)], end});
        }
        swapStorms(times, swap, segment, candidates);
    }
    QList<Slowdown> result;
    for (const MillisInterval& interval : mergedMillis(std::move(candidates)))
        result.append(slowdown(interval, entries, times));
    return result;
}

QList<AppGrowth> findAppGrowth(const QList<PressureLogEntry>& entries)
{
    const std::vector<Millis> times = timesOf(entries);
    QList<AppGrowth> result;
    // The footprints of each process of one name through a stretch of
    // logging, in the order the processes first appear.
    struct OfName {
        std::vector<std::vector<Sample>> series;
        QHash<std::pair<int32_t, qint64>, size_t> byProcess; // pid and start (-1: unknown)
    };
    for (const Range& segment : segmentRanges(times)) {
        // Each line gives every process it lists one sample: its first mention.
        QHash<QString, OfName> byName;
        for (qsizetype i = segment.begin; i < segment.end; ++i) {
            const auto& apps = entries.at(i).topApps;
            for (qsizetype a = 0; a < apps.size(); ++a) {
                const PressureLogEntry::App& app = apps.at(a);
                if (std::any_of(apps.begin(), apps.begin() + a, [&](const auto& other) { return sameProcess(other, app); }))
                    continue;
                OfName& ofName = byName[app.name];
                const std::pair<int32_t, qint64> process {app.pid, app.startTicks ? qint64(*app.startTicks) : -1};
                auto index = ofName.byProcess.constFind(process);
                if (index == ofName.byProcess.cend()) {
                    index = ofName.byProcess.insert(process, ofName.series.size());
                    ofName.series.emplace_back();
                }
                ofName.series[*index].push_back({times[size_t(i)], processFootprint(app)});
            }
        }
        QStringList names = byName.keys();
        std::sort(names.begin(), names.end(), codePointLess);
        for (const QString& name : names) {
            QList<AppGrowth> growths;
            for (const std::vector<Sample>& samples : std::as_const(byName[name].series)) {
                QList<AppGrowth> joined;
                for (AppGrowth& next : growth(name, samples)) {
                    if (!joined.isEmpty() && joined.last().interval.end.msecsTo(next.interval.start) <= ms(joinGapSeconds)) {
                        AppGrowth& last = joined.last();
                        last.interval.end = std::max(last.interval.end, next.interval.end);
                        last.toBytes = next.toBytes;
                    } else {
                        joined.append(std::move(next));
                    }
                }
                growths.append(joined);
            }
            // Two processes of one name (two users' scripts) may both grow: by time.
            std::stable_sort(growths.begin(), growths.end(),
                             [](const AppGrowth& a, const AppGrowth& b) { return a.interval.start < b.interval.start; });
            result.append(growths);
        }
    }
    return result;
}

QList<DiskFilling> findDiskFilling(const QList<PressureLogEntry>& entries)
{
    QList<DiskFilling> result;
    std::optional<DiskLevel> previous;
    for (const PressureLogEntry& entry : entries) {
        if (!entry.disk)
            continue;
        const DiskLevel level = diskLevel(*entry.disk);
        if (previous && level > *previous)
            result.append({entry.time, *entry.disk});
        previous = level;
    }
    return result;
}

QList<TimelineEvent> events(const QList<PressureLogEntry>& entries)
{
    const QList<Slowdown> slowdowns = findSlowdowns(entries);
    QList<TimelineEvent> result;
    for (const Slowdown& slowdown : slowdowns)
        result.append(slowdown);
    for (const AppGrowth& growth : findAppGrowth(entries)) {
        const bool explained = std::any_of(slowdowns.begin(), slowdowns.end(), [&](const Slowdown& slowdown) {
            if (!slowdown.culprit || slowdown.culprit->name != growth.name)
                return false;
            const DateInterval window(slowdown.interval.start.addMSecs(-ms(lookBackSeconds)), slowdown.interval.end);
            return window.intersects(growth.interval);
        });
        if (!explained)
            result.append(growth);
    }
    for (const DiskFilling& filling : findDiskFilling(entries))
        result.append(filling);
    return result;
}

} // namespace sprylo::SlowdownDetector
