#pragma once

#include "Core/ItemUrl.h"
#include "Core/OptionalDateTime.h"
#include "Core/SharedList.h"
#include "Core/SharedOptional.h"
#include "Platform/ListedItem.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// A copy of a duplicate that stays: where it was listed, and what it was
// when its contents were compared.
struct KeptCopy {
    ListedItem listed;
    FileState compared;
    bool operator==(const KeptCopy&) const = default;
};

// A file with several names (hard links), some of them in an item and the
// rest outside it: moving the item frees none of its space, which goes only
// with the item that takes its last name.
struct SharedFile {
    FileIdentity identity;
    uint64_t links = 0; // its names on the disk, as measured
    uint64_t names = 0; // those of them inside the item
    uint64_t bytes = 0; // what the file occupies
    bool operator==(const SharedFile&) const = default;
};

// One file or folder that a cleanup can move to the Trash. A cache may list
// hundreds of thousands of them, and a list is copied where it must not
// change under its reader: what most items lack (a label, files with other
// names, copies kept) is kept behind one shared pointer, so a copy costs
// little more than the item's place and identities.
struct ReclaimableItem {
    ItemUrl url; // where the item lies, and its key (a URL made where one is needed)
    // What moving it frees (see bytesFreedBy), or the rule's own measure. A
    // file with several names listed whole (`links` above 1, `shared`
    // empty: the home scan's large files) gives the space it occupies here.
    uint64_t bytes = 0;
    OptionalDateTime modificationDate; // absent when it cannot be read
    SharedOptional<QString> label;     // absent: the file name is shown
    // The user chose this symbolic link itself (a program's link the
    // uninstaller offers): the link moves, never what it leads to. Any
    // other link is left alone.
    bool isLink = false;
    // The item as it was found: only that very item ever moves.
    ListedItem listed {};
    // A regular file's names on the disk as it was found (hard links): it
    // frees its bytes only when every one of them goes.
    uint64_t links = 1;
    // The files with several names of which it holds some and not all (a
    // file of several names itself, the one file): none of their space is
    // in `bytes`.
    SharedList<SharedFile> shared {};
    // A copy of a duplicate: the copies of its group the user keeps, as the
    // finder compared them. It moves only while one of them is still that
    // regular file, of the length and times it was compared at.
    SharedList<KeptCopy> copiesKept {};

    const ItemUrl& id() const { return url; }
    bool operator==(const ReclaimableItem&) const = default;
};

size_t qHash(const ReclaimableItem& item, size_t seed = 0);

// An item's path as its key spells it: its bytes, and as text, made clean.
// A move works them out where it moves the item, off the main thread, for
// what the main thread then changes of the figures.
struct ItemPaths {
    QByteArray native;
    QString clean;
    int64_t movedFiles = -1; // a move's: the files it held as it moved, each once; -1: not known
    static ItemPaths of(const ItemUrl& url);
};

// What moving these items frees, by the rule a move's result is measured
// by: each one's bytes, and a file with several names (by its identity)
// once, and only when every one of its names is among them; another name
// that stays keeps its bytes on the disk. An item listed twice counts once.
uint64_t bytesFreedBy(const QList<ReclaimableItem>& items);
// The same for one item alone: what its row says.
uint64_t bytesFreedBy(const ReclaimableItem& item);

} // namespace sprylo

// Every part of an item is one Qt moves by its bytes: a long list of them
// grows without moving each one over.
Q_DECLARE_TYPEINFO(sprylo::ReclaimableItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(sprylo::SharedFile, Q_PRIMITIVE_TYPE);
