#include "Storage/Trash/Service/TrashService.h"

#include "Core/BackgroundWork.h"
#include "Core/Log.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Service/TrashGuard.h"
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThreadPool>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

// ---------------------------------------------------------------------------
// Where items may move from

QStringList TrashService::allowedRootsOutsideHome()
{
    const QString copies = ChromeUpdateCopies::folder();
    return copies.isEmpty() ? QStringList {} : QStringList {copies};
}

bool TrashService::isSafeToTrash(const QString& path, const QStringList& allowedOutsideHome)
{
    return TrashGuard(PlatformPaths::home(), allowedOutsideHome).isSafe(path);
}

std::optional<QString> TrashService::refusal(const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& runningApps,
                                             const OpenFiles& openFiles, const QString& home)
{
    return TrashGuard(home, allowedRootsOutsideHome()).refusal(item, runningApps, openFiles);
}

// ---------------------------------------------------------------------------
// Moving, emptying, measuring

namespace {

TrashService::MoveResult outcomeOf(const Trash::MoveResult& moved, const QString& path)
{
    if (moved.failure == Trash::Failure::Vanished)
        return {StorageError::trashFailed(TrashGuard::unreachableReason(path)), true};
    if (!moved.ok())
        return {StorageError::trashFailed(Trash::message(moved)), true};
    // What moved is measured where it landed: the item as it was when it
    // moved, whatever it held when it was found.
    const QByteArray landed = moved.trashDir + "/files/" + moved.trashedName;
    const TreeWalk::Result walked = TreeWalk::run({TreeWalk::Root {QFile::decodeName(landed), 0, 0, 0, landed}}, {});
    return {std::nullopt, true, walked.rootBytes.value(0)};
}

// Moves an item the guard let through, inside the folder it judged.
TrashService::MoveResult moveJudged(const TrashGuard::Verdict& verdict, const QString& path, const Trash::StageHook& hook)
{
    return outcomeOf(Trash::moveFromFolder(*verdict.folder, verdict.folderPath, verdict.name, QDateTime::currentDateTime(), hook),
                     path);
}

} // namespace

TrashService::MoveResult TrashService::trashRecordingOrigin(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {StorageError::trashFailed(TrashGuard::unreachableReason(path)), true};
    return outcomeOf(Trash::moveToTrash(path), path);
}

namespace {

// What the user is told when a Trash could not be emptied whole.
StorageError emptyingFailure(const Trash::Leftovers& left, const QString& trash)
{
    // What is mounted inside an item stays, and so does the way to it: the
    // user is told which item, what stays of it, and where to unmount.
    if (const Trash::MountLeft& mounted = left.mounted; !mounted.mountPoint.isEmpty()) {
        const QString where = PlatformPaths::abbreviatingHome(QFile::decodeName(mounted.mountPoint));
        const QString again = QStringLiteral(" Unmount it, then empty the Trash again.");
        if (mounted.onItem)
            return StorageError::trashFailed(
                QStringLiteral("“%1” was left in the Trash: another drive is mounted on it at %2.").arg(mounted.name, where)
                + again);
        if (mounted.partly)
            return StorageError::trashFailed(QStringLiteral("“%1” was only partly emptied: another drive is mounted inside it at "
                                                            "%2, so that drive and the folders that lead to it stay in the "
                                                            "Trash. The rest of it is deleted.")
                                                 .arg(mounted.name, where)
                                             + again);
        return StorageError::trashFailed(
            QStringLiteral("“%1” was left in the Trash: it has another drive mounted inside it at %2.").arg(mounted.name, where)
            + again);
    }
    if (left.trashIsLink) {
        const QString which = trash == Trash::homeTrash()
            ? QStringLiteral("the Trash")
            : QStringLiteral("the Trash at ") + PlatformPaths::abbreviatingHome(trash);
        return StorageError::trashFailed(QStringLiteral("Sprylo couldn’t empty %1: its folder is a link to somewhere else, so "
                                                        "Sprylo won’t use it.")
                                             .arg(which));
    }
    return StorageError::trashFailed(QStringLiteral("Sprylo couldn’t empty the Trash."));
}

} // namespace

TrashService::EmptyResult TrashService::emptyTrash(const QStringList& otherTrashes)
{
    // Every Trash is emptied even when one fails; the first failure is told,
    // or the first item a mount kept, wherever it is.
    EmptyResult result;
    std::optional<std::pair<Trash::Leftovers, QString>> told;
    const QString home = Trash::homeTrash();
    for (const QString& trash : QStringList {home} + otherTrashes) {
        Trash::Leftovers left;
        const bool emptied = Trash::emptyTrashFolder(trash, left);
        result.movesUnderWay += left.movesUnderWay;
        if (trash == home)
            result.homeMissing = left.missing;
        if (emptied)
            continue;
        qCWarning(log::trash()).noquote() << "Could not empty the Trash:" << trash + QStringLiteral(": ") + left.error;
        if (!told || (told->first.mounted.mountPoint.isEmpty() && !left.mounted.mountPoint.isEmpty()))
            told = std::pair(left, trash);
    }
    if (told)
        result.error = StorageError::trashFailed(emptyingFailure(told->first, told->second).message
                                                 + movesUnderWayNote(result.movesUnderWay));
    return result;
}

