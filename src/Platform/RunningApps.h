#pragma once

#include "Platform/ApplicationActions.h"
#include "Platform/CgroupPlacement.h"
#include "Platform/DesktopEntries.h"
#include "Platform/FailureNote.h"
#include "Platform/ProcessTable.h"
#include "Platform/SystemRoots.h"
#include "Platform/WindowOwners.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace sprylo {

class X11Windows;

// One running application of the user.
struct RunningApp {
    enum class Source {
        scope,             // a systemd application scope or service (app-….scope)
        flatpak,           // app-flatpak-<id>-….scope
        snap,              // snap.<snap>.<app>-….scope
        launchEnvironment, // GIO_LAUNCHED_DESKTOP_FILE in its own environment
        window,            // owns a top-level window whose class or program names a desktop entry
    };
    enum class ActivationPolicy {
        regular,   // shown in the desktop's application list
        accessory, // an entry with NoDisplay=true, or no entry at all
    };

    int32_t pid = 0;                         // the main process: the unit's oldest
    uint64_t startTicks = 0;                 // its start, to tell a reused pid apart
    QString linuxId;                         // desktop-file id, Flatpak id or "<snap>_<app>"
    std::optional<QString> bundleIdentifier; // linuxId through the alias table
    std::optional<QString> name;             // the entry's localized Name
    std::optional<QString> icon;             // the entry's Icon: theme name or path
    std::optional<QString> entryPath;        // the desktop entry, standing in for the bundle
    std::optional<QString> startupWMClass;
    std::optional<QString> appImage; // an AppImage started from its file: the file
    ActivationPolicy activationPolicy = ActivationPolicy::accessory;
    Source source = Source::scope;
    QString unitPath;          // its control group ("" for a launch-environment app)
    QList<int32_t> memberPids; // every process of its unit, ascending (just pid without one)

    bool sameInstance(const RunningApp& other) const { return pid == other.pid && startTicks == other.startTicks; }
    bool operator==(const RunningApp&) const = default;
};

// The user's running applications: processes in systemd application units
// (from /proc/[pid]/cgroup), else a process launched from a desktop entry
// (GIO_LAUNCHED_DESKTOP_FILE with its own pid in GIO_LAUNCHED_DESKTOP_FILE_PID),
// each matched to its desktop entry. Also launch, activation and
// termination events, the frontmost application and polite close requests.
// Applications are never sent a signal.
class RunningApps : public QObject {
    Q_OBJECT
public:
    struct Snapshot {
        QList<RunningApp> apps;                   // ascending by main pid
        QHash<int32_t, int32_t> responsibleByPid; // every process of a unit -> its main pid
        // Where each of the user's processes sits, as read for this snapshot
        // (absent: no cgroup information).
        QHash<int32_t, std::optional<CgroupPlacement>> placementByPid;
        // The starts read for this snapshot, where it was read with facts.
        QHash<int32_t, uint64_t> startTicksByPid;

        const RunningApp* application(int32_t pid) const;
        std::optional<int32_t> responsiblePid(int32_t pid) const;
    };

    struct Facts;

    // Reads the applications; stateless apart from the entry index, safe
    // from any thread.
    struct Reader {
        ProcessTable table;
        std::shared_ptr<const DesktopEntries> entries;
        uint32_t uid = 0;
        QString locale;
        // The display's window owners, for sessions that start applications
        // without scopes or launch variables; null: none looked at.
        std::shared_ptr<WindowOwners> windows = nullptr;

        // The real /proc, the user's desktop entries, this user.
        static Reader system();
        Snapshot read() const;
        // From statuses already read (ProcessTable::readAll()). With `facts`,
        // what a settled process showed before is taken from there: each of
        // the user's processes is read for its status alone, and its start,
        // cgroup and launch variables once in its life. With `worthReading`
        // too, a process younger than the settling time is read only when
        // listed there; the others are left out of this snapshot, as if
        // they were another person's, and read once settled if they live on.
        Snapshot read(const QList<ProcessStatus>& statuses, Facts* facts = nullptr,
                      const QSet<int32_t>* worthReading = nullptr) const;
        // Where a process sits, when its cgroup file can be read.
        std::optional<CgroupPlacement> placement(int32_t pid) const;
        // What one look at a new process tells, from its cgroup and, where
        // that names no application unit nor the system's or another
        // person's slice, its launch variables (readable only in the user's
        // own processes): each file read once.
        struct Look {
            std::optional<QString> unitPath; // the user's application unit it sits in
            bool launched = false;           // launched from a desktop entry, or an AppImage's runtime
            // The user's process outside units and the desktop's own
            // services: an application only by a window of its own.
            bool mayShowWindow = false;
        };
        Look look(int32_t pid) const;
        // A quick look before a full read: the user's process sits in an
        // application unit, was itself launched from a desktop entry, or
        // owns a window.
        bool mayBeApplication(int32_t pid) const;
        // How a process outside an application unit was started, from one
        // read of its environment: from a desktop entry (the launched
        // process itself), or as the runtime of an AppImage started from
        // its file (the process whose program is that file).
        struct Launch {
            std::optional<QString> entryFile;
            std::optional<QString> appImage;
            bool environmentRead = false; // the file could be read: the user's own process
        };
        Launch launch(int32_t pid, const std::optional<CgroupPlacement>& place) const;
    };

