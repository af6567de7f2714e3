#pragma once

#include "Apps/InstalledApp.h"

#include <QPointer>
#include <QWidget>

#include <QDialog>

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class AppSummaryTile;
class AppsEngine;
class ActivitySpinner;
class AppListModel;
class RowListView;
class Clock;
class SegmentedPicker;
class TextLabel;

// The Storage section's Apps tab: the applications by the space each takes
// with its data, two tiles that also filter (all, and not opened in 3
// months), two sort orders, an uninstall per application, and a link to the
// Apps section.
class StorageAppsView : public QWidget {
    Q_OBJECT
public:
    enum class Order { size, lastOpened };
    static QString orderName(Order order);

    // What the page acts through besides the engine, handed in by its owner.
    struct Parts {
        AppNavigator& navigator; // "Show in Apps" opens the Installed tab
        const Clock& clock;      // "last opened" is said relative to it
    };

    StorageAppsView(AppsEngine& engine, Parts parts, QWidget* parent = nullptr);
    ~StorageAppsView() override;

    uint64_t total(const InstalledApp& app) const;
    QList<InstalledApp> unused() const;
    QList<InstalledApp> shown() const;

    void setOrder(Order order);
    void setShowsOnlyUnused(bool on);
    void showUninstall(const InstalledApp& app);
    void openApps();

    Order order() const { return m_order; }
    bool showsOnlyUnused() const { return m_showsOnlyUnused; }
    AppSummaryTile* tile(int index) const { return m_tiles.value(index); }
    AppListModel* model() const { return m_model; }
    RowListView* list() const { return m_list; }
    QDialog* sheet() const { return m_sheet; }
    bool isMeasuring() const;
    QString emptyText() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QDateTime now() const;
    void refresh();
    QMenu* rowMenu(const QModelIndex& index);

    AppsEngine& m_engine;
    Parts m_parts;
    Order m_order = Order::size;
    bool m_showsOnlyUnused = false;
    QPointer<QDialog> m_sheet;

    QWidget* m_measuring;
    QWidget* m_results;
    QList<AppSummaryTile*> m_tiles;
    SegmentedPicker* m_picker;
    AppListModel* m_model;
    RowListView* m_list;
    TextLabel* m_empty;
};

} // namespace sprylo
