#include "Browsers/BrowserInspector.h"

#include "Browsers/ProcessArguments.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace sprylo::BrowserInspector {

Sources Sources::system()
{
    return over(ProcessProbeSources::system());
}

Sources Sources::over(const ProcessProbeSources& probeSources)
{
    Sources sources;
    const auto probe = std::make_shared<const ProcessProbeSources>(probeSources);
    sources.runningApps = [probe] {
        QList<RunningAppRef> refs;
        for (const RunningApp& app : probe->apps.read().apps)
            refs << RunningAppRef {app.pid, app.bundleIdentifier};
        return refs;
    };
    sources.processesOwnedBy = [probe](const QSet<int32_t>& owners) { return ProcessProbe::processes(owners, *probe); };
    sources.arguments = [probe](int32_t pid) { return ProcessArguments::read(pid, probe->table); };
    sources.readFile = [](const QString& path) { return ChromiumSettings::readFile(path); };
    return sources;
}

std::optional<ChromiumSettings> settings(const Browser& browser, const Sources& sources)
{
    for (const QString& folder : browser.dataFolderCandidates()) {
        const QString path = folder + QStringLiteral("/Local State");
        if (!QFileInfo::exists(path))
            continue;
        const std::optional<QByteArray> bytes = sources.readFile(path);
        return bytes ? ChromiumSettings::parse(*bytes) : std::nullopt;
    }
    return std::nullopt;
}

QList<BrowserReport> reports(const Sources& sources)
{
    return reports(sources.runningApps(), sources);
}

QList<BrowserReport> reports(const QList<RunningAppRef>& runningApps, const Sources& sources)
{
    struct Match {
        int32_t pid;
        const Browser* browser;
    };
    QList<Match> matches;
    QSet<int32_t> owners;
    for (const RunningAppRef& app : runningApps) {
        if (!app.bundleID)
            continue;
        if (const Browser* browser = Browser::withBundleID(*app.bundleID)) {
            matches << Match {app.pid, browser};
            owners.insert(app.pid);
        }
    }
    if (matches.isEmpty())
        return {};

    const QHash<int32_t, QList<ProcessSample>> owned = sources.processesOwnedBy(owners);
    QList<BrowserReport> result;
    for (const Match& match : matches) {
        const QList<ProcessSample> processes = owned.value(match.pid);
        if (processes.isEmpty())
            continue;
        BrowserReport report;
        report.browser = *match.browser;
        report.pid = match.pid;
        QList<BrowserReport::RoleUsage> usage;
        for (const ProcessSample& process : processes) {
            const QStringList arguments = sources.arguments(process.pid).value_or(QStringList());
            const BrowserRole role = BrowserRoles::classify(match.browser->engine, process.name, arguments,
                                                            process.pid == match.pid);
            auto entry = std::find_if(usage.begin(), usage.end(),
                                      [role](const BrowserReport::RoleUsage& u) { return u.role == role; });
            if (entry == usage.end()) {
                usage << BrowserReport::RoleUsage {role, 0, 0};
                entry = usage.end() - 1;
            }
            entry->bytes += process.footprintBytes;
            entry->processCount += 1;
            if (role == BrowserRole::pages)
                report.heaviestPageBytes = std::max(report.heaviestPageBytes.value_or(0), process.footprintBytes);
        }
        std::stable_sort(usage.begin(), usage.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        report.roles = usage;
        for (const auto& entry : usage)
            report.totalBytes += entry.bytes;
        report.settings = settings(*match.browser, sources);
        result << report;
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const BrowserReport& a, const BrowserReport& b) { return a.totalBytes > b.totalBytes; });
    return result;
}

} // namespace sprylo::BrowserInspector
