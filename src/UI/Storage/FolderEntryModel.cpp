/*
 * Keeps the rows of one folder in step with the explorer's listing and works out what each row
 * draws. setListing() resets everything for another folder or home; otherwise update() turns the
 * difference into removals, one reordering and insertions, so persistent indexes stay with their
 * entries. row() joins the item with the total, the running move and the cached eligibility, and
 * data() answers its roles from the same sources. The eligibility cache is keyed by name alone, so
 * it holds for one folder and is emptied with it.
 */
#include "UI/Storage/FolderEntryModel.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Storage/Trash/Service/PreciousItems.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace sprylo {

namespace {

QString pathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

FolderEntryModel::FolderEntryModel(QObject* parent)
    : KeyedListModel<FolderExplorer::Item>(parent)
{
}

void FolderEntryModel::setListing(const QUrl& folder, const QUrl& home, const QList<FolderExplorer::Item>& items,
                                  uint64_t totalBytes)
{
    // Set before any signal goes out, because views that repaint on one ask row() for shares of
    // this total.
    m_total = totalBytes;
    if (folder != m_folder || home != m_home) {
        // Another folder: every row is new.
        beginResetModel();
        m_folder = folder;
        m_home = home;
        m_homePath = pathOf(home);
        m_items = items;
        // The same name in another folder is another entry, so no cached answer may survive. The
        // tables go together: eligibility() looks only at m_places to decide whether to build them
        // again. All this happens before endResetModel(), when views start to read the new rows.
        m_eligibility.clear();
        m_folders.clear();
        m_protected.reset();
        m_places.reset();
        endResetModel();
        return;
    }
    update(items);
}

void FolderEntryModel::update(const QList<FolderExplorer::Item>& next)
{
    // The explorer hands the same list again when only its state changed.
    if (next == m_items)
        return;
    // The new list cannot be empty here, since it differs from an empty one, so the last row below
    // is at least 0.
    if (m_items.isEmpty()) {
        // The folder's first listing: every row comes in at once.
        beginInsertRows({}, 0, int(next.size()) - 1);
        m_items = next;
        endInsertRows();
        return;
    }
    // Compares names position by position; a single difference sends the update through the steps
    // below.
    bool sameRows = next.size() == m_items.size();
    for (qsizetype i = 0; sameRows && i < next.size(); ++i)
        sameRows = next.at(i).name == m_items.at(i).name;
    if (sameRows) {
        // Sizes came in: the rows stay, their figures change.
        m_items = next;
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }

    // Maps each name to its row in the new listing. Names must be unique within it, as a repeated
    // one would keep only its last row here.
    QHash<QString, int> wanted;
    wanted.reserve(next.size());
    for (int i = 0; i < int(next.size()); ++i)
        wanted.insert(next.at(i).name, i);

    // 1. Rows whose entry went, from the end, in runs.
    for (int i = int(m_items.size()) - 1; i >= 0;) {
        if (wanted.contains(m_items.at(i).name)) {
            --i;
            continue;
        }
        // Going from the end leaves the rows still to be looked at in place. With a, b, c, d and
        // both b and c gone, the run found at row 2 reaches back to row 1, rows 1 to 2 are removed
        // together, and the loop goes on at row 0.
        int first = i;
        while (first > 0 && !wanted.contains(m_items.at(first - 1).name))
            --first;
        beginRemoveRows({}, first, i);
        m_items.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. The rows that stay take the new order in one layout change (sorting
    // a large folder after its measuring moves most rows at once).
    QList<int> target(m_items.size());
    bool inOrder = true;
    for (int i = 0; i < int(m_items.size()); ++i) {
        target[i] = wanted.value(m_items.at(i).name);
        inOrder = inOrder && (i == 0 || target[i - 1] < target[i]);
    }
    if (!inOrder) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<int> order(m_items.size());
        for (int i = 0; i < int(order.size()); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&target](int a, int b) { return target[a] < target[b]; });
        // Turns the sorted order around, from old row to new row. For rows a, b, c and a new
        // listing c, x, a, b, target is 2, 3, 0, order is 2, 0, 1 and newRowOf is 1, 2, 0. It
        // differs from target because x has no row yet.
        QList<int> newRowOf(m_items.size());
        QList<FolderExplorer::Item> sorted;
        sorted.reserve(m_items.size());
        for (int i = 0; i < int(order.size()); ++i) {
            newRowOf[order[i]] = i;
            sorted << m_items.at(order[i]);
        }
        // Read after layoutAboutToBeChanged, so that indexes a view stores in answer to that
        // signal are included, and moved before layoutChanged, when views use them again.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after << index.sibling(newRowOf.at(index.row()), index.column());
        m_items = std::move(sorted);
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // 3. New entries come in where they stand, in runs.
    for (int i = 0; i < int(next.size());) {
        if (i < int(m_items.size()) && m_items.at(i).name == next.at(i).name) {
            ++i;
            continue;
        }
        // The rows that stayed now follow the new order, so every name before the next of them is
        // new. With rows a, d and a listing a, b, c, d, i is 1 and end stops at 3, which inserts
        // rows 1 to 2. Past the last row all the rest is new.
        int end = i;
        while (end < int(next.size()) && (i >= int(m_items.size()) || m_items.at(i).name != next.at(end).name))
            ++end;
        beginInsertRows({}, i, end - 1);
        // Makes room for the whole run at once, so later items shift only once per run. The blank
        // items are filled before endInsertRows() lets views read them.
        m_items.insert(i, end - i, FolderExplorer::Item {});
        for (int r = i; r < end; ++r)
            m_items[r] = next.at(r);
        endInsertRows();
        i = end;
    }

    // 4. Every row takes its entry's new size.
    m_items = next;
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

void FolderEntryModel::setMoving(const std::optional<QUrl>& url)
{
    if (url == m_moving)
        return;
    m_moving = url;
    // A move changes the accessory of other rows as well as its own, so all rows are announced,
    // but for that one role.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {AccessoryRole});
}

// The reference points into the cache and holds only until the next insertion or clearing, so
// callers use it before asking about another entry.
const FolderEntryModel::Eligibility& FolderEntryModel::eligibility(const FolderExplorer::Item& item) const
{
    auto it = m_eligibility.constFind(item.name);
    if (it != m_eligibility.cend())
        return *it;
    Eligibility e;
    // Built when the first row is asked for after a change of folder. The protected places come
    // first, as the never-moved ones are made from them.
    if (!m_places) {
        m_protected.emplace(m_homePath);
        m_places = PreciousItems::Places::of(*m_protected, m_folders);
    }
    const QUrl url = item.url();
    const QString standardized = ResolvedPath::standardized(pathOf(url));
    e.lockReason = PreciousItems::reason(PreciousItems::itemForms(standardized, m_folders.withResolvedParent(standardized)),
                                         *m_places);
    // The Trash check runs last and is skipped for locked and withheld entries.
    e.canMove = !e.lockReason && !item.isWithheld && FolderExplorer::canMoveToTrash(url, *m_protected, m_folders, *m_places);
    return *m_eligibility.insert(item.name, e);
}

// Puts the row together anew on each call; only the eligibility is cached. The index must be a
// valid row.
FolderEntryModel::Row FolderEntryModel::row(int index) const
{
    const FolderExplorer::Item& item = m_items.at(index);
    Row r;
    r.title = FileNames::visible(item.name);
    if (isAtRoot()) {
        const HomeFolderLabels::Label label = HomeFolderLabels::label(item.url(), item.name, item.isFolder);
        r.title = FileNames::visible(label.title);
        if (label.path)
            r.detail = FileNames::visible(*label.path);
        r.kind = label.kind;
    }
    r.isWithheld = item.isWithheld;
    r.isFolder = item.isFolder;
    r.isEnterable = item.isFolder && !item.isWithheld;
    // An unmeasured entry counts as 0 bytes, and a total of 0 gives 0 instead of a division by
    // zero. An entry of 25 bytes in a total of 100 has a share of 0.25.
    r.share = m_total == 0 ? 0 : double(item.bytes.value_or(0)) / double(m_total);
    if (item.isWithheld)
        r.sizeText = withheldText();
    else if (item.bytes)
        r.sizeText = ByteFormat::diskBytes(*item.bytes);
    else
        r.sizeText = QStringLiteral("Calculating…");

    const Eligibility& e = eligibility(item);
    r.lockReason = e.lockReason;
    // The order decides: a lock outranks a running move, and the moving entry keeps its spinner
    // whatever the Trash check says. While one entry moves, another movable one gets trashDisabled
    // even if it is measured.
    if (e.lockReason)
        r.accessory = Accessory::lock;
    else if (m_moving && *m_moving == item.url())
        r.accessory = Accessory::moving;
    else if (!e.canMove)
        r.accessory = Accessory::none;
    else
        r.accessory = item.bytes && !m_moving ? Accessory::trash : Accessory::trashDisabled;
    return r;
}

// Scans the rows in order and returns the first match, so the cost grows with the size of the
// folder.
int FolderEntryModel::rowOfUrl(const QUrl& url) const
{
    const QString name = url.fileName();
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items.at(i).isAt(url, name))
            return i;
    return -1;
}

QVariant FolderEntryModel::data(const QModelIndex& index, int role) const
{
    // Turns away indexes of other models and rows out of range, which the unchecked access below
    // relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FolderExplorer::Item& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row(index.row()).title;
    case Qt::AccessibleTextRole: {
        const Row r = row(index.row());
        return r.detail ? QStringLiteral("%1 (%2), %3").arg(r.title, *r.detail, r.sizeText)
                        : QStringLiteral("%1, %2").arg(r.title, r.sizeText);
    }
    case Qt::AccessibleDescriptionRole:
        return item.isFolder && !item.isWithheld ? QStringLiteral("Opens this folder") : QString();
    case ItemRole: return QVariant::fromValue(item.url());
    // A missing detail or lock reason is given as an empty string, not as an invalid value.
    case DetailRole: return row(index.row()).detail.value_or(QString());
    case SizeTextRole: return row(index.row()).sizeText;
    case ShareRole: return row(index.row()).share;
    case AccessoryRole: return int(row(index.row()).accessory);
    case LockReasonRole: return eligibility(item).lockReason.value_or(QString());
    case EnterableRole: return item.isFolder && !item.isWithheld;
    default: return {};
    }
}

Qt::ItemFlags FolderEntryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row takes the keyboard: a file opens nothing but shows in the
    // file manager and may go to the Trash from its menu.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
