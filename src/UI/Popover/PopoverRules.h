#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Core/VolumeCapacity.h"
#include "Services/AppDestination.h"
#include "SpryloNow/ProcessNote.h"
#include "SpryloNow/SpryloNowReason.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Popover/TileHover.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// What the tray popover shows, decided from its inputs alone: the header's
// sentence, each instrument tile's figures and explanation, whether the
// processor line shows, and which one action the popover offers. The view
// draws what these say; the previews and tests read them directly.
namespace PopoverRules {

// The one thing the popover asks the user to look at.
struct Attention {
    QString title;
    std::optional<QString> subtitle;
    QString symbolName;
    const PaletteColor* color = &Palette::warning;
    int otherCount = 0; // further items of the same kind behind this one
    AppDestination destination;
    bool operator==(const Attention&) const = default;
};

// Everything the popover shows.
struct Inputs {
    std::optional<MemorySnapshot> snapshot;
    MemoryActivity activity;
    QList<double> history;
    QList<ProcessGroup> groups;
    std::optional<VolumeCapacity> volume;
    uint64_t clearableBytes = 0;
    bool canClearSafely = false; // the clearable row starts the check-up rather than opening Storage
    std::optional<Attention> attention;
    std::optional<QString> pendingUpdate;
    std::optional<SpryloNowReason> spryloNowReason;
    QHash<int32_t, ProcessNote> processNotes;
    std::optional<double> cpuPercent;
    std::optional<double> chipCelsius;
    bool showsGaugeTip = false;
};

// The header's sentence.
struct Status {
    QString title;
    QString detail;
    bool isAboutDisk = false;
    const PaletteColor* color = &Palette::normal;
    bool operator==(const Status&) const = default;
};
Status status(const MemorySnapshot& snapshot, const std::optional<VolumeCapacity>& volume);

// One tile's content. A null colour is the slot's default: the primary
// text colour for the value, the secondary for the detail and, at
// opacity 0.6, for the meter.
struct TileContent {
    QString label;
    QString value;
    const PaletteColor* valueColor = nullptr;
    QString detail;
    const PaletteColor* detailColor = nullptr;
    double meterFraction = 0;
    const PaletteColor* meterColor = nullptr;
    QString accessibilityLabel;
    QString accessibilityHint;
    AppDestination destination;
    bool operator==(const TileContent&) const = default;
};
TileContent tile(PopoverTile tile, const MemorySnapshot& snapshot, const MemoryActivity& activity,
                 const std::optional<VolumeCapacity>& volume);
QString explanation(PopoverTile tile, const std::optional<VolumeCapacity>& volume);
// "12%", "Under 1%"; a disk of no size is all free.
QString percentFree(const VolumeCapacity& volume);
double usedFraction(const VolumeCapacity& volume);
// The disk-space rule's colour: critical, low, else normal.
const PaletteColor& diskColor(const VolumeCapacity& volume);

// The processor line: shown once a reading is high, with every reading there is.
bool showsVitals(std::optional<double> cpuPercent, std::optional<double> chipCelsius);
QString vitalsText(std::optional<double> cpuPercent, std::optional<double> chipCelsius);

enum class Action { none, spryloNow, attention, clearable };
Action action(const Inputs& inputs);
// The disk row under the one-click fix: present while the disk is low.
bool showsDiskRow(const Inputs& inputs);
QString attentionSecondLine(const Attention& attention);

} // namespace PopoverRules
} // namespace sprylo
