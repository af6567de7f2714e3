#include "Storage/Trash/Service/TrashService.h"

#include "Core/BackgroundWork.h"
#include "Core/ByteFormat.h"
#include "Core/CountText.h"
#include "Core/Log.h"
#include "Core/WorkPool.h"
#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Service/TrashGuard.h"
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FreedSpace.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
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

// The files with several names whose names a run has moved so far, not all
// of them in one item: such a file counts once, with the item that moves
// the last of its names.
struct MovedNames {
    struct Names {
        uint64_t links = 0;
        uint64_t moved = 0;
    };
    QHash<FileIdentity, Names> files;
};

TrashService::MoveResult outcomeOf(const Trash::MoveResult& moved, const QString& path, MovedNames* run = nullptr)
{
    if (moved.failure == Trash::Failure::Vanished)
        return {StorageError::trashFailed(TrashGuard::unreachableReason(path)), true};
    if (!moved.ok())
        return {StorageError::trashFailed(Trash::message(moved)), true};
    // What moved is measured where it landed: the item as it was when it
    // moved, whatever it held when it was found, and what emptying the
    // Trash would free of it: a file with another name that stays frees
    // nothing, and one whose names all moved counts once.
    const QByteArray landed = moved.trashDir + "/files/" + moved.trashedName;
    const FreedSpace::Result walked = FreedSpace::measure({TreeWalk::Root {QFile::decodeName(landed), 0, 0, 0, landed}});
    const FreedSpace::Measured item = walked.roots.value(0);
    uint64_t bytes = item.bytes;
    int64_t files = item.files;
    if (run) {
        for (const SharedFile& file : item.shared) {
            MovedNames::Names& names = run->files[file.identity];
            names.links = file.links;
            names.moved += file.names;
            if (names.moved >= names.links) {
                bytes += file.bytes;
                ++files;
                run->files.remove(file.identity);
            }
        }
    }
    return {std::nullopt, true, bytes, walked.unmeasuredFolders == 0 ? files : -1};
}

// How a Trash folder is named to the user: the home Trash as "the Trash"
// (or, beside others, "the Trash on this disk", as the question puts it),
// another by where it is.
QString trashName(const QString& trash, bool besideOthers)
{
    if (trash != Trash::homeTrash())
        return QStringLiteral("the Trash at ") + FileNames::visible(PlatformPaths::abbreviatingHome(trash));
    return besideOthers ? QStringLiteral("the Trash on this disk") : QStringLiteral("the Trash");
}

// What an emptying that stopped short of the whole did first, so the user
// learns what is gone for good: empty when nothing went.
QString emptiedNote(const TrashService::EmptyResult& result)
{
    const QString freed = ByteFormat::diskBytes(result.freedBytes);
    if (result.removedItems > 0)
        return QStringLiteral("Emptied %1 from the Trash and freed %2. ")
            .arg(CountText::of(result.removedItems, QStringLiteral("item")), freed);
    if (result.freedBytes > 0)
        return QStringLiteral("Freed %1 from the Trash. ").arg(freed);
    return {};
}

