/*
 * Works out which core ids belong to performance cores and which to efficiency cores. read() runs
 * coreIds() once per processor kind, which parses that kind's CPU list and looks up the core id of
 * each processor in it. Ids found under both kinds are dropped, and if either set is then empty
 * the result is an empty object. Files that cannot be read add no ids.
 */
#include "Platform/HybridCores.h"

#include "Platform/KernelFile.h"

#include <QFile>

#include <algorithm>

namespace sprylo {

namespace {

std::string at(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The core ids of the processors a kind's list names.
QSet<int> coreIds(const SystemRoots& roots, const QString& kind)
{
    // A set, because two hardware threads of one core report the same core_id.
    QSet<int> ids;
    const auto list = KernelFile::attribute(at(roots.sys + QStringLiteral("/devices/%1/cpus").arg(kind)));
    for (const int cpu : HybridCores::parseCpuList(list ? QByteArray::fromStdString(*list) : QByteArray())) {
        const auto id = KernelFile::integerAttribute(
            at(roots.sys + QStringLiteral("/devices/system/cpu/cpu%1/topology/core_id").arg(cpu)));
        if (id && *id >= 0 && *id <= INT32_MAX)
            ids.insert(int(*id));
    }
    return ids;
}

} // namespace

QList<int> HybridCores::parseCpuList(const QByteArray& text)
{
    QList<int> cpus;
    for (const QByteArray& part : text.trimmed().split(',')) {
        if (part.isEmpty())
            continue;
        const qsizetype dash = part.indexOf('-');
        bool ok1 = false;
        bool ok2 = false;
        const int first = part.left(dash < 0 ? part.size() : dash).toInt(&ok1);
        const int last = dash < 0 ? first : part.mid(dash + 1).toInt(&ok2);
        // One bad part discards the whole list. The span limit bounds the loop below: "0-4096"
        // passes and gives 4097 numbers, "0-4097" gives none.
        if (!ok1 || (dash >= 0 && !ok2) || first < 0 || last < first || last - first > 4096)
            return {};
        for (int cpu = first; cpu <= last; ++cpu)
            cpus << cpu;
    }
    // unique() drops only neighbouring repeats, so sorting comes first: "4,0-4" ends as 0 to 4.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

HybridCores HybridCores::read(const SystemRoots& roots)
{
    HybridCores cores;
    cores.performance = coreIds(roots, QStringLiteral("cpu_core"));
    cores.efficiency = coreIds(roots, QStringLiteral("cpu_atom"));
    // A core id in both lists tells nothing about either.
    const QSet<int> both = cores.performance & cores.efficiency;
    cores.performance -= both;
    cores.efficiency -= both;
    if (!cores.isHybrid())
        return {};
    return cores;
}

} // namespace sprylo
