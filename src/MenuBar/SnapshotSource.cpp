/*
 * Serves the shell's snapshot interface from a MemorySampler it creates and holds; each call goes
 * straight to the sampler, and no snapshot is kept here.
 */
#include "MenuBar/SnapshotSource.h"

#include "Core/MemorySampler.h"
#include "Diagnostics/FootprintHistoryStore.h"

namespace sprylo {

SamplerSnapshotSource::SamplerSnapshotSource(std::shared_ptr<FootprintHistoryStore> footprintHistory, QObject* parent)
    : SnapshotSource(parent)
    , m_sampler(std::make_unique<MemorySampler>(std::move(footprintHistory)))
{
    // Signal joined to signal: listeners hear of a change without knowing the sampler.
    connect(m_sampler.get(), &MemorySampler::snapshotChanged, this, &SnapshotSource::snapshotChanged);
}

SamplerSnapshotSource::~SamplerSnapshotSource() = default;

std::optional<MemorySnapshot> SamplerSnapshotSource::snapshot() const
{
    return m_sampler->snapshot();
}

void SamplerSnapshotSource::setInterfaceVisible(bool visible)
{
    m_sampler->setInterfaceVisible(visible);
}

void SamplerSnapshotSource::start()
{
    m_sampler->start();
}

void SamplerSnapshotSource::stop()
{
    m_sampler->stop();
}

} // namespace sprylo
