#pragma once

#include "Storage/Breakdown/DiskItemImpact.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace sprylo {

// One AI assistant, coding tool or model runner and the folders it keeps in the home folder.
struct AITool {
    QString name;
    QStringList paths; // relative to the home folder as XDG's defaults lay it out, in display order
    QString consequence;
    DiskItemImpact::Level level = DiskItemImpact::Level::checkFirst;

    bool operator==(const AITool&) const = default;
};

// One measured tool: its folders that exist, each with its size.
struct AIToolUsage {
    AITool tool;
    QList<QPair<QString, uint64_t>> folders;

    const QString& id() const { return tool.name; }
    uint64_t totalBytes() const;
    // Tools compare by name and by their measured folders.
    bool operator==(const AIToolUsage& other) const { return tool.name == other.tool.name && folders == other.folders; }
};

namespace AITools {

// Tools whose folders hold at most this many bytes are not listed.
inline constexpr uint64_t listingThreshold = 49'999'999;

const QList<AITool>& catalog();

// Where a catalogue path lies: ".config/", ".cache/" and ".local/share/" in
// the XDG folders the environment names, anything else in the home folder.
QString place(const QString& home, const QString& relative);

using SizeOf = std::function<uint64_t(const QString& path)>;
// The tools of `catalog` holding more than the threshold, largest first.
QList<AIToolUsage> measure(const QString& home, const QList<AITool>& catalog = AITools::catalog(), const SizeOf& size = {});

} // namespace AITools
} // namespace sprylo
