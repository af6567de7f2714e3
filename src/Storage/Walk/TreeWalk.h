#pragma once

#include "Platform/FileIdentity.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace sprylo {

// The parallel form of the walk that sizes things on disk: physical (links
// are never followed), on each root's device only, regular files sized by
// the space the file system allocated to them (st_blocks × 512, so a sparse
// file counts what it occupies), and every folder entered by its own blocks
// as well, as du counts them.
//
// Space is counted by one rule that every figure of the program shares: a
// file counts once, whatever its names (hard links), in the smallest folder
// that holds every one of its names. A folder's total is therefore exactly
// what removing the folder would free, and it is the same whichever walk
// measured it: a walk of the folder alone and a walk of the whole home
// folder give it the same figure. A file with names below two roots counts
// in no root but in the result's shared figures (in its group's, when the
// roots are of one group); one with a name the walk never meets (outside
// its roots, or in a folder it passes over) counts nowhere, for removing
// what the walk measured would not free it.
//
// One tree is split by its folders across threads: every folder is a task
// on one shared stack, taken by the calling thread and by helper threads
// (all walks together use at most the machine's threads), so one large root
// and many small ones are walked alike. Folders are read with getdents64 and their files sized with fstatat
// against the open folder, so nothing is read twice.
//
// A folder is opened from its parent's open descriptor while the parent
// still has subfolders to open (by its path when no descriptor is kept),
// never through a link, and must be the folder its parent listed (device and
// inode). A folder keeps its own name and its parent, never its whole path:
// paths are spelled for the callbacks from the path of the folder the thread
// worked in before, so a walk costs the same per folder at any depth, and
// depth has no limit. When the process runs out of descriptors a walk gives
// back the ones it keeps and waits for its own to be given back rather than
// pass folders over; a folder that still cannot be read is counted in the
// result, never left out silently.
//
// Callbacks run on the walking threads, several at once; they must be
// thread-safe and quick. Blocks the caller until the walk is done.
class TreeWalk {
public:
    struct Root {
        QString path;
        int group = 0;        // roots of one group are reported together when all are done
        uint32_t flags = 0;   // handed to the callbacks and inherited by every folder below
        uint64_t device = 0;  // the file system the walk stays on; 0: the root's own
        QByteArray native {}; // the path's bytes when they are not the UTF-8 of `path`
        // The folder the caller found there: a root that is another by now
        // is not walked, and counts as unread. Inode 0: any.
        FileIdentity listed {};
    };

    // A folder about to be entered (the roots included, level 0).
    struct Folder {
        int root = 0;
        int level = 0;
        uint32_t flags = 0;      // inherited from its parent folder (a root: the root's)
        const std::string& path; // valid only during the call
        std::string_view name;
        int64_t modifiedSeconds = 0;
        uint64_t allocatedBytes = 0; // the folder's own blocks
    };

    // What to do with a folder: enter it (its contents counted) or not, and
    // the flags its own contents inherit.
    struct Decision {
        bool enter = true;
        uint32_t flags = 0;
    };

    struct File {
        int root = 0;
        int level = 0;             // the file's own level below its root
        uint32_t flags = 0;        // its folder's
        const std::string& folder; // the folder's path as the walk built it, valid only during the call
        std::string_view name;
        uint64_t allocatedBytes = 0;
        uint64_t size = 0; // logical length
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        FileIdentity identity;
        uint64_t links = 1; // its names on the disk: every one is told, the file counts once (see above)
    };

    // The measured total of one folder, and which folder it was.
    struct FolderTotal {
        QString path;
        uint64_t bytes = 0;
        int64_t files = 0;
        FileIdentity identity {}; // inode 0: not known
    };

    // The totals of every folder a walk entered, a parent before its
    // children. Each keeps its name and its parent's place, not its path, so
    // a chain of deep folders costs its names; a path is spelled when asked.
    class FolderTotals {
    public:
        struct Entry {
            qsizetype parent = -1; // -1: a root, whose name is its whole path
            QString name;
            uint64_t bytes = 0;
            int64_t files = 0;
            bool whole = true;        // false: something below it was passed over, its total falls short
            FileIdentity identity {}; // the folder the walk entered
        };

