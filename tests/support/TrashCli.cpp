#include "TrashCli.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace sprylo::test::TrashCli {

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("trash-restore")).isEmpty();
}

QStringList listedPaths()
{
    QProcess p;
    p.start(QStringLiteral("trash-list"), {});
    if (!p.waitForFinished(30000))
        return {};
    QStringList paths;
    // "2026-12-12 13:35:13 /original/path"
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$"));
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        if (m.hasMatch())
            paths << m.captured(1);
    }
    paths.sort();
    return paths;
}

bool restoreFirstIn(const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("trash-restore"), {});
    p.write("0\n");
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace sprylo::test::TrashCli
