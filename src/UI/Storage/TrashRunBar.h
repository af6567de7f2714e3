#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Widgets/PacedUpdate.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVariantAnimation;

namespace sprylo {

class StandardButton;
class MeterBar;
class InkLinkButton;
class TextLabel;

// One move to the Trash from start to finish, in the bottom bar of the
// Clean up tab: the progress while items move, what was moved with the offer
// to show or empty the Trash, and, once emptied, what the disk gained.
class TrashRunBar : public QWidget {
    Q_OBJECT
public:
    TrashRunBar(const TrashRunController::Run& run, const std::optional<VolumeCapacity>& volume, const StorageParts& storage,
                QWidget* parent = nullptr);

    // A newer state of the run (or another run); the bar changes in place.
    void setRun(const TrashRunController::Run& run, const std::optional<VolumeCapacity>& volume);
    // The run as the bar was last laid out for it (its phase); the steps of a move only update its figures.
    const TrashRunController::Run& run() const { return m_run; }

    // "3 of 5": the item being moved now (never past the total), of the total.
    static QString progressText(const TrashRunController::Run& run);
    // Items handled (moved or failed) as a share of the total, 0 for an empty run.
    static double progressFraction(const TrashRunController::Run& run);
    static QString movedTitle(const TrashRunController::Run& run);
    static QString movedDetail(int movedCount, int64_t failedCount, bool canPutBack);
    // What emptying the Trash gained: this disk's, then the other disks'.
    static QString emptiedTitle(const TrashRunController::Run::Phase& phase);

    // The parts of the state shown (null where the state has none).
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* detailLabel() const { return m_detail; }
    TextLabel* progressLabel() const { return m_progress; }
    TextLabel* amountLabel() const { return m_amount; }
    MeterBar* meter() const { return m_meter; }
    MeterBar* gainedBar() const { return m_gainedBar; }
    StandardButton* showButton() const { return m_show; }
    InkLinkButton* emptyButton() const { return m_empty; }
    QAbstractButton* closeButton() const { return m_close; }
    // The symbol of the finished states ("checkmark.circle.fill", …); empty while moving.
    QString symbolName() const { return m_symbolName; }

private:
    // `run`: the run as it stands, whose figures a move shows.
    void rebuild(const TrashRunController::Run& run);
    // A step of a move: its figures are shown at once when the last were
    // shown a while ago, else a moment later with those of the steps since.
    void updateMoving(const TrashRunController::Run& run);
    // What the bar keeps of a run: the whole of a finished one.
    static TrashRunController::Run shownPart(const TrashRunController::Run& run);
    void clear();

    TrashRunController::Run m_run;
    std::optional<VolumeCapacity> m_volume;
    StorageParts m_storage;
    PacedUpdate* m_movingFigures;
    QHBoxLayout* m_row;
    std::optional<TrashRunController::Run::Phase::Kind> m_shownKind;
    QString m_symbolName;
    TextLabel* m_title = nullptr;
    TextLabel* m_detail = nullptr;
    TextLabel* m_progress = nullptr;
    TextLabel* m_amount = nullptr;
    MeterBar* m_meter = nullptr;
    QVariantAnimation* m_meterAnimation;
    MeterBar* m_gainedBar = nullptr;
    StandardButton* m_show = nullptr;
    InkLinkButton* m_empty = nullptr;
    QAbstractButton* m_close = nullptr;
};

} // namespace sprylo
