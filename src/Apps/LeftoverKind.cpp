#include "Apps/LeftoverKind.h"

namespace sprylo::LeftoverKinds {

namespace {

struct Row {
    LeftoverKind kind;
    const char* folder;
    const char* explanation;
};

constexpr Row rows[] = {
    {LeftoverKind::applicationSupport, "Application Support", "Settings, databases and downloaded content"},
    {LeftoverKind::caches, "Caches", "Cached data, rebuilt if the app returns"},
    {LeftoverKind::containers, "Containers", "The app's private sandbox"},
    {LeftoverKind::groupContainers, "Group Containers", "Data shared between a developer's apps"},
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

} // namespace sprylo::LeftoverKinds
