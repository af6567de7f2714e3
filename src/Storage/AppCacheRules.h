#pragma once

#include "Storage/AppOwnerIndex.h"
#include "Storage/CleanupRule.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

// One generated cleanup rule per installed application that keeps
// regenerable caches: cache folders inside its folders in ~/.config and
// ~/.local/share (and its Flatpak folder), its own folder in ~/.cache, and
// the profile caches of three Chromium-based browsers.
namespace AppCacheRules {

struct Browser {
    QString dataFolder; // relative to ~/.config and ~/.cache
    QString name;
    QString bundleIdentifier;
};

const QSet<QString>& cacheFolderNames();
const QList<Browser>& browsers();
QSet<QString> vendorFolderNames();

using IsInstalled = std::function<bool(const QString& bundleIdentifier)>;
// Installed when the index knows the identifier (any of its Linux ids maps to it).
IsInstalled defaultIsInstalled(const AppOwnerIndex& owners);

QList<CleanupRule> rules(const QString& home, const AppOwnerIndex& owners, const IsInstalled& isInstalled,
                         const std::optional<QString>& ownBundleIdentifier);

// Cache folders one to four levels below `folder`, depth first; links are never followed.
QStringList cacheFolders(const QString& folder);

inline constexpr const char* location =
    "Cache folders inside an installed app's folder in ~/.config, ~/.local/share or ~/.var/app, and the app's own folder in ~/.cache. Cleared only while that app is closed.";

} // namespace AppCacheRules
} // namespace sprylo
