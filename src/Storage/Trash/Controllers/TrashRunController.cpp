#include "Storage/Trash/Controllers/TrashRunController.h"

#include "Storage/Trash/Controllers/DiskContentsModel.h"

#include <QTimer>

#include <algorithm>

namespace sprylo {

namespace {
// The least time between two fold-aways.
constexpr int foldAwayBatchMs = 250;
} // namespace

TrashRunController::TrashRunController(DiskContentsModel& model, int foldAwayMs, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_foldAwayMs(foldAwayMs)
{
    m_foldAway.setSingleShot(true);
    m_foldAway.setTimerType(Qt::PreciseTimer);
    connect(&m_foldAway, &QTimer::timeout, this, &TrashRunController::foldAway);
}

void TrashRunController::foldAway()
{
    // Every row whose moment is up leaves the lists in one removal.
    QSet<QUrl> due;
    while (!m_foldingAway.isEmpty() && m_foldingAway.first().second.hasExpired())
        due.insert(m_foldingAway.takeFirst().first);
    m_model.removeFromResults(due);
    // The lists change in batches, at most a few times a second: taking rows
    // out is work for every list and figure that follows them, which a quick
    // move would otherwise do for every item.
    if (!m_foldingAway.isEmpty())
        m_foldAway.start(std::max(foldAwayBatchMs, int(m_foldingAway.first().second.remainingTime())));
}

void TrashRunController::setRun(std::optional<Run> run, std::optional<QList<QUrl>> concerned)
{
    if (m_run == run)
        return;
    m_run = std::move(run);
    m_lastConcerned = std::move(concerned);
    Q_EMIT runChanged();
}

bool TrashRunController::lastChangeConcerns(const QList<QUrl>& urls) const
{
    if (!m_lastConcerned)
        return true;
    return std::any_of(urls.cbegin(), urls.cend(), [this](const QUrl& url) { return m_lastConcerned->contains(url); });
}

std::optional<TrashRunController::Status> TrashRunController::statusIn(const std::optional<Run>& run, const QList<QUrl>& urls)
{
    if (!run)
        return std::nullopt;
    // What refilled since is a new find, not the moved item.
    QList<QUrl> relevant;
    for (const QUrl& url : urls) {
        if (run->queued.contains(url) && !run->refilled.contains(url))
            relevant.append(url);
    }
    if (relevant.isEmpty())
        return std::nullopt;
    if (run->current && relevant.contains(*run->current))
        return Status::moving;
    if (std::all_of(relevant.cbegin(), relevant.cend(), [&run](const QUrl& url) { return run->moved.contains(url); }))
        return Status::moved;
    if (run->phase.kind == Run::Phase::Kind::moving)
        return Status::waiting;
    return std::nullopt;
}

TrashRunController::Run TrashRunController::planned(const QList<ReclaimableItem>& items)
{
    Run run;
    run.queued.reserve(items.size());
    for (const ReclaimableItem& item : items) {
        run.queued.insert(item.url);
        run.totalBytes += item.bytes;
    }
    return run;
}

void TrashRunController::begin(const QList<ReclaimableItem>& items)
{
    begin(planned(items));
}

void TrashRunController::begin(Run run)
{
    // A new run is always news: weighing it against the last one would
    // compare their item sets whole.
    m_run = std::move(run);
    m_lastConcerned.reset();
    Q_EMIT runChanged();
}

void TrashRunController::record(const TrashService::Event& event)
{
    if (!m_run)
        return;
    // A step changes the run in place: its sets grow by one item, never copied whole.
    Run& run = *m_run;
    switch (event.kind) {
    case TrashService::Event::Kind::started: {
        // The item before it stops showing as the one moving.
        QList<QUrl> concerned {event.item.url};
        if (run.current)
            concerned << *run.current;
        run.current = event.item.url;
        announce(concerned);
        break;
    }
    case TrashService::Event::Kind::moved: {
        run.moved.insert(event.item.url);
        run.movedBytes += event.bytes;
        announce(QList<QUrl> {event.item.url});
        Q_EMIT itemMoved(event.item.url);
        // The row stays a moment, marked as moved, before it folds away.
        m_foldingAway.append({event.item.url, QDeadlineTimer(m_foldAwayMs)});
        if (!m_foldAway.isActive())
            m_foldAway.start(m_foldAwayMs);
        break;
    }
    case TrashService::Event::Kind::failed:
        ++run.failedCount; // the item stays queued: how it stands does not change
        announce(QList<QUrl> {});
        break;
    }
}

void TrashRunController::announce(QList<QUrl> concerned)
{
    m_lastConcerned = std::move(concerned);
    Q_EMIT runChanged();
}

void TrashRunController::finish(const TrashService::Outcome& outcome)
{
    if (!m_run)
        return;
    Run run = *m_run;
    run.current.reset();
    run.canPutBack = outcome.canPutBack;
    run.phase = {Run::Phase::Kind::moved, 0, 0, 0};
    setRun(run);
}

void TrashRunController::scanned(const QSet<QUrl>& found)
{
    if (!m_run)
        return;
    Run run = *m_run;
    run.refilled = run.moved & found;
    setRun(run);
}

void TrashRunController::emptied(uint64_t gainedBytes, uint64_t freeBefore, uint64_t freeAfter)
{
    if (!m_run)
        return;
    Run run = *m_run;
    run.phase = {Run::Phase::Kind::emptied, gainedBytes, freeBefore, freeAfter};
    setRun(run);
}

void TrashRunController::dismiss()
{
    if (!isMoving())
        setRun(std::nullopt);
}

} // namespace sprylo
