#include "SanitizerReports.h"

#include "Platform/ChildProcess.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace sprylo::test {

SanitizerReports::SanitizerReports()
{
    if (!m_dir.isValid())
        return;
    // The runtimes split options at spaces, commas and colons; a value in
    // double quotes is read whole.
    const QByteArray logPath = "log_path=\"" + QFile::encodeName(m_dir.filePath(QStringLiteral("report"))) + '"';
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const bool set = qEnvironmentVariableIsSet(name);
        const QByteArray options = qgetenv(name);
        m_saved.append({name, set ? std::optional(options) : std::nullopt});
        qputenv(name, options.isEmpty() ? logPath : options + ':' + logPath);
    }
}

SanitizerReports::~SanitizerReports()
{
    for (const auto& [name, options] : m_saved) {
        if (options)
            qputenv(name.constData(), *options);
        else
            qunsetenv(name.constData());
    }
}

QString SanitizerReports::take()
{
    return read(true);
}

QString SanitizerReports::ending(const ChildProcess& program) const
{
    if (!program.hasEnded())
        return QStringLiteral("still running\n") + said(program.errors());
    return ending(program.exitCode(), program.exitSignal(), program.errors());
}

QString SanitizerReports::ending(std::optional<int> status, std::optional<int> signal, const QByteArray& standardError) const
{
    const QString how = status ? QStringLiteral("ended with status %1").arg(*status)
        : signal ? QStringLiteral("ended by signal %1 (%2)").arg(*signal).arg(QString::fromLocal8Bit(strsignal(*signal)))
                 : QStringLiteral("ended, how is unknown");
    return how + QLatin1Char('\n') + said(standardError);
}

QString SanitizerReports::said(const QByteArray& standardError) const
{
    QString text;
    // The end of it: a report comes last.
    if (!standardError.isEmpty())
        text += QStringLiteral("Its standard error:\n") + QString::fromLocal8Bit(standardError.right(16'000)) + QLatin1Char('\n');
    const QString reports = read(false);
    if (!reports.isEmpty())
        text += QStringLiteral("The sanitizers' reports:\n") + reports;
    return text;
}

QString SanitizerReports::read(bool remove) const
{
    QString reports;
    for (const QFileInfo& file : QDir(m_dir.path()).entryInfoList({QStringLiteral("report.*")}, QDir::Files, QDir::Name)) {
        QFile report(file.filePath());
        if (report.open(QIODevice::ReadOnly))
            reports += file.fileName() + QStringLiteral(":\n") + QString::fromLocal8Bit(report.readAll()) + QLatin1Char('\n');
        else
            reports += file.fileName() + QStringLiteral(": could not be read\n");
        if (remove)
            QFile::remove(file.filePath());
    }
    return reports;
}

} // namespace sprylo::test
