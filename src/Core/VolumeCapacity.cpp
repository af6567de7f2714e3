/*
 * Works out a volume's total and available bytes from file system block counts, and carries the
 * pair to and from JSON. startupVolume() goes through forPath(), which hands its figures to
 * fromStatvfs().
 */
#include "Core/VolumeCapacity.h"

#include "Platform/FileSystemSpace.h"
#include "Platform/PlatformPaths.h"

#include <QFile>
#include <QJsonValue>

#include <cmath>

namespace sprylo {

std::optional<VolumeCapacity> VolumeCapacity::fromStatvfs(uint64_t blocks, uint64_t bfree, uint64_t bavail, uint64_t frsize)
{
    // With 1000 blocks, 300 free, 250 available and 4096 bytes each, 50 are reserved: total is 950
    // * 4096 = 3891200, available 1024000. The comparisons keep the unsigned subtractions from
    // wrapping.
    const uint64_t reserved = bfree > bavail ? bfree - bavail : 0;
    const uint64_t usableBlocks = blocks > reserved ? blocks - reserved : 0;
    const uint64_t total = usableBlocks * frsize;
    if (total == 0)
        return std::nullopt;
    return VolumeCapacity {total, bavail * frsize};
}

std::optional<VolumeCapacity> VolumeCapacity::forPath(const QString& path)
{
    const std::optional<FileSystemSpace> space = FileSystemSpace::of(path);
    if (!space)
        return std::nullopt;
    return fromStatvfs(space->blocks, space->freeBlocks, space->availableBlocks, space->blockSize);
}

std::optional<VolumeCapacity> VolumeCapacity::startupVolume()
{
    return forPath(PlatformPaths::home());
}

// A double holds whole numbers exactly up to 2^53, so larger byte counts may be rounded.
QJsonObject VolumeCapacity::toJson() const
{
    return QJsonObject {{QStringLiteral("totalBytes"), double(totalBytes)},
                        {QStringLiteral("availableBytes"), double(availableBytes)}};
}

namespace {

std::optional<uint64_t> wholeNumber(const QJsonValue& value)
{
    // A missing key gives an undefined value, which is rejected here too.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The limit lies just below 2^64, about 1.845e19, so the cast stays in range.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d > 1.8e19)
        return std::nullopt;
    return uint64_t(d);
}

} // namespace

std::optional<VolumeCapacity> VolumeCapacity::fromJson(const QJsonObject& object)
{
    const auto total = wholeNumber(object.value(QStringLiteral("totalBytes")));
    const auto available = wholeNumber(object.value(QStringLiteral("availableBytes")));
    if (!total || !available)
        return std::nullopt;
    return VolumeCapacity {*total, *available};
}

} // namespace sprylo
