#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/FileWriteQueue.h"
#include "Core/VolumeCapacity.h"
#include "Storage/Breakdown/AITools.h"
#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "Storage/Breakdown/DiskTrend.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class DiskHistoryStore;
class StorageModel;

// What fills the disk, measured by kind, with the AI tools' data beside it,
// kept in the storage model and its cache file, and the day's snapshot with
// the trend and forecast built from the history.
//
// Main thread only; the measurements run on its own threads.
class BreakdownController : public QObject {
    Q_OBJECT
public:
    struct Progress {
        QList<DiskBreakdown::Category> measured; // in the order they finished
        QList<DiskBreakdown::Kind> planned;      // plan order
        QList<DiskBreakdown::Kind> pending() const;
        bool operator==(const Progress&) const = default;
    };

    struct Options {
        QString home;
        std::function<bool()> hasFullAccess; // default: the platform's answer
        std::function<QList<AIToolUsage>(const QString& home)> aiTools;
        DiskBreakdownScanner::Sources sources;
        QString cacheFile;
        FileWriteQueue* writes = nullptr; // where the cache is written; none: at once
        const Clock* clock = nullptr;     // required: what a measurement is dated by
    };

    BreakdownController(StorageModel& model, Options options, QObject* parent = nullptr);

    bool isMeasuring() const { return m_isMeasuring; }
    const std::optional<Progress>& progress() const { return m_progress; }
    const QList<AIToolUsage>& aiTools() const { return m_aiTools; }
    const std::optional<DiskTrend>& trend() const { return m_trend; }
    void setTrend(std::optional<DiskTrend> trend);

    // Measures the disk of the given capacity and records the result in
    // `history`; a request while one runs is dropped (`done` is called at once).
    void measure(const VolumeCapacity& volume, std::shared_ptr<DiskHistoryStore> history, std::function<void()> done = {});

    // The trend from the stored history alone: every snapshot but the last,
    // the last as current. None with no history or no volume.
    static std::optional<DiskTrend> savedTrend(DiskHistoryStore& history, const std::optional<VolumeCapacity>& volume);

    bool isBusy() const { return m_work.isBusy(); }
    void waitForDone() { m_work.waitForDone(); }

Q_SIGNALS:
    void isMeasuringChanged();
    void progressChanged();
    void aiToolsChanged();
    void trendChanged();

private:
    void record(const DiskBreakdown& breakdown, const std::shared_ptr<DiskHistoryStore>& history);
    bool hasFullAccess() const;

    StorageModel& m_model;
    Options m_options;
    bool m_isMeasuring = false;
    std::optional<Progress> m_progress;
    QList<AIToolUsage> m_aiTools;
    std::optional<DiskTrend> m_trend;
    BackgroundWork m_work;
};

} // namespace sprylo
