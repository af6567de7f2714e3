#pragma once

#include "Platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace sprylo {

class FolderHandle;

// A regular file as Sprylo read its contents: its length, and when its
// contents were last written and when the file last changed in any way
// (nanoseconds since 1970). A program can set the first back to what it
// was, never the second: a file whose length and both times read as
// before holds what was read.
struct FileState {
    uint64_t length = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const FileState&) const = default;
};

// A file or folder as Sprylo listed it, so that an action taken later
// touches that very item and nothing a path leads to by then: the folder
// that holds it, named as the kernel placed it when it was listed (the links
// on the way resolved: they were part of the way it was found, and what they
// led to is what was chosen), with that folder's identity, and the item's
// name there with its own identity (a link is the link itself).
//
// Acting on it opens the folder from "/" name by name without following any
// link, and goes on only when that is the folder listed and the entry is
// still the item listed; anything else changed after Sprylo listed it.
struct ListedItem {
    QByteArray folder; // absolute, without links
    FileIdentity folderIdentity;
    QByteArray name;
    FileIdentity identity;

    bool isValid() const { return !folder.isEmpty() && !name.isEmpty() && identity.inode != 0; }
    // Where it was listed.
    QByteArray path() const;
    // Whether `path` spells the folder and name it was listed at (made of
    // nothing, as it is asked for every item a move takes away).
    bool isAt(const QByteArray& path) const;

    // The item at `path` (the file system's bytes, absolute) as it is now. A
    // final link is the link itself. Absent when it is missing or its folder
    // cannot be opened.
    static std::optional<ListedItem> at(const QByteArray& path);
    static std::optional<ListedItem> at(const QString& path);
    // The same, and only when the item there is `expected` (the one a walk
    // measured a moment before).
    static std::optional<ListedItem> at(const QByteArray& path, const FileIdentity& expected);
    // The entry `name` of a folder held open.
    static std::optional<ListedItem> in(const FolderHandle& folder, const QByteArray& name);

    // Opens the folder it was listed in, name by name from "/" and never
    // through a link, and only when it is that folder. Null otherwise, with
    // errno: ENOENT where a folder on the way is gone, ENOTDIR where one is
    // a link or no folder by now, ESTALE where another folder is in its place.
    std::shared_ptr<const FolderHandle> openFolder() const;
    // Whether the entry of `folder` under its name is still the item listed.
    bool isIn(const FolderHandle& folder) const;
    // How it stands against what was read of it: still there as listed, a
    // regular file (not a link to one) of the length and times read (a copy
    // that stays); there, but not so (another file or a link at its name, or
    // the file written or changed since); or gone (its name, or a folder on
    // the way, no longer there).
    enum class Standing { asRead, changed, gone };
    Standing standing(const FileState& read) const;

    bool operator==(const ListedItem&) const = default;
};

} // namespace sprylo
