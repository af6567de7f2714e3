#pragma once

#include <QList>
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

} // namespace Snaps
} // namespace sprylo
