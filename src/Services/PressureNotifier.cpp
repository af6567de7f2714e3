/*
 * Decides when a memory or disk notification is due and words it. evaluate() takes each snapshot:
 * the memory alert is settled on the spot, while the disk check runs in stages, from
 * checkDiskIfDue() through the question about clearable caches to decideDiskAlert().
 * m_isCheckingDisk keeps a second disk check from starting while an answer is pending. The time of
 * the last disk alert lives in the settings and so outlasts a restart; the other times and the
 * last pressure level are kept in members.
 */
#include "Services/PressureNotifier.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "Core/Log.h"
#include "Services/NotificationRouter.h"
#include "Services/Preferences.h"

#include <QTimer>

namespace sprylo {

namespace {

// No earlier time counts as long enough ago, and the exact interval suffices: for 60 seconds,
// 59,999 ms is too soon and 60,000 ms is due.
bool atLeastSecondsApart(const std::optional<QDateTime>& earlier, const QDateTime& now, qint64 seconds)
{
    return !earlier || earlier->msecsTo(now) >= seconds * 1000;
}

const QString quitAdvice = QStringLiteral("Quitting what you aren\u2019t using gives memory back right away.");

} // namespace

PressureNotifier::PressureNotifier(Preferences& preferences, NotificationCenter& center, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_center(&center)
    , m_clock(clock)
{
}

void PressureNotifier::evaluate(const MemorySnapshot& snapshot, const std::optional<ProcessGroup>& topProcess)
{
    if (m_preferences.notifyOnLowDisk())
        checkDiskIfDue();
    // The alert marks the step into critical, so a level that stays critical doesn't repeat it. A
    // step that falls within the interval is passed over for good: the level must drop and rise
    // again before another can be posted.
    if (m_preferences.notifyOnCriticalPressure() && snapshot.pressureLevel == PressureLevel::critical
        && m_lastLevel != PressureLevel::critical) {
        const QDateTime now = m_clock.now();
        if (atLeastSecondsApart(m_lastNotified, now, pressureIntervalSeconds)) {
            m_lastNotified = now;
            if (m_center)
                m_center->post(memoryAlert(topProcess, snapshot.swapUsedBytes));
        }
    }
    // Recorded even while the alert is off. Turning the setting on during critical pressure
    // therefore posts nothing until the level has left critical and come back.
    m_lastLevel = snapshot.pressureLevel;
}

bool PressureNotifier::diskAlertIsDue(const QDateTime& now) const
{
    // A missing value or one that isn't a valid date leaves `last` empty, which makes the alert
    // due.
    const QVariant stored = m_preferences.settings().value(SettingKey::lastDiskAlert);
    std::optional<QDateTime> last;
    if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
        last = stored.toDateTime();
    return atLeastSecondsApart(last, now, diskAlertIntervalSeconds);
}

void PressureNotifier::checkDiskIfDue()
{
    const QDateTime now = m_clock.now();
    if (m_isCheckingDisk || !atLeastSecondsApart(m_lastDiskCheck, now, diskCheckIntervalSeconds))
        return;
    // Set before the volume is read, so a failed reading or a disk with room also waits out the
    // full interval before the next look.
    m_lastDiskCheck = now;
    const auto volume = m_volumeCapacity();
    if (!volume || !diskAlertIsDue(now) || !DiskSpaceRule::isLow(*volume))
        return;
    // Stays set until decideDiskAlert() runs, so m_clearableCacheBytes has to call back even when
    // it has no figure, with an empty optional.
    m_isCheckingDisk = true;
    // Asking about caches may take long (a rescan): decide when it answers.
    QTimer::singleShot(0, this, [this, volume = *volume] {
        // The timer is dropped if this object is destroyed before it fires, but the answer may
        // arrive later than that; the QPointer covers this second wait.
        QPointer<PressureNotifier> self(this);
        m_clearableCacheBytes([self, volume](std::optional<uint64_t> clearable) {
            if (self)
                self->decideDiskAlert(volume, clearable);
        });
    });
}

void PressureNotifier::decideDiskAlert(const VolumeCapacity& volume, std::optional<uint64_t> clearable)
{
    const QDateTime now = m_clock.now();
    std::optional<DiskAlert> alert;
    // Asked again because time has passed since the check began: the user may have turned the
    // alert off meanwhile. The volume figures are still those from the start of the check.
    if (m_preferences.notifyOnLowDisk() && diskAlertIsDue(now)) {
        // Caches come first, even on a critical disk. Exactly 500,000,000 bytes is enough to offer
        // them; with 499,999,999 or no figure, an alert follows only if the disk is critical, and
        // a merely low disk stays silent.
        if (clearable && *clearable >= DiskAlert::worthwhileCacheBytes)
            alert = DiskAlert::cachesToClear(volume, *clearable);
        else if (DiskSpaceRule::isCritical(volume))
            alert = DiskAlert::nearlyFull(volume);
    }
    if (alert) {
        // The interval starts here, whether or not a notification center is still there to post
        // to.
        m_preferences.settings().setValue(SettingKey::lastDiskAlert, now);
        if (m_center)
            m_center->post(alert->content());
    }
    m_isCheckingDisk = false;
}

void PressureNotifier::requestPermissionIfAlertsAreOn(Preferences& preferences, NotificationCenter& center)
{
    // One of the three settings being on is enough to ask; with all off the user sees no request.
    if (!preferences.notifyOnCriticalPressure() && !preferences.notifyOnLowDisk() && !preferences.weeklyNote())
        return;
    center.requestAuthorization([](const QString& error) {
        if (!error.isEmpty())
            qCCritical(log::pressureNotifier()).noquote() << "Notification authorization failed:" << error;
    });
}

NotificationContent PressureNotifier::memoryAlert(const std::optional<ProcessGroup>& topProcess, uint64_t swapUsed)
{
    // Names the top process when there is one; otherwise the swap figure explains the shortage.
    const QString body = topProcess
        ? topProcess->name + QStringLiteral(" is using ") + ByteFormat::bytes(topProcess->footprintBytes) + QStringLiteral(". ")
        : QStringLiteral("The system is out of headroom and has ") + ByteFormat::bytes(swapUsed) + QStringLiteral(" in swap. ");
    return {QStringLiteral("Memory is critically low"),
            body + quitAdvice,
            QString::fromLatin1(NotificationRouter::criticalPressureCategory),
            {}};
}

NotificationContent PressureNotifier::diskAlert(const VolumeCapacity& volume)
{
    return {QStringLiteral("System disk nearly full"),
            QStringLiteral("Only ") + ByteFormat::diskBytes(volume.availableBytes)
                + QStringLiteral(" is free, so updates and saves can fail and apps can stop "
                                 "working. Storage shows what\u2019s using the space."),
            QString::fromLatin1(NotificationRouter::diskFullCategory),
            {}};
}

NotificationContent DiskAlert::content() const
{
    if (kind == Kind::nearlyFull)
        return PressureNotifier::diskAlert(volume);
    // The title follows the disk's state, not the size of the caches. The category below is what
    // makes NotificationRouter open the caches check-up rather than the storage page.
    const QString title = DiskSpaceRule::isCritical(volume) ? QStringLiteral("Your disk is almost full")
                                                            : QStringLiteral("Your disk is getting full");
    return {title,
            ByteFormat::diskBytes(clearableBytes) + QStringLiteral(" of caches can be cleared, nothing to download. ")
                + QStringLiteral("Only ") + ByteFormat::diskBytes(volume.availableBytes)
                + QStringLiteral(" is free, and you\u2019ll see the list before anything moves."),
            QString::fromLatin1(NotificationRouter::diskCachesCategory),
            {}};
}

} // namespace sprylo
