#include "TrashCli.h"

#include "Platform/ChildProcess.h"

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
    ChildProcess p;
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    if (!p.start(QStringLiteral("trash-list"), {}, options) || !p.waitForFinished(30000))
        return std::nullopt;
    return QPair {QString::fromUtf8(p.output()), QString::fromUtf8(p.errors())};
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

bool put(const QString& path)
{
    ChildProcess p;
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    const bool done = p.start(QStringLiteral("trash-put"), {QStringLiteral("--"), path}, options) && p.waitForFinished(30000)
        && p.exitCode() == 0;
    if (!done)
        qWarning("trash-put %s said: %s", qPrintable(path), (p.output() + p.errors()).constData());
    return done;
}

bool restoreFirstIn(const QString& folder)
{
    ChildProcess p;
    ChildProcess::Options options;
    options.workingDirectory = folder;
    options.input = true;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    const bool started = p.start(QStringLiteral("trash-restore"), {}, options);
    p.write("0\n");
    p.closeInput();
    const bool finished = started && p.waitForFinished(30000) && p.exitCode() == 0;
    const QByteArray output = p.output() + p.errors();
    // It exits with 0 also when it found nothing to restore.
    const bool asked = output.contains("What file to restore");
    if (!finished || !asked)
        qWarning("trash-restore in %s said: %s", qPrintable(folder), output.constData());
    return finished && asked;
}

} // namespace sprylo::test::TrashCli
