#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// The mounts this process sees, as the kernel lists them in its mountinfo
// table: every file system and every bind mount, with the place it is
// mounted at (the file system's bytes, absolute, links resolved).
class MountTable {
public:
    static QString defaultTable() { return QStringLiteral("/proc/self/mountinfo"); }

    // The mount points, in the table's order; none when the table cannot be read.
    static std::optional<QList<QByteArray>> mountPoints(const QString& table = defaultTable());

    // The mount points at `path` or below it (`path` as the kernel names it:
    // absolute, links resolved), shortest first. Empty when there are none
    // or the table cannot be read.
    static QList<QByteArray> mountPointsWithin(const QByteArray& path, const QString& table = defaultTable());

    // A mount point as the table writes it, with space, tab, newline and
    // backslash spelled in octal ("\040"), turned back into its bytes.
    static QByteArray unescaped(const QByteArray& field);
};

} // namespace sprylo
