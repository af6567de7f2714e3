#pragma once

#include "Platform/LogCategory.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QString>

namespace sprylo {

// One logging category per service, all below "com.meridelkasto.sprylo".
// Use: qCWarning(sprylo::log::trash()) << ...
namespace log {

const QLoggingCategory& pressureLogger();
const QLoggingCategory& pressureNotifier();
const QLoggingCategory& footprintHistory();
const QLoggingCategory& launchControl();
const QLoggingCategory& loginItem();
const QLoggingCategory& trash();
const QLoggingCategory& uninstall();

} // namespace log

struct RecentLogEntry {
    QDateTime date;
    QString category; // the service part only ("Trash")
    QtMsgType type = QtWarningMsg;
    QString message;
};

// The program's own recent warnings and errors, kept in memory so the support
// report can include them. Fed by the message handler that install() sets.
class RecentLog {
public:
    static constexpr int capacity = 200;

    static void install();
    static void record(QtMsgType type, const char* category, const QString& message);
    static QList<RecentLogEntry> entries(); // oldest first
    static void clear();
};

} // namespace sprylo
