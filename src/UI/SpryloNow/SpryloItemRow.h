#pragma once

#include "SpryloNow/SpryloPlan.h"
#include "UI/Components/Widgets/TickBox.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

namespace sprylo {

class EntryIcon;
class TextLabel;

// One application of the plan: its tick, icon, name, why it is offered (or
// what it is busy with) and its footprint. A click anywhere on the row
// toggles the tick.
class SpryloItemRow : public QWidget {
    Q_OBJECT
public:
    // `icon` as the running application's entry names it; absent: none drawn.
    SpryloItemRow(const SpryloPlan::Item& item, bool selected, const std::optional<QString>& icon, QWidget* parent = nullptr);

    const SpryloPlan::Item& item() const { return m_item; }
    bool isSelected() const;
    void setSelected(bool selected);

    TickBox* tick() const { return m_tick; }
    TextLabel* detailLabel() const { return m_detail; }
    bool hasIcon() const;

    // The line under the name for an item that is not busy, or that cannot
    // be asked to quit.
    static QString reason(const SpryloPlan::Item& item);
    static QString cannotBeAsked() { return QStringLiteral("Can\u2019t be asked to quit on this desktop"); }

Q_SIGNALS:
    void toggled(bool selected);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SpryloPlan::Item m_item;
    TickBox* m_tick;
    EntryIcon* m_icon;
    TextLabel* m_detail;
};

} // namespace sprylo
