/*
 * Ties files and folders in the home folder to applications, from two directions. leftovers()
 * starts from one application and gathers what carries its identifiers, names, login entries or
 * known folders; orphans() walks the data folders and keeps what no installed application accounts
 * for. Both measure what they find and return it as Leftover values, moving nothing. They share
 * the knownFolders() table, which joins the different names and folders one application has in its
 * several forms. Sandbox folders take part only when the finder was built with
 * `includesContainers`.
 */
#include "Apps/LeftoverFinder.h"

#include "Core/AppNames.h"
#include "Platform/BundleAliases.h"
#include "Platform/FileNames.h"
#include "Storage/Cleanup/AppCacheRules.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

namespace sprylo {

namespace {

// The kinds searched by the application's name and for vendor folders. On
// Linux settings folders are named after applications far more often than
// after identifiers, so the settings folder is searched by name too.
const QList<LeftoverKind> nameKinds {LeftoverKind::applicationSupport, LeftoverKind::caches, LeftoverKind::preferences,
                                     LeftoverKind::logs};
// Logs are left out: a product folder inside a vendor's log folder is not looked for.
const QList<LeftoverKind> vendorKinds {LeftoverKind::applicationSupport, LeftoverKind::caches, LeftoverKind::preferences};

// Folders every application shares: never one application's data, whatever
// its name (lower-case).
bool isSharedFolder(const QString& name)
{
    // The whole name is compared, so "Fonts" is shared and "fonts-extra" is not. Entries have to
    // be written in lower case here, since the name is lowered before the lookup. The searches by
    // name and by vendor folder ask this; the search by identifier does not.
    static const QSet<QString> shared {
        QStringLiteral("applications"),
        QStringLiteral("autostart"),
        QStringLiteral("dbus-1"),
        QStringLiteral("dconf"),
        QStringLiteral("desktop-directories"),
        QStringLiteral("flatpak"),
        QStringLiteral("fonts"),
        QStringLiteral("icons"),
        QStringLiteral("keyrings"),
        QStringLiteral("mime"),
        QStringLiteral("sounds"),
        QStringLiteral("sprylo"),
        QStringLiteral("systemd"),
        QStringLiteral("themes"),
        QStringLiteral("trash"),
        QStringLiteral("recently-used.xbel"),
        QStringLiteral("mimeapps.list"),
        QStringLiteral("user-dirs.dirs"),
        QStringLiteral("environment.d"),
        QStringLiteral("gtk-3.0"),
        QStringLiteral("gtk-4.0"),
        QStringLiteral("menus"),
        QStringLiteral("xdg-desktop-portal"),
    };
    return shared.contains(name.toLower());
}

// A Flatpak's or a snap's own folder, relative to the home folder.
bool isSandbox(const QString& relative)
{
    // The closing slash is part of the test: "snap/tool" is a sandbox, "snapshots/tool" is not.
    // The path must come without a leading slash.
    return relative.startsWith(QLatin1String(".var/app/")) || relative.startsWith(QLatin1String("snap/"));
}

// lstat looks at the link and not at its target, so a link that leads nowhere still exists and can
// be listed.
bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Takes the path as bytes, so a name that is not valid text can be dated too. A link gives its own
// date, nanoseconds are cut to milliseconds, and an item that cannot be read gives none.
std::optional<QDateTime> modificationDate(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000);
}

} // namespace

LeftoverFinder::LeftoverFinder(QString home, bool includesContainers)
    : m_home(std::move(home))
    , m_includesContainers(includesContainers)
{
}

const QSet<QString>& LeftoverFinder::genericNames()
{
    return AppNames::genericNames();
}

const QList<LeftoverKind>& LeftoverFinder::appOnlyKinds()
{
    // orphans() lists a group only when at least one of its items is of these kinds. Adding a kind
    // here therefore makes more groups appear, and removing one hides groups that had no other
    // proof.
    static const QList<LeftoverKind> kinds {LeftoverKind::preferences, LeftoverKind::savedState,
                                            LeftoverKind::httpStorage, LeftoverKind::webKit,
                                            LeftoverKind::containers,  LeftoverKind::applicationScripts};
    return kinds;
}

bool LeftoverFinder::isApple(const QString& identifier)
{
    return AppNames::isApple(identifier);
}

