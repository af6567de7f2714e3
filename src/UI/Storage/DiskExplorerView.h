#pragma once

#include "Storage/Explorer/FolderExplorer.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace sprylo {

class BreadcrumbTrail;
class FolderEntryDelegate;
class FolderEntryModel;
class FolderKindLegend;
class FolderTreemap;
class MapPlaceholder;
class RowButton;
class RowListView;
class StandardButton;
class TextLabel;
class WithheldFoldersNote;

// The page on which the user walks the home folder by size: where they are,
// how much the folder holds, a treemap of it and its entries largest first.
// Folders open, crumbs go back, the refresh button measures again, and an
// entry, or the folder shown, can go to the Trash. The explorer does all
// listing, measuring, navigation and moving; the page adds the display
// rules, asks the user before a move and tells how it ended.
class DiskExplorerView : public QWidget {
    Q_OBJECT
public:
    explicit DiskExplorerView(FolderExplorer& explorer, QWidget* parent = nullptr);

    // The last move's sentence, shown in the folder the moved item was in
    // until the next move reports or another folder is opened.
    const std::optional<QString>& outcome() const { return m_outcome; }
    // The entry being checked or moved; at most one at a time.
    const std::optional<QUrl>& moving() const { return m_explorer.moving(); }

    // The explorer checks one listed entry, the page asks, the explorer
    // moves it; `done` learns whether it went (never once the page is gone).
    void moveToTrash(const FolderExplorer::Item& item, std::function<void(bool moved)> done = {});
    // Moves the folder shown and goes back to its parent when it went.
    void moveCurrentFolderToTrash(std::function<void()> done = {});
    bool canMoveCurrentFolder() const;

    // What stands on the page, for tests.
    QStringList crumbs() const;
    // The crumbs drawn now, "…" among them while some give way.
    QList<RowButton*> crumbButtons() const;
    BreadcrumbTrail* trail() const { return m_trail; }
    QString totalText() const;
    // The line that tells an entry changed after it was listed; empty when none did.
    QString changedText() const;
    // The line that tells how the last move ended, as the page shows it; empty when none shows.
    QString outcomeText() const;
    QAbstractButton* refreshButton() const;
    StandardButton* moveFolderButton() const; // null when absent
    bool isShowingFolderMoving() const;
    FolderTreemap* treemap() const; // null while the placeholder shows
    QString placeholderText() const;
    bool showsLegend() const;
    bool showsWithheldNote() const;
    RowListView* list() const { return m_list; }
    FolderEntryModel* entries() const { return m_model; }
    QWidget* listCard() const { return m_listCard; }
    QScrollArea* pageScroll() const { return m_pageScroll; }

    // One row as drawn, found by the entry's URL; rectangles are in the list's viewport.
    struct RowParts {
        QModelIndex index;
        QRect rect;
        QString title;
        QString detail;
        QString sizeText;  // the withheld note for a withheld entry
        QRect trashButton; // empty when the row offers no Trash button
        bool isTrashEnabled = false;
        QRect revealButton;
        std::optional<QString> lockReason; // the lock's reason when the entry never moves
        QRect lockBadge;
        bool showsSpinner = false;
        bool isOpenable = false;
    };
    std::optional<RowParts> rowParts(const QUrl& url) const;
    // The row's menu (Menu key, Shift+F10, right click): Open, Show in Folder, Move to Trash.
    QMenu* rowMenu(const QModelIndex& index);

    // The sentences of a move's end.
    static QString movedText(const QString& name, uint64_t bytes);
    static std::optional<QString> confirmationNote(const FolderExplorer::Item& item);

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The page's parts, top to bottom, as the constructor builds them.
    void buildHeader(QVBoxLayout* page);
    void buildMap(QVBoxLayout* page);
    void buildList(QVBoxLayout* page);

    void refresh();
    void refreshHeader();
    void refreshMap();
    void refreshList();
    void placeSpinner();
    void openEntry(const QModelIndex& index);
    // Shows the entry in the file manager, once the explorer found it unchanged.
    void reveal(const FolderExplorer::Item& item);
    void showLock(const QModelIndex& index, const QRect& lock);
    std::optional<FolderExplorer::Item> itemAt(const QModelIndex& index) const;
    bool isAtRoot() const;

    FolderExplorer& m_explorer;
    std::optional<QString> m_outcome;
    QByteArray m_outcomeFolder; // the folder it is told in: where the item it tells of was
    QByteArray shownFolder() const;
    bool showsOutcomeFolder() const;

    QAbstractButton* m_refresh;
    BreadcrumbTrail* m_trail;
    TextLabel* m_total;
    QWidget* m_folderMoving;
    StandardButton* m_moveFolder;
    TextLabel* m_changedLabel;
    TextLabel* m_outcomeLabel;
    QStackedLayout* m_mapStack;
    QWidget* m_mapPage;
    FolderTreemap* m_treemap;
    FolderKindLegend* m_legend;
    MapPlaceholder* m_placeholder;
    TextLabel* m_placeholderText;
    WithheldFoldersNote* m_withheldNote;
    QScrollArea* m_pageScroll;
    QWidget* m_listCard;
    FolderEntryModel* m_model;
    FolderEntryDelegate* m_delegate;
    RowListView* m_list;
    QPersistentModelIndex m_spinnerRow;
};

} // namespace sprylo
