/*
 * Names the program's logging categories and keeps a bounded list of its recent warnings and
 * errors. Once install() has run, a Qt message reaches handler(), which offers it to record() and
 * then passes it to the handler set before. Messages can come from several threads, so the list is
 * touched only under g_mutex.
 */
#include "Core/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>

namespace sprylo {

namespace log {

const QLoggingCategory& pressureLogger()
{
    return category("PressureLogger");
}
const QLoggingCategory& pressureNotifier()
{
    return category("PressureNotifier");
}
const QLoggingCategory& footprintHistory()
{
    return category("FootprintHistory");
}
const QLoggingCategory& launchControl()
{
    return category("LaunchControl");
}
const QLoggingCategory& loginItem()
{
    return category("LoginItem");
}
const QLoggingCategory& trash()
{
    return category("Trash");
}
const QLoggingCategory& uninstall()
{
    return category("Uninstall");
}

} // namespace log

namespace {

QMutex g_mutex;
std::deque<RecentLogEntry>& buffer()
{
    // Built on first use, so a message logged while other statics are still being set up finds it
    // ready.
    static std::deque<RecentLogEntry> entries;
    return entries;
}
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    RecentLog::record(type, context.category, message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void RecentLog::install()
{
    // A second installation would return handler() itself as the previous one, and it would then
    // call itself without end.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_previous = qInstallMessageHandler(handler);
}

void RecentLog::record(QtMsgType type, const char* category, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || !category)
        return;
    const QByteArray prefix = QByteArray(log::subsystem) + '.';
    const QByteArray cat(category);
    // The prefix ends in a dot, so a category that merely begins with the same letters is left
    // out.
    if (!cat.startsWith(prefix))
        return;
    QMutexLocker lock(&g_mutex);
    auto& entries = buffer();
    entries.push_back({QDateTime::currentDateTimeUtc(), QString::fromUtf8(cat.mid(prefix.size())), type, message});
    // The 201st entry pushes out the oldest.
    while (entries.size() > size_t(capacity))
        entries.pop_front();
}

QList<RecentLogEntry> RecentLog::entries()
{
    QMutexLocker lock(&g_mutex);
    const auto& entries = buffer();
    return QList<RecentLogEntry>(entries.begin(), entries.end());
}

void RecentLog::clear()
{
    QMutexLocker lock(&g_mutex);
    buffer().clear();
}

} // namespace sprylo