    // What the user's processes showed when they were first read, for a
    // reader that reads them again and again (the memory sampler): where a
    // process sits and how it was started stay as they are for its life once
    // it has settled. Keyed by pid and /proc entry (the kernel numbers a new
    // process's entry anew, so a reused pid is read anew, and its start,
    // read once, stays), and dropped when the process is gone. A process younger than
    // settleSeconds is read afresh each time: a desktop moves what it
    // launched into the application's unit a moment after the start, and a
    // forked child carries its parent's variables until it runs its program.
    // One read at a time uses it, from any thread (it is locked).
    struct Facts {
        static constexpr double settleSeconds = 2.0;
        struct Process {
            uint64_t startTicks = 0;
            uint64_t entryInode = 0; // ProcessStatus::entryInode
            QString name;            // another name: it ran another program since
            std::optional<CgroupPlacement> placement;
            Reader::Launch launch;
            std::optional<QString> program; // the window owner's executable, once asked
        };
        std::mutex mutex;
        QHash<int32_t, Process> byPid;
    };

    struct Options {
        std::optional<Reader> reader;      // default: Reader::system()
        bool systemd = true;               // launch and termination from the user's systemd over D-Bus
        bool pidfd = true;                 // termination watch through pidfd_open (real /proc only)
        std::optional<QByteArray> display; // X display; absent: $DISPLAY; empty: none
        // Where the user's systemd and the applications' exported actions are
        // asked; absent: the session bus (for the actions only where the real
        // /proc is read, so a fixture's pids never name a real process).
        std::optional<QDBusConnection> bus;
        // A comparison set off by a poll runs at once, and then at most once
        // more in this time, however many possible applications start.
        int refreshSpacingMs = 10000;
    };

    // How an application can be asked to quit: a close request to its
    // top-level windows (X11 and XWayland), else the quit action it exports
    // on the session bus; none when neither reaches it.
    enum class QuitRoad { none, windows, bus };

    explicit RunningApps(QObject* parent = nullptr);
    explicit RunningApps(Options options, QObject* parent = nullptr);
    ~RunningApps() override;

    // The program's one instance for the real machine (main thread).
    static RunningApps& shared();

    const Reader& reader() const { return m_reader; }
    Snapshot snapshot() const { return m_reader.read(); }
    QList<RunningApp> applications() const { return snapshot().apps; }
    std::optional<RunningApp> application(int32_t pid) const;
    // The same process is still there (not ended, pid not reused).
    bool isRunning(const RunningApp& app) const;

    // Activation can be seen only through an X server in an X11 session:
    // under Wayland the native windows are out of sight.
    bool canObserveActivation() const;
    std::optional<RunningApp> frontmostApplication() const;

    // Asks the application to quit the way it would be by hand, so it can
    // ask to save: a close request to each of its top-level windows, else its
    // exported quit action. The road taken; none when it could not be asked,
    // and then nothing was sent and it stays open. Main thread.
    QuitRoad requestQuit(const RunningApp& app);
    bool requestClose(const RunningApp& app) { return requestQuit(app) != QuitRoad::none; }
    // Whether a top-level window of the application can be reached. Main thread.
    bool hasWindows(const RunningApp& app) const;
    // Where the application exports a quit action on the session bus; any thread.
    std::optional<ApplicationActions::Exported> exportedQuit(const RunningApp& app) const;
    QHash<int32_t, ApplicationActions::Exported> exportedQuits(const QList<RunningApp>& apps) const;
    // Where the applications' exported actions are asked; absent where none
    // are (a fixture's processes). A copy serves any thread, this object gone or not.
    std::optional<ApplicationActions> applicationActions() const;
    static QHash<int32_t, ApplicationActions::Exported> exportedQuits(const ApplicationActions& actions,
                                                                      const QList<RunningApp>& apps);

