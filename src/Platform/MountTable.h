#pragma once

#include "Platform/UniqueFd.h"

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

    // The same among mount points read already.
    static QList<QByteArray> mountPointsWithin(const QByteArray& path, const QList<QByteArray>& points);

    // A mount point as the table writes it, with space, tab, newline and
    // backslash spelled in octal ("\040"), turned back into its bytes.
    static QByteArray unescaped(const QByteArray& field);

    // The table kept open and read again only once a mount changed: the
    // kernel marks the open table with an exceptional condition at every
    // mount or unmount this process can see, so a look costs one poll()
    // instead of a read and parse of the whole table. A table that is a
    // plain file (a fixture) is read once. Used by one thread at a time.
    class Watch {
    public:
        explicit Watch(const QString& table = defaultTable());
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        // The mount points as they stand now; empty when the table cannot be read.
        const QList<QByteArray>& mountPoints();
        // How many times the table was read so far.
        int reads() const { return m_reads; }

    private:
        void read();

        UniqueFd m_fd;
        QList<QByteArray> m_points;
        int m_reads = 0;
    };

private:
    static QList<QByteArray> parse(const QByteArray& table);
};

} // namespace sprylo
