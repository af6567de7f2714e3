#pragma once

#include "Storage/Controllers/StorageEngine.h"

#include <QWidget>

#include <optional>

namespace sprylo {

class StandardButton;
class PrimaryButton;
class TextLabel;
class TrashRunBar;

// The bar pinned to the bottom of the Clean up tab: how many items and bytes
// are ticked, with "Deselect all" and "Move to Trash"; while a move runs, and
// after it until closed (and nothing new is ticked), the Trash run bar in
// its place. It follows the engine by itself.
class SelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBar(const StorageParts& storage, QWidget* parent = nullptr);

    // Whether the page shows the bar at all: something is ticked or a run exists.
    static bool isWanted(const StorageParts& storage);
    // The run shown instead of the selection: a moving run always, a finished
    // one only while nothing is selected.
    static std::optional<TrashRunController::Run> shownRun(const std::optional<TrashRunController::Run>& run,
                                                           const QSet<ItemUrl>& selection);
    // "3 selected · 1.2 GB": the count of ticked URLs, the size of those the engine knows.
    static QString summary(int count, uint64_t bytes);

    TrashRunBar* runBar() const { return m_runBar; }
    TextLabel* summaryLabel() const { return m_summary; }
    StandardButton* deselectButton() const { return m_deselect; }
    PrimaryButton* moveButton() const { return m_move; }

Q_SIGNALS:
    // The keyboard was on the bar's buttons as a move of `moving` began and
    // they went: the page puts it on the rows that stay.
    void keyboardLeaving(const QSet<ItemUrl>& moving);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    StorageParts m_storage;
    QWidget* m_selectionRow;
    TextLabel* m_summary;
    StandardButton* m_deselect;
    PrimaryButton* m_move;
    TrashRunBar* m_runBar = nullptr;
};

} // namespace sprylo
