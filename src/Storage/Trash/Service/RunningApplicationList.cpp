#include "Storage/Trash/Service/RunningApplicationList.h"

#include <algorithm>

namespace sprylo {

RunningApplicationList::RunningApplicationList(RunningApps& apps, QObject* parent)
    : QObject(parent)
    , m_source(&apps)
{
    // Listening first: what launches while the reading is taken is not missed.
    connect(&apps, &RunningApps::launched, this, &RunningApplicationList::launched);
    connect(&apps, &RunningApps::terminated, this, &RunningApplicationList::terminated);
    m_apps = apps.applications();
}

void RunningApplicationList::launched(const RunningApp& app)
{
    if (std::none_of(m_apps.cbegin(), m_apps.cend(), [&app](const RunningApp& known) { return known.sameInstance(app); }))
        m_apps.append(app);
    Q_EMIT changed();
}

void RunningApplicationList::terminated(const RunningApp& app)
{
    m_apps.removeIf([&app](const RunningApp& known) { return known.sameInstance(app); });
    Q_EMIT changed();
}

void RunningApplicationList::requestClose(const QString& bundleIdentifier)
{
    if (!m_source)
        return;
    for (const RunningApp& running : std::as_const(m_apps)) {
        if (running.bundleIdentifier.value_or(running.linuxId) == bundleIdentifier)
            m_source->requestClose(running);
    }
}

} // namespace sprylo
