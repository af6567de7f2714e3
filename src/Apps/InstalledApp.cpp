/*
 * Derives answers about use, names and size from values an InstalledApp already holds; nothing
 * here reads the disk or the clock. The unused rule and the last-opened sentence share one limit,
 * so the sentence counts weeks only for applications the rule still calls used.
 */
#include "Apps/InstalledApp.h"

#include "Core/RelativeDate.h"

#include <QSet>

#include <algorithm>

namespace sprylo {

bool InstalledApp::isUnused(const QDateTime& now) const
{
    if (!usageRecorded)
        return false;
    // Exactly 7'776'000 seconds still counts as used, and so does a date later than `now`, whose
    // span is negative.
    return !lastUsedDate || lastUsedDate->secsTo(now) > unusedAfterSeconds;
}

QString InstalledApp::lastOpenedText(const QDateTime& now) const
{
    if (!usageRecorded)
        return QStringLiteral("Use isn’t recorded on this system");
    if (!lastUsedDate)
        return QStringLiteral("No record of being opened");
    const qint64 interval = lastUsedDate->secsTo(now);
    // From 8 weeks up to the limit, rounded down: 60 days are 5'184'000 / 604'800, shown as 8
    // weeks.
    if (interval >= 4'838'400 && interval <= unusedAfterSeconds)
        return QStringLiteral("Last opened %1 weeks ago").arg(interval / 604'800);
    return QStringLiteral("Last opened ") + RelativeDate::named(*lastUsedDate, now);
}

QStringList InstalledApp::companionPaths(AppCompanion::Role role) const
{
    QStringList paths;
    for (const AppCompanion& companion : companions)
        if (companion.role == role)
            paths << companion.path;
    return paths;
}

QStringList InstalledApp::knownNames() const
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    };
    add(name);
    if (bundleName)
        add(*bundleName);
    add(bundleIdentifier);
    add(linuxId);
    if (package)
        add(*package);
    for (const QString& other : otherNames)
        add(other);
    return names;
}

uint64_t InstalledApp::bytesWithoutPrograms() const
{
    uint64_t counted = 0;
    for (const AppCompanion& companion : companions)
        if (companion.role == AppCompanion::Role::program && !companion.sharedReason)
            counted += companion.bytes;
    // The comparison keeps the unsigned subtraction from wrapping: programs of 50 in `bytes` of 40
    // give 0.
    return bytes > counted ? bytes - counted : 0;
}

QList<InstalledApp> unusedAmong(const QList<InstalledApp>& apps, const QDateTime& now)
{
    QList<InstalledApp> unused;
    for (const InstalledApp& app : apps)
        if (app.isUnused(now))
            unused << app;
    return unused;
}

uint64_t totalBytes(const QList<InstalledApp>& apps)
{
    uint64_t sum = 0;
    QSet<QString> counted;
    for (const InstalledApp& app : apps) {
        uint64_t own = app.bytes;
        for (const CountedPackage& package : app.packages) {
            // The package leaves the application's own share even when already counted: two
            // applications of 30 that share a package of 30 total 30.
            own -= std::min(own, package.bytes);
            if (!counted.contains(package.name)) {
                counted.insert(package.name);
                sum += package.bytes;
            }
        }
        sum += own;
    }
    return sum;
}

bool lastUsedEarlier(const InstalledApp& a, const InstalledApp& b)
{
    // Two undated applications are equal, as a strict sort order requires.
    if (!b.lastUsedDate)
        return false;
    return !a.lastUsedDate || *a.lastUsedDate < *b.lastUsedDate;
}

} // namespace sprylo
