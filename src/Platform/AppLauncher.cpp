#include "Platform/AppLauncher.h"

#include "Platform/ChildProcess.h"
#include "Platform/SystemdManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sprylo {

AppLauncher::AppLauncher()
    : AppLauncher(Options())
{
}

AppLauncher::AppLauncher(Options options)
    : m_options(std::move(options))
{
}

std::optional<QStringList> AppLauncher::command(const DesktopEntry& entry, const QString& locale)
{
    if (!entry.isApplication())
        return std::nullopt;
    auto args = entry.execArguments({}, locale);
    if (!args || args->isEmpty())
        return std::nullopt;
    QString& program = (*args)[0];
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable() || QFileInfo(program).isDir())
        return std::nullopt;
    return args;
}

QString AppLauncher::scopeName(const QString& desktopId, int64_t pid)
{
    QString escaped;
    const QByteArray bytes = desktopId.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
            || (c == '.' && i > 0);
        if (plain)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x%1").arg(uint(uint8_t(c)), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("app-sprylo-%1-%2.scope").arg(escaped).arg(pid);
}

std::optional<int64_t> AppLauncher::launch(const QString& entryPath) const
{
    const auto entry = DesktopEntry::load(entryPath);
    if (!entry)
        return std::nullopt;
    const auto args = command(*entry, DesktopEntry::messagesLocale());
    if (!args)
        return std::nullopt;
    // A session of its own, its standard streams on /dev/null: it belongs to
    // the desktop, not to this program.
    ChildProcess::Options options;
    const QString folder = entry->string(QStringLiteral("Path")).value_or(QString());
    options.workingDirectory = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    const auto pid = ChildProcess::startDetached(args->first(), args->mid(1), options);
    if (!pid || *pid <= 0)
        return std::nullopt;
    if (m_options.ownScope)
        moveToScope(entry->id.isEmpty() ? QFileInfo(entryPath).completeBaseName() : entry->id, *pid);
    return pid;
}

void AppLauncher::moveToScope(const QString& desktopId, int64_t pid) const
{
    const SystemdManager manager(m_options.bus ? *m_options.bus : QDBusConnection::sessionBus());
    manager.startTransientScope(scopeName(desktopId, pid), uint32_t(pid));
}

} // namespace sprylo
