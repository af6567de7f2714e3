#pragma once

#include "Apps/InstalledApp.h"
#include "UI/Components/Rows/KeyedListModel.h"

namespace sprylo {

// One installed application as a list shows it: the application, what its
// data in the home folder adds, and the texts worked out when the list was
// made (so painting never asks the clock).
struct AppListEntry {
    InstalledApp app;
    uint64_t leftoverBytes = 0;
    double share = 0; // its total against the largest shown (the Storage list's meter)
    bool isUnused = false;
    QString lastOpened;

    uint64_t totalBytes() const { return app.bytes + leftoverBytes; }
};

// The installed applications in the order a page shows them, keyed by the
// application's location: a rescan or a new sort moves rows instead of
// rebuilding them, so hover and the keyboard's row stay with their app.
class AppListModel : public KeyedListModel<AppListEntry> {
public:
    enum Role { TotalBytesRole = Qt::UserRole + 1 };

    explicit AppListModel(QObject* parent = nullptr);

    void setEntries(const QList<AppListEntry>& entries) { replaceItems(entries); }
    // The row of the application at `url`, or -1.
    int rowOf(const QUrl& url) const { return KeyedListModel::rowOf(url.toString()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const AppListEntry& entry) const override { return entry.app.url.toString(); }
};

} // namespace sprylo
