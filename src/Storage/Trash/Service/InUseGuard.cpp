/*
 * Decides whether a path belongs to a running application by comparing it with the folders that
 * application is likely to use. Running applications are first reduced to entries of name,
 * identifier, other names and bundle path; each entry is then expanded into candidate folders, and
 * the path is weighed against them. The folders are derived from names alone, without checking
 * that they exist. Both sides of a comparison must have their parent resolved and be lower-cased
 * first.
 */
#include "Storage/Trash/Service/InUseGuard.h"

#include "Core/AppNames.h"
#include "Core/PathContainment.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ResolvedPath.h"
#include "Platform/RunningApps.h"

namespace sprylo {

namespace {

// The folders where applications keep data under their own names: settings
// and data, caches, logs, Flatpak data.
QStringList foldersByName()
{
    return {PlatformPaths::configHome(), PlatformPaths::dataHome(), PlatformPaths::cacheHome(), PlatformPaths::stateHome(),
            PlatformPaths::flatpakAppData()};
}

// The folders where applications keep data below a vendor folder.
QStringList foldersByVendor()
{
    return {PlatformPaths::configHome(), PlatformPaths::dataHome(), PlatformPaths::cacheHome()};
}

// Names of three characters or fewer, and generic ones, would match folders of unrelated programs:
// "Code" counts, "vlc" does not.
bool nameCounts(const QString& name)
{
    return name.size() > 3 && !AppNames::genericNames().contains(name.toLower());
}

} // namespace

InUseGuard::Source InUseGuard::systemSource()
{
    Source s;
    s.apps = [] { return fromApplications(RunningApps::Reader::system().read().apps); };
    s.appNamesByPid = [] {
        QHash<int32_t, QString> names;
        for (const RunningApp& app : RunningApps::Reader::system().read().apps) {
            const QString name = app.name.value_or(app.bundleIdentifier.value_or(app.linuxId));
            for (const int32_t pid : app.memberPids)
                names.insert(pid, name);
            // Inserted after the members, so the application's own pid is named even when
            // memberPids leaves it out. A pid that two applications share keeps the later one's
            // name.
            names.insert(app.pid, name);
        }
        return names;
    };
    return s;
}

QList<InUseGuard::OpenApp> InUseGuard::fromApplications(const QList<RunningApp>& applications)
{
    QList<OpenApp> apps;
    for (const RunningApp& app : applications) {
        const QString identifier = app.bundleIdentifier.value_or(app.linuxId);
        // Without an identifier the entry is dropped, even if the application has a name.
        if (identifier.isEmpty())
            continue;
        OpenApp entry {app.name.value_or(identifier), identifier, app.entryPath, {}};
        // The desktop-file id and window class often name the app's folders
        // (google-chrome, Code) where the identifier does not.
        for (const std::optional<QString>& other : {std::optional<QString>(app.linuxId), app.startupWMClass}) {
            if (other && !other->isEmpty() && *other != identifier && !entry.otherNames.contains(*other))
                entry.otherNames << *other;
        }
        apps << entry;
    }
    return apps;
}

QList<InUseGuard::OpenApp> InUseGuard::runningApps(const Source& source)
{
    // Only an absent function falls back to the system; an empty list from a given one stands.
    return source.apps ? source.apps() : systemSource().apps();
}

QString InUseGuard::normalized(const QString& path)
{
    return ResolvedPath::withResolvedParent(path).toLower();
}

QStringList InUseGuard::folders(const OpenApp& app)
{
    QStringList out;
    if (app.bundlePath && !app.bundlePath->isEmpty())
        out << *app.bundlePath;
    QStringList names;
    // The identifier skips the nameCounts test, so a short one still yields folders.
    if (!app.bundleIdentifier.isEmpty())
        names << app.bundleIdentifier;
    for (const QString& n : QStringList {app.name} + app.otherNames) {
        if (nameCounts(n) && !names.contains(n))
            names << n;
    }
    for (const QString& folder : foldersByName()) {
        for (const QString& n : names)
            out << folder + QLatin1Char('/') + n;
    }
    for (const auto& [vendor, product] : AppNames::vendorFolderCandidates(app.name, app.bundleIdentifier)) {
        for (const QString& folder : foldersByVendor())
            out << folder + QLatin1Char('/') + vendor + QLatin1Char('/') + product;
    }
    return out;
}

std::optional<InUseGuard::OpenApp> InUseGuard::appUsing(const QString& path, const QList<OpenApp>& apps)
{
    const ResolvedPath::FolderTable table;
    return appUsing(table.withResolvedParent(path).toLower(), apps, table);
}

// Expects a path already normalized, as the overload above does; the first matching application in
// list order is returned.
std::optional<InUseGuard::OpenApp> InUseGuard::appUsing(const QString& normalizedPath, const QList<OpenApp>& apps,
                                                        const ResolvedPath::FolderTable& table)
{
    const QString& p = normalizedPath;
    for (const OpenApp& app : apps) {
        for (const QString& folder : folders(app)) {
            const QString f = table.withResolvedParent(folder).toLower();
            // Both directions count: with f at ~/.config/code, a path below it matches, and so
            // does ~/.config, since moving that would take the application's folder along.
            if (PathContainment::isInsideOrSame(p, f) || PathContainment::isStrictlyInside(f, p))
                return app;
        }
    }
    return std::nullopt;
}

} // namespace sprylo
