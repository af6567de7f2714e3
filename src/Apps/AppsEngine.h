#pragma once

#include "Apps/AppInventory.h"
#include "Apps/AppUninstaller.h"
#include "Apps/AppUpdate.h"
#include "Apps/AppUpdateChecker.h"
#include "Apps/InstalledApp.h"
#include "Apps/Leftover.h"
#include "Apps/OrphanGroup.h"
#include "Core/BackgroundWork.h"
#include "Core/Services.h"
#include "Platform/RunningApps.h"
#include "Storage/Trash/Controllers/TrashController.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace sprylo {

class Clock;
class ImpactLog;

// The one model behind everything the program shows about installed
// applications: the applications with their sizes and leftovers, the data
// of applications that are gone, uninstalling, removing that data and the
// check for newer versions. It scans only when asked.
//
// Main thread: every member. The scan, the moves and the checks run in
// background work and publish back here; `changed` follows every published
// change. Callbacks given to the operations are called when they end.
class AppsEngine : public QObject {
    Q_OBJECT
public:
    // A banner's value: a new id for every message.
    struct Outcome {
        QUuid id;
        QString message;
        bool isSuccess = true;
        bool operator==(const Outcome&) const = default;
    };

    // What the engine reads and asks; the program uses the real ones.
    struct Sources {
        AppInventory::Sources inventory;
        std::function<bool()> fullDiskAccess;                // default: granted
        std::function<QList<RunningApp>()> runningApps;      // safe off the main thread; default: none
        std::function<void(const RunningApp&)> requestClose; // asks an application to close politely
        std::function<bool(const InstalledApp&)> holdsOpen;  // some process holds the application's file open
        AppUpdateChecker::Sources updates;
        bool readsFeedsFromNetwork = false;                         // without a fetch of its own, read feeds over the network
        std::optional<QList<InUseGuard::OpenApp>> trashRunningApps; // for the Trash road's checks (absent: they read them)
        std::optional<OpenFiles> openFiles;
        // The program's one road to the Trash (the storage engine's), which
        // tells the storage model what left the disk; none: nothing moves
        // (the command line's update check), and a move says so.
        TrashController* trash = nullptr;

        // This machine: its applications, processes, Trash and network;
        // close requests go to the services' running applications (none:
        // nothing is asked).
        static Sources system(const Services& services);
    };

    // Takes the clock (required) and the ledger from the services; nothing
    // is recorded without a ledger.
    AppsEngine(const Services& services, Sources sources, QObject* parent = nullptr);
    ~AppsEngine() override;

    // Orphan groups smaller than this are counted, not listed.
    static constexpr uint64_t orphanListingBytes = 1'000'000;

