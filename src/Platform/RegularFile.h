#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sprylo {

// Reads files that other programs (or the user) may have replaced with
// something else. A FIFO would block the read until a writer came, a device
// such as /dev/zero never ends, a huge file exhausts memory: every file the
// program reads is opened without blocking and read only when it is a regular
// file no larger than what its kind can sensibly hold. Anything else counts
// as unreadable. Safe on any thread.
namespace RegularFile {

enum class Links {
    follow, // another program's record: a link to a regular file is read
    refuse, // the program's own files: a link in their place is not read
};

enum class Status {
    read,
    missing,    // nothing at the path
    notRegular, // a FIFO, a device, a folder, a socket, or a link that was refused
    tooLarge,   // more than the cap
    failed,     // it could not be opened or read (errno in `error`)
};

struct Contents {
    Status status = Status::missing;
    QByteArray bytes; // only when read
    int error = 0;
    bool ok() const { return status == Status::read; }
};

Contents read(const QByteArray& nativePath, qint64 maxBytes, Links links = Links::follow);
Contents read(const QString& path, qint64 maxBytes, Links links = Links::follow);

// At most the first `count` bytes of a regular file (an executable's header).
Contents head(const QString& path, qint64 count, Links links = Links::follow);

// The bytes when the file could be read, else none.
std::optional<QByteArray> bytes(const QString& path, qint64 maxBytes, Links links = Links::follow);

// Whether a regular file (not a link when links are refused) is at the path.
bool isRegular(const QString& path, Links links = Links::follow);

// Caps for the kinds of file the program reads.
inline constexpr qint64 smallRecordBytes = 1 << 20;  // desktop entries, unit files, .flatpak-info, settings
inline constexpr qint64 recordBytes = 16 << 20;      // recently-used lists, application state, browser settings
inline constexpr qint64 programFileBytes = 64 << 20; // the program's own JSON files

} // namespace RegularFile
} // namespace sprylo
