#pragma once

#include "Diagnostics/LaunchItem.h"
#include "UI/Components/Rows/KeyedListModel.h"

namespace sprylo {

// One line of the background-items list: a vendor's heading, or one of its
// items inside the vendor's card.
struct BackgroundItemsEntry {
    enum class Kind { vendor, item };
    Kind kind = Kind::item;
    QString key;
    QString vendor;
    int count = 0;   // a heading: the vendor's items shown
    LaunchItem item; // an item
    bool firstInGroup = false;
    bool lastInGroup = false;
};

// The background items grouped by vendor, flattened into headings and rows
// in the list's order. Rows are keyed by vendor and position, never by an id
// two items can share, so a new scan keeps the keyboard's row where it was.
class BackgroundItemsModel : public KeyedListModel<BackgroundItemsEntry> {
public:
    enum Role { KindRole = Qt::UserRole + 1 };

    explicit BackgroundItemsModel(QObject* parent = nullptr);

    void setItems(const QList<LaunchItem>& items, bool onlyUpdaters);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Headings are shown but never the keyboard's row.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const BackgroundItemsEntry& entry) const override { return entry.key; }
};

} // namespace sprylo
