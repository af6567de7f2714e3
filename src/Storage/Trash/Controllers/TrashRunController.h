#pragma once

#include "Core/ItemUrl.h"
#include "Platform/FileIdentity.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/ReclaimableItem.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

class DiskContentsModel;

// The Clean up tab's and the check-up's move to the Trash as the screens
// follow it: which items wait, which one moves, which moved and how many
// failed, and afterwards which of them a later scan found again. A moved
// item stays listed a moment, marked as moved, and then folds away out of
// the model's lists. The items travel by the Trash road; this only keeps
// the account of one run at a time.
//
// Main thread only.
class TrashRunController : public QObject {
    Q_OBJECT
public:
    // Where a row's items stand in the current move.
    enum class Status { waiting, moving, moved };

    // The move under way, or the last one.
    struct Run {
        struct Phase {
            enum class Kind { moving, moved, emptied };
            Kind kind = Kind::moving;
            uint64_t gainedBytes = 0; // emptied only: what the disk gained when the Trash was emptied
            uint64_t freeBefore = 0;
            uint64_t freeAfter = 0;
            uint64_t otherDisksGainedBytes = 0; // emptied only: what the other disks gained, together
            bool operator==(const Phase&) const = default;
        };
        QSet<ItemUrl> queued;
        uint64_t totalBytes = 0;
        Phase phase;
        std::optional<ItemUrl> current; // the item being moved now
        QSet<ItemUrl> moved;
        QSet<ItemUrl> refilled;  // moved items a later scan found again
        uint64_t movedBytes = 0; // what the moved items held as they moved
        int64_t failedCount = 0;
        bool canPutBack = true;
        // The moved items still in the Trash, by identity (what landed in
        // files/ is the item that moved), and what emptying freed of them
        // so far, on this disk and on others; whether an emptying took
        // some of them and left others.
        QSet<FileIdentity> inTrash {};
        uint64_t emptiedBytes = 0;
        uint64_t otherDisksEmptiedBytes = 0;
        bool partlyEmptied = false;
        bool operator==(const Run&) const = default;
    };

    // What one emptying did to the run's items.
    struct Emptying {
        int homeGone = 0;     // of the run's items, those that went from the home Trash, whole
        int othersGone = 0;   // … and from the other disks' Trash folders
        bool allGone = false; // none of the run's items is in the Trash any more
    };

    TrashRunController(DiskContentsModel& model, int foldAwayMs, QObject* parent = nullptr);

    const std::optional<Run>& run() const { return m_run; }
    bool isMoving() const { return m_run && m_run->phase.kind == Run::Phase::Kind::moving; }
    // How the items of one row stand; none when the run does not concern them.
    std::optional<Status> status(const QList<ItemUrl>& urls) const { return statusIn(m_run, urls); }
    // The same in any run, so a list can tell which rows an earlier run showed otherwise.
    static std::optional<Status> statusIn(const std::optional<Run>& run, const QList<ItemUrl>& urls);
    // Whether the last change of the run may have changed how these items
    // stand. A move's own steps concern one or two items, so a list need
    // not weigh every row at each of them.
    bool lastChangeConcerns(const QList<ItemUrl>& urls) const;
    // The only items the last change may have changed; none: any item.
    const std::optional<QList<ItemUrl>>& lastConcerned() const { return m_lastConcerned; }

    // A new run of these items replaces the last one.
    void begin(const QList<ReclaimableItem>& items);
    // The same with the run made beforehand (`planned`), so that a long list
    // can be counted off the main thread; the run is taken over, not copied.
    void begin(Run run);
    // A run of these items before its first step. Pure: callable on any thread.
    static Run planned(const QList<ReclaimableItem>& items);
    void record(const TrashService::Event& event);
    // A report of the move: its events in order, announced as one change
    // that concerns just their items.
    void record(const QList<TrashService::Event>& events);
    void finish(const TrashService::Outcome& outcome);
    // A scan found these items (by URL): the moved ones among them are back
    // on disk (refilled, or put back) and stay so for the rest of the run.
    void scanned(const QSet<ItemUrl>& found);
    // An emptying removed these items (TrashService::EmptyResult): the
    // run's among them leave the Trash, and what removing them freed is
    // the run's; those of its items that were not in the Trash as it was
    // read (put back, or removed by another program) have left it too.
    // Says what became of the run's items. Nothing changes on screen.
    Emptying itemsEmptied(const QHash<FileIdentity, TrashService::EmptyResult::Freed>& freed, const QSet<FileIdentity>& notSeen);
    // The finished run shows what emptying the Trash gained.
    void emptied(uint64_t gainedBytes, uint64_t freeBefore, uint64_t freeAfter, uint64_t otherDisksGainedBytes = 0);
    // Forgets the finished run; a run under way stays.
    void dismiss();

Q_SIGNALS:
    void runChanged();
    // These items reached the Trash, in the order they moved (one report's worth).
    void itemsMoved(const QList<ItemUrl>& urls);

private:
    // `concerned`: the only items whose status the change may touch; none: any item.
    void setRun(std::optional<Run> run, std::optional<QList<ItemUrl>> concerned = std::nullopt);
    // The run changed in place, for these items only.
    void announce(QList<ItemUrl> concerned);
    void foldAway();

    DiskContentsModel& m_model;
    int m_foldAwayMs;
    std::optional<Run> m_run;
    std::optional<QList<ItemUrl>> m_lastConcerned;       // what the last change may have touched; none: anything
    QList<QPair<ItemUrl, QDeadlineTimer>> m_foldingAway; // moved rows, in the order they fold away
    QTimer m_foldAway;
};

} // namespace sprylo