// What the user is told when a Trash could not be emptied whole: the item
// that stayed and why, or why nothing of it could be touched; `itemsLeft`
// counts every item that stayed, in every Trash.
QString emptyingFailure(const Trash::Leftovers& left, const QString& trash, int itemsLeft, bool besideOthers)
{
    const auto others = [itemsLeft] {
        const int more = itemsLeft - 1;
        if (more <= 0)
            return QString();
        return more == 1 ? QStringLiteral(" 1 other item was left too.")
                         : QStringLiteral(" %1 other items were left too.").arg(more);
    };
    // What is mounted inside an item stays, and so does the way to it: the
    // user is told which item, what stays of it, and where to unmount.
    if (const Trash::MountLeft& mounted = left.mounted; !mounted.mountPoint.isEmpty()) {
        const QString where = FileNames::visible(PlatformPaths::abbreviatingHome(QFile::decodeName(mounted.mountPoint)));
        const QString name = FileNames::visible(mounted.name);
        const QString again = QStringLiteral(" Unmount it, then empty the Trash again.");
        if (mounted.onItem)
            return QStringLiteral("“%1” was left in the Trash: another drive is mounted on it at %2.").arg(name, where) + again
                + others();
        if (mounted.partly)
            return QStringLiteral("“%1” was only partly emptied: another drive is mounted inside it at %2, so that drive and the "
                                  "folders that lead to it stay in the Trash. The rest of it is deleted.")
                       .arg(name, where)
                + again + others();
        return QStringLiteral("“%1” was left in the Trash: it has another drive mounted inside it at %2.").arg(name, where)
            + again + others();
    }
    // An item the system would not let go (marked immutable, a folder of
    // another user's inside it): the rest went, it stays, and so does its
    // record, so it can still be put back.
    if (const Trash::ItemLeft& stayed = left.stayed; !stayed.name.isEmpty()) {
        const QString name = FileNames::visible(stayed.name);
        const QString reason = Trash::removalReason(stayed.error);
        if (stayed.partly)
            return QStringLiteral("“%1” was only partly emptied: part of it was left in the Trash because %2.").arg(name, reason)
                + others();
        return QStringLiteral("“%1” was left in the Trash: %2.").arg(name, reason) + others();
    }
    if (left.replaced)
        return QStringLiteral("Sprylo left %1 as it is and deleted nothing in it: the folder there now isn’t the Trash Sprylo "
                              "showed. It was moved or replaced since Sprylo looked at it; see what it holds, then empty it "
                              "again.")
            .arg(trashName(trash, besideOthers));
    if (left.trashIsLink)
        return QStringLiteral("Sprylo couldn’t empty %1: its folder is a link to somewhere else, so Sprylo won’t use it.")
            .arg(trash == Trash::homeTrash() ? QStringLiteral("the Trash") : trashName(trash, besideOthers));
    return QStringLiteral("Sprylo couldn’t empty the Trash (%1).").arg(left.error);
}

} // namespace

TrashService::EmptyResult TrashService::emptyTrash(const QList<SeenTrash>& trashes, const QSet<FileIdentity>& followed)
{
    // Every Trash is emptied even when one fails; the first failure is told,
    // or the first item a mount kept, wherever it is.
    EmptyResult result;
    std::optional<std::pair<Trash::Leftovers, QString>> told;
    int itemsLeft = 0;
    const QString home = Trash::homeTrash();
    for (const SeenTrash& seen : trashes) {
        Trash::Leftovers left;
        const bool emptied = Trash::emptyTrashFolder(seen, left, followed);
        result.movesUnderWay += left.movesUnderWay;
        result.arrivedAfter += left.arrivedAfter;
        result.removedItems += left.removedItems;
        result.freedBytes += left.freedBytes;
        result.removedByTrash << EmptyResult::Removed {left.removedItems, left.freedBytes};
        for (auto it = left.followedFreed.cbegin(); it != left.followedFreed.cend(); ++it)
            result.followedFreed.insert(it.key(), EmptyResult::Freed {it->bytes, it->whole, seen.path == home});
        itemsLeft += left.itemsLeft;
        if (seen.path == home)
            result.homeMissing = left.missing;
        if (emptied)
            continue;
        qCWarning(log::trash()).noquote() << "Could not empty the Trash:" << seen.path + QStringLiteral(": ") + left.error;
        if (!told || (told->first.mounted.mountPoint.isEmpty() && !left.mounted.mountPoint.isEmpty()))
            told = std::pair(left, seen.path);
    }
    // Which followed items were not in the Trash as it was seen; none can
    // be told where a Trash folder could not be listed.
    const bool allListed = std::all_of(trashes.cbegin(), trashes.cend(), [](const SeenTrash& seen) { return seen.listed; });
    if (!followed.isEmpty() && allListed) {
        result.followedNotSeen = followed;
        for (const SeenTrash& seen : trashes) {
            for (const Trash::Entry& entry : seen.entries)
                result.followedNotSeen.remove(entry.item);
        }
    }
    if (told)
        result.error = StorageError::trashFailed(
            emptiedNote(result) + emptyingFailure(told->first, told->second, itemsLeft, trashes.size() > 1) + leftNotes(result));
    return result;
}

