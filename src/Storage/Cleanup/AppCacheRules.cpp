/*
 * Finds the cache folders of installed applications and turns them into one cleanup rule per
 * application. rules() goes through the config and data folders, Flatpaks, browsers, known vendor
 * folders, the cache folder and snaps in turn; owners come from the AppOwnerIndex, browsers from a
 * table checked with isInstalled. Finds are gathered in Groups by bundle identifier, so those from
 * several passes meet in one rule. The known-folder pass has to run before the pass over the cache
 * folder, because it collects the names that pass skips. The disk is read while rules() runs, and
 * the finished rules carry fixed lists.
 */
#include "Storage/Cleanup/AppCacheRules.h"

#include "Platform/PlatformPaths.h"
#include "Storage/Walk/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace sprylo::AppCacheRules {

namespace {

// Counted from 1 for the entries directly inside the searched folder: a profile's "Default/Cache"
// is found at level 2, while a cache folder at level 5 is missed.
constexpr int depthLimit = 4;

// Folders are listed by their names on disk, so that one whose name is not
// UTF-8 is searched (and its cache found and moved) as any other.
void visit(const QByteArray& folder, int depth, QList<QByteArray>& found)
{
    // Ends the recursion: folders are listed at depths 1 to 4, and a call with depth 5 returns
    // before it reads the disk.
    if (depth > depthLimit)
        return;
    for (const FolderListing::Entry& entry : FolderListing::list(folder)) {
        // A link could lead out of the application's folder or back into it, so it is passed over
        // even when its name is a cache name.
        if (entry.isLink || !entry.isFolder)
            continue;
        // A match is taken whole and not searched further, so a "GPUCache" inside a "Cache" does
        // not become a second item within the first.
        if (cacheFolderNames().contains(entry.fileName())) {
            found << entry.path;
            continue;
        }
        visit(entry.path, depth + 1, found);
    }
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Where an item lies, spelled one way for every rule: its path below the
// home folder (".cache/vlc/art", ".config/Code/Cache"), or its whole path
// when it lies elsewhere (a cache folder set outside the home folder).
QString placeLabel(const QString& home, const QByteArray& path)
{
    // The slash ends the prefix at a whole folder name. With the home /home/ann,
    // "/home/ann/.cache/vlc/art" becomes ".cache/vlc/art", while "/home/anna/x" does not match and
    // keeps its whole path.
    const QString prefix = QDir::cleanPath(home) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(QFile::decodeName(path));
    if (clean.startsWith(prefix))
        return clean.mid(prefix.size());
    return clean;
}

// The application a snap's folder belongs to: its desktop ids are
// "<snap>_<app>", the snap's own app first.
std::optional<AppOwnerIndex::Owner> snapOwner(const AppOwnerIndex& owners, const QString& snap)
{
    // The keys of the index are lower case and the hash compares exactly, so the snap's name has
    // to be lowered first.
    const QString lower = snap.toLower();
    // For the snap "firefox" this looks up "firefox_firefox".
    const auto own = owners.owners.constFind(lower + QLatin1Char('_') + lower);
    if (own != owners.owners.constEnd())
        return *own;
    QStringList keys;
    for (auto it = owners.owners.constBegin(); it != owners.owners.constEnd(); ++it) {
        if (it.key().startsWith(lower + QLatin1Char('_')))
            keys << it.key();
    }
    if (keys.isEmpty())
        return std::nullopt;
    // A QHash has no fixed order, so the keys are sorted to make the choice the same on every run:
    // of "tool_b" and "tool_a", "tool_a" is taken.
    keys.sort();
    return owners.owners.value(keys.first());
}

// What was found for one application. `items` and `listed` hold the same paths: the list keeps the
// order of discovery, the set tells quickly whether a path is already in. Groups::add() fills them
// and the labels together.
struct Group {
    HoldingApp holder;
    QList<QByteArray> items;
    QSet<QByteArray> listed;
    QHash<QString, QString> labels; // by the item's path as text, as the scan asks
};

// Gathers finds by bundle identifier. m_order holds each key of m_groups once, in the order of the
// first find, because the hash alone would give the rules no stable order.
class Groups {
public:
    // The first find for an identifier creates its group and settles the name the rule shows. A
    // later holder with the same identifier but another name only adds its items.
    void add(const HoldingApp& holder, const QByteArray& item, const QString& label)
    {
        auto it = m_groups.find(holder.bundleIdentifier);
        if (it == m_groups.end()) {
            m_order << holder.bundleIdentifier;
            it = m_groups.insert(holder.bundleIdentifier, Group {holder, {}, {}, {}});
        }
        // Two ways to one folder (an application's own and a known layout) make one item.
        if (it->listed.contains(item))
            return;
        it->items << item;
        it->listed.insert(item);
        // The key is the decoded path, because the label function of the rule is asked with text
        // and not with the bytes on disk.
        it->labels.insert(QFile::decodeName(item), label);
    }

    QList<CleanupRule> rules() const
    {
        QList<CleanupRule> list;
        // Identifiers enter m_order and m_groups together, so value() finds a group for each of
        // them and does not fall back to an empty one.
        for (const QString& id : m_order)
            list << rule(m_groups.value(id));
        return list;
    }

private:
    static CleanupRule rule(const Group& group)
    {
        CleanupRule rule;
        // The bundle identifier keeps the ids apart from one application to the next, as in
        // "app-cache.com.google.Chrome".
        rule.id = QStringLiteral("app-cache.") + group.holder.bundleIdentifier;
        rule.title = group.holder.name + QStringLiteral(" cache");
        rule.explanation = QStringLiteral("Files ") + group.holder.name
            + QStringLiteral(" keeps so it loads faster. It refills them as you use it, so the space comes back. "
                             "Your sign-ins, settings and documents aren’t touched.");
        rule.symbolName = QStringLiteral("arrow.triangle.2.circlepath");
        rule.safety = CleanupRule::Safety::refillsWithUse;
        rule.location = QString::fromUtf8(location);
        // `group` is a temporary copy made by rules() and is gone once the rule is built. The
        // functions below therefore capture lists of their own and not a reference to it.
        const QList<QByteArray> items = group.items;
        // The home folder passed in is ignored: the places were found for the home given to
        // AppCacheRules::rules(). A cache created since then appears only when the rules are built
        // again.
        rule.locate = [items](const QString&) { return items; };
        const QHash<QString, QString> labels = group.labels;
        // A path that is not among the group's items still gets a readable label, its last
        // component.
        rule.label = [labels](const QString& path) {
            const auto it = labels.constFind(path);
            return it != labels.constEnd() ? *it : QFileInfo(path).fileName();
        };
        rule.heldBy = group.holder;
        return rule;
    }

    QHash<QString, Group> m_groups;
    QStringList m_order;
};

} // namespace

// Names are compared whole and with case by visit(), so "Cache" matches but "cache" or "Cache2"
// does not. Adding a name here widens the search in all the places that cacheFolders() is used
// for.
const QSet<QString>& cacheFolderNames()
{
    static const QSet<QString> names {QStringLiteral("Cache"),
                                      QStringLiteral("Code Cache"),
                                      QStringLiteral("GPUCache"),
                                      QStringLiteral("GPUPersistentCache"),
                                      QStringLiteral("ShaderCache"),
                                      QStringLiteral("DawnGraphiteCache"),
                                      QStringLiteral("DawnWebGPUCache"),
                                      QStringLiteral("GraphiteDawnCache"),
                                      QStringLiteral("component_crx_cache"),
                                      QStringLiteral("extensions_crx_cache")};
    return names;
}

// The identifier has to be spelled as the index gives it, since defaultIsInstalled() compares it
// with case. The name is the one the rule shows, unless an earlier pass has already made a group
// for that identifier.
const QList<Browser>& browsers()
{
    // Chromium's family keeps profiles in ~/.config/<folder> and the page
    // cache in ~/.cache/<folder>, whatever the package's desktop id.
    static const QList<Browser> list {
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("BraveSoftware/Brave-Browser"), QStringLiteral("Brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("vivaldi"), QStringLiteral("Vivaldi"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("chromium"), QStringLiteral("Chromium"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("opera"), QStringLiteral("Opera"), QStringLiteral("opera")},
    };
    return list;
}

// The first part of each browser's data folder: "BraveSoftware/Brave-Browser" gives
// "BraveSoftware", and "vivaldi" stays as it is. rules() skips these names in its general passes,
// so that browser folders are handled by the browser pass alone.
QSet<QString> vendorFolderNames()
{
    QSet<QString> names;
    for (const Browser& browser : browsers()) {
        const QStringList parts = browser.dataFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // first() must not be called on an empty list, which is what an empty data folder would
        // give.
        if (!parts.isEmpty())
            names.insert(parts.first());
    }
    return names;
}

// A cache entry here also reserves the first part of its folder: rules() leaves "mozilla" or
// "Google" out of its later pass over the cache folder, even when no owner was found for it.
const QList<KnownFolder>& knownFolders()
{
    using Base = KnownFolder::Base;
    const QStringList ides {QStringLiteral("caches"), QStringLiteral("index"), QStringLiteral("jcef_cache"), QStringLiteral("tmp")};
    static const QList<KnownFolder> list {
        // Firefox (firefox-esr, firefox): one cache folder per profile; the
        // profiles themselves live in ~/.mozilla.
        {Base::cache, QStringLiteral("mozilla/firefox"), {QStringLiteral("org.mozilla.firefox")}, {}},
        // JetBrains IDEs and Android Studio: ~/.cache/<vendor>/<Product><version>
        // holds caches and indexes beside local history, which stays.
        {Base::cache, QStringLiteral("JetBrains"), {}, ides},
        {Base::cache, QStringLiteral("Google"), {}, ides},
        {Base::cache, QStringLiteral("sublime-text"), {QStringLiteral("sublime_text"), QStringLiteral("com.sublimetext.three")}, {}},
        // The C/C++ extension's IntelliSense cache.
        {Base::cache,
         QStringLiteral("vscode-cpptools"),
         {QStringLiteral("code"), QStringLiteral("com.visualstudio.code"), QStringLiteral("codium")},
         {}},
        {Base::data,
         QStringLiteral("TelegramDesktop/tdata/user_data"),
         {QStringLiteral("org.telegram.desktop"), QStringLiteral("telegramdesktop"), QStringLiteral("telegram-desktop")},
         {QStringLiteral("cache"), QStringLiteral("media_cache")}},
        // Steam's own web cache is found by its folder names; these are its
        // downloaded store data and the shaders games compile again.
        {Base::data,
         QStringLiteral("Steam"),
         {QStringLiteral("steam"), QStringLiteral("com.valvesoftware.Steam")},
         {QStringLiteral("appcache/httpcache"), QStringLiteral("steamapps/shadercache")}},
    };
    return list;
}

// Gives at most one form. A product missing from the table yields an empty list, and rules() then
// leaves that product's folder alone, which is how other folders under "Google" are passed over.
QStringList productOwners(const QString& productFolder)
{
    static const QHash<QString, QString> classes {
        {QStringLiteral("IntelliJIdea"), QStringLiteral("jetbrains-idea")},
        {QStringLiteral("IdeaIC"), QStringLiteral("jetbrains-idea-ce")},
        {QStringLiteral("PyCharm"), QStringLiteral("jetbrains-pycharm")},
        {QStringLiteral("PyCharmCE"), QStringLiteral("jetbrains-pycharm-ce")},
        {QStringLiteral("WebStorm"), QStringLiteral("jetbrains-webstorm")},
        {QStringLiteral("CLion"), QStringLiteral("jetbrains-clion")},
        {QStringLiteral("GoLand"), QStringLiteral("jetbrains-goland")},
        {QStringLiteral("Rider"), QStringLiteral("jetbrains-rider")},
        {QStringLiteral("PhpStorm"), QStringLiteral("jetbrains-phpstorm")},
        {QStringLiteral("DataGrip"), QStringLiteral("jetbrains-datagrip")},
        {QStringLiteral("DataSpell"), QStringLiteral("jetbrains-dataspell")},
        {QStringLiteral("RubyMine"), QStringLiteral("jetbrains-rubymine")},
        {QStringLiteral("RustRover"), QStringLiteral("jetbrains-rustrover")},
        {QStringLiteral("AndroidStudio"), QStringLiteral("jetbrains-studio")},
    };
    // The product is the name without its version: whatever follows its
    // last letter ("2024.1"; a byte that is not text reads as U+FFFD, no
    // letter either, so "IntelliJIdea\xe92023.1" is IntelliJ IDEA's too).
    qsizetype end = productFolder.size();
    // "PyCharmCE2024.1" is cut back to "PyCharmCE", which stays distinct from "PyCharm". A name
    // without any letter shrinks to an empty string and finds no class.
    while (end > 0 && !productFolder.at(end - 1).isLetter())
        --end;
    const auto it = classes.constFind(productFolder.left(end));
    return it == classes.constEnd() ? QStringList() : QStringList {*it};
}

// The returned function holds its own copy of the index, so it may outlive the one passed in.
IsInstalled defaultIsInstalled(const AppOwnerIndex& owners)
{
    return [owners](const QString& bundleIdentifier) {
        const auto owner = owners.owners.constFind(bundleIdentifier.toLower());
        // The index also has display names and window classes as keys, so a hit alone does not
        // prove the identifier. The comparison turns down an application that merely has this text
        // as its name.
        return owner != owners.owners.constEnd() && owner->bundleIdentifier == bundleIdentifier;
    };
}

QList<QByteArray> cacheFolders(const QByteArray& folder)
{
    QList<QByteArray> found;
    visit(folder, 1, found);
    return found;
}

QList<CleanupRule> rules(const QString& home, const AppOwnerIndex& owners, const IsInstalled& isInstalled,
                         const std::optional<QString>& ownBundleIdentifier)
{
    const QSet<QString> vendors = vendorFolderNames();
    // Without an identifier of its own to compare with, nothing counts as own and no application
    // is left out.
    const auto isOwn = [&](const QString& id) { return ownBundleIdentifier && *ownBundleIdentifier == id; };
    const auto holderOf = [](const AppOwnerIndex::Owner& owner) { return HoldingApp {owner.name, owner.bundleIdentifier}; };
    // Takes the first form that has an owner, so the order of the forms in the tables is their
    // priority.
    const auto firstOwner = [&owners](const QStringList& forms) -> std::optional<AppOwnerIndex::Owner> {
        for (const QString& form : forms) {
            if (const auto owner = owners.owner(form))
                return owner;
        }
        return std::nullopt;
    };
    Groups groups;

    const QString config = PlatformPaths::configFolder(home);
    const QString data = PlatformPaths::dataFolder(home);
    const QString cache = PlatformPaths::cacheFolder(home);
    const QString flatpaks = FolderListing::join(home, QStringLiteral(".var/app"));
    const QString snaps = FolderListing::join(home, QStringLiteral("snap"));

    // Application folders: ~/.config and ~/.local/share, then each Flatpak's own config and data folders.
    for (const QString& support : {config, data}) {
        for (const FolderListing::Entry& entry : FolderListing::list(native(support))) {
            // Browser folders are left to the browser pass below, which lists them only when the
            // browser is installed.
            if (!entry.isFolder || vendors.contains(entry.fileName()))
                continue;
            const auto owner = owners.owner(entry.fileName());
            if (!owner)
                continue;
            const QList<QByteArray> caches = cacheFolders(entry.path);
            // The application that runs this code never gets a rule for its own caches; each pass
            // makes the same check.
            if (caches.isEmpty() || isOwn(owner->bundleIdentifier))
                continue;
            for (const QByteArray& found : caches)
                groups.add(holderOf(*owner), found, placeLabel(home, found));
        }
    }
    for (const FolderListing::Entry& app : FolderListing::list(native(flatpaks))) {
        const auto owner = owners.owner(app.fileName());
        if (!owner || isOwn(owner->bundleIdentifier))
            continue;
        for (const char* inside : {"config", "data"}) {
            for (const QByteArray& found : cacheFolders(FolderListing::join(app.path, QByteArray(inside))))
                groups.add(holderOf(*owner), found, placeLabel(home, found));
        }
    }

    // Browsers, only when installed.
    for (const Browser& browser : browsers()) {
        // An empty function would throw when called, so without one no browser is listed at all.
        if (!isInstalled || !isInstalled(browser.bundleIdentifier))
            continue;
        // Profiles and page caches lie in two places under the same relative folder, so both are
        // searched and their finds joined.
        QList<QByteArray> items = cacheFolders(native(FolderListing::join(config, browser.dataFolder)));
        items << cacheFolders(native(FolderListing::join(cache, browser.dataFolder)));
        if (items.isEmpty() || isOwn(browser.bundleIdentifier))
            continue;
        const HoldingApp holder {browser.name, browser.bundleIdentifier};
        for (const QByteArray& item : std::as_const(items))
            groups.add(holder, item, placeLabel(home, item));
    }

    // Caches kept under a vendor's or a product's folder.
    QSet<QString> claimedInCache;
    for (const KnownFolder& known : knownFolders()) {
        const QString base = known.base == KnownFolder::Base::cache ? cache
            : known.base == KnownFolder::Base::config               ? config
                                                                    : data;
        // Only the first part is kept, "mozilla" for "mozilla/firefox", because the pass over the
        // cache folder sees names of that level.
        if (known.base == KnownFolder::Base::cache)
            claimedInCache.insert(known.folder.section(QLatin1Char('/'), 0, 0));
        const QByteArray folder = native(FolderListing::join(base, known.folder));
        const auto addItems = [&](const AppOwnerIndex::Owner& owner, const QByteArray& from) {
            if (isOwn(owner.bundleIdentifier))
                return;
            QList<QByteArray> items;
            // Without listed items each entry of the folder becomes an item of its own; with them,
            // only those that exist as folders do.
            if (known.items.isEmpty()) {
                items = FolderListing::nativePaths(from);
            } else {
                for (const QString& relative : known.items) {
                    const QByteArray item = FolderListing::join(from, native(relative));
                    struct stat st {};
                    // lstat describes a link itself and not its target, so a link in place of a
                    // listed folder is not taken, nor is a plain file or a missing path.
                    if (::lstat(item.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                        items << item;
                }
            }
            for (const QByteArray& item : std::as_const(items))
                groups.add(holderOf(owner), item, placeLabel(home, item));
        };
        // With named owners the folder belongs to one application. If none of them is installed
        // the folder is skipped, not searched for products.
        if (!known.owners.isEmpty()) {
            if (const auto owner = firstOwner(known.owners))
                addItems(*owner, folder);
            continue;
        }
        for (const FolderListing::Entry& product : FolderListing::list(folder)) {
            if (!product.isFolder || product.isLink)
                continue;
            if (const auto owner = firstOwner(productOwners(product.fileName())))
                addItems(*owner, product.path);
        }
    }

    // The application's own folder in ~/.cache, and the cache folder of a
    // Flatpak or a snap (its XDG cache folder): their children.
    const auto addChildren = [&](const AppOwnerIndex::Owner& owner, const QByteArray& folder) {
        const QList<QByteArray> children = FolderListing::nativePaths(folder);
        if (children.isEmpty() || isOwn(owner.bundleIdentifier))
            return;
        for (const QByteArray& child : children)
            groups.add(holderOf(owner), child, placeLabel(home, child));
    };
    for (const FolderListing::Entry& entry : FolderListing::list(native(cache))) {
        const QString name = entry.fileName();
        // Vendor folders and those claimed by knownFolders() were dealt with above; taking them
        // here too could offer a whole vendor folder's contents under one application.
        if (name.startsWith(QLatin1String("com.apple.")) || vendors.contains(name) || claimedInCache.contains(name)
            || !entry.isFolder || entry.isLink)
            continue;
        if (const auto owner = owners.owner(name))
            addChildren(*owner, entry.path);
    }
    // The Flatpak's config and data folders were searched above; these items join the same group
    // through the shared bundle identifier.
    for (const FolderListing::Entry& app : FolderListing::list(native(flatpaks))) {
        if (const auto owner = owners.owner(app.fileName()))
            addChildren(*owner, FolderListing::join(app.path, QByteArrayLiteral("cache")));
    }

    // Snaps: ~/snap/<snap>/common/.cache is the snap's cache folder; its
    // profiles sit in common/ and in the current revision's .config.
    for (const FolderListing::Entry& snap : FolderListing::list(native(snaps))) {
        if (!snap.isFolder || snap.isLink)
            continue;
        const auto owner = snapOwner(owners, snap.fileName());
        if (!owner || isOwn(owner->bundleIdentifier))
            continue;
        const QByteArray common = FolderListing::join(snap.path, QByteArrayLiteral("common"));
        // The path names "current" outright, so the system follows it when it is a link, while
        // links met inside the search are still passed over.
        const QByteArray revision = FolderListing::join(snap.path, QByteArrayLiteral("current/.config"));
        for (const QByteArray& folder : {common, revision}) {
            for (const QByteArray& found : cacheFolders(folder))
                groups.add(holderOf(*owner), found, placeLabel(home, found));
        }
        addChildren(*owner, FolderListing::join(common, QByteArrayLiteral(".cache")));
    }
    return groups.rules();
}

} // namespace sprylo::AppCacheRules
