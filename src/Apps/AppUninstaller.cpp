/*
 * Decides whether an application may be removed from this user's folders, and carries the removal
 * out. uninstall() asks removability() first and, if nothing stands in the way, starts a Run that
 * handles the application before anything else: a Flatpak through its own tool on a background
 * worker, other kinds through the Trash. Only when that step succeeds does moveTheRest() send the
 * launch entries, ticked programs and leftovers to the Trash. Success, refusal, cancellation and
 * failure all end in finish(), which reports one Outcome and disposes of the Run. For what must be
 * removed another way, removalRoad() supplies the text.
 */
#include "Apps/AppUninstaller.h"

#include "Apps/AppInventory.h"
#include "Core/BackgroundWork.h"
#include "Core/Log.h"
#include "Platform/FlatpakInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <memory>

#include <sys/stat.h>

namespace sprylo::AppUninstaller {

namespace {

// Removing a Flatpak can take a while when it triggers exports to be rebuilt.
constexpr double flatpakUninstallTimeout = 600.0;

// Resolves links so that two spellings of one folder compare equal. canonicalFilePath() is empty
// for a path that doesn't exist, in which case the path is only tidied up.
QString resolvedFolder(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(resolved.isEmpty() ? path : resolved);
}

// lstat looks at the link itself, where stat would follow it to its target. A path that can't be
// examined counts as no link.
bool isSymbolicLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

ReclaimableItem itemFor(const QString& path, uint64_t bytes, const ListedItem& listed,
                        const std::optional<QString>& label = std::nullopt)
{
    ReclaimableItem item {QUrl::fromLocalFile(path), bytes, std::nullopt, label};
    item.listed = listed;
    return item;
}

// One uninstall under way; lives on the main thread until it reports.
class Run : public QObject {
public:
    InstalledApp app;
    // Paths of the ticked programs, matched literally against the companions' paths.
    QStringList programs;
    QList<Leftover> leftovers;
    Sources sources;
    std::function<void(const Outcome&)> done;
    BackgroundWork work {1, this};

    void start()
    {
        if (app.kind == InstalledApp::Kind::flatpak) {
            const ToolRunner* runner = sources.runner ? sources.runner : &ToolRunner::system();
            // The worker gets copies of the id and the runner pointer, so it reads none of the
            // run's fields. The runner itself has to outlive the work.
            work.each([id = app.linuxId, runner] { return uninstallFlatpak(id, *runner); },
                      [this](const std::optional<QString>& error) {
                          if (error)
                              failed(*error);
                          else
                              moveTheRest(true, 0);
                      });
            return;
        }
        // The application first, through the same checks as every other move.
        uint64_t entryBytes = 0;
        // The entries are moved later as items of their own, so their bytes come off here or they
        // would be counted twice.
        for (const AppCompanion& c : app.companions)
            if (c.role == AppCompanion::Role::entry)
                entryBytes += c.bytes;
        const uint64_t ownBytes = app.bytesWithoutPrograms();
        // The sizes are unsigned, hence the comparison before subtracting: 120 own bytes with 20
        // for entries give 100, while 5 with 8 give 0 instead of wrapping to a huge number.
        const ReclaimableItem self = itemFor(app.path(), ownBytes > entryBytes ? ownBytes - entryBytes : 0, app.listed, app.name);
        moveToTrash({self}, {}, [this](const TrashService::Outcome& moved) {
            if (moved.movedCount == 1) {
                // Kept because whether the whole removal can be put back also depends on this
                // first move.
                movedApp = moved;
                moveTheRest(false, moved.movedBytes);
            } else if (moved.failures.isEmpty()) {
                Outcome outcome; // the only way a run ends with nothing moved and nothing failed
                outcome.wasCancelled = true;
                finish(outcome);
            } else {
                failed(moved.failures.first());
            }
        });
    }

