#include "Storage/Walk/FolderListing.h"

#include <QDir>

namespace sprylo::FolderListing {

QFileInfoList entries(const QString& folder, Hidden hidden)
{
    if (folder.isEmpty())
        return {};
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (hidden == Hidden::included)
        filters |= QDir::Hidden;
    return QDir(folder).entryInfoList(filters, QDir::Unsorted);
}

QStringList paths(const QString& folder, Hidden hidden)
{
    QStringList result;
    for (const QFileInfo& info : entries(folder, hidden))
        result << info.filePath();
    return result;
}

QString join(const QString& folder, const QString& relative)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

} // namespace sprylo::FolderListing
