#pragma once

#include "Storage/Breakdown/DiskTrend.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QWidget>

namespace sprylo {

class RevealButton;

// One item that grew over the trend's period: its name and icon, what
// removing it would cost, how much it grew, and a way to show it in the file
// manager while the row is hovered.
class DiskGrowthRow : public QWidget {
    Q_OBJECT
public:
    // `appOwners`: the installed applications a folder is traced to; absent: none.
    explicit DiskGrowthRow(const DiskTrend::Growth& growth, std::function<AppOwnerIndex()> appOwners = {},
                           QWidget* parent = nullptr);

    const DiskTrend::Growth& growth() const { return m_growth; }
    RevealButton* revealButton() const { return m_reveal; }

    // "+1.2 GB" or "at least +1.2 GB".
    static QString grownText(const DiskTrend::Growth& growth);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DiskTrend::Growth m_growth;
    RevealButton* m_reveal;
};

} // namespace sprylo
