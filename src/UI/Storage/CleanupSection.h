#pragma once

#include "Storage/CleanupCandidate.h"
#include "Storage/CleanupCost.h"
#include "UI/Storage/HoverFileRow.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVBoxLayout;

namespace sprylo {

class StandardButton;
class Disclosure;
class DisclosureChevron;
class RevealButton;
class RowButton;
class SelectionBox;
class StorageEngine;
class TextLabel;

// One item a rule found: its own tick box, its name and date, a button that
// shows it in the file manager (drawn while the row is hovered) and its size.
class ReclaimableItemRow : public HoverFileRow {
    Q_OBJECT
public:
    ReclaimableItemRow(const ReclaimableItem& item, StorageEngine& storage, bool isHeld, QWidget* parent = nullptr);

    const ReclaimableItem& item() const { return m_item; }
    // The item's label, else the last part of its path.
    QString name() const;
    SelectionBox* selectionBox() const { return m_box; }
    RevealButton* revealButton() const { return m_reveal; }
    TextLabel* dateLabel() const { return m_date; }

private:
    ReclaimableItem m_item;
    SelectionBox* m_box;
    TextLabel* m_date = nullptr;
    RevealButton* m_reveal;
};

// One cleanup rule with what it found: a tick box for all its items, the
// rule's symbol and title, one line on what clearing costs (or which open
// application holds it), the size and a chevron; a click opens the
// explanation and the items.
class CleanupRow : public QWidget {
    Q_OBJECT
public:
    CleanupRow(const CleanupCandidate& candidate, StorageEngine& storage, QWidget* parent = nullptr);

    const CleanupCandidate& candidate() const { return m_candidate; }
    // Keeps the row's open state and gives it the rule's current items.
    void setCandidate(const CleanupCandidate& candidate);

    uint64_t totalBytes() const { return m_candidate.bytes(); }
    // The rule's holding application while it runs.
    std::optional<HoldingApp> holder() const;
    // What clearing costs and what the rule is, as the tooltip and the open row say it.
    QString hoverText() const;
    // The short cost line, or nothing where the rule shows none.
    static std::optional<QString> costLine(const CleanupCandidate& candidate);

    bool isExpanded() const;
    void toggle();
    SelectionBox* selectionBox() const { return m_box; }
    RowButton* summaryButton() const { return m_summary; }
    TextLabel* costLabel() const { return m_cost; }
    QWidget* holderLine() const { return m_holderLine; }
    StandardButton* quitButton() const { return m_quit; }
    QWidget* details() const { return m_details; }
    QList<ReclaimableItemRow*> itemRows() const { return m_itemRows; }

private:
    void rebuild();
    void followHolders();

    CleanupCandidate m_candidate;
    StorageEngine& m_storage;
    SelectionBox* m_box;
    RowButton* m_summary;
    QVBoxLayout* m_summaryText;
    TextLabel* m_title;
    TextLabel* m_cost = nullptr;
    QWidget* m_holderLine = nullptr;
    StandardButton* m_quit = nullptr;
    TextLabel* m_total;
    DisclosureChevron* m_chevron;
    QWidget* m_details;
    TextLabel* m_explanation;
    QVBoxLayout* m_items;
    QList<ReclaimableItemRow*> m_itemRows;
    Disclosure* m_disclosure;
    std::optional<HoldingApp> m_shownHolder;
};

// A titled card of cleanup rules with their sizes and total, an optional
// "Select all", and a line that stands in for the list while it is empty.
// Ticking only changes the engine's selection.
class CleanupSection : public QWidget {
    Q_OBJECT
public:
    CleanupSection(const QString& title, const QString& info, const QList<CleanupCandidate>& candidates,
                   StorageEngine& storage, bool isScanning, const QString& emptyMessage, bool offersSelectAll,
                   QWidget* parent = nullptr);

    // Rows of rules that stay keep their open state.
    void setCandidates(const QList<CleanupCandidate>& candidates);
    void setScanning(bool scanning);

    QString title() const { return m_title; }
    uint64_t totalBytes() const;
    QList<CleanupRow*> rows() const { return m_rows; }
    int dividerCount() const { return static_cast<int>(m_dividers.size()); }
    StandardButton* selectAllButton() const { return m_selectAll; }
    TextLabel* totalLabel() const { return m_total; }
    // The text shown instead of rows, or null while there are rows.
    TextLabel* emptyLabel() const;

Q_SIGNALS:
    void selectAllRequested();

private:
    void refreshBody();

    QString m_title;
    QList<CleanupCandidate> m_candidates;
    StorageEngine& m_storage;
    bool m_isScanning;
    QString m_emptyMessage;
    TextLabel* m_total;
    StandardButton* m_selectAll = nullptr;
    TextLabel* m_empty;
    QVBoxLayout* m_rowsLayout;
    QList<CleanupRow*> m_rows;
    QList<QWidget*> m_dividers;
};

} // namespace sprylo
