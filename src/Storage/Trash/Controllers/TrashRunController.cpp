#include "Storage/Trash/Controllers/TrashRunController.h"

#include "Storage/Trash/Controllers/DiskContentsModel.h"

#include <QTimer>

#include <algorithm>

namespace sprylo {

namespace {
// The least time between two fold-aways, and the most rows one takes away:
// a row costs the lists and the views that follow them a few microseconds,
// several times that on a machine busy with builds, and a batch holds the
// window for all of its rows at once; each batch also costs the lists a
// new layout, whatever its size.
constexpr int foldAwayBatchMs = 250;
constexpr qsizetype foldAwayMostRows = 500;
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
    QSet<ItemUrl> due;
    due.reserve(std::min(m_foldingAway.size(), foldAwayMostRows));
    while (!m_foldingAway.isEmpty() && due.size() < foldAwayMostRows && m_foldingAway.first().second.hasExpired())
        due.insert(m_foldingAway.takeFirst().first);
    m_model.removeFromResults(due);
    // The lists change in batches, at most a few times a second: taking rows
    // out is work for every list and figure that follows them, which a quick
    // move would otherwise do for every item. A batch has so many rows at
    // most; the rest that are due follow in the next turn of the event loop.
    if (m_foldingAway.isEmpty())
        return;
    const bool moreDue = due.size() >= foldAwayMostRows && m_foldingAway.first().second.hasExpired();
    m_foldAway.start(moreDue ? 0 : std::max(foldAwayBatchMs, int(m_foldingAway.first().second.remainingTime())));
}

void TrashRunController::setRun(std::optional<Run> run, std::optional<QList<ItemUrl>> concerned)
{
    if (m_run == run)
        return;
    m_run = std::move(run);
    m_lastConcerned = std::move(concerned);
    Q_EMIT runChanged();
}

bool TrashRunController::lastChangeConcerns(const QList<ItemUrl>& urls) const
{
    if (!m_lastConcerned)
        return true;
    return std::any_of(urls.cbegin(), urls.cend(), [this](const ItemUrl& url) { return m_lastConcerned->contains(url); });
}

std::optional<TrashRunController::Status> TrashRunController::statusIn(const std::optional<Run>& run, const QList<ItemUrl>& urls)
{
    if (!run)
        return std::nullopt;
    // Asked for each row a report of the run concerns: one look at each
    // URL, nothing made. What refilled since is a new find, not the moved item.
    bool concerned = false;
    bool moving = false;
    bool allMoved = true;
    for (const ItemUrl& url : urls) {
        if (!run->queued.contains(url) || run->refilled.contains(url))
            continue;
        concerned = true;
        moving = moving || (run->current && *run->current == url);
        allMoved = allMoved && run->moved.contains(url);
    }
    if (!concerned)
        return std::nullopt;
    if (moving)
        return Status::moving;
    if (allMoved)
        return Status::moved;
    if (run->phase.kind == Run::Phase::Kind::moving)
        return Status::waiting;
    return std::nullopt;
}

TrashRunController::Run TrashRunController::planned(const QList<ReclaimableItem>& items)
{
    Run run;
    // The moved set is made room for once: growing it as the run goes
    // would hash every item moved so far again, each time it doubles.
    run.queued.reserve(items.size());
    run.moved.reserve(items.size());
    run.inTrash.reserve(items.size());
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
    record(QList<TrashService::Event> {event});
}

void TrashRunController::record(const QList<TrashService::Event>& events)
{
    if (!m_run || events.isEmpty())
        return;
    // The report changes the run in place: its sets grow by its items, never
    // copied whole, and it is announced once, naming only its items (and
    // the item that stops showing as the one moving).
    Run& run = *m_run;
    // Each item's key goes on to the lists and the selection that follow the run.
    QList<ItemUrl> concerned;
    QList<ItemUrl> moved;
    if (run.current)
        concerned << *run.current;
    for (const TrashService::Event& event : events) {
        const ItemUrl& url = event.item.url;
        switch (event.kind) {
        case TrashService::Event::Kind::started:
            run.current = url;
            concerned << url;
            break;
        case TrashService::Event::Kind::moved: {
            if (event.startedToo) {
                run.current = url;
                concerned << url;
            }
            const ItemUrl& key = url;
            run.moved.insert(key);
            run.movedBytes += event.bytes;
            if (event.item.listed.isValid())
                run.inTrash.insert(event.item.listed.identity);
            if (concerned.isEmpty() || !(concerned.constLast() == key))
                concerned << key;
            moved << key;
            break;
        }
        case TrashService::Event::Kind::failed:
            ++run.failedCount; // the item stays queued: how it stands does not change
            break;
        }
    }
    announce(concerned);
    if (moved.isEmpty())
        return;
    Q_EMIT itemsMoved(moved);
    // Each row stays a moment, marked as moved, before it folds away.
    const QDeadlineTimer due(m_foldAwayMs);
    for (const ItemUrl& url : std::as_const(moved))
        m_foldingAway.append({url, due});
    if (!m_foldAway.isActive())
        m_foldAway.start(m_foldAwayMs);
}

void TrashRunController::announce(QList<ItemUrl> concerned)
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

void TrashRunController::scanned(const QSet<ItemUrl>& found)
{
    if (!m_run)
        return;
    // Found items are few once a run cleared them: the moved ones among them
    // are looked up one by one, never the whole moved set copied. Each scan
    // tells of what it looks at (the cleanup rules' places, the home
    // folder's large files): what one found again is back on disk whatever
    // the other says.
    QSet<ItemUrl> refilled = m_run->refilled;
    for (const ItemUrl& url : found) {
        if (m_run->moved.contains(url))
            refilled.insert(url);
    }
    if (refilled.size() == m_run->refilled.size())
        return;
    Run run = *m_run;
    run.refilled = std::move(refilled);
    setRun(run);
}

TrashRunController::Emptying TrashRunController::itemsEmptied(const QHash<FileIdentity, TrashService::EmptyResult::Freed>& freed,
                                                              const QSet<FileIdentity>& notSeen)
{
    Emptying emptying;
    if (!m_run || m_run->phase.kind == Run::Phase::Kind::moving)
        return emptying;
    // Changed in place: the run's sets are not copied for what concerns a
    // few of its items.
    Run& run = *m_run;
    bool touched = false;
    for (auto it = freed.cbegin(); it != freed.cend(); ++it) {
        if (!run.inTrash.contains(it.key()))
            continue;
        touched = touched || it->bytes > 0 || it->whole;
        (it->home ? run.emptiedBytes : run.otherDisksEmptiedBytes) += it->bytes;
        if (!it->whole)
            continue;
        run.inTrash.remove(it.key());
        ++(it->home ? emptying.homeGone : emptying.othersGone);
    }
    for (const FileIdentity& identity : notSeen)
        run.inTrash.remove(identity);
    emptying.allGone = run.inTrash.isEmpty();
    // Some of them went and some stay: what the disk gains later is not theirs alone.
    if (!emptying.allGone && touched)
        run.partlyEmptied = true;
    return emptying;
}

void TrashRunController::emptied(uint64_t gainedBytes, uint64_t freeBefore, uint64_t freeAfter, uint64_t otherDisksGainedBytes)
{
    if (!m_run)
        return;
    Run run = *m_run;
    run.phase = {Run::Phase::Kind::emptied, gainedBytes, freeBefore, freeAfter, otherDisksGainedBytes};
    setRun(run);
}

void TrashRunController::dismiss()
{
    if (!isMoving())
        setRun(std::nullopt);
}

} // namespace sprylo
