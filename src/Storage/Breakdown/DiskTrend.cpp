/*
 * Compares the current record with an older one from the same week and projects when free space
 * runs short. build() picks the reference, collects what grew, then passes the records from the
 * reference on to forecast(), which fits a straight line through them. Both depend on records
 * being in date order, which build() sets up by sorting.
 */
#include "Storage/Breakdown/DiskTrend.h"

#include <QFileInfo>

#include <algorithm>

namespace sprylo {

namespace {

// Negative when `to` is the earlier date.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// Differing access to protected folders would look like growth. A record that does not say is
// accepted.
bool comparable(const DiskSnapshot& stored, const DiskSnapshot& current)
{
    return !current.includesProtectedFolders || !stored.includesProtectedFolders
        || *stored.includesProtectedFolders == *current.includesProtectedFolders;
}

} // namespace

std::optional<DiskTrend> DiskTrend::build(const QList<DiskSnapshot>& snapshots, const DiskSnapshot& current,
                                          uint64_t recommendedFree)
{
    QList<DiskSnapshot> window {current};
    for (const DiskSnapshot& stored : snapshots) {
        if (comparable(stored, current))
            window.append(stored);
    }
    // Stable: a stored record of the same date as `current` comes after it.
    std::stable_sort(window.begin(), window.end(), [](const DiskSnapshot& a, const DiskSnapshot& b) { return a.date < b.date; });

    // The reference is the oldest record within seven days. With records 9, 6 and 2 days old it is
    // the one from 6 days ago; with only the last, the span is under three days and there is no
    // trend.
    const QDateTime cutOff = current.date.addMSecs(-qint64(windowSeconds * 1000));
    const DiskSnapshot* reference = &current;
    for (const DiskSnapshot& record : window) {
        if (record.date >= cutOff) {
            reference = &record;
            break;
        }
    }
    if (secondsBetween(reference->date, current.date) < minimumSpanSeconds)
        return std::nullopt;

    QList<Growth> categoryRows;
    for (DiskBreakdown::Kind kind : DiskBreakdown::allKinds()) {
        // A kind missing on either side is skipped, since its value would read as 0 and show up as
        // false growth or loss.
        if (kind == DiskBreakdown::Kind::other || !current.categories.contains(kind) || !reference->categories.contains(kind))
            continue;
        const uint64_t now = current.categories.value(kind);
        const uint64_t then = reference->categories.value(kind);
        // The first test guards the unsigned subtraction, which would wrap if the category had
        // shrunk.
        if (now > then && now - then > notableGrowth)
            categoryRows.append({DiskBreakdown::title(kind), now - then, std::nullopt, std::nullopt, false});
    }

    QStringList paths = current.items.keys();
    paths.sort(); // folders of equal growth come in a steady order
    QList<Growth> folderRows;
    for (const QString& path : paths) {
        const uint64_t now = current.items.value(path);
        std::optional<DiskBreakdown::Kind> kind;
        if (current.itemKinds && current.itemKinds->contains(path))
            kind = current.itemKinds->value(path);
        uint64_t then = 0;
        bool atLeast = false;
        if (reference->items.contains(path)) {
            then = reference->items.value(path);
        } else if (kind && reference->itemKinds) {
            // An unlisted folder is taken to have been no larger than the smallest listed one of
            // its kind. If that was 2 GB and the folder is now 3 GB, it grew by at least 1 GB.
            const auto smallest = reference->smallestListed(*kind);
            if (!smallest)
                continue;
            then = *smallest;
            atLeast = true;
        } else {
            continue;
        }
        if (now > then && now - then > notableGrowth)
            folderRows.append({QFileInfo(path).fileName(), now - then, QUrl::fromLocalFile(path), kind, atLeast});
    }
    const auto largestFirst = [](const Growth& a, const Growth& b) { return a.grownBytes > b.grownBytes; };
    std::stable_sort(folderRows.begin(), folderRows.end(), largestFirst);
    std::stable_sort(categoryRows.begin(), categoryRows.end(), largestFirst);

    DiskTrend trend;
    trend.since = reference->date;
    // Categories only fill the rows folders leave: four folders and three categories give four
    // folders and one category.
    trend.growth = (folderRows + categoryRows).mid(0, maximumRows);
    // Converted before subtracting, so that a loss comes out negative.
    trend.freeChange = int64_t(current.freeBytes) - int64_t(reference->freeBytes);
    QList<DiskSnapshot> series;
    for (const DiskSnapshot& record : window) {
        if (record.date >= reference->date)
            series.append(record);
    }
    trend.belowRecommendedOn = forecast(series, recommendedFree);
    for (const DiskSnapshot& record : series)
        trend.freeSeries.append({record.date, record.freeBytes});
    return trend;
}

// Expects the oldest record first, as the first and last entries serve as start and end.
std::optional<QDateTime> DiskTrend::forecast(const QList<DiskSnapshot>& snapshots, uint64_t recommendedFree)
{
    if (snapshots.size() < 2)
        return std::nullopt;
    const QDateTime first = snapshots.first().date;
    double meanX = 0, meanY = 0;
    for (const DiskSnapshot& s : snapshots) {
        meanX += secondsBetween(first, s.date);
        meanY += double(s.freeBytes);
    }
    meanX /= double(snapshots.size());
    meanY /= double(snapshots.size());
    double sxx = 0, sxy = 0;
    for (const DiskSnapshot& s : snapshots) {
        const double dx = secondsBetween(first, s.date) - meanX;
        sxx += dx * dx;
        sxy += dx * (double(s.freeBytes) - meanY);
    }
    // Zero when all dates are equal, where no slope exists.
    if (!(sxx > 0))
        return std::nullopt;
    const double slope = sxy / sxx;
    if (!(slope < 0))
        return std::nullopt;
    const DiskSnapshot& last = snapshots.last();
    const double free = double(last.freeBytes);
    const double recommended = double(recommendedFree);
    if (free <= recommended)
        return last.date;
    // With 30 GB free, 20 GB recommended and a loss of 1 GB a day, the date is 10 days after the
    // last record.
    return last.date.addMSecs(qint64((free - recommended) / -slope * 1000.0));
}

} // namespace sprylo
