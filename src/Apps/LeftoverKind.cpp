/*
 * Maps each leftover kind to its stored name, its explanation and the Linux folder it stands for
 * under a given home. Names and explanations come from one constant table, while folders come from
 * a switch, because some kinds have no Linux place and yield an empty string. The search list and
 * the display texts build on that folder lookup and treat the empty string as "nowhere to look".
 * Nothing here reads or changes stored state.
 */
#include "Apps/LeftoverKind.h"

#include "Core/PathContainment.h"
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo::LeftoverKinds {

namespace {

struct Row {
    LeftoverKind kind;
    const char* folder;
    const char* explanation;
};

// Row order must equal the enum's numeric order, since rowOf indexes by value: preferences, the
// fifth row, must have value 4. A kind without a row would read past the end.
constexpr Row rows[] = {
    {LeftoverKind::applicationSupport, "Application Support", "Settings, databases and downloaded content"},
    {LeftoverKind::caches, "Caches", "Cached data, rebuilt if the app returns"},
    {LeftoverKind::containers, "Containers", "The app’s private sandbox"},
    {LeftoverKind::groupContainers, "Group Containers", "Data shared between a developer’s apps"},
    {LeftoverKind::preferences, "Preferences", "Settings"},
    {LeftoverKind::savedState, "Saved Application State", "Window positions from the last session"},
    {LeftoverKind::httpStorage, "HTTPStorages", "Website data the app stored"},
    {LeftoverKind::webKit, "WebKit", "Web content the app cached"},
    {LeftoverKind::logs, "Logs", "Diagnostic logs"},
    {LeftoverKind::launchAgents, "LaunchAgents", "Starts part of the app at login"},
    {LeftoverKind::applicationScripts, "Application Scripts", "Scripts the app may run"},
    {LeftoverKind::cookies, "Cookies", "Cookies"},
};

const Row& rowOf(LeftoverKind kind)
{
    return rows[int(kind)];
}

} // namespace

QList<LeftoverKind> allCases()
{
    QList<LeftoverKind> kinds;
    for (const Row& row : rows)
        kinds << row.kind;
    return kinds;
}

QString rawValue(LeftoverKind kind)
{
    return QString::fromUtf8(rowOf(kind).folder);
}

std::optional<LeftoverKind> fromRawValue(const QString& value)
{
    // The match is exact and case-sensitive, so "caches" finds nothing while "Caches" gives the
    // kind.
    for (const Row& row : rows) {
        if (value == QLatin1String(row.folder))
            return row.kind;
    }
    return std::nullopt;
}

QString explanation(LeftoverKind kind)
{
    // The texts hold typographic apostrophes, so they must be decoded as UTF-8, not Latin-1.
    return QString::fromUtf8(rowOf(kind).explanation);
}

QString folder(LeftoverKind kind, const QString& home)
{
    switch (kind) {
    case LeftoverKind::applicationSupport: return PlatformPaths::dataFolder(home);
    case LeftoverKind::caches: return PlatformPaths::cacheFolder(home);
    case LeftoverKind::containers: return home + QStringLiteral("/.var/app");
    case LeftoverKind::preferences: return PlatformPaths::configFolder(home);
    case LeftoverKind::logs: return PlatformPaths::stateFolder(home);
    case LeftoverKind::launchAgents: return PlatformPaths::configFolder(home) + QStringLiteral("/autostart");
    case LeftoverKind::groupContainers:
    case LeftoverKind::savedState:
    case LeftoverKind::httpStorage:
    case LeftoverKind::webKit:
    case LeftoverKind::applicationScripts:
    case LeftoverKind::cookies: break;
    }
    // Reached by the kinds without a Linux folder; callers must test for empty before appending a
    // name, or the path would start at the root.
    return {};
}

QString displayName(LeftoverKind kind)
{
    const QString path = folder(kind, PlatformPaths::home());
    return path.isEmpty() ? rawValue(kind) : PlatformPaths::abbreviatingHome(path);
}

QString unitFolder(const QString& home)
{
    return PlatformPaths::configFolder(home) + QStringLiteral("/systemd/user");
}

QStringList searchedFolders(LeftoverKind kind, const QString& home)
{
    const QString own = folder(kind, home);
    if (own.isEmpty())
        return {};
    // Login starters live in two places, desktop entries in autostart and systemd user units, so
    // this kind alone has two folders.
    if (kind == LeftoverKind::launchAgents)
        return {own, unitFolder(home)};
    return {own};
}

QString displayPlace(LeftoverKind kind, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A unit nested below systemd/user is shown under that folder, not its immediate parent. The
    // current user's home is used, so a path under another home falls through to its parent
    // folder.
    for (const QString& searched : searchedFolders(kind, PlatformPaths::home())) {
        if (PathContainment::isStrictlyInside(clean, QDir::cleanPath(searched)))
            return PlatformPaths::abbreviatingHome(searched);
    }
    const QString parent = QFileInfo(clean).path();
    return parent.isEmpty() || path.isEmpty() ? displayName(kind) : PlatformPaths::abbreviatingHome(parent);
}

} // namespace sprylo::LeftoverKinds