// The first two pieces in lower case: "Org.Example.Tool" gives "org.example", while "tool" has no
// vendor. Empty pieces are skipped, so a stray dot does not shift the result.
std::optional<QString> LeftoverFinder::vendor(const QString& identifier)
{
    const QStringList pieces = identifier.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(0) + QLatin1Char('.') + pieces.at(1);
}

QList<QPair<QString, QString>> LeftoverFinder::vendorFolderCandidates(const QString& appName, const QString& bundleIdentifier)
{
    return AppNames::vendorFolderCandidates(appName, bundleIdentifier);
}

// Takes off one suffix at most, compared with case: "org.example.tool.plist" becomes
// "org.example.tool". A name with none of these endings comes back whole.
QString LeftoverFinder::identifier(const QString& entryName)
{
    for (const QLatin1String suffix : {QLatin1String(".plist"), QLatin1String(".savedState"), QLatin1String(".binarycookies")}) {
        if (entryName.endsWith(suffix))
            return entryName.chopped(suffix.size());
    }
    return entryName;
}

// Splitting keeps empty pieces, so "org..tool", a trailing dot and the empty string all fail. A
// slash or a space fails as well, which means an accepted identifier is a single path component
// and can be joined to a folder as it is. Letters and digits of every script are accepted.
bool LeftoverFinder::isWellFormed(const QString& identifier, int minimumPieces)
{
    const QStringList pieces = identifier.split(QLatin1Char('.'));
    if (pieces.size() < minimumPieces)
        return false;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            return false;
        for (const QChar c : piece) {
            if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
                return false;
        }
    }
    return true;
}

// An empty result means the kind is not to be searched; entries() and add() both stop on it. This
// is how the choice about containers reaches the searches without a test in each of them.
QString LeftoverFinder::folder(LeftoverKind kind) const
{
    if (!m_includesContainers && (kind == LeftoverKind::containers || kind == LeftoverKind::groupContainers))
        return {};
    return LeftoverKinds::folder(kind, m_home);
}

QStringList LeftoverFinder::entries(LeftoverKind kind, const QString& subfolder) const
{
    const QString root = folder(kind);
    if (root.isEmpty())
        return {};
    const QDir dir(subfolder.isEmpty() ? root : root + QLatin1Char('/') + subfolder);
    // Hidden and system entries are included, so the callers decide what to do with dot names. The
    // order is whatever the disk gives, and no caller may rely on it.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Returns the spelling found on disk, not the one asked for, because the caller builds a path from
// it: asking for "mytool" can give "MyTool". When two spellings lie side by side, the first one
// listed is taken.
std::optional<QString> LeftoverFinder::entry(const QString& name, LeftoverKind kind, const QString& subfolder) const
{
    for (const QString& candidate : entries(kind, subfolder)) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The searches may pass names they only guess at: an empty, hidden or absent one is dropped
// without a word. `givenRoot` replaces the kind's own folder for items kept elsewhere, such as
// systemd units; `kind` then only labels the finding. `relativeName` may hold a slash, and only
// its first character is tested for a dot.
void LeftoverFinder::add(QList<Leftover>& into, const QString& relativeName, LeftoverKind kind, Leftover::Match match,
                         const QString& givenRoot) const
{
    const QString root = givenRoot.isEmpty() ? folder(kind) : givenRoot;
    if (root.isEmpty() || relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('.')))
        return;
    const QString path = root + QLatin1Char('/') + relativeName;
    if (!pathExists(path))
        return;
    Leftover leftover;
    leftover.url = QUrl::fromLocalFile(path);
    // An item that cannot be described at this moment is still listed, with an empty ListedItem.
    leftover.listed = ListedItem::at(path).value_or(ListedItem {});
    leftover.kind = kind;
    leftover.bytes = FileTreeWalker::allocatedSize(path);
    leftover.match = match;
    // Directly in the caches folder, or in a vendor folder there.
    leftover.isCacheNamedAfterApp = match == Leftover::Match::appName && kind == LeftoverKind::caches
        && relativeName.count(QLatin1Char('/')) <= 1;
    into << leftover;
}

void LeftoverFinder::addIdentifierItems(QList<Leftover>& into, const QString& id, const QStringList& longer) const
{
    using Match = Leftover::Match;
    // The identifier is joined to each folder as it is, without listing the folder, so here its
    // spelling has to be the one on disk. The search by name ignores case.
    for (const LeftoverKind kind :
         {LeftoverKind::applicationSupport, LeftoverKind::caches, LeftoverKind::preferences, LeftoverKind::logs})
        add(into, id, kind, Match::bundleIdentifier);

    // Autostart entries of the application and its helpers, unless a helper
    // is an application of its own.
    const QString prefix = id + QLatin1Char('.');
    // For "org.example.tool", both "org.example.tool.desktop" and
    // "org.example.tool.helper.desktop" begin with the prefix. When "org.example.tool.helper" is
    // in `longer`, the second belongs to that application and is left out.
    for (const QString& name : entries(LeftoverKind::launchAgents)) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".desktop")))
            continue;
        const QString lower = name.toLower();
        const bool other = std::any_of(longer.cbegin(), longer.cend(),
                                       [&lower](const QString& l) { return lower.startsWith(l.toLower() + QLatin1Char('.')); });
        if (!other)
            add(into, name, LeftoverKind::launchAgents, Match::bundleIdentifier);
    }

    if (m_includesContainers)
        add(into, id, LeftoverKind::containers, Match::bundleIdentifier);
}

