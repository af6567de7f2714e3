#include "Platform/RunningApps.h"

#include "Platform/BundleAliases.h"
#include "Platform/Pidfd.h"
#include "Platform/SystemdManager.h"
#include "Platform/X11Windows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace sprylo {

namespace {

const QByteArray launchedFileVariable = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE");
const QByteArray launchedPidVariable = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID");
const QByteArray appImageVariable = QByteArrayLiteral("APPIMAGE");

std::shared_ptr<const DesktopEntries> userEntries()
{
    static const std::shared_ptr<const DesktopEntries> entries = std::make_shared<DesktopEntries>();
    return entries;
}

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

void describe(RunningApp& app, const std::optional<DesktopEntry>& entry, const QString& locale)
{
    app.bundleIdentifier = BundleAliases::bundleIdentifier(app.linuxId);
    if (!entry)
        return;
    app.name = entry->name(locale);
    app.icon = entry->icon();
    app.entryPath = entry->path;
    app.startupWMClass = entry->startupWMClass();
    app.activationPolicy = entry->isApplication() && !entry->noDisplay() ? RunningApp::ActivationPolicy::regular
                                                                         : RunningApp::ActivationPolicy::accessory;
}

} // namespace

// --- Snapshot -------------------------------------------------------------

const RunningApp* RunningApps::Snapshot::application(int32_t pid) const
{
    const auto it = std::lower_bound(apps.begin(), apps.end(), pid, [](const RunningApp& a, int32_t p) { return a.pid < p; });
    return it != apps.end() && it->pid == pid ? &*it : nullptr;
}

std::optional<int32_t> RunningApps::Snapshot::responsiblePid(int32_t pid) const
{
    const auto it = responsibleByPid.constFind(pid);
    if (it == responsibleByPid.constEnd())
        return std::nullopt;
    return *it;
}

// --- Reader ---------------------------------------------------------------

RunningApps::Reader RunningApps::Reader::system()
{
    return Reader {ProcessTable(), userEntries(), uint32_t(::geteuid()), DesktopEntry::messagesLocale(), WindowOwners::shared()};
}

std::optional<CgroupPlacement> RunningApps::Reader::placement(int32_t pid) const
{
    const auto text = table.cgroup(pid);
    if (!text)
        return std::nullopt;
    return CgroupPlacement::parse(*text, uid);
}

RunningApps::Reader::Launch RunningApps::Reader::launch(int32_t pid, const std::optional<CgroupPlacement>& place) const
{
    // Outside an application unit: launched from a desktop entry? Only the
    // launched process itself carries its own pid; its children inherit
    // the variables with the parent's.
    Launch found;
    const bool couldBeLaunched = !place || place->area == CgroupPlacement::Area::userSession
        || place->area == CgroupPlacement::Area::userApplications;
    if (!couldBeLaunched)
        return found;
    const auto env = table.environmentValues(pid, {launchedFileVariable, launchedPidVariable, appImageVariable});
    if (!env)
        return found;
    found.environmentRead = true;
    bool ok = false;
    if (env->contains(launchedFileVariable) && env->value(launchedPidVariable).toInt(&ok) == pid && ok) {
        found.entryFile = QString::fromUtf8(env->value(launchedFileVariable));
        return found;
    }
    // An AppImage's runtime names its own file; the programs it starts
    // inherit the variable but run something else.
    if (env->contains(appImageVariable)) {
        const QString image = QString::fromUtf8(env->value(appImageVariable));
        const auto program = table.executablePath(pid);
        if (!image.isEmpty() && program && *program == image)
            found.appImage = image;
    }
    return found;
}

RunningApps::Reader::Look RunningApps::Reader::look(int32_t pid) const
{
    // The cgroup first: under systemd its slice names the user, so another
    // person's process (a shared build machine's) is read no further, and
    // the user's application unit needs nothing else. Without systemd (the
    // root alone), the launch variables tell, and only the user's own
    // processes let them be read.
    Look found;
    const auto text = table.cgroup(pid);
    if (!text)
        return found; // ended meanwhile
    const auto place = CgroupPlacement::parse(*text, uid);
    if (place && place->isApplication()) {
        found.unitPath = place->unitPath;
        return found;
    }
    if (place && (place->area == CgroupPlacement::Area::system || place->area == CgroupPlacement::Area::userManager))
        return found;
    const Launch launched = launch(pid, place);
    found.launched = launched.entryFile || launched.appImage;
    found.mayShowWindow = launched.environmentRead && !found.launched;
    return found;
}

