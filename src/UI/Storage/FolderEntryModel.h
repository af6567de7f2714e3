#pragma once

#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Explorer/HomeFolderLabels.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "UI/Components/Rows/KeyedListModel.h"

#include <QHash>
#include <QUrl>

#include <optional>

namespace sprylo {

// The entries of the folder the explorer shows, one row each, in the
// explorer's order, with what a row draws: its title and detail line (the
// home folder's labels at the root), its share of the folder, its size and
// the accessory at its end. Rows are keyed by name within one folder: a new
// listing of the same folder removes, reorders and inserts rows in one pass
// each, so the row under the keyboard and the pointer stays with its entry
// even in a folder of hundreds of thousands of entries; another folder
// replaces them all.
class FolderEntryModel : public KeyedListModel<FolderExplorer::Item> {
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        DetailRole,
        SizeTextRole,
        ShareRole,
        AccessoryRole /* int of Accessory */,
        LockReasonRole,
        EnterableRole
    };

    // What stands at the end of a row.
    enum class Accessory {
        none,          // withheld, or an entry the Trash may not take here
        lock,          // an entry that is never moved (the reason in LockReasonRole)
        moving,        // the entry is being checked or moved
        trash,         // the Trash button
        trashDisabled, // the Trash button while unmeasured or while another move runs
    };

    // What one row draws.
    struct Row {
        QString title;
        std::optional<QString> detail;
        std::optional<HomeFolderLabels::Kind> kind;
        double share = 0;
        QString sizeText; // the size, "Calculating…" or the withheld note
        bool isWithheld = false;
        bool isFolder = false; // as the listing found it (the path may name nothing: a name that is not UTF-8)
        bool isEnterable = false;
        Accessory accessory = Accessory::none;
        std::optional<QString> lockReason;
    };

    explicit FolderEntryModel(QObject* parent = nullptr);

    // The entries of `folder`; `home` is the explorer's root, whose own
    // entries carry the home folder's labels.
    void setListing(const QUrl& folder, const QUrl& home, const QList<FolderExplorer::Item>& items, uint64_t totalBytes);
    // The entry being checked or moved, which shows a spinner; every other Trash button waits.
    void setMoving(const std::optional<QUrl>& url);

    const QUrl& folder() const { return m_folder; }
    bool isAtRoot() const { return !m_folder.isEmpty() && m_folder == m_home; }
    Row row(int index) const;
    // The row of the entry at `url`, or -1.
    int rowOfUrl(const QUrl& url) const;
    static QString withheldText() { return QStringLiteral("Needs home folder access"); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const FolderExplorer::Item& item) const override { return item.name; }

private:
    // Whether the entry may be offered for the Trash, and why not when it is
    // never moved; worked out once per entry and listing, as rows are drawn.
    struct Eligibility {
        std::optional<QString> lockReason;
        bool canMove = false;
    };
    const Eligibility& eligibility(const FolderExplorer::Item& item) const;
    void update(const QList<FolderExplorer::Item>& next);

    QUrl m_folder;
    QUrl m_home;
    QString m_homePath;
    uint64_t m_total = 0;
    std::optional<QUrl> m_moving;
    mutable QHash<QString, Eligibility> m_eligibility;
    // The protected and never-moved places of the home folder and the folders
    // resolved on the way, made once for all the rows drawn.
    mutable ResolvedPath::FolderTable m_folders;
    mutable std::optional<ProtectedPlaces> m_protected;
    mutable std::optional<PreciousItems::Places> m_places;
};

} // namespace sprylo
