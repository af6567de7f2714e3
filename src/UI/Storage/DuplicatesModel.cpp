#include "UI/Storage/DuplicatesModel.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Components/Widgets/FriendlyFolder.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <utility>

namespace sprylo {

DuplicatesModel::DuplicatesModel(const TrashRunController& runs, QObject* parent)
    : KeyedListModel<DuplicateRow>(parent)
    , m_runs(runs)
{
    m_rowsShowOnlyTheirRecord = true;
    connect(&runs, &TrashRunController::runChanged, this, &DuplicatesModel::followRun);
}

QList<QUrl> DuplicatesModel::urlsOf(const DuplicateRow& row)
{
    return row.isKept ? QList<QUrl>() : QList<QUrl> {row.file.url};
}

void DuplicatesModel::followRun()
{
    m_shown.begin(m_runs);
    announceRows([&](int row) { return m_shown.changed(m_runs, urlsOf(m_items.at(row))); }, {TrashStatusRole});
    m_shown.end();
}

QList<DuplicateRow> DuplicatesModel::rowsOf(const QList<DuplicateGroup>& groups)
{
    QList<DuplicateRow> rows;
    for (const DuplicateGroup& group : groups) {
        for (qsizetype i = 0; i < group.files.size(); ++i)
            rows << DuplicateRow {group.files[i], i == 0, i == 0, i == group.files.size() - 1, group.length};
    }
    return rows;
}

void DuplicatesModel::removeFiles(const QSet<UrlKey>& urls)
{
    QList<DuplicateGroup> groups;
    for (DuplicateGroup group : std::as_const(m_groups)) {
        group.files.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); });
        if (group.files.size() > 1)
            groups << group;
    }
    if (groups == m_groups)
        return;
    m_groups = groups;
    // Only rows go (a group's first and last rows may change): no reset.
    replaceItems(rowsOf(groups));
}

void DuplicatesModel::setGroups(const QList<DuplicateGroup>& groups)
{
    m_groups = groups;
    const QList<DuplicateRow> rows = rowsOf(groups);
    if (rows == m_items)
        return;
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
        return row.isKept ? name + QStringLiteral(", kept, in ") + friendlyFolder(path)
                          : QStringLiteral("Select the copy of ") + name + QStringLiteral(" in ") + friendlyFolder(path);
    case Qt::ToolTipRole: return FileNames::visible(path);
    case SelectionLink::UrlRole: return row.isKept ? QVariant() : QVariant(row.file.url);
    case TrashStatusRole: return trashStatusValue(m_runs.status(urlsOf(row)));
    default: return {};
    }
}

Qt::ItemFlags DuplicatesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (item(index).isKept)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
