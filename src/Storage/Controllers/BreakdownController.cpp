/*
 * Runs one disk measurement at a time and turns its result into a breakdown in the model, a cache
 * file, a history record and a trend. A measurement starts three jobs on worker threads: the owner
 * index, the AI tools and the disk scan. The last two each leave their result in a shared slot,
 * and whichever ends second publishes both on the main thread. While the scan runs, finished
 * categories are posted back one by one to feed the progress.
 */
#include "Storage/Controllers/BreakdownController.h"

#include "Core/DiskSpaceRule.h"
#include "Core/FileWriteQueue.h"
#include "Platform/HomeAccess.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Breakdown/DiskSnapshot.h"
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Model/StorageModel.h"

#include <algorithm>
#include <memory>

namespace sprylo {

// Compares by kind alone and keeps plan order: with A, B, C planned and B measured, it gives A, C.
// A category measured outside the plan changes nothing here.
QList<DiskBreakdown::Kind> BreakdownController::Progress::pending() const
{
    QList<DiskBreakdown::Kind> left;
    for (DiskBreakdown::Kind kind : planned) {
        if (std::none_of(measured.cbegin(), measured.cend(), [kind](const DiskBreakdown::Category& c) { return c.kind == kind; }))
            left.append(kind);
    }
    return left;
}

BreakdownController::BreakdownController(StorageModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_work(3, this)
{
    m_work.setReadsOnly(true);
}

bool BreakdownController::hasFullAccess() const
{
    return m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
}

void BreakdownController::setTrend(std::optional<DiskTrend> trend)
{
    m_trend = std::move(trend);
    Q_EMIT trendChanged();
}

std::optional<DiskTrend> BreakdownController::savedTrend(DiskHistoryStore& history, const std::optional<VolumeCapacity>& volume)
{
    QList<DiskSnapshot> snapshots = history.snapshots();
    // The empty check must come before takeLast, which needs at least one entry. With a single
    // snapshot, the trend is built from an empty past and that snapshot as current.
    if (snapshots.isEmpty() || !volume)
        return std::nullopt;
    const DiskSnapshot current = snapshots.takeLast();
    return DiskTrend::build(snapshots, current, DiskSpaceRule::neededFreeBytes(volume->totalBytes));
}

void BreakdownController::record(const DiskBreakdown& breakdown, const std::shared_ptr<DiskHistoryStore>& history)
{
    const DiskSnapshot snapshot(breakdown);
    // Read before the write below, so the new snapshot is not also among the earlier ones, whether
    // it is written at once or queued. The trend therefore need not wait for the disk.
    const QList<DiskSnapshot> before = history->snapshots();
    // The record is written where the cache is: waiting for the disk (a
    // build beside it can make that tens of milliseconds) is not the
    // window's to do. The store locks its file around each record, and the
    // write holds the store until it is done.
    if (m_options.writes)
        m_options.writes->write(history->filePath(), [history, snapshot] { history->record(snapshot); });
    else
        history->record(snapshot);
    setTrend(DiskTrend::build(before, snapshot, DiskSpaceRule::neededFreeBytes(breakdown.volume.totalBytes)));
}

void BreakdownController::measure(const VolumeCapacity& volume, std::shared_ptr<DiskHistoryStore> history,
                                  std::function<void()> done)
{
    if (m_isMeasuring) {
        if (done)
            done();
        return;
    }
    m_isMeasuring = true;
    Q_EMIT isMeasuringChanged();
    const QString home = m_options.home;
    Progress progress;
    for (const DiskBreakdownScanner::PlanEntry& entry :
         DiskBreakdownScanner::plan(home, hasFullAccess(), m_options.sources.systemRoot))
        progress.planned.append(entry.kind);
    m_progress = progress;
    Q_EMIT progressChanged();

    const auto fullAccess = m_options.hasFullAccess;
    const auto sources = m_options.sources;
    const auto aiTools = m_options.aiTools;
    // Taken once, before the work starts, so the breakdown is dated by the start of the
    // measurement and not by its end.
    const QDateTime measuredAt = m_options.clock->now();
    const BackgroundWork::Relay relay = m_work.relay();
    // The owner index first, so item impacts name today's applications; the
    // AI-tool data beside the disk.
    m_work.each([] { AppOwnerIndex::setShared(AppOwnerIndex::scan(AppOwnerIndex::appFolders())); }, [] {});
    // Empty optionals mean "not finished yet", which keeps a finished but empty tool list distinct
    // from one still awaited. Both callbacks hold copies of the pointers, so the slots outlive
    // this call.
    auto tools = std::make_shared<std::optional<QList<AIToolUsage>>>();
    auto measured = std::make_shared<std::optional<DiskBreakdown>>();
    auto both = [this, tools, measured, history = std::move(history), done] {
        // Runs after each of the two jobs: the first call finds one slot empty and leaves, the
        // second goes on. The owner index is not waited for here.
        if (!*tools || !*measured)
            return;
        m_model.setBreakdown(**measured);
        DiskBreakdownCache::saveIn(m_options.writes, **measured, m_options.cacheFile);
        m_aiTools = **tools;
        Q_EMIT aiToolsChanged();
        record(**measured, history);
        m_isMeasuring = false;
        Q_EMIT isMeasuringChanged();
        m_progress.reset();
        Q_EMIT progressChanged();
        // Called last, when the measuring flag and the progress are already cleared, so the
        // callback may start a new measurement without being turned away.
        if (done)
            done();
    };
    m_work.each([home, aiTools] { return aiTools ? aiTools(home) : AITools::measure(home); },
                [tools, both](const QList<AIToolUsage>& found) {
                    *tools = found;
                    both();
                });
    m_work.each(
        [home, volume, fullAccess, sources, measuredAt, relay, this] {
            const bool granted = fullAccess ? fullAccess() : HomeAccess::isGranted();
            // Each finished category is shown on the main thread, while this controller lives.
            return DiskBreakdownScanner::scan(
                home, volume, granted, measuredAt,
                [relay, this](const DiskBreakdown::Category& category) {
                    relay.post([this, category] {
                        // The progress is empty once a measurement has been published, so a
                        // category that arrives later is dropped.
                        if (!m_progress)
                            return;
                        m_progress->measured.append(category);
                        Q_EMIT progressChanged();
                    });
                },
                sources);
        },
        [measured, both](const DiskBreakdown& breakdown) {
            *measured = breakdown;
            both();
        });
}

} // namespace sprylo
