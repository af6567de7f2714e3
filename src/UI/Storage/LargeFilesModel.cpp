#include "UI/Storage/LargeFilesModel.h"

#include "Core/ByteFormat.h"
#include "Core/RelativeDate.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace sprylo {

LargeFilesModel::LargeFilesModel(const TrashRunController& runs, QObject* parent)
    : KeyedListModel<LargeFile>(parent)
    , m_runs(runs)
{
    m_rowsShowOnlyTheirRecord = true;
    connect(&runs, &TrashRunController::runChanged, this, &LargeFilesModel::followRun);
}

void LargeFilesModel::followRun()
{
    // Only the rows whose status changed are drawn again: each row's file
    // keeps the status it was last announced with, so no copy of the run is
    // kept (a copy shares the run's sets, which the controller would then
    // copy whole at its next step). A step of a move names its items, and
    // only their rows are weighed.
    const bool everyRow = !m_runs.lastConcerned();
    QHash<QUrl, TrashRunController::Status> shown;
    announceRows(
        [&](int row) {
            const QList<QUrl> urls = QList<QUrl> {m_items.at(row).url};
            if (urls.isEmpty() || !m_runs.lastChangeConcerns(urls))
                return false;
            const std::optional<TrashRunController::Status> now = m_runs.status(urls);
            const auto before = m_shown.constFind(urls.first());
            const bool changed = now != (before == m_shown.constEnd() ? std::nullopt : std::optional(*before));
            if (everyRow && now)
                shown.insert(urls.first(), *now);
            else if (!everyRow && changed && now)
                m_shown.insert(urls.first(), *now);
            else if (!everyRow && changed)
                m_shown.remove(urls.first());
            return changed;
        },
        {SelectionBox::TrashStatusRole});
    if (everyRow)
        m_shown.swap(shown);
}

void LargeFilesModel::removeFiles(const QSet<QUrl>& urls)
{
    m_all.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); });
    removeRowsWhere([&urls](const LargeFile& file) { return urls.contains(file.url); });
}

void LargeFilesModel::setFiles(const QList<LargeFile>& files, bool showsAll)
{
    m_all = files;
    const QList<LargeFile> shown = showsAll || files.size() <= collapsedCount ? files : files.mid(0, collapsedCount);
    if (shown == m_items)
        return;
    if (m_items.isEmpty() || shown.isEmpty()) {
        // A first list or an emptied one: one reset, not a row at a time.
        beginResetModel();
        m_items = shown;
        endResetModel();
        return;
    }
    // Showing all or fewer of the same list adds or drops its tail in one step.
    const qsizetype common = std::min(m_items.size(), shown.size());
    if (std::equal(m_items.cbegin(), m_items.cbegin() + common, shown.cbegin())) {
        if (shown.size() > m_items.size()) {
            beginInsertRows({}, int(m_items.size()), int(shown.size()) - 1);
            m_items.append(shown.mid(m_items.size()));
            endInsertRows();
        } else if (shown.size() < m_items.size()) {
            beginRemoveRows({}, int(shown.size()), int(m_items.size()) - 1);
            m_items.resize(shown.size());
            endRemoveRows();
        }
        return;
    }
    replaceItems(shown);
}

QString LargeFilesModel::lastUsedText(const LargeFile& file)
{
    if (file.lastOpenedDate)
        return QStringLiteral("Opened ") + RelativeDate::string(*file.lastOpenedDate);
    return QStringLiteral("Modified ") + RelativeDate::string(file.modificationDate);
}

QString LargeFilesModel::lastUsedToolTip(const LargeFile& file)
{
    if (file.lastOpenedDate)
        return QStringLiteral("When the file was last opened, from your desktop’s recent files.");
    return QStringLiteral("Your desktop has no record of this file being opened, so this is when it was last modified.");
}

QString LargeFilesModel::name(const LargeFile& file)
{
    return QFileInfo(file.url.toLocalFile()).fileName();
}

QVariant LargeFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LargeFile& file = item(index);
    switch (role) {
    case Qt::DisplayRole: return name(file);
    case Qt::AccessibleTextRole: return name(file) + QStringLiteral(", ") + ByteFormat::diskBytes(file.bytes);
    case Qt::AccessibleDescriptionRole: return lastUsedText(file);
    case SelectionLink::UrlRole: return file.url;
    case SelectionBox::TrashStatusRole: return SelectionBox::trashStatusValue(m_runs.status({file.url}));
    default: return {};
    }
}

Qt::ItemFlags LargeFilesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace sprylo
