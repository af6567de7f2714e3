/*
 * Flattens groups of identical files into one list in which the first row of each group is the
 * kept copy and the rows after it can be selected. setGroups() and removeFiles() store the groups
 * and derive the rows again through rowsOf(), so a row's place, whether it is kept and what it
 * frees always come from its current group. data() and flags() answer from the row, plus the run
 * controller for the trash status. A change in a run alters no rows; followRun() announces only
 * that status.
 */
#include "UI/Storage/DuplicatesModel.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Components/Widgets/FriendlyFolder.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <utility>

namespace sprylo {

// The controller is held by reference and asked again in data(), so it must outlive the model.
DuplicatesModel::DuplicatesModel(const TrashRunController& runs, QObject* parent)
    : KeyedListModel<DuplicateRow>(parent)
    , m_runs(runs)
{
    m_rowsShowOnlyTheirRecord = true;
    connect(&runs, &TrashRunController::runChanged, this, &DuplicatesModel::followRun);
}

QList<ItemUrl> DuplicatesModel::urlsOf(const DuplicateRow& row)
{
    // A kept row yields no URL, so both data() and followRun() ask for a status without naming its
    // file.
    return row.isKept ? QList<ItemUrl>() : QList<ItemUrl> {row.file.url};
}

void DuplicatesModel::followRun()
{
    // The rows are compared between begin() and end(), and only those whose status changed are
    // announced, for that one role.
    m_shown.begin(m_runs);
    announceRows([&](int row) { return m_shown.changed(m_runs, urlsOf(m_items.at(row))); }, {TrashStatusRole});
    m_shown.end();
}

namespace {

// What moving the extra at `i` frees, by the names of its file the group holds.
DuplicateRow::Frees freesOf(const DuplicateGroup& group, qsizetype i)
{
    // The order of the tests matters: the sizes must match before `copies` can be indexed like
    // `files`. The kept file, a group without matching copy details, a file with a single name and
    // an extra that frees space by itself all count as freeing their bytes.
    if (i == 0 || group.copies.size() != group.files.size() || group.copies.at(i).links <= 1 || group.freedBy({int(i)}) > 0)
        return DuplicateRow::Frees::itsBytes;
    // Gathers the extras that are names of the same file; index 0 is left out because it stays. If
    // copies 1 and 2 share an identity, freedBy({1}) is 0 and freedBy({1, 2}) is above 0, the
    // result is nothingAlone. If moving both still frees 0, it is nothing.
    QList<int> names;
    for (qsizetype n = 1; n < group.copies.size(); ++n) {
        if (group.copies.at(n).identity == group.copies.at(i).identity)
            names << int(n);
    }
    return group.freedBy(names) > 0 ? DuplicateRow::Frees::nothingAlone : DuplicateRow::Frees::nothing;
}

// Why the group keeps its first file.
DuplicateRow::Kept keptOf(const DuplicateGroup& group)
{
    if (!group.keptThoughNotNewest())
        return DuplicateRow::Kept::usedLast;
    return group.copies.first().links > 1 ? DuplicateRow::Kept::anotherNameStays : DuplicateRow::Kept::noBlockOfItsOwn;
}

} // namespace

const QString DuplicatesModel::tip = QStringLiteral(
    "Same contents, byte for byte. The one you used most recently is kept, unless that would leave nothing to free: then "
    "a copy whose moving frees nothing is kept. The copies below it can go.");

QList<DuplicateRow> DuplicatesModel::rowsOf(const QList<DuplicateGroup>& groups)
{
    QList<DuplicateRow> rows;
    for (const DuplicateGroup& group : groups) {
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            // The braces fill the row by position, so their order must follow the struct. In a
            // group of three, the flags are true, true, false for the first row and false, false,
            // true for the last.
            DuplicateRow row {group.files[i], i == 0, i == 0, i == group.files.size() - 1, group.length, freesOf(group, i)};
            if (i == 0)
                row.kept = keptOf(group);
            rows << row;
        }
    }
    return rows;
}

QString DuplicatesModel::keptText(const DuplicateRow& row)
{
    return row.isKept && row.kept != DuplicateRow::Kept::usedLast ? QStringLiteral("kept: moving it frees nothing") : QString();
}

