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

// The Linux folder a kind stands for in a home folder: ~/.local/share,
// ~/.cache, ~/.config, ~/.local/state, ~/.var/app (Flatpak data) and
// ~/.config/autostart; empty for the kinds Linux has no folder for.
QString folder(LeftoverKind kind, const QString& home);
// That folder as the user reads it ("~/.config"), for the current home;
// the Library folder's name where Linux has none.
QString displayName(LeftoverKind kind);
// The user's systemd units (~/.config/systemd/user), where an application's
// units are found with its autostart entries.
QString unitFolder(const QString& home);
// Every folder the leftover finder looks in for a kind: the kind's folder,
// and for launchAgents the units folder too; none for the kinds Linux has
// no folder for.
QStringList searchedFolders(LeftoverKind kind, const QString& home);
// Where an item of a kind lies, as the user reads it: the searched folder
// that holds it, else the folder that holds it ("~/.mozilla").
QString displayPlace(LeftoverKind kind, const QString& path);

} // namespace LeftoverKinds
} // namespace sprylo
