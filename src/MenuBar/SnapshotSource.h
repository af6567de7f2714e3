#pragma once

#include "Core/MemorySnapshot.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace sprylo {

// What the shell needs of memory sampling: the latest snapshot, told on each
// change, and the switch between the visible and the background rhythm.
class SnapshotSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<MemorySnapshot> snapshot() const = 0;
    virtual void setInterfaceVisible(bool visible) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void snapshotChanged();
};

// Reads the host's memory once a second with the probe.
class ProbeSnapshotSource final : public SnapshotSource {
    Q_OBJECT
public:
    explicit ProbeSnapshotSource(QObject* parent = nullptr);
    std::optional<MemorySnapshot> snapshot() const override { return m_snapshot; }
    void setInterfaceVisible(bool visible) override { m_interfaceVisible = visible; }
    bool isInterfaceVisible() const { return m_interfaceVisible; }
    void start() override;
    void stop() override { m_timer.stop(); }

private:
    void refresh();

    QTimer m_timer;
    std::optional<MemorySnapshot> m_snapshot;
    bool m_interfaceVisible = false;
};

} // namespace sprylo
