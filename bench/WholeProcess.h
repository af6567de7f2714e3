#pragma once

#include "Platform/ToolRunner.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

// Measuring a program as a process of its own: a peer tool, or one of
// Sprylo's modes. The benchmark starts GNU time (/usr/bin/time), which forks
// and execs the program and reports its wall time, processor time and peak
// resident memory as the kernel counted them for that process alone. A
// benchmark that forked or spawned the program itself would have its own
// memory counted in the program's peak: a forked child starts as a copy of
// its parent, and Linux keeps in the child's peak the larger of its memory
// before and after exec. GNU time is small, as every program measured here
// needs more than it does.
namespace sprylo::bench {

inline const QString gnuTime = QStringLiteral("/usr/bin/time");

struct ProcessCost {
    bool ran = false;    // it started and exited with status 0
    int exitStatus = -1; // 128 + a signal that ended it; -1: not measured
    double wall = 0;     // seconds (GNU time's, to the hundredth)
    double cpu = 0;      // user + system seconds, its own and its children's
    double peakMiB = 0;  // peak resident memory
    QByteArray output;   // everything it wrote to standard output
};

// Runs `program` (an absolute path) with `arguments` under GNU time.
// `environment` is merged into this process's own.
inline ProcessCost measureProcess(const QString& program, const QStringList& arguments, double timeout,
                                  const QMap<QString, QString>& environment = {})
{
    ProcessCost cost;
    QTemporaryFile result;
    if (!result.open())
        return cost;
    // -q: no line of its own when the program ends with another status; that
    // status is time's own exit status (128 + the signal when one ended it).
    QStringList launch {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("%e %U %S %M"),
                        QStringLiteral("-o"), result.fileName(),    program};
    launch << arguments;
    const ToolOutcome outcome = ToolRunner::system().execute(gnuTime, launch, timeout, environment);
    cost.output = outcome.output;
    const QList<QByteArray> fields = result.readAll().trimmed().split('\n').last().split(' ');
    if (!outcome.started || outcome.timedOut || !outcome.exitStatus || fields.size() != 4)
        return cost;
    cost.wall = fields[0].toDouble();
    cost.cpu = fields[1].toDouble() + fields[2].toDouble();
    cost.peakMiB = fields[3].toDouble() / 1024.0;
    cost.exitStatus = *outcome.exitStatus;
    cost.ran = cost.exitStatus == 0;
    return cost;
}

// GNU time is there to measure with (scripts/packages.txt lists it).
inline bool haveGnuTime()
{
    if (ToolRunner::isExecutableFile(gnuTime))
        return true;
    std::fprintf(stderr, "%s is missing: install GNU time (scripts/packages.txt lists it)\n", qPrintable(gnuTime));
    return false;
}

} // namespace sprylo::bench
