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

// The Linux folder a kind stands for in a home folder: ~/.local/share,
// ~/.cache, ~/.config, ~/.local/state, ~/.var/app (Flatpak data) and
// ~/.config/autostart; empty for the kinds Linux has no folder for.
QString folder(LeftoverKind kind, const QString& home);
// That folder as the user reads it ("~/.config"), for the current home;
// the Library folder's name where Linux has none.
QString displayName(LeftoverKind kind);

} // namespace LeftoverKinds
} // namespace sprylo
