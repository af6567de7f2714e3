#pragma once

#include "Platform/FileIdentity.h"
#include "Storage/Walk/LargeFile.h"
#include "Storage/Walk/NameTree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// One set of identical files: the copy to keep first, then the others newest first.
struct DuplicateGroup {
    QList<LargeFile> files;
    uint64_t freeableBytes = 0; // what moving every file but the first would free

    QUrl id() const { return files.isEmpty() ? QUrl() : files.first().url; }
    QList<LargeFile> extras() const { return files.mid(1); }
    bool operator==(const DuplicateGroup&) const = default;
};

// Finds files with identical contents among large files. It reads a file
// only as far as needed: sizes first, then a sample of both ends, and whole
// files only when the samples match. Hard links to one file are one file.
namespace DuplicateFinder {

inline constexpr qint64 sampleSize = 1'048'576;
inline constexpr qint64 bothEndsAbove = 2'097'152;
inline constexpr qint64 fullReadSize = 8'388'608;
inline constexpr uint64_t reportAbove = 9'999'999;

std::optional<uint64_t> logicalSize(const QString& path);
// SHA-256 of the first and the last MiB (the first only for files up to 2 MiB), in hexadecimal.
std::optional<QString> sampleHash(const QString& path);
std::optional<QString> fullHash(const QString& path);
// The bytes the file holds alone: its extents not shared with a clone, or 0
// when another name (hard link) keeps the data; its allocation where the file
// system cannot tell.
std::optional<uint64_t> privateSize(const QString& path);

struct Measurements {
    std::function<std::optional<uint64_t>(const QString& path)> logicalSize = DuplicateFinder::logicalSize;
    std::function<std::optional<QString>(const QString& path)> fingerprint = DuplicateFinder::fullHash;
    std::function<std::optional<QString>(const QString& path)> quickFingerprint = DuplicateFinder::sampleHash;
    std::function<std::optional<uint64_t>(const QString& path)> privateSize = DuplicateFinder::privateSize;
    std::function<std::optional<FileIdentity>(const QString& path)> identity = FileIdentity::of;
};

// Groups freeing more than 9,999,999 bytes, largest first.
QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure = {});

// What a walk already knows of a file, so that the finder need not ask again.
struct Weighed {
    QString path;
    uint64_t allocatedBytes = 0;
    std::optional<uint64_t> logicalSize; // absent: measured
    qint64 date = 0;                     // the copy used last is kept: milliseconds since 1970
};

// A group as positions in the list given, the copy to keep first.
struct IndexGroup {
    QList<int> members;
    uint64_t freeableBytes = 0;
    bool operator==(const IndexGroup&) const = default;
};

// The same search over many files at once. Files are weighed in parallel
// and each is read as little as it can be: not at all when the sizes alone
// cannot free enough, a sample when its size has a match (in parallel, in
// small pieces), the rest only when the samples match too (one file at a
// time, into one buffer the search reuses, and only while the file is the
// one sampled), and no byte twice. What the search keeps of a file it reads
// is its digest and who the file was, not its path again.
QList<IndexGroup> findAmong(const QList<Weighed>& files, const Measurements& measure = {});

// The groups found among every regular file under some folders.
struct FoundUnder {
    // The folders walked and the files that could have matched, each file a
    // name under its folder: a group's members are entries of this tree.
    NameTree names;
    QList<IndexGroup> groups;
    bool cancelled = false; // nothing was reported
};

// The same search over every regular file under `roots` (links are not
// followed, other file systems not entered), walked for the purpose: one
// walk in parallel, which keeps of each file its sizes, its date, its
// folder's entry and its name, and the search above over the files whose
// size can free enough. A file whose size has no match is let go as soon
// as the walk is done, its name with it. `isCancelled` is asked during the
// walk and the search, from their threads, several at once.
FoundUnder findUnder(const QStringList& roots, const Measurements& measure = {}, const std::function<bool()>& isCancelled = {});

} // namespace DuplicateFinder
} // namespace sprylo