    // Returns nothing on success and otherwise the sentence to show. It is static because it runs
    // on the worker, away from the run's state.
    static std::optional<QString> uninstallFlatpak(const QString& id, const ToolRunner& runner)
    {
        const auto tool = FlatpakInstallation::tool(runner);
        if (!tool)
            return QStringLiteral("Flatpak isn’t installed here.");
        if (!runner.execute(tool, FlatpakInstallation::uninstallArguments(id), flatpakUninstallTimeout).succeeded())
            return QStringLiteral("Flatpak couldn’t uninstall it.");
        return std::nullopt;
    }

    // Ends the run with the application still counted as present, so its companions and leftovers
    // stay untouched. The name is put in front only if missing: for "Tool", "busy" becomes "Tool:
    // busy" and "Tool: busy" stays as it is.
    void failed(const QString& line)
    {
        qCCritical(log::uninstall(), "Could not trash %s: %s", qUtf8Printable(app.path()), qUtf8Printable(line));
        Outcome outcome;
        // The Trash service writes "<label>: <reason>", the label being the name.
        outcome.failures << (line.startsWith(app.name + QStringLiteral(": ")) ? line : app.name + QStringLiteral(": ") + line);
        finish(outcome);
    }

    // The entries that launch it, the programs the user ticked and the
    // ticked leftovers, once the application went.
    void moveTheRest(bool byTool, uint64_t appBytes)
    {
        QList<ReclaimableItem> items;
        QSet<ItemUrl> leftoverUrls;
        for (const AppCompanion& c : app.companions) {
            const bool ticked = c.role == AppCompanion::Role::entry || programs.contains(c.path);
            // The first step may already have taken a companion away, and a missing one is passed
            // over rather than reported as a failure.
            if (ticked && exists(c.path)) {
                items << itemFor(c.path, c.bytes, c.listed);
                items.last().isLink = c.isLink;
            }
        }
        for (const Leftover& leftover : std::as_const(leftovers)) {
            items << ReclaimableItem {leftover.url, leftover.bytes, std::nullopt, std::nullopt, false, leftover.listed};
            // Taken from the finished item, so the set holds the same URL type that the events are
            // looked up with.
            leftoverUrls.insert(items.constLast().url);
        }
        // Both callbacks below share this counter, which lives as long as either of them. The
        // Trash's own count wouldn't do, since it covers entries and programs too.
        auto movedLeftovers = std::make_shared<int>(0);
        moveToTrash(
            items,
            [leftoverUrls, movedLeftovers](const TrashService::Event& event) {
                if (event.kind == TrashService::Event::Kind::moved && leftoverUrls.contains(event.item.url))
                    ++*movedLeftovers;
            },
            [this, byTool, appBytes, movedLeftovers](const TrashService::Outcome& trashed) {
                Outcome outcome;
                // True even if some of the remaining items fail, because the application itself is
                // gone by now; the failures are listed beside it.
                outcome.removedApp = true;
                outcome.movedLeftovers = *movedLeftovers;
                outcome.movedBytes = trashed.movedBytes + appBytes;
                // Bytes removed by the Flatpak tool never reach the Trash and are reported apart.
                // A Flatpak of 300 with 20 of leftovers gives 20 moved and 300 uninstalled; an
                // AppImage of 100 with the same leftovers gives 120 moved and 0 uninstalled.
                outcome.uninstalledBytes = byTool ? app.bytes : 0;
                outcome.failures = trashed.failures;
                outcome.canPutBack = trashed.canPutBack && movedApp.canPutBack;
                finish(outcome);
            });
    }

    void moveToTrash(const QList<ReclaimableItem>& items, TrashService::EventHandler onEvent, TrashService::Completion onFinished)
    {
        // Without a Trash each item becomes a failure, under its label or else its file name, so
        // the caller still gets an answer.
        if (!sources.trash) {
            TrashService::Outcome outcome;
            for (const ReclaimableItem& item : items)
                outcome.failures << (item.label ? *item.label : item.url.fileName())
                        + QStringLiteral(": Sprylo can’t reach the Trash here.");
            onFinished(outcome);
            return;
        }
        TrashController::Move move;
        move.items = items;
        move.runningApps = sources.runningApps;
        move.openFiles = sources.openFiles;
        sources.trash->move(sources.owner ? *sources.owner : *this, move, std::move(onEvent), std::move(onFinished));
    }

