#pragma once

#include "Storage/Walk/LargeFile.h"
#include "UI/Components/Rows/KeyedListModel.h"

#include <QSet>
#include <QUrl>

namespace sprylo {

// The large files of the last home scan as rows keyed by URL, largest first:
// the first `collapsedCount` of them, or all while the whole list is shown.
// Each row answers SelectionLink::UrlRole, so its tick lives in the
// selection model.
class LargeFilesModel : public KeyedListModel<LargeFile> {
public:
    static constexpr int collapsedCount = 12;

    explicit LargeFilesModel(QObject* parent = nullptr);

    void setFiles(const QList<LargeFile>& files, bool showsAll);
    // These files left the lists: just their rows go.
    void removeFiles(const QSet<QUrl>& urls);
    // Every file of the scan, shown or not.
    const QList<LargeFile>& allFiles() const { return m_all; }

    // "Opened 3 days ago" when the desktop recorded its use, else "Modified …".
    static QString lastUsedText(const LargeFile& file);
    static QString lastUsedToolTip(const LargeFile& file);
    static QString name(const LargeFile& file);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const LargeFile& file) const override { return file.url.toString(); }

private:
    QList<LargeFile> m_all;
};

} // namespace sprylo
