/*
 * Finds out which applications are busy by comparing two readings of their processes' counters and
 * by looking at the locks and sound streams they hold. activity() runs the whole path: it maps
 * each member process to its owner, calls usage() before and after the wait, and adds up the
 * differences for each owner. A finding from assertionActivity() then wins over processor use, and
 * processor use over disk writes. An owner with none of these is missing from the result, so a
 * missing entry means not found busy.
 */
#include "SpryloNow/AppBusyProbe.h"

#include "Platform/SoundStreams.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace sprylo {

namespace {

// The first "playing sound" or "screen on" an owner gets stays; "keeping
// awake" gives way to anything found later.
void store(QHash<int32_t, AppActivity>& result, int32_t owner, const AppActivity& kind)
{
    const auto it = result.constFind(owner);
    if (it != result.constEnd() && it->kind != AppActivity::Kind::keepingAwake)
        return;
    result.insert(owner, kind);
}

} // namespace

AppBusyProbe::Sources AppBusyProbe::Sources::system()
{
    Sources s;
    s.processes = ProcessProbe::Sources::system();
    s.inhibitors = [] { return LogindInhibitors().list(); };
    s.sessionInhibitors = [] { return SessionInhibitors().list(); };
    s.soundPlayers = [] { return SoundStreams().playingPids(); };
    // usleep() takes whole microseconds, so 0.5 s becomes 500000. A negative interval is raised to
    // zero first, because converting a negative double to an unsigned type is undefined.
    s.wait = [](double seconds) { QThread::usleep((unsigned long)(std::max(seconds, 0.0) * 1e6)); };
    s.monotonicSeconds = [] {
        // The timer starts on the first call and is shared by all later ones, so only the
        // difference between two readings has a meaning.
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return double(clock.nsecsElapsed()) / 1e9;
    };
    return s;
}

QHash<int32_t, AppBusyProbe::Usage> AppBusyProbe::usage(const QList<int32_t>& pids, const ProcessTable& table)
{
    QHash<int32_t, Usage> result;
    result.reserve(pids.size());
    const double ticks = ProcessTable::ticksPerSecond();
    for (const int32_t pid : pids) {
        // A process whose stat cannot be read, for example because it has exited, is left out
        // instead of being recorded as zero; activity() relies on this to skip it.
        const auto stat = table.stat(pid);
        if (!stat)
            continue;
        // Other users' processes keep their I/O counters to themselves.
        result.insert(pid, Usage {double(stat->userTicks + stat->systemTicks) / ticks, table.writtenBytes(pid).value_or(0)});
    }
    return result;
}

QString AppBusyProbe::matchingName(const QString& name)
{
    QString n = name.trimmed().toLower();
    // The suffix is compared after lowering the case, so "Firefox.Desktop" also becomes "firefox".
    // The 8 is the length of ".desktop".
    if (n.endsWith(QLatin1String(".desktop")))
        n.chop(8);
    return n;
}

QHash<QString, int32_t> AppBusyProbe::ownerNames(const QSet<int32_t>& owners, const RunningApps::Snapshot& applications,
                                                 const ProcessTable& table)
{
    QHash<QString, int32_t> names;
    for (const int32_t owner : owners) {
        QStringList known;
        if (const RunningApp* app = applications.application(owner)) {
            known << app->linuxId << app->bundleIdentifier.value_or(QString()) << app->name.value_or(QString())
                  << app->startupWMClass.value_or(QString());
        }
        // "org.mozilla.firefox" asks as "Firefox", "org.gnome.Totem" as "totem".
        for (const QString& id : QStringList(known.mid(0, 2)))
            if (id.contains(QLatin1Char('.')))
                known << id.section(QLatin1Char('.'), -1);
        // These names come from the process itself, so an owner missing from the snapshot can
        // still be matched.
        known << table.comm(owner).value_or(QString());
        if (const auto exe = table.executablePath(owner))
            known << exe->section(QLatin1Char('/'), -1);
        // Empty names are dropped, so a lock with an empty id matches no owner. A name shared by
        // two owners goes to the one visited first, and a QSet has no fixed order.
        for (const QString& name : std::as_const(known))
            if (const QString n = matchingName(name); !n.isEmpty() && !names.contains(n))
                names.insert(n, owner);
    }
    return names;
}

