#pragma once

#include "Platform/ToolRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// One application deployed in a Flatpak installation.
struct FlatpakApp {
    QString id;           // "org.gnome.Maps"
    QString installation; // the installation folder it lies in
    bool systemWide = false;
    QString appFolder;  // <installation>/app/<id>
    QString deployment; // the active deployment, links resolved
    QString arch;
    QString branch;
    std::optional<QString> origin;       // the remote it came from
    std::optional<QString> name;         // from its metainfo
    std::optional<QString> version;      // its newest release in its metainfo
    std::optional<QString> desktopEntry; // its exported desktop entry, when it has one
    bool operator==(const FlatpakApp&) const = default;
};

// One update `flatpak remote-ls --updates` reports.
struct FlatpakUpdate {
    QString id;
    std::optional<QString> version; // empty in the remote's data for many apps
    QString branch;
    QString origin;
    bool operator==(const FlatpakUpdate&) const = default;
};

// The Flatpak installations read as trees: `app/<id>/current` names the
// arch and branch, `<arch>/<branch>/active` the deployment, and the
// installation's repository holds the ref under the remote it came from.
// The `flatpak` tool is asked only for what the trees do not hold (updates)
// and for uninstalling, through the tool runner.
namespace FlatpakInstallation {

// $XDG_DATA_HOME/flatpak and /var/lib/flatpak.
QString userPath();
QString systemPath();

// The applications of one installation, by id; an unreadable tree gives none.
QList<FlatpakApp> apps(const QString& installation, bool systemWide);

// Where the flatpak tool is, when installed.
std::optional<QString> tool(const ToolRunner& runner);

// The applications with an update in the user's or the system's
// installation, as the remotes' cached data tell (absent when the tool is
// missing or fails, for instance without a network).
std::optional<QList<FlatpakUpdate>> updates(bool systemWide, const ToolRunner& runner);
// The tool's listing, one application a line, tab-separated columns
// application, version, branch, origin (a title line is skipped).
QList<FlatpakUpdate> parseUpdates(const QByteArray& output);

// The argument vector that uninstalls one user application without asking.
QStringList uninstallArguments(const QString& id);

} // namespace FlatpakInstallation
} // namespace sprylo
