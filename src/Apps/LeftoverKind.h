#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// The kinds of application data an uninstall looks for, one per folder of the
// user's Library; the string value is that folder's name.
enum class LeftoverKind {
    applicationSupport,
    caches,
    containers,
    groupContainers,
    preferences,
    savedState,
    httpStorage,
    webKit,
    logs,
    launchAgents,
    applicationScripts,
    cookies,
};

namespace LeftoverKinds {

QList<LeftoverKind> allCases();
QString rawValue(LeftoverKind kind);
// Only one of the twelve folder names makes a kind.
std::optional<LeftoverKind> fromRawValue(const QString& value);
QString explanation(LeftoverKind kind);
// Where a Linux application keeps this kind of data, for people to read.
QString linuxPlace(LeftoverKind kind);

} // namespace LeftoverKinds
} // namespace sprylo
