#pragma once

#include "Core/ItemUrl.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/OpenFiles.h"
#include "Storage/Walk/ReclaimableItem.h"
#include "Storage/Walk/StorageError.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

class ScannedTree;

// The inside of the one road by which Sprylo puts anything in the Trash: the
// checks, the move of one item, the Trash's measurements and its emptying.
// A run of moves is started only through the Trash controller, which owns
// it and tells the storage model what left the disk. Items move one at a
// time, each checked again just before it moves, into the desktop's Trash
// so that file managers can put them back. Nothing is deleted outright and
// the Trash is emptied only when the user asks.
class TrashService {
public:
    struct Event {
        enum class Kind { started, moved, failed };
        Kind kind = Kind::started;
        ReclaimableItem item; // as the caller handed it in, with the size it was found with
        QString reason;       // failed only
        uint64_t bytes = 0;   // moved only: the item's size as it moved
        // Worked out by the move, off the main thread (moved only): its path.
        ItemPaths paths {};
        // Moved only: its start was not taken apart, so this one event
        // tells both (a quick item starts and moves between two reports).
        bool startedToo = false;
    };

    struct Outcome {
        int64_t movedCount = 0;
        uint64_t movedBytes = 0; // the moved items' sizes as they moved
        QStringList failures;    // "label or file name: reason", in item order
        bool canPutBack = true;
        bool operator==(const Outcome&) const = default;
    };

    // What moving one item gave: an error, or whether it can be put back
    // and what it held as it moved (allocated bytes, measured as the walk
    // measures; none: the size it was found with stands) in how many files
    // (-1: not known).
    struct MoveResult {
        MoveResult(std::optional<StorageError> error = std::nullopt, bool canPutBack = true,
                   std::optional<uint64_t> bytes = std::nullopt, int64_t files = -1)
            : error(std::move(error))
            , canPutBack(canPutBack)
            , bytes(bytes)
            , files(files)
        {
        }
        std::optional<StorageError> error;
        bool canPutBack = true;
        std::optional<uint64_t> bytes;
        int64_t files = -1;
    };

    using EventHandler = std::function<void(const Event&)>;
    // The events of a run since its last report, in order.
    using BatchHandler = std::function<void(const QList<Event>&)>;
    // The same, handed over: what the run's owner moves out of them is not copied.
    using BatchTaker = std::function<void(QList<Event>&)>;
    using Completion = std::function<void(const Outcome&)>;

    // What emptying the Trash folders gave: an error, or none; how many
    // records without their item it left alone (another program's moves
    // under way), and how many items that were not among what was seen
    // (put in the Trash since), which the user is told stay; whether there
    // was no home Trash to empty (or, where it was seen, only an empty one
    // in its place); and what was removed: the items, and the bytes that
    // freed, measured as they went. An error that follows a removal says
    // first what was emptied.
    struct EmptyResult {
        EmptyResult(std::optional<StorageError> error = std::nullopt, int movesUnderWay = 0, bool homeMissing = false)
            : error(std::move(error))
            , movesUnderWay(movesUnderWay)
            , homeMissing(homeMissing)
        {
        }
        std::optional<StorageError> error;
        int movesUnderWay = 0;
        bool homeMissing = false;
        int arrivedAfter = 0;
        int removedItems = 0;
        uint64_t freedBytes = 0;
        // The same for each Trash folder emptied, in the order given, so
        // what went can be told disk by disk.
        struct Removed {
            int items = 0;
            uint64_t bytes = 0;
            bool any() const { return items > 0 || bytes > 0; }
            bool operator==(const Removed&) const = default;
        };
        QList<Removed> removedByTrash;
        // What removing each followed item freed, whether it went whole,
        // and whether it lay in the home Trash (else in another disk's); and
        // the followed items that were not in the Trash folders as they
        // were seen (put back, or removed by another program, before).
        struct Freed {
            uint64_t bytes = 0;
            bool whole = false;
            bool home = true;
            bool operator==(const Freed&) const = default;
        };
        QHash<FileIdentity, Freed> followedFreed {};
        QSet<FileIdentity> followedNotSeen {};
        bool removedAny() const { return removedItems > 0 || freedBytes > 0; }
        bool operator==(const EmptyResult&) const = default;
    };

    // A Trash folder as a reading of the Trash found it: where it lies, the
    // identities of its folders (none: they could not be read) and the
    // entries of its files/, which emptying holds to.
    using SeenTrash = Trash::Seen;

