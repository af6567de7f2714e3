/*
 * Compares the free space of the startup volume with what DiskSpaceRule asks for and, when there
 * is too little, builds one finding with its texts, meter and a remedy that opens the storage
 * page. The overload without arguments only reads the volume and passes it on; the other decides
 * from the numbers it is given. A volume that cannot be read and one with enough room both give an
 * empty list.
 */
#include "Diagnostics/DiskHeadroomCheck.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"

#include <cmath>

namespace sprylo::DiskHeadroomCheck {

namespace {

QString disk(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

} // namespace

QList<Finding> findings()
{
    return findings(VolumeCapacity::startupVolume());
}

QList<Finding> findings(const std::optional<VolumeCapacity>& volume)
{
    if (!volume)
        return {};
    const uint64_t total = volume->totalBytes;
    const uint64_t available = volume->availableBytes;
    const uint64_t needed = DiskSpaceRule::neededFreeBytes(total);
    // Free space exactly equal to the need counts as enough.
    if (available >= needed)
        return {};
    // A volume reporting more available than total counts as 0 used, because the unsigned
    // subtraction would otherwise wrap to a huge number; a total of 0 skips the division.
    const double used = total == 0 ? 0.0 : double(available > total ? 0 : total - available) / double(total);
    const long long percent = std::llround(used * 100.0);

    Finding finding;
    finding.id = QStringLiteral("disk.headroom");
    finding.category = Finding::Category::diskHeadroom;
    // Below half the need is high: with 20 GB needed, 9 GB free is high and 10 GB is moderate.
    finding.severity = available < needed / 2 ? Finding::Severity::high : Finding::Severity::moderate;
    finding.title = QStringLiteral("System disk is ") + QString::number(percent) + QStringLiteral("% full");
    finding.detail = QStringLiteral("The system and your apps write to the system disk all the time: updates, logs, "
                                    "caches and the files you save. When free space runs low, updates fail, apps can "
                                    "no longer save and some stop working.\n\nAim for at least ")
        + disk(needed) + QStringLiteral(" free.");
    finding.evidence = QStringLiteral("System disk: ") + disk(available) + QStringLiteral(" available of ") + disk(total)
        + QStringLiteral(".\nRead from statvfs, the same figure your file manager reports.");
    finding.remedy = Finding::Remedy::opening(QStringLiteral("Review storage"), RemedyPlace::storageCleanUp,
                                              QStringLiteral("Opened Storage."));
    finding.summary = QStringLiteral("Only ") + disk(available) + QStringLiteral(" is free, and the system needs about ")
        + disk(needed) + QStringLiteral(" to write updates, logs and the files you save.");
    Finding::Meter meter;
    meter.fraction = used;
    // The meter shows the used share, so the marker is the used share at which free space just
    // meets the need: 20 of 100 gives 0.8. A total of 0 leaves it absent.
    if (total > 0)
        meter.marker = 1.0 - double(needed) / double(total);
    meter.caption = disk(available) + QStringLiteral(" free · the system needs about ") + disk(needed);
    finding.visual = Finding::Visual(meter);
    return {finding};
}

} // namespace sprylo::DiskHeadroomCheck
