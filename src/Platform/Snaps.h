#pragma once

#include "Platform/ToolRunner.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// One installed snap that has applications in the desktop's list.
struct SnapApp {
    QString name;
    QString revision;
    QString mountPath;              // /snap/<name>
    QString snapFile;               // the squashfs image that holds it
    std::optional<QString> version; // from its meta/snap.yaml
    QStringList desktopEntries;     // its entries in snapd's folder, sorted
    bool operator==(const SnapApp&) const = default;
};

// The snaps read from snapd's own places: the mounted revisions under /snap,
// the images under /var/lib/snapd/snaps and the desktop entries snapd
// writes. Snaps without a desktop entry (bases, the core, command-line
// tools) are not applications of the desktop and are left out.
namespace Snaps {

QList<SnapApp> installed(const QString& snapRoot = QStringLiteral("/snap"),
                         const QString& snapdRoot = QStringLiteral("/var/lib/snapd"));

// The snap a desktop entry of snapd's belongs to ("firefox_firefox.desktop").
QString snapName(const QString& entryFileName);

// One newer revision snapd offers.
struct Refresh {
    QString name;
    QString version;
    bool operator==(const Refresh&) const = default;
};

// What snapd says of updates, asked through the snap tool without an
// administrator: the newer revisions on offer ("snap refresh --list"), the
// snaps the user held ("held" among the notes of "snap list"), and whether
// automatic refreshes are held for every snap ("snap refresh --time").
struct RefreshState {
    QList<Refresh> refreshes;
    QSet<QString> held;
    bool autoRefreshHeld = false;
};

std::optional<QString> tool(const ToolRunner& runner);
// Absent when the tool is missing or does not answer.
std::optional<RefreshState> refreshState(const ToolRunner& runner);
// The table of "snap refresh --list" (a header, then name, version, …);
// "All snaps up to date." (which snap writes to standard error) gives none.
QList<Refresh> parseRefreshList(const QByteArray& output);
// The snaps whose notes in "snap list" say "held".
QSet<QString> parseHeld(const QByteArray& snapList);
// "snap refresh --time" holding every automatic refresh: "hold: forever",
// or a next refresh "(but held)".
bool parseAutoRefreshHeld(const QByteArray& refreshTime);

} // namespace Snaps
} // namespace sprylo
