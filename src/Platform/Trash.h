#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/ListedItem.h"
#include "Platform/MountTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace sprylo {

class FolderHandle;

// The desktop's Trash as file managers and trash-cli keep it: the home Trash
// in $XDG_DATA_HOME/Trash, and $topdir/.Trash/$uid or $topdir/.Trash-$uid on
// other file systems. Each item gets an info file naming its original path
// and deletion date before the item is renamed into files/, so every file
// manager can put it back. The info file is written whole under a name no
// reader lists and then linked in under its own name without replacing
// anything, so a move stopped at any point leaves no half-written record:
// at worst a complete record whose item never moved. The staged name
// carries the process that moves, so such a record is known for Sprylo's
// and cleared once that process is gone; a record without its item that is
// not known so may be another program's move under way and is never touched. Nothing is copied and nothing is deleted, except
// when emptying is asked for, and nothing on another mount is ever removed.
class Trash {
public:
    enum class Failure {
        None,
        Vanished,     // the item is no longer there
        NoTrashHere,  // its file system has no Trash this user may use
        TrashIsLink,  // the Trash (or its files/ or info/) is a symbolic link
        NoSpace,      // the file system is full
        ReadOnly,     // the file system is mounted read-only
        NotPermitted, // no permission to move the item or to write the Trash
        FolderMoved,  // the folder holding the item is no longer where it was listed
        Changed,      // the item is not the one listed: another is in its place, or it changed during the move
        HoldsMount,   // another file system, or a bind mount, is mounted at or inside the item
        Other,
    };

    struct MoveResult {
        Failure failure = Failure::None;
        int error = 0;              // errno of the failing call, when there is one
        QByteArray trashDir {};     // the Trash folder used (holding files/ and info/)
        QByteArray trashedName {};  // the item's name in files/
        QByteArray mountPoint {};   // HoldsMount: where the mount is
        bool mountedOnItem = false; // HoldsMount: it is mounted on the item itself
        bool leftInTrash = false;   // Changed, FolderMoved: what moved could not be put back; it is in the Trash as trashedName
        bool ok() const { return failure == Failure::None; }
    };

    // What a run of moves keeps from one move to the next, so that a move
    // neither reads the mount table nor makes the Trash folders again: the
    // table, read again only once a mount changed, and the Trash each file
    // system's items go to, with its folders made once. Every move still
    // opens that Trash by its path, so one moved or removed meanwhile is
    // never written into: it is made again where it belongs. Used by one
    // thread at a time.
    class Batch {
    public:
        explicit Batch(const QString& mountTable = MountTable::defaultTable());
        // The mount points as they stand now.
        const QList<QByteArray>& mountPoints() { return m_mounts.mountPoints(); }
        // How many times the mount table was read so far.
        int mountTableReads() const { return m_mounts.reads(); }
        // How many times a Trash's folders were made (or checked) so far.
        int trashesMade() const { return m_made; }

    private:
        friend class Trash;
        // Where the items of one file system go, and the folder its recorded
        // paths are relative to (empty: none, absolute paths).
        struct Target {
            QByteArray trash;
            QByteArray top;
        };
        MountTable::Watch m_mounts;
        QHash<dev_t, Target> m_targets;
        QString m_dataHome;    // the data folder the targets were found for
        int m_targetsRead = 0; // the mount table's read they were found after
        int m_made = 0;
    };

    // Moves a listed item out of its folder, held open (ListedItem::openFolder()).
    // The folder must still lie where it was listed and the entry must be
    // the item listed, both checked when the record is written and again
    // right before the item is renamed; afterwards what arrived in files/
    // must be that item and the folder still where it was, or the item is
    // put back and its record withdrawn (FolderMoved, Changed).
    static MoveResult moveFromFolder(const FolderHandle& folder, const ListedItem& item,
                                     const QDateTime& deletionDate = QDateTime::currentDateTime());
    // The same as one move of a run.
    static MoveResult moveFromFolder(const FolderHandle& folder, const ListedItem& item, Batch& batch,
                                     const QDateTime& deletionDate = QDateTime::currentDateTime());

    // Clears what Sprylo's own moves that stopped midway (the program
    // killed) left in a Trash folder (one holding files/ and info/): the
    // record whose item never reached files/, and the staged file it was
    // linked from. Only a record that is that very file is touched, and
    // only once its move is known to have stopped: the process the staged
    // name gives is gone, or it is this process and none of its moves is
    // under way. Records of other programs are never touched, however old,
    // and neither is anything in files/. Returns how many entries were removed.
    static int clearStoppedMoves(const QString& trash);