StorageError TrashService::homeTrashNotThere(int movesUnderWay)
{
    return StorageError::trashFailed(
        QStringLiteral("The Trash wasn’t there to empty: its folder was moved or removed since Sprylo looked at it.")
        + movesUnderWayNote(movesUnderWay));
}

QString TrashService::movesUnderWayNote(int movesUnderWay)
{
    // Another program's record whose item has not arrived yet is its move
    // under way: emptying leaves it, so the Trash is not quite empty.
    if (movesUnderWay == 1)
        return QStringLiteral(" One item another program is still moving to the Trash stays there.");
    if (movesUnderWay > 1)
        return QStringLiteral(" %1 items other programs are still moving to the Trash stay there.").arg(movesUnderWay);
    return {};
}

std::optional<uint64_t> TrashService::trashSize(const QString& folder, ScannedTree* tree, const QStringList& withheld)
{
    const QString trash = folder.isEmpty() ? Trash::homeTrash() : folder;
    const QByteArray encoded = QFile::encodeName(trash);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT ? std::optional<uint64_t>(0) : std::nullopt;
    if (!S_ISDIR(st.st_mode) || ::access(encoded.constData(), R_OK | X_OK) != 0)
        return std::nullopt;
    TreeWalk::Options walk;
    walk.keepFolderTotals = tree != nullptr;
    const TreeWalk::Result result = TreeWalk::run({TreeWalk::Root {trash}}, walk);
    if (tree)
        tree->record(result.folders, withheld);
    // What emptying leaves (another program's record of a move under way)
    // is on the disk, but emptying does not free it.
    const std::optional<Trash::Emptiable> emptiable = Trash::emptiable(trash);
    if (!emptiable)
        return std::nullopt;
    const uint64_t bytes = result.rootBytes.value(0);
    return bytes > emptiable->keptBytes ? bytes - emptiable->keptBytes : 0;
}

TrashService::Contents TrashService::contents(const QStringList& otherTrashes, ScannedTree* tree, const QStringList& withheld)
{
    // The Trash is read clear of what Sprylo's own moves that never
    // finished (the program killed midway) left in it, so file managers list
    // every item once. Another program's record without its item is its
    // move under way and is left alone.
    Trash::clearStoppedMoves(Trash::homeTrash());
    Contents contents;
    for (const QString& trash : otherTrashes) {
        Trash::clearStoppedMoves(trash);
        contents.otherDisksBytes += trashSize(trash).value_or(0);
        contents.otherDisksItems += Trash::emptiable(trash).value_or(Trash::Emptiable {}).items;
    }
    contents.homeBytes = trashSize({}, tree, withheld);
    contents.homeItems = Trash::emptiable(Trash::homeTrash()).value_or(Trash::Emptiable {}).items;
    contents.hiddenNames = hiddenItemNames();
    return contents;
}

QStringList TrashService::hiddenItemNames()
{
    QStringList names;
    const QDir files(Trash::homeTrash() + QStringLiteral("/files"));
    for (const QString& name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".DS_Store"))
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// A run of moves

namespace {

QThreadPool& trashPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// The running applications as one picture, taken again once it is older
// than a quarter of a second. Whether an application has an item open is a
// moment's picture in any case (it can start right after the check), so a
// picture a fraction of a second old serves as well as a new one, and a
// batch of thousands of items reads every process a few times a second
// instead of once for each item. The batch's item tasks share it, one at a
// time, from whichever pool thread runs them: hence the lock.
class RunningAppsPicture {
public:
    explicit RunningAppsPicture(InUseGuard::Source source)
        : m_source(std::move(source))
    {
    }

    QList<InUseGuard::OpenApp> current()
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_taken.isValid() || m_taken.hasExpired(maxAgeMs)) {
            m_apps = InUseGuard::runningApps(m_source);
            m_taken.start();
        }
        return m_apps;
    }

private:
    static constexpr qint64 maxAgeMs = 250;
    const InUseGuard::Source m_source;
    QMutex m_mutex;
    QElapsedTimer m_taken;
    QList<InUseGuard::OpenApp> m_apps;
};