QString DuplicatesModel::keptReason(const DuplicateRow& row)
{
    // rowsOf() sets `kept` only on the first row of a group, so its value means nothing for an
    // extra and must not be read.
    if (!row.isKept)
        return {};
    switch (row.kept) {
    case DuplicateRow::Kept::anotherNameStays:
        return QStringLiteral("Kept rather than a newer copy: its file has another name outside this list, so moving it would "
                              "free nothing.");
    case DuplicateRow::Kept::noBlockOfItsOwn:
        return QStringLiteral("Kept rather than a newer copy: all its space is shared with another file, so moving it would free "
                              "nothing.");
    case DuplicateRow::Kept::usedLast: break;
    }
    return {};
}

QString DuplicatesModel::freesText(const DuplicateRow& row)
{
    switch (row.frees) {
    case DuplicateRow::Frees::nothingAlone: return QStringLiteral("frees nothing alone");
    case DuplicateRow::Frees::nothing: return QStringLiteral("frees nothing");
    case DuplicateRow::Frees::itsBytes: break;
    }
    return {};
}

QString DuplicatesModel::freesReason(const DuplicateRow& row)
{
    switch (row.frees) {
    case DuplicateRow::Frees::nothingAlone:
        return QStringLiteral("This file has other names in this list: it frees its space only once they all go.");
    case DuplicateRow::Frees::nothing:
        return QStringLiteral("This file has another name outside this list, which keeps its space in use.");
    case DuplicateRow::Frees::itsBytes: break;
    }
    return {};
}

void DuplicatesModel::removeFiles(const QSet<ItemUrl>& urls)
{
    // Each group without them, with what its copies free now.
    QList<DuplicateGroup> groups;
    for (const DuplicateGroup& group : std::as_const(m_groups)) {
        // A group for which without() returns nothing leaves the list altogether, its kept row
        // included.
        if (std::optional<DuplicateGroup> left = group.without(urls))
            groups << *left;
    }
    if (groups == m_groups)
        return;
    m_groups = groups;
    // Only rows go (a group's first and last rows may change): no reset.
    replaceItems(rowsOf(groups));
}

void DuplicatesModel::setGroups(const QList<DuplicateGroup>& groups)
{
    // Stored even when the rows turn out equal: the groups hold copy details the rows lack, and
    // removeFiles() works from them.
    m_groups = groups;
    const QList<DuplicateRow> rows = rowsOf(groups);
    if (rows == m_items)
        return;
    // A reset makes views drop their selection and current item, which costs nothing when the list
    // was or becomes empty. Between two filled lists the rows are replaced instead.
    if (m_items.isEmpty() || rows.isEmpty()) {
        beginResetModel();
        m_items = rows;
        endResetModel();
        return;
    }
    replaceItems(rows);
}

QString DuplicatesModel::sizeText(const DuplicateRow& row)
{
    // A group length of 0 falls back to the size recorded for the file itself.
    return ByteFormat::diskBytes(row.length > 0 ? row.length : row.file.bytes);
}

QModelIndexList DuplicatesModel::extraRows() const
{
    QModelIndexList rows;
    for (int row = 0; row < rowCount(); ++row)
        if (!m_items.at(row).isKept)
            rows << index(row);
    return rows;
}

QVariant DuplicatesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DuplicateRow& row = item(index);
    const QString path = row.file.url.toLocalFile();
    const QString name = FileNames::visible(QFileInfo(path).fileName());
    switch (role) {
    case Qt::DisplayRole: return name;
    case Qt::AccessibleTextRole:
        if (row.isKept)
            return name + QStringLiteral(", kept, in ") + friendlyFolder(path)
                + (row.kept == DuplicateRow::Kept::usedLast ? QString() : QStringLiteral(", as moving it frees nothing"));
        return QStringLiteral("Select the copy of ") + name + QStringLiteral(" in ") + friendlyFolder(path)
            + (row.frees == DuplicateRow::Frees::itsBytes ? QString() : QStringLiteral(", ") + freesText(row));
    case Qt::ToolTipRole: {
        const QString why = row.isKept ? keptReason(row) : freesReason(row);
        return why.isEmpty() ? FileNames::visible(path) : FileNames::visible(path) + QLatin1Char('\n') + why;
    }
    // A kept row gives an invalid value here, in line with flags(), so no selection can pick up
    // its URL.
    case SelectionLink::UrlRole: return row.isKept ? QVariant() : ItemUrl(row.file.url).toVariant();
    case TrashStatusRole: return trashStatusValue(m_runs.status(urlsOf(row)));
    default: return {};
    }
}

Qt::ItemFlags DuplicatesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Enabled but neither selectable nor checkable: the kept copy looks normal, yet selecting
    // everything in a view passes over it.
    if (item(index).isKept)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
