/*
 * Decides what the popover says and in which colour, from readings passed in as arguments. The
 * functions keep no state and call no engine, so the same readings give the same text. diskColor()
 * and usedFraction() are the shared base for the disk, used by the tile here and by
 * LivePopoverView::attention(). Colours are handed out as references or pointers to palette
 * entries and resolved elsewhere, with null meaning no special colour.
 */
#include "UI/Popover/PopoverRules.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "UI/DesignSystem/PressureColors.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sprylo::PopoverRules {

const PaletteColor& diskColor(const VolumeCapacity& volume)
{
    // Asked before the low test so that the stronger colour wins when both hold.
    if (DiskSpaceRule::isCritical(volume))
        return Palette::critical;
    return DiskSpaceRule::isLow(volume) ? Palette::warning : Palette::normal;
}

double usedFraction(const VolumeCapacity& volume)
{
    // Avoids 0 / 0, whose NaN would spread into the percentages and the meter.
    if (volume.totalBytes == 0)
        return 0;
    // The byte counts are unsigned: if more were available than the total, the subtraction would
    // wrap to a huge number, so that case counts as nothing used.
    const uint64_t used = volume.availableBytes > volume.totalBytes ? 0 : volume.totalBytes - volume.availableBytes;
    return double(used) / double(volume.totalBytes);
}

QString percentFree(const VolumeCapacity& volume)
{
    const double free = (1 - usedFraction(volume)) * 100;
    // Keeps a nearly full disk from reading "0%": 2 GB free of 500 is 0.4 percent and gives "Under
    // 1%", while exactly nothing free still gives "0%".
    if (free > 0 && free < 1)
        return QStringLiteral("Under 1%");
    return QString::number(std::lround(free)) + QLatin1Char('%');
}

Status status(const MemorySnapshot& snapshot, const std::optional<VolumeCapacity>& volume)
{
    // Memory under pressure returns at once and hides any disk trouble; only normal pressure goes
    // on to the disk test below.
    switch (snapshot.pressureLevel) {
    case PressureLevel::warning:
        return {QStringLiteral("Under pressure"), QStringLiteral("The system is working to keep up. You may notice slowdowns."),
                false, &Palette::warning};
    case PressureLevel::critical:
        return {QStringLiteral("Out of headroom"), QStringLiteral("The system may start closing apps. Quit something large."),
                false, &Palette::critical};
    case PressureLevel::normal: break;
    }
    if (volume && DiskSpaceRule::isLow(*volume)) {
        const uint64_t needed = DiskSpaceRule::neededFreeBytes(volume->totalBytes);
        // Names the shortfall, not the whole need: with 50 GB needed and 20 free it says 30. The
        // subtraction is unsigned, so it depends on isLow() holding only while less than the
        // needed amount is available.
        const QString detail = QStringLiteral("Memory is fine. ") + ByteFormat::diskCapacity(needed - volume->availableBytes)
            + QStringLiteral(" more free space would give the system room to work.");
        if (DiskSpaceRule::isCritical(*volume))
            return {QStringLiteral("Disk is almost full"), detail, true, &Palette::critical};
        return {QStringLiteral("Disk space is low"), detail, true, &Palette::warning};
    }
    return {QStringLiteral("Running smoothly"), QStringLiteral("The system has room to work."), false, &Palette::normal};
}

TileContent tile(PopoverTile which, const MemorySnapshot& s, const MemoryActivity& activity,
                 const std::optional<VolumeCapacity>& volume)
{
    TileContent c;
    // Rounded once and used for both the visible value and the accessibility label, so the two
    // agree.
    const QString percent = QString::number(std::lround(s.pressurePercent));
    switch (which) {
    case PopoverTile::memory: {
        const PaletteColor& pressure = PressureColors::of(s.pressureLevel);
        c.label = QStringLiteral("Memory pressure");
        c.value = percent + QLatin1Char('%');
        // The number is coloured only above normal pressure, while the meter takes the level's
        // colour at every level.
        c.valueColor = s.pressureLevel == PressureLevel::normal ? nullptr : &pressure;
        c.detail = ByteFormat::memory(s.usedBytes(), s.totalBytes) + QStringLiteral(" used");
        c.meterFraction = s.pressurePercent / 100.0;
        c.meterColor = &pressure;
        c.accessibilityLabel = QStringLiteral("Memory pressure, ") + percent + QStringLiteral(" percent, ")
            + PressureColors::stateTitle(s.pressureLevel).toLower();
        c.accessibilityHint = QStringLiteral("Opens Memory in Sprylo");
        c.destination = AppDestination::of(SectionTab::memoryNow);
        break;
    }
    case PopoverTile::swap: {
        const double rate = activity.swapBytesPerSecond();
        // The warning colour follows movement, not size: a large swap that sits still stays
        // uncoloured, in line with what explanation() tells the user.
        const bool moving = activity.isSwapping();
        c.label = QStringLiteral("Swap");
        c.value = ByteFormat::bytes(s.swapUsedBytes);
        c.valueColor = moving ? &Palette::warning : nullptr;
        c.detail = moving ? QStringLiteral("Moving ") + ByteFormat::roundedThroughput(rate) : QStringLiteral("Quiet now");
        c.detailColor = moving ? &Palette::warning : nullptr;
        // A system without swap reports a total of 0, and dividing by at least 1 gives 0 / 1 = 0
        // instead of NaN. The outer limit keeps the meter from passing full if used exceeds total.
        c.meterFraction = std::min(double(s.swapUsedBytes) / double(std::max<uint64_t>(s.swapTotalBytes, 1)), 1.0);
        c.accessibilityLabel = c.label + QStringLiteral(", ") + c.value + QStringLiteral(", ") + c.detail;
        c.accessibilityHint = QStringLiteral("Opens Memory in Sprylo");
        c.destination = AppDestination::of(SectionTab::memoryNow);
        break;
    }
    case PopoverTile::disk: {
        const VolumeCapacity v = volume.value_or(VolumeCapacity {});
        const bool low = DiskSpaceRule::isLow(v);
        c.label = QStringLiteral("Disk free");
        c.value = ByteFormat::diskBytes(v.availableBytes);
        c.valueColor = low ? &diskColor(v) : nullptr;
        c.detail = percentFree(v) + QStringLiteral(" of ") + ByteFormat::diskCapacity(v.totalBytes);
        // Value, detail and meter share one pointer, so they change colour together and are all
        // null while the disk is not low.
        c.detailColor = c.valueColor;
        c.meterFraction = usedFraction(v);
        c.meterColor = c.valueColor;
        c.accessibilityLabel = c.label + QStringLiteral(", ") + c.value + QStringLiteral(", ") + c.detail;
        c.accessibilityHint = QStringLiteral("Opens Storage in Sprylo");
        c.destination = AppDestination::of(SectionTab::storageCleanUp);
        break;
    }
    }
    return c;
}

