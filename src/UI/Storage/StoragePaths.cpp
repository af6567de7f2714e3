#include "UI/Storage/StoragePaths.h"

#include <QDir>

namespace sprylo::StoragePaths {

QString tilde(const QString& path)
{
    return tilde(path, QDir::homePath());
}

QString tilde(const QString& path, const QString& home)
{
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace sprylo::StoragePaths
