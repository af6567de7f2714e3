#include "ToolRun.h"

#include <QProcess>

namespace sprylo::test {

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.output = QString::fromUtf8(process.readAll()) + QStringLiteral("\n(") + program + QStringLiteral(" did not finish: ")
            + process.errorString() + QLatin1Char(')');
        return run;
    }
    run.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}

} // namespace sprylo::test
