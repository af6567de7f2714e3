#pragma once

#include "Core/MemorySnapshot.h"

#include <QObject>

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

} // namespace sprylo
