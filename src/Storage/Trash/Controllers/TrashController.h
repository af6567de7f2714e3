#pragma once

#include "Core/Clock.h"
#include "Impact/ImpactEntry.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/OpenFiles.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/ReclaimableItem.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

class ImpactLog;
class DiskContentsModel;

// Every move to the Trash in the program goes through here, and only here:
// the Clean up tab, the check-up, the folder explorer, the leftovers and the
// uninstaller. A run moves its items one at a time through the Trash
// service, the road's inside (each one checked again just before it moves,
// on a thread of the service's, with the events reported in batches a few
// times a second), records the moved bytes (each item's
// size as it moved) in the impact log by source, and tells the storage
// model what left the disk, so every figure follows without its caller
// syncing anything. The model hears of the moved items in batches as the
// run goes, at most a few times a second, and of the last ones as it ends:
// telling it of a whole long run at once would hold the main thread for as
// long as the run is large.
//
// Each run belongs to an owner: its events and its completion reach the
// caller only while the owner lives. The run itself is this controller's
// child, so it ends with the controller and never calls into a destroyed one.
//
// Main thread only; events and completions arrive on the main thread.
class TrashController : public QObject {
    Q_OBJECT
public:
    using Source = std::function<ImpactEntry::Source(const ItemUrl&)>;

    struct Options {
        ImpactLog* impactLog = nullptr; // none: nothing is recorded
        const Clock* clock = nullptr;   // what a record is dated by; required with the ledger
        // The withheld set the model's folder totals hold under.
        std::function<QStringList()> withheld;
        // What the checks take as running applications; each function left
        // out is the system's.
        InUseGuard::Source inUse;
        // The least time between two batches of moved items told to the
        // model (a batch of 1,500 goes at once); 0: with every report of the run.
        int leftDiskBatchMs = 250;
    };

    // One run's items and how to account for them.
    struct Move {
        QList<ReclaimableItem> items;
        // The impact source of each moved item; none: the caller records the bytes itself.
        Source source;
        // Given to the Trash service; absent: it reads them itself, off the main thread.
        std::optional<QList<InUseGuard::OpenApp>> runningApps;
        std::optional<OpenFiles> openFiles;
        // Each report of the run, its events together, after `onEvent` saw
        // them one by one: what follows a run batch by batch need not
        // change at each item.
        TrashService::BatchHandler onEvents;
    };

    // Every move tells `model` what left the disk.
    TrashController(DiskContentsModel& model, Options options, QObject* parent = nullptr);

    // Starts a run. `onEvent` and `onFinished` are called on the main thread
    // while `owner` lives; once it is gone the run still ends, records and
    // updates the model, and calls nothing of the caller's.
    void move(QObject& owner, Move move, TrashService::EventHandler onEvent = {}, TrashService::Completion onFinished = {});

    // Runs under way.
    int runsUnderWay() const { return m_runs; }

Q_SIGNALS:
    // A first run started, or the last one under way ended.
    void movingChanged();

private:
    void setRunsUnderWay(int runs);

    DiskContentsModel& m_model;
    Options m_options;
    int m_runs = 0;
};

} // namespace sprylo