        qsizetype size() const { return m_entries.size(); }
        bool isEmpty() const { return m_entries.isEmpty(); }
        const Entry& entry(qsizetype i) const { return m_entries.at(i); }
        QString path(qsizetype i) const;
        FolderTotal at(qsizetype i) const
        {
            const Entry& entry = m_entries.at(i);
            return {path(i), entry.bytes, entry.files, entry.identity};
        }
        FolderTotal first() const { return at(0); }
        void append(Entry entry) { m_entries.append(std::move(entry)); }
        void reserve(qsizetype count) { m_entries.reserve(count); }
        // Every folder that holds one of these paths below it loses its whole total.
        void markHolders(const QStringList& paths);

        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = FolderTotal;
            using difference_type = qsizetype;
            using pointer = void;
            using reference = FolderTotal;
            const_iterator(const FolderTotals* totals, qsizetype at)
                : m_totals(totals)
                , m_at(at)
            {
            }
            FolderTotal operator*() const { return m_totals->at(m_at); }
            const_iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

        private:
            const FolderTotals* m_totals;
            qsizetype m_at;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

    private:
        QList<Entry> m_entries;
    };

    struct Options {
        // Folder paths (as the walk builds them: the root as given, "/", names)
        // that are neither entered nor counted below a root; the roots
        // themselves are always walked.
        QSet<QString> skipping;
        std::function<bool()> isCancelled; // asked before every folder and every 256 entries
        std::function<Decision(const Folder&)> folder;
        std::function<void(const File&)> file;
        // After each folder's entries were read: what its own files hold.
        std::function<void(int root, uint64_t bytes, int64_t files)> folderDone;
        // A root has been walked: what it holds, as the result will give it.
        std::function<void(int root, uint64_t bytes, int64_t files)> rootDone;
        std::function<void(int group)> groupDone; // every root of the group has been walked
        int groupCount = 0;                       // groups 0 … groupCount - 1 are reported even when no root names them
        bool keepFolderTotals = false;
        int threads = 0; // 0: the machine's
        // Each folder (by device and inode) is entered once in the whole
        // walk, across all roots: a bind mount of a folder inside the tree is
        // not counted twice. `countedElsewhere` names folders whose contents
        // the caller counts itself, which are not entered.
        bool eachFolderOnce = false;
        QList<FileIdentity> countedElsewhere;
    };
    struct Result {
        // Per root, in order: what removing the root would free (its folders'
        // own blocks, and its files whose every name lies below it, each once).
        QList<uint64_t> rootBytes;
        QList<int64_t> rootFiles;
        // Per root, what of its bytes are its folders' own blocks: a root
        // that holds no more holds no file that takes space.
        QList<uint64_t> rootFolderBytes;
        // Per group: files whose names all lie below roots of that group, but
        // not below one root.
        QList<uint64_t> groupSharedBytes;
        QList<int64_t> groupSharedFiles;
        // Files whose names lie below roots of different groups.
        uint64_t sharedAcrossGroupsBytes = 0;
        int64_t sharedAcrossGroupsFiles = 0;
        // Files with a name the walk did not meet: counted nowhere.
        uint64_t namedOutsideBytes = 0;
        // Everything the walk counted: the roots', the groups' and across them.
        uint64_t totalBytes() const;
        int64_t totalFiles() const;
        FolderTotals folders; // every folder entered, when asked to keep them
        bool cancelled = false;
        // Folders that exist but could not be read (no permission, no
        // descriptor to spare, replaced while the walk ran): their contents
        // are missing from the totals.
        int64_t unmeasuredFolders = 0;
    };

    static Result run(const QList<Root>& roots, const Options& options);

    // The allocated bytes of everything under one path (0 when it cannot be read).
    static uint64_t allocatedSize(const QString& root, const QSet<QString>& skipping = {},
                                  const std::function<bool()>& isCancelled = {});
};

} // namespace sprylo
