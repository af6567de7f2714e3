#pragma once

#include "Storage/Breakdown/AITools.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace sprylo {

class Disclosure;
class RevealButton;
class RowButton;
class TextLabel;

// One AI tool: its application's icon, name, what removing its data costs as
// a chip, a bar of its share of the card, its size, a button that shows its
// folders in the file manager and a chevron; a click opens the cost.
class AIToolRow : public QWidget {
    Q_OBJECT
public:
    AIToolRow(const AIToolUsage& usage, double share, const std::function<AppOwnerIndex()>& appOwners = {},
              QWidget* parent = nullptr);

    const AIToolUsage& usage() const { return m_usage; }
    double share() const { return m_share; }
    // The share bar's filled length in a 60-point bar.
    double barLength() const;
    // The desktop entry of the application the tool's name belongs to, if any.
    static std::optional<QString> applicationIcon(const QString& toolName, const AppOwnerIndex& owners);

    bool isExpanded() const;
    void toggle();
    RowButton* button() const { return m_button; }
    RevealButton* revealButton() const { return m_reveal; }
    QWidget* details() const { return m_details; }
    bool hasApplicationIcon() const { return m_hasIcon; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AIToolUsage m_usage;
    double m_share;
    RowButton* m_button;
    RevealButton* m_reveal;
    QWidget* m_details;
    Disclosure* m_disclosure;
    bool m_hasIcon = false;
};

// How much AI chat apps, coding agents and local models keep in the home
// folder, one row per tool, largest first. It only informs: nothing here
// ticks or moves anything.
class AIToolsCard : public QWidget {
    Q_OBJECT
public:
    // `appOwners`: the installed applications a tool's icon is found through; absent: none.
    explicit AIToolsCard(const QList<AIToolUsage>& tools, const std::function<AppOwnerIndex()>& appOwners = {},
                         QWidget* parent = nullptr);

    // Each tool's part of the card's total (0 when the total is 0).
    static QList<double> shares(const QList<AIToolUsage>& tools);

    QList<AIToolRow*> rows() const { return m_rows; }
    int dividerCount() const { return m_dividers; }
    TextLabel* totalLabel() const { return m_total; }

private:
    QList<AIToolRow*> m_rows;
    int m_dividers = 0;
    TextLabel* m_total;
};

} // namespace sprylo
