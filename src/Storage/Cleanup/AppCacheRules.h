#pragma once

#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Cleanup/CleanupRule.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

// One generated cleanup rule per installed application that keeps
// regenerable caches: cache folders inside its folders in ~/.config and
// ~/.local/share, its own folder in ~/.cache, the profile caches of the
// Chromium-based browsers, the caches that applications keep under a vendor
// or product folder of their own (Firefox, JetBrains IDEs, Telegram, Steam …),
// and the caches inside a Flatpak's or a snap's own folders.
namespace AppCacheRules {

struct Browser {
    QString dataFolder; // relative to ~/.config and ~/.cache
    QString name;
    QString bundleIdentifier;
};

// An application that keeps its cache in a folder not named after it.
struct KnownFolder {
    enum class Base { cache, config, data };
    Base base;
    QString folder;     // relative to the base folder
    QStringList owners; // name forms of the owning application, tried in order;
                        // empty: each entry of `folder` is a product, owned as productOwners() says
    QStringList items;  // relative to `folder` (or to each product); empty: every entry
};

const QSet<QString>& cacheFolderNames();
const QList<Browser>& browsers();
QSet<QString> vendorFolderNames();
const QList<KnownFolder>& knownFolders();
// The owner's name forms for a product folder such as "PyCharmCE2024.1" of
// the JetBrains or Google vendor folder: its window class "jetbrains-pycharm-ce".
QStringList productOwners(const QString& productFolder);

using IsInstalled = std::function<bool(const QString& bundleIdentifier)>;
// Installed when the index knows the identifier (any of its Linux ids maps to it).
IsInstalled defaultIsInstalled(const AppOwnerIndex& owners);

QList<CleanupRule> rules(const QString& home, const AppOwnerIndex& owners, const IsInstalled& isInstalled,
                         const std::optional<QString>& ownBundleIdentifier);

// Cache folders one to four levels below `folder`, depth first; links are
// never followed. Paths are the file system's bytes.
QList<QByteArray> cacheFolders(const QByteArray& folder);

inline constexpr const char* location
    = "Cache folders inside an installed app’s folder in ~/.config, ~/.local/share, ~/.var/app or ~/snap, the app’s own "
      "folder in ~/.cache (or its vendor’s, such as ~/.cache/mozilla and ~/.cache/JetBrains), and the cache a Flatpak or "
      "snap keeps. Cleared only while that app is closed.";

} // namespace AppCacheRules
} // namespace sprylo