    // A sentence for the user saying why a move failed.
    static QString message(const MoveResult& result);
    // Why an item with a mount at `mountPoint` (the item itself, or a place
    // inside it) must not move, as a reason shown after the item's name.
    static QString mountReason(const QByteArray& mountPoint, bool mountedOnItem);

    // The home Trash folder.
    static QString homeTrash();
    // Creates the home Trash with files/ and info/ (mode 0700) where missing.
    // False when they cannot be made or one of them is a symbolic link.
    static bool ensureHomeTrash();
    // The blocks of a Trash's own folders (itself, files/ and info/), which
    // stay when it is emptied: space no emptying frees.
    static uint64_t ownFolderBytes(const QByteArray& trash);

    // An item that emptying left in the Trash because another drive is
    // mounted inside it.
    struct MountLeft {
        QString name;          // the item's own name, as its record gives it
        QByteArray mountPoint; // where the mount is, now inside the Trash
        bool onItem = false;   // mounted on the item itself
        bool partly = false;   // the rest of the item was removed; the way to the mount stays
    };

    // An item that emptying could not remove for another reason than a mount.
    struct ItemLeft {
        QString name;        // the item's own name, as its record gives it (empty: none)
        int error = 0;       // errno of the first removal that failed in it
        bool partly = false; // some of what it holds was removed
    };

    // One Trash folder by its identity and that of its files/ and info/,
    // each none where it is missing (or, for files/ and info/, cannot be
    // opened).
    struct Identity {
        std::optional<FileIdentity> trash;
        std::optional<FileIdentity> files;
        std::optional<FileIdentity> info;
        bool operator==(const Identity&) const = default;
    };

    // One entry of a Trash folder's files/ as a reading found it: where its
    // name's bytes lie among the reading's names (see Entries), who it is,
    // and who its record in info/ (NAME.trashinfo) is; none: it had no record.
    struct Entry {
        qint64 nameAt = 0;
        quint32 nameSize = 0;
        FileIdentity item;
        std::optional<FileIdentity> record;
        bool operator==(const Entry&) const = default;
    };
    // The entries of a files/ as one reading found them, in the order read,
    // with every name in one buffer: a Trash of 200,000 items costs each
    // its entry and its name's bytes, and no allocation of its own.
    class Entries {
    public:
        void reserve(qsizetype count) { m_list.reserve(count); }
        void append(QByteArrayView name, const FileIdentity& item, const std::optional<FileIdentity>& record);
        void squeeze()
        {
            m_list.squeeze();
            m_names.squeeze();
        }
        qsizetype size() const { return m_list.size(); }
        bool isEmpty() const { return m_list.isEmpty(); }
        void clear() { *this = {}; }
        const Entry& at(qsizetype i) const { return m_list.at(i); }
        QList<Entry>::const_iterator begin() const { return m_list.cbegin(); }
        QList<Entry>::const_iterator end() const { return m_list.cend(); }
        // An entry's name; its bytes are followed by a NUL, so data() is
        // a name as the kernel's calls take it.
        QByteArrayView name(const Entry& entry) const { return {m_names.constData() + entry.nameAt, qsizetype(entry.nameSize)}; }
        bool operator==(const Entries&) const = default;

    private:
        QByteArray m_names;
        QList<Entry> m_list;
    };

    // What emptying a Trash folder would find to remove, as it stands now:
    // each entry of files/ with its record, and the allocated bytes of what
    // stays in info/ when it is emptied (records without their item, staged
    // records and anything else that is not the record of an item), each
    // file once, so a measurement of the whole folder can leave them out of
    // what emptying frees; and the folders' identities. A files/ or info/
    // this user may not read is told (`unreadable`, its errno): its entries
    // are not known, or which of them have records, and emptying will not
    // touch that Trash, but the rest can still be measured. Absent when the
    // folder itself cannot be read or one of the three is a link; nothing
    // when there is no such folder.
    struct Emptiable {
        int items = 0;
        uint64_t keptBytes = 0;
        Identity identity; // the folders as they were read, for emptying to hold to
        Entries entries {};
        int unreadable = 0; // errno of files/ or info/ that could not be opened; 0: both read
        bool operator==(const Emptiable&) const = default;
    };
    static std::optional<Emptiable> emptiable(const QString& trash);

