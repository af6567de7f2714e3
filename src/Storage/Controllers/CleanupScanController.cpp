#include "Storage/Controllers/CleanupScanController.h"

#include "Platform/HomeAccess.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Cleanup/CleanupScan.h"
#include "Storage/Model/StorageModel.h"

#include <memory>
#include <utility>

namespace sprylo {

CleanupScanController::CleanupScanController(StorageModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_work(2, this)
{
    m_work.setReadsOnly(true);
}

void CleanupScanController::scan(std::function<void()> done)
{
    if (m_isScanning) {
        m_rescanQueued = true;
        if (done)
            done();
        return;
    }
    m_isScanning = true;
    Q_EMIT isScanningChanged();
    m_done = std::move(done);
    startToolCleanups();
    runPass();
}

void CleanupScanController::runPass()
{
    m_rescanQueued = false;
    const bool fromModel = std::exchange(m_sizesFromModel, false);
    Q_EMIT passStarting();
    const QList<InUseGuard::OpenApp> apps = m_options.runningApplications ? m_options.runningApplications()
                                                                          : QList<InUseGuard::OpenApp> {};
    const QString home = m_options.home;
    const auto rules = m_options.rules;
    const bool fullAccess = m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
    const QStringList withheld = m_options.withheld ? m_options.withheld() : QStringList {};
    std::shared_ptr<ScannedTree> tree = m_model.sharedTree();
    m_work.each(
        [home, rules, apps, fullAccess, fromModel, withheld, tree, others = m_options.otherTrashes] {
            QList<CleanupRule> all = rules ? rules(home) : CleanupCatalog::rules();
            all.removeIf([fullAccess](const CleanupRule& rule) { return rule.needsFullDiskAccess && !fullAccess; });
            // The cleanup walks prune nothing, so their totals fit the model only when nothing is withheld.
            CleanupScan::Options scan;
            scan.tree = tree.get();
            scan.sizesFromModel = fromModel;
            scan.recordIntoModel = withheld.isEmpty();
            scan.withheld = withheld;
            // The index of what was found is built here too, from the very
            // list that is published, so the two reach the model together.
            PreparedCandidates candidates(CleanupScan::measure(home, all, apps, scan));
            return std::make_pair(std::move(candidates),
                                  TrashService::contents(others ? others() : QStringList {}, tree.get(), withheld));
        },
        [this](std::pair<PreparedCandidates, TrashService::Contents> result) { passDone(std::move(result.first), result.second); });
}

void CleanupScanController::passDone(PreparedCandidates candidates, const TrashService::Contents& trash)
{
    // A request that came during the pass makes it void: what is published
    // always comes from a measurement started after the last request.
    if (m_rescanQueued) {
        runPass();
        return;
    }
    m_model.setCandidates(std::move(candidates));
    Q_EMIT passPublished(trash);
    m_lastScan = m_options.clock->now();
    Q_EMIT lastScanChanged();
    // Whoever listened above may have asked again.
    if (m_rescanQueued) {
        runPass();
        return;
    }
    m_isScanning = false;
    Q_EMIT isScanningChanged();
    if (auto done = std::exchange(m_done, {}))
        done();
}

void CleanupScanController::startToolCleanups()
{
    const auto tools = m_options.toolCleanups;
    m_work.each([tools] { return tools ? tools() : ToolCleanups::scan(); },
                [this](const QList<ToolCleanup>& found) {
                    m_toolCleanups = found;
                    Q_EMIT toolCleanupsChanged();
                });
}

} // namespace sprylo