void LeftoverFinder::addUnits(QList<Leftover>& into, const QString& id, const QStringList& longer) const
{
    // The user's systemd units of the application: "<id>.service" and
    // "<id>.timer", and for an identifier of several pieces those of its
    // parts ("<id>-sync.service"), unless a part is an installed application
    // of its own. A one-word id ("code") is too common a start of other
    // units' names to claim more than its own.
    const bool withParts = isWellFormed(id, 2);
    const QString units = LeftoverKinds::unitFolder(m_home);
    const QString lowerId = id.toLower();
    // Units are read from their own folder, which is also handed to add() as the root. Only files
    // are listed, so folders such as "tool.service.d" or "default.target.wants" are not taken for
    // units.
    for (const QString& name : QDir(units).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString lower = name.toLower();
        const bool own = lower == lowerId + QLatin1String(".service") || lower == lowerId + QLatin1String(".timer");
        const bool isUnit = lower.endsWith(QLatin1String(".service")) || lower.endsWith(QLatin1String(".timer"));
        // The character after the identifier has to be a separator:
        // "org.example.tool-sync.service" is a part, "org.example.toolbox.service" is not. The
        // size test comes first because at() needs an index inside the name.
        const bool part = withParts && isUnit && lower.size() > lowerId.size() + 1 && lower.startsWith(lowerId)
            && QStringLiteral(".-_@").contains(lower.at(lowerId.size()));
        if (!own && !part)
            continue;
        // The longer identifier wins: with "org.example.tool-sync" installed,
        // "org.example.tool-sync.service" is not claimed for "org.example.tool". The same
        // separators count as for a part, so both tests agree on where an identifier ends.
        const bool other = std::any_of(longer.cbegin(), longer.cend(), [&lower](const QString& l) {
            const QString prefix = l.toLower();
            return lower.startsWith(prefix) && lower.size() > prefix.size()
                && QStringLiteral(".-_@").contains(lower.at(prefix.size()));
        });
        if (!other)
            add(into, name, LeftoverKind::launchAgents, Leftover::Match::bundleIdentifier, units);
    }
}

