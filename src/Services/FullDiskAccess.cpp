#include "Services/FullDiskAccess.h"

#include <QFile>
#include <QSettings>

namespace sprylo::FullDiskAccess {

bool isGranted()
{
    return isGranted(QStringLiteral("/.flatpak-info"));
}

bool isGranted(const QString& flatpakInfoPath)
{
    if (!QFile::exists(flatpakInfoPath))
        return true; // not sandboxed
    // A sandbox sees the home folder when its context shares "home" or "host".
    QSettings info(flatpakInfoPath, QSettings::IniFormat);
    const QStringList shared = info.value(QStringLiteral("Context/filesystems")).toString().split(QLatin1Char(';'));
    for (const QString& entry : shared) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("home") || name == QLatin1String("host") || name == QLatin1String("~"))
            return true;
    }
    return false;
}

} // namespace sprylo::FullDiskAccess
