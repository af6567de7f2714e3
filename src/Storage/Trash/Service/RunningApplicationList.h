#pragma once

#include "Platform/RunningApps.h"
#include "Storage/Trash/Service/InUseGuard.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace sprylo {

// The user's running applications as one reading at creation and every
// launch and termination since have left them. Reading the list costs
// nothing: the process table is read once, when the list is made, and then
// only followed through the application watcher's events. The cleanup's
// running holders and its in-use checks read it before each move.
//
// Main thread only; `changed` follows every launch and termination, also one
// that changes nothing here.
class RunningApplicationList : public QObject {
    Q_OBJECT
public:
    explicit RunningApplicationList(RunningApps& apps, QObject* parent = nullptr);

    const QList<RunningApp>& applications() const { return m_apps; }
    // The same list as the in-use checks see it.
    QList<InUseGuard::OpenApp> openApps() const { return InUseGuard::fromApplications(m_apps); }

    // Asks each running instance of the application to close, as the user
    // would; none is sent a signal.
    void requestClose(const QString& bundleIdentifier);

Q_SIGNALS:
    void changed();

private:
    void launched(const RunningApp& app);
    void terminated(const RunningApp& app);

    QPointer<RunningApps> m_source;
    QList<RunningApp> m_apps;
};

} // namespace sprylo
