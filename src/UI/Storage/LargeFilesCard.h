#pragma once

#include "Storage/StorageEngine.h"
#include "UI/Storage/HoverFileRow.h"

#include <QWidget>

class QComboBox;
class QVBoxLayout;

namespace sprylo {

class StandardButton;
class DuplicatesSection;
class InkLinkButton;
class PrimaryButton;
class RevealButton;
class SelectionBox;
class TextLabel;

// One large file: its tick box, icon, name and folder, a button that shows it
// in the file manager (drawn while the row is hovered), when it was last used
// and its size.
class LargeFileRow : public HoverFileRow {
    Q_OBJECT
public:
    LargeFileRow(const LargeFile& file, StorageEngine& storage, QWidget* parent = nullptr);

    const LargeFile& file() const { return m_file; }
    // "Opened 3 days ago" when the desktop recorded its use, else "Modified …".
    static QString lastUsedText(const LargeFile& file);
    static QString lastUsedToolTip(const LargeFile& file);

    SelectionBox* selectionBox() const { return m_box; }
    RevealButton* revealButton() const { return m_reveal; }
    TextLabel* lastUsedLabel() const { return m_lastUsed; }

private:
    LargeFile m_file;
    SelectionBox* m_box;
    RevealButton* m_reveal;
    TextLabel* m_lastUsed;
};

// The Clean up tab's card of the user's own large files: a size threshold and
// a scan of the home folder, its progress, then a summary, a note when
// private folders were left out, the exact copies among the files, and the
// largest files with tick boxes. Ticking only changes the engine's selection.
class LargeFilesCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedCount = 12;

    LargeFilesCard(StorageEngine& storage, bool showsSkippedFoldersNote, QWidget* parent = nullptr);

    void setShowsSkippedFoldersNote(bool shows);
    bool showsAll() const { return m_showsAll; }
    void toggleShowsAll();

    static QString summary(const HomeScanResult& result);
    static QString progressText(const HomeFolderScanner::Progress& progress);
    static QString noFilesText(StorageEngine::LargeFileThreshold threshold);

    QComboBox* thresholdMenu() const { return m_threshold; }
    PrimaryButton* scanButton() const { return m_scan; }
    StandardButton* cancelButton() const { return m_cancel; }
    TextLabel* progressLabel() const { return m_progress; }
    TextLabel* summaryLabel() const { return m_summary; }
    QWidget* skippedFoldersNote() const { return m_note; }
    DuplicatesSection* duplicates() const { return m_duplicates; }
    QList<LargeFileRow*> rows() const { return m_rows; }
    TextLabel* noFilesLabel() const { return m_noFiles; }
    InkLinkButton* showAllButton() const { return m_showAllButton; }

private:
    void refreshHeader();
    void refreshBody();
    void refreshProgress();

    StorageEngine& m_storage;
    bool m_showsNote;
    bool m_showsAll = false;
    QComboBox* m_threshold;
    PrimaryButton* m_scan;
    StandardButton* m_cancel;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column;
    TextLabel* m_progress = nullptr;
    TextLabel* m_summary = nullptr;
    QWidget* m_note = nullptr;
    DuplicatesSection* m_duplicates = nullptr;
    QList<LargeFileRow*> m_rows;
    TextLabel* m_noFiles = nullptr;
    InkLinkButton* m_showAllButton = nullptr;
};

} // namespace sprylo
