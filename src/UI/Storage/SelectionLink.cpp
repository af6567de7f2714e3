#include "UI/Storage/SelectionLink.h"

#include "UI/Components/Rows/RowListView.h"

#include <QAbstractItemView>

#include <utility>

namespace sprylo {

namespace {

bool isFileRow(const QModelIndex& index)
{
    return ItemUrl::of(index.data(SelectionLink::UrlRole)).isValid();
}

// The link's selection model. Each view shown with it empties it when the
// model resets, and the link would read every row of the model again after
// each of them to put the ticks back. Once the ticks of a reset are back,
// the views' emptying in the same reset is let pass; the next reset empties
// it again.
class LinkedSelection final : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;
    bool ticksBack = false;
    void reset() override
    {
        if (!ticksBack)
            QItemSelectionModel::reset();
    }
};

// Runs of consecutive rows under one parent as ranges, so a rule of many
// items is one range, not one per item.
void addRun(QItemSelection& into, const QModelIndex& first, const QModelIndex& last)
{
    if (first.isValid())
        into.append(QItemSelectionRange(first, last));
}

} // namespace

SelectionLink::SelectionLink(const StorageParts& storage, QAbstractItemModel* model, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_model(model)
{
    // The keyboard's row, when it goes with others (a move), reads on to
    // the row after them, where the user was going; the selection model
    // alone would move it to the row before, back over what the user
    // passed. Where it was is taken before the selection model moves it.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this] { m_currentBeforeRemoval = m_selection->currentIndex(); });
    auto* selection = new LinkedSelection(model, this);
    m_selection = selection;
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SelectionLink::readOnPastRemoval);
    // A reset empties the selection model (its own connection, made first,
    // sees to that) and new rows come in unticked: both take their ticks
    // from the engine's set, once for the reset.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [selection] { selection->ticksBack = false; });
    connect(model, &QAbstractItemModel::modelReset, this, [this, selection] {
        pull();
        selection->ticksBack = true;
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        QItemSelection ticked;
        pullRows(parent, first, last, ticked);
        if (!ticked.isEmpty())
            m_selection->select(ticked, QItemSelectionModel::Select);
    });
    connect(&storage.selection, &CleanupSelection::selectionChanged, this, &SelectionLink::pull);
    pull();
}

void SelectionLink::readOnPastRemoval(const QModelIndex& parent, int start, int end)
{
    QModelIndex goes = std::exchange(m_currentBeforeRemoval, QPersistentModelIndex());
    while (goes.isValid() && goes.parent() != parent)
        goes = goes.parent();
    if (!goes.isValid() || goes.row() < start || goes.row() > end || end + 1 >= m_model->rowCount(parent))
        return;
    m_selection->setCurrentIndex(m_model->index(end + 1, 0, parent), QItemSelectionModel::NoUpdate);
}

void SelectionLink::attach(QAbstractItemView* view)
{
    view->setModel(m_model);
    view->setSelectionModel(m_selection);
}

void SelectionLink::attachTickable(RowListView* list)
{
    attach(list);
    QPalette noHighlight = list->palette();
    noHighlight.setColor(QPalette::Highlight, Qt::transparent);
    list->setPalette(noHighlight);
    // Space asks the list's owner for the tick, as a click on the box does.
    list->setTickable(true);
    list->setTicksKeptElsewhere(true);
}

void SelectionLink::pullRows(const QModelIndex& parent, int first, int last, QItemSelection& into) const
{
    const QSet<ItemUrl>& selected = m_storage.selection.selection();
    QModelIndex runStart, runEnd;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const ItemUrl url = ItemUrl::of(index.data(UrlRole));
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
    // Nothing ticked (the page as it opens, a new scan's long list): no row
    // needs reading.
    if (m_storage.selection.selection().isEmpty()) {
        m_selection->clearSelection();
        return;
    }
    QItemSelection ticked;
    pullRows({}, 0, m_model->rowCount() - 1, ticked);
    if (ticked.isEmpty())
        m_selection->clearSelection();
    else
        m_selection->select(ticked, QItemSelectionModel::ClearAndSelect);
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

QList<ItemUrl> SelectionLink::urls(const QModelIndex& index) const
{
    QList<ItemUrl> list;
    for (const QModelIndex& row : fileRows(index))
        list << ItemUrl::of(row.data(UrlRole));
    return list;
}

SelectionLink::State SelectionLink::state(const QModelIndex& index) const
{
    if (!index.isValid())
        return State::none;
    if (isFileRow(index))
        return m_selection->isSelected(index) ? State::all : State::none;
    // A row of files is drawn at every paint of its list: its ticked rows
    // are counted from the selection's runs (the link ticks file rows
    // only), not by reading each of its rows, which for a rule of 200,000
    // items held the window a tenth of a second at each paint.
    qsizetype ticked = 0;
    for (const QItemSelectionRange& range : m_selection->selection())
        if (range.parent() == index)
            ticked += range.height();
    if (ticked == 0)
        return State::none;
    return ticked >= m_model->rowCount(index) ? State::all : State::some;
}

void SelectionLink::toggle(const QModelIndex& index)
{
    const QList<ItemUrl> files = urls(index);
    if (files.isEmpty())
        return;
    QSet<ItemUrl> next = m_storage.selection.selection();
    const bool untick = state(index) == State::all;
    for (const ItemUrl& url : files) {
        if (untick)
            next.remove(url);
        else
            next.insert(url);
    }
    m_storage.selection.setSelection(next);
}

void SelectionLink::select(const QModelIndexList& rows)
{
    QSet<ItemUrl> next = m_storage.selection.selection();
    for (const QModelIndex& row : rows)
        for (const ItemUrl& url : urls(row))
            next.insert(url);
    m_storage.selection.setSelection(next);
}

} // namespace sprylo