QHash<int32_t, AppActivity> AppBusyProbe::assertionActivity(const QHash<int32_t, int32_t>& ownerByPid,
                                                            const std::optional<QList<Inhibitor>>& inhibitors,
                                                            const std::optional<QSet<int32_t>>& soundPlayers,
                                                            const std::optional<QList<SessionInhibitor>>& sessionInhibitors,
                                                            const QHash<QString, int32_t>& ownerByName)
{
    QHash<int32_t, AppActivity> result;
    // Sound is looked at first because store() keeps the first specific finding: an owner that
    // both plays a stream and blocks idling is reported as playing sound.
    if (soundPlayers)
        for (const int32_t pid : *soundPlayers)
            if (const auto owner = ownerByPid.constFind(pid); owner != ownerByPid.constEnd())
                store(result, *owner, AppActivity::playingSound());
    if (inhibitors) {
        for (const Inhibitor& inhibitor : *inhibitors) {
            const auto owner = ownerByPid.constFind(int32_t(inhibitor.pid));
            if (owner == ownerByPid.constEnd())
                continue;
            // Idle is tested before sleep, so an inhibitor that blocks both counts as keeping the
            // screen on. A sleep block counts as sound when its reason mentions audio in any
            // letter case.
            if (inhibitor.blocks(QStringLiteral("idle")))
                store(result, *owner, AppActivity::keepingScreenOn());
            else if (inhibitor.blocks(QStringLiteral("sleep")))
                store(result, *owner,
                      inhibitor.why.toLower().contains(QLatin1String("audio")) ? AppActivity::playingSound()
                                                                               : AppActivity::keepingAwake());
        }
    }
    if (sessionInhibitors) {
        for (const SessionInhibitor& lock : *sessionInhibitors) {
            const auto owner = ownerByName.constFind(matchingName(lock.appId));
            if (owner == ownerByName.constEnd())
                continue;
            if (lock.blocks == SessionInhibitor::Blocks::idle)
                store(result, *owner, AppActivity::keepingScreenOn());
            else
                store(result, *owner,
                      lock.reason.toLower().contains(QLatin1String("audio")) ? AppActivity::playingSound()
                                                                             : AppActivity::keepingAwake());
        }
    }
    return result;
}

QHash<int32_t, AppActivity> AppBusyProbe::activity(const QSet<int32_t>& apps, double seconds, const Sources& sources)
{
    if (apps.isEmpty())
        return {};
    QHash<int32_t, int32_t> ownerByPid;
    const auto owned = ProcessProbe::processes(apps, sources.processes);
    for (auto it = owned.cbegin(); it != owned.cend(); ++it)
        for (const ProcessSample& member : it.value())
            ownerByPid.insert(member.pid, it.key());
    const QList<int32_t> members = ownerByPid.keys();

    // The clock is read right after the first reading and again after the second. The rates are
    // divided by this measured time and not by the requested seconds, since a sleep may overrun.
    const auto first = usage(members, sources.processes.table);
    const double start = sources.monotonicSeconds();
    sources.wait(seconds);
    const auto second = usage(members, sources.processes.table);
    // The floor avoids a division by zero and inflated rates: 0.05 s of processor time over 0.01 s
    // counts as 50%, not 500%.
    const double elapsed = std::max(sources.monotonicSeconds() - start, minimumElapsed);

    QHash<int32_t, double> cpu;
    QHash<int32_t, double> written;
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
        const auto before = first.constFind(it.key());
        // A process needs both readings to count; one that could be read only once adds nothing to
        // its owner.
        if (before == first.constEnd())
            continue;
        const int32_t owner = ownerByPid.value(it.key());
        // A counter that seems to run backwards, as when the pid passed to a new process between
        // the readings, counts as zero. For the unsigned byte counter a plain subtraction would
        // wrap to a huge number.
        cpu[owner] += std::max(it->cpuSeconds - before->cpuSeconds, 0.0);
        written[owner] += it->bytesWritten >= before->bytesWritten ? double(it->bytesWritten - before->bytesWritten) : 0.0;
    }

    // The session's locks name applications: their names are read only
    // when there is a lock to match.
    const auto sessionLocks = sources.sessionInhibitors ? sources.sessionInhibitors() : std::nullopt;
    QHash<QString, int32_t> ownerByName;
    if (sessionLocks && !sessionLocks->isEmpty())
        ownerByName = ownerNames(apps, sources.processes.apps.read(), sources.processes.table);
    const auto locks = assertionActivity(ownerByPid, sources.inhibitors ? sources.inhibitors() : std::nullopt,
                                         sources.soundPlayers ? sources.soundPlayers() : std::nullopt, sessionLocks, ownerByName);
    QHash<int32_t, AppActivity> result;
    for (const int32_t app : apps) {
        // Even a plain "keeping awake" wins here, so an application at 90% CPU that also blocks
        // sleep is reported without its percentage.
        if (const auto lock = locks.constFind(app); lock != locks.constEnd()) {
            result.insert(app, *lock);
            continue;
        }
        // The members' times are summed, so 0.9 s of processor time over 0.6 s gives 150.
        const double percent = cpu.value(app) / elapsed * 100.0;
        if (percent >= busyCPUPercent) {
            result.insert(app, AppActivity::usingCPU(int(std::lround(percent))));
            continue;
        }
        // The limit itself counts as busy: 1,000,000 bytes over 0.5 s is exactly 2,000,000 per
        // second and is reported.
        const double rate = written.value(app) / elapsed;
        if (rate >= busyWriteBytesPerSecond)
            result.insert(app, AppActivity::writingToDisk(rate));
    }
    return result;
}

} // namespace sprylo