    // terminated(app) follows as soon as this process ends (pidfd where the
    // real /proc is read, else the next comparison).
    void watchTermination(const RunningApp& app);

    // Compares the applications with the last reading and tells what
    // launched and terminated. Runs by itself while anyone listens.
    void refresh();
    // What the timer runs while anyone listens: refresh() when a known
    // application ended since the last poll; when a process that may be a
    // new application started, refresh() at once or, within the spacing
    // after the last one, once when it is over. Public for tests.
    void poll();
    // A poll when one is due, for a caller that wakes every second anyway
    // (the root hands it the memory sampler's second): the comparison then
    // rides on that wake-up instead of waking the program by a timer of its
    // own, which fires only when no such second comes.
    void pollIfDue();

    // Windows of an application: its processes' windows, and for a Flatpak
    // (whose windows carry sandbox pids) those whose class names its id.
    static bool windowBelongs(const RunningApp& app, std::optional<int32_t> windowPid,
                              const std::optional<QPair<QString, QString>>& windowClass);

    static constexpr int pollIntervalMs = 3000;
    // The poll's own timer, a second later than the seconds it rides on.
    static constexpr int ownPollIntervalMs = pollIntervalMs + 1000;
    // How many polls a new process of the user's is still asked about its
    // windows: an application shows its first one a moment after it starts.
    static constexpr int windowLookPolls = 3;

Q_SIGNALS:
    void launched(const sprylo::RunningApp& app);
    void activated(const sprylo::RunningApp& app);
    void terminated(const sprylo::RunningApp& app);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private Q_SLOTS:
    void onUnitChanged(const QDBusMessage& message);
    void onActiveWindowEvent();

private:
    void updateWatching();
    void updatePolling();
    // refresh() now, or once the spacing after the last one is over.
    void refreshSoon();
    // The processes due for a look at this poll (see poll()), sorted; absent
    // when /proc could not be read. `first`: this is the first poll, whose
    // comparison reads every process.
    std::optional<QList<int32_t>> duePids(bool& first);
    bool startSystemdWatch();
    X11Windows* x11() const;
    std::optional<RunningApp> applicationForWindow(uint32_t window, const Snapshot& snapshot) const;
    QList<uint32_t> windowsOf(const RunningApp& app) const;
    // The nearest of a process's ancestors (up to 16 steps) for which `matches` holds.
    std::optional<int32_t> ancestor(int32_t pid, const std::function<bool(int32_t)>& matches) const;

    Reader m_reader;
    Options m_options;
    QTimer* m_pollTimer = nullptr;
    QElapsedTimer m_sincePoll;
    QTimer* m_settleTimer = nullptr;
    QTimer* m_spacingTimer = nullptr; // runs for the spacing after each comparison
    bool m_refreshPending = false;    // a poll asked for one meanwhile
    bool m_watchingSystemd = false;
    bool m_haveBaseline = false;
    QList<RunningApp> m_watched; // termination watches without pidfd
    QList<RunningApp> m_previous;
    QHash<int32_t, QSocketNotifier*> m_pidfds;
    mutable std::unique_ptr<X11Windows> m_x11;
    mutable bool m_x11Tried = false;
    QSocketNotifier* m_x11Notifier = nullptr;
    std::optional<RunningApp> m_lastActive;
    // The processes at the last poll, sorted: each was looked at once, at
    // the second poll that listed it (or read by the comparison that set the
    // baseline).
    QList<int32_t> m_polledPids;
    // Those the last poll listed first, sorted: the next looks at the ones still there.
    QList<int32_t> m_newPids;
    // Where /proc can be listed from a process id on, the polls list only
    // the ids handed out between the two polls before: the last id handed
    // out and the clock at the last poll and at the one before it.
    struct PollMark {
        int32_t lastPid = 0;
        uint64_t uptimeTicks = 0;
    };
    std::optional<PollMark> m_lastMark;
    std::optional<PollMark> m_markBefore;
    // The user's processes of the last few polls outside application units
    // and launch variables, which may yet show a window: pid -> polls left.
    QHash<int32_t, int> m_windowWatch;
    // Each source that stops answering is logged once.
    FailureNote m_systemdFailure {"RunningApps"};
    FailureNote m_x11Failure {"RunningApps"};
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::RunningApp)
