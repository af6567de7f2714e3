#include "Storage/Controllers/CleanupScanController.h"

#include "Platform/HomeAccess.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Cleanup/CleanupScan.h"
#include "Storage/Model/StorageModel.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <utility>

namespace sprylo {

CleanupScanController::CleanupScanController(StorageModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_work(2, this)
    , m_cleared(m_options.cleared)
{
    m_work.setReadsOnly(true);
    connect(&m_cleared, &ClearedFolderWatch::changed, this, [this] { scan(); });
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
    Q_EMIT passStarting();
    const QList<InUseGuard::OpenApp> apps = m_options.runningApplications ? m_options.runningApplications()
                                                                          : QList<InUseGuard::OpenApp> {};
    const QString home = m_options.home;
    const auto rules = m_options.rules;
    const bool fullAccess = m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
    m_work.each(
        [home, rules, apps, fullAccess, others = m_options.otherTrashes] {
            QList<CleanupRule> all = rules ? rules(home) : CleanupCatalog::rules();
            all.removeIf([fullAccess](const CleanupRule& rule) { return rule.needsFullDiskAccess && !fullAccess; });
            // The index of what was found is built here too, from the very
            // list that is published, so the two reach the model together.
            PreparedCandidates candidates(CleanupScan::measure(home, all, apps));
            return std::make_pair(std::move(candidates), TrashService::contents(others ? others() : QStringList {}));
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

void CleanupScanController::followCleared(QList<ReclaimableItem> items, QSet<ItemUrl> moved)
{
    if (items.isEmpty() || moved.isEmpty())
        return;
    // No more folders come back than the watch could take beside the ones
    // it follows already, and one to tell that there were more: the main
    // thread's share does not grow with the folders cleared.
    const qsizetype wanted = 2 * m_options.cleared.most + 1;
    m_work.each(
        [items = std::move(items), moved = std::move(moved), wanted] {
            // Each folder once, where it was listed, those that the most
            // space left first.
            QHash<QByteArray, uint64_t> cleared;
            for (const ReclaimableItem& item : items) {
                if (item.listed.isValid() && moved.contains(item.url))
                    cleared[item.listed.folder] += item.bytes;
            }
            QList<QByteArray> folders = cleared.keys();
            const auto first = [&cleared](const QByteArray& a, const QByteArray& b) {
                const uint64_t x = cleared.value(a), y = cleared.value(b);
                return x != y ? x > y : a < b;
            };
            if (folders.size() > wanted) {
                std::partial_sort(folders.begin(), folders.begin() + wanted, folders.end(), first);
                folders.resize(wanted);
            } else {
                std::sort(folders.begin(), folders.end(), first);
            }
            return folders;
        },
        [this](const QList<QByteArray>& folders) { m_cleared.follow(folders); });
}

void CleanupScanController::shownAgain()
{
    if (!m_cleared.leftUnfollowed() || m_isScanning)
        return;
    if (m_lastScan && m_lastScan->msecsTo(m_options.clock->now()) < m_options.lookAgainMs)
        return;
    scan();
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
