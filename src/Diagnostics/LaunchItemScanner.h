#pragma once

#include "Diagnostics/LaunchControl.h"
#include "Diagnostics/LaunchItem.h"
#include "Platform/AutostartEntries.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class CommandProcesses;
class SystemdUnitFile;

// Finds the background items: every service and timer unit file directly in
// the user's, the every-user and the system folder, read with its drop-ins,
// with its live state and unit-file state from systemd and its process's
// footprint. Stateless; blocking.
namespace LaunchItemScanner {

struct Sources {
    std::shared_ptr<const LaunchControl> launchControl;
    std::function<QHash<int32_t, uint64_t>()> footprints; // footprint by pid
};

extern const QStringList updaterKeywords;
extern const QStringList helperKeywords;

// User units, then units for every user, then system units; each folder in
// name order. Blocking: it reads files and asks systemd.
QList<LaunchItem> scan(const Sources& sources);

// The unit files of one folder in name order: "*.service" and "*.timer",
// not templates ("name@.service"), not masks, not links to the system's own
// units or to another unit of these folders.
QStringList contents(const QString& folder, const LaunchItemFolders& folders);
// One unit file with its drop-ins in `dropInFolders` merged over it;
// absent when it cannot be read as a unit.
std::optional<LaunchItem> item(const QString& path, LaunchItem::Scope scope, const QStringList& dropInFolders = {});
// Updater, sync or helper, or unknown, from the unit's name (without its
// type) and the name of its program.
LaunchItem::Purpose classify(const QString& label, const std::optional<QString>& programPath);
QString vendor(const QString& label);
// The vendor as the item's own name spells it ("NordVPN" for "Nordvpn"),
// where that name holds it as a word; otherwise unchanged.
QString spelledAsIn(const QString& vendor, const std::optional<QString>& name);
QString cleanName(const QString& text);
QList<LaunchItem> annotateWithRunningProcesses(const QList<LaunchItem>& items, const Sources& sources);
// The autostart entries that are updaters (by their file name and program),
// as items of the autostart scope: named as the entry names itself, off
// when the entry no longer opens at login, and on (with its process and
// footprint) while a process of this session runs its command.
QList<LaunchItem> autostartUpdaters(const QList<AutostartEntry>& entries, const CommandProcesses* processes = nullptr,
                                    const QHash<int32_t, uint64_t>& footprints = {});

} // namespace LaunchItemScanner
} // namespace sprylo
