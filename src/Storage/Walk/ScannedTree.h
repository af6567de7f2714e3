#pragma once

#include "Storage/Walk/TreeWalk.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sprylo {

// What the walks measured of the folders below the home folder, kept as one
// model: the home scan, the folder explorer and the Trash's measurement
// record the totals of every folder they walk, and read each other's. Every
// total is what the shared walk counts (TreeWalk): the same figure whichever
// walk measured the folder, so totals of different walks sit side by side.
// A folder that holds the home Trash is kept without what the Trash holds,
// as every page shows it: the Trash counts once, as a folder of its own.
//
// Nothing is kept up by arithmetic: when something leaves the disk, or a
// folder is measured at another total than the one known, the folders above
// it are forgotten, to be measured again by whoever needs them next.
//
// Folders are kept as a tree of names, so a deep chain of folders costs its
// names, not a path per folder.
//
// Each total keeps which folder was walked (its identity): a folder found
// later at that path is asked for by its own identity, and another folder
// there, or the same name through a link, has no total yet.
//
// Totals hold under one set of withheld folders (those left out while the
// program may not read the whole home folder), given as the path forms the
// walks skip; recording under another set starts the model afresh. Thread-safe.
class ScannedTree {
public:
    struct Measure {
        uint64_t bytes = 0;
        int64_t files = 0;
        bool operator==(const Measure&) const = default;
    };

    // Records the totals of a finished walk (a parent before its children).
    // When a root's total differs from the one known, its known ancestors
    // are forgotten: they held the old one.
    void record(const QList<TreeWalk::FolderTotal>& folders, const QStringList& withheld);
    // The same from a walk's own totals (those not whole are left out).
    void record(const TreeWalk::FolderTotals& folders, const QStringList& withheld);
    // The known total of the place, measured under this withheld set,
    // whichever folder was walked there: a figure of the place (a folder of
    // the breakdown, the Trash), never a size given to an item.
    std::optional<Measure> measure(const QString& path, const QStringList& withheld) const;
    // The known total of the folder `identity` at `path`: none when what was
    // walked there was another folder, or one whose identity was not kept.
    std::optional<Measure> measure(const QString& path, const QStringList& withheld, const FileIdentity& identity) const;

    // The item left the disk: its folder (and everything known below it) is
    // forgotten, and so are the folders above it, which held it.
    void removed(const QString& path);
    // The folder's total is no longer to be trusted: it and its ancestors are forgotten.
    void forget(const QString& path);
    void clear();

    qsizetype size() const;

private:
    struct Folder {
        QString name;
        int parent = -1;
        int firstChild = -1;
        int nextSibling = -1;
        bool known = false;
        Measure measure;
        FileIdentity identity; // the folder walked; inode 0: not kept
    };
    struct ChildKey {
        int parent = -1;
        QString name;
        bool operator==(const ChildKey&) const = default;
    };
    // A key looked up by a view of a path's name, without making a string of it.
    struct ChildKeyView {
        int parent = -1;
        QStringView name;
    };
    struct ChildKeyHash {
        using is_transparent = void;
        size_t operator()(const ChildKey& key) const { return qHash(QStringView(key.name), size_t(key.parent)); }
        size_t operator()(const ChildKeyView& key) const { return qHash(key.name, size_t(key.parent)); }
    };
    struct ChildKeyEqual {
        using is_transparent = void;
        bool operator()(const ChildKey& a, const ChildKey& b) const { return a == b; }
        bool operator()(const ChildKeyView& a, const ChildKey& b) const { return a.parent == b.parent && a.name == b.name; }
        bool operator()(const ChildKey& a, const ChildKeyView& b) const { return a.parent == b.parent && a.name == b.name; }
    };

    int find(const QString& path) const;
    // The folder at `path`, made when missing.
    int make(const QString& path);
    int child(int parent, QStringView name) const;
    int makeChild(int parent, const QString& name);
    // The deepest folder along `path` that is kept (the path's own, or an
    // ancestor's). Called with m_lock held: it keeps the folder it found.
    int deepestAlong(const QString& path, bool& exact) const;
    // Marks the known folders from `at` up to the top as unknown.
    void forgetUp(int at);
    // Sets one folder a walk measured; a root whose total changed is held in `heldChanges`.
    void recordOne(int at, bool isRoot, Measure measure, const FileIdentity& identity, QSet<int>& recorded,
                   std::vector<int>& heldChanges);
    // The same from each of `from`, but for the folders just `recorded`.
    void forgetAbove(const std::vector<int>& from, const QSet<int>& recorded);
    void set(int folder, Measure measure, const FileIdentity& identity);
    // The known folder at `path` under this withheld set, or -1.
    int known(const QString& path, const QStringList& withheld) const;
    void erase(int folder);   // with everything below it
    void pruneUp(int folder); // drops folders that hold nothing any more
    void reset();

    mutable QMutex m_lock;
    QStringList m_withheld;
    std::vector<Folder> m_folders; // 0: "/", 1: the start of relative paths
    std::vector<int> m_free;
    std::unordered_map<ChildKey, int, ChildKeyHash, ChildKeyEqual> m_children;
    qsizetype m_known = 0;
    // The folders of a move leave one after another, a folder's items
    // together: the last item's folder, found again without a look at each
    // folder above it. Kept under the lock; a folder erased (and its place
    // given to another) ends it.
    quint64 m_erasures = 0;
    mutable struct {
        QString path;
        int at = -1;
        quint64 erasures = 0;
    } m_lastFolder;
};

} // namespace sprylo
