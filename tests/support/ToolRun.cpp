#include "ToolRun.h"

#include "Platform/ChildProcess.h"

namespace sprylo::test {

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment)
{
    ChildProcess process;
    ChildProcess::Options options;
    options.environment = environment;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::toOutput;
    ToolRun run;
    if (!process.start(program, arguments, options)) {
        run.output = process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        run.output = QString::fromUtf8(process.output()) + QStringLiteral("\n(") + program
            + QStringLiteral(" did not finish within %1 ms)").arg(timeoutMs);
        return run;
    }
    run.output = QString::fromUtf8(process.output());
    run.status = process.exitCode().value_or(-1);
    return run;
}

} // namespace sprylo::test
