#include "Platform/MountTable.h"

#include <QFile>

#include <algorithm>

namespace sprylo {

QByteArray MountTable::unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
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
    QList<QByteArray> points;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "36 25 0:32 / /mnt/data rw,relatime shared:1 - ext4 /dev/sdb1 rw"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescaped(fields.at(4));
        if (point.startsWith('/'))
            points.append(point);
    }
    return points;
}

QList<QByteArray> MountTable::mountPointsWithin(const QByteArray& givenPath, const QString& table)
{
    QByteArray path = givenPath;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    QList<QByteArray> within;
    if (!path.startsWith('/'))
        return within;
    const QByteArray below = path == "/" ? path : path + '/';
    for (const QByteArray& point : mountPoints(table).value_or(QList<QByteArray> {})) {
        if ((point == path || point.startsWith(below)) && !within.contains(point))
            within.append(point);
    }
    std::stable_sort(within.begin(), within.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
    return within;
}

} // namespace sprylo
