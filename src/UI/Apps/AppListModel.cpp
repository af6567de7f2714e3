/*
 * Turns each application entry into what views and screen readers ask for: the visible name, one
 * spoken sentence and the total size as a number. Rows are flat and enabled but not selectable.
 */
#include "UI/Apps/AppListModel.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"

namespace sprylo {

AppListModel::AppListModel(QObject* parent)
    : KeyedListModel(parent)
{
}

QVariant AppListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AppListEntry& entry = item(index);
    switch (role) {
    case Qt::DisplayRole: return FileNames::visible(entry.app.name);
    // The parts follow a fixed order and empty ones are left out, so an app without a version or
    // leftover data reads as name, last opened, total.
    case Qt::AccessibleTextRole: {
        QStringList parts {FileNames::visible(entry.app.name)};
        if (entry.app.version)
            parts << *entry.app.version;
        parts << entry.lastOpened << ByteFormat::diskBytes(entry.totalBytes());
        if (entry.leftoverBytes != 0)
            parts << ByteFormat::diskBytes(entry.leftoverBytes) + QStringLiteral(" of data");
        return parts.join(QStringLiteral(", "));
    }
    case TotalBytesRole: return QVariant::fromValue<qulonglong>(entry.totalBytes());
    default: return {};
    }
}

Qt::ItemFlags AppListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
