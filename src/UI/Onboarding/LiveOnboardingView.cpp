#include "UI/Onboarding/LiveOnboardingView.h"

#include "Memory/MemorySampler.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "UI/DesignSystem/Spacing.h"

#include <QVBoxLayout>

#include <limits>

namespace sprylo {

LiveOnboardingView::LiveOnboardingView(MemorySampler& sampler, StorageEngine& storage, OnboardingView::Step startingAt,
                                       OnboardingView::Access access, QWidget* parent)
    : QWidget(parent)
    , m_sampler(sampler)
    , m_storage(storage)
    , m_folders(storage.folders())
    , m_view(new OnboardingView(startingAt, look(), std::move(access), this))
{
    setFixedSize(m_view->size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->addWidget(m_view);

    connect(m_view, &OnboardingView::stepChanged, this, &LiveOnboardingView::stepChanged);
    connect(m_view, &OnboardingView::finished, this, &LiveOnboardingView::finished);
    connect(m_view, &OnboardingView::accessGranted, this, &LiveOnboardingView::refresh);

    for (auto changed : {&MemorySampler::snapshotChanged, &MemorySampler::topProcessesChanged})
        connect(&m_sampler, changed, this, &LiveOnboardingView::updateLook);
    connect(&m_storage, &StorageEngine::volumeChanged, this, &LiveOnboardingView::updateLook);
    connect(&m_storage.cleanupScan(), &CleanupScanController::lastScanChanged, this, &LiveOnboardingView::updateLook);
    connect(&m_storage.model(), &StorageModel::candidatesChanged, this, &LiveOnboardingView::updateLook);
    connect(&m_storage.cleanupSelection(), &CleanupSelection::runningHoldersChanged, this, &LiveOnboardingView::updateLook);
    connect(&m_storage.cleanupSelection(), &CleanupSelection::cacheTotalsChanged, this, &LiveOnboardingView::updateLook);
    connect(&m_folders, &FolderExplorer::homeMapChanged, this, &LiveOnboardingView::updateLook);
}

FirstLook LiveOnboardingView::look() const
{
    FirstLook look;
    if (const std::optional<MemorySnapshot>& snapshot = m_sampler.snapshot()) {
        FirstLook::Memory memory;
        memory.level = snapshot->pressureLevel;
        memory.percent = snapshot->pressurePercent;
        if (!m_sampler.topProcesses().isEmpty()) {
            const ProcessGroup& top = m_sampler.topProcesses().first();
            memory.topApp = top.name;
            memory.topAppBytes = top.footprintBytes;
        }
        look.memory = memory;
    }
    // Only a scan finished since launch answers how much can be cleared.
    if (m_storage.cleanupScan().lastScan())
        look.clearableCacheBytes = m_storage.cleanupSelection().cachesTickedByDefaultBytes();
    look.volume = m_storage.volume();
    if (const auto& map = m_folders.homeMap()) {
        uint64_t bytes = 0;
        for (const FolderExplorer::Item& item : map->items) {
            const uint64_t add = item.bytes.value_or(0);
            bytes = add > std::numeric_limits<uint64_t>::max() - bytes ? std::numeric_limits<uint64_t>::max() : bytes + add;
        }
        look.visibleHomeBytes = bytes;
    }
    return look;
}

void LiveOnboardingView::updateLook()
{
    m_view->setLook(look());
}

void LiveOnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_hasRefreshed) {
        m_hasRefreshed = true;
        refresh();
    }
}

void LiveOnboardingView::refresh()
{
    ++m_refreshes;
    m_storage.setVolume(VolumeCapacity::startupVolume());
    m_folders.load(); // returns at once; the measuring runs in the background
    m_storage.scanCleanupCandidates();
}

} // namespace sprylo
