#include "Apps/AppUpdateChecker.h"

#include "Apps/Appcast.h"
#include "Core/BackgroundWork.h"
#include "Core/Bundle.h"
#include "Platform/DebianPackages.h"
#include "Platform/FlatpakInstallation.h"
#include "Platform/Snaps.h"

#include <QCollator>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace sprylo::AppUpdateChecker {

namespace {

enum class Origin { flatpak, debianArchive, snap, feed };

struct Candidate {
    InstalledApp app;
    Origin origin = Origin::feed;
};

const ToolRunner& runnerOf(const Sources& sources)
{
    return sources.runner ? *sources.runner : ToolRunner::system();
}

// Which applications can be checked and how; the package a tool manages
// wins over a feed its entry names.
QList<Candidate> candidates(const QList<InstalledApp>& apps, const Sources& sources)
{
    const ToolRunner& runner = runnerOf(sources);
    std::optional<bool> hasFlatpak, hasApt, hasSnap;
    QList<Candidate> result;
    for (const InstalledApp& app : apps) {
        if (app.kind == InstalledApp::Kind::flatpak) {
            if (!hasFlatpak)
                hasFlatpak = FlatpakInstallation::tool(runner).has_value();
            if (*hasFlatpak) {
                result << Candidate {app, Origin::flatpak};
                continue;
            }
        }
        if (app.kind == InstalledApp::Kind::snap) {
            if (!hasSnap)
                hasSnap = Snaps::tool(runner).has_value();
            if (*hasSnap) {
                result << Candidate {app, Origin::snap};
                continue;
            }
        }
        if (app.kind == InstalledApp::Kind::debianPackage && app.package) {
            if (!hasApt)
                hasApt = DebianPackages::aptCache(runner).has_value();
            if (*hasApt) {
                result << Candidate {app, Origin::debianArchive};
                continue;
            }
        }
        if (app.updateFeed && app.updateFeed->scheme() == QLatin1String("https") && app.version)
            result << Candidate {app, Origin::feed};
    }
    return result;
}

// Why an application that names an update feed can't be checked, or nothing
// when it can be (or names none).
std::optional<QString> feedFailure(const InstalledApp& app)
{
    if (!app.updateFeed)
        return std::nullopt;
    if (app.updateFeed->scheme() != QLatin1String("https"))
        return QStringLiteral("Its update feed isn’t an https address, so Sprylo doesn’t read it.");
    if (!app.version)
        return QStringLiteral("Its entry names an update feed but not the version installed.");
    return std::nullopt;
}

// What the package tools told, read in one go off the main thread.
struct ToolAnswers {
    std::optional<QList<FlatpakUpdate>> userFlatpaks;
    std::optional<QList<FlatpakUpdate>> systemFlatpaks;
    std::optional<QHash<QString, DebianPackages::Policy>> policies;
    std::optional<Snaps::RefreshState> snaps;
    std::optional<QDateTime> packageListsUpdated;
};

ToolAnswers askTools(const QList<Candidate>& candidates, const ToolRunner& runner, const QString& aptLists)
{
    ToolAnswers answers;
    bool user = false, system = false, snaps = false;
    QStringList packages;
    for (const Candidate& c : candidates) {
        if (c.origin == Origin::flatpak)
            (c.app.systemWide ? system : user) = true;
        else if (c.origin == Origin::debianArchive && !packages.contains(*c.app.package))
            packages << *c.app.package;
        else if (c.origin == Origin::snap)
            snaps = true;
    }
    if (user)
        answers.userFlatpaks = FlatpakInstallation::updates(false, runner);
    if (system)
        answers.systemFlatpaks = FlatpakInstallation::updates(true, runner);
    if (!packages.isEmpty()) {
        answers.policies = DebianPackages::policies(packages, runner);
        answers.packageListsUpdated = DebianPackages::listsUpdated(aptLists);
    }
    if (snaps)
        answers.snaps = Snaps::refreshState(runner);
    return answers;
}

// Why a package tool's answer about the application is missing, or nothing
// when it answered.
std::optional<QString> toolFailure(const Candidate& c, const ToolAnswers& answers)
{
    switch (c.origin) {
    case Origin::flatpak:
        if (!(c.app.systemWide ? answers.systemFlatpaks : answers.userFlatpaks))
            return QStringLiteral("Flatpak couldn’t list the updates of its remotes.");
        break;
    case Origin::snap:
        if (!answers.snaps)
            return QStringLiteral("snapd didn’t say which snaps have updates.");
        break;
    case Origin::debianArchive:
        if (!answers.policies)
            return QStringLiteral("apt-cache couldn’t read the package lists.");
        break;
    case Origin::feed: break;
    }
    return std::nullopt;
}

std::optional<AppUpdate> toolUpdate(const Candidate& c, const ToolAnswers& answers)
{
    if (c.origin == Origin::flatpak) {
        const auto& listed = c.app.systemWide ? answers.systemFlatpaks : answers.userFlatpaks;
        if (!listed)
            return std::nullopt;
        for (const FlatpakUpdate& u : *listed) {
            if (u.id != c.app.linuxId || (c.app.branch && !u.branch.isEmpty() && u.branch != *c.app.branch))
                continue;
            const QString installed = c.app.version.value_or(QStringLiteral("installed build"));
            QString available = u.version.value_or(QStringLiteral("newer build"));
            if (u.version && c.app.version && *u.version == *c.app.version)
                available += QStringLiteral(" (newer build)");
            return AppUpdate {c.app, installed, available, {AppUpdate::Source::Kind::flatpak, u.origin}};
        }
        return std::nullopt;
    }
    if (c.origin == Origin::snap && answers.snaps) {
        for (const Snaps::Refresh& refresh : answers.snaps->refreshes) {
            if (refresh.name != c.app.linuxId)
                continue;
            AppUpdate update {c.app,
                              c.app.version.value_or(QStringLiteral("installed revision")),
                              refresh.version,
                              {AppUpdate::Source::Kind::snap, {}}};
            if (answers.snaps->held.contains(refresh.name))
                update.wait = AppUpdate::Wait::held;
            else if (answers.snaps->autoRefreshHeld)
                update.wait = AppUpdate::Wait::deferred;
            return update;
        }
        return std::nullopt;
    }
    if (c.origin == Origin::debianArchive && answers.policies) {
        const auto policy = answers.policies->constFind(*c.app.package);
        if (policy == answers.policies->constEnd() || !policy->installed || !policy->candidate)
            return std::nullopt;
        if (DebianPackages::compareVersions(*policy->candidate, *policy->installed) <= 0)
            return std::nullopt;
        return AppUpdate {c.app, *policy->installed, *policy->candidate, {AppUpdate::Source::Kind::debianArchive, {}}};
    }
    return std::nullopt;
}

// One check under way; lives on the main thread until it reports.
class Run : public QObject {
public:
    QList<Candidate> feeds;
    Sources sources;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(const Result&)> done;
    Result result;
    qsizetype nextFeed = 0;
    int inFlight = 0;
    bool toolsDone = false;
    BackgroundWork work {1, this};

