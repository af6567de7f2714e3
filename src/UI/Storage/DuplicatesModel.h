#pragma once

#include "Storage/Trash/Controllers/TrashRunController.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "UI/Components/Rows/KeyedListModel.h"
#include "UI/Storage/ShownTrashStatus.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <optional>

namespace sprylo {

// One row of the exact copies: the copy a group keeps, or one of its extras.
struct DuplicateRow {
    LargeFile file;
    bool isKept = false;
    bool firstInGroup = false;
    bool lastInGroup = false;
    uint64_t length = 0; // the copies' length, as the finder compared them (0: not known)
    // What moving an extra frees: its file's bytes; nothing until its other
    // names in the list go too; or nothing, as a name of its file outside
    // the list stays.
    enum class Frees { itsBytes, nothingAlone, nothing };
    Frees frees = Frees::itsBytes;
    // Why the kept copy is kept: it was used most recently; or another was
    // used later, but moving this one frees nothing, as its file has a name
    // outside the list that stays, or holds no block of its own.
    enum class Kept { usedLast, anotherNameStays, noBlockOfItsOwn };
    Kept kept = Kept::usedLast;
    bool operator==(const DuplicateRow&) const = default;
};

// The groups of exact copies as rows: each group's kept copy, then its
// extras. Only the extras answer SelectionLink::UrlRole: the kept copy has no
// tick box here. An extra answers TrashStatusRole with how its
// file stands in the move to the Trash, which `runs` keeps.
class DuplicatesModel : public KeyedListModel<DuplicateRow> {
public:
    explicit DuplicatesModel(const TrashRunController& runs, QObject* parent = nullptr);

    void setGroups(const QList<DuplicateGroup>& groups);
    // These files left the lists: their rows go, and a group left with one
    // copy goes whole.
    void removeFiles(const QSet<ItemUrl>& urls);
    const QList<DuplicateGroup>& groups() const { return m_groups; }
    // The rows of every group's extras, in order.
    QModelIndexList extraRows() const;
    // The size a kept copy's row shows: the copies' length, as a file
    // manager gives it (a file's allocation can pass a size it falls short
    // of), or its allocation where the length is not known.
    static QString sizeText(const DuplicateRow& row);
    // What an extra's row says it frees, where it frees less than its
    // file: "frees nothing alone", "frees nothing"; empty otherwise.
    static QString freesText(const DuplicateRow& row);
    // Why, in full.
    static QString freesReason(const DuplicateRow& row);
    // What the kept copy's row says of why it is kept, where it is not the
    // copy used most recently: "kept: moving it frees nothing"; empty
    // otherwise.
    static QString keptText(const DuplicateRow& row);
    // Why, in full.
    static QString keptReason(const DuplicateRow& row);
    // The section's tip, true of every group: which copy is kept.
    static const QString tip;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const DuplicateRow& row) const override
    {
        return (row.isKept ? QStringLiteral("keep ") : QStringLiteral("extra ")) + row.file.url.toString();
    }

private:
    static QList<DuplicateRow> rowsOf(const QList<DuplicateGroup>& groups);
    // The files a row's tick concerns: an extra's own, none for a kept copy.
    static QList<ItemUrl> urlsOf(const DuplicateRow& row);
    void followRun();

    const TrashRunController& m_runs;
    ShownTrashStatus m_shown; // what each row was last drawn with
    QList<DuplicateGroup> m_groups;
};

} // namespace sprylo