    const QList<InstalledApp>& apps() const { return m_apps; }
    const QHash<QUrl, QList<Leftover>>& leftovers() const { return m_leftovers; }
    QList<Leftover> leftovers(const InstalledApp& app) const { return m_leftovers.value(app.url); }
    const QList<OrphanGroup>& orphans() const { return m_orphans; }
    int smallOrphanCount() const { return m_smallOrphanCount; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<QDateTime>& lastScan() const { return m_lastScan; }
    bool includesContainers() const { return m_includesContainers; }
    const std::optional<Outcome>& outcome() const { return m_outcome; }
    // A page dismisses the banner by clearing it.
    void setOutcome(std::optional<Outcome> outcome);
    const std::optional<QList<AppUpdate>>& updates() const { return m_updates; }
    // The last finished check whole: with what it could not read.
    const std::optional<AppUpdateChecker::Result>& updateCheck() const { return m_updateCheck; }
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    bool isRemovingOrphans() const { return m_isRemovingOrphans; }

    // Each Debian package counted once, however many applications it installed.
    uint64_t totalAppBytes() const;
    // What the given applications take with their data: every total of
    // applications on a page is this, so a package, and a folder of data two
    // of its entries share, counts once however many rows show it.
    uint64_t totalBytesWithData(const QList<InstalledApp>& apps) const;
    uint64_t totalOrphanBytes() const;
    uint64_t leftoverBytes(const InstalledApp& app) const;

    // Brings the lists up to date; a second call while one runs joins it.
    void scan(std::function<void()> done = {});
    // Fills `updates`, scanning first when nothing is listed yet.
    void checkForAppUpdates(std::function<void()> done = {});
    // Removes the application and then the given leftovers and the programs
    // of its own the user ticked (paths of its program companions); publishes
    // the outcome.
    void uninstall(const InstalledApp& app, const QList<Leftover>& leftovers, const QStringList& programs,
                   std::function<void()> done = {});
    // What moving the given orphaned items would do, for the question asked
    // before it: none when there is nothing to move or a removal runs.
    struct OrphanRemoval {
        QList<Leftover> items;
        uint64_t bytes = 0;
        int count() const { return int(items.size()); }
    };
    std::optional<OrphanRemoval> prepareRemoveOrphans(const QList<Leftover>& items) const;
    // Moves them to the Trash once the user agreed, keeping what belongs to
    // an application installed again since; publishes the outcome.
    void commitRemoveOrphans(const OrphanRemoval& removal, std::function<void()> done = {});

    // The other listed applications with the same identifier.
    QList<InstalledApp> otherCopies(const InstalledApp& app) const;
    // Other copies the system knows (desktop entries, Flatpaks), leaving out
    // the application, the given applications and anything in a Trash.
    QStringList copiesElsewhere(const InstalledApp& app, const QList<InstalledApp>& excluding) const;
    // The application's running instances.
    QList<RunningApp> runningInstances(const InstalledApp& app) const;
    // Asks every running instance of the application to close; does not wait.
    void quit(const InstalledApp& app);
    // Opens where an update is installed: the application itself (one with
    // its own feed, started from its entry as the desktop would, off the
    // main thread) or the software centre's page of the update.
    void openUpdate(const AppUpdate& update);
    // The software centre's page of a package's update.
    static QUrl softwareUrl(const AppUpdate& update);

    // The uninstaller's view of this engine's world.
    AppUninstaller::Sources uninstallerSources() const;
    const Sources& sources() const { return m_sources; }

    // The updates line the command line prints for each update.
    static QString updateLine(const AppUpdate& update);

Q_SIGNALS:
    void changed();
    // An update check was accepted: the root turns the automatic check on.
    void updateCheckAccepted();
    // Paths a package tool removed (an application that Flatpak
    // uninstalled), for the storage engine's measurements; what went to the
    // Trash reached them through the Trash road.
    void removedByPackageTool(const QStringList& paths);

private:
    struct ScanResult {
        QList<InstalledApp> apps;
        QHash<QUrl, QList<Leftover>> leftovers;
        QList<OrphanGroup> orphans;
    };
    static ScanResult scanOffMain(const Sources& environment, bool includesContainers);
    void publishScan(const ScanResult& result, bool includesContainers);
    // Drops from the last update check what it said of applications no longer installed.
    void keepUpdatesOfInstalledApps();
    void removeFromOrphans(const QSet<QUrl>& gone);
    QDateTime now() const;
    void setOutcomeMessage(const QString& message, bool isSuccess);

    ImpactLog* m_impact;
    const Clock& m_clock;
    Sources m_sources;
    TrashController* m_trash;
    BackgroundWork m_work;

    QList<InstalledApp> m_apps;
    QHash<QUrl, QList<Leftover>> m_leftovers;
    QList<OrphanGroup> m_orphans;
    int m_smallOrphanCount = 0;
    bool m_isScanning = false;
    std::optional<QDateTime> m_lastScan;
    bool m_includesContainers = false;
    std::optional<Outcome> m_outcome;
    std::optional<QList<AppUpdate>> m_updates;
    std::optional<AppUpdateChecker::Result> m_updateCheck;
    bool m_isCheckingUpdates = false;
    bool m_isRemovingOrphans = false;
    QList<std::function<void()>> m_scanWaiters;
};

} // namespace sprylo