    void finish(const Outcome& outcome)
    {
        if (done)
            done(outcome);
        // Deletion waits for the event loop because finish() is called from callbacks that still
        // hold this run. Nothing may start new work on it afterwards.
        deleteLater();
    }

    TrashService::Outcome movedApp;

private:
    // Uses lstat so that a link whose target is gone still counts as present and gets moved.
    static bool exists(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    }
};

} // namespace

// True for something directly in a root or one folder below it. With the root
// /home/u/Applications, both a.AppImage and x/a.AppImage pass, but x/y/a.AppImage doesn't.
bool isInAppFolder(const QString& path, const QStringList& roots)
{
    // Cleaning comes first because a trailing slash would make path() return the item itself
    // instead of its parent. Only the parent is resolved, so a link is judged by where it lies,
    // not by where it points.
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

// The first reason that applies wins, so the lasting obstacles come before the passing one of the
// application running.
Removability removability(const InstalledApp& app, const Sources& sources)
{
    // What the system installed for every user needs an administrator.
    if (app.systemWide)
        return Removability::notAllowed(partOfSystem);
    if (!isInAppFolder(app.path(), sources.userFolders))
        return Removability::notAllowed(notInAppFolder);
    // The folder check doesn't resolve the last part of the path, so a link needs its own test.
    // Moving one would leave the real application behind.
    if (isSymbolicLink(app.path()))
        return Removability::notAllowed(isLink);
    if (!AppInventory::isUserApp(app.bundleIdentifier, app.linuxId))
        return Removability::notAllowed(partOfSystem);
    // The check is optional; without it a running application isn't noticed here.
    if (sources.isRunning && sources.isRunning(app))
        return Removability::running();
    return Removability::removable();
}

// Empty for an application that isn't system-wide, even when removability() refuses it for another
// reason.
QString removalRoad(const InstalledApp& app)
{
    if (!app.systemWide)
        return {};
    switch (app.kind) {
    case InstalledApp::Kind::debianPackage:
        if (app.package)
            return QStringLiteral("Installed by the system’s package manager as the package “%1”. Remove it with the "
                                  "Software app or the package manager.")
                .arg(*app.package);
        return QStringLiteral("Installed by the system’s package manager. Remove it with the Software app or the package "
                              "manager.");
    case InstalledApp::Kind::flatpak:
        return QStringLiteral("Installed with Flatpak for every user as “%1”. Remove it with the Software app or Flatpak.")
            .arg(app.linuxId);
    case InstalledApp::Kind::snap:
        return QStringLiteral("Installed as the snap “%1”. Remove it with the Software app or snap.").arg(app.linuxId);
    // These kinds have no tool to name and share the general sentence after the switch.
    case InstalledApp::Kind::systemEntry:
    case InstalledApp::Kind::appImage:
    case InstalledApp::Kind::userEntry: break;
    }
    return QStringLiteral("Installed for every user outside the package manager. Remove it the way it was installed.");
}

void uninstall(const InstalledApp& app, const QStringList& programs, const QList<Leftover>& leftovers, const Sources& sources,
               std::function<void(const Outcome&)> done)
{
    // Has no parent and frees itself in finish(), so every path from here must lead there. It
    // works on its own copies of the arguments, which lets this function return before the removal
    // is over.
    auto* run = new Run;
    run->app = app;
    run->programs = programs;
    run->leftovers = leftovers;
    run->sources = sources;
    run->done = std::move(done);
    // Asked again at this point because the answer may have changed since the caller last looked,
    // for instance if the application was started meanwhile.
    if (removability(app, sources).kind != Removability::Kind::removable) {
        Outcome outcome;
        outcome.failures << app.name + QStringLiteral(" can’t be removed right now.");
        // Reported from the event loop, like every other ending.
        QMetaObject::invokeMethod(
            run, [run, outcome] { run->finish(outcome); }, Qt::QueuedConnection);
        return;
    }
    run->start();
}

} // namespace sprylo::AppUninstaller
