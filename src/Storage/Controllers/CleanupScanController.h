#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupRule.h"
#include "Storage/Cleanup/ToolCleanups.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/TrashService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

class PreparedCandidates;
class StorageModel;

// The cleanup scan: every rule of the catalogue measured over the home
// folder, the rules that found enough published into the storage model as
// its candidates, with a reading of the Trash taken by the same pass. A scan
// asked for while one runs makes the running pass void and one more pass
// follow, however many requests came; each scan also asks the developer
// tools for their own cleanups once.
//
// Main thread only; the passes and the tools' look run on its own threads
// and publish back here.
class CleanupScanController : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString home;
        std::function<QList<CleanupRule>(const QString& home)> rules; // default: the built-in rules
        std::function<QList<ToolCleanup>()> toolCleanups;             // default: the tools on this computer
        std::function<bool()> hasFullAccess;                          // default: the platform's answer
        // The withheld set the model's folder totals hold under (empty: nothing withheld).
        std::function<QStringList()> withheld;
        // Read on the main thread at the start of each pass; cheap.
        std::function<QList<InUseGuard::OpenApp>()> runningApplications;
        // The other file systems' Trash folders, measured with the home
        // Trash off the main thread; none: the home Trash only.
        std::function<QStringList()> otherTrashes;
        const Clock* clock = nullptr; // required: what a scan is dated by
    };

    CleanupScanController(StorageModel& model, Options options, QObject* parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    const std::optional<QDateTime>& lastScan() const { return m_lastScan; }
    const QList<ToolCleanup>& toolCleanups() const { return m_toolCleanups; }

    // Scans; a call during a scan asks for one more pass and returns at
    // once (`done` then runs at once). Otherwise `done` runs when the last
    // pass of this scan has published.
    void scan(std::function<void()> done = {});
    // The next pass takes the sizes of folders the model knows from it
    // (after a move or an emptying, which kept the model true).
    void sizesFromModelNextPass() { m_sizesFromModel = true; }

    bool isBusy() const { return m_work.isBusy(); }
    void waitForDone() { m_work.waitForDone(); }

Q_SIGNALS:
    void isScanningChanged();
    void lastScanChanged();
    void toolCleanupsChanged();
    // A pass begins (before the running applications are read).
    void passStarting();
    // A pass published its candidates into the model; `trash` is what the
    // same pass read of the Trash. Emitted before `lastScanChanged`.
    void passPublished(const TrashService::Contents& trash);

private:
    void runPass();
    void passDone(PreparedCandidates candidates, const TrashService::Contents& trash);
    void startToolCleanups();

    StorageModel& m_model;
    Options m_options;
    bool m_isScanning = false;
    bool m_rescanQueued = false;
    bool m_sizesFromModel = false;
    std::optional<QDateTime> m_lastScan;
    QList<ToolCleanup> m_toolCleanups;
    std::function<void()> m_done;
    BackgroundWork m_work;
};

} // namespace sprylo
