#pragma once

#include "Apps/InstalledApp.h"
#include "Apps/OrphanGroup.h"
#include "UI/Apps/HoverRow.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
#include <QDialog>
class QLineEdit;
class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class AppSummaryTile;
class AppsPageHead;
class AppsEngine;
class ActivitySpinner;
class Clock;
class Preferences;
class TextLabel;

// One installed application in the Installed list: icon, name and version,
// when it was last opened, its size with its data, and "Uninstall" (drawn
// faint until the pointer is over the row; a double click works too).
class AppRow : public HoverRow {
    Q_OBJECT
public:
    AppRow(const InstalledApp& app, uint64_t leftoverBytes, const QDateTime& now, QWidget* parent = nullptr);
    const InstalledApp& app() const { return m_app; }
    QStringList texts() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    InstalledApp m_app;
};

// One group of data left by an application that is gone, ticked as a whole.
class OrphanRow : public QWidget {
    Q_OBJECT
public:
    OrphanRow(const OrphanGroup& group, bool isSelected, const QDateTime& now, QWidget* parent = nullptr);
    const OrphanGroup& group() const { return m_group; }
    bool isSelected() const { return m_selected; }
    // Its folders' names, each once, sorted, and when it last changed.
    static QString detail(const OrphanGroup& group, const QDateTime& now);

Q_SIGNALS:
    void toggled();

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    OrphanGroup m_group;
    bool m_selected;
};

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
    // survives switching between them.
    struct State {
        Sort sort = Sort::size;
        QString query;
        QSet<QUrl> orphanSelection;
        std::optional<bool> hasFullDiskAccess; // read when the first page is made
        bool showsOnlyUnused = false;
    };

    struct Options {
        AppNavigator* navigator = nullptr;            // default: the shared one
        Preferences* preferences = nullptr;           // default: the shared one
        const Clock* clock = nullptr;                 // default: the system's
        std::function<bool()> fullDiskAccess;         // default: FullDiskAccess::isGranted
    };

    AppsView(AppsEngine& engine, bool showsLeftBehind, std::shared_ptr<State> state, Options options,
             QWidget* parent = nullptr);
    ~AppsView() override;

    // Derived from the engine's lists on every read.
    QList<InstalledApp> unusedApps() const;
    uint64_t unusedBytes() const;
    QList<InstalledApp> shownApps() const;
    QList<Leftover> selectedLeftovers() const;
    // Whether the desktop records the use of any listed application.
    bool recordsUse() const;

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
    QList<AppRow*> appRows() const;
    QList<OrphanRow*> orphanRows() const;
    // The placeholder's text when one shows.
    QString placeholderText() const;
    QString barText() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QDateTime now() const;
    void refresh();
    void refreshTiles();
    void rebuildBanners();
    void rebuildList();
    void refreshBar();
    void checkAccessOnActivation();
    QWidget* placeholder(const QString& text, bool progress);

    AppsEngine& m_engine;
    bool m_showsLeftBehind;
    std::shared_ptr<State> m_state;
    Options m_options;
    QPointer<QDialog> m_sheet;

    AppsPageHead* m_head;
    QWidget* m_banners;
    QVBoxLayout* m_bannersLayout;
    QList<AppSummaryTile*> m_tiles;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sortPicker = nullptr;
    QWidget* m_filterRow = nullptr;
    QWidget* m_listArea;
    QVBoxLayout* m_listLayout;
    TextLabel* m_smallOrphans = nullptr;
    QWidget* m_bar;
    TextLabel* m_barText;
    QWidget* m_barProgress;
    QAbstractButton* m_deselect;
    QAbstractButton* m_barMove;
};

} // namespace sprylo