StorageError TrashService::homeTrashNotThere(const EmptyResult& result)
{
    return StorageError::trashFailed(
        emptiedNote(result)
        + QStringLiteral("The Trash wasn’t there to empty: its folder was moved or removed since Sprylo looked at it.")
        + leftNotes(result));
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

QString TrashService::arrivedAfterNote(int arrivedAfter)
{
    // What came into the Trash after it was read is not what the user
    // agreed to delete: it stays, and the user learns it is still there.
    if (arrivedAfter == 1)
        return QStringLiteral(" One item put in the Trash after Sprylo asked stays there.");
    if (arrivedAfter > 1)
        return QStringLiteral(" %1 items put in the Trash after Sprylo asked stay there.").arg(arrivedAfter);
    return {};
}

QString TrashService::leftNotes(const EmptyResult& result)
{
    return movesUnderWayNote(result.movesUnderWay) + arrivedAfterNote(result.arrivedAfter);
}

std::optional<uint64_t> TrashService::trashSize(const QString& trash, const std::optional<Trash::Emptiable>& reading,
                                                ScannedTree* tree, const QStringList& withheld, std::optional<Held>* held)
{
    if (held)
        *held = std::nullopt;
    const QByteArray encoded = QFile::encodeName(trash);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        if (errno != ENOENT)
            return std::nullopt;
        if (held)
            *held = Held {};
        return 0;
    }
    // What emptying leaves (another program's record of a move under way)
    // is on the disk, but emptying does not free it. A Trash whose items
    // cannot be listed cannot be measured; one whose records alone cannot
    // be read still can (what it holds is its items).
    const bool itemsUnlisted = reading && !reading->identity.files && reading->unreadable != 0;
    if (!reading || itemsUnlisted || !S_ISDIR(st.st_mode) || ::access(encoded.constData(), R_OK | X_OK) != 0)
        return std::nullopt;
    TreeWalk::Options walk;
    walk.keepFolderTotals = tree != nullptr;
    // A file in the Trash whose other name stays outside it is freed by no
    // emptying: the walk does not count it.
    const TreeWalk::Result result = TreeWalk::run({TreeWalk::Root {trash}}, walk);
    if (tree)
        tree->record(result.folders, withheld);
    // As the home scan's row of it: without its own folders, which stay.
    if (held && !result.rootBytes.isEmpty() && result.unmeasuredFolders == 0) {
        const uint64_t all = result.rootBytes.value(0);
        *held = Held {all - std::min(all, Trash::ownFolderBytes(encoded)), result.rootFiles.value(0)};
    }
    // The Trash's own folders stay too: an empty Trash frees nothing.
    const uint64_t kept = reading->keptBytes + Trash::ownFolderBytes(encoded);
    const uint64_t bytes = result.rootBytes.value(0);
    return bytes > kept ? bytes - kept : 0;
}

TrashService::Contents TrashService::contents(const QStringList& otherTrashes, ScannedTree* tree, const QStringList& withheld)
{
    // The Trash is read clear of what Sprylo's own moves that never
    // finished (the program killed midway) left in it, so file managers list
    // every item once. Another program's record without its item is its
    // move under way and is left alone.
    // Each Trash is listed before it is measured: emptying holds to the
    // folders and the entries listed, so it removes nothing the figure
    // shown did not count.
    const QString home = Trash::homeTrash();
    Trash::clearStoppedMoves(home);
    Contents contents;
    const std::optional<Trash::Emptiable> homeSeen = Trash::emptiable(home);
    contents.trashes << Trash::seen(home, homeSeen);
    for (const QString& trash : otherTrashes) {
        Trash::clearStoppedMoves(trash);
        const std::optional<Trash::Emptiable> seen = Trash::emptiable(trash);
        contents.trashes << Trash::seen(trash, seen);
        const std::optional<uint64_t> bytes = trashSize(trash, seen);
        contents.otherDisksBytes += bytes.value_or(0);
        contents.otherDisksUnmeasured += bytes ? 0 : 1;
        contents.otherDisksItems += seen.value_or(Trash::Emptiable {}).items;
    }
    contents.homeBytes = trashSize(home, homeSeen, tree, withheld, &contents.homeHeld);
    contents.homeItems = homeSeen.value_or(Trash::Emptiable {}).items;
    if (homeSeen) {
        for (const Trash::Entry& entry : homeSeen->entries) {
            const QByteArrayView name = homeSeen->entries.name(entry);
            if (name.startsWith('.') && name != ".DS_Store")
                contents.hiddenNames << QFile::decodeName(name.toByteArray());
        }
        std::sort(contents.hiddenNames.begin(), contents.hiddenNames.end());
    }
    return contents;
}

// ---------------------------------------------------------------------------
// A run of moves

namespace {

WorkPool& trashPool()
{
    static WorkPool* const pool = new WorkPool(2);
    return *pool;
}

// The running applications as one picture, taken again once it is older
// than a quarter of a second. Whether an application has an item open is a
// moment's picture in any case (it can start right after the check), so a
// picture a fraction of a second old serves as well as a new one, and a
// batch of thousands of items reads every process a few times a second
// instead of once for each item. Used by the run's one thread.
class RunningAppsPicture {
public:
    explicit RunningAppsPicture(InUseGuard::Source source)
        : m_source(std::move(source))
    {
    }