// Runs the searches from the closest tie to the loosest: identifiers, login entries, names, vendor
// folders, known folders. The order matters, because an item found twice keeps its first finding.
// `installedIdentifiers` serves only to leave autostart entries and units to other applications
// with longer identifiers.
QList<Leftover> LeftoverFinder::leftovers(const App& app, const QSet<QString>& installedIdentifiers) const
{
    QList<Leftover> found;

    // Identifiers: the application's own, as the rules and as Linux name it.
    QStringList identifiers {app.bundleIdentifier};
    for (const QString& id : app.otherIdentifiers)
        if (!identifiers.contains(id))
            identifiers << id;
    for (const QString& id : std::as_const(identifiers)) {
        // A malformed identifier is skipped whole. One of a single piece must also be longer than
        // three characters and not a generic word, since a short or common word would claim units
        // of unrelated programs.
        if (!isWellFormed(id, 1) || (!isWellFormed(id, 2) && (id.size() <= 3 || genericNames().contains(id.toLower()))))
            continue;
        const QString lowerPrefix = id.toLower() + QLatin1Char('.');
        // Installed identifiers that continue this one after a dot, a dash or an underscore:
        // "org.example.tool-beta" does, "org.example.toolbox" does not. The application's own
        // identifiers are passed over, or its second one would take items away from its first.
        QStringList longer;
        for (const QString& other : installedIdentifiers) {
            if (other == id || identifiers.contains(other))
                continue;
            const QString lower = other.toLower();
            if (lower.startsWith(lowerPrefix) || lower.startsWith(id.toLower() + QLatin1Char('-'))
                || lower.startsWith(id.toLower() + QLatin1Char('_')))
                longer << other;
        }
        // A single word gets no search for folders by identifier, only the one for units. A folder
        // of that name can still be found below when the word is also among the application's
        // names.
        if (isWellFormed(id, 2))
            addIdentifierItems(found, id, longer);
        addUnits(found, id, longer);
    }

    // The login entries that start its own program.
    for (const QString& entry : app.loginEntries) {
        // Login entries arrive as full paths. Splitting them lets add() apply its usual checks
        // with the entry's own folder as the root, so one deleted since the scan is dropped.
        const QFileInfo info(entry);
        add(found, info.fileName(), LeftoverKind::launchAgents, Leftover::Match::program, info.path());
    }

    // Names: each distinct one once.
    QStringList names {app.appName};
    if (app.bundleName)
        names << *app.bundleName;
    names << app.otherNames;
    QStringList tried;
    for (const QString& name : std::as_const(names)) {
        // Names of up to three characters and generic ones would match folders of unrelated
        // programs. `tried` compares with case, so "Tool" and "tool" are both searched; if they
        // lead to the same folder, the last step keeps it once.
        if (name.size() <= 3 || genericNames().contains(name.toLower()) || tried.contains(name))
            continue;
        tried << name;
        for (const LeftoverKind kind : nameKinds) {
            if (const auto match = entry(name, kind); match && !isSharedFolder(*match))
                add(found, *match, kind, Leftover::Match::appName);
        }
    }

    // Vendor folders holding a product folder.
    for (const auto& [vendor, product] : vendorFolderCandidates(app.appName, app.bundleIdentifier)) {
        // Both levels are matched without case, and only the product folder is listed. The vendor
        // folder stays out of this finding because it may hold other products' data.
        for (const LeftoverKind kind : vendorKinds) {
            const auto vendorEntry = entry(vendor, kind);
            if (!vendorEntry || isSharedFolder(*vendorEntry))
                continue;
            if (const auto productEntry = entry(product, kind, *vendorEntry))
                add(found, *vendorEntry + QLatin1Char('/') + *productEntry, kind, Leftover::Match::appName);
        }
    }

    // An application known by its folders, under any name it is known by:
    // the folders its forms keep outside a sandbox (~/.mozilla/firefox,
    // ~/.vscode, ~/.config/sublime-text) whatever form it has here. A
    // sandbox (~/.var/app/<id>, ~/snap/<name>) is one form's own: a
    // Flatpak's is found above, by its id.
    for (const KnownFolders& known : knownFolders()) {
        // Either of two ties is enough: a name from the table's row, compared without case, or a
        // name the alias table translates to the row's identifier. The second recognises forms
        // whose names the row does not spell out.
        const bool isIt = std::any_of(app.knownNames.cbegin(), app.knownNames.cend(), [&known](const QString& name) {
            return known.names.contains(name, Qt::CaseInsensitive)
                || BundleAliases::bundleIdentifier(name) == known.bundleIdentifier;
        });
        if (!isIt)
            continue;
        for (const QString& relative : known.folders) {
            if (isSandbox(relative))
                continue;
            // Two slashes are allowed here against one in add(), because `relative` starts at the
            // home folder: ".cache/vendor/tool" here is "vendor/tool" there.
            if (auto leftover = knownFolder(relative)) {
                // Directly in the caches folder or in a vendor folder there,
                // like a cache found by the application's name.
                leftover->isCacheNamedAfterApp = leftover->kind == LeftoverKind::caches && relative.count(QLatin1Char('/')) <= 2;
                found << *leftover;
            }
        }
    }

    // Each item once: the first finding (an identifier's) stays.
    QList<Leftover> unique;
    // The first finding decides more than the order: its match and its cache flag are the ones
    // kept. A cache found by identifier thus stays an identifier match even if the name search
    // found it again.
    QSet<QUrl> seen;
    for (const Leftover& leftover : std::as_const(found)) {
        if (!seen.contains(leftover.url)) {
            seen.insert(leftover.url);
            unique << leftover;
        }
    }
    return unique;
}

