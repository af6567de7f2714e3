#pragma once

#include "CheckUp/CheckUpEngine.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Widgets/PacedUpdate.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace sprylo {

class MeterBar;
class TextLabel;

// What shows while a check-up runs: one row per step of the run with its
// status (waiting, under way, done), the live progress of the move to the
// Trash and the bytes moved so far. It keeps nothing of its own: `show`
// draws it again from the engines' published values.
class CheckUpProgressView : public QWidget {
    Q_OBJECT
public:
    enum class Status { waiting, running, done };

    explicit CheckUpProgressView(CheckUpScope scope, QWidget* parent = nullptr);

    void setRun(const QList<CheckUpEngine::Step>& steps, const std::optional<CheckUpEngine::Step>& current, int appCount,
                int updaterCount, const std::optional<TrashRunController::Run>& trashRun);

    static QString title(CheckUpEngine::Step step, int appCount, int updaterCount);
    // The status of the row at `index`: done before the current step (and
    // every row when there is none, or it is not among the steps), under
    // way at it, waiting after it.
    static Status status(const QList<CheckUpEngine::Step>& steps, const std::optional<CheckUpEngine::Step>& current,
                         qsizetype index);
    static QString accessibilityValue(Status status);
    // The trash run's items handled and the counter's first number: the
    // item being moved now, never past the last.
    struct Counter {
        qsizetype handled = 0;
        qsizetype shown = 0;
        qsizetype queued = 0;
        double fraction = 0;
    };
    static Counter counter(const TrashRunController::Run& run);

    QList<QWidget*> rows() const { return m_rows; }
    int dividerCount() const { return m_dividers; }
    MeterBar* meter() const { return m_meter; }
    TextLabel* counterLabel() const { return m_counter; }
    TextLabel* movedBytesLabel() const { return m_movedBytes; }
    TextLabel* quittingNote() const { return m_quittingNote; }

private:
    QWidget* row(CheckUpEngine::Step step, Status status, int appCount, int updaterCount,
                 const std::optional<TrashRunController::Run>& trashRun);

    // What the rows were laid out for; the figures of a move change in place.
    struct Shown {
        QList<CheckUpEngine::Step> steps;
        std::optional<CheckUpEngine::Step> current;
        int appCount = 0;
        int updaterCount = 0;
        bool hasTrashRun = false;
        TrashRunController::Run::Phase::Kind trashPhase = TrashRunController::Run::Phase::Kind::moving;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
    PacedUpdate* m_figures; // a move's figures, a few times a second
    QVBoxLayout* m_list;
    QWidget* m_card;
    QList<QWidget*> m_rows;
    int m_dividers = 0;
    MeterBar* m_meter = nullptr;
    TextLabel* m_counter = nullptr;
    TextLabel* m_movedBytes = nullptr;
    TextLabel* m_quittingNote = nullptr;
};

} // namespace sprylo
