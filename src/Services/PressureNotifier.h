#pragma once

#include "Core/Clock.h"
#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Core/VolumeCapacity.h"
#include "Platform/NotificationCenter.h"
#include "Services/DiskAlert.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace sprylo {

class Preferences;

// Sees every memory snapshot: notifies when pressure newly becomes critical
// (at most every 300 s), and checks the startup disk at most every 600 s,
// notifying of a nearly full disk at most once a day. Main thread only.
class PressureNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pressureIntervalSeconds = 300;
    static constexpr qint64 diskCheckIntervalSeconds = 600;
    static constexpr qint64 diskAlertIntervalSeconds = 86'400;

    // Answers how many bytes of caches could be cleared now, by calling the
    // completion on the main thread (absent when unknown).
    using CacheBytesProvider = std::function<void(std::function<void(std::optional<uint64_t>)> completion)>;

    PressureNotifier(Preferences& preferences, NotificationCenter& center, const Clock& clock, QObject* parent = nullptr);

    void evaluate(const MemorySnapshot& snapshot, const std::optional<ProcessGroup>& topProcess);

    void setClearableCacheBytes(CacheBytesProvider provider) { m_clearableCacheBytes = std::move(provider); }
    void setVolumeCapacity(std::function<std::optional<VolumeCapacity>()> source) { m_volumeCapacity = std::move(source); }

    // Asks for permission to notify when any notifying setting is on.
    static void requestPermissionIfAlertsAreOn(Preferences& preferences, NotificationCenter& center);

    static NotificationContent memoryAlert(const std::optional<ProcessGroup>& topProcess, uint64_t swapUsed);
    static NotificationContent diskAlert(const VolumeCapacity& volume);

private:
    void checkDiskIfDue();
    void decideDiskAlert(const VolumeCapacity& volume, std::optional<uint64_t> clearable);
    bool diskAlertIsDue(const QDateTime& now) const;

    Preferences& m_preferences;
    QPointer<NotificationCenter> m_center;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastNotified; // absent: never
    PressureLevel m_lastLevel = PressureLevel::normal;
    std::optional<QDateTime> m_lastDiskCheck;
    bool m_isCheckingDisk = false;
    CacheBytesProvider m_clearableCacheBytes = [](auto completion) { completion(std::nullopt); };
    std::function<std::optional<VolumeCapacity>()> m_volumeCapacity = [] { return VolumeCapacity::startupVolume(); };
};

} // namespace sprylo
