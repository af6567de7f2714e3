#pragma once

#include "Core/Clock.h"
#include "Storage/Trash/Controllers/TrashRunController.h"
#include "Storage/Walk/LargeFile.h"
#include "UI/Components/Rows/KeyedListModel.h"
#include "UI/Storage/ShownTrashStatus.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <optional>

namespace sprylo {

// The large files of the last home scan as rows keyed by URL, largest first:
// the first `collapsedCount` of them, or all while the whole list is shown.
// Each row answers SelectionLink::UrlRole, so its tick lives in the
// selection model, and TrashStatusRole with how its file
// stands in the move to the Trash, which `runs` keeps.
class LargeFilesModel : public KeyedListModel<LargeFile> {
public:
    static constexpr int collapsedCount = 12;

    // `clock`: what a file's last use is told against.
    LargeFilesModel(const TrashRunController& runs, const Clock& clock, QObject* parent = nullptr);

    void setFiles(const QList<LargeFile>& files, bool showsAll);
    // These files left the lists: just their rows go.
    void removeFiles(const QSet<ItemUrl>& urls);
    const Clock& clock() const { return m_clock; }

    // "Opened 3 days ago" when the desktop recorded its use, else "Modified …".
    static QString lastUsedText(const LargeFile& file, const QDateTime& now);
    static QString lastUsedToolTip(const LargeFile& file);
    static QString name(const LargeFile& file);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QString keyOf(const LargeFile& file) const override { return file.url.toString(); }

private:
    void followRun();

    const TrashRunController& m_runs;
    const Clock& m_clock;
    ShownTrashStatus m_shown; // what each row was last drawn with
    QList<LargeFile> m_all;
};

} // namespace sprylo
