#pragma once

#include "Core/BackgroundWork.h"
#include "Core/FileWriteQueue.h"
#include "Storage/Walk/CancellationFlag.h"
#include "Storage/Walk/HomeFolderScanner.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class StorageModel;

// The scan of the home folder for large files and folder sizes, and the
// search for exact copies among the large files that follows it. Results go
// into the storage model; a newer scan, or a cancel, makes every earlier
// scan's and search's results void.
//
// Main thread only; the scan and the search run on its own threads.
class HomeScanController : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString home;
        std::function<bool()> hasFullAccess;                 // default: the platform's answer
        std::function<QHash<QString, QDateTime>()> lastUsed; // default: the desktop's recently used files
        FileWriteQueue* writes = nullptr;                    // the program's own writes, held back while the home is walked
    };

    HomeScanController(StorageModel& model, Options options, QObject* parent = nullptr);
    ~HomeScanController() override;

    const std::optional<HomeFolderScanner::Progress>& progress() const { return m_progress; }
    bool isScanning() const { return m_isScanning; }

    // Starts a scan for files of at least `minimumFileBytes`; the model keeps
    // the previous result until the new one arrives.
    void scan(uint64_t minimumFileBytes);
    void cancel();
    // Something changed since the last scan (a move, an emptying, a put
    // back): the home folder is walked again for the same files, without a
    // word on screen, and its figures replace the last scan's. The copies
    // found are kept, less those no longer listed; no search for copies
    // runs. Nothing without a scan in the model; after a scan or search
    // under way, once it is done.
    void measureAgain();
    bool isMeasuringAgain() const { return m_measuringAgain; }

    bool isBusy() const { return m_work.isBusy(); }
    void waitForDone() { m_work.waitForDone(); }

Q_SIGNALS:
    void progressChanged();
    void isScanningChanged();
    // A scan's result is in the model (its large files, before the search for copies).
    void published();

private:
    void setScanning(bool scanning);
    void setProgress(std::optional<HomeFolderScanner::Progress> progress);
    HomeFolderScanner::Options scanOptions(const std::shared_ptr<CancellationFlag>& flag) const;
    // A measurement asked for while a scan or a search ran.
    void measureAgainIfDue();

    StorageModel& m_model;
    Options m_options;
    std::optional<HomeFolderScanner::Progress> m_progress;
    bool m_isScanning = false;
    std::shared_ptr<CancellationFlag> m_running; // the scan under way
    std::shared_ptr<CancellationFlag> m_latest;  // the last scan that published, while its search runs
    bool m_searching = false;                    // the search for copies of the last scan runs
    bool m_measuringAgain = false;
    bool m_measureAgainDue = false;
    BackgroundWork m_work;
};

} // namespace sprylo