// Works in two passes. The walk sorts every identifier-like entry into a group of its own or hands
// it to a row of the known table; namedOrphans() then adds the groups that go by name.
// `isInstalledElsewhere` may be empty, and then the given identifiers alone decide what is
// installed.
QList<OrphanGroup> LeftoverFinder::orphans(const QSet<QString>& installedIdentifiers,
                                           const std::function<bool(const QString&)>& isInstalledElsewhere) const
{
    QSet<QString> installedLower;
    // One installed application shields its vendor's data in the walk: with "org.example.tool"
    // installed, "org.example.viewer" is not reported, as it may be a component or a helper of it.
    QSet<QString> installedVendors;
    for (const QString& id : installedIdentifiers) {
        installedLower.insert(id.toLower());
        if (const auto v = vendor(id))
            installedVendors.insert(*v);
    }
    const auto installed = [&](const QString& id) {
        return installedLower.contains(id.toLower()) || (isInstalledElsewhere && isInstalledElsewhere(id));
    };
    // Data named after an id of an application known by its folders is that
    // application's, listed under its name with the rest of its folders.
    const QList<KnownFolders> known = knownFolders();
    QHash<QString, int> knownByName;
    for (int i = 0; i < int(known.size()); ++i)
        for (const QString& name : known.at(i).names)
            knownByName.insert(name.toLower(), i);
    // The keys are positions in the knownFolders() list. namedOrphans() reads the same list in the
    // same order, which is what makes these numbers meaningful there.
    QHash<int, QList<Leftover>> claimed;

    QList<LeftoverKind> kinds {LeftoverKind::applicationSupport, LeftoverKind::caches,      LeftoverKind::preferences,
                               LeftoverKind::savedState,         LeftoverKind::httpStorage, LeftoverKind::webKit,
                               LeftoverKind::applicationScripts};
    if (m_includesContainers)
        kinds << LeftoverKind::containers;

    // A QHash has no order of its own, so `order` remembers when each identifier was first met.
    // Groups of equal size keep that order after the sort.
    QStringList order;
    QHash<QString, OrphanGroup> groups;
    for (const LeftoverKind kind : std::as_const(kinds)) {
        const QString root = folder(kind);
        for (const QString& name : entries(kind)) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString id = identifier(name);
            // Three pieces are required: "org.example.tool" qualifies, while an ordinary file such
            // as "settings.json" has two and is passed over.
            if (!isWellFormed(id, 3) || isApple(id))
                continue;
            const QString path = root + QLatin1Char('/') + name;
            const auto owner = knownByName.constFind(id.toLower());
            // The installed and vendor tests are skipped for a row of the known table.
            // namedOrphans() makes its own test over all the row's names, and the vendor test here
            // would hide the data whenever another application of that vendor is installed.
            if (owner == knownByName.constEnd()) {
                if (installedLower.contains(id.toLower()))
                    continue;
                if (const auto v = vendor(id); v && installedVendors.contains(*v))
                    continue;
            }
            Leftover leftover;
            leftover.url = QUrl::fromLocalFile(path);
            leftover.listed = ListedItem::at(path).value_or(ListedItem {});
            leftover.kind = kind;
            leftover.bytes = FileTreeWalker::allocatedSize(path);
            leftover.match = Leftover::Match::bundleIdentifier;
            if (owner != knownByName.constEnd()) {
                claimed[*owner] << leftover;
                continue;
            }
            auto it = groups.find(id);
            if (it == groups.end()) {
                order << id;
                it = groups.insert(id, OrphanGroup {id, std::nullopt, {}, std::nullopt});
            }
            it->leftovers << leftover;
            // The group carries the newest date among its items. Each date is that of the file or
            // folder itself, so a change deep inside a folder need not show in it.
            if (const auto date = modificationDate(QFile::encodeName(path));
                date && (!it->lastModified || *date > *it->lastModified))
                it->lastModified = date;
        }
    }

    QList<OrphanGroup> result;
    for (const QString& id : std::as_const(order)) {
        const OrphanGroup& group = groups[id];
        // An entry like "notes.v2.txt" also has three pieces, so the form of a name alone proves
        // little. A group with only a cache folder is dropped; with a settings file beside it, the
        // whole group is listed, cache included.
        const bool provesAnApp = std::any_of(group.leftovers.cbegin(), group.leftovers.cend(),
                                             [](const Leftover& l) { return appOnlyKinds().contains(l.kind); });
        // `isInstalledElsewhere` is asked here, once for a group that would be listed, and not for
        // each entry during the walk.
        if (provesAnApp && !(isInstalledElsewhere && isInstalledElsewhere(id)))
            result << group;
    }
    result << namedOrphans(installed, claimed);
    // Largest first, across both sorts of groups; the stable sort leaves equal ones as they were.
    std::stable_sort(result.begin(), result.end(),
                     [](const OrphanGroup& a, const OrphanGroup& b) { return a.bytes() > b.bytes(); });
    return result;
}

