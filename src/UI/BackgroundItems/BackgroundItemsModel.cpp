/*
 * Turns the launch items into the flat rows that the list view shows. setItems filters and groups
 * them through BackgroundItemsList, writes one heading per vendor followed by its items, and hands
 * the result to replaceItems. data and flags then answer from the stored entries, by their kind.
 */
#include "UI/BackgroundItems/BackgroundItemsModel.h"

#include "Platform/FileNames.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"

namespace sprylo {

BackgroundItemsModel::BackgroundItemsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

void BackgroundItemsModel::setItems(const QList<LaunchItem>& items, bool onlyUpdaters)
{
    QList<BackgroundItemsEntry> entries;
    // Filtering comes before grouping, so a vendor with no updaters loses its heading when only
    // updaters are wanted, and the heading's count covers just the rows below it.
    for (const BackgroundItemsList::VendorGroup& group :
         BackgroundItemsList::groupedByVendor(BackgroundItemsList::visibleItems(items, onlyUpdaters))) {
        BackgroundItemsEntry heading;
        heading.kind = BackgroundItemsEntry::Kind::vendor;
        heading.key = QStringLiteral("vendor\n") + group.vendor;
        heading.vendor = group.vendor;
        heading.count = int(group.items.size());
        entries << heading;
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            BackgroundItemsEntry row;
            row.kind = BackgroundItemsEntry::Kind::item;
            row.vendor = group.vendor;
            row.item = group.items.at(i);
            // The label and its place among equal labels: stable across
            // scans, and apart for two items that share an id.
            qsizetype same = 0;
            // Counts the earlier rows of this vendor with the same label. Two items labelled
            // "sync" get keys ending in 0 and 1, so neither can be mistaken for the other.
            for (qsizetype j = 0; j < i; ++j)
                same += group.items.at(j).label == row.item.label;
            row.key = QStringLiteral("item\n") + group.vendor + QLatin1Char('\n') + row.item.label + QLatin1Char('\n')
                + QString::number(same);
            // A vendor's only item is both first and last.
            row.firstInGroup = i == 0;
            row.lastInGroup = i + 1 == group.items.size();
            entries << row;
        }
    }
    replaceItems(entries);
}

QVariant BackgroundItemsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BackgroundItemsEntry& entry = item(index);
    // Answered before the kinds part ways, since headings and items both have it.
    if (role == KindRole)
        return int(entry.kind);
    if (entry.kind == BackgroundItemsEntry::Kind::vendor) {
        switch (role) {
        case Qt::DisplayRole: return entry.vendor;
        case Qt::AccessibleTextRole: return entry.vendor + QStringLiteral(", ") + QString::number(entry.count);
        default: return {};
        }
    }
    const LaunchItemNames::Description description = LaunchItemNames::describe(entry.item);
    switch (role) {
    case Qt::DisplayRole: return FileNames::visible(description.name);
    case Qt::AccessibleTextRole: {
        // The label is added after the described name, so items with the same name can still be
        // told apart when read aloud.
        QStringList parts {FileNames::visible(description.name), entry.item.stateLabel(),
                           BackgroundItemsList::scopeText(entry.item.scope), FileNames::visible(entry.item.label)};
        if (entry.item.purpose == LaunchItem::Purpose::updater)
            parts << QStringLiteral("Updater");
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole: return description.explanation.value_or(QString());
    default: return {};
    }
}

Qt::ItemFlags BackgroundItemsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (item(index).kind == BackgroundItemsEntry::Kind::vendor)
        return Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
