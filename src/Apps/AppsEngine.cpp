/*
 * Keeps one picture of the installed applications, their data, the orphaned data and the waiting
 * updates, and changes it as applications and data are removed. A scan works on a copy of the
 * sources and hands its result to publishScan, which replaces the picture as a whole. Update
 * checks start from the scanned applications, and an uninstall or orphan removal edits the same
 * lists once its work has ended. Flags refuse or join a second run of the same kind, and changed()
 * follows each change of state.
 */
#include "Apps/AppsEngine.h"

#include "Apps/LeftoverFinder.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/CountText.h"
#include "Core/ParallelMap.h"
#include "Core/TerminalText.h"
#include "Core/WorkPool.h"
#include "Impact/ImpactLog.h"
#include "Platform/BundleAliases.h"
#include "Platform/DesktopEntries.h"
#include "Platform/FileIdentity.h"
#include "Platform/FlatpakInstallation.h"
#include "Platform/PlatformPaths.h"
#include "Storage/Trash/Service/OpenFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>
#include <sys/stat.h>

namespace sprylo {

namespace {

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as present.
// The removals below use this to see what has really left its place.
bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Every name the installed applications go by, compared without case: their
// names, desktop-file ids, Flatpak ids and snap names, Debian packages,
// window classes, program names and AppImage file names, each with the
// identifier the alias table gives it, so that every form of one
// application stands for the others.
class InstalledNames {
public:
    // Stores the name both as given and as the alias table translates it, in lower case. contains
    // tries the same two forms, so a match on either one is enough. An empty name identifies
    // nothing and is left out.
    void add(const QString& name)
    {
        if (name.isEmpty())
            return;
        m_names.insert(name.toLower());
        m_names.insert(BundleAliases::bundleIdentifier(name).toLower());
    }
    void add(const InstalledApp& app)
    {
        for (const QString& name : app.knownNames())
            add(name);
    }
    bool contains(const QString& name) const
    {
        return m_names.contains(name.toLower()) || m_names.contains(BundleAliases::bundleIdentifier(name).toLower());
    }

private:
    QSet<QString> m_names;
};

// An application may be known by its desktop id or by its bundle identifier, so both go in when
// both are there.
QSet<QString> runningIds(const QList<RunningApp>& running)
{
    QSet<QString> ids;
    for (const RunningApp& app : running) {
        ids.insert(app.linuxId);
        if (app.bundleIdentifier)
            ids.insert(*app.bundleIdentifier);
    }
    return ids;
}

// The ids the system knows as installed or running now.
QSet<QString> systemIdentifiers(const AppsEngine::Sources& environment)
{
    QSet<QString> ids = AppInventory::knownIdentifiers(environment.inventory);
    if (environment.runningApps)
        ids.unite(runningIds(environment.runningApps()));
    return ids;
}

// Used by the scan and again just before orphans are removed, so both judge "installed" by the
// same rule.
InstalledNames installedNames(const QSet<QString>& identifiers, const QList<InstalledApp>& apps)
{
    InstalledNames names;
    for (const QString& id : identifiers)
        names.add(id);
    for (const InstalledApp& app : apps)
        names.add(app);
    return names;
}

} // namespace

AppsEngine::Sources AppsEngine::Sources::system(const Services& services)
{
    Sources e;
    RunningApps* runningApps = services.runningApps;
    e.inventory = AppInventory::Sources::system();
    e.runningApps = [] { return RunningApps::Reader::system().read().apps; };
    // The function keeps a bare pointer, so the RunningApps service must outlive these sources.
    // Without the service requestClose stays empty, and quit then does nothing.
    if (runningApps)
        e.requestClose = [runningApps](const RunningApp& app) { runningApps->requestClose(app); };
    // An AppImage's runtime keeps its own file open while it runs.
    e.holdsOpen = [](const InstalledApp& app) {
        return app.kind == InstalledApp::Kind::appImage && OpenFiles::current().opener(app.path()).has_value();
    };
    e.updates.systemVersion = AppUpdateChecker::systemVersion();
    // updates.fetch is left empty here because its network manager needs an owner; this flag tells
    // the constructor to create one.
    e.readsFeedsFromNetwork = true;
    return e;
}

// m_trash is taken from m_sources, not from the parameter, which has been moved from by then;
// m_sources must therefore be declared before it. The clock is dereferenced here and must be
// given, while the impact log and the Trash may be null and are tested before use.
AppsEngine::AppsEngine(const Services& services, Sources sources, QObject* parent)
    : QObject(parent)
    , m_impact(services.impactLog)
    , m_clock(*services.clock)
    , m_sources(std::move(sources))
    , m_trash(m_sources.trash)
    , m_work(2, this)
{
    m_work.setReadsOnly(true);
    // A fetch that came with the sources is kept, so fixtures stay off the network. The manager
    // created here is the engine's child and lives as long as it does.
    if (!m_sources.updates.fetch && m_sources.readsFeedsFromNetwork) {
        auto* network = new QNetworkAccessManager(this);
        m_sources.updates.fetch = AppUpdateChecker::networkFetch(network);
    }
    // Update checks run their tools through the inventory's runner unless they have their own. If
    // both are null, the checker falls back to the system's.
    if (!m_sources.updates.runner)
        m_sources.updates.runner = m_sources.inventory.runner;
}

AppsEngine::~AppsEngine() = default;

QDateTime AppsEngine::now() const
{
    return m_clock.now();
}

void AppsEngine::setOutcome(std::optional<Outcome> outcome)
{
    // An unchanged outcome sends no signal, so listeners aren't woken for nothing.
    if (m_outcome == outcome)
        return;
    m_outcome = std::move(outcome);
    Q_EMIT changed();
}

// Sets the outcome without a signal: callers finish their other changes first and then emit
// changed() once. The new id tells apart two outcomes with the same text.
void AppsEngine::setOutcomeMessage(const QString& message, bool isSuccess)
{
    m_outcome = Outcome {QUuid::createUuid(), message, isSuccess};
}

uint64_t AppsEngine::totalAppBytes() const
{
    return totalBytes(m_apps);
}

uint64_t AppsEngine::totalBytesWithData(const QList<InstalledApp>& apps) const
{
    // Two menu entries of one package (XTerm and UXTerm) know the same
    // names, so they may also list the same folder of data: each counts once.
    uint64_t sum = totalBytes(apps);
    // Leftovers are told apart by address: if two entries both list one 40 MB folder, it adds 40
    // MB, not 80.
    QSet<QUrl> counted;
    for (const InstalledApp& app : apps)
        for (const Leftover& leftover : m_leftovers.value(app.url))
            if (!counted.contains(leftover.url)) {
                counted.insert(leftover.url);
                sum += leftover.bytes;
            }
    return sum;
}

// Covers the listed groups only; those that publishScan found too small to list are counted there
// but not summed here.
uint64_t AppsEngine::totalOrphanBytes() const
{
    uint64_t sum = 0;
    for (const OrphanGroup& group : m_orphans)
        sum += group.bytes();
    return sum;
}

uint64_t AppsEngine::leftoverBytes(const InstalledApp& app) const
{
    // An application the last scan didn't see has no entry in m_leftovers, and value() then gives
    // an empty list.
    return totalBytes(m_leftovers.value(app.url));
}

// ---------------------------------------------------------------------------
// Scanning

AppsEngine::ScanResult AppsEngine::scanOffMain(const Sources& environment, bool includesContainers)
{
    // Works from its arguments alone and touches no member of the engine, which is what lets it
    // run on m_work while the engine goes on answering from the previous scan.
    ScanResult result;
    result.apps = AppInventory::installedApps(environment.inventory);

    // Two collections answer two questions: identifiers holds the ids as they are written, while
    // names matches without case and through aliases. The ids of the applications just found are
    // added to the first, so that it covers them even where the system's own ids don't.
    QSet<QString> identifiers = systemIdentifiers(environment);
    const InstalledNames names = installedNames(identifiers, result.apps);
    for (const InstalledApp& app : std::as_const(result.apps)) {
        identifiers.insert(app.bundleIdentifier);
        identifiers.insert(app.linuxId);
    }

    const LeftoverFinder finder(environment.inventory.home, includesContainers);
    // The callback only reads finder, identifiers and result, and several calls may run at once,
    // so none of the three may change until parallelMapped has returned.
    const QList<QList<Leftover>> found = parallelMapped(result.apps.size(), [&finder, &identifiers, &result](qsizetype i) {
        const InstalledApp& app = result.apps.at(i);
        // A shortcut to another application owns none of the data named
        // after what it opens.
        if (app.opensAnotherApp)
            return QList<Leftover> {};
        LeftoverFinder::App query;
        query.bundleIdentifier = app.bundleIdentifier;
        query.appName = app.name;
        query.bundleName = app.bundleName;
        query.otherIdentifiers = {app.linuxId};
        query.otherNames = app.otherNames;
        query.knownNames = app.knownNames();
        query.loginEntries = app.loginEntries;
        QList<Leftover> list = finder.leftovers(query, identifiers);
        // Largest first; leftovers of equal size keep the finder's order.
        std::stable_sort(list.begin(), list.end(), [](const Leftover& a, const Leftover& b) { return a.bytes > b.bytes; });
        return list;
    });
    // found follows the order of result.apps, so one index serves both. An application that only
    // opens another gets an empty list.
    for (qsizetype i = 0; i < result.apps.size(); ++i)
        result.leftovers.insert(result.apps.at(i).url, found.at(i));

    // The finder gets the exact ids and also a test by any known name, so data filed under another
    // form of an installed application's name can be recognised as owned.
    result.orphans = finder.orphans(identifiers, [&names](const QString& id) { return names.contains(id); });
    return result;
}

void AppsEngine::scan(std::function<void()> done)
{
    // The callback is queued before the test for a running scan. A caller that joins is thus
    // answered by publishScan along with the one who started it.
    if (done)
        m_scanWaiters << std::move(done);
    if (m_isScanning)
        return; // joins the scan under way
    m_isScanning = true;
    Q_EMIT changed();
    // Without a test for disk access, containers are included. The answer is taken once and
    // travels with the scan, so publishScan records what this scan really covered.
    const bool includesContainers = m_sources.fullDiskAccess ? m_sources.fullDiskAccess() : true;
    // The sources are copied into the work, so the scan doesn't read the engine's members while it
    // runs.
    m_work.each([environment = m_sources, includesContainers] { return scanOffMain(environment, includesContainers); },
                [this, includesContainers](const ScanResult& result) { publishScan(result, includesContainers); });
}

void AppsEngine::publishScan(const ScanResult& result, bool includesContainers)
{
    m_apps = result.apps;
    m_leftovers = result.leftovers;
    // Must come after m_apps is replaced, because it filters the last check by that list.
    keepUpdatesOfInstalledApps();
    m_orphans.clear();
    for (const OrphanGroup& group : result.orphans)
        if (group.bytes() >= orphanListingBytes)
            m_orphans << group;
    // Groups below the listing size survive only as a count: of 12 found with 9 large enough to
    // list, this is 3.
    m_smallOrphanCount = int(result.orphans.size() - m_orphans.size());
    m_includesContainers = includesContainers;
    m_lastScan = now();
    // Cleared before the signal and the waiters, so that either may start a new scan at once.
    m_isScanning = false;
    Q_EMIT changed();
    // The list is emptied before the calls. A waiter that asks for another scan then adds itself
    // to a fresh list instead of the one being walked.
    const auto waiters = std::exchange(m_scanWaiters, {});
    for (const auto& waiter : waiters)
        waiter();
}

// ---------------------------------------------------------------------------
// Updates

void AppsEngine::checkForAppUpdates(std::function<void()> done)
{
    // Unlike scan, a second call doesn't wait for the running check: its callback is called at
    // once.
    if (m_isCheckingUpdates) {
        if (done)
            done();
        return;
    }
    // Sent only for a check that really begins, not for a call turned away above.
    Q_EMIT updateCheckAccepted();
    // Set before any scan this check may need, so further calls are turned away during that scan
    // too.
    m_isCheckingUpdates = true;
    Q_EMIT changed();
    // Runs either directly or as a waiter of a scan. In the second case publishScan has already
    // stored the new applications and cleared the scanning flag.
    auto check = [this, done] {
        // Still empty after the scan means there is nothing to ask about; the check ends here and
        // the earlier result is left as it is.
        if (m_apps.isEmpty()) {
            m_isCheckingUpdates = false;
            Q_EMIT changed();
            if (done)
                done();
            return;
        }
        // The engine is passed as the context, so the answer is dropped if it is gone by then, and
        // the captured pointer is not used.
        AppUpdateChecker::check(m_apps, m_sources.updates, this, [this, done](const AppUpdateChecker::Result& result) {
            m_updates = result.updates;
            m_updateCheck = result;
            m_isCheckingUpdates = false;
            Q_EMIT changed();
            if (done)
                done();
        });
    };
    // An empty list, or one about to be replaced, is no basis for a check. scan either starts a
    // scan or joins the one under way.
    if (m_apps.isEmpty() || m_isScanning)
        scan(check);
    else
        check();
}

void AppsEngine::keepUpdatesOfInstalledApps()
{
    // The last check stays on the card until the next, but only for the
    // applications still here: one removed since is neither an update
    // waiting nor one that couldn't be checked.
    if (!m_updateCheck)
        return;
    // Both members are set from the same narrowed result, so the list of updates and the figures
    // of the check can't drift apart.
    m_updateCheck = m_updateCheck->among(m_apps);
    m_updates = m_updateCheck->updates;
}

QString AppsEngine::updateLine(const AppUpdate& update)
{
    // Names and versions come from desktop entries and feeds: nothing in them
    // may break the line or speak to the terminal.
    const QString wait = update.wait == AppUpdate::Wait::none ? QString() : QStringLiteral(", ") + update.waitText().toLower();
    // All values go into one arg call, so a name that contains "%2" stays as it is instead of
    // being replaced by a later value. With nothing to wait for, the line reads like "  Notes: 1.2
    // -> 1.3 (source)".
    return QStringLiteral("  %1: %2 -> %3 (%4%5)")
        .arg(TerminalText::harmless(update.app.name), TerminalText::harmless(update.installedVersion),
             TerminalText::harmless(update.availableVersion), TerminalText::harmless(update.source.text()), wait);
}

// ---------------------------------------------------------------------------
// Uninstalling

QList<RunningApp> AppsEngine::runningInstances(const InstalledApp& app) const
{
    // With no way to read what is running, nothing counts as running.
    if (!m_sources.runningApps)
        return {};
    QList<RunningApp> found;
    for (const RunningApp& running : m_sources.runningApps()) {
        // The running program may have been started from the main entry or from one of the
        // companion entries; either one identifies it.
        const bool sameEntry = running.entryPath
            && ((app.desktopEntry && *running.entryPath == *app.desktopEntry)
                || app.companionPaths(AppCompanion::Role::entry).contains(*running.entryPath));
        // An AppImage started from its file has no entry: its path tells.
        const bool sameFile = app.kind == InstalledApp::Kind::appImage && running.appImage
            && QFileInfo(*running.appImage).canonicalFilePath() == QFileInfo(app.path()).canonicalFilePath();
        // One match of the three is enough. Two empty ids must not match, or an unidentified
        // program would pass for any application that has no id.
        if ((!running.linuxId.isEmpty() && running.linuxId == app.linuxId) || sameEntry || sameFile)
            found << running;
    }
    return found;
}

AppUninstaller::Sources AppsEngine::uninstallerSources() const
{
    AppUninstaller::Sources e;
    const AppInventory::Sources& s = m_sources.inventory;
    e.userFolders = {s.userApplicationsFolder(), s.userEntriesFolder(), s.userFlatpakApps()};
    // The second test catches an application that the list of running ones misses but whose file
    // is still held open.
    e.isRunning = [this](const InstalledApp& app) {
        return !runningInstances(app).isEmpty() || (m_sources.holdsOpen && m_sources.holdsOpen(app));
    };
    e.runner = m_sources.inventory.runner;
    e.runningApps = m_sources.trashRunningApps;
    e.openFiles = m_sources.openFiles;
    // The uninstaller's moves take the program's Trash road; they belong to
    // this engine, so nothing of them reaches it once it is gone. The
    // uninstall's bytes are recorded here, under their own source.
    e.trash = m_trash;
    // The owner is handed over as a non-const pointer, while this method is const, hence the cast.
    e.owner = const_cast<AppsEngine*>(this);
    return e;
}

// Hands the work to AppUninstaller and brings the engine's lists, the impact log and the outcome
// up to date when it ends. The callback holds its own copy of the application, because the entry
// in m_apps is erased there and the caller's reference may no longer be valid.
void AppsEngine::uninstall(const InstalledApp& app, const QList<Leftover>& leftovers, const QStringList& programs,
                           std::function<void()> done)
{
    // The uninstaller's moves belong to this engine; its package tool's run
    // does not, so its end is dropped once the engine is gone.
    AppUninstaller::uninstall(
        app, programs, leftovers, uninstallerSources(),
        [self = QPointer<AppsEngine>(this), this, app, done](const AppUninstaller::Outcome& result) {
            if (!self)
                return;
            // A cancelled run leaves the lists and the last outcome as they were; only the
            // callback is called.
            if (result.wasCancelled) {
                if (done)
                    done();
                return;
            }
            // One time is used for all records of this uninstall.
            const QDateTime at = now();
            if (result.removedApp) {
                // Removal goes by address, so another copy with the same bundle identifier stays
                // listed.
                m_apps.erase(
                    std::remove_if(m_apps.begin(), m_apps.end(), [&app](const InstalledApp& a) { return a.url == app.url; }),
                    m_apps.end());
                m_leftovers.remove(app.url);
                keepUpdatesOfInstalledApps();
                if (m_impact)
                    m_impact->recordAppUninstalled(at);
            }
            // Recorded even when the application itself stayed, since leftovers may have moved.
            // What went to the Trash and what the package tool freed are kept as separate figures.
            if (m_impact) {
                m_impact->recordMovedToTrash(result.movedBytes, ImpactEntry::Source::uninstall, at);
                m_impact->recordDiskFreed(result.uninstalledBytes, at);
            }
            // Success needs both: the application is gone and nothing failed. An application that
            // was removed while a leftover failed is already off the list, but the outcome reports
            // the failures.
            if (result.removedApp && result.failures.isEmpty()) {
                // "Moved Notes and 2 leftovers (…)"; with no leftover moved, the application alone.
                const QString moved = result.movedLeftovers > 0
                    ? QStringLiteral(" and ") + CountText::of(result.movedLeftovers, QStringLiteral("leftover"))
                    : QString();
                const QString size = ByteFormat::diskBytes(result.movedBytes);
                QString message;
                // A Flatpak is uninstalled by its tool and not moved, so the message speaks of the
                // Trash only when leftovers went there.
                if (app.kind == InstalledApp::Kind::flatpak) {
                    message = result.movedLeftovers > 0
                        ? QStringLiteral("Uninstalled %1 with Flatpak and moved %2 (%3) to the Trash.")
                              .arg(app.name, CountText::of(result.movedLeftovers, QStringLiteral("leftover")), size)
                        : QStringLiteral("Uninstalled %1 with Flatpak.").arg(app.name);
                } else {
                    message = QStringLiteral("Moved %1%2 (%3) to the Trash. ").arg(app.name, moved, size);
                    message += result.canPutBack ? QStringLiteral("Put it back from your file manager if you change your mind.")
                                                 : QStringLiteral("Put Back isn’t available for these.");
                }
                setOutcomeMessage(message, true);
            } else {
                // At most three failures are named, to keep the message short.
                setOutcomeMessage(result.failures.mid(0, 3).join(QStringLiteral("; ")), false);
            }

            // What went to the Trash reached the storage model by the Trash road;
            // an application Flatpak removed left the disk by another.
            QStringList gone;
            // Only a path that the tool removed and that is really absent is announced.
            if (result.removedApp && result.uninstalledBytes > 0 && !exists(app.path()))
                gone << app.path();
            // The lists are final before any signal goes out, and the caller's callback comes
            // last, so each listener sees the finished state.
            Q_EMIT changed();
            if (!gone.isEmpty())
                Q_EMIT removedByPackageTool(gone);
            if (done)
                done();
        });
}

// Looks only among the scanned applications; copiesElsewhere searches the folders themselves.
QList<InstalledApp> AppsEngine::otherCopies(const InstalledApp& app) const
{
    QList<InstalledApp> copies;
    for (const InstalledApp& other : m_apps)
        if (other.bundleIdentifier == app.bundleIdentifier && other.url != app.url)
            copies << other;
    return copies;
}

QStringList AppsEngine::copiesElsewhere(const InstalledApp& app, const QList<InstalledApp>& excluding) const
{
    // Files are compared by identity, not by the text of their paths, so two paths with one
    // identity count as the same copy. The application's own entries are excluded with it, or they
    // would be reported as copies of itself.
    QSet<FileIdentity> excluded;
    const auto exclude = [&excluded](const InstalledApp& a) {
        for (const QString& path : QStringList {a.path()} + a.companionPaths(AppCompanion::Role::entry)
                 + (a.desktopEntry ? QStringList {*a.desktopEntry} : QStringList {}))
            if (const auto identity = FileIdentity::of(path))
                excluded.insert(*identity);
    };
    exclude(app);
    for (const InstalledApp& other : excluding)
        exclude(other);

    // The closing slash keeps a neighbouring folder such as "Trash-old" from passing for the
    // Trash.
    const QString trashPrefix = QDir::cleanPath(PlatformPaths::homeTrash()) + QLatin1Char('/');
    QStringList candidates;
    const DesktopEntries entries(m_sources.inventory.applicationFolders);
    // Ids are compared after alias translation, because app.bundleIdentifier may differ from the
    // entry's own id.
    for (const DesktopEntry& entry : entries.entries())
        if (entry.isApplication() && BundleAliases::bundleIdentifier(entry.id) == app.bundleIdentifier)
            candidates << entry.path;
    // Each Flatpak installation keeps one folder per application id under app/, so the folder
    // names serve as ids.
    for (const AppInventory::FlatpakLocation& location : m_sources.inventory.flatpaks) {
        const QString folder = location.path + QStringLiteral("/app/");
        for (const QString& id : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (BundleAliases::bundleIdentifier(id) == app.bundleIdentifier)
                candidates << folder + id;
    }

    QStringList copies;
    QSet<FileIdentity> kept;
    for (const QString& path : std::as_const(candidates)) {
        const auto identity = FileIdentity::of(path);
        // Skips a candidate that can't be identified, one that belongs to the excluded
        // applications, and one already listed under another path.
        if (!identity || excluded.contains(*identity) || kept.contains(*identity))
            continue;
        const QString clean = QDir::cleanPath(path);
        // The second test covers the trash folders of other volumes, such as
        // "/media/disk/.Trash-1000/files/notes".
        if (clean.startsWith(trashPrefix) || clean.contains(QLatin1String("/.Trash")))
            continue;
        kept.insert(*identity);
        copies << path;
    }
    return copies;
}

// Asks each running instance to close and returns; it doesn't check whether they did.
void AppsEngine::quit(const InstalledApp& app)
{
    if (!m_sources.requestClose)
        return;
    for (const RunningApp& running : runningInstances(app))
        m_sources.requestClose(running);
}

QUrl AppsEngine::softwareUrl(const AppUpdate& update)
{
    // A software centre finds an application by its AppStream component id
    // (which the package's metainfo gives, and which is rarely the desktop
    // entry's name); a snap by its name, in the snap store.
    if (update.source.kind == AppUpdate::Source::Kind::snap)
        return QUrl(QStringLiteral("snap://") + update.app.linuxId);
    return QUrl(QStringLiteral("appstream://") + update.app.appStreamId.value_or(update.app.linuxId));
}

void AppsEngine::openUpdate(const AppUpdate& update)
{
    const InstalledApp& app = update.app;
    // Updates from package sources are shown in the software centre. One found through a feed has
    // no page there, so the application itself is started instead.
    if (update.source.kind != AppUpdate::Source::Kind::feed) {
        QDesktopServices::openUrl(softwareUrl(update));
        return;
    }
    const QStringList entries = app.companionPaths(AppCompanion::Role::entry);
    if (app.desktopEntry || !entries.isEmpty()) {
        // GLib's launcher starts the entry as the desktop would and returns at once.
        constexpr double launchTimeout = 10.0;
        const QString entry = app.desktopEntry.value_or(entries.first());
        const ToolRunner* runner = m_sources.inventory.runner ? m_sources.inventory.runner : &ToolRunner::system();
        // Not on the scans' work, which quitting leaves: a launch asked for is carried out.
        WorkPool::global().start([entry = QFile::encodeName(entry), runner] {
            // The paths are tried by find in this order. The task captures the runner as a bare
            // pointer and nothing of the engine, so the runner must stay valid until the launch is
            // over.
            runner->runNative(runner->find({QStringLiteral("/usr/bin/gio"), QStringLiteral("/bin/gio")}),
                              {QByteArrayLiteral("launch"), entry}, launchTimeout);
        });
        return;
    }
    // Without a menu entry there is nothing for the launcher to start, so the desktop opens the
    // application's own address.
    QDesktopServices::openUrl(app.url);
}

// ---------------------------------------------------------------------------
// Orphaned data

std::optional<AppsEngine::OrphanRemoval> AppsEngine::prepareRemoveOrphans(const QList<Leftover>& items) const
{
    // Only describes the removal and changes nothing. commitRemoveOrphans repeats both tests,
    // since another removal may begin between the two calls.
    if (items.isEmpty() || m_isRemovingOrphans)
        return std::nullopt;
    return OrphanRemoval {items, totalBytes(items)};
}

// Runs in three steps: find out what is installed now, move the items that belong to none of it,
// then drop from the list whatever has left the disk. The callback is called on each early return
// as well.
void AppsEngine::commitRemoveOrphans(const OrphanRemoval& removal, std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    const QList<Leftover> items = removal.items;
    if (items.isEmpty() || m_isRemovingOrphans) {
        finish();
        return;
    }
    if (!m_trash) {
        setOutcomeMessage(QStringLiteral("Sprylo can’t reach the Trash here."), false);
        Q_EMIT changed();
        finish();
        return;
    }
    // Stays set through both asynchronous steps and is cleared only when the move has ended, so a
    // second removal can't overlap this one.
    m_isRemovingOrphans = true;
    Q_EMIT changed();

    // Which of them belong to an application installed again since the scan.
    const Sources environment = m_sources;
    // The system's ids are read afresh, while the applications come from the last scan; together
    // they catch one installed since.
    m_work.each([environment, apps = m_apps] { return installedNames(systemIdentifiers(environment), apps); },
                [this, items, finish](const InstalledNames& known) {
                    // An item of an application known by its folders is that
                    // application's, whatever its own name.
                    QHash<QUrl, QStringList> owners;
                    // Maps each item of a known application's group to all the names that
                    // application goes by, so a folder with an unrelated name can still be matched
                    // to it.
                    for (const OrphanGroup& group : std::as_const(m_orphans))
                        for (const LeftoverFinder::KnownFolders& app : LeftoverFinder::knownFolders())
                            if (group.name && group.identifier == app.bundleIdentifier)
                                for (const Leftover& l : group.leftovers)
                                    owners.insert(l.url, app.names);
                    const auto installedAgain = [&known, &owners](const Leftover& item) {
                        const QStringList names = owners.value(item.url);
                        // The item's own file name is tried first, then its owner's names; an item
                        // with no known owner has only the first.
                        return known.contains(LeftoverFinder::identifier(QFileInfo(item.path()).fileName()))
                            || std::any_of(names.cbegin(), names.cend(), [&known](const QString& n) { return known.contains(n); });
                    };
                    QList<ReclaimableItem> toMove;
                    int kept = 0;
                    for (const Leftover& item : items) {
                        // Items of an application that is back are left where they are and only
                        // counted, for the note added to the outcome.
                        if (installedAgain(item))
                            ++kept;
                        else
                            toMove << ReclaimableItem {item.url, item.bytes, std::nullopt, std::nullopt, false, item.listed};
                    }
                    // The run belongs to this engine: its completion never reaches a
                    // destroyed one. The Trash road records the bytes as leftovers.
                    TrashController::Move move;
                    move.items = toMove;
                    move.source = [](const ItemUrl&) { return ImpactEntry::Source::leftovers; };
                    move.runningApps = m_sources.trashRunningApps;
                    move.openFiles = m_sources.openFiles;
                    m_trash->move(*this, move, {}, [this, items, kept, finish](const TrashService::Outcome& moved) {
                        QString keptNote;
                        // The two endings fit the count: 1 gives "1 item belongs … so it was
                        // kept", 2 gives "2 items belong … so they were kept".
                        if (kept > 0)
                            keptNote = QStringLiteral(" %1 item%2 to an app that’s installed again, so %3 kept.")
                                           .arg(kept)
                                           .arg(kept == 1 ? QStringLiteral(" belongs") : QStringLiteral("s belong"))
                                           .arg(kept == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
                        if (!moved.failures.isEmpty()) {
                            setOutcomeMessage(moved.failures.mid(0, 3).join(QStringLiteral("; ")) + keptNote, false);
                        } else {
                            QString message = QStringLiteral("Moved %1 (%2) to the Trash.")
                                                  .arg(CountText::of(moved.movedCount, QStringLiteral("item")),
                                                       ByteFormat::diskBytes(moved.movedBytes));
                            if (!moved.canPutBack)
                                message += QStringLiteral(" Put Back isn’t available for these.");
                            setOutcomeMessage(message + keptNote, true);
                        }
                        QSet<QUrl> gone;
                        // Asks the disk about each requested item instead of relying on the move's
                        // totals. Items that failed to move or were kept still exist and so stay
                        // listed.
                        for (const Leftover& item : items) {
                            if (!exists(item.path()))
                                gone.insert(item.url);
                        }
                        removeFromOrphans(gone);
                        // Cleared before the signal and the callback, so that either may begin
                        // another removal.
                        m_isRemovingOrphans = false;
                        Q_EMIT changed();
                        finish();
                    });
                });
}

// Drops the given items and any group left with none. A group that shrinks below the listing size
// stays listed until the next scan sorts the groups again.
void AppsEngine::removeFromOrphans(const QSet<QUrl>& gone)
{
    QList<OrphanGroup> remaining;
    for (OrphanGroup group : std::as_const(m_orphans)) {
        group.leftovers.erase(std::remove_if(group.leftovers.begin(), group.leftovers.end(),
                                             [&gone](const Leftover& l) { return gone.contains(l.url); }),
                              group.leftovers.end());
        if (!group.leftovers.isEmpty())
            remaining << group;
    }
    m_orphans = remaining;
}

} // namespace sprylo
