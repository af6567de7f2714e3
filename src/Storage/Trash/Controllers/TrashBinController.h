#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/VolumeCapacity.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/StorageError.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class ImpactLog;
class DiskContentsModel;
class TrashWatcher;

// The Trash itself, once things are in it: what the user's Trash folders
// hold (the home Trash, those on other file systems, the hidden names), a
// watch on every one of them (and on where another disk's may appear) that
// measures them again a moment after the last change, and emptying what a
// reading of them saw, with the space each disk gained: the home disk's as
// its free space grew, each other disk's the same way on its own file
// system (or, where that cannot be read, what the removal counted). Moves
// into the Trash are the Trash controller's business.
//
// Main thread only; measuring and emptying run on its own threads and
// publish back here.
class TrashBinController : public QObject {
    Q_OBJECT
public:
    struct Emptying {
        enum class Kind { emptying, emptied };
        Kind kind = Kind::emptying;
        uint64_t gainedBytes = 0;           // emptied only: what the home disk gained
        uint64_t otherDisksGainedBytes = 0; // emptied only: what the other disks gained, together
        bool homeRemovedAny = true;         // emptied only: anything went from the home Trash
        bool operator==(const Emptying&) const = default;
    };

    struct Emptied {
        uint64_t gainedBytes = 0; // the home disk's
        uint64_t freeBefore = 0;  // 0 when it could not be read
        uint64_t freeAfter = 0;
        int movesUnderWay = 0; // records of other programs' moves under way, left in the Trash
        uint64_t otherDisksGainedBytes = 0;
        bool homeRemovedAny = true;
        int arrivedAfter = 0; // items put in the Trash after it was read, left there
        // How many items went from the home Trash, and from the others together.
        int homeRemovedItems = 0;
        int otherDisksRemovedItems = 0;
        // What removing each followed item freed, and the followed items
        // that were not in the Trash as it was read (TrashService::emptyTrash()).
        QHash<FileIdentity, TrashService::EmptyResult::Freed> followedFreed {};
        QSet<FileIdentity> followedNotSeen {};
        bool operator==(const Emptied&) const = default;
    };

    // The file system a Trash folder lies on: which one, and its capacity;
    // read off the main thread, before emptying and after (none when it
    // cannot be read).
    struct Disk {
        uint64_t device = 0;
        VolumeCapacity volume;
    };
    static std::optional<Disk> diskOf(const QString& trash);

    // How the views tell what the other disks gained, after the home
    // disk's gain (", and 160 MB on other disks") or alone ("Other disks
    // gained 160 MB").
    static QString onOtherDisks(uint64_t bytes);
    static QString otherDisksGained(uint64_t bytes);

    struct Options {
        ImpactLog* impactLog = nullptr; // where the space gained by emptying is recorded; none: nowhere
        std::function<std::optional<VolumeCapacity>()> startupVolume; // default: the startup volume
        // This user's Trash folders on the other mounted file systems, read
        // off the main thread and by the watch; none: the home Trash only.
        std::function<QStringList()> otherTrashes;
        // Where such a folder may appear (Trash::otherTrashPlaces()), read
        // by the watch; none: only those there already are watched.
        std::function<QList<Trash::Place>()> otherTrashPlaces;
        // The withheld set the model's folder totals hold under.
        std::function<QStringList()> withheld;
        const Clock* clock = nullptr; // what a record is dated by; required with the ledger
        int debounceMs = 1000;        // the Trash is measured this long after its last change
        int emptiedShownMs = 5000;    // "emptied" stays this long
        int freeSpacePollMs = 500;    // between reads of free space after emptying
        int freeSpaceReads = 10;
    };

    TrashBinController(DiskContentsModel& model, Options options, QObject* parent = nullptr);
    ~TrashBinController() override;

