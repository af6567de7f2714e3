#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// One finished one-click fix run, as kept in the run log.
struct SpryloRun {
    QDateTime date;               // when the run finished measuring
    uint64_t usedBytesBefore = 0; // application memory + wired + compressed
    uint64_t usedBytesAfter = 0;
    double pressureBefore = 0; // pressure percent, 0 to 100
    double pressureAfter = 0;
    QStringList appsHandled;   // quit (or relaunched), in run order
    QStringList appsStillOpen; // asked to quit but still running

    // The memory the run gave back: what came free while at least one
    // application quit. With none quit, a change is other programs' doing
    // and nothing was given back.
    uint64_t memoryGivenBack() const
    {
        return !appsHandled.isEmpty() && usedBytesBefore > usedBytesAfter ? usedBytesBefore - usedBytesAfter : 0;
    }

    bool operator==(const SpryloRun& other) const = default;

    QJsonObject toJson() const;
    // Every key is required and must have its type; anything else is absent.
    static std::optional<SpryloRun> fromJson(const QJsonValue& value);
};

} // namespace sprylo
