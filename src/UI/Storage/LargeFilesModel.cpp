/*
 * Feeds a list view with the large files it is handed, changing the rows in as few steps as it
 * can. setFiles compares the wanted rows with the shown ones and picks a reset, a change at the
 * tail or the base class's replacement, while data words each row when the view asks. The Trash
 * state is read from the run controller, not stored with the file, so followRun has to announce
 * the rows whose state changed.
 */
#include "UI/Storage/LargeFilesModel.h"

#include "Core/ByteFormat.h"
#include "Core/RelativeDate.h"
#include "Platform/FileNames.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace sprylo {

LargeFilesModel::LargeFilesModel(const TrashRunController& runs, const Clock& clock, QObject* parent)
    : KeyedListModel<LargeFile>(parent)
    , m_runs(runs)
    , m_clock(clock)
{
    m_rowsShowOnlyTheirRecord = true;
    connect(&runs, &TrashRunController::runChanged, this, &LargeFilesModel::followRun);
}

void LargeFilesModel::followRun()
{
    m_shown.begin(m_runs);
    // Each row is compared by its own URL. Only TrashStatusRole is announced, as no other role
    // reads the run.
    announceRows([&](int row) { return m_shown.changed(m_runs, QList<ItemUrl> {m_items.at(row).url}); }, {TrashStatusRole});
    m_shown.end();
}

// No file moves up to fill the gap: with 12 of 30 shown, removing 2 leaves 10 rows until the next
// setFiles.
void LargeFilesModel::removeFiles(const QSet<ItemUrl>& urls)
{
    m_all.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); });
    removeRowsWhere([&urls](const LargeFile& file) { return urls.contains(file.url); });
}

void LargeFilesModel::setFiles(const QList<LargeFile>& files, bool showsAll)
{
    m_all = files;
    const QList<LargeFile> shown = showsAll || files.size() <= collapsedCount ? files : files.mid(0, collapsedCount);
    // The same rows again send no signal, so the view is left alone.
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
    // Going from 12 to 30 rows of one list, the first 12 match and rows 12 to 29 are inserted;
    // going back removes the same range.
    if (std::equal(m_items.cbegin(), m_items.cbegin() + common, shown.cbegin())) {
        if (shown.size() > m_items.size()) {
            // Qt wants the range before the rows change, and its last row is included, hence the -
            // 1.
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
    // The shared start differs, so rows were changed, moved or dropped inside the list.
    replaceItems(shown);
}

QString LargeFilesModel::lastUsedText(const LargeFile& file, const QDateTime& now)
{
    if (file.lastOpenedDate)
        return QStringLiteral("Opened ") + RelativeDate::string(*file.lastOpenedDate, now);
    return QStringLiteral("Modified ") + RelativeDate::string(file.modificationDate, now);
}

QString LargeFilesModel::lastUsedToolTip(const LargeFile& file)
{
    if (file.lastOpenedDate)
        return QStringLiteral("When the file was last opened, from your desktop’s recent files.");
    return QStringLiteral("Your desktop has no record of this file being opened, so this is when it was last modified.");
}

QString LargeFilesModel::name(const LargeFile& file)
{
    return FileNames::visible(QFileInfo(file.url.toLocalFile()).fileName());
}

QVariant LargeFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LargeFile& file = item(index);
    switch (role) {
    case Qt::DisplayRole: return name(file);
    case Qt::AccessibleTextRole: return name(file) + QStringLiteral(", ") + ByteFormat::diskBytes(file.bytes);
    case Qt::AccessibleDescriptionRole: return lastUsedText(file, m_clock.now());
    case SelectionLink::UrlRole: return ItemUrl(file.url).toVariant();
    case TrashStatusRole: return trashStatusValue(m_runs.status({file.url}));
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
