#pragma once

#include "Impact/ImpactEntry.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace sprylo {

// The sums of a set of ledger entries, and the texts that sum them up.
struct ImpactTotals {
    uint64_t clearedBytes = 0; // moved to the Trash
    uint64_t freedBytes = 0;   // freed by emptying the Trash
    uint64_t memoryGivenBackBytes = 0;
    int64_t appsRemoved = 0;
    int64_t startupItemsTurnedOff = 0; // never below 0
    int64_t slowdownsExplained = 0;    // number of entries

    ImpactTotals() = default;
    explicit ImpactTotals(const QList<ImpactEntry>& entries);

    bool operator==(const ImpactTotals& other) const = default;

    // Lower-case phrases of the non-zero totals ("moved 1.2 GB to the Trash", …).
    QStringList phrases() const;
    // "Moved 1.2 GB to the Trash · explained 2 slowdowns"; absent without phrases.
    std::optional<QString> strip() const;
    // "moved 1.2 GB to the Trash, removed 1 app and explained 2 slowdowns".
    std::optional<QString> sentenceList() const;
};

} // namespace sprylo
