#include "Browsers/ProcessArguments.h"

namespace sprylo::ProcessArguments {

std::optional<QStringList> read(int32_t pid, const ProcessTable& table)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QStringList> arguments = table.commandLine(pid);
    if (!arguments || arguments->isEmpty())
        return std::nullopt;
    return unrewritten(*arguments);
}

QStringList unrewritten(const QStringList& kernelArguments)
{
    if (kernelArguments.isEmpty())
        return {};
    // A rewritten title: one string holding the program and its options,
    // followed by nothing but the NUL padding of the old argument area.
    for (qsizetype i = 1; i < kernelArguments.size(); ++i) {
        if (!kernelArguments.at(i).isEmpty())
            return kernelArguments;
    }
    if (!kernelArguments.first().contains(QLatin1String(" -")))
        return kernelArguments;
    return kernelArguments.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace sprylo::ProcessArguments
