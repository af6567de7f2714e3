#pragma once

#include "Diagnostics/LaunchItem.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class Appearance;
class TextLabel;

// The background items grouped by vendor, each with its live state and one
// control to turn it off or on again. It changes nothing itself: the
// buttons tell the owner through disableRequested and enableRequested.
// Rows are told apart by their position, never by an id two items can share.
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
    // The vendor sections shown, in order.
    QList<QWidget*> sections() const { return m_sections; }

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
    QVBoxLayout* m_groups;
    QList<QWidget*> m_sections;
};

} // namespace sprylo
