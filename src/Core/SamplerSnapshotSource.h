#pragma once

#include "Core/MemorySampler.h"
#include "MenuBar/SnapshotSource.h"

#include <memory>

namespace sprylo {

// The memory sampler as the shell's snapshot source: the shell starts,
// stops and shows it, and the sampler feeds the pressure log, the
// notifications and the footprint history behind it.
class SamplerSnapshotSource final : public SnapshotSource {
    Q_OBJECT
public:
    explicit SamplerSnapshotSource(std::unique_ptr<MemorySampler> sampler, QObject* parent = nullptr);
    // This machine, with a footprint history store over the program's file.
    explicit SamplerSnapshotSource(QObject* parent = nullptr);

    std::optional<MemorySnapshot> snapshot() const override { return m_sampler->snapshot(); }
    void setInterfaceVisible(bool visible) override { m_sampler->setInterfaceVisible(visible); }
    void start() override { m_sampler->start(); }
    void stop() override { m_sampler->stop(); }

    MemorySampler& sampler() const { return *m_sampler; }

private:
    std::unique_ptr<MemorySampler> m_sampler;
};

} // namespace sprylo
