#pragma once

#include "Storage/Controllers/StorageEngine.h"

#include <QWidget>

class QComboBox;
class QVBoxLayout;

namespace sprylo {

class StandardButton;
class DuplicatesSection;
class FileRowDelegate;
class InkLinkButton;
class LargeFilesModel;
class PrimaryButton;
class RowListView;
class SelectionLink;
class TextLabel;

// The Clean up tab's card of the user's own large files: a size threshold and
// a scan of the home folder, its progress, then a summary, a note when
// private folders were left out, the exact copies among the files, and the
// largest files with tick boxes, a model shown through a list view whose
// selection model holds the ticks. Ticking only changes the engine's selection.
class LargeFilesCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedCount = 12;

    LargeFilesCard(const StorageParts& storage, bool showsSkippedFoldersNote, QWidget* parent = nullptr);

    void setShowsSkippedFoldersNote(bool shows);
    bool showsAll() const { return m_showsAll; }
    void toggleShowsAll();

    static QString summary(const HomeScanResult& result);
    static QString progressText(const HomeFolderScanner::Progress& progress);
    static QString noFilesText(uint64_t threshold);
    // Where the chosen size is below the one the last scan looked for: what
    // the list leaves out until the next scan.
    static QString narrowerScanText(uint64_t scanned, uint64_t chosen);
    // Where more files were big enough than the scan keeps: which of them
    // are listed and searched for copies; none otherwise.
    static std::optional<QString> limitText(const HomeScanResult& result);
    // The scan's files of at least the chosen size: a higher choice hides the
    // smaller ones at once, a lower one shows what the scan found.
    static QList<LargeFile> shownFiles(const HomeScanResult& result, StorageEngine::LargeFileThreshold chosen);

    QComboBox* thresholdMenu() const { return m_threshold; }
    PrimaryButton* scanButton() const { return m_scan; }
    StandardButton* cancelButton() const { return m_cancel; }
    // Null where the card does not show them now.
    TextLabel* progressLabel() const;
    TextLabel* summaryLabel() const;
    QWidget* skippedFoldersNote() const;
    DuplicatesSection* duplicates() const;
    TextLabel* noFilesLabel() const;
    TextLabel* narrowerScanLabel() const;
    TextLabel* limitLabel() const;
    InkLinkButton* showAllButton() const;
    LargeFilesModel* model() const { return m_model; }
    RowListView* list() const { return m_list; }
    SelectionLink* link() const { return m_link; }

private:
    void refreshHeader();
    void refreshBody();
    void refreshProgress();
    void tick(const QModelIndex& index);
    void reveal(const QModelIndex& index);

    StorageParts m_storage;
    bool m_showsNote;
    bool m_showsAll = false;
    QComboBox* m_threshold;
    PrimaryButton* m_scan;
    StandardButton* m_cancel;
    QWidget* m_progressRow;
    TextLabel* m_progress;
    QWidget* m_result;
    TextLabel* m_summary;
    TextLabel* m_limit;
    QWidget* m_note;
    DuplicatesSection* m_duplicates;
    TextLabel* m_noFiles;
    TextLabel* m_narrowerScan;
    LargeFilesModel* m_model;
    SelectionLink* m_link;
    FileRowDelegate* m_delegate;
    RowListView* m_list;
    InkLinkButton* m_showAllButton;
};

} // namespace sprylo
