#include "UI/Storage/SelectionLink.h"

#include "UI/Components/RowListView.h"

#include <QAbstractItemView>
#include <QScopedValueRollback>

namespace sprylo {

namespace {

bool isFileRow(const QModelIndex& index)
{
    return index.data(SelectionLink::UrlRole).toUrl().isValid();
}

// Runs of consecutive rows under one parent as ranges, so a rule of many
// items is one range, not one per item.
void addRun(QItemSelection& into, const QModelIndex& first, const QModelIndex& last)
{
    if (first.isValid())
        into.append(QItemSelectionRange(first, last));
}

// The rows as ranges of consecutive rows under one parent.
QItemSelection asRuns(const QModelIndexList& rows)
{
    QItemSelection runs;
    QModelIndex first, last;
    for (const QModelIndex& row : rows) {
        if (last.isValid() && row.parent() == last.parent() && row.row() == last.row() + 1) {
            last = row;
            continue;
        }
        addRun(runs, first, last);
        first = last = row;
    }
    addRun(runs, first, last);
    return runs;
}

} // namespace

SelectionLink::SelectionLink(StorageEngine& storage, QAbstractItemModel* model, QObject* parent)
    : QObject(parent), m_storage(storage), m_model(model)
{
    // Connected before the selection model exists, so these run first: the
    // ticks a removal or a reset takes away are the model's doing, not the
    // user's, and the engine keeps them.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_quiet = true; });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { m_quiet = false; });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_quiet = true; });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { m_quiet = true; });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_quiet = false; });
    m_selection = new QItemSelectionModel(model, this);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_quiet = false;
        pull();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        QItemSelection ticked;
        pullRows(parent, first, last, ticked);
        if (ticked.isEmpty())
            return;
        const QScopedValueRollback quiet(m_quiet, true);
        m_selection->select(ticked, QItemSelectionModel::Select);
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &SelectionLink::pushChange);
    connect(&storage, &StorageEngine::selectionChanged, this, &SelectionLink::pull);
    pull();
}

void SelectionLink::attach(QAbstractItemView* view)
{
    view->setModel(m_model);
    view->setSelectionModel(m_selection);
    // A view clears its selection model when the model resets: the ticks
    // are put back after it, for as long as the view lives.
    connect(m_model, &QAbstractItemModel::modelReset, view, [this] { pull(); });
}

void SelectionLink::attachTickable(RowListView* list)
{
    attach(list);
    QPalette noHighlight = list->palette();
    noHighlight.setColor(QPalette::Highlight, Qt::transparent);
    list->setPalette(noHighlight);
    // Space toggles the row in the selection model, which this link hands to the engine.
    list->setTickable(true);
}

void SelectionLink::pullRows(const QModelIndex& parent, int first, int last, QItemSelection& into) const
{
    const QSet<QUrl>& selected = m_storage.selection();
    QModelIndex runStart, runEnd;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const QUrl url = index.data(UrlRole).toUrl();
        if (url.isValid() && selected.contains(url)) {
            if (!runStart.isValid())
                runStart = index;
            runEnd = index;
        } else {
            addRun(into, runStart, runEnd);
            runStart = runEnd = QModelIndex();
        }
        if (m_model->hasChildren(index))
            pullRows(index, 0, m_model->rowCount(index) - 1, into);
    }
    addRun(into, runStart, runEnd);
}

void SelectionLink::pull()
{
    if (m_pushing)
        return; // our own change coming back: the ticks already say it
    QItemSelection ticked;
    pullRows({}, 0, m_model->rowCount() - 1, ticked);
    const QScopedValueRollback quiet(m_quiet, true);
    if (ticked.isEmpty())
        m_selection->clearSelection();
    else
        m_selection->select(ticked, QItemSelectionModel::ClearAndSelect);
}

void SelectionLink::pushChange(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (m_quiet)
        return;
    QSet<QUrl> next = m_storage.selection();
    for (const QModelIndex& index : deselected.indexes())
        next.remove(index.data(UrlRole).toUrl());
    for (const QModelIndex& index : selected.indexes())
        if (const QUrl url = index.data(UrlRole).toUrl(); url.isValid())
            next.insert(url);
    const QScopedValueRollback pushing(m_pushing, true);
    m_storage.setSelection(next);
}

QModelIndexList SelectionLink::fileRows(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    if (isFileRow(index))
        return {index};
    QModelIndexList rows;
    for (int row = 0; row < m_model->rowCount(index); ++row)
        if (const QModelIndex child = m_model->index(row, 0, index); isFileRow(child))
            rows << child;
    return rows;
}

QList<QUrl> SelectionLink::urls(const QModelIndex& index) const
{
    QList<QUrl> list;
    for (const QModelIndex& row : fileRows(index))
        list << row.data(UrlRole).toUrl();
    return list;
}

SelectionLink::State SelectionLink::state(const QModelIndex& index) const
{
    const QModelIndexList rows = fileRows(index);
    qsizetype ticked = 0;
    for (const QModelIndex& row : rows)
        ticked += m_selection->isSelected(row) ? 1 : 0;
    if (ticked == 0)
        return State::none;
    return ticked == rows.size() ? State::all : State::some;
}

void SelectionLink::toggle(const QModelIndex& index)
{
    const QModelIndexList rows = fileRows(index);
    if (rows.isEmpty())
        return;
    m_selection->select(asRuns(rows), state(index) == State::all ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
}

void SelectionLink::select(const QModelIndexList& rows)
{
    QModelIndexList files;
    for (const QModelIndex& row : rows)
        files << fileRows(row);
    if (!files.isEmpty())
        m_selection->select(asRuns(files), QItemSelectionModel::Select);
}

} // namespace sprylo