    // What emptying the home Trash would free; none when it cannot be read.
    const std::optional<uint64_t>& bytes() const { return m_contents.homeBytes; }
    uint64_t otherDisksBytes() const { return m_contents.otherDisksBytes; }
    // How many of the other disks' Trash folders could not be measured.
    int otherDisksUnmeasured() const { return m_contents.otherDisksUnmeasured; }
    // How many items the home Trash, and the other disks' Trash folders
    // together, hold for emptying to remove.
    int items() const { return m_contents.homeItems; }
    int otherDisksItems() const { return m_contents.otherDisksItems; }
    bool hasMeasured() const { return m_hasMeasured; }
    const QStringList& hiddenNames() const { return m_contents.hiddenNames; }
    // Each Trash folder as the latest reading saw it, the home Trash first;
    // none before the first reading.
    std::optional<QList<TrashService::SeenTrash>> seen() const
    {
        return m_hasMeasured ? std::optional(m_contents.trashes) : std::nullopt;
    }
    const std::optional<Emptying>& emptying() const { return m_emptying; }
    bool isEmptying() const { return m_emptying && m_emptying->kind == Emptying::Kind::emptying; }

    // Watches the home Trash (making its folders when missing) and the
    // other disks' Trash folders, and measures them after the wait; without
    // a watch on the home Trash, the next call tries again.
    void startWatching();
    bool isWatching() const;
    // The Trash changed: one measurement follows, the wait after the last change.
    void changed();
    // Whether moves of Sprylo's own are filling the Trash: meanwhile the
    // watch rests, and once they end the Trash is measured again (one
    // change after the wait), whatever else changed it in the meantime.
    void setOwnMovesUnderWay(bool underWay);
    // Measures now; `then` runs once the result is in (also when a later
    // measurement made it void).
    void measure(std::function<void()> then = {});
    // Runs `then` once the latest reading is of the Trash as it stands: at
    // once when no change is waiting to be measured, else after the
    // measurement it takes, begun now. So a question about the Trash asked
    // right after it changed (a move of Sprylo's own just ended) is about
    // what is there. Not while Sprylo's own moves fill it: those are told
    // apart by the question. Dropped when this is destroyed.
    void whenCurrent(std::function<void()> then);
    // A reading taken elsewhere (the cleanup scan's), kept as the latest.
    void setContents(const TrashService::Contents& contents);

    // Empties what the user was shown (`seen`: each Trash folder and its
    // entries as a reading saw them); what was put in the Trash since
    // stays, and is counted. On success the Trash reads empty, the disks'
    // gain is waited for (a few reads of the free space of each disk
    // something went from) and recorded, and `emptied` gets it. On failure
    // `failed` gets why and what the removal did before it stopped short;
    // what was removed is recorded as freed, as it was measured going. For
    // the items whose identities are `followed` (a run's, in the Trash),
    // both tell what removing each freed. Neither runs while an emptying is
    // under way. `homeShown`: the user was shown the home Trash holding
    // something; if it is not there to empty, it was moved away since, and
    // that is a failure.
    void empty(bool homeShown, const QList<TrashService::SeenTrash>& seen, const QSet<FileIdentity>& followed,
               std::function<void(const Emptied&)> emptied,
               std::function<void(const StorageError&, const TrashService::EmptyResult& result)> failed);

    bool isBusy() const { return m_work.isBusy(); }
    void waitForDone() { m_work.waitForDone(); }

Q_SIGNALS:
    void contentsChanged(); // bytes, otherDisksBytes, items, otherDisksItems, hasMeasured, hiddenNames
    void emptyingChanged();
    // An emptying succeeded, whoever asked for it: what is shown of the
    // Trash as it was before (a step left to do) is done.
    void trashEmptied(const sprylo::TrashBinController::Emptied& emptied);

private:
    void setEmptying(std::optional<Emptying> emptying);
    void waitForSpace(uint64_t before, int readsLeft, std::function<void(uint64_t gained)> done);
    // `outcome`: what the removal told, the home disk's figures still to come.
    void finishEmptying(std::optional<uint64_t> before, uint64_t gained, Emptied outcome,
                        std::function<void(const Emptied&)> emptied);
    std::optional<VolumeCapacity> readVolume() const;
    QStringList withheld() const;

    DiskContentsModel& m_model;
    Options m_options;
    TrashService::Contents m_contents;
    bool m_hasMeasured = false;
    std::optional<Emptying> m_emptying;
    std::unique_ptr<TrashWatcher> m_watcher;
    std::unique_ptr<TrashWatcher> m_othersWatcher;
    bool m_ownMovesUnderWay = false;
    int m_measuring = 0;                              // measurements under way
    QList<std::function<void()>> m_waitingForReading; // whenCurrent()
    QTimer m_debounce;
    QTimer m_emptiedReset;
    quint64 m_generation = 0;
    BackgroundWork m_work;
};

} // namespace sprylo
