#pragma once

#include "Core/ProcessGroup.h"
#include "SpryloNow/ProcessNote.h"
#include "UI/Components/Rows/KeyedListModel.h"

#include <QHash>

#include <optional>

namespace sprylo {

// One shown row of the process list: the group, its size against the first
// shown row, and the note the one-click fix gives it.
struct ProcessListRow {
    ProcessGroup group;
    double share = 0;
    std::optional<ProcessNote> note;
};

// The applications and process groups holding the most memory, as rows keyed
// by the owner's pid: the first `limit` groups in the given order. A new
// sample moves, updates, adds and drops rows; a row that stays keeps its
// place under the pointer and the keyboard.
class ProcessListModel : public KeyedListModel<ProcessListRow> {
public:
    enum Role { GroupRole = Qt::UserRole + 1, ShareRole, NoteTextRole, SubtitleRole, PartOfSystemRole };

    ProcessListModel(int limit, bool showsHelperCount, QObject* parent = nullptr);

    void setGroups(const QList<ProcessGroup>& groups);
    void setNotes(const QHash<int32_t, ProcessNote>& notes);
    const QList<ProcessGroup>& groups() const { return m_groups; }
    bool showsHelperCount() const { return m_showsHelperCount; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const ProcessListRow& row) const override { return QString::number(row.group.id); }

private:
    void rebuild();

    int m_limit;
    bool m_showsHelperCount;
    QList<ProcessGroup> m_groups;
    QHash<int32_t, ProcessNote> m_notes;
};

} // namespace sprylo
