/*
 * Finds cache folders on disk and turns them into cleanup rules, one per owning application. The
 * rules function makes several passes over the config, data, Flatpak and cache folders, asks the
 * owner index who a folder belongs to, and hands each find to one shared Groups object. That
 * object merges finds by bundle identifier, so an application met in several places still gets a
 * single rule. Folders without a known owner are left out, as are those of the program's own
 * identifier when one is given.
 */
#include "Storage/AppCacheRules.h"

#include "Platform/PlatformPaths.h"
#include "Storage/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace sprylo::AppCacheRules {

namespace {

// Counted from 1 for the direct children of the starting folder, so a match four levels down is
// found and one five levels down is not.
constexpr int depthLimit = 4;

void visit(const QString& folder, int depth, QStringList& found)
{
    if (depth > depthLimit)
        return;
    for (const QFileInfo& entry : FolderListing::entries(folder)) {
        // Links are skipped before the name test, so a link named "Cache" is neither listed nor
        // entered.
        if (entry.isSymLink() || !entry.isDir())
            continue;
        if (cacheFolderNames().contains(entry.fileName())) {
            found << entry.filePath();
            // A match is not searched further. A "Cache" inside a "Code Cache" would otherwise be
            // listed next to its parent and its bytes would count twice.
            continue;
        }
        visit(entry.filePath(), depth + 1, found);
    }
}

// `path` relative to `base`, or the path's own name when it lies elsewhere.
QString relativeLabel(const QString& base, const QString& path)
{
    // The trailing slash keeps siblings apart: "/a/bc" starts with "/a/b" but not with "/a/b/".
    const QString prefix = QDir::cleanPath(base) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (clean.startsWith(prefix))
        return clean.mid(prefix.size());
    return QFileInfo(path).fileName();
}

// What one application has collected so far. The labels are keyed by the full item path, the same
// text that is in items.
struct Group {
    HoldingApp holder;
    QStringList items;
    QHash<QString, QString> labels;
};

// Collects items by bundle identifier and keeps the order in which applications were first seen,
// because QHash has no stable order of its own.
class Groups {
public:
    void add(const HoldingApp& holder, const QString& item, const QString& label)
    {
        auto it = m_groups.find(holder.bundleIdentifier);
        if (it == m_groups.end()) {
            m_order << holder.bundleIdentifier;
            // The holder of the first item stays; a later add with the same identifier but another
            // name does not change the rule's title.
            it = m_groups.insert(holder.bundleIdentifier, Group{holder, {}, {}});
        }
        it->items << item;
        it->labels.insert(item, label);
    }

    QList<CleanupRule> rules() const
    {
        QList<CleanupRule> list;
        for (const QString& id : m_order)
            list << rule(m_groups.value(id));
        return list;
    }

private:
    // Builds the finished rule. Its id comes from the bundle identifier, which is also the group's
    // key, so no two rules of one run share an id.
    static CleanupRule rule(const Group& group)
    {
        CleanupRule rule;
        rule.id = QStringLiteral("app-cache.") + group.holder.bundleIdentifier;
        rule.title = group.holder.name + QStringLiteral(" cache");
        rule.explanation = QStringLiteral("Files ") + group.holder.name
            + QStringLiteral(" keeps so it loads faster. It refills them as you use it, so the space comes back. "
                             "Your sign-ins, settings and documents aren’t touched.");
        rule.symbolName = QStringLiteral("arrow.triangle.2.circlepath");
        rule.safety = CleanupRule::Safety::refillsWithUse;
        rule.location = QString::fromUtf8(location);
        const QStringList items = group.items;
        // The list is fixed when the rule is built, and the folder passed in is ignored. Items and
        // labels are captured by value because the rule outlives the group.
        rule.locate = [items](const QString&) { return items; };
        const QHash<QString, QString> labels = group.labels;
        rule.label = [labels](const QString& path) {
            const auto it = labels.constFind(path);
            // A path that was not collected still gets a readable label, its own file name.
            return it != labels.constEnd() ? *it : QFileInfo(path).fileName();
        };
        rule.heldBy = group.holder;
        return rule;
    }

    QHash<QString, Group> m_groups;
    QStringList m_order;
};

} // namespace

// Names are compared whole and with their case, so "Cache" matches while "cache" and "Cache_Data"
// do not.
const QSet<QString>& cacheFolderNames()
{
    static const QSet<QString> names{
        QStringLiteral("Cache"),           QStringLiteral("Code Cache"),        QStringLiteral("GPUCache"),
        QStringLiteral("GPUPersistentCache"), QStringLiteral("ShaderCache"),    QStringLiteral("DawnGraphiteCache"),
        QStringLiteral("DawnWebGPUCache"), QStringLiteral("GraphiteDawnCache"), QStringLiteral("component_crx_cache"),
        QStringLiteral("extensions_crx_cache")};
    return names;
}

const QList<Browser>& browsers()
{
    static const QList<Browser> list{
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("BraveSoftware/Brave-Browser"), QStringLiteral("Brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge"), QStringLiteral("com.microsoft.edgemac")},
    };
    return list;
}

