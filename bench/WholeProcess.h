#pragma once

#include "Platform/ToolRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryFile>

#include <cmath>
#include <optional>

// Measuring a program as a process of its own: a peer tool, or one of
// Sprylo's modes. The benchmark starts the small launcher beside it
// (measure-process, built with the benchmarks), which forks and execs the
// program and reports its wall time, processor time and peak resident
// memory as the kernel counted them for that process alone. A benchmark
// that forked or spawned the program itself would have its own memory
// counted in the program's peak.
namespace sprylo::bench {

struct ProcessCost {
    bool ran = false;    // it started and exited with status 0
    int exitStatus = -1; // 128 + a signal that ended it; -1: not measured
    double wall = 0;     // seconds, from before the fork to the reaping
    double cpu = 0;      // user + system seconds, its own and its children's
    double peakMiB = 0;  // peak resident memory
    // /usr/bin/time -f %M's account of the same run, when it was asked for.
    std::optional<double> timePeakMiB;
    QByteArray output; // everything it wrote to standard output
};

inline QString launcherPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/measure-process");
}

// Runs `program` (an absolute path) with `arguments` through the launcher.
// `underTime`: the launcher runs /usr/bin/time -f %M, which runs the
// program, for time's own account of the program's peak (the launcher's
// figures are then time's and the program's together). `environment` is
// merged into this process's own.
inline ProcessCost measureProcess(const QString& program, const QStringList& arguments, double timeout, bool underTime = false,
                                  const QMap<QString, QString>& environment = {})
{
    ProcessCost cost;
    QTemporaryFile result, timed;
    if (!result.open() || (underTime && !timed.open()))
        return cost;
    QStringList launch {result.fileName()};
    if (underTime)
        launch << QStringLiteral("/usr/bin/time") << QStringLiteral("-f") << QStringLiteral("%M") << QStringLiteral("-o")
               << timed.fileName();
    launch << program << arguments;
    const ToolOutcome outcome = ToolRunner::system().execute(launcherPath(), launch, timeout, environment);
    cost.output = outcome.output;
    const QList<QByteArray> fields = result.readAll().trimmed().split(' ');
    if (!outcome.started || outcome.timedOut || fields.size() != 5)
        return cost;
    cost.wall = fields[0].toDouble();
    cost.cpu = fields[1].toDouble() + fields[2].toDouble();
    cost.peakMiB = fields[3].toDouble() / 1024.0;
    cost.exitStatus = fields[4].toInt();
    cost.ran = cost.exitStatus == 0;
    if (underTime) {
        // Its last line: a first one says when the program exited with another status.
        bool read = false;
        const double kib = timed.readAll().trimmed().split('\n').last().toDouble(&read);
        if (read)
            cost.timePeakMiB = kib / 1024.0;
    }
    return cost;
}

// /usr/bin/time -f %M's account of a program's peak, against the figure
// measured through the launcher.
struct TimeCheck {
    QList<double> peaksMiB; // time's figures, one a run
    bool agrees = false;    // one of them is within 10 % of the launcher's
};

inline bool withinTenPercent(double peakMiB, double timePeakMiB)
{
    return timePeakMiB > 0 && std::abs(peakMiB - timePeakMiB) <= 0.10 * timePeakMiB;
}

// Checks `peakMiB` against time's figure from a run already made under
// time (`first`), and when they differ, against up to two more runs: the
// peak of a program that works on several threads (gdu's, whose memory
// follows its collector) differs from run to run, while a launcher that
// added memory of its own would differ every time.
inline TimeCheck checkAgainstTime(double peakMiB, std::optional<double> first, const QString& program,
                                  const QStringList& arguments, double timeout, const QMap<QString, QString>& environment = {})
{
    TimeCheck check;
    if (first)
        check.peaksMiB << *first;
    check.agrees = first && withinTenPercent(peakMiB, *first);
    for (int more = 0; more < 2 && !check.agrees; ++more) {
        const std::optional<double> again = measureProcess(program, arguments, timeout, true, environment).timePeakMiB;
        if (again)
            check.peaksMiB << *again;
        check.agrees = again && withinTenPercent(peakMiB, *again);
    }
    return check;
}

// "12.3 MiB", or each of time's figures when it took more than one run.
inline QString timeFigures(const TimeCheck& check)
{
    QStringList figures;
    for (double peak : check.peaksMiB)
        figures << QString::number(peak, 'f', 1);
    return (figures.isEmpty() ? QStringLiteral("none") : figures.join(QStringLiteral(", ")) + QStringLiteral(" MiB"))
        + (check.agrees ? QString() : QStringLiteral(", NOT WITHIN 10 %"));
}

} // namespace sprylo::bench