    QList<InUseGuard::OpenApp> current()
    {
        if (!m_taken.isValid() || m_taken.hasExpired(maxAgeMs)) {
            m_apps = InUseGuard::runningApps(m_source);
            m_taken.start();
        }
        return m_apps;
    }

private:
    static constexpr qint64 maxAgeMs = 250;
    const InUseGuard::Source m_source;
    QElapsedTimer m_taken;
    QList<InUseGuard::OpenApp> m_apps;
};

// What a run did and the main thread has not taken yet. The run's thread
// adds to it; the main thread takes it whole.
struct Reports {
    QMutex mutex;
    QList<TrashService::Event> events; // guarded by mutex
};

// The moves of one run, on one pool thread, item after item with no wait
// between them: the main thread is not asked anything per item. What
// happened waits in `reports` for the main thread, which takes it a few
// times a second, so its work follows the time a run takes, not its
// number of items.
class MoveLoop {
public:
    QList<ReclaimableItem> items;
    std::optional<QList<InUseGuard::OpenApp>> runningApps;
    std::optional<OpenFiles> openFiles;
    std::function<QHash<int32_t, QString>()> appNames;
    std::optional<RunningAppsPicture> running;
    QString home; // the user's home folder as the run started
    // Set on the main thread when the run's owner is gone: the loop stops
    // before its next item.
    std::shared_ptr<std::atomic<bool>> stopped;
    std::shared_ptr<Reports> reports;

    TrashService::Outcome run()
    {
        const OpenFiles open = openFiles ? *openFiles : OpenFiles::current(SystemRoots::real(), appNames);
        const TrashGuard guard(home, TrashService::allowedRootsOutsideHome());
        // The mount table, the Trash folders and the last item's folder, kept
        // from one item to the next.
        Trash::Batch batch;
        TrashGuard::RecentFolder recent;
        TrashService::Outcome outcome;
        for (const ReclaimableItem& item : std::as_const(items)) {
            if (stopped->load())
                break;
            add(TrashService::Event::Kind::started, item);
            const TrashService::MoveResult result = moveOne(item, guard, open, batch, recent);
            if (!result.error) {
                const uint64_t bytes = result.bytes.value_or(item.bytes);
                outcome.movedBytes += bytes;
                ++outcome.movedCount;
                outcome.canPutBack = outcome.canPutBack && result.canPutBack;
                add(TrashService::Event::Kind::moved, item, {}, bytes, result.files);
            } else {
                const QString message = result.error->localizedDescription();
                const QString shown = FileNames::visible(item.label ? *item.label : item.url.fileName());
                outcome.failures << shown + QStringLiteral(": ") + message;
                qCCritical(log::trash(), "Could not trash %s: %s", qUtf8Printable(item.url.toLocalFile()), qUtf8Printable(message));
                add(TrashService::Event::Kind::failed, item, message);
            }
        }
        // The run's items are let go of here, on the run's own thread:
        // where this is the last list of them, a long run's items are not
        // freed on the main thread as the run ends.
        items = {};
        return outcome;
    }

private:
    TrashService::MoveResult moveOne(const ReclaimableItem& item, const TrashGuard& guard, const OpenFiles& open,
                                     Trash::Batch& batch, TrashGuard::RecentFolder& recent)
    {
        const QList<InUseGuard::OpenApp> apps = runningApps ? *runningApps : running->current();
        const TrashGuard::Verdict verdict = guard.judge(item, apps, open, &batch.mountPoints(), &recent);
        if (verdict.refusal)
            return {StorageError::trashFailed(*verdict.refusal), true};
        return outcomeOf(Trash::moveFromFolder(*verdict.folder, item.listed, batch, QDateTime::currentDateTime()),
                         item.url.toLocalFile(), &movedNames);
    }

    MovedNames movedNames; // the run's own thread only

