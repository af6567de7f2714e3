#pragma once

#include "Apps/InstalledApp.h"
#include "UI/Apps/HoverRow.h"

#include <QPointer>
#include <QWidget>

#include <QDialog>
class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class AppSummaryTile;
class AppsEngine;
class ActivitySpinner;
class MeterBar;
class Clock;
class SegmentedPicker;

// One row of the applications by size: icon, name, when it was last opened
// (warning-coloured when unused), a meter against the largest, its size with
// its data and "Uninstall"; a context menu shows it in the file manager.
class StorageAppRow : public HoverRow {
    Q_OBJECT
public:
    StorageAppRow(const InstalledApp& app, uint64_t bytes, double share, bool isUnused, const QDateTime& now,
                  QWidget* parent = nullptr);
    const InstalledApp& app() const { return m_app; }
    MeterBar* meter() const { return m_meter; }

protected:
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    InstalledApp m_app;
    MeterBar* m_meter;
};

// The Storage section's Apps tab: the applications by the space each takes
// with its data, two tiles that also filter (all, and not opened in 3
// months), two sort orders, an uninstall per application, and a link to the
// Apps section.
class StorageAppsView : public QWidget {
    Q_OBJECT
public:
    enum class Order { size, lastOpened };
    static QString orderName(Order order);

    struct Options {
        AppNavigator* navigator = nullptr; // default: the shared one
        const Clock* clock = nullptr;      // default: the system's
    };

    StorageAppsView(AppsEngine& engine, Options options, QWidget* parent = nullptr);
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
    QList<StorageAppRow*> rows() const;
    QDialog* sheet() const { return m_sheet; }
    bool isMeasuring() const;
    QString emptyText() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QDateTime now() const;
    void refresh();

    AppsEngine& m_engine;
    Options m_options;
    Order m_order = Order::size;
    bool m_showsOnlyUnused = false;
    QPointer<QDialog> m_sheet;

    QWidget* m_measuring;
    QWidget* m_results;
    QList<AppSummaryTile*> m_tiles;
    SegmentedPicker* m_picker;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

} // namespace sprylo
