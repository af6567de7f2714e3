#include "Apps/LeftoverKind.h"

#include "Platform/PlatformPaths.h"

namespace sprylo::LeftoverKinds {

namespace {

struct Row {
    LeftoverKind kind;
    const char* folder;
    const char* explanation;
    const char* linuxPlace;
};

// Linux has no folder of its own for group containers, website storage, web
// content, scripts or cookies: applications keep those inside their own
// folders in ~/.config, ~/.local/share and ~/.cache.
constexpr const char* none = "None on Linux: kept inside the app's own folders";

constexpr Row rows[] = {
    {LeftoverKind::applicationSupport, "Application Support", "Settings, databases and downloaded content",
     "~/.config and ~/.local/share"},
    {LeftoverKind::caches, "Caches", "Cached data, rebuilt if the app returns", "~/.cache"},
    {LeftoverKind::containers, "Containers", "The app's private sandbox", "~/.var/app"},
    {LeftoverKind::groupContainers, "Group Containers", "Data shared between a developer's apps", none},
    {LeftoverKind::preferences, "Preferences", "Settings", "~/.config"},
    {LeftoverKind::savedState, "Saved Application State", "Window positions from the last session", "~/.local/state"},
    {LeftoverKind::httpStorage, "HTTPStorages", "Website data the app stored", none},
    {LeftoverKind::webKit, "WebKit", "Web content the app cached", none},
    {LeftoverKind::logs, "Logs", "Diagnostic logs", "~/.local/state"},
    {LeftoverKind::launchAgents, "LaunchAgents", "Starts part of the app at login",
     "~/.config/systemd/user and ~/.config/autostart"},
    {LeftoverKind::applicationScripts, "Application Scripts", "Scripts the app may run", none},
    {LeftoverKind::cookies, "Cookies", "Cookies", none},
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
    for (const Row& row : rows) {
        if (value == QLatin1String(row.folder))
            return row.kind;
    }
    return std::nullopt;
}

QString explanation(LeftoverKind kind)
{
    return QString::fromUtf8(rowOf(kind).explanation);
}

QString linuxPlace(LeftoverKind kind)
{
    return QString::fromUtf8(rowOf(kind).linuxPlace);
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
    case LeftoverKind::cookies:
        break;
    }
    return {};
}

QString displayName(LeftoverKind kind)
{
    const QString path = folder(kind, PlatformPaths::home());
    return path.isEmpty() ? rawValue(kind) : PlatformPaths::abbreviatingHome(path);
}

} // namespace sprylo::LeftoverKinds
