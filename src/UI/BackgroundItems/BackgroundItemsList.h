#pragma once

#include "Diagnostics/LaunchItem.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QMenu;

namespace sprylo {

class Appearance;
class BackgroundItemDelegate;
class BackgroundItemsModel;
class RowListView;
class TextLabel;

// The background items grouped by vendor, each with its live state and one
// control to turn it off or on again: a model of vendor headings and item
// rows shown through one list view and painted by its delegate. It changes
// nothing itself: the controls tell the owner through disableRequested and
// enableRequested. Rows are told apart by their position, never by an id two
// items can share.
class BackgroundItemsList : public QWidget {
    Q_OBJECT
public:
    struct VendorGroup {
        QString vendor;
        QList<LaunchItem> items;
    };
    enum class Action { enable, needsAdmin, locked, disable };
    enum class StatusTint { disabled, running, waiting, notLoaded };

    explicit BackgroundItemsList(const QList<LaunchItem>& items, QWidget* parent = nullptr);

    // New items from the engine; the switch stays where the user left it.
    void setItems(const QList<LaunchItem>& items);
    const QList<LaunchItem>& items() const { return m_items; }
    bool showsOnlyRecommended() const { return m_onlyUpdaters; }
    void setShowsOnlyRecommended(bool on);

    TextLabel* headerLabel() const { return m_header; }
    QAbstractButton* updatersSwitch() const { return m_switch; }
    BackgroundItemsModel* model() const { return m_model; }
    RowListView* listView() const { return m_list; }
    // The vendors shown, in order.
    QStringList vendors() const;
    // The control of an item row, in the list's viewport.
    QRect actionRect(int row) const;
    // Presses a row's control (Disable or Enable); nothing for the others.
    void triggerAction(const QModelIndex& index);
    // The row's context menu: its control's action, when it has one. The caller owns it.
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent = nullptr);

    static QList<LaunchItem> visibleItems(const QList<LaunchItem>& items, bool onlyUpdaters);
    static QList<VendorGroup> groupedByVendor(const QList<LaunchItem>& items);
    static QString headerText(const QList<LaunchItem>& items);
    static StatusTint statusTint(const LaunchItem& item);
    static QColor statusColor(const LaunchItem& item, Appearance appearance);
    static Action action(const LaunchItem& item);
    static QString scopeText(LaunchItem::Scope scope);

Q_SIGNALS:
    void disableRequested(const sprylo::LaunchItem& item);
    void enableRequested(const sprylo::LaunchItem& item);

private:
    void rebuild();

    QList<LaunchItem> m_items;
    bool m_onlyUpdaters = false;
    TextLabel* m_header;
    QAbstractButton* m_switch;
    BackgroundItemsModel* m_model;
    BackgroundItemDelegate* m_delegate;
    RowListView* m_list;
};

} // namespace sprylo
