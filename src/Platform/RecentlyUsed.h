#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace sprylo {

// The desktop's record of recently used files (the XBEL file GTK and most
// desktops keep in $XDG_DATA_HOME/recently-used.xbel): when each local file
// was last used. Desktops that keep no such file give nothing.
namespace RecentlyUsed {

QString defaultPath();
// Local path → the latest of the entry's visited and modified dates and the
// dates each application registered it; empty when the file is missing,
// too large or not XBEL. Safe from any thread.
QHash<QString, QDateTime> read(const QString& xbelPath = defaultPath());

} // namespace RecentlyUsed
} // namespace sprylo
