#pragma once

#include "Apps/Leftover.h"
#include "UI/Components/Rows/KeyedListModel.h"

#include <QUrl>

#include <optional>

namespace sprylo {

// One item the uninstall sheet lists: the application itself, a file that
// goes with it, or a piece of its data in the home folder.
struct ItemRowEntry {
    QString title;               // as shown (FileNames::visible)
    QString subtitle;            // likewise
    std::optional<QString> info; // the explanation behind the info symbol
    uint64_t size = 0;
    QUrl url;                             // where it is; the row's key
    bool isLocked = false;                // always goes, its box cannot change
    std::optional<Leftover::Match> match; // how a piece of data was tied to the app
};

// The sheet's items in the order shown, keyed by location. Items that can be
// ticked are checkable; the ticks themselves live in the view's selection
// model, so what the sheet hands the engine is exactly what is ticked there.
class ItemRowModel : public KeyedListModel<ItemRowEntry> {
public:
    explicit ItemRowModel(QObject* parent = nullptr);

    void setEntries(const QList<ItemRowEntry>& entries) { replaceItems(entries); }
    int rowOf(const QUrl& url) const { return KeyedListModel::rowOf(url.toString()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const ItemRowEntry& entry) const override { return entry.url.toString(); }
};

} // namespace sprylo
