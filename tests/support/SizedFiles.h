#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace sprylo::test {

// Files that take real space on disk, for scans that count allocated bytes.
namespace SizedFiles {

// Writes `bytes` bytes derived from `seed` (files of different seeds differ
// in their first and last bytes), creating folders; returns the path.
QString write(const QString& path, qint64 bytes, char seed = 'a');
// Reserves `bytes` bytes of disk for the file without writing them (the
// contents read as zeros after `header`): large files at no cost in time.
// Files with the same header and size have identical contents.
QString allocate(const QString& path, qint64 bytes, const QByteArray& header);
// Writes `bytes` over the start of the file in place (the same inode, the
// same length) and sets its modification time back to what it was, as a
// program may: only its change time tells that it was written.
bool rewriteInPlace(const QString& path, const QByteArray& bytes);
// Writes `bytes` bytes at a path given as the file system's bytes (names
// that are no UTF-8 among them), creating the folders on the way; false
// when any step failed.
bool writeNative(const QByteArray& path, qint64 bytes, char seed = 'a');

} // namespace SizedFiles
} // namespace sprylo::test
