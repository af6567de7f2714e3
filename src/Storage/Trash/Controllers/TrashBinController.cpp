#include "Storage/Trash/Controllers/TrashBinController.h"

#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "Platform/FileIdentity.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Controllers/DiskContentsModel.h"
#include "Storage/Trash/Service/TrashWatcher.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <utility>

namespace sprylo {

namespace {

// What an emptying gave, read off the main thread: what the removal did,
// and what the other disks gained and whether anything went from the home Trash.
struct EmptyWork {
    TrashService::EmptyResult result;
    uint64_t otherDisksGained = 0;
    bool homeRemovedAny = false;
    int homeRemovedItems = 0;
    int otherDisksRemovedItems = 0;
};

using DiskReader = std::function<std::optional<TrashBinController::Disk>(const QString&)>;

// Empties the Trash folders and measures what each other disk gained: its
// free space before and after, read a few times until it shows, where
// something went from its Trash. A disk whose free space cannot be read
// (before or after) counts what its removal freed; one that never shows
// the space gained nothing that can be told. A Trash folder on the home's
// file system is the home disk's: its gain shows there.
EmptyWork emptyAndMeasure(const QList<TrashService::SeenTrash>& trashes, const QSet<FileIdentity>& followed,
                          const std::function<QStringList()>& others, const DiskReader& disk, int pollMs, int reads)
{
    struct OtherDisk {
        uint64_t device = 0;
        QString path; // one of its Trash folders, to read it by
        std::optional<uint64_t> before;
        QList<qsizetype> trashes;
        TrashService::EmptyResult::Removed removed;
        std::optional<uint64_t> gained;
        bool unreadable = false;
    };
    const QString home = Trash::homeTrash();
    const std::optional<TrashBinController::Disk> homeDisk = disk(home);
    QList<OtherDisk> disks;
    QHash<uint64_t, qsizetype> byDevice;
    QList<qsizetype> homeTrashes;
    for (qsizetype i = 0; i < trashes.size(); ++i) {
        if (trashes.at(i).path == home) {
            homeTrashes << i;
            continue;
        }
        const std::optional<TrashBinController::Disk> reading = disk(trashes.at(i).path);
        if (reading && homeDisk && reading->device == homeDisk->device) {
            homeTrashes << i;
            continue;
        }
        if (!reading) {
            disks.append({0, trashes.at(i).path, std::nullopt, {i}, {}, std::nullopt, true});
            continue;
        }
        if (const auto known = byDevice.constFind(reading->device); known != byDevice.cend()) {
            disks[*known].trashes << i;
            continue;
        }
        byDevice.insert(reading->device, disks.size());
        disks.append({reading->device, trashes.at(i).path, reading->volume.availableBytes, {i}, {}, std::nullopt, false});
    }

    EmptyWork work;
    work.result = TrashService::emptyTrash(trashes, followed);
    // A Trash folder of another disk that was not read with the rest
    // (made since, or on a disk plugged in since) holds only what arrived
    // after: it stays, and is counted with what arrived.
    for (const QString& trash : others ? others() : QStringList {}) {
        const bool read = std::any_of(trashes.cbegin(), trashes.cend(),
                                      [&trash](const TrashService::SeenTrash& seen) { return seen.path == trash; });
        if (!read)
            work.result.arrivedAfter += Trash::emptiable(trash).value_or(Trash::Emptiable {}).items;
    }
    const auto removedIn = [&work](qsizetype i) {
        return i < work.result.removedByTrash.size() ? work.result.removedByTrash.at(i) : TrashService::EmptyResult::Removed {};
    };
    for (const qsizetype i : homeTrashes) {
        work.homeRemovedAny = work.homeRemovedAny || removedIn(i).any();
        work.homeRemovedItems += removedIn(i).items;
    }
    for (OtherDisk& d : disks) {
        for (const qsizetype i : d.trashes) {
            d.removed.items += removedIn(i).items;
            d.removed.bytes += removedIn(i).bytes;
            work.otherDisksRemovedItems += removedIn(i).items;
        }
        if (!d.removed.any())
            d.gained = 0; // nothing went from it: whatever its free space did is not ours
    }
    for (int read = 1; read <= reads; ++read) {
        bool waiting = false;
        for (OtherDisk& d : disks) {
            if (d.gained)
                continue;
            const std::optional<TrashBinController::Disk> now = d.unreadable ? std::nullopt : disk(d.path);
            if (!now || now->device != d.device || !d.before) {
                d.unreadable = true;
                d.gained = d.removed.bytes; // what the removal counted as it went
            } else if (now->volume.availableBytes > *d.before) {
                d.gained = now->volume.availableBytes - *d.before;
            } else if (read == reads) {
                d.gained = 0;
            } else {
                waiting = true;
            }
        }
        if (!waiting)
            break;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    for (const OtherDisk& d : disks)
        work.otherDisksGained += d.gained.value_or(0);
    return work;
}

} // namespace

std::optional<TrashBinController::Disk> TrashBinController::diskOf(const QString& trash)
{
    const std::optional<FileIdentity> identity = FileIdentity::of(trash);
    const std::optional<VolumeCapacity> volume = VolumeCapacity::forPath(trash);
    if (!identity || !volume)
        return std::nullopt;
    return Disk {identity->device, *volume};
}

QString TrashBinController::onOtherDisks(uint64_t bytes)
{
    return QStringLiteral(", and ") + ByteFormat::diskBytes(bytes) + QStringLiteral(" on other disks");
}

QString TrashBinController::otherDisksGained(uint64_t bytes)
{
    return QStringLiteral("Other disks gained ") + ByteFormat::diskBytes(bytes);
}

TrashBinController::TrashBinController(DiskContentsModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_work(2, this)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_options.debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { measure(); });
    m_emptiedReset.setSingleShot(true);
    m_emptiedReset.setInterval(m_options.emptiedShownMs);
    connect(&m_emptiedReset, &QTimer::timeout, this, [this] {
        if (m_emptying && m_emptying->kind == Emptying::Kind::emptied)
            setEmptying(std::nullopt);
    });
}

TrashBinController::~TrashBinController() = default;

std::optional<VolumeCapacity> TrashBinController::readVolume() const
{
    return m_options.startupVolume ? m_options.startupVolume() : VolumeCapacity::startupVolume();
}

QStringList TrashBinController::withheld() const
{
    return m_options.withheld ? m_options.withheld() : QStringList {};
}

void TrashBinController::setEmptying(std::optional<Emptying> emptying)
{
    if (m_emptying == emptying)
        return;
    m_emptying = emptying;
    Q_EMIT emptyingChanged();
}

void TrashBinController::setContents(const TrashService::Contents& contents)
{
    m_contents = contents;
    m_hasMeasured = true; // also when the Trash could not be read
    Q_EMIT contentsChanged();
}

void TrashBinController::startWatching()
{
    m_watcher = TrashWatcher::forHomeTrash([this] { changed(); });
    if (m_watcher && m_ownMovesUnderWay)
        m_watcher->pause();
    // The other disks' Trash folders are followed as the home Trash is: one
    // another program fills shows at once, and so does one made since, or
    // on a disk plugged in since.
    if (!m_othersWatcher && (m_options.otherTrashes || m_options.otherTrashPlaces)) {
        m_othersWatcher = TrashWatcher::forOtherTrashes(m_options.otherTrashes, m_options.otherTrashPlaces, [this] { changed(); });
        if (m_othersWatcher && m_ownMovesUnderWay)
            m_othersWatcher->pause();
    }
    changed();
}

void TrashBinController::setOwnMovesUnderWay(bool underWay)
{
    if (m_ownMovesUnderWay == underWay)
        return;
    m_ownMovesUnderWay = underWay;
    for (TrashWatcher* watcher : {m_watcher.get(), m_othersWatcher.get()}) {
        if (!watcher)
            continue;
        if (underWay)
            watcher->pause();
        else
            watcher->resume();
    }
}

bool TrashBinController::isWatching() const
{
    return m_watcher && m_watcher->isWatching(); // a watch on a Trash that went away is none
}

void TrashBinController::changed()
{
    m_debounce.start(); // restarts: one measurement a moment after the last change
}

void TrashBinController::whenCurrent(std::function<void()> then)
{
    if (!then)
        return;
    if (m_ownMovesUnderWay || (!m_debounce.isActive() && m_measuring == 0)) {
        then();
        return;
    }
    m_waitingForReading << std::move(then);
    // The change waiting is measured now, not after the rest of its wait.
    if (m_debounce.isActive()) {
        m_debounce.stop();
        measure();
    }
}

void TrashBinController::measure(std::function<void()> then)
{
    const quint64 generation = ++m_generation;
    ++m_measuring;
    std::shared_ptr<ScannedTree> tree = m_model.sharedTree();
    m_work.each(
        [tree, key = withheld(), others = m_options.otherTrashes] {
            return TrashService::contents(others ? others() : QStringList {}, tree.get(), key);
        },
        [this, generation, then](const TrashService::Contents& contents) {
            --m_measuring;
            // A later measurement (or an emptying) supersedes this one.
            if (generation == m_generation) {
                setContents(contents);
                if (contents.homeHeld)
                    m_model.homeTrashMeasured(contents.homeHeld->bytes, contents.homeHeld->files);
                // Filled again: what it holds now shows in place of "emptied".
                if (contents.homeBytes.value_or(0) > 0 || contents.homeItems > 0 || contents.otherDisksItems > 0) {
                    if (m_emptying && m_emptying->kind == Emptying::Kind::emptied)
                        setEmptying(std::nullopt);
                }
            }
            if (then)
                then();
            // Whoever waits for a reading of the Trash as it stands has it
            // once no later change waits to be measured.
            if (m_measuring == 0 && !m_debounce.isActive() && !m_waitingForReading.isEmpty()) {
                const QList<std::function<void()>> waiting = std::exchange(m_waitingForReading, {});
                for (const std::function<void()>& waiter : waiting)
                    waiter();
            }
        });
}

void TrashBinController::empty(bool homeShown, const QList<TrashService::SeenTrash>& seen, const QSet<FileIdentity>& followed,
                               std::function<void(const Emptied&)> emptied,
                               std::function<void(const StorageError&, const TrashService::EmptyResult& result)> failed)
{
    if (isEmptying())
        return;
    setEmptying(Emptying {Emptying::Kind::emptying, 0});
    const std::optional<VolumeCapacity> volumeBefore = readVolume();
    const std::optional<uint64_t> before = volumeBefore ? std::optional(volumeBefore->availableBytes) : std::nullopt;
    m_work.each([seen, followed, others = m_options.otherTrashes, disk = DiskReader(&diskOf), pollMs = m_options.freeSpacePollMs,
                 reads = m_options.freeSpaceReads] { return emptyAndMeasure(seen, followed, others, disk, pollMs, reads); },
                [this, before, emptied, failed, homeShown](const EmptyWork& work) {
                    const TrashService::EmptyResult& result = work.result;
                    // A home Trash shown holding something that is not there to
                    // empty was moved away meanwhile: nothing of what was shown was emptied.
                    const std::optional<StorageError> error = result.error || !(result.homeMissing && homeShown)
                        ? result.error
                        : std::optional(TrashService::homeTrashNotThere(result));
                    if (error) {
                        // Stopped short: what did go is gone for good, and that much
                        // the disk got back, measured as it went (not what the
                        // question said the Trash held).
                        if (result.removedAny() && m_options.impactLog)
                            m_options.impactLog->recordDiskFreed(result.freedBytes, m_options.clock->now());
                        setEmptying(std::nullopt);
                        if (failed)
                            failed(*error, result);
                        return;
                    }
                    Emptied outcome;
                    outcome.movesUnderWay = result.movesUnderWay;
                    outcome.arrivedAfter = result.arrivedAfter;
                    outcome.otherDisksGainedBytes = work.otherDisksGained;
                    outcome.homeRemovedAny = work.homeRemovedAny;
                    outcome.homeRemovedItems = work.homeRemovedItems;
                    outcome.otherDisksRemovedItems = work.otherDisksRemovedItems;
                    outcome.followedFreed = result.followedFreed;
                    outcome.followedNotSeen = result.followedNotSeen;
                    // Without a reading from before, no gain can be known: none is
                    // booked. Nothing went from the home Trash while other disks
                    // gained: there is nothing to wait for on this disk.
                    if (!before || (!work.homeRemovedAny && work.otherDisksGained > 0)) {
                        finishEmptying(before, 0, outcome, emptied);
                        return;
                    }
                    waitForSpace(*before, m_options.freeSpaceReads, [this, before, outcome, emptied](uint64_t gained) {
                        finishEmptying(before, gained, outcome, emptied);
                    });
                });
}

void TrashBinController::waitForSpace(uint64_t before, int readsLeft, std::function<void(uint64_t gained)> done)
{
    // The file system may show the space as free only a moment later.
    const auto volume = readVolume();
    const uint64_t after = volume ? volume->availableBytes : before;
    if (after > before || readsLeft <= 1) {
        done(after > before ? after - before : 0);
        return;
    }
    QTimer::singleShot(m_options.freeSpacePollMs, this,
                       [this, before, readsLeft, done] { waitForSpace(before, readsLeft - 1, done); });
}

void TrashBinController::finishEmptying(std::optional<uint64_t> before, uint64_t gained, Emptied outcome,
                                        std::function<void(const Emptied&)> emptied)
{
    m_model.sharedTree()->removed(Trash::homeTrash()); // it and the folders that held it are measured again
    m_debounce.stop();
    ++m_generation; // a measurement under way saw the Trash before it was emptied
    // The same folders, emptied: what a question asked before the next
    // reading shows is still held to them, and holds nothing of theirs.
    QList<TrashService::SeenTrash> trashes = m_contents.trashes;
    for (TrashService::SeenTrash& trash : trashes)
        trash.entries.clear();
    setContents({0, 0, {}, 0, 0, trashes, std::nullopt});
    setEmptying(Emptying {Emptying::Kind::emptied, gained, outcome.otherDisksGainedBytes, outcome.homeRemovedAny});
    m_emptiedReset.start();
    if (m_options.impactLog)
        m_options.impactLog->recordDiskFreed(gained + outcome.otherDisksGainedBytes, m_options.clock->now());
    const auto volumeAfter = readVolume();
    const uint64_t b = before.value_or(0);
    const uint64_t after = volumeAfter ? volumeAfter->availableBytes : b + gained;
    outcome.gainedBytes = gained;
    outcome.freeBefore = b;
    outcome.freeAfter = after;
    if (emptied)
        emptied(outcome);
    Q_EMIT trashEmptied(outcome);
}

} // namespace sprylo