QString explanation(PopoverTile which, const std::optional<VolumeCapacity>& volume)
{
    switch (which) {
    case PopoverTile::memory:
        return QStringLiteral("How hard the system is working to make room for your apps. Most of the RAM being in use "
                              "is normal: the system fills spare RAM with cached files and hands it back as apps need "
                              "it. Click to see which apps are using it.");
    case PopoverTile::swap:
        return QStringLiteral("Memory the system has parked on the disk to make room. Swap that sits still is normal and "
                              "costs nothing. It slows your computer only while it’s moving, and this tile says when. "
                              "Click to see what’s using memory.");
    // Leaves the switch because this text has to be put together with an amount, unlike the two
    // fixed ones above.
    case PopoverTile::disk: break;
    }
    // Without a reading the need cannot be computed, so a general share of the disk is named
    // instead.
    const QString amount = volume
        ? QStringLiteral("about ") + ByteFormat::diskCapacity(DiskSpaceRule::neededFreeBytes(volume->totalBytes))
        : QStringLiteral("about 10% of the disk");
    return QStringLiteral("Space left on your system disk. The system needs ") + amount
        + QStringLiteral(" free for updates, logs and temporary files. Below that, your computer can slow down. "
                         "Click to see what’s taking space.");
}

bool showsVitals(std::optional<double> cpu, std::optional<double> chip)
{
    // One reading at its limit is enough, and the limits are inclusive: a CPU at 60 shows, at 59.9
    // it does not. NaN fails both comparisons but infinity would pass, which is why vitalsText()
    // drops such readings before asking.
    return (cpu && *cpu >= 60) || (chip && *chip >= 80);
}

QString vitalsText(std::optional<double> cpu, std::optional<double> chip)
{
    // A reading that is not a finite number is left out, like an absent one.
    if (cpu && !std::isfinite(*cpu))
        cpu.reset();
    if (chip && !std::isfinite(*chip))
        chip.reset();
    if (!showsVitals(cpu, chip))
        return {};
    // Once one reading is high enough, both are listed: a CPU at 72 with a chip at 55 gives "CPU
    // 72% · Chip 55 °C", while 40 and 60 give an empty text.
    QStringList parts;
    if (cpu)
        parts << QStringLiteral("CPU %1%").arg(std::lround(*cpu));
    if (chip)
        parts << QStringLiteral("Chip %1 °C").arg(std::lround(*chip));
    return parts.join(QStringLiteral(" · "));
}

// One action at a time, in fixed priority: the memory fix, then the attention, then clearing
// caches.
Action action(const Inputs& in)
{
    if (in.spryloNowReason)
        return Action::spryloNow;
    if (in.attention)
        return Action::attention;
    // The same as at least 1,000,000,000 bytes, one decimal gigabyte; smaller amounts are not
    // offered.
    if (in.clearableBytes > 999'999'999)
        return Action::clearable;
    return Action::none;
}

bool showsDiskRow(const Inputs& in)
{
    // Tied to the fix because action() then passes over the attention, which is where a low disk
    // could otherwise be mentioned.
    return in.spryloNowReason && in.volume && DiskSpaceRule::isLow(*in.volume);
}

QString attentionSecondLine(const Attention& attention)
{
    // A subtitle wins over the count, so the other things are mentioned only when there is none. A
    // count of 0 falls through to an empty string.
    if (attention.subtitle)
        return *attention.subtitle;
    if (attention.otherCount == 1)
        return QStringLiteral("And 1 more thing to review");
    if (attention.otherCount >= 2)
        return QStringLiteral("And %1 more things to review").arg(attention.otherCount);
    return {};
}

} // namespace sprylo::PopoverRules
