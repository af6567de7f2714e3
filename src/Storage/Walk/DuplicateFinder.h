#pragma once

#include "Core/ItemUrl.h"
#include "Platform/FileIdentity.h"
#include "Storage/Walk/LargeFile.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// What the finder knows of one copy beside its listing: what it frees, how
// many names it has, and what it was when its contents were compared.
struct DuplicateCopy {
    FileIdentity identity;     // the file its name leads to
    uint64_t privateBytes = 0; // its bytes no clone shares (its allocation where the file system cannot tell)
    uint64_t links = 1;        // its names on the disk (hard links)
    FileState compared {};     // its length and times as its contents were compared
    bool operator==(const DuplicateCopy&) const = default;
};

// One set of identical files: the copy to keep first, then the others newest
// first. Hard links to one file are each a name of the group, but never a
// name of the copy kept, which is no extra: a file frees its bytes only once
// every one of its names goes.
struct DuplicateGroup {
    QList<LargeFile> files;
    uint64_t freeableBytes = 0;     // what moving every file but the first would free
    uint64_t length = 0;            // each copy's length in bytes, as the finder read it
    QList<DuplicateCopy> copies {}; // beside `files`, in order; none: each file frees its allocation

    QUrl id() const { return files.isEmpty() ? QUrl() : files.first().url; }
    QList<LargeFile> extras() const { return files.mid(1); }
    // The file at `i` as its contents were compared, which a copy that stays
    // must still be. A group made without its copies' states vouches for no
    // copy: the change time given is one no file has (before 1970).
    FileState compared(qsizetype i) const
    {
        return copies.size() == files.size() && i >= 0 && i < copies.size() ? copies.at(i).compared : FileState {length, -1, -1};
    }
    // Whether the copy kept is not the one used most recently: another was
    // used later, but keeping that one would leave nothing to free, and
    // moving the copy kept frees nothing (another of its file's names stays
    // outside the group, or it holds no block of its own).
    bool keptThoughNotNewest() const;
    // What moving the files at `moved` (positions in `files`) would free:
    // a file's own bytes, once, when every one of its names on the disk is among them.
    uint64_t freedBy(const QList<int>& moved) const;
    // The same group without the files at `gone`, with what it frees now;
    // none when fewer than two files stay.
    std::optional<DuplicateGroup> without(const QSet<ItemUrl>& gone) const;
    bool operator==(const DuplicateGroup&) const = default;
};

// Finds files with identical contents among large files. It reads a file
// only as far as needed: sizes first, then a sample of both ends, and whole
// files only when the samples match. Each file is opened as it was listed:
// its folder name by name without following a link, and the file itself
// only when it is the file listed; one that changed drops out.
//
// The copy kept is the one used most recently, unless keeping it frees
// nothing (every other copy has a name elsewhere that stays, such as a hard
// link in a hidden folder): then the copy kept is the one whose going would
// free least, so that the group shows what it can free.
namespace DuplicateFinder {

inline constexpr qint64 sampleSize = 1'048'576;
inline constexpr qint64 bothEndsAbove = 2'097'152;
inline constexpr qint64 fullReadSize = 8'388'608;
inline constexpr uint64_t reportAbove = 9'999'999;

std::optional<uint64_t> logicalSize(const QString& path);
// SHA-256 of the first and the last MiB (the first only for files up to 2 MiB), in hexadecimal.
std::optional<QString> sampleHash(const QString& path);
std::optional<QString> fullHash(const QString& path);
// The bytes the file holds alone: its extents not shared with a clone; its
// allocation where the file system cannot tell. Another name (a hard link)
// keeps them too: see DuplicateGroup::freedBy.
std::optional<uint64_t> privateSize(const QString& path);
// What moving the copies at `moved` frees: each file's own bytes once, when
// every one of its names (by identity) is moved.
uint64_t freedBy(const QList<DuplicateCopy>& copies, const QList<int>& moved);

struct Measurements {
    std::function<std::optional<uint64_t>(const QString& path)> logicalSize = DuplicateFinder::logicalSize;
    std::function<std::optional<QString>(const QString& path)> fingerprint = DuplicateFinder::fullHash;
    std::function<std::optional<QString>(const QString& path)> quickFingerprint = DuplicateFinder::sampleHash;
    std::function<std::optional<uint64_t>(const QString& path)> privateSize = DuplicateFinder::privateSize;
    std::function<std::optional<FileIdentity>(const QString& path)> identity = FileIdentity::ofPath;
};

// Groups freeing more than 9,999,999 bytes, largest first. Sizes are asked
// in parallel, and each file is read as little as it can be: not at all when
// the sizes alone cannot free enough, a sample when its size has a match (in
// parallel, in small pieces), the rest only when the samples match too (one
// file at a time, into one buffer the search reuses, and only while the file
// is the one sampled), and no byte twice. What the search keeps of a file it
// reads is its digest and who the file was, not its path again.
QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure = {});

} // namespace DuplicateFinder
} // namespace sprylo
