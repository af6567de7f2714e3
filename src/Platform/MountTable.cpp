/*
 * Lists mount points from the kernel's table and picks out those at or below a path. The static
 * functions read the table anew or filter a list already read, and parse() serves both them and
 * Watch. Watch keeps the table open, polls it on each request and refills its stored list only
 * when the poll reports a change or fails.
 */
#include "Platform/MountTable.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sprylo {

QByteArray MountTable::unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three digits must follow the backslash: "\040" is octal for 32, a space, and the index
        // then skips them. A shorter or non-octal sequence is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::optional<QList<QByteArray>> MountTable::mountPoints(const QString& table)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

QList<QByteArray> MountTable::parse(const QByteArray& table)
{
    QList<QByteArray> points;
    for (const QByteArray& line : table.split('\n')) {
        // "36 25 0:32 / /mnt/data rw,relatime shared:1 - ext4 /dev/sdb1 rw"
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth field, so shorter lines, such as the empty one after the
        // last newline, are passed over.
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescaped(fields.at(4));
        if (point.startsWith('/'))
            points.append(point);
    }
    return points;
}

QList<QByteArray> MountTable::mountPointsWithin(const QByteArray& path, const QString& table)
{
    return mountPointsWithin(path, mountPoints(table).value_or(QList<QByteArray> {}));
}

QList<QByteArray> MountTable::mountPointsWithin(const QByteArray& givenPath, const QList<QByteArray>& points)
{
    QByteArray path = givenPath;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    QList<QByteArray> within;
    if (!path.startsWith('/'))
        return within;
    // The added slash keeps "/mnt/database" from counting as below "/mnt/data".
    const QByteArray below = path == "/" ? path : path + '/';
    for (const QByteArray& point : points) {
        // Several mounts can be stacked on one place, which is listed once.
        if ((point == path || point.startsWith(below)) && !within.contains(point))
            within.append(point);
    }
    // A folder's path is shorter than that of anything below it, so outer mounts come before
    // nested ones; equal lengths keep the table's order.
    std::stable_sort(within.begin(), within.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
    return within;
}

// ---------------------------------------------------------------------------
// The table kept open

MountTable::Watch::Watch(const QString& table)
    : m_fd(::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC))
{
    // Opened before the first read: a mount made in between is in that
    // read, and is also marked, so it is read once more, never missed.
    read();
}

// The reference is to the stored list, which a later call may clear and refill. A table that could
// not be opened at construction is not tried again.
const QList<QByteArray>& MountTable::Watch::mountPoints()
{
    if (!m_fd)
        return m_points;
    pollfd marked {m_fd.get(), POLLPRI, 0};
    int n = 0;
    do {
        // The timeout of 0 makes this a look without waiting.
        n = ::poll(&marked, 1, 0);
    } while (n < 0 && errno == EINTR);
    // Asking clears the mark; when asking fails, the table is read again.
    if (n != 0 && (n < 0 || (marked.revents & (POLLPRI | POLLERR))))
        read();
    return m_points;
}

void MountTable::Watch::read()
{
    // Counts attempts, including those that fail. The list is cleared first, so a failed rewind
    // leaves it empty, not outdated.
    ++m_reads;
    m_points.clear();
    if (!m_fd || ::lseek(m_fd.get(), 0, SEEK_SET) < 0)
        return;
    QByteArray table;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        table.append(buffer, n);
    }
    m_points = parse(table);
}

} // namespace sprylo
