#pragma once

#include "Apps/InstalledApp.h"
#include "Apps/OrphanGroup.h"
#include "UI/Apps/OrphanListModel.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace sprylo {

class AppListModel;
class AppNavigator;
class AppRowDelegate;
class AppSummaryTile;
class Card;
class OrphanRowDelegate;
class RowListView;
class AppsPageHead;
class AppsEngine;
class ActivitySpinner;
class Clock;
class Preferences;
class TextLabel;

// The page behind the Apps section's Installed and Left behind tabs: a head
// of header, banners, summary tiles and the updates card, then the
// installed applications (searchable, sortable, with the unused filter) or
// the data of removed applications (with a bar that moves the ticked items
// to the Trash). All real work is the engine's.
class AppsView : public QWidget {
    Q_OBJECT
public:
    enum class Sort { size, lastUsed, name };
    static QString sortName(Sort sort);

    // The page's view state, shared by the two tabs' pages so that it
    // survives switching between them. The leftovers and their ticks live
    // here too: the ticks are a selection over that model's rows.
    struct State {
        Sort sort = Sort::size;
        QString query;
        std::optional<bool> hasFullDiskAccess; // read when the first page is made
        bool showsOnlyUnused = false;
        std::shared_ptr<OrphanListModel> orphans = std::make_shared<OrphanListModel>();
        std::shared_ptr<OrphanSelectionModel> orphanTicks = std::make_shared<OrphanSelectionModel>(orphans.get());
    };

    // What the page shows and acts through besides the engine, all handed
    // in by its owner.
    struct Parts {
        AppNavigator& navigator;
        Preferences& preferences; // the updates card's setting
        const Clock& clock;
        // Whether the user's private folders can be read; asked afresh each time.
        std::function<bool()> fullDiskAccess;
    };

    AppsView(AppsEngine& engine, bool showsLeftBehind, std::shared_ptr<State> state, Parts parts, QWidget* parent = nullptr);
    ~AppsView() override;

    // Derived from the engine's lists on every read.
    QList<InstalledApp> unusedApps() const;
    uint64_t unusedBytes() const;
    QList<InstalledApp> shownApps() const;
    QList<Leftover> selectedLeftovers() const;
    // Whether the desktop records the use of any listed application.
    bool recordsUse() const;

    // Ticks or unticks a group's items as its box does.
    void toggle(const OrphanGroup& group);
    void showUninstall(const InstalledApp& app);
    void moveSelectedToTrash();

    const State& state() const { return *m_state; }
    AppSummaryTile* tile(int index) const { return m_tiles.value(index); }
    QAbstractButton* rescanButton() const;
    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortPicker() const { return m_sortPicker; }
    QWidget* leftoverBar() const { return m_bar; }
    QAbstractButton* deselectAllButton() const { return m_deselect; }
    QAbstractButton* moveToTrashButton() const { return m_barMove; }
    QDialog* sheet() const { return m_sheet; }
    RowListView* appList() const { return m_appList; }
    AppListModel* appModel() const { return m_appModel; }
    RowListView* orphanList() const { return m_orphanList; }
    OrphanListModel* orphanModel() const { return m_state->orphans.get(); }
    OrphanSelectionModel* orphanTicks() const { return m_state->orphanTicks.get(); }
    // The names of the applications listed, in order.
    QStringList listedApps() const;
    // The placeholder's text when one shows.
    QString placeholderText() const;
    QString barText() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // The page's parts, top to bottom, as the constructor builds them.
    void buildHead(QWidget* body, QVBoxLayout* column);
    void buildTiles(QWidget* body, QVBoxLayout* column);
    void buildListControls(QWidget* body, QVBoxLayout* list);
    void buildPlaceholder(QVBoxLayout* list);
    void buildList(QWidget* body, QVBoxLayout* list);
    void buildLeftoverBar(QVBoxLayout* outer);

    QDateTime now() const;
    void refresh();
    void refreshTiles();
    void rebuildBanners();
    void refreshList();
    void refreshBar();
    void checkAccessOnActivation();
    void showPlaceholder(const QString& text, bool progress);
    QMenu* appMenu(const QModelIndex& index);

    AppsEngine& m_engine;
    bool m_showsLeftBehind;
    std::shared_ptr<State> m_state;
    Parts m_parts;
    QPointer<QDialog> m_sheet;

    AppsPageHead* m_head;
    QWidget* m_banners;
    QVBoxLayout* m_bannersLayout;
    QList<AppSummaryTile*> m_tiles;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sortPicker = nullptr;
    QWidget* m_filterRow = nullptr;
    Card* m_placeholder;
    ActivitySpinner* m_placeholderSpinner;
    TextLabel* m_placeholderText;
    Card* m_listCard;
    AppListModel* m_appModel = nullptr;
    AppRowDelegate* m_appDelegate = nullptr;
    RowListView* m_appList = nullptr;
    OrphanRowDelegate* m_orphanDelegate = nullptr;
    RowListView* m_orphanList = nullptr;
    TextLabel* m_smallOrphans = nullptr;
    QWidget* m_bar;
    TextLabel* m_barText;
    QWidget* m_barProgress;
    QAbstractButton* m_deselect;
    QAbstractButton* m_barMove;
};

} // namespace sprylo
