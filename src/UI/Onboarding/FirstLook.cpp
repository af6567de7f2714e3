#include "UI/Onboarding/FirstLook.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

const QString hiddenFolders = QStringLiteral("Desktop, Documents and Downloads stay hidden until you allow access.");

} // namespace

FirstLook::Finding FirstLook::memoryFinding(const Memory& memory)
{
    const double percent = std::isfinite(memory.percent) ? std::clamp(memory.percent, 0.0, 100.0) : 0.0;
    // Halves away from zero, as std::lround does.
    QString detail = QString::number(std::lround(percent)) + QStringLiteral("% memory pressure.");
    Finding finding;
    finding.id = QStringLiteral("memory");
    switch (memory.level) {
    case PressureLevel::normal:
        finding.title = QStringLiteral("Memory is running smoothly");
        finding.symbolName = QStringLiteral("gauge.with.dots.needle.33percent");
        detail += QStringLiteral(" The system has room to work.");
        finding.tone = Finding::Tone::neutral;
        break;
    case PressureLevel::warning:
        finding.title = QStringLiteral("Memory is under pressure");
        finding.symbolName = QStringLiteral("gauge.with.dots.needle.67percent");
        detail += QStringLiteral(" The system is working to keep up.");
        finding.tone = Finding::Tone::warning;
        break;
    case PressureLevel::critical:
        finding.title = QStringLiteral("Memory is critically low");
        finding.symbolName = QStringLiteral("gauge.with.dots.needle.100percent");
        detail += QStringLiteral(" The system may start closing apps.");
        finding.tone = Finding::Tone::critical;
        break;
    }
    finding.detail = detail;
    return finding;
}

FirstLook::Finding FirstLook::cacheFinding(uint64_t bytes)
{
    if (bytes >= worthClearingBytes)
        return {QStringLiteral("caches"), QStringLiteral("arrow.clockwise"),
                ByteFormat::diskBytes(bytes) + QStringLiteral(" of caches can be cleared"),
                QStringLiteral("Nothing to download again. You review them first."), Finding::Tone::reclaim};
    return {QStringLiteral("caches"), QStringLiteral("checkmark.circle"), QStringLiteral("Your caches are already lean"),
            QStringLiteral("Nothing worth clearing right now."), Finding::Tone::neutral};
}

FirstLook::Finding FirstLook::diskFinding(const VolumeCapacity& volume)
{
    const QString free = ByteFormat::diskBytes(volume.availableBytes);
    if (!DiskSpaceRule::isLow(volume))
        return {QStringLiteral("disk"), QStringLiteral("internaldrive"), free + QStringLiteral(" free on your system disk"),
                QStringLiteral("Plenty of room for the system to work."), Finding::Tone::neutral};
    const bool critical = DiskSpaceRule::isCritical(volume);
    return {QStringLiteral("disk"), QStringLiteral("internaldrive.fill"),
            critical ? QStringLiteral("Your system disk is almost full") : QStringLiteral("Your system disk is getting full"),
            free + QStringLiteral(" free. The system needs about ")
                + ByteFormat::diskCapacity(DiskSpaceRule::neededFreeBytes(volume.totalBytes)) + QStringLiteral(" to work well."),
            critical ? Finding::Tone::critical : Finding::Tone::warning};
}

QList<FirstLook::Finding> FirstLook::findings() const
{
    QList<Finding> made;
    if (memory) {
        made << memoryFinding(*memory);
        if (memory->topApp && memory->topAppBytes)
            made << Finding {QStringLiteral("top-app"), QStringLiteral("memorychip"),
                             *memory->topApp + QStringLiteral(" is using the most memory"),
                             ByteFormat::bytes(*memory->topAppBytes) + QStringLiteral(" right now."), Finding::Tone::neutral};
    }
    if (clearableCacheBytes)
        made << cacheFinding(*clearableCacheBytes);
    if (volume)
        made << diskFinding(*volume);
    // Equal tones keep the order they were made in.
    std::stable_sort(made.begin(), made.end(), [](const Finding& a, const Finding& b) { return a.tone < b.tone; });
    return made;
}

QStringList FirstLook::pending() const
{
    QStringList lines;
    if (!memory)
        lines << QStringLiteral("Reading memory…");
    if (!clearableCacheBytes)
        lines << QStringLiteral("Calculating caches…");
    return lines;
}

QString FirstLook::homeAccessSummary(bool granted) const
{
    if (granted)
        return QStringLiteral("Home folder access is on, so Storage and uninstalling see everything.");
    if (!visibleHomeBytes)
        return QStringLiteral("Sprylo is measuring your home folder. ") + hiddenFolders;
    return QStringLiteral("Sprylo can see ") + ByteFormat::diskBytes(*visibleHomeBytes) + QStringLiteral(" of your home folder. ")
        + hiddenFolders;
}

} // namespace sprylo
