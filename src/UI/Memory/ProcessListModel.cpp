/*
 * Joins the measured groups with the fix's notes and serves the result as list rows. Both inputs
 * are stored and go through rebuild(), which cuts the list to the limit, looks up each note by the
 * group's id and hands the new rows to replaceItems(). data() then answers from those rows, mostly
 * through ProcessListView's static functions. Input equal to what is stored ends before the
 * rebuild.
 */
#include "UI/Memory/ProcessListModel.h"

#include "Core/ByteFormat.h"
#include "UI/Memory/ProcessListView.h"

#include <algorithm>

namespace sprylo {

ProcessListModel::ProcessListModel(int limit, bool showsHelperCount, QObject* parent)
    : KeyedListModel(parent)
    , m_limit(std::max(0, limit))
    , m_showsHelperCount(showsHelperCount)
{
}

void ProcessListModel::setGroups(const QList<ProcessGroup>& groups)
{
    if (groups == m_groups)
        return;
    m_groups = groups;
    rebuild();
}

void ProcessListModel::setNotes(const QHash<int32_t, ProcessNote>& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    rebuild();
}

void ProcessListModel::rebuild()
{
    QList<ProcessListRow> rows;
    const qsizetype shown = std::min<qsizetype>(m_groups.size(), m_limit);
    // Shares stay within 1 only when the largest group comes first: with 800 MB in front, a group
    // of 200 MB gets 0.25. With no groups or a limit of 0 the loop does not run and this 0 goes
    // unused.
    const uint64_t first = shown > 0 ? m_groups.first().footprintBytes : 0;
    for (qsizetype i = 0; i < shown; ++i) {
        const ProcessGroup& group = m_groups.at(i);
        ProcessListRow row;
        row.group = group;
        row.share = ProcessListView::share(group.footprintBytes, first);
        if (const auto note = m_notes.constFind(group.id); note != m_notes.cend())
            row.note = *note;
        rows << row;
    }
    replaceItems(rows);
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProcessListRow& row = item(index);
    switch (role) {
    case Qt::DisplayRole: return row.group.name;
    case Qt::AccessibleTextRole: return ProcessListView::accessibilityText(row.group, row.note, m_showsHelperCount);
    case Qt::ToolTipRole:
        if (const auto tip = ProcessListView::rowToolTip(row.group, m_showsHelperCount))
            return *tip;
        return {};
    case GroupRole: return QVariant::fromValue(row.group);
    case ShareRole: return row.share;
    // A row without a note gives an invalid QVariant rather than an empty string.
    case NoteTextRole: return row.note ? QVariant(row.note->text) : QVariant();
    case SubtitleRole:
        if (const auto subtitle = ProcessListView::subtitle(row.group, m_showsHelperCount))
            return *subtitle;
        return {};
    case PartOfSystemRole: return ProcessListView::isPartOfSystem(row.group);
    default: return {};
    }
}

Qt::ItemFlags ProcessListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
