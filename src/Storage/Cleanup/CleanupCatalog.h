#pragma once

#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Cleanup/CleanupRule.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// The catalogue of cleanup rules: the built-in rules, the full list of a
// scan, and the helpers the rules share.
namespace CleanupCatalog {

// The built-in rules, in their fixed order; made once.
const QList<CleanupRule>& rules();
// The built-in rules followed by one generated rule per installed application
// (of `owners`) that keeps regenerable caches. Built anew on every call.
QList<CleanupRule> allRules(const QString& home, const AppOwnerIndex& owners);

// The folders inside Homebrew's cache that hold its own package list and startup cache.
const QSet<QString>& homebrewWorkingFolders();
// Logs that belong to the system and are never offered.
bool isSystemLog(const QString& name);
// The given paths that exist, in order, as the file system's bytes.
QList<QByteArray> existing(const QStringList& paths);
// The per-user temporary folder, only when `home` is the current user's own home.
std::optional<QString> temporaryRoot(const QString& home);

// The name of the log file the program's own update check writes.
inline constexpr const char* updaterLogName = "SpryloUpdate.log";

} // namespace CleanupCatalog
} // namespace sprylo
