#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Breakdown/DiskSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// The week's trend of the startup disk: how free space changed, what grew
// most, and when free space will reach what the system needs.
struct DiskTrend {
    // One row of what grew: a folder (with its URL) or a whole category.
    struct Growth {
        QString name;
        uint64_t grownBytes = 0;
        std::optional<QUrl> url;
        std::optional<DiskBreakdown::Kind> kind;
        bool isAtLeast = false; // the folder was not listed at the reference: a lower bound

        QString id() const { return url ? url->toLocalFile() : name; }
        bool operator==(const Growth&) const = default;
    };

    struct FreePoint {
        QDateTime date;
        uint64_t bytes = 0;
        bool operator==(const FreePoint&) const = default;
    };

    QDateTime since;
    int64_t freeChange = 0; // positive: more free space than at the reference
    QList<Growth> growth;   // at most 5, folders first
    std::optional<QDateTime> belowRecommendedOn;
    QList<FreePoint> freeSeries; // oldest first, from the reference on

    bool operator==(const DiskTrend&) const = default;

    static constexpr double windowSeconds = 604'800.0;      // 7 days
    static constexpr double minimumSpanSeconds = 259'200.0; // 3 days
    static constexpr uint64_t notableGrowth = 499'999'999;  // grown by more than this
    static constexpr int maximumRows = 5;

    // The trend of `current` against the stored snapshots (without `current`);
    // none without a comparable record at least 3 days older within the week.
    static std::optional<DiskTrend> build(const QList<DiskSnapshot>& snapshots, const DiskSnapshot& current,
                                          uint64_t recommendedFree);
    // When a least-squares line through free space, carried on from the last
    // value, reaches `recommendedFree`; none when free space is not falling.
    static std::optional<QDateTime> forecast(const QList<DiskSnapshot>& snapshots, uint64_t recommendedFree);
};

} // namespace sprylo
