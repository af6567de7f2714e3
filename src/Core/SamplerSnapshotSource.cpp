/*
 * Owns a memory sampler and passes its change signal on as its own; the shorter constructor
 * supplies a sampler with a new history store.
 */
#include "Core/SamplerSnapshotSource.h"

#include "Diagnostics/FootprintHistoryStore.h"

namespace sprylo {

SamplerSnapshotSource::SamplerSnapshotSource(std::unique_ptr<MemorySampler> sampler, QObject* parent)
    : SnapshotSource(parent)
    , m_sampler(std::move(sampler))
{
    // The parameter is null after the move, so the member is used.
    connect(m_sampler.get(), &MemorySampler::snapshotChanged, this, &SnapshotSource::snapshotChanged);
}

SamplerSnapshotSource::SamplerSnapshotSource(QObject* parent)
    : SamplerSnapshotSource(std::make_unique<MemorySampler>(std::make_shared<FootprintHistoryStore>()), parent)
{
}

} // namespace sprylo
