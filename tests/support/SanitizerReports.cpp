#include "SanitizerReports.h"

#include <QDir>
#include <QFile>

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
    QString reports;
    for (const QFileInfo& file : QDir(m_dir.path()).entryInfoList({QStringLiteral("report.*")}, QDir::Files, QDir::Name)) {
        QFile report(file.filePath());
        if (report.open(QIODevice::ReadOnly))
            reports += file.fileName() + QStringLiteral(":\n") + QString::fromLocal8Bit(report.readAll()) + QLatin1Char('\n');
        else
            reports += file.fileName() + QStringLiteral(": could not be read\n");
        QFile::remove(file.filePath());
    }
    return reports;
}

} // namespace sprylo::test
