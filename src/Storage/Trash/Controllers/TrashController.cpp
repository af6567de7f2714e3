#include "Storage/Trash/Controllers/TrashController.h"

#include "Impact/ImpactLog.h"
#include "Storage/Trash/Controllers/DiskContentsModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace sprylo {

namespace {
// The most moved items that wait to be told to the model.
constexpr qsizetype maxUntold = 1500;
// While a run goes on, the model is told of its items in slices of so
// many, and no more slices follow in one turn of the event loop once this
// long has passed: the rest are told in the next turn.
constexpr qsizetype sliceItems = 250;
constexpr int sliceMs = 8;
} // namespace

TrashController::TrashController(DiskContentsModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
{
}

void TrashController::move(QObject& owner, Move move, TrashService::EventHandler onEvent, TrashService::Completion onFinished)
{
    setRunsUnderWay(m_runs + 1);
    // The caller's functions are reached only while its owner lives.
    const QPointer<QObject> caller(&owner);
    // The moved items the model was not told of yet, as they were found
    // (the model takes away what its scans counted), since when they wait,
    // and what the moved items held as they moved by source (what the ledger
    // books): each report of the run costs what it holds, however long the run.
    struct Moved {
        QList<ReclaimableItem> untold;
        QList<ItemPaths> paths; // the untold items', as the move worked them out
        QElapsedTimer since;
        QHash<int, uint64_t> bytesBySource;
        bool moreDue = false; // the rest of a cut batch is told in the next turn
    };
    auto moved = std::make_shared<Moved>();
    moved->since.start();
    const auto tellModel = [this, moved] {
        if (moved->untold.isEmpty())
            return;
        m_model.itemsMovedToTrash(moved->untold, m_options.withheld ? m_options.withheld() : QStringList {}, moved->paths);
        moved->untold.clear();
        moved->paths.clear();
        moved->since.restart();
    };
    // While the run goes on: slices of the waiting items until a turn's
    // time is up, and the rest in the next turn (the run's end tells
    // whatever still waits at once).
    auto tellSlices = std::make_shared<std::function<void()>>();
    *tellSlices = [this, moved, again = std::weak_ptr<std::function<void()>>(tellSlices)] {
        moved->moreDue = false;
        QElapsedTimer turn;
        turn.start();
        const QStringList withheld = m_options.withheld ? m_options.withheld() : QStringList {};
        while (!moved->untold.isEmpty()) {
            if (turn.elapsed() >= sliceMs) {
                if (const std::shared_ptr<std::function<void()>> rest = again.lock()) {
                    moved->moreDue = true;
                    QTimer::singleShot(0, this, [rest] { (*rest)(); });
                }
                return;
            }
            const qsizetype n = std::min(sliceItems, moved->untold.size());
            const bool pathsGiven = moved->paths.size() == moved->untold.size();
            QList<ReclaimableItem> items(std::make_move_iterator(moved->untold.begin()),
                                         std::make_move_iterator(moved->untold.begin() + n));
            QList<ItemPaths> paths;
            if (pathsGiven)
                paths = QList<ItemPaths>(std::make_move_iterator(moved->paths.begin()),
                                         std::make_move_iterator(moved->paths.begin() + n));
            moved->untold.remove(0, n);
            if (pathsGiven)
                moved->paths.remove(0, n);
            m_model.itemsMovedToTrash(items, withheld, paths);
        }
        moved->since.restart();
    };
    const Source source = move.source;
    const auto events = [caller, moved, source, tellSlices, onEvent, onEvents = move.onEvents,
                         batchMs = m_options.leftDiskBatchMs](QList<TrashService::Event>& batch) {
        if (caller && onEvent) {
            for (const TrashService::Event& event : std::as_const(batch)) {
                // One by one, an item's start comes before its move.
                if (event.startedToo) {
                    TrashService::Event started = event;
                    started.kind = TrashService::Event::Kind::started;
                    started.bytes = 0;
                    started.paths = {};
                    started.startedToo = false;
                    onEvent(started);
                }
                onEvent(event);
            }
        }
        if (caller && onEvents)
            onEvents(batch);
        // The batch is the run's alone once its callers saw it: each moved
        // item and its paths are moved over, not copied and let go again.
        bool anyMoved = false;
        for (TrashService::Event& event : batch) {
            if (event.kind != TrashService::Event::Kind::moved)
                continue;
            anyMoved = true;
            if (source)
                moved->bytesBySource[int(source(event.item.url))] += event.bytes;
            moved->paths.append(event.paths.native.isEmpty() ? ItemPaths::of(event.item.url) : std::move(event.paths));
            moved->untold.append(std::move(event.item));
        }
        // Every so often, or once so many items wait: what telling costs
        // stays the same however quick the run.
        if (anyMoved && !moved->moreDue && (moved->since.elapsed() >= batchMs || moved->untold.size() >= maxUntold))
            (*tellSlices)();
    };
    const auto finished = [this, caller, moved, source, tellModel, onFinished](const TrashService::Outcome& outcome) {
        if (source && m_options.impactLog) {
            // One entry per source, in the order of the sources' names.
            QMap<QString, QPair<ImpactEntry::Source, uint64_t>> bySource;
            for (auto it = moved->bytesBySource.cbegin(); it != moved->bytesBySource.cend(); ++it) {
                const auto s = ImpactEntry::Source(it.key());
                bySource.insert(ImpactEntry::name(s), {s, it.value()});
            }
            const QDateTime date = m_options.clock->now();
            for (const auto& [s, bytes] : std::as_const(bySource)) {
                if (bytes > 0)
                    m_options.impactLog->recordMovedToTrash(bytes, s, date);
            }
        }
        tellModel();
        setRunsUnderWay(m_runs - 1);
        if (caller && onFinished)
            onFinished(outcome);
    };
    TrashService::run(*this, move.items, std::move(move.runningApps), std::move(move.openFiles), events, finished, m_options.inUse);
}

void TrashController::setRunsUnderWay(int runs)
{
    const bool wasMoving = m_runs > 0;
    m_runs = runs;
    if (wasMoving != (m_runs > 0))
        Q_EMIT movingChanged();
}

} // namespace sprylo
