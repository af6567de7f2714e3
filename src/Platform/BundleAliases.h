#pragma once

#include <QString>
#include <QStringList>

namespace sprylo {

// The one table from Linux application ids (desktop-file ids, Flatpak ids,
// snap "<snap>_<app>" ids) to the bundle identifiers the program's rules
// name: the browsers, the media and call applications and the program itself.
// A file manager is an application like any other and keeps its own id. An id without an entry is its own bundle identifier.
namespace BundleAliases {

struct Alias {
    const char* linuxId;
    const char* bundleIdentifier;
};

// Every entry, in table order.
const QList<Alias>& table();

// The bundle identifier for a desktop-file or Flatpak id. The id is taken
// whole: Telegram's is "org.telegram.desktop".
QString bundleIdentifier(const QString& linuxId);

// The Linux ids that stand for a bundle identifier, in table order; empty
// when it has none.
QStringList linuxIds(const QString& bundleIdentifier);

} // namespace BundleAliases
} // namespace sprylo
