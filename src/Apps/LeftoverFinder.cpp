#include "Apps/LeftoverFinder.h"

#include "Core/AppNames.h"
#include "Storage/AppCacheRules.h"
#include "Storage/FileTreeWalker.h"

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
const QList<LeftoverKind> nameKinds {LeftoverKind::applicationSupport, LeftoverKind::caches,
                                     LeftoverKind::preferences, LeftoverKind::logs};
const QList<LeftoverKind> vendorKinds {LeftoverKind::applicationSupport, LeftoverKind::caches,
                                       LeftoverKind::preferences};

// Folders every application shares: never one application's data, whatever
// its name (lower-case).
bool isSharedFolder(const QString& name)
{
    static const QSet<QString> shared {
        QStringLiteral("applications"), QStringLiteral("autostart"), QStringLiteral("dbus-1"), QStringLiteral("dconf"),
        QStringLiteral("desktop-directories"), QStringLiteral("flatpak"), QStringLiteral("fonts"), QStringLiteral("icons"),
        QStringLiteral("keyrings"), QStringLiteral("mime"), QStringLiteral("sounds"), QStringLiteral("sprylo"),
        QStringLiteral("systemd"), QStringLiteral("themes"), QStringLiteral("trash"), QStringLiteral("recently-used.xbel"),
        QStringLiteral("mimeapps.list"), QStringLiteral("user-dirs.dirs"), QStringLiteral("environment.d"),
        QStringLiteral("gtk-3.0"), QStringLiteral("gtk-4.0"), QStringLiteral("menus"), QStringLiteral("xdg-desktop-portal"),
    };
    return shared.contains(name.toLower());
}

bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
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
    static const QList<LeftoverKind> kinds {LeftoverKind::preferences, LeftoverKind::savedState,
                                            LeftoverKind::httpStorage, LeftoverKind::webKit,
                                            LeftoverKind::containers, LeftoverKind::applicationScripts};
    return kinds;
}

bool LeftoverFinder::isApple(const QString& identifier)
{
    return AppNames::isApple(identifier);
}

std::optional<QString> LeftoverFinder::vendor(const QString& identifier)
{
    const QStringList pieces = identifier.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(0) + QLatin1Char('.') + pieces.at(1);
}

QList<QPair<QString, QString>> LeftoverFinder::vendorFolderCandidates(const QString& appName,
                                                                      const QString& bundleIdentifier)
{
    return AppNames::vendorFolderCandidates(appName, bundleIdentifier);
}

QString LeftoverFinder::identifier(const QString& entryName)
{
    for (const QLatin1String suffix : {QLatin1String(".plist"), QLatin1String(".savedState"), QLatin1String(".binarycookies")}) {
        if (entryName.endsWith(suffix))
            return entryName.chopped(suffix.size());
    }
    return entryName;
}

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
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

std::optional<QString> LeftoverFinder::entry(const QString& name, LeftoverKind kind, const QString& subfolder) const
{
    for (const QString& candidate : entries(kind, subfolder)) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return std::nullopt;
}

void LeftoverFinder::add(QList<Leftover>& into, const QString& relativeName, LeftoverKind kind,
                         Leftover::Match match, const QString& givenRoot) const
{
    const QString root = givenRoot.isEmpty() ? folder(kind) : givenRoot;
    if (root.isEmpty() || relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('.')))
        return;
    const QString path = root + QLatin1Char('/') + relativeName;
    if (!pathExists(path))
        return;
    Leftover leftover;
    leftover.url = QUrl::fromLocalFile(path);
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
    for (const LeftoverKind kind : {LeftoverKind::applicationSupport, LeftoverKind::caches, LeftoverKind::preferences,
                                    LeftoverKind::logs})
        add(into, id, kind, Match::bundleIdentifier);

    // Autostart entries of the application and its helpers, unless a helper
    // is an application of its own.
    const QString prefix = id + QLatin1Char('.');
    for (const QString& name : entries(LeftoverKind::launchAgents)) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".desktop")))
            continue;
        const QString lower = name.toLower();
        const bool other = std::any_of(longer.cbegin(), longer.cend(), [&lower](const QString& l) {
            return lower.startsWith(l.toLower() + QLatin1Char('.'));
        });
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
    for (const QString& name : QDir(units).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString lower = name.toLower();
        const bool own = lower == lowerId + QLatin1String(".service") || lower == lowerId + QLatin1String(".timer");
        const bool isUnit = lower.endsWith(QLatin1String(".service")) || lower.endsWith(QLatin1String(".timer"));
        const bool part = withParts && isUnit && lower.size() > lowerId.size() + 1 && lower.startsWith(lowerId)
            && QStringLiteral(".-_@").contains(lower.at(lowerId.size()));
        if (!own && !part)
            continue;
        const bool other = std::any_of(longer.cbegin(), longer.cend(), [&lower](const QString& l) {
            const QString prefix = l.toLower();
            return lower.startsWith(prefix) && lower.size() > prefix.size()
                && QStringLiteral(".-_@").contains(lower.at(prefix.size()));
        });
        if (!other)
            add(into, name, LeftoverKind::launchAgents, Leftover::Match::bundleIdentifier, units);
    }
}

