/*
 * Turns the readings of a drive into a verdict, a sentence and a name for its kind. level() and
 * summary() go through the same tests in the same order, reported failure first and wear second,
 * with the same limits of 50 and 90, so a change to one has to be made in the other or the
 * sentence will contradict the level.
 */
#include "Health/DriveHealth.h"

namespace sprylo {

namespace {

bool notVerified(const std::optional<QString>& status)
{
    // A missing status is no failure; any text but "verified", in whatever case, is one.
    return status && status->toLower() != QLatin1String("verified");
}

bool spareExhausted(const DriveHealth& d)
{
    // Both figures are needed. Reaching the threshold already counts: with a threshold of 10, a
    // spare of 10 is exhausted and 11 is not.
    return d.availableSparePercent && d.availableSpareThresholdPercent
        && *d.availableSparePercent <= *d.availableSpareThresholdPercent;
}

const QString nearEnd = QStringLiteral("The drive is near the end of its rated life. Keep your backups current.");

} // namespace

std::optional<HealthLevel> DriveHealth::level() const
{
    if (hasCriticalWarning || notVerified(smartStatus) || spareExhausted(*this))
        return HealthLevel::poor;
    if (!percentageUsed) {
        // Without a wear figure only a S.M.A.R.T. status is a verdict; with
        // neither there is nothing to judge.
        if (smartStatus)
            return HealthLevel::good;
        return std::nullopt;
    }
    // 49 is good, 50 attention, 90 poor, and so is a figure past 100.
    if (*percentageUsed >= 90)
        return HealthLevel::poor;
    if (*percentageUsed >= 50)
        return HealthLevel::attention;
    return HealthLevel::good;
}

QString DriveHealth::summary() const
{
    if (hasCriticalWarning)
        return QStringLiteral("The drive reports a critical warning. Back up now.");
    if (notVerified(smartStatus) || spareExhausted(*this))
        return nearEnd;
    if (!percentageUsed)
        return smartStatus ? QStringLiteral("The drive reports no problems.")
                           : QStringLiteral("Health details aren’t available for this drive.");
    const QString p = QString::number(*percentageUsed);
    if (*percentageUsed < 50)
        return p + QStringLiteral("% of its rated life is used. Plenty left.");
    if (*percentageUsed < 90)
        return p + QStringLiteral("% of its rated life is used. Drives often outlast the rating, but keep your backups current.");
    return nearEnd;
}

QString DriveHealth::kindName() const
{
    switch (kind) {
    case Kind::ssd: return QStringLiteral("SSD");
    case Kind::hardDisk: return QStringLiteral("Hard disk");
    case Kind::memoryCard: return QStringLiteral("Memory card");
    case Kind::usbDrive: return QStringLiteral("USB drive");
    case Kind::eMMC: return QStringLiteral("eMMC");
    }
    return QString();
}

} // namespace sprylo
