#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One day's record of the startup disk, as the daily history keeps it.
struct DiskSnapshot {
    QDateTime date;
    uint64_t freeBytes = 0;
    QHash<DiskBreakdown::Kind, uint64_t> categories;
    QHash<QString, uint64_t> items;                               // absolute path → bytes of every listed biggest item
    std::optional<QHash<QString, DiskBreakdown::Kind>> itemKinds; // absent in records that did not keep it
    std::optional<bool> includesProtectedFolders;

    DiskSnapshot() = default;
    explicit DiskSnapshot(const DiskBreakdown& breakdown);

    bool operator==(const DiskSnapshot&) const = default;

    // The smallest listed item measured under the kind; none when kinds were
    // not recorded or none of that kind is listed.
    std::optional<uint64_t> smallestListed(DiskBreakdown::Kind kind) const;

    QJsonObject toJson() const;
    // The first four keys are required; a "categories" list of odd length is unreadable.
    static std::optional<DiskSnapshot> fromJson(const QJsonValue& value);
};

} // namespace sprylo
