#pragma once

#include "Apps/AppInventory.h"
#include "Apps/AppsEngine.h"
#include "FakeClock.h"
#include "FakeToolRunner.h"
#include "FixtureTree.h"
#include "Impact/ImpactLog.h"
#include "Storage/Model/StorageModel.h"
#include "TestHome.h"

#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sprylo::test {

// Small installed-application worlds laid out like real Linux machines: desktop
// entries, Flatpak installation trees, a Debian package database that the real
// dpkg-query reads (--admindir), AppImages, and the desktop's records of use.
namespace AppFixtures {

// Writes <folder>/<id>.desktop; `extra` lines are added to its main group.
QString desktopEntry(const QString& folder, const QString& id, const QString& name, const QString& exec,
                     const QStringList& extra = {});

// A file of `bytes` bytes of real data (so it takes that much disk).
QString file(const QString& path, qint64 bytes);

// One application deployed in a Flatpak installation: x86_64/stable, the
// ref under `remote`, its metainfo (name, newest release), its exported
// desktop entry, and `bytes` of files.
QString flatpakApp(const QString& installation, const QString& id, const QString& name, const QString& version,
                   const QString& remote, qint64 bytes);

struct Package {
    QString name;
    QString version;
    int installedKiB = 0;
    QStringList files; // absolute paths it owns
    QString status = QStringLiteral("install ok installed");
};
// A dpkg database folder (status and info/*.list) at `folder`.
QString dpkgDatabase(const QString& folder, const QList<Package>& packages);

// Debian's xterm added to the world below: one package (379-1, 2,456 KiB
// installed) whose two menu entries, XTerm and UXTerm, are two applications,
// beside GIMP's package of 20,480 KiB with its one entry. Returns xterm's
// installed size in bytes.
uint64_t installXterm(const QString& system);

// GNOME Shell's record of use: (id with ".desktop", seconds since 1970).
QString gnomeUsage(const QString& dataFolder, const QList<QPair<QString, qint64>>& lastSeen);

// The first application of a list with that name, or null.
const InstalledApp* named(const QList<InstalledApp>& apps, const QString& name);

// One piece of data of an application.
Leftover leftover(const QString& path, LeftoverKind kind, uint64_t bytes = 4096,
                  Leftover::Match match = Leftover::Match::bundleIdentifier, bool isCacheNamedAfterApp = false);

// Flatpak answers `remote-ls --updates` with `userUpdates` for the user's
// installation and nothing for the system's.
void answerFlatpakUpdates(FakeToolRunner& runner, const QByteArray& userUpdates);

// A desktop laid out like a real user's, in a test home and a fixture
// system tree: a Debian package (GIMP), an entry no package owns (Stray), a
// hidden entry and Sprylo's own (never listed), the
// user's own application under ~/.local (Notes), two AppImages (Obsidian
// with an entry that launches it, Krita without), a user Flatpak (Maps), a
// system Flatpak (Spotify) and a snap (Firefox). With `usageRecord`, GNOME
// Shell saw GIMP 10 days and Maps 100 days before `now`.
AppInventory::Sources world(const QString& home, const QString& system, const QDateTime& now, bool usageRecord = true);

} // namespace AppFixtures

// The world above with an applications engine over it: a test home, the
// fixture system tree, the real dpkg-query on its package database, a fake
// clock, a ledger in memory, answers the test sets (Full Disk Access, which
// applications run), and the program's Trash road over a storage model of
// its own. Nothing outside the temporary folders is touched; the Trash
// road's checks see no running application and no open file.
class AppWorld {
public:
    explicit AppWorld(bool usageRecord = true, const QDateTime& now = {});

    TestHome home;
    FixtureTree system;
    FakeToolRunner runner;
    FakeClock clock;
    ImpactLog impact {std::nullopt, nullptr};
    StorageModel model;
    TrashController trash;
    bool fullDiskAccess = true;
    QStringList running;             // Linux ids of running applications
    QList<RunningApp> runningAsRead; // further running applications, as RunningApps reads them
    QList<QString> closeRequests;
    std::unique_ptr<AppsEngine> engine;

    // Runs a scan and waits for it.
    bool scan();
    // Runs an engine operation that takes a completion and waits for it.
    bool run(const std::function<void(std::function<void()>)>& operation);
    const InstalledApp* app(const QString& name) const;
};
} // namespace sprylo::test