    // A Trash folder as a reading saw it, which emptying holds to: where it
    // lies, the identities of its folders (none: the reading could not tell
    // them), and the entries of its files/ that the user was shown.
    struct Seen {
        QString path;
        std::optional<Identity> identity;
        Entries entries {};
        bool listed = true; // false: what it held could not be read, and `entries` says nothing
        bool operator==(const Seen&) const = default;
    };
    // The reading of a Trash folder as emptying takes it.
    static Seen seen(const QString& trash, const std::optional<Emptiable>& reading);

    // What emptying one Trash folder removed, what it did not, and why.
    struct Leftovers {
        QString error;            // the first failure, described for the log
        bool trashIsLink = false; // the Trash, its files/ or its info/ is a symbolic link: nothing was removed
        bool replaced = false;    // another folder holding items stands where the Trash was seen: nothing was removed
        int notPermitted = 0;     // errno: the Trash, its files/ or its info/ may not be read or changed: nothing was removed
        MountLeft mounted;        // the first item a mount kept (mountPoint empty: none)
        ItemLeft stayed;          // the first item that could not be removed otherwise
        int itemsLeft = 0;        // items of files/ that stayed, those a mount kept included
        int removedItems = 0;     // items of files/ removed whole
        uint64_t freedBytes = 0;  // what the removal freed, as FolderHandle::removeTreeAt() counts it, records included
        int movesUnderWay = 0;    // records whose item is not in files/, left alone
        int arrivedAfter = 0;     // items of files/ that were not seen (or not as they are now), left alone
        bool missing = false;     // no such folder, or (with an identity seen) an empty one in its place: nothing to empty
        // What removing each followed item (see emptyTrashFolder()) freed,
        // by its identity, and whether it went whole.
        struct Freed {
            uint64_t bytes = 0;
            bool whole = false;
            bool operator==(const Freed&) const = default;
        };
        QHash<FileIdentity, Freed> followedFreed {};
    };

    // Removes from a Trash folder what a reading of it saw (`seen`): each
    // entry of files/ only while it is still the entry seen, with its
    // record in info/ only while that is still the record seen, and only
    // once the item is gone, so what could not be removed can still be put
    // back. Emptying goes on with the next entry after one that stays;
    // `left` tells what was removed and freed and what stayed. What was not
    // seen stays: an item put in the Trash since (counted in
    // `left.arrivedAfter`), a record whose item is not in files/ (another
    // program's move under way, counted in `left.movesUnderWay`), and
    // entries of info/ that are not records. Nothing on another mount is
    // removed: an item holding one stays, with the way to it, and
    // `left.mounted` names the first. The folders opened must be the very
    // ones seen: where another folder stands in place of the Trash, its
    // files/ or its info/ (one moved away and another made, or one made
    // where there was none), nothing of it is removed: `left.replaced` says
    // so when it holds items, `left.missing` when it holds none. A Trash
    // whose files/ or info/ this user may not change is not touched at
    // all (`left.notPermitted`). For the items whose identity is in
    // `followed`, `left.followedFreed` gets what removing each freed. False
    // when something seen could not be removed.
    static bool emptyTrashFolder(const Seen& seen, Leftovers& left, const QSet<FileIdentity>& followed = {});
    // Why an item emptying could not remove stayed (`error`, an errno), as a
    // reason shown after the item's name.
    static QString removalReason(int error);

    // This user's Trash folders on the other mounted file systems, as they
    // stand now (none is created): $topdir/.Trash/$uid where $topdir/.Trash
    // is a real folder (not a link) with the sticky bit, and $topdir/.Trash-$uid;
    // each a real folder of this user's. The mount points come from
    // `mountInfo` (the kernel's mountinfo table); the file system of the home
    // Trash is left out, and a folder seen through two mounts is listed once.
    static QStringList otherTrashes(const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

    // Where such a Trash folder may appear, for a watch to see it come: on
    // each other mounted file system, its top folder when this user may
    // make $topdir/.Trash-$uid there, and the administrator's sticky
    // $topdir/.Trash, where $uid may be made. Each place with the one name
    // that matters in it.
    struct Place {
        QByteArray folder;
        QByteArray name;
        bool operator==(const Place&) const = default;
    };
    static QList<Place> otherTrashPlaces(const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

    // The original path as the info file records it: the bytes percent-encoded,
    // "/" kept.
    static QByteArray encodedPath(const QByteArray& path);
};

} // namespace sprylo

// A name and identities, moved by their bytes: a Trash of many entries grows
// its list in place rather than holding the old one beside the new.
Q_DECLARE_TYPEINFO(sprylo::Trash::Entry, Q_RELOCATABLE_TYPE);