    void startFeeds()
    {
        if (!sources.fetch) {
            for (; nextFeed < feeds.size(); ++nextFeed)
                result.failures << Failure {feeds.at(nextFeed).app.name, QStringLiteral("Feeds aren’t read here."),
                                            feeds.at(nextFeed).app.url};
        }
        while (inFlight < maxRequestsInFlight && nextFeed < feeds.size()) {
            const Candidate candidate = feeds.at(nextFeed++);
            ++inFlight;
            QPointer<Run> self(this);
            sources.fetch(*candidate.app.updateFeed, [self, candidate](const FetchAnswer& answer) {
                if (self)
                    self->feedArrived(candidate, answer);
            });
        }
        finishIfDone();
    }

    void feedArrived(const Candidate& c, const FetchAnswer& answer)
    {
        --inFlight;
        bool unreadable = false;
        if (!answer.body) {
            result.failures << Failure {c.app.name,
                                        answer.failure.isEmpty()
                                            ? QStringLiteral("Its update feed didn’t answer.")
                                            : QStringLiteral("Its update feed couldn’t be read (%1).").arg(answer.failure),
                                        c.app.url};
        } else if (const auto release = Appcast::latest(*answer.body, sources.systemVersion, &unreadable)) {
            ++result.checkedCount;
            result.checkedApps << c.app.url;
            if (Appcast::isNewer(release->display, *c.app.version))
                result.updates << AppUpdate {c.app, *c.app.version, release->display, {AppUpdate::Source::Kind::feed, {}}};
        } else if (unreadable) {
            result.failures << Failure {c.app.name, QStringLiteral("Its update feed isn’t a feed Sprylo can read."), c.app.url};
        } else {
            ++result.checkedCount; // read, with no release for this system
            result.checkedApps << c.app.url;
        }
        startFeeds();
    }

    void finishIfDone()
    {
        if (!toolsDone || inFlight > 0 || nextFeed < feeds.size())
            return;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(result.updates.begin(), result.updates.end(), [&collator](const AppUpdate& a, const AppUpdate& b) {
            return collator.compare(a.app.name, b.app.name) < 0;
        });
        std::stable_sort(result.failures.begin(), result.failures.end(),
                         [&collator](const Failure& a, const Failure& b) { return collator.compare(a.appName, b.appName) < 0; });
        toolsDone = false; // report once
        if (done && (!hasContext || context))
            done(result);
        deleteLater();
    }
};

} // namespace

Result Result::among(const QList<InstalledApp>& apps) const
{
    QSet<QUrl> installed;
    for (const InstalledApp& app : apps)
        installed.insert(app.url);
    Result kept = *this;
    kept.updates.removeIf([&installed](const AppUpdate& update) { return !installed.contains(update.app.url); });
    kept.failures.removeIf([&installed](const Failure& failure) { return !installed.contains(failure.app); });
    kept.checkedApps.removeIf([&installed](const QUrl& app) { return !installed.contains(app); });
    kept.checkedCount = int(kept.checkedApps.size());
    return kept;
}

