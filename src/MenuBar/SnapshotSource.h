#pragma once

#include "Core/MemorySnapshot.h"

#include <QObject>

#include <memory>
#include <optional>

namespace sprylo {

class FootprintHistoryStore;
class MemorySampler;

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
    // The real sampler behind it, when there is one.
    virtual MemorySampler* memorySampler() { return nullptr; }

Q_SIGNALS:
    void snapshotChanged();
};

// The program's memory sampler as the shell's snapshot source.
class SamplerSnapshotSource final : public SnapshotSource {
    Q_OBJECT
public:
    explicit SamplerSnapshotSource(std::shared_ptr<FootprintHistoryStore> footprintHistory, QObject* parent = nullptr);
    ~SamplerSnapshotSource() override;
    std::optional<MemorySnapshot> snapshot() const override;
    void setInterfaceVisible(bool visible) override;
    void start() override;
    void stop() override;
    MemorySampler* memorySampler() override { return m_sampler.get(); }

private:
    std::unique_ptr<MemorySampler> m_sampler;
};

} // namespace sprylo
