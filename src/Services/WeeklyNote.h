#pragma once

#include "Impact/ImpactTotals.h"
#include "Timeline/Slowdown.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The optional weekly notification that sums up the past week.
struct WeeklyNote {
    // The figures of one week.
    struct Week {
        QList<Slowdown> slowdowns;  // newest first
        double watchedDuration = 0; // seconds the pressure log covered
        ImpactTotals impact;        // the ledger since the week's start
        std::optional<uint64_t> clearableCacheBytes;
    };

    QString title;
    QString body;
    bool opensCheckUp = false; // the tap opens the check-up

    bool operator==(const WeeklyNote&) const = default;

    static constexpr const char* categoryIdentifier = "sprylo.weekly-note";
    static constexpr const char* opensCheckUpKey = "opensCheckUp";

    // Absent when the week holds nothing worth a note.
    static std::optional<WeeklyNote> build(const Week& week);
    static std::optional<QString> slowdownSentence(const QList<Slowdown>& slowdowns);
};

} // namespace sprylo