// The state of one batch of moves the service was handed; lives on the main
// thread until the batch ends. (The screens follow a run through
// TrashRunController.)
class MoveBatch : public QObject {
public:
    BackgroundWork* work = new BackgroundWork(&trashPool(), this);
    QList<ReclaimableItem> items;
    std::optional<QList<InUseGuard::OpenApp>> runningApps;
    OpenFiles openFiles;
    // Made once per run, before the first item, and used by one item's task at a time.
    std::shared_ptr<const TrashGuard> guard;
    TrashService::EventHandler onEvent;
    TrashService::Completion onFinished;
    TrashService::Mover mover; // none: the move the guard's verdict leads to
    InUseGuard::Source inUse;
    // Taken when no list of running applications was handed in.
    std::shared_ptr<RunningAppsPicture> running;
    Trash::StageHook hook;
    TrashService::Outcome outcome;
    qsizetype next = 0;

    void emitEvent(TrashService::Event::Kind kind, const ReclaimableItem& item, const QString& reason = {}, uint64_t bytes = 0)
    {
        if (onEvent)
            onEvent(TrashService::Event {kind, item, reason, bytes});
    }

    void finish()
    {
        if (onFinished)
            onFinished(outcome);
        deleteLater();
    }

    void moveNext()
    {
        if (next >= items.size()) {
            finish();
            return;
        }
        const ReclaimableItem item = items.at(next++);
        emitEvent(TrashService::Event::Kind::started, item);
        const auto apps = runningApps;
        const OpenFiles open = openFiles;
        const TrashService::Mover move = mover;
        work->each(
            [item, apps, open, guard = guard, move, picture = running, hook = hook]() -> TrashService::MoveResult {
                const QList<InUseGuard::OpenApp> running = apps ? *apps : picture->current();
                const TrashGuard::Verdict verdict = guard->judge(item, running, open);
                if (verdict.refusal)
                    return {StorageError::trashFailed(*verdict.refusal), true};
                if (move)
                    return move(item.url.toLocalFile());
                return moveJudged(verdict, item.url.toLocalFile(), hook);
            },
            [this, item](const TrashService::MoveResult& result) { finishItem(item, result); });
    }

    void finishItem(const ReclaimableItem& item, const TrashService::MoveResult& result)
    {
        if (!result.error) {
            const uint64_t bytes = result.bytes.value_or(item.bytes);
            outcome.movedBytes += bytes;
            emitEvent(TrashService::Event::Kind::moved, item, {}, bytes);
            ++outcome.movedCount;
            outcome.canPutBack = outcome.canPutBack && result.canPutBack;
        } else if (result.error->kind == StorageError::Kind::cancelled) {
            emitEvent(TrashService::Event::Kind::failed, item, QStringLiteral("Cancelled"));
            finish();
            return;
        } else {
            const QString message = result.error->localizedDescription();
            const QString path = item.url.toLocalFile();
            const QString shown = item.label ? *item.label : item.url.fileName();
            outcome.failures << shown + QStringLiteral(": ") + message;
            qCCritical(log::trash(), "Could not trash %s: %s", qUtf8Printable(path), qUtf8Printable(message));
            emitEvent(TrashService::Event::Kind::failed, item, message);
        }
        moveNext();
    }
};

} // namespace

void TrashService::run(QObject& owner, const QList<ReclaimableItem>& items, std::optional<QList<InUseGuard::OpenApp>> runningApps,
                       std::optional<OpenFiles> openFiles, EventHandler onEvent, Completion onFinished, Mover mover,
                       const InUseGuard::Source& inUse, Trash::StageHook hook)
{
    auto* run = new MoveBatch;
    run->setParent(&owner);
    run->items = items;
    run->runningApps = std::move(runningApps);
    run->onEvent = std::move(onEvent);
    run->onFinished = std::move(onFinished);
    run->mover = std::move(mover);
    run->inUse = inUse;
    run->running = std::make_shared<RunningAppsPicture>(inUse);
    run->hook = std::move(hook);
    // Before anything else, once per run and off the main thread: the
    // open-file map (unless given) and the guard's table of folders.
    struct Prepared {
        OpenFiles openFiles;
        std::shared_ptr<const TrashGuard> guard;
    };
    run->work->each(
        [openFiles = std::move(openFiles), names = inUse.appNamesByPid, home = PlatformPaths::home()] {
            return Prepared {openFiles ? *openFiles : OpenFiles::current(SystemRoots::real(), names),
                             std::make_shared<const TrashGuard>(home, TrashService::allowedRootsOutsideHome())};
        },
        [run](const Prepared& prepared) {
            run->openFiles = prepared.openFiles;
            run->guard = prepared.guard;
            if (run->items.isEmpty())
                run->finish();
            else
                run->moveNext();
        });
}

} // namespace sprylo