// First path component of each browser's data folder: "BraveSoftware/Brave-Browser" gives
// "BraveSoftware". The general passes see only this top folder, so it is the name they have to
// skip.
QSet<QString> vendorFolderNames()
{
    QSet<QString> names;
    for (const Browser& browser : browsers()) {
        const QStringList parts = browser.dataFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            names.insert(parts.first());
    }
    return names;
}

IsInstalled defaultIsInstalled(const AppOwnerIndex& owners)
{
    // The index is captured by value, so the returned function does not depend on the caller's
    // copy. A key can also be a display name; comparing the identifier afterwards keeps such a hit
    // from counting as installed.
    return [owners](const QString& bundleIdentifier) {
        const auto owner = owners.owners.constFind(bundleIdentifier.toLower());
        return owner != owners.owners.constEnd() && owner->bundleIdentifier == bundleIdentifier;
    };
}

QStringList cacheFolders(const QString& folder)
{
    QStringList found;
    visit(folder, 1, found);
    return found;
}

QList<CleanupRule> rules(const QString& home, const AppOwnerIndex& owners, const IsInstalled& isInstalled,
                         const std::optional<QString>& ownBundleIdentifier)
{
    const QSet<QString> vendors = vendorFolderNames();
    // Without an own identifier nothing is excluded.
    const auto isOwn = [&](const QString& id) { return ownBundleIdentifier && *ownBundleIdentifier == id; };
    const auto holderOf = [](const AppOwnerIndex::Owner& owner) { return HoldingApp{owner.name, owner.bundleIdentifier}; };
    Groups groups;

    // Application folders: ~/.config and ~/.local/share, then each Flatpak's own config folder.
    const QString config = PlatformPaths::configFolder(home);
    const QString data = PlatformPaths::dataFolder(home);
    for (const QString& support : {config, data}) {
        for (const QFileInfo& entry : FolderListing::entries(support)) {
            // Browser folders are left to the browser pass below; taking them here too would list
            // the same caches twice.
            if (!entry.isDir() || vendors.contains(entry.fileName()))
                continue;
            const auto owner = owners.owner(entry.fileName());
            if (!owner)
                continue;
            const QStringList caches = cacheFolders(entry.filePath());
            if (caches.isEmpty() || isOwn(owner->bundleIdentifier))
                continue;
            // Labels are relative to the application's folder, so "~/.config/Foo/Default/Cache"
            // shows as "Default/Cache".
            for (const QString& cache : caches)
                groups.add(holderOf(*owner), cache, relativeLabel(entry.filePath(), cache));
        }
    }
    const QString flatpaks = FolderListing::join(home, QStringLiteral(".var/app"));
    for (const QFileInfo& app : FolderListing::entries(flatpaks)) {
        const auto owner = owners.owner(app.fileName());
        if (!owner || isOwn(owner->bundleIdentifier))
            continue;
        const QString appConfig = FolderListing::join(app.filePath(), QStringLiteral("config"));
        for (const QString& cache : cacheFolders(appConfig))
            groups.add(holderOf(*owner), cache, relativeLabel(appConfig, cache));
    }

    // Browsers, only when installed.
    const QString cache = PlatformPaths::cacheFolder(home);
    for (const Browser& browser : browsers()) {
        // An empty isInstalled function counts as no browser installed, and is tested first
        // because calling it would throw.
        if (!isInstalled || !isInstalled(browser.bundleIdentifier))
            continue;
        QStringList items = cacheFolders(FolderListing::join(config, browser.dataFolder));
        items << cacheFolders(FolderListing::join(cache, browser.dataFolder));
        if (items.isEmpty() || isOwn(browser.bundleIdentifier))
            continue;
        const HoldingApp holder{browser.name, browser.bundleIdentifier};
        // Labels start from the home folder here, since the config and cache trees can hold
        // folders with the same relative path.
        for (const QString& item : items)
            groups.add(holder, item, relativeLabel(home, item));
    }

    // The application's own folder in ~/.cache (and a Flatpak's cache folder): its children.
    const auto addChildren = [&](const AppOwnerIndex::Owner& owner, const QString& folder) {
        const QFileInfoList children = FolderListing::entries(folder);
        if (children.isEmpty() || isOwn(owner.bundleIdentifier))
            return;
        // Everything directly in the folder becomes an item, files included and whatever its name,
        // because the whole folder is cache. The "Caches/" prefix tells these apart from cache
        // folders found under the application's config or data.
        for (const QFileInfo& child : children)
            groups.add(holderOf(owner), child.filePath(), QStringLiteral("Caches/") + relativeLabel(folder, child.filePath()));
    };
    for (const QFileInfo& entry : FolderListing::entries(cache)) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1String("com.apple.")) || vendors.contains(name) || !entry.isDir() || entry.isSymLink())
            continue;
        if (const auto owner = owners.owner(name))
            addChildren(*owner, entry.filePath());
    }
    // A second pass over the Flatpak folders, this time for "cache" instead of "config"; both add
    // to the same group when the owner is the same.
    for (const QFileInfo& app : FolderListing::entries(flatpaks)) {
        if (const auto owner = owners.owner(app.fileName()))
            addChildren(*owner, FolderListing::join(app.filePath(), QStringLiteral("cache")));
    }
    return groups.rules();
}

} // namespace sprylo::AppCacheRules