bool RunningApps::Reader::mayBeApplication(int32_t pid) const
{
    const Look seen = look(pid);
    if (seen.unitPath || seen.launched)
        return true;
    if (seen.mayShowWindow && windows)
        for (const WindowOwners::Owner& owner : windows->owners())
            if (owner.pid == pid)
                return true;
    return false;
}

RunningApps::Snapshot RunningApps::Reader::read() const
{
    const auto statuses = table.readAll();
    return statuses ? read(*statuses) : Snapshot {};
}

RunningApps::Snapshot RunningApps::Reader::read(const QList<ProcessStatus>& statuses, Facts* facts,
                                                const QSet<int32_t>* worthReading) const
{
    Snapshot snapshot;
    if (entries)
        entries->refreshIfChanged();

    struct Unit {
        CgroupPlacement placement;
        QList<int32_t> members;
    };
    QHash<QString, Unit> units;
    QList<RunningApp> apps;
    // Window owners outside application units and launch variables: the
    // applications of sessions that start them without either.
    QHash<int32_t, const WindowOwners::Owner*> windowOwnerByPid;
    const QList<WindowOwners::Owner> owners = windows ? windows->owners() : QList<WindowOwners::Owner>();
    for (const WindowOwners::Owner& owner : owners)
        if (!windowOwnerByPid.contains(owner.pid))
            windowOwnerByPid.insert(owner.pid, &owner);
    QHash<int32_t, int32_t> parentByPid;
    QHash<int32_t, RunningApp> byWindow;

    // With facts, every process looked at has its start known first (read
    // once in its life), and nothing reads it again.
    std::unique_lock<std::mutex> factsLock;
    std::optional<uint64_t> settledBefore;
    QHash<int32_t, uint64_t> startByPid;
    QHash<int32_t, Facts::Process> kept;
    if (facts) {
        factsLock = std::unique_lock(facts->mutex);
        if (const auto now = table.uptimeTicks())
            settledBefore = *now - std::min(*now, uint64_t(Facts::settleSeconds * ProcessTable::ticksPerSecond()));
        kept.reserve(facts->byPid.size());
    }
    const auto startOf = [&](int32_t pid) -> std::optional<uint64_t> {
        if (const auto it = startByPid.constFind(pid); it != startByPid.constEnd())
            return *it;
        if (const auto stat = table.stat(pid))
            return stat->startTicks;
        return std::nullopt;
    };

    // An application of one process, outside units: its entry and its start.
    const auto ownApplication = [&](int32_t pid, const std::optional<DesktopEntry>& entry,
                                    RunningApp::Source source) -> std::optional<RunningApp> {
        const auto start = entry ? startOf(pid) : std::nullopt;
        if (!start)
            return std::nullopt;
        RunningApp app;
        app.pid = pid;
        app.startTicks = *start;
        app.linuxId = entry->id;
        app.source = source;
        app.memberPids = {pid};
        describe(app, entry, locale);
        return app;
    };

    for (const ProcessStatus& status : statuses) {
        // Only the user's own live processes can be the user's applications.
        if (!status.hasUid || status.uid != uid || status.state == 'Z' || !status.hasMemory)
            continue;
        Facts::Process seen;
        bool known = false;
        if (facts) {
            // The same entry of /proc under the same name: the same process
            // running the same program, whose start was read before.
            const auto it = facts->byPid.constFind(status.pid);
            known = it != facts->byPid.constEnd() && status.entryInode != 0 && it->entryInode == status.entryInode
                && it->name == status.name;
            if (known) {
                seen = *it;
            } else {
                const auto stat = table.stat(status.pid);
                if (!stat)
                    continue; // ended meanwhile
                // A young process that does not matter now is read if it
                // lives on, once, when it has settled.
                if (worthReading && !worthReading->contains(status.pid) && settledBefore && stat->startTicks > *settledBefore)
                    continue;
                seen.startTicks = stat->startTicks;
                seen.entryInode = status.entryInode;
                seen.name = status.name;
            }
            startByPid.insert(status.pid, seen.startTicks);
        }
        if (!known) {
            const auto cgroupText = table.cgroup(status.pid);
            if (!cgroupText)
                continue; // ended meanwhile
            seen.placement = CgroupPlacement::parse(*cgroupText, uid);
            if (!seen.placement || !seen.placement->isApplication())
                seen.launch = launch(status.pid, seen.placement);
        }
        const auto keep = qScopeGuard([&] {
            if (facts && (!settledBefore || seen.startTicks <= *settledBefore))
                kept.insert(status.pid, seen);
        });
        const std::optional<CgroupPlacement>& place = seen.placement;
        snapshot.placementByPid.insert(status.pid, place);
        if (place && place->isApplication()) {
            Unit& unit = units[place->unitPath];
            unit.placement = *place;
            unit.members.append(status.pid);
            continue;
        }
        parentByPid.insert(status.pid, status.parentPid);
        const Launch& launched = seen.launch;
        if (launched.appImage) {
            if (const auto start = startOf(status.pid)) {
                RunningApp app;
                app.pid = status.pid;
                app.startTicks = *start;
                app.linuxId = QFileInfo(*launched.appImage).fileName();
                app.name = QFileInfo(*launched.appImage).completeBaseName();
                app.appImage = launched.appImage;
                app.activationPolicy = RunningApp::ActivationPolicy::regular;
                app.source = RunningApp::Source::launchEnvironment;
                app.memberPids = {status.pid};
                apps.append(app);
            }
            continue;
        }
        const auto& file = launched.entryFile;
        if (!file) {
            const auto owner = windowOwnerByPid.constFind(status.pid);
            // Not a service of the user's manager (those are the desktop's own):
            // the login session's, or a session without systemd's placement.
            const bool outsideUnits = !place || place->area != CgroupPlacement::Area::userManager;
            if (owner == windowOwnerByPid.constEnd() || !outsideUnits || !entries)
                continue;
            if (!seen.program)
                seen.program = table.executablePath(status.pid).value_or(status.name).section(QLatin1Char('/'), -1);
            if (auto app = ownApplication(status.pid,
                                          entries->entryForWindow((*owner)->instance, (*owner)->windowClass, *seen.program),
                                          RunningApp::Source::window))
                byWindow.insert(status.pid, *app);
            continue;
        }
        auto entry = entries ? entries->entryAt(*file) : DesktopEntry::load(*file);
        if (entry && entry->id.isEmpty())
            entry->id = DesktopEntries::idFor(QString(), *file);
        if (auto app = ownApplication(status.pid, entry, RunningApp::Source::launchEnvironment))
            apps.append(*app);
    }
    if (facts) {
        facts->byPid = std::move(kept); // the processes gone are forgotten
        factsLock.unlock();
    }

    // A window of a process the application started (a dialog, a helper) is
    // the application's: only the topmost of a chain with the same entry counts.
    for (auto it = byWindow.cbegin(); it != byWindow.cend(); ++it) {
        int32_t current = it.key();
        bool underSame = false;
        for (int step = 0; step < 16 && !underSame; ++step) {
            const int32_t parent = parentByPid.value(current, 0);
            if (parent < 2)
                break;
            const auto above = byWindow.constFind(parent);
            underSame = above != byWindow.cend() && above->linuxId == it->linuxId;
            current = parent;
        }
        if (!underSame)
            apps.append(it.value());
    }

    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        const Unit& unit = it.value();
        // The main process is the unit's oldest.
        int32_t mainPid = 0;
        uint64_t mainStart = 0;
        for (const int32_t pid : unit.members) {
            const auto start = startOf(pid);
            if (!start)
                continue;
            if (mainPid == 0 || *start < mainStart || (*start == mainStart && pid < mainPid)) {
                mainPid = pid;
                mainStart = *start;
            }
        }
        if (mainPid == 0)
            continue;
        RunningApp app;
        app.pid = mainPid;
        app.startTicks = mainStart;
        app.linuxId = unit.placement.app.id;
        app.unitPath = unit.placement.unitPath;
        app.memberPids = unit.members;
        std::sort(app.memberPids.begin(), app.memberPids.end());
        switch (unit.placement.app.kind) {
        case CgroupPlacement::Kind::flatpak: app.source = RunningApp::Source::flatpak; break;
        case CgroupPlacement::Kind::snap: app.source = RunningApp::Source::snap; break;
        default: app.source = RunningApp::Source::scope; break;
        }
        describe(app, entries ? entries->entry(app.linuxId) : std::nullopt, locale);
        for (const int32_t pid : unit.members)
            snapshot.responsibleByPid.insert(pid, mainPid);
        apps.append(app);
    }

    std::sort(apps.begin(), apps.end(), [](const RunningApp& a, const RunningApp& b) { return a.pid < b.pid; });
    snapshot.startTicksByPid = std::move(startByPid);
    // A pid listed twice keeps the first application.
    for (const RunningApp& app : std::as_const(apps))
        if (snapshot.apps.isEmpty() || snapshot.apps.last().pid != app.pid)
            snapshot.apps.append(app);
    return snapshot;
}

