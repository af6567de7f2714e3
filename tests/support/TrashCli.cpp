#include "TrashCli.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace sprylo::test::TrashCli {

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("trash-restore")).isEmpty();
}

namespace {

// trash-list's output and its complaints; none when it did not finish.
std::optional<QPair<QString, QString>> trashList()
{
    QProcess p;
    p.start(QStringLiteral("trash-list"), {});
    if (!p.waitForFinished(30000))
        return std::nullopt;
    return QPair {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

QStringList listedPaths(const QString& root)
{
    const auto listed = trashList();
    if (!listed)
        return {};
    QStringList paths;
    // "2026-12-12 13:35:13 /original/path"
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$"));
    for (const QString& l : listed->first.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(1).startsWith(root + QLatin1Char('/')))
            paths << m.captured(1);
    }
    paths.sort();
    return paths;
}

QStringList complaints(const QString& root)
{
    const auto listed = trashList();
    if (!listed)
        return {QStringLiteral("trash-list did not finish")};
    QStringList lines;
    for (const QString& l : listed->second.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (l.contains(root + QLatin1Char('/')))
            lines << l;
    }
    return lines;
}

bool restoreFirstIn(const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("trash-restore"), {});
    p.write("0\n");
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QByteArray output = p.readAllStandardOutput() + p.readAllStandardError();
    // It exits with 0 also when it found nothing to restore.
    const bool asked = output.contains("What file to restore");
    if (!finished || !asked)
        qWarning("trash-restore in %s said: %s", qPrintable(folder), output.constData());
    return finished && asked;
}

} // namespace sprylo::test::TrashCli
