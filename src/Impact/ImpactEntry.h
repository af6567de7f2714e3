#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One thing the program did for the user, as kept in the ledger.
struct ImpactEntry {
    enum class Kind { movedToTrash, diskFreed, memoryGivenBack, appUninstalled, startupItemsTurnedOff, slowdownExplained };
    enum class Source { cleanup, largeFiles, explorer, uninstall, leftovers, checkUp, spryloNow, startupItems };

    QDateTime date; // when it was done; a slowdown's start
    Kind kind = Kind::movedToTrash;
    std::optional<Source> source; // absent for disk freed and slowdowns
    uint64_t bytes = 0;           // 0 for the counting kinds
    int64_t count = 0;            // apps removed, startup items (negative when turned on again), 1 per slowdown
    std::optional<QDateTime> end; // a slowdown's end

    bool operator==(const ImpactEntry& other) const = default;

    static QString name(Kind kind);
    static QString name(Source source);
    static std::optional<Kind> kindFromName(const QString& name);
    static std::optional<Source> sourceFromName(const QString& name);

    QJsonObject toJson() const;
    // Absent when a required key is missing, mistyped or has an unknown value.
    static std::optional<ImpactEntry> fromJson(const QJsonValue& value);
};

} // namespace sprylo
