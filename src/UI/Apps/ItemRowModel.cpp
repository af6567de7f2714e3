/*
 * Turns each entry into what views and assistive tools ask for by role, and decides through the
 * flags which rows can be ticked. Title, subtitle and size are joined into one accessible text,
 * because a painted row has no child labels to read out.
 */
#include "UI/Apps/ItemRowModel.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"

namespace sprylo {

ItemRowModel::ItemRowModel(QObject* parent)
    : KeyedListModel(parent)
{
}

QVariant ItemRowModel::data(const QModelIndex& index, int role) const
{
    // Must come before item(), which needs a valid row; other indexes get an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ItemRowEntry& entry = item(index);
    switch (role) {
    case Qt::DisplayRole: return entry.title;
    case Qt::ToolTipRole: return FileNames::visible(entry.url.toLocalFile());
    case Qt::AccessibleTextRole:
        return entry.title + QStringLiteral(", ") + entry.subtitle + QStringLiteral(", ") + ByteFormat::diskBytes(entry.size);
    case Qt::AccessibleDescriptionRole: return entry.info.value_or(QString());
    default: return {};
    }
}

Qt::ItemFlags ItemRowModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the selectable flag a locked row cannot enter the selection that holds the ticks,
    // yet it stays enabled.
    if (item(index).isLocked)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