// --- RunningApps ----------------------------------------------------------

RunningApps::RunningApps(QObject* parent)
    : RunningApps(Options(), parent)
{
}

RunningApps::RunningApps(Options options, QObject* parent)
    : QObject(parent)
    , m_reader(options.reader ? *options.reader : Reader::system())
    , m_options(std::move(options))
{
    qRegisterMetaType<RunningApp>();
    if (!m_options.display)
        m_options.display = qgetenv("DISPLAY");
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(ownPollIntervalMs);
    m_pollTimer->setTimerType(Qt::CoarseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &RunningApps::poll);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(250);
    connect(m_settleTimer, &QTimer::timeout, this, &RunningApps::refresh);
    m_spacingTimer = new QTimer(this);
    m_spacingTimer->setObjectName(QStringLiteral("refreshSpacing"));
    m_spacingTimer->setSingleShot(true);
    m_spacingTimer->setInterval(std::max(m_options.refreshSpacingMs, 0));
    m_spacingTimer->setTimerType(Qt::CoarseTimer);
    connect(m_spacingTimer, &QTimer::timeout, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

RunningApps::~RunningApps()
{
    for (QSocketNotifier* notifier : std::as_const(m_pidfds)) {
        ::close(int(notifier->socket()));
        delete notifier;
    }
}

RunningApps& RunningApps::shared()
{
    static RunningApps* instance = new RunningApps(QCoreApplication::instance());
    return *instance;
}

std::optional<RunningApp> RunningApps::application(int32_t pid) const
{
    const Snapshot s = snapshot();
    if (const RunningApp* app = s.application(pid))
        return *app;
    return std::nullopt;
}

bool RunningApps::isRunning(const RunningApp& app) const
{
    const auto stat = m_reader.table.stat(app.pid);
    return stat && stat->startTicks == app.startTicks && stat->state != 'Z' && stat->state != 'X';
}

X11Windows* RunningApps::x11() const
{
    if (!m_x11Tried) {
        m_x11Tried = true;
        if (!m_options.display->isEmpty())
            m_x11 = X11Windows::open(*m_options.display);
    }
    return m_x11.get();
}

bool RunningApps::canObserveActivation() const
{
    return !isWaylandSession() && x11() != nullptr;
}

bool RunningApps::windowBelongs(const RunningApp& app, std::optional<int32_t> windowPid,
                                const std::optional<QPair<QString, QString>>& windowClass)
{
    if (app.source != RunningApp::Source::flatpak)
        return windowPid && app.memberPids.contains(*windowPid);
    if (!windowClass)
        return false;
    QStringList names {app.linuxId};
    if (app.startupWMClass)
        names << *app.startupWMClass;
    for (const QString& n : std::as_const(names))
        if (!n.isEmpty()
            && (n.compare(windowClass->first, Qt::CaseInsensitive) == 0 || n.compare(windowClass->second, Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

std::optional<RunningApp> RunningApps::applicationForWindow(uint32_t window, const Snapshot& snapshot) const
{
    X11Windows* x = x11();
    if (!x)
        return std::nullopt;
    const auto pid = x->processId(window);
    const auto cls = x->windowClass(window);
    for (const RunningApp& app : snapshot.apps)
        if (app.source != RunningApp::Source::flatpak && windowBelongs(app, pid, cls))
            return app;
    // A window of a process the application started outside its unit.
    if (pid) {
        const auto owner = ancestor(*pid, [&](int32_t current) {
            const RunningApp* app = snapshot.application(current);
            return app && app->source != RunningApp::Source::flatpak;
        });
        if (owner)
            return *snapshot.application(*owner);
    }
    for (const RunningApp& app : snapshot.apps)
        if (app.source == RunningApp::Source::flatpak && windowBelongs(app, pid, cls))
            return app;
    return std::nullopt;
}

std::optional<RunningApp> RunningApps::frontmostApplication() const
{
    if (!canObserveActivation())
        return std::nullopt;
    const auto window = x11()->activeWindow();
    if (!window)
        return std::nullopt;
    return applicationForWindow(*window, snapshot());
}

QList<uint32_t> RunningApps::windowsOf(const RunningApp& app) const
{
    QList<uint32_t> windows;
    X11Windows* x = x11();
    if (!x)
        return windows;
    const Snapshot s = snapshot();
    for (const uint32_t window : x->clientWindows()) {
        const auto owner = applicationForWindow(window, s);
        if (owner && owner->sameInstance(app))
            windows << window;
    }
    return windows;
}

bool RunningApps::hasWindows(const RunningApp& app) const
{
    // Asked again and again while a run waits: the window's own process, or
    // one of its ancestors, is the application's, without reading every
    // process for a full snapshot.
    X11Windows* x = x11();
    if (!x || !isRunning(app))
        return false;
    for (const uint32_t window : x->clientWindows()) {
        const auto pid = x->processId(window);
        if (windowBelongs(app, pid, app.source == RunningApp::Source::flatpak ? x->windowClass(window) : std::nullopt))
            return true;
        if (pid && app.source != RunningApp::Source::flatpak && ancestor(*pid, [&](int32_t current) { return current == app.pid; }))
            return true;
    }
    return false;
}

std::optional<int32_t> RunningApps::ancestor(int32_t pid, const std::function<bool(int32_t)>& matches) const
{
    int32_t current = pid;
    for (int step = 0; step < 16; ++step) {
        const auto status = m_reader.table.status(current);
        if (!status || status->parentPid < 2)
            return std::nullopt;
        current = status->parentPid;
        if (matches(current))
            return current;
    }
    return std::nullopt;
}

std::optional<ApplicationActions> RunningApps::applicationActions() const
{
    if (m_options.bus)
        return ApplicationActions(*m_options.bus);
    if (m_reader.table.procRoot() != SystemRoots::real().proc)
        return std::nullopt;
    return ApplicationActions();
}

QHash<int32_t, ApplicationActions::Exported> RunningApps::exportedQuits(const QList<RunningApp>& apps) const
{
    const auto actions = applicationActions();
    return actions ? exportedQuits(*actions, apps) : QHash<int32_t, ApplicationActions::Exported> {};
}

QHash<int32_t, ApplicationActions::Exported> RunningApps::exportedQuits(const ApplicationActions& actions,
                                                                        const QList<RunningApp>& apps)
{
    QHash<int32_t, ApplicationActions::Exported> byPid;
    if (apps.isEmpty())
        return byPid;
    QList<ApplicationActions::Target> targets;
    for (const RunningApp& app : apps)
        targets << ApplicationActions::Target {app.linuxId, app.memberPids.isEmpty() ? QList<int32_t> {app.pid} : app.memberPids};
    const QHash<int, ApplicationActions::Exported> found = actions.findQuitActions(targets);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        byPid.insert(apps[it.key()].pid, it.value());
    return byPid;
}

std::optional<ApplicationActions::Exported> RunningApps::exportedQuit(const RunningApp& app) const
{
    const auto found = exportedQuits({app});
    if (found.contains(app.pid))
        return found.value(app.pid);
    return std::nullopt;
}

RunningApps::QuitRoad RunningApps::requestQuit(const RunningApp& app)
{
    if (!isRunning(app))
        return QuitRoad::none;
    bool asked = false;
    if (X11Windows* x = x11())
        for (const uint32_t window : windowsOf(app))
            asked = x->requestClose(window) || asked;
    if (asked)
        return QuitRoad::windows;
    // No window in reach (a native Wayland one, or none open): the action its
    // own Quit command runs, where it exports one.
    const auto actions = applicationActions();
    const auto exported = exportedQuit(app);
    if (actions && exported && isRunning(app) && actions->quit(*exported))
        return QuitRoad::bus;
    return QuitRoad::none;
}

void RunningApps::watchTermination(const RunningApp& app)
{
    if (m_pidfds.contains(app.pid))
        return;
    if (!isRunning(app)) {
        QTimer::singleShot(0, this, [this, app] { Q_EMIT terminated(app); });
        return;
    }
    int fd = -1;
    if (m_options.pidfd)
        fd = Pidfd::open(app.pid);
    if (fd < 0) {
        // No pidfd (fixture tree, old kernel): the comparison tells.
        if (!m_haveBaseline) {
            m_previous = applications();
            m_haveBaseline = true;
        }
        if (std::none_of(m_watched.begin(), m_watched.end(), [&](const RunningApp& a) { return a.sameInstance(app); }))
            m_watched.append(app);
        updatePolling();
        return;
    }
    if (!isRunning(app)) { // the pid was reused before the descriptor was taken
        ::close(fd);
        QTimer::singleShot(0, this, [this, app] { Q_EMIT terminated(app); });
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_pidfds.insert(app.pid, notifier);
    connect(notifier, &QSocketNotifier::activated, this, [this, app, notifier, fd] {
        m_pidfds.remove(app.pid);
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
        m_previous.removeIf([&](const RunningApp& a) { return a.sameInstance(app); });
        Q_EMIT terminated(app);
    });
}

void RunningApps::refresh()
{
    // Every comparison reads every process: the next one a poll asks for
    // waits for the spacing.
    m_refreshPending = false;
    if (m_options.refreshSpacingMs > 0)
        m_spacingTimer->start();
    const QList<RunningApp> current = applications();
    if (!m_haveBaseline) {
        m_previous = current;
        m_haveBaseline = true;
        return;
    }
    const QList<RunningApp> previous = std::exchange(m_previous, current);
    auto contains = [](const QList<RunningApp>& list, const RunningApp& app) {
        return std::any_of(list.begin(), list.end(), [&](const RunningApp& a) { return a.sameInstance(app); });
    };
    QList<RunningApp> ended;
    for (const RunningApp& app : previous)
        if (!contains(current, app) && !m_pidfds.contains(app.pid))
            ended.append(app);
    for (qsizetype i = m_watched.size() - 1; i >= 0; --i) {
        if (isRunning(m_watched[i]))
            continue;
        if (!contains(ended, m_watched[i]))
            ended.append(m_watched[i]);
        m_watched.removeAt(i);
    }
    for (const RunningApp& app : std::as_const(ended))
        Q_EMIT terminated(app);
    for (const RunningApp& app : current)
        if (!contains(previous, app))
            Q_EMIT launched(app);
    updatePolling();
}

void RunningApps::refreshSoon()
{
    if (m_options.refreshSpacingMs > 0 && m_spacingTimer->isActive())
        m_refreshPending = true;
    else
        refresh();
}

void RunningApps::pollIfDue()
{
    // Half a second early still counts: the seconds are the sampler's, not ours.
    if (m_pollTimer->isActive() && m_sincePoll.isValid() && m_sincePoll.elapsed() >= pollIntervalMs - 500)
        poll();
}

void RunningApps::poll()
{
    m_sincePoll.start();
    if (m_pollTimer->isActive())
        m_pollTimer->start(); // not due by itself while the seconds come

    // An idle desktop is compared only when something that could be an
    // application came or went: one listing of /proc (only of the ids
    // handed out between the two polls before, where the kernel lists so),
    // one look at each process that lived on to a second poll, and a check
    // that the known applications still run, instead of every process's
    // status, unit and launch variables every few seconds. Other people's processes (a shared build
    // machine's) are looked at no further than their cgroup, and a new
    // process in the unit of an application already known (a build an
    // editor runs) is a helper of that application. A build that starts
    // possible applications by the hundred sets off one comparison at once
    // and at most one per spacing after it.
    bool first = false;
    const std::optional<QList<int32_t>> due = duePids(first);
    if (!due) {
        refresh();
        return;
    }
    if (first) { // the comparison reads every process
        m_windowWatch.clear();
        refresh();
        return;
    }

    QSet<QString> knownUnits;
    for (const RunningApp& app : std::as_const(m_previous))
        if (!app.unitPath.isEmpty())
            knownUnits.insert(app.unitPath);
    bool mayBeNew = false;
    for (const int32_t pid : *due) {
        const Reader::Look seen = m_reader.look(pid);
        if (seen.unitPath)
            mayBeNew = mayBeNew || !knownUnits.contains(*seen.unitPath);
        else if (seen.launched)
            mayBeNew = true;
        else if (seen.mayShowWindow && m_reader.windows)
            m_windowWatch.insert(pid, windowLookPolls);
    }
    // An application known only by its window shows it a moment after it
    // starts: its process is asked again for a few polls, from the window
    // list alone, without reading its files again.
    if (!m_windowWatch.isEmpty()) {
        for (const WindowOwners::Owner& owner : m_reader.windows->owners())
            if (m_windowWatch.remove(owner.pid))
                mayBeNew = true;
        for (auto it = m_windowWatch.begin(); it != m_windowWatch.end();) {
            const bool gone = m_lastMark ? !m_reader.table.stat(it.key())
                                         : !std::binary_search(m_polledPids.cbegin(), m_polledPids.cend(), it.key());
            if (--it.value() <= 0 || gone)
                it = m_windowWatch.erase(it);
            else
                ++it;
        }
    }

    const auto ended = [this](const RunningApp& app) { return !isRunning(app); };
    if (std::any_of(m_previous.begin(), m_previous.end(), ended) || std::any_of(m_watched.begin(), m_watched.end(), ended))
        refresh(); // each known application ends once: told at once
    else if (mayBeNew)
        refreshSoon();
}

std::optional<QList<int32_t>> RunningApps::duePids(bool& first)
{
    // A new process is looked at from the second poll that lists it: by then
    // the desktop has moved what it launched into the application's unit,
    // and the short-lived processes of a build (a hundred a second, most of
    // them gone within a poll) have gone without a file of theirs read.
    const ProcessTable& table = m_reader.table;
    const auto cursor = table.pidCursor();
    const auto now = cursor ? table.uptimeTicks() : std::nullopt;
    if (cursor && now && (m_lastMark || m_polledPids.isEmpty())) {
        // The kernel hands out ids in turn: those due are the ones handed
        // out between the two polls before this one that still run, and
        // only that stretch of /proc is listed, not the build's hundreds of
        // processes that started since and will be gone by the next poll.
        // An older process that holds an id in that stretch (the ids came
        // round since it started) is told apart by its start.
        const PollMark mark {cursor->last, *now};
        first = !m_lastMark;
        QList<int32_t> due;
        if (m_markBefore) {
            const int32_t from = m_markBefore->lastPid + 1;
            const int32_t to = m_lastMark->lastPid;
            std::optional<QList<int32_t>> listed = table.listPidsBetween(from, from <= to + 1 ? to : cursor->pidMax - 1);
            if (listed && from > to + 1) { // the ids came round past the largest
                const auto low = table.listPidsBetween(1, to);
                if (low)
                    *listed += *low;
                else
                    listed.reset();
            }
            if (!listed) {
                m_lastMark.reset();
                m_markBefore.reset();
                return std::nullopt;
            }
            for (const int32_t pid : std::as_const(*listed))
                if (const auto stat = table.stat(pid); stat && stat->startTicks + 1 >= m_markBefore->uptimeTicks)
                    due.append(pid);
            std::sort(due.begin(), due.end());
        }
        m_markBefore = m_lastMark;
        m_lastMark = mark;
        return due;
    }

    // Elsewhere (a fixture tree): the listings of the last two polls tell.
    m_lastMark.reset();
    m_markBefore.reset();
    std::optional<QList<int32_t>> pids = table.listPids();
    if (!pids)
        return std::nullopt;
    if (m_polledPids.isEmpty()) {
        first = true;
        m_polledPids = std::move(*pids);
        m_newPids.clear();
        return QList<int32_t> {};
    }
    QList<int32_t> due;
    std::set_intersection(m_newPids.cbegin(), m_newPids.cend(), pids->cbegin(), pids->cend(), std::back_inserter(due));
    m_newPids.clear();
    std::set_difference(pids->begin(), pids->end(), m_polledPids.begin(), m_polledPids.end(), std::back_inserter(m_newPids));
    m_polledPids = std::move(*pids);
    return due;
}

void RunningApps::updatePolling()
{
    const bool listening = isSignalConnected(QMetaMethod::fromSignal(&RunningApps::launched))
        || isSignalConnected(QMetaMethod::fromSignal(&RunningApps::terminated));
    // systemd tells only of units: a desktop that launches applications
    // without them (none of the running applications has one) is compared
    // every few seconds even so.
    const bool unitsSeen = std::any_of(m_previous.begin(), m_previous.end(),
                                       [](const RunningApp& a) { return !a.unitPath.isEmpty(); });
    const bool poll = (listening && (!m_watchingSystemd || !unitsSeen)) || !m_watched.isEmpty();
    if (poll && !m_pollTimer->isActive()) {
        m_pollTimer->start();
        m_sincePoll.start();
    } else if (!poll)
        m_pollTimer->stop();
}

void RunningApps::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&RunningApps::launched) || signal == QMetaMethod::fromSignal(&RunningApps::terminated)
        || signal == QMetaMethod::fromSignal(&RunningApps::activated))
        QMetaObject::invokeMethod(this, &RunningApps::updateWatching, Qt::QueuedConnection);
}

void RunningApps::disconnectNotify(const QMetaMethod& signal)
{
    if (signal.isValid())
        QMetaObject::invokeMethod(this, &RunningApps::updateWatching, Qt::QueuedConnection);
}

void RunningApps::updateWatching()
{
    const bool lifecycle = isSignalConnected(QMetaMethod::fromSignal(&RunningApps::launched))
        || isSignalConnected(QMetaMethod::fromSignal(&RunningApps::terminated));
    if (lifecycle) {
        if (!m_haveBaseline) {
            m_previous = applications();
            m_haveBaseline = true;
        }
        if (!m_watchingSystemd && m_options.systemd)
            startSystemdWatch();
        updatePolling();
    } else {
        updatePolling();
        if (m_watched.isEmpty()) {
            m_haveBaseline = false;
            m_polledPids.clear();
            m_newPids.clear();
            m_lastMark.reset();
            m_markBefore.reset();
            m_windowWatch.clear();
            m_spacingTimer->stop();
            m_refreshPending = false;
        }
    }

    const bool activation = isSignalConnected(QMetaMethod::fromSignal(&RunningApps::activated));
    if (activation && !m_x11Notifier && canObserveActivation()) {
        x11()->watchActiveWindow();
        m_lastActive = frontmostApplication();
        m_x11Notifier = new QSocketNotifier(x11()->fileDescriptor(), QSocketNotifier::Read, this);
        connect(m_x11Notifier, &QSocketNotifier::activated, this, &RunningApps::onActiveWindowEvent);
    }
    if (m_x11Notifier)
        m_x11Notifier->setEnabled(activation);
}

bool RunningApps::startSystemdWatch()
{
    const SystemdManager manager(m_options.bus ? *m_options.bus : QDBusConnection::sessionBus());
    if (!manager.isOnBus() || !manager.watchUnits(this, SLOT(onUnitChanged(QDBusMessage))))
        return false;
    m_watchingSystemd = true;
    // The manager sends its unit signals only to subscribers; should it
    // refuse, the comparison every few seconds takes over.
    manager.subscribe(this, [this](const SystemdManager::Reply& reply) {
        if (!reply.ok) {
            m_systemdFailure.failed(QStringLiteral("systemd refused to report applications starting and quitting (%1); "
                                                   "reading /proc every few seconds instead")
                                        .arg(reply.error));
            m_watchingSystemd = false;
            updatePolling();
        } else {
            m_systemdFailure.recovered();
        }
    });
    return true;
}

void RunningApps::onUnitChanged(const QDBusMessage& message)
{
    const QString unit = message.arguments().value(0).toString();
    // The scope appears before its processes move in: compare a moment later.
    if (CgroupPlacement::parseUnit(unit))
        m_settleTimer->start();
}

void RunningApps::onActiveWindowEvent()
{
    if (m_x11 && !m_x11->isConnected()) {
        // The X server went away: stop listening to a closed socket.
        m_x11Failure.failed(
            QStringLiteral("Lost the connection to the X server; which application is in front is no longer followed"));
        m_x11Notifier->setEnabled(false);
        m_x11Notifier->deleteLater();
        m_x11Notifier = nullptr;
        m_x11.reset();
        return;
    }
    if (!m_x11 || !m_x11->takeActiveWindowChange())
        return;
    // Reading the window in front asks the server, and the events that come
    // meanwhile wait in the connection, not in its socket, where the notifier
    // would see them: read again until no change is left, or a quick second
    // activation would go unseen until the next one.
    do {
        const auto app = frontmostApplication();
        if (app && !(m_lastActive && m_lastActive->sameInstance(*app))) {
            m_lastActive = app;
            Q_EMIT activated(*app);
        }
    } while (m_x11 && m_x11->takeActiveWindowChange());
}

} // namespace sprylo
