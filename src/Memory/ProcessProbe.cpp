#include "Memory/ProcessProbe.h"

#include "Memory/SystemProcesses.h"

#include <algorithm>

namespace sprylo {

namespace {

ProcessSample sampleOf(const ProcessStatus& s)
{
    return ProcessSample {s.pid, s.parentPid, s.name.isEmpty() ? ProcessSample::unreadableName(s.pid) : s.name, s.footprintBytes()};
}

void sortLargestFirst(QList<ProcessSample>& members)
{
    std::stable_sort(members.begin(), members.end(),
                     [](const ProcessSample& a, const ProcessSample& b) { return a.footprintBytes > b.footprintBytes; });
}

} // namespace

ProcessProbeSources ProcessProbeSources::system()
{
    auto apps = RunningApps::Reader::system();
    return ProcessProbeSources {apps.table, apps};
}

const QStringList& ProcessProbe::systemPrefixes()
{
    static const QStringList prefixes {
        QStringLiteral("/System/"), QStringLiteral("/usr/"),           QStringLiteral("/bin/"),
        QStringLiteral("/sbin/"),   QStringLiteral("/Library/Apple/"),
    };
    return prefixes;
}

bool ProcessProbe::isSystemPath(const QString& path)
{
    if (path.startsWith(QLatin1String("/usr/local/")))
        return false;
    return std::any_of(systemPrefixes().begin(), systemPrefixes().end(),
                       [&](const QString& prefix) { return path.startsWith(prefix); });
}

QString ProcessProbe::displayName(const QString& name)
{
    static const QHash<QString, QString> table {
        {QStringLiteral("node"), QStringLiteral("Node.js")}, {QStringLiteral("npm"), QStringLiteral("npm")},
        {QStringLiteral("npx"), QStringLiteral("npx")},      {QStringLiteral("pnpm"), QStringLiteral("pnpm")},
        {QStringLiteral("yarn"), QStringLiteral("Yarn")},    {QStringLiteral("bun"), QStringLiteral("Bun")},
        {QStringLiteral("deno"), QStringLiteral("Deno")},    {QStringLiteral("java"), QStringLiteral("Java")},
        {QStringLiteral("ruby"), QStringLiteral("Ruby")},    {QStringLiteral("php"), QStringLiteral("PHP")},
    };
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString word = (words.isEmpty() ? name : words.first()).toLower();
    if (const auto it = table.constFind(word); it != table.constEnd())
        return *it;
    if (word.startsWith(QLatin1String("python")))
        return QStringLiteral("Python");
    return name;
}

QString ProcessProbe::processName(int32_t pid)
{
    return processName(pid, Sources::system());
}

QString ProcessProbe::processName(int32_t pid, const Sources& sources)
{
    return sources.table.comm(pid).value_or(ProcessSample::unreadableName(pid));
}

int32_t ProcessProbe::owningPid(int32_t pid, const QHash<int32_t, int32_t>& parentByPid, const RunningApps::Snapshot& applications)
{
    int32_t current = pid;
    for (int step = 0; step < ownershipWalkLimit; ++step) {
        if (applications.application(current))
            return current;
        const auto parent = parentByPid.constFind(current);
        // A process started by the init process is never attributed through it.
        if (parent == parentByPid.constEnd() || *parent < 2)
            break;
        current = *parent;
    }
    if (applications.application(current))
        return current;
    // The application unit that holds the process answers for it.
    if (const auto responsible = applications.responsiblePid(pid); responsible && applications.application(*responsible))
        return *responsible;
    return pid;
}

namespace {

// The status of a process: the one read for the sample, else read now.
std::optional<ProcessStatus> statusOf(int32_t pid, const ProcessStatus* sampled, const ProcessProbe::Sources& sources)
{
    return sampled ? std::optional(*sampled) : sources.table.status(pid);
}

bool ofAnotherUser(const std::optional<ProcessStatus>& status, const ProcessProbe::Sources& sources)
{
    return status && status->hasUid && status->uid != sources.apps.uid;
}

} // namespace

bool ProcessProbe::isPartOfMacOS(int32_t pid, const ProcessStatus* status, const Sources& sources,
                                 const UserAccounts::Snapshot& accounts)
{
    // The system's: root's and the system accounts' processes, or one of the
    // desktop's own components. What the user started is theirs, whatever
    // folder its program lives in and however the session placed it (many
    // sessions have no application scopes); what another person runs is
    // theirs, and the texts about the desktop's own components speak of
    // the user's own session.
    const std::optional<ProcessStatus> read = statusOf(pid, status, sources);
    if (ofAnotherUser(read, sources))
        return accounts.isSystemAccount(read->uid);
    const QString name = read && !read->name.isEmpty() ? read->name : sources.table.comm(pid).value_or(QString());
    return !name.isEmpty() && SystemProcesses::explanation(name).has_value();
}

std::optional<QString> ProcessProbe::otherUser(const ProcessStatus* status, const Sources& sources,
                                               const UserAccounts::Snapshot& accounts)
{
    if (!status || !ofAnotherUser(*status, sources) || accounts.isSystemAccount(status->uid))
        return std::nullopt;
    return accounts.name(status->uid).value_or(QStringLiteral("uid ") + QString::number(status->uid));
}

QList<ProcessGroup> ProcessProbe::mergingProcessesWithoutApps(const QList<ProcessGroup>& groups)
{
    // Processes of one name are gathered per user: another user's program of
    // the same name is theirs, never part of the user's own group. A process
    // whose user is unknown stays alone.
    const auto key = [](const ProcessGroup& g) {
        return std::pair(g.name, g.ownerUid ? QString::number(*g.ownerUid) : QStringLiteral("pid ") + QString::number(g.id));
    };
    QList<ProcessGroup> result;
    QList<std::pair<QString, QString>> order;
    QHash<std::pair<QString, QString>, QList<ProcessGroup>> byName;
    for (const ProcessGroup& g : groups) {
        if (g.isApplication) {
            result.append(g);
            continue;
        }
        if (!byName.contains(key(g)))
            order.append(key(g));
        byName[key(g)].append(g);
    }
    for (const auto& k : std::as_const(order)) {
        const QList<ProcessGroup>& same = byName[k];
        if (same.size() == 1) {
            result.append(same.first());
            continue;
        }
        ProcessGroup merged;
        merged.id = same.first().id;
        merged.name = k.first;
        merged.ownerUid = same.first().ownerUid;
        merged.otherUser = same.first().otherUser;
        for (const ProcessGroup& g : same) {
            merged.footprintBytes += g.footprintBytes;
            merged.members += g.members;
            merged.isPartOfMacOS = merged.isPartOfMacOS || g.isPartOfMacOS;
        }
        sortLargestFirst(merged.members);
        if (!merged.members.isEmpty())
            merged.id = merged.members.first().pid;
        result.append(merged);
    }
    return result;
}

QList<ProcessGroup> ProcessProbe::sampleGroups(int limit)
{
    return sampleGroups(limit, Sources::system());
}

QList<ProcessGroup> ProcessProbe::sampleGroups(int limit, const Sources& sources)
{
    const auto statuses = sources.table.readAll();
    if (!statuses)
        return {};
    QList<ProcessSample> samples;
    QHash<int32_t, const ProcessStatus*> statusByPid;
    // Every status read for this sample, sampled or not: an owner that
    // holds less than the floor itself (an application whose helpers hold
    // its memory) is not read a second time.
    QHash<int32_t, const ProcessStatus*> readByPid;
    readByPid.reserve(statuses->size());
    for (const ProcessStatus& s : *statuses) {
        readByPid.insert(s.pid, &s);
        if (!s.hasMemory || s.footprintBytes() < footprintFloor)
            continue;
        samples.append(sampleOf(s));
        statusByPid.insert(s.pid, &s);
    }
    if (samples.isEmpty())
        return {};
    // Whose a process is matters for the ones sampled and for the parents
    // their owners are looked for in: on a machine busy with builds, the
    // small processes that come and go within a few seconds are not read
    // for their units and launch variables at every sample.
    QSet<int32_t> worthReading;
    worthReading.reserve(samples.size() * 2);
    for (const ProcessSample& s : std::as_const(samples)) {
        worthReading.insert(s.pid);
        worthReading.insert(s.parentPid);
    }
    const RunningApps::Snapshot applications = sources.apps.read(*statuses, sources.facts.get(), &worthReading);
    // Whose a process is matters only for other users' processes.
    const bool othersSampled = std::any_of(statusByPid.cbegin(), statusByPid.cend(),
                                           [&](const ProcessStatus* s) { return s->hasUid && s->uid != sources.apps.uid; });
    const UserAccounts::Snapshot accounts = othersSampled ? sources.accounts.read() : UserAccounts::Snapshot();

    // The walk can only pass through processes that were sampled themselves.
    QHash<int32_t, int32_t> parentByPid;
    for (const ProcessSample& s : std::as_const(samples))
        parentByPid.insert(s.pid, s.parentPid);

    QList<int32_t> ownerOrder;
    QHash<int32_t, QList<ProcessSample>> membersByOwner;
    for (const ProcessSample& s : std::as_const(samples)) {
        const int32_t owner = owningPid(s.pid, parentByPid, applications);
        if (!membersByOwner.contains(owner))
            ownerOrder.append(owner);
        membersByOwner[owner].append(s);
    }

    QList<ProcessGroup> groups;
    for (const int32_t owner : std::as_const(ownerOrder)) {
        QList<ProcessSample> members = membersByOwner.value(owner);
        const RunningApp* app = applications.application(owner);
        const auto own = std::find_if(members.begin(), members.end(), [&](const ProcessSample& m) { return m.pid == owner; });
        const ProcessSample& source = own != members.end()
            ? *own
            : *std::max_element(members.begin(), members.end(), [](const ProcessSample& a, const ProcessSample& b) {
                  return a.footprintBytes < b.footprintBytes;
              });

        ProcessGroup g;
        g.id = owner;
        if (app && app->name && !app->name->isEmpty())
            g.name = *app->name;
        else if (const QString shown = displayName(source.name); !shown.isEmpty())
            g.name = shown;
        else
            g.name = ProcessSample::unreadableName(owner);
        if (app) {
            g.icon = app->icon;
            g.bundleIdentifier = app->bundleIdentifier;
        }
        for (const ProcessSample& m : std::as_const(members))
            g.footprintBytes += m.footprintBytes;
        sortLargestFirst(members);
        g.members = members;
        g.isApplication = app != nullptr;
        g.isPartOfMacOS = isPartOfMacOS(owner, readByPid.value(owner), sources, accounts);
        const ProcessStatus* ownerStatus = statusByPid.value(owner, statusByPid.value(source.pid));
        if (ownerStatus && ownerStatus->hasUid)
            g.ownerUid = ownerStatus->uid;
        g.otherUser = otherUser(ownerStatus, sources, accounts);
        groups.append(g);
    }

    groups = mergingProcessesWithoutApps(groups);
    groups.removeIf([](const ProcessGroup& g) { return g.footprintBytes < footprintFloor; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ProcessGroup& a, const ProcessGroup& b) { return a.footprintBytes > b.footprintBytes; });
    if (limit >= 0 && groups.size() > limit)
        groups.resize(limit);
    // Which process each group is, now that merging has chosen its owner: an
    // application's start is known already, another owner's is read once.
    for (ProcessGroup& g : groups) {
        if (const RunningApp* app = g.isApplication ? applications.application(g.id) : nullptr)
            g.startTicks = app->startTicks;
        else if (const auto read = applications.startTicksByPid.constFind(g.id); read != applications.startTicksByPid.constEnd())
            g.startTicks = *read;
        else if (const auto stat = sources.table.stat(g.id))
            g.startTicks = stat->startTicks;
    }
    return groups;
}

QHash<int32_t, QList<ProcessSample>> ProcessProbe::processes(const QSet<int32_t>& ownedBy)
{
    if (ownedBy.isEmpty())
        return {};
    return processes(ownedBy, Sources::system());
}

QHash<int32_t, QList<ProcessSample>> ProcessProbe::processes(const QSet<int32_t>& ownedBy, const Sources& sources)
{
    QHash<int32_t, QList<ProcessSample>> result;
    if (ownedBy.isEmpty())
        return result;
    const auto statuses = sources.table.readAll();
    if (!statuses)
        return result;
    const RunningApps::Snapshot applications = sources.apps.read(*statuses);
    QHash<int32_t, int32_t> parentByPid;
    for (const ProcessStatus& s : *statuses)
        parentByPid.insert(s.pid, s.parentPid);
    for (const ProcessStatus& s : *statuses) {
        const int32_t owner = owningPid(s.pid, parentByPid, applications);
        if (ownedBy.contains(owner) && s.hasMemory)
            result[owner].append(sampleOf(s));
    }
    return result;
}

QHash<int32_t, uint64_t> ProcessProbe::footprintsByPid()
{
    return footprintsByPid(Sources::system());
}

QHash<int32_t, uint64_t> ProcessProbe::footprintsByPid(const Sources& sources)
{
    QHash<int32_t, uint64_t> result;
    const auto statuses = sources.table.readAll();
    if (!statuses)
        return result;
    for (const ProcessStatus& s : *statuses)
        if (s.hasMemory)
            result.insert(s.pid, s.footprintBytes());
    return result;
}

} // namespace sprylo
