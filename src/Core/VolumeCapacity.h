#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// How big the startup disk is and how much of it is available.
struct VolumeCapacity {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;

    bool operator==(const VolumeCapacity&) const = default;

    // The file system that holds the home folder; absent when it cannot be read.
    static std::optional<VolumeCapacity> startupVolume();
    // The file system that holds `path`.
    static std::optional<VolumeCapacity> forPath(const QString& path);
    // From raw statvfs figures: total = (blocks - (bfree - bavail)) * frsize,
    // available = bavail * frsize (root's reserve is not counted anywhere).
    static std::optional<VolumeCapacity> fromStatvfs(uint64_t blocks, uint64_t bfree, uint64_t bavail, uint64_t frsize);

    QJsonObject toJson() const;
    // Both keys are required whole numbers; anything else is absent.
    static std::optional<VolumeCapacity> fromJson(const QJsonObject& object);
};

} // namespace sprylo