// The list is built once, on the first call, and keeps its order, which the positions in orphans()
// depend on. A row holds the name shown, the identifier, the names it is installed by and its
// folders. Folders are written relative to the home folder without a leading slash, because
// isSandbox() and knownFolder() judge them by how they begin.
QList<LeftoverFinder::KnownFolders> LeftoverFinder::knownFolders()
{
    // Each application under every name Linux installs it by, and the
    // folders each of its forms keeps: the Debian package's and a hand
    // install's in ~/.config and ~/.cache, the Flatpak's in ~/.var/app, the
    // snap's in ~/snap.
    static const QList<KnownFolders> known = [] {
        QList<KnownFolders> list {
            // Chromium's family: the profile in ~/.config/<folder>, the page cache in ~/.cache/<folder>.
            {QStringLiteral("Chrome"),
             QStringLiteral("com.google.Chrome"),
             {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"), QStringLiteral("google-chrome-beta"),
              QStringLiteral("google-chrome-unstable"), QStringLiteral("com.google.Chrome")},
             {QStringLiteral(".cache/google-chrome"), QStringLiteral(".config/google-chrome"),
              QStringLiteral(".var/app/com.google.Chrome")}},
            {QStringLiteral("Brave"),
             QStringLiteral("com.brave.Browser"),
             {QStringLiteral("brave-browser"), QStringLiteral("brave-browser-stable"), QStringLiteral("brave-browser-beta"),
              QStringLiteral("brave-browser-nightly"), QStringLiteral("brave"), QStringLiteral("com.brave.Browser")},
             {QStringLiteral(".cache/BraveSoftware/Brave-Browser"), QStringLiteral(".config/BraveSoftware/Brave-Browser"),
              QStringLiteral(".var/app/com.brave.Browser"), QStringLiteral("snap/brave")}},
            {QStringLiteral("Edge"),
             QStringLiteral("com.microsoft.edgemac"),
             {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable"), QStringLiteral("microsoft-edge-beta"),
              QStringLiteral("microsoft-edge-dev"), QStringLiteral("com.microsoft.Edge")},
             {QStringLiteral(".cache/microsoft-edge"), QStringLiteral(".config/microsoft-edge"),
              QStringLiteral(".var/app/com.microsoft.Edge")}},
            {QStringLiteral("Vivaldi"),
             QStringLiteral("com.vivaldi.Vivaldi"),
             {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-stable"), QStringLiteral("vivaldi-snapshot"),
              QStringLiteral("com.vivaldi.Vivaldi")},
             {QStringLiteral(".cache/vivaldi"), QStringLiteral(".config/vivaldi"), QStringLiteral(".var/app/com.vivaldi.Vivaldi"),
              QStringLiteral("snap/vivaldi")}},
            {QStringLiteral("Chromium"),
             QStringLiteral("org.chromium.Chromium"),
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium")},
             {QStringLiteral(".cache/chromium"), QStringLiteral(".config/chromium"),
              QStringLiteral(".var/app/org.chromium.Chromium"), QStringLiteral("snap/chromium")}},
            {QStringLiteral("Opera"),
             QStringLiteral("opera"),
             {QStringLiteral("opera"), QStringLiteral("opera-stable"), QStringLiteral("com.opera.Opera")},
             {QStringLiteral(".cache/opera"), QStringLiteral(".config/opera"), QStringLiteral(".var/app/com.opera.Opera"),
              QStringLiteral("snap/opera")}},
            {QStringLiteral("Firefox"),
             QStringLiteral("org.mozilla.firefox"),
             {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
             {QStringLiteral(".cache/mozilla/firefox"), QStringLiteral(".mozilla/firefox"),
              QStringLiteral(".var/app/org.mozilla.firefox"), QStringLiteral("snap/firefox")}},
            {QStringLiteral("Spotify"),
             QStringLiteral("com.spotify.client"),
             {QStringLiteral("spotify"), QStringLiteral("spotify-client"), QStringLiteral("com.spotify.Client")},
             {QStringLiteral(".cache/spotify"), QStringLiteral(".config/spotify"), QStringLiteral(".var/app/com.spotify.Client"),
              QStringLiteral("snap/spotify")}},
            {QStringLiteral("Slack"),
             QStringLiteral("com.tinyspeck.slackmacgap"),
             {QStringLiteral("slack"), QStringLiteral("slack-desktop"), QStringLiteral("com.slack.Slack")},
             {QStringLiteral(".config/Slack"), QStringLiteral(".var/app/com.slack.Slack"), QStringLiteral("snap/slack")}},
            {QStringLiteral("Discord"),
             QStringLiteral("com.hnc.Discord"),
             {QStringLiteral("discord"), QStringLiteral("com.discordapp.Discord")},
             {QStringLiteral(".config/discord"), QStringLiteral(".var/app/com.discordapp.Discord"), QStringLiteral("snap/discord")}},
            {QStringLiteral("Visual Studio Code"),
             QStringLiteral("com.visualstudio.code"),
             {QStringLiteral("code"), QStringLiteral("code-url-handler"), QStringLiteral("com.visualstudio.code")},
             {QStringLiteral(".config/Code"), QStringLiteral(".vscode"), QStringLiteral(".var/app/com.visualstudio.code"),
              QStringLiteral("snap/code")}},
            {QStringLiteral("Sublime Text"),
             QStringLiteral("com.sublimetext.three"),
             {QStringLiteral("sublime_text"), QStringLiteral("sublime-text"), QStringLiteral("com.sublimetext.three")},
             {QStringLiteral(".cache/sublime-text"), QStringLiteral(".config/sublime-text"),
              QStringLiteral(".config/sublime-text-3"), QStringLiteral(".var/app/com.sublimetext.three"),
              QStringLiteral("snap/sublime-text")}},
            {QStringLiteral("Telegram"),
             QStringLiteral("org.telegram.desktop"),
             {QStringLiteral("org.telegram.desktop"), QStringLiteral("telegram-desktop"), QStringLiteral("telegramdesktop")},
             {QStringLiteral(".local/share/TelegramDesktop"), QStringLiteral(".var/app/org.telegram.desktop"),
              QStringLiteral("snap/telegram-desktop")}},
        };
        // The alias table's ids for the same application count too.
        for (KnownFolders& app : list) {
            // The row's own identifier is added along with its aliases, so a lookup by name also
            // finds data named after it. Names already present in another case are not added
            // again.
            for (const QString& id : QStringList {app.bundleIdentifier} + BundleAliases::linuxIds(app.bundleIdentifier)) {
                // "tool_viewer" is cut to "tool"; an id without an underscore stays whole.
                const QString name = id.section(QLatin1Char('_'), 0, 0); // a snap's "<snap>_<app>" is its snap
                if (!app.names.contains(name, Qt::CaseInsensitive))
                    app.names << name;
            }
        }
        return list;
    }();
    return known;
}

std::optional<Leftover> LeftoverFinder::knownFolder(const QString& relative) const
{
    return knownFolder(QFile::encodeName(relative));
}

// Describes one folder or file of the home folder, or gives none when it is absent, a link or a
// special file. The bytes are kept as they are because a file name need not be valid text.
// Sandboxes are refused here when containers are not included, and namedOrphans() relies on that:
// it passes a row's folders unfiltered.
std::optional<Leftover> LeftoverFinder::knownFolder(const QByteArray& relative) const
{
    const bool sandbox = relative.startsWith(".var/app/") || relative.startsWith("snap/");
    if (sandbox && !m_includesContainers)
        return std::nullopt;
    const QByteArray path = QFile::encodeName(m_home) + '/' + relative;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        return std::nullopt; // a link is never followed into someone else's folder
    Leftover leftover;
    leftover.url = FileNames::url(path);
    leftover.listed = ListedItem::at(path).value_or(ListedItem {});
    // The beginning of the path decides the kind: ".cache/tool" is a cache, ".config/tool" is
    // settings, and ".tool" or ".local/share/tool" falls through to application support.
    leftover.kind = sandbox               ? LeftoverKind::containers
        : relative.startsWith(".cache/")  ? LeftoverKind::caches
        : relative.startsWith(".config/") ? LeftoverKind::preferences
                                          : LeftoverKind::applicationSupport;
    leftover.bytes = FileTreeWalker::allocatedSize(path);
    // The cache flag keeps its default of false here; leftovers() sets it afterwards for its own
    // findings, and orphans are left without it.
    leftover.match = Leftover::Match::appName;
    return leftover;
}

// Builds the groups that go by an application's name: first the rows of the known table, with the
// data orphans() claimed for them, then the product folders of two vendors. `installed` is asked
// about names of every form here, package names and Flatpak ids alike.
QList<OrphanGroup> LeftoverFinder::namedOrphans(const std::function<bool(const QString&)>& installed,
                                                const QHash<int, QList<Leftover>>& claimed) const
{
    // Turns a list of candidate folders into one group, or into none when nothing of it is on
    // disk. The folders come before `found`, so an item present in both is kept once, as
    // knownFolder() described it. The date is worked out here because the walk records none for
    // claimed items.
    const auto group = [&](const QString& identifier, const QString& name, const QList<QByteArray>& folders,
                           const QList<Leftover>& found = {}) -> std::optional<OrphanGroup> {
        OrphanGroup g {identifier, name, {}, std::nullopt};
        QList<Leftover> items;
        for (const QByteArray& relative : folders)
            if (auto leftover = knownFolder(relative))
                items << *leftover;
        QSet<QUrl> seen;
        for (const Leftover& leftover : std::as_const(items) + found) {
            if (seen.contains(leftover.url))
                continue;
            seen.insert(leftover.url);
            if (const auto date = modificationDate(FileNames::nativePath(leftover.url));
                date && (!g.lastModified || *date > *g.lastModified))
                g.lastModified = date;
            g.leftovers << leftover;
        }
        if (g.leftovers.isEmpty())
            return std::nullopt;
        return g;
    };

    QList<OrphanGroup> groups;
    const QList<KnownFolders> known = knownFolders();
    for (int i = 0; i < int(known.size()); ++i) {
        const KnownFolders& app = known.at(i);
        // One installed form keeps the data of all of them: while the Debian package is installed,
        // folders left by the Flatpak of the same application are not listed, and the items
        // claimed for this row are dropped too.
        if (std::any_of(app.names.cbegin(), app.names.cend(), installed))
            continue;
        QList<QByteArray> folders;
        for (const QString& relative : app.folders)
            folders << QFile::encodeName(relative);
        if (auto g = group(app.bundleIdentifier, app.name, folders, claimed.value(i)))
            groups << *g;
    }
    // The IDEs of JetBrains and Google keep one folder per product and
    // version in each base folder: each product whose application is gone.
    // A product folder is listed as the bytes its name is: one that is not
    // UTF-8 is found, and moved, like any other.
    for (const char* vendor : {"JetBrains", "Google"}) {
        QList<QByteArray> products;
        // All three base folders are read, so a product that left only a cache is found as well. A
        // name present in several of them is kept once, and loose files are passed over.
        for (const char* base : {".cache/", ".config/", ".local/share/"}) {
            for (const FolderListing::Entry& product : FolderListing::list(QFile::encodeName(m_home) + '/' + base + vendor))
                if (product.isFolder && !products.contains(product.name))
                    products << product.name;
        }
        // Sorting by bytes makes the order independent of how the disk lists the folders.
        std::sort(products.begin(), products.end());
        for (const QByteArray& product : std::as_const(products)) {
            const QString name = QFile::decodeName(product);
            // A folder without known owners is left alone, since nothing says which application it
            // belongs to. With several owners, one of them being installed is enough to keep it.
            const QStringList owners = AppCacheRules::productOwners(name);
            if (owners.isEmpty() || std::any_of(owners.cbegin(), owners.cend(), installed))
                continue;
            // The group is known by the name's bytes: two names that read
            // alike as text are two products.
            const bool spelled = QFile::encodeName(name) == product;
            const QString identity = owners.first() + QLatin1Char('/')
                + (spelled ? name : QString::fromLatin1(product.toPercentEncoding()));
            const QByteArray relative = QByteArray(vendor) + '/' + product;
            // The three paths are candidates: knownFolder() drops those that do not exist or are
            // links. The name shown is the decoded one even where the identity is percent-encoded.
            if (auto g = group(identity, name,
                               {QByteArrayLiteral(".cache/") + relative, QByteArrayLiteral(".config/") + relative,
                                QByteArrayLiteral(".local/share/") + relative}))
                groups << *g;
        }
    }
    return groups;
}

} // namespace sprylo
