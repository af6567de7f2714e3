#include "Platform/ProcessorTicks.h"

#include <QFile>
#include <QList>

namespace sprylo {

std::optional<CPUTicks> CPUTicks::parse(const QByteArray& procStat)
{
    for (const QByteArray& line : procStat.split('\n')) {
        if (!line.startsWith("cpu ") && !line.startsWith("cpu\t"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal ...
        if (fields.size() < 5)
            return std::nullopt;
        uint64_t v[8] = {};
        for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
            bool ok = false;
            v[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        CPUTicks ticks;
        ticks.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        ticks.idle = v[3] + v[4];
        return ticks;
    }
    return std::nullopt;
}

std::optional<CPUTicks> CPUTicks::read(const SystemRoots& roots)
{
    QFile file(roots.proc + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The aggregate line comes first; the first few KiB always hold it.
    return parse(file.read(4096));
}

} // namespace sprylo
