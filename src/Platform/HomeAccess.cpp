#include "Platform/HomeAccess.h"

#include "Platform/RegularFile.h"

#include <QFile>

namespace sprylo::HomeAccess {

bool isGranted()
{
    return isGranted(QStringLiteral("/.flatpak-info"));
}

bool isGranted(const QString& flatpakInfoPath)
{
    if (!QFile::exists(flatpakInfoPath))
        return true; // not sandboxed
    // A sandbox sees the home folder when its context shares "home" or "host".
    // Read by hand: the keyfile's lists use ";", which ini readers take for comments.
    const auto bytes = RegularFile::bytes(flatpakInfoPath, RegularFile::smallRecordBytes);
    if (!bytes)
        return false;
    QString shared;
    bool inContext = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inContext = line == QLatin1String("[Context]");
        else if (inContext && line.startsWith(QLatin1String("filesystems=")))
            shared = line.mid(12);
    }
    for (const QString& entry : shared.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("home") || name == QLatin1String("host") || name == QLatin1String("~"))
            return true;
    }
    return false;
}

} // namespace sprylo::HomeAccess