    // Empties the given Trash folders as they were seen: each only if it is
    // still the very folder that was seen, and in it each entry only while
    // it is still the entry seen. What was not seen stays: a Trash folder
    // made since in the place of one (another program's), which the user is
    // told; an item put in the Trash since, which the result counts; a
    // Trash that was not seen at all. Every Trash is emptied even when one
    // fails, and an item that cannot be removed stays while the rest goes.
    // Every error names the moves of other programs left under way and the
    // items that arrived since, as the notes below do. For each item whose
    // identity is in `followed`, the result tells what removing it freed.
    // Blocks; call off the main thread.
    static EmptyResult emptyTrash(const QList<SeenTrash>& trashes, const QSet<FileIdentity>& followed = {});
    // What the user is told when the home Trash that was shown holding
    // something was not there to empty (moved or removed since), after what
    // the rest of the emptying did.
    static StorageError homeTrashNotThere(const EmptyResult& result);
    // The sentence, with a leading space, that tells the user how many
    // records of other programs' moves under way emptying left; empty for none.
    static QString movesUnderWayNote(int movesUnderWay);
    // The same for the items put in the Trash after it was read, which
    // emptying left; empty for none.
    static QString arrivedAfterNote(int arrivedAfter);
    // Both, in that order.
    static QString leftNotes(const EmptyResult& result);

    // What a Trash folder holds alone: its files, each once, and only a file
    // every one of whose names lies in it (one with a name outside stays on
    // the disk with it, counted there).
    struct Held {
        uint64_t bytes = 0;
        int64_t files = 0;
        bool operator==(const Held&) const = default;
    };
    // What emptying a Trash folder would free, from a reading of it taken
    // just before (Trash::emptiable()): its allocated size less what
    // emptying leaves in it, a file whose other name lies outside it
    // counting nothing; 0 when there is none yet, absent when its items
    // cannot be read. With a tree, the walk's folder totals (the whole
    // folder, as it lies on the disk) go into it under the withheld set
    // given; with `held`, what the folder holds alone (absent when part of
    // it could not be read).
    static std::optional<uint64_t> trashSize(const QString& trash, const std::optional<Trash::Emptiable>& reading,
                                             ScannedTree* tree = nullptr, const QStringList& withheld = {},
                                             std::optional<Held>* held = nullptr);

    // What the user's Trash folders hold, read in one go: what emptying
    // the home Trash would free (absent when it cannot be read) and how many
    // items it holds, the same for the given Trash folders of the other
    // file systems together (and how many of them could not be measured),
    // the home Trash's hidden names (those of its items that begin with a
    // dot, other than ".DS_Store", sorted), and each Trash folder as it was read,
    // the home Trash first: its folders and its entries, listed before they
    // are measured, so emptying removes no more than was counted. Blocks;
    // call off the main thread. With a tree, the home Trash's folder totals
    // go into it.
    struct Contents {
        std::optional<uint64_t> homeBytes;
        uint64_t otherDisksBytes = 0;
        QStringList hiddenNames;
        int homeItems = 0;
        int otherDisksItems = 0;
        QList<SeenTrash> trashes;
        std::optional<Held> homeHeld; // what the home Trash holds alone; absent when it cannot be read whole
        int otherDisksUnmeasured = 0; // Trash folders of other disks that could not be measured
        bool operator==(const Contents&) const = default;
    };
    static Contents contents(const QStringList& otherTrashes, ScannedTree* tree = nullptr, const QStringList& withheld = {});

    // Where an item may move from: inside the home folder, outside the
    // places that must stay, or directly inside one of the allowed folders.
    static bool isSafeToTrash(const QString& path, const QStringList& allowedOutsideHome);

    // Why the item must not move now, or none.
    static std::optional<QString> refusal(const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& runningApps,
                                          const OpenFiles& openFiles, const QString& home);

    // The folders outside the home folder whose direct entries may move.
    static QStringList allowedRootsOutsideHome();

private:
    friend class TrashController;

    // A run of moves, started by the Trash controller only: the items in order,
    // one at a time, on a pool thread that goes from one item to the next
    // without waiting for the main thread. Call on the main thread; the events
    // arrive there in batches, a few times a second, and then the last of them
    // and the completion. Without a list of running applications one is taken
    // for each item (a picture at most a quarter of a second old); without an
    // open-file map one is gathered once before the first item. Each item moves
    // as it was listed (ReclaimableItem::listed): inside the very folder the
    // guard opened by the listing, name by name and never through a link, and
    // only while the entry is the item listed, so a folder swapped for a link,
    // or a name that decodes like another, never moves anything else; an item
    // that was not listed does not move. The mount table and the Trash folders
    // are read and made once for the run, and again only once a mount changed or
    // a Trash folder went away. Each item that moved is measured in the Trash,
    // so the run counts what it held as it moved, not what a scan found earlier.
    // The running applications and the applications of open files come from
    // `inUse` when not given. The run is a child of `owner` and ends,
    // silently, when the owner is destroyed: the item under way finishes its
    // move, and no other starts.
    static void run(QObject& owner, const QList<ReclaimableItem>& items, std::optional<QList<InUseGuard::OpenApp>> runningApps,
                    std::optional<OpenFiles> openFiles, BatchTaker onEvents, Completion onFinished,
                    const InUseGuard::Source& inUse);
};

} // namespace sprylo

// An event's parts are all moved by their bytes: the reports of a quick run
// pile up without moving each one over.
Q_DECLARE_TYPEINFO(sprylo::TrashService::Event, Q_RELOCATABLE_TYPE);
