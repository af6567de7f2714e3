#include "MenuBar/SnapshotSource.h"

#include "Core/HostMemoryProbe.h"

namespace sprylo {

ProbeSnapshotSource::ProbeSnapshotSource(QObject* parent)
    : SnapshotSource(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ProbeSnapshotSource::refresh);
}

void ProbeSnapshotSource::start()
{
    refresh();
    m_timer.start();
}

void ProbeSnapshotSource::refresh()
{
    auto snapshot = HostMemoryProbe::capture();
    if (!snapshot)
        return; // an unreadable reading leaves the last one standing
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

} // namespace sprylo
