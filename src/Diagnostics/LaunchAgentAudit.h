#pragma once

#include "Diagnostics/Finding.h"
#include "Diagnostics/LaunchItem.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace sprylo {

// Judges the background items that start with the computer: too many
// updaters, system helpers that start before login, and a large number of
// items overall; makes the remedy that turns one item off. Stateless; any
// thread (the remedies' actions run on the main thread).
namespace LaunchAgentAudit {

extern const QStringList securityUpdaterLabels;

// That systemd could not be asked about some units, whatever their number;
// then up to three findings: updaters, system helpers, volume, none below
// five distinct items. `items` are the units and the updaters' autostart entries.
QList<Finding> findings(const QList<LaunchItem>& items);
// Turning one unit off; none for system units, autostart entries and disabled items.
std::optional<Finding::Remedy> remedy(const LaunchItem& item);
// The unit belongs to an updater that brings security fixes.
bool bringsSecurityFixes(const LaunchItem& item);

// The sentence saying what an item of this purpose does.
QString purposeSentence(LaunchItem::Purpose purpose);

std::optional<Finding> updaterFinding(const QList<LaunchItem>& items);
std::optional<Finding> daemonFinding(const QList<LaunchItem>& items);
std::optional<Finding> unansweredFinding(const QList<LaunchItem>& items);
std::optional<Finding> volumeFinding(const QList<LaunchItem>& items);
QString evidence(const QList<LaunchItem>& items);
QList<Finding::Chip> vendorChips(const QList<LaunchItem>& items, int limit);
QList<LaunchItem> oneItemPerLabel(const QList<LaunchItem>& items);
QString formattedList(const QStringList& names);

} // namespace LaunchAgentAudit
} // namespace sprylo
