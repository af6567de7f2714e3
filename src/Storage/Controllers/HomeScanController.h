#pragma once

#include "Core/BackgroundWork.h"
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
    };

    HomeScanController(StorageModel& model, Options options, QObject* parent = nullptr);
    ~HomeScanController() override;

    const std::optional<HomeFolderScanner::Progress>& progress() const { return m_progress; }
    bool isScanning() const { return m_isScanning; }

    // Starts a scan for files of at least `minimumFileBytes`; the model keeps
    // the previous result until the new one arrives.
    void scan(uint64_t minimumFileBytes);
    void cancel();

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

    StorageModel& m_model;
    Options m_options;
    std::optional<HomeFolderScanner::Progress> m_progress;
    bool m_isScanning = false;
    std::shared_ptr<CancellationFlag> m_running; // the scan under way
    std::shared_ptr<CancellationFlag> m_latest;  // the last scan that published, while its search runs
    BackgroundWork m_work;
};

} // namespace sprylo
