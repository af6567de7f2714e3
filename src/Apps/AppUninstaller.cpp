#include "Apps/AppUninstaller.h"

#include "Apps/AppInventory.h"
#include "Core/BackgroundWork.h"
#include "Core/Log.h"
#include "Platform/FlatpakInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace sprylo::AppUninstaller {

namespace {

// Removing a Flatpak can take a while when it triggers exports to be rebuilt.
constexpr double flatpakUninstallTimeout = 600.0;

QString resolvedFolder(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(resolved.isEmpty() ? path : resolved);
}

bool isSymbolicLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What moving the application itself gave.
struct AppMove {
    std::optional<StorageError> error;
    bool canPutBack = true;
    QStringList partFailures; // entries and programs that came with it but stayed
};

AppMove moveApp(const InstalledApp& app, const TrashService::Mover& mover, const ToolRunner& runner)
{
    AppMove result;
    if (app.kind == InstalledApp::Kind::flatpak) {
        const auto tool = FlatpakInstallation::tool(runner);
        if (!tool) {
            result.error = StorageError::trashFailed(QStringLiteral("Flatpak isn’t installed here."));
            return result;
        }
        const ToolOutcome outcome = runner.execute(tool, FlatpakInstallation::uninstallArguments(app.linuxId),
                                                   flatpakUninstallTimeout);
        if (!outcome.succeeded())
            result.error = StorageError::trashFailed(QStringLiteral("Flatpak couldn’t uninstall it."));
        return result;
    }
    const TrashService::MoveResult moved = mover(app.path());
    if (moved.error) {
        result.error = moved.error;
        return result;
    }
    result.canPutBack = moved.canPutBack;
    for (const QString& part : app.companions) {
        if (!QFileInfo::exists(part) && !isSymbolicLink(part))
            continue;
        const TrashService::MoveResult partMoved = mover(part);
        if (partMoved.error)
            result.partFailures << QFileInfo(part).fileName() + QStringLiteral(": ") + partMoved.error->localizedDescription();
        else
            result.canPutBack = result.canPutBack && partMoved.canPutBack;
    }
    return result;
}

// One uninstall under way; lives on the main thread until it reports.
class Run : public QObject {
public:
    InstalledApp app;
    QList<Leftover> leftovers;
    Environment environment;
    std::function<void(const Outcome&)> done;
    BackgroundWork work {1, this};

    void start()
    {
        const TrashService::Mover mover = environment.mover ? environment.mover : TrashService::Mover(&TrashService::trashRecordingOrigin);
        const ToolRunner* runner = environment.runner ? environment.runner : &ToolRunner::system();
        work.each([app = app, mover, runner] { return moveApp(app, mover, *runner); },
                  [this](const AppMove& moved) { appMoved(moved); });
    }

    void finish(const Outcome& outcome)
    {
        if (done)
            done(outcome);
        deleteLater();
    }

    void appMoved(const AppMove& moved)
    {
        Outcome outcome;
        if (moved.error) {
            if (moved.error->kind == StorageError::Kind::cancelled) {
                outcome.wasCancelled = true;
                finish(outcome);
                return;
            }
            const QString description = moved.error->localizedDescription();
            qCCritical(log::uninstall(), "Could not trash %s: %s", qUtf8Printable(app.path()), qUtf8Printable(description));
            outcome.failures << app.name + QStringLiteral(": ") + description;
            finish(outcome);
            return;
        }
        QList<ReclaimableItem> items;
        for (const Leftover& leftover : std::as_const(leftovers))
            items << ReclaimableItem {leftover.url, leftover.bytes, std::nullopt, std::nullopt};
        const bool byTool = app.kind == InstalledApp::Kind::flatpak;
        const uint64_t appBytes = app.bytes;
        TrashService::moveToTrash(
            items, environment.runningApps, environment.openFiles, {},
            [this, moved, byTool, appBytes](const TrashService::Outcome& trashed) {
                Outcome outcome;
                outcome.removedApp = true;
                outcome.movedLeftovers = int(trashed.movedCount);
                outcome.movedBytes = trashed.movedBytes + (byTool ? 0 : appBytes);
                outcome.uninstalledBytes = byTool ? appBytes : 0;
                outcome.failures = moved.partFailures + trashed.failures;
                outcome.canPutBack = trashed.canPutBack && moved.canPutBack;
                finish(outcome);
            },
            environment.mover);
    }
};

} // namespace

bool isInAppFolder(const QString& path, const QStringList& roots)
{
    const QString parent = resolvedFolder(QFileInfo(QDir::cleanPath(path)).path());
    const QString grandparent = QFileInfo(parent).path();
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        const QString r = resolvedFolder(root);
        if (parent == r || grandparent == r)
            return true;
    }
    return false;
}

Removability removability(const InstalledApp& app, const Environment& environment)
{
    // What the system installed for every user needs an administrator.
    if (app.systemWide)
        return Removability::notAllowed(partOfSystem);
    if (!isInAppFolder(app.path(), environment.userFolders))
        return Removability::notAllowed(notInAppFolder);
    if (isSymbolicLink(app.path()))
        return Removability::notAllowed(isLink);
    if (!AppInventory::isUserApp(app.bundleIdentifier, app.linuxId))
        return Removability::notAllowed(partOfSystem);
    if (environment.isRunning && environment.isRunning(app))
        return Removability::running();
    return Removability::removable();
}

void uninstall(const InstalledApp& app, const QList<Leftover>& leftovers, const Environment& environment,
               std::function<void(const Outcome&)> done)
{
    auto* run = new Run;
    run->app = app;
    run->leftovers = leftovers;
    run->environment = environment;
    run->done = std::move(done);
    if (removability(app, environment).kind != Removability::Kind::removable) {
        Outcome outcome;
        outcome.failures << app.name + QStringLiteral(" can't be removed right now.");
        // Reported from the event loop, like every other ending.
        QMetaObject::invokeMethod(run, [run, outcome] { run->finish(outcome); }, Qt::QueuedConnection);
        return;
    }
    run->start();
}

} // namespace sprylo::AppUninstaller