int Result::notCheckedCount(const QList<InstalledApp>& apps, const Sources& sources) const
{
    QSet<QUrl> answered(checkedApps.cbegin(), checkedApps.cend());
    for (const Failure& failure : failures)
        answered.insert(failure.app);
    const QList<Candidate> all = candidates(apps, sources);
    return int(std::count_if(all.cbegin(), all.cend(), [&answered](const Candidate& c) { return !answered.contains(c.app.url); }));
}

int checkableCount(const QList<InstalledApp>& apps, const Sources& sources)
{
    return int(candidates(apps, sources).size());
}

void check(const QList<InstalledApp>& apps, const Sources& sources, QObject* context, std::function<void(const Result&)> done)
{
    auto* run = new Run;
    run->sources = sources;
    run->context = context;
    run->hasContext = context != nullptr;
    run->done = std::move(done);
    const QList<Candidate> all = candidates(apps, sources);
    QList<Candidate> byTool;
    for (const Candidate& c : all)
        (c.origin == Origin::feed ? run->feeds : byTool) << c;
    // An application whose feed can't be read is said, never passed over.
    for (const InstalledApp& app : apps) {
        const bool checked = std::any_of(all.cbegin(), all.cend(), [&app](const Candidate& c) { return c.app.url == app.url; });
        if (const auto failure = feedFailure(app); failure && !checked)
            run->result.failures << Failure {app.name, *failure, app.url};
    }
    const ToolRunner* runner = &runnerOf(sources);
    run->work.each([byTool, runner, lists = sources.aptListsFolder] { return askTools(byTool, *runner, lists); },
                   [run, byTool](const ToolAnswers& answers) {
                       for (const Candidate& c : byTool) {
                           if (const auto failure = toolFailure(c, answers)) {
                               run->result.failures << Failure {c.app.name, *failure, c.app.url};
                               continue;
                           }
                           ++run->result.checkedCount;
                           run->result.checkedApps << c.app.url;
                           if (const auto update = toolUpdate(c, answers))
                               run->result.updates << *update;
                       }
                       run->result.packageListsUpdated = answers.packageListsUpdated;
                       run->toolsDone = true;
                       run->finishIfDone();
                   });
    run->startFeeds();
}

QString systemVersion()
{
    // "6.1.0-18-amd64" -> "6.1.0"
    const QString kernel = QSysInfo::kernelVersion();
    QStringList parts;
    for (const QString& piece : kernel.section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'))) {
        bool ok = false;
        piece.toInt(&ok);
        if (!ok)
            break;
        parts << piece;
    }
    while (parts.size() < 3)
        parts << QStringLiteral("0");
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

Fetch networkFetch(QNetworkAccessManager* network)
{
    QPointer<QNetworkAccessManager> manager(network);
    return [manager](const QUrl& url, std::function<void(FetchAnswer)> reply) {
        if (!manager || url.scheme() != QLatin1String("https")) {
            reply(FetchAnswer(std::nullopt, QStringLiteral("not an https address")));
            return;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(requestTimeoutMs);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sprylo/") + Bundle::shortVersion());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply* r = manager->get(request);
        // Why the reply was cut short, when the program cut it.
        auto cutShort = std::make_shared<QString>();
        const auto cut = [r, cutShort](const QString& why) {
            if (cutShort->isEmpty())
                *cutShort = why;
            r->abort();
        };
        // The transfer time-out only ends a silent server; a feed that
        // trickles in is cut off at the same mark.
        QTimer::singleShot(requestTimeoutMs, r, [cut] { cut(QStringLiteral("no answer within 10 seconds")); });
        auto answered = std::make_shared<bool>(false);
        auto answer = [reply, answered](FetchAnswer a) {
            if (*answered)
                return;
            *answered = true;
            reply(std::move(a));
        };
        QObject::connect(r, &QNetworkReply::redirected, r, [r, cut](const QUrl& to) {
            if (to.scheme() == QLatin1String("https"))
                Q_EMIT r->redirectAllowed();
            else
                cut(QStringLiteral("redirected to a plain http address"));
        });
        QObject::connect(r, &QNetworkReply::downloadProgress, r, [cut](qint64 received, qint64 total) {
            if (received > maxFeedBytes || total > maxFeedBytes)
                cut(QStringLiteral("larger than 4 MB"));
        });
        QObject::connect(r, &QNetworkReply::finished, r, [r, answer, cutShort] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!cutShort->isEmpty()) {
                answer(FetchAnswer(std::nullopt, *cutShort));
            } else if (r->error() == QNetworkReply::NoError && status == 200 && r->url().scheme() == QLatin1String("https")) {
                const QByteArray body = r->read(maxFeedBytes + 1);
                answer(body.size() > maxFeedBytes ? FetchAnswer(std::nullopt, QStringLiteral("larger than 4 MB"))
                                                  : FetchAnswer(body));
            } else if (status != 0 && status != 200) {
                answer(FetchAnswer(std::nullopt, QStringLiteral("HTTP %1").arg(status)));
            } else {
                answer(FetchAnswer(std::nullopt, r->errorString()));
            }
            r->deleteLater();
        });
    };
}

} // namespace sprylo::AppUpdateChecker