    void add(TrashService::Event::Kind kind, const ReclaimableItem& item, const QString& reason = {}, uint64_t bytes = 0,
             int64_t files = -1)
    {
        using Kind = TrashService::Event::Kind;
        TrashService::Event event {kind, item, reason, bytes, {}};
        if (kind == Kind::moved) {
            event.paths = ItemPaths::of(item.url);
            event.paths.movedFiles = files;
        }
        const QMutexLocker lock(&reports->mutex);
        // An item that moved before its start was taken is told by one
        // event: the main thread reads and frees half as many.
        if (kind == Kind::moved && !reports->events.isEmpty()) {
            TrashService::Event& last = reports->events.last();
            if (last.kind == Kind::started && last.item.url == item.url) {
                last.kind = Kind::moved;
                last.bytes = bytes;
                last.paths = std::move(event.paths);
                last.startedToo = true;
                return;
            }
        }
        reports->events.append(std::move(event));
    }
};

// One run the service was handed, on the main thread until it ends: it takes
// what the loop did a few times a second and hands it on, then the outcome,
// and stops the loop when the run's owner is destroyed.
class MoveBatch : public QObject {
public:
    static constexpr int reportMs = 100;
    static constexpr qsizetype maxEventsAtOnce = 250;
    static constexpr int turnMs = 8;

    BackgroundWork* work = new BackgroundWork(&trashPool(), this);
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    TrashService::BatchTaker onEvents;
    TrashService::Completion onFinished;

    MoveBatch()
    {
        m_reportTimer.setInterval(reportMs);
        connect(&m_reportTimer, &QTimer::timeout, this, &MoveBatch::report);
        m_reportTimer.start();
    }
    ~MoveBatch() override { stopped->store(true); }

    // The run's last events are handed on first, then the outcome.
    void finish(const TrashService::Outcome& outcome)
    {
        m_reportTimer.stop();
        m_outcome = outcome;
        report();
    }

private:
    void report()
    {
        if (m_finished)
            return;
        // So many events at a time, and no more once a turn's time is up: a
        // quick run does thousands of items between two looks, and what
        // they cost the main thread is spread over turns of its event loop,
        // not held in one.
        QElapsedTimer turn;
        turn.start();
        QList<TrashService::Event> events;
        bool more = false;
        do {
            events.clear();
            {
                const QMutexLocker lock(&reports->mutex);
                if (reports->events.size() <= maxEventsAtOnce) {
                    events.swap(reports->events);
                    more = false;
                } else {
                    // Moved out, not copied: the events left behind lose only their front.
                    events.reserve(maxEventsAtOnce);
                    std::move(reports->events.begin(), reports->events.begin() + maxEventsAtOnce, std::back_inserter(events));
                    reports->events.remove(0, maxEventsAtOnce);
                    more = true;
                }
            }
            if (!events.isEmpty() && onEvents)
                onEvents(events);
        } while (more && turn.elapsed() < turnMs);
        if (more)
            QMetaObject::invokeMethod(this, &MoveBatch::report, Qt::QueuedConnection);
        if (more || !m_outcome)
            return;
        m_finished = true;
        // The outcome follows the last events in a turn of the event loop of
        // its own: what they cost and what the end of the run costs the
        // main thread are not held at once.
        if (!events.isEmpty()) {
            QMetaObject::invokeMethod(this, &MoveBatch::complete, Qt::QueuedConnection);
            return;
        }
        complete();
    }

    void complete()
    {
        if (onFinished)
            onFinished(*m_outcome);
        deleteLater();
    }

    std::optional<TrashService::Outcome> m_outcome; // once the loop ended
    bool m_finished = false;
    QTimer m_reportTimer;
};

} // namespace

void TrashService::run(QObject& owner, const QList<ReclaimableItem>& items, std::optional<QList<InUseGuard::OpenApp>> runningApps,
                       std::optional<OpenFiles> openFiles, BatchTaker onEvents, Completion onFinished,
                       const InUseGuard::Source& inUse)
{
    auto* run = new MoveBatch;
    run->setParent(&owner);
    run->onEvents = std::move(onEvents);
    run->onFinished = std::move(onFinished);
    if (items.isEmpty()) {
        // Nothing to move: the run ends as soon as its caller is back in the event loop.
        QMetaObject::invokeMethod(
            run, [run] { run->finish({}); }, Qt::QueuedConnection);
        return;
    }
    auto loop = std::make_shared<MoveLoop>();
    loop->items = items;
    loop->runningApps = std::move(runningApps);
    loop->openFiles = std::move(openFiles);
    loop->appNames = inUse.appNamesByPid;
    loop->running.emplace(inUse);
    loop->home = PlatformPaths::home();
    loop->stopped = run->stopped;
    loop->reports = run->reports;
    run->work->each([loop] { return loop->run(); }, [run](const Outcome& outcome) { run->finish(outcome); });
}

} // namespace sprylo