QList<Leftover> LeftoverFinder::leftovers(const App& app, const QSet<QString>& installedIdentifiers) const
{
    QList<Leftover> found;

    // Identifiers: the application's own, as the rules and as Linux name it.
    QStringList identifiers {app.bundleIdentifier};
    for (const QString& id : app.otherIdentifiers)
        if (!identifiers.contains(id))
            identifiers << id;
    for (const QString& id : std::as_const(identifiers)) {
        if (!isWellFormed(id, 1) || (!isWellFormed(id, 2) && (id.size() <= 3 || genericNames().contains(id.toLower()))))
            continue;
        const QString lowerPrefix = id.toLower() + QLatin1Char('.');
        QStringList longer;
        for (const QString& other : installedIdentifiers) {
            if (other == id || identifiers.contains(other))
                continue;
            const QString lower = other.toLower();
            if (lower.startsWith(lowerPrefix) || lower.startsWith(id.toLower() + QLatin1Char('-'))
                || lower.startsWith(id.toLower() + QLatin1Char('_')))
                longer << other;
        }
        if (isWellFormed(id, 2))
            addIdentifierItems(found, id, longer);
        addUnits(found, id, longer);
    }

    // Names: each distinct one once.
    QStringList names {app.appName};
    if (app.bundleName)
        names << *app.bundleName;
    names << app.otherNames;
    QStringList tried;
    for (const QString& name : std::as_const(names)) {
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
        for (const LeftoverKind kind : vendorKinds) {
            const auto vendorEntry = entry(vendor, kind);
            if (!vendorEntry || isSharedFolder(*vendorEntry))
                continue;
            if (const auto productEntry = entry(product, kind, *vendorEntry))
                add(found, *vendorEntry + QLatin1Char('/') + *productEntry, kind, Leftover::Match::appName);
        }
    }

    // Each item once: the first finding (an identifier's) stays.
    QList<Leftover> unique;
    QSet<QUrl> seen;
    for (const Leftover& leftover : std::as_const(found)) {
        if (!seen.contains(leftover.url)) {
            seen.insert(leftover.url);
            unique << leftover;
        }
    }
    return unique;
}

QList<OrphanGroup> LeftoverFinder::orphans(const QSet<QString>& installedIdentifiers,
                                           const std::function<bool(const QString&)>& isInstalledElsewhere) const
{
    QSet<QString> installedVendors;
    for (const QString& id : installedIdentifiers) {
        if (const auto v = vendor(id))
            installedVendors.insert(*v);
    }

    QList<LeftoverKind> kinds {LeftoverKind::applicationSupport, LeftoverKind::caches, LeftoverKind::preferences,
                               LeftoverKind::savedState, LeftoverKind::httpStorage, LeftoverKind::webKit,
                               LeftoverKind::applicationScripts};
    if (m_includesContainers)
        kinds << LeftoverKind::containers;

    QStringList order;
    QHash<QString, OrphanGroup> groups;
    for (const LeftoverKind kind : std::as_const(kinds)) {
        const QString root = folder(kind);
        for (const QString& name : entries(kind)) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString id = identifier(name);
            if (!isWellFormed(id, 3) || isApple(id) || installedIdentifiers.contains(id))
                continue;
            if (const auto v = vendor(id); v && installedVendors.contains(*v))
                continue;
            const QString path = root + QLatin1Char('/') + name;
            Leftover leftover;
            leftover.url = QUrl::fromLocalFile(path);
            leftover.kind = kind;
            leftover.bytes = FileTreeWalker::allocatedSize(path);
            leftover.match = Leftover::Match::bundleIdentifier;
            auto it = groups.find(id);
            if (it == groups.end()) {
                order << id;
                it = groups.insert(id, OrphanGroup {id, std::nullopt, {}, std::nullopt});
            }
            it->leftovers << leftover;
            if (const auto date = modificationDate(path); date && (!it->lastModified || *date > *it->lastModified))
                it->lastModified = date;
        }
    }

    QList<OrphanGroup> result;
    for (const QString& id : std::as_const(order)) {
        const OrphanGroup& group = groups[id];
        const bool provesAnApp = std::any_of(group.leftovers.cbegin(), group.leftovers.cend(), [](const Leftover& l) {
            return appOnlyKinds().contains(l.kind);
        });
        if (provesAnApp && !(isInstalledElsewhere && isInstalledElsewhere(id)))
            result << group;
    }
    result << namedOrphans(installedIdentifiers, isInstalledElsewhere);
    std::stable_sort(result.begin(), result.end(), [](const OrphanGroup& a, const OrphanGroup& b) {
        return a.bytes() > b.bytes();
    });
    return result;
}

