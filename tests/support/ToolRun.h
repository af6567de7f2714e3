#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sprylo::test {

// What an outside program said and how it ended.
struct ToolRun {
    // The exit status; -1 when it could not start, crashed or ran past the time-out.
    int status = -1;
    // Standard output and standard error, as they came.
    QString output;

    bool succeeded() const { return status == 0; }
};

// Runs `program` to its end in `environment` (the test's own by default);
// one that outlives the time-out is killed.
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60'000,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace sprylo::test
