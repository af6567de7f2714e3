#include "Storage/Trash/Controllers/TrashController.h"

#include "Impact/ImpactLog.h"
#include "Storage/Trash/Controllers/DiskContentsModel.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>

#include <memory>

namespace sprylo {

TrashController::TrashController(DiskContentsModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
{
}

void TrashController::move(QObject& owner, Move move, TrashService::EventHandler onEvent, TrashService::Completion onFinished)
{
    ++m_runs;
    // The caller's functions are reached only while its owner lives.
    const QPointer<QObject> caller(&owner);
    // The moved items as they were found (the model takes away what its
    // scans counted) and what each held as it moved (what the ledger books).
    auto moved = std::make_shared<QList<ReclaimableItem>>();
    auto movedBytes = std::make_shared<QList<uint64_t>>();
    // How many of them the model was told of, and since when the rest wait.
    struct Told {
        qsizetype count = 0;
        QElapsedTimer since;
    };
    auto told = std::make_shared<Told>();
    told->since.start();
    const auto tellModel = [this, moved, told] {
        if (told->count == moved->size())
            return;
        m_model.itemsLeftDisk(moved->mid(told->count), m_options.withheld ? m_options.withheld() : QStringList {});
        told->count = moved->size();
        told->since.restart();
    };
    const Source source = move.source;
    const auto events = [caller, moved, movedBytes, told, tellModel, onEvent,
                         batchMs = m_options.leftDiskBatchMs](const TrashService::Event& event) {
        if (event.kind == TrashService::Event::Kind::moved) {
            moved->append(event.item);
            movedBytes->append(event.bytes);
        }
        if (caller && onEvent)
            onEvent(event);
        if (event.kind == TrashService::Event::Kind::moved && told->since.elapsed() >= batchMs)
            tellModel();
    };
    const auto finished = [this, caller, moved, movedBytes, source, tellModel, onFinished](const TrashService::Outcome& outcome) {
        --m_runs;
        if (source && m_options.impactLog) {
            // One entry per source, in the order of the sources' names.
            QMap<QString, QPair<ImpactEntry::Source, uint64_t>> bySource;
            for (qsizetype i = 0; i < moved->size(); ++i) {
                const ImpactEntry::Source s = source(moved->at(i).url);
                auto& entry = bySource[ImpactEntry::name(s)];
                entry.first = s;
                entry.second += movedBytes->at(i);
            }
            const QDateTime date = m_options.clock->now();
            for (const auto& [s, bytes] : std::as_const(bySource)) {
                if (bytes > 0)
                    m_options.impactLog->recordMovedToTrash(bytes, s, date);
            }
        }
        tellModel();
        if (caller && onFinished)
            onFinished(outcome);
    };
    TrashService::run(*this, move.items, std::move(move.runningApps), std::move(move.openFiles), events, finished,
                      m_options.mover, m_options.inUse, m_options.stageHook);
}

} // namespace sprylo