QList<LeftoverFinder::KnownFolders> LeftoverFinder::knownFolders()
{
    QList<KnownFolders> known;
    // Chromium's family: the profile in ~/.config/<folder>, the page cache in ~/.cache/<folder>.
    for (const AppCacheRules::Browser& browser : AppCacheRules::browsers())
        known << KnownFolders {browser.name, browser.bundleIdentifier,
                               {QStringLiteral(".cache/") + browser.dataFolder, QStringLiteral(".config/") + browser.dataFolder}};
    known << KnownFolders {QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"),
                           {QStringLiteral(".cache/mozilla/firefox"), QStringLiteral(".mozilla/firefox")}};
    known << KnownFolders {QStringLiteral("Spotify"), QStringLiteral("com.spotify.Client"),
                           {QStringLiteral(".cache/spotify"), QStringLiteral(".config/spotify")}};
    known << KnownFolders {QStringLiteral("Slack"), QStringLiteral("com.slack.Slack"), {QStringLiteral(".config/Slack")}};
    known << KnownFolders {QStringLiteral("Discord"), QStringLiteral("com.discordapp.Discord"), {QStringLiteral(".config/discord")}};
    known << KnownFolders {QStringLiteral("Visual Studio Code"), QStringLiteral("com.visualstudio.code"),
                           {QStringLiteral(".config/Code")}};
    known << KnownFolders {QStringLiteral("Sublime Text"), QStringLiteral("com.sublimetext.three"),
                           {QStringLiteral(".cache/sublime-text"), QStringLiteral(".config/sublime-text")}};
    known << KnownFolders {QStringLiteral("Telegram"), QStringLiteral("org.telegram.desktop"),
                           {QStringLiteral(".local/share/TelegramDesktop")}};
    return known;
}

QList<OrphanGroup> LeftoverFinder::namedOrphans(const QSet<QString>& installedIdentifiers,
                                                const std::function<bool(const QString&)>& isInstalledElsewhere) const
{
    const auto installed = [&](const QString& id) {
        return installedIdentifiers.contains(id) || (isInstalledElsewhere && isInstalledElsewhere(id));
    };
    const auto leftoverAt = [this](const QString& relative) -> std::optional<Leftover> {
        const QString path = m_home + QLatin1Char('/') + relative;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt; // a link is never followed into someone else's folder
        Leftover leftover;
        leftover.url = QUrl::fromLocalFile(path);
        leftover.kind = relative.startsWith(QLatin1String(".cache/")) ? LeftoverKind::caches
            : relative.startsWith(QLatin1String(".config/"))          ? LeftoverKind::preferences
                                                                       : LeftoverKind::applicationSupport;
        leftover.bytes = FileTreeWalker::allocatedSize(path);
        leftover.match = Leftover::Match::appName;
        return leftover;
    };
    const auto group = [&](const QString& identifier, const QString& name, const QStringList& folders) -> std::optional<OrphanGroup> {
        OrphanGroup g {identifier, name, {}, std::nullopt};
        for (const QString& relative : folders) {
            if (auto leftover = leftoverAt(relative)) {
                if (const auto date = modificationDate(leftover->path()); date && (!g.lastModified || *date > *g.lastModified))
                    g.lastModified = date;
                g.leftovers << *leftover;
            }
        }
        if (g.leftovers.isEmpty())
            return std::nullopt;
        return g;
    };

    QList<OrphanGroup> groups;
    for (const KnownFolders& app : knownFolders()) {
        if (installed(app.bundleIdentifier))
            continue;
        if (auto g = group(app.bundleIdentifier, app.name, app.folders))
            groups << *g;
    }
    // The IDEs of JetBrains and Google keep one folder per product and
    // version in each base folder: each product whose application is gone.
    for (const QString& vendor : {QStringLiteral("JetBrains"), QStringLiteral("Google")}) {
        QStringList products;
        for (const QString& base : {QStringLiteral(".cache/"), QStringLiteral(".config/"), QStringLiteral(".local/share/")}) {
            for (const QString& product : QDir(m_home + QLatin1Char('/') + base + vendor).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                if (!products.contains(product))
                    products << product;
        }
        for (const QString& product : std::as_const(products)) {
            const QStringList owners = AppCacheRules::productOwners(product);
            if (owners.isEmpty() || std::any_of(owners.cbegin(), owners.cend(), installed))
                continue;
            const QString relative = vendor + QLatin1Char('/') + product;
            if (auto g = group(owners.first() + QLatin1Char('/') + product, product,
                               {QStringLiteral(".cache/") + relative, QStringLiteral(".config/") + relative,
                                QStringLiteral(".local/share/") + relative}))
                groups << *g;
        }
    }
    return groups;
}

} // namespace sprylo
