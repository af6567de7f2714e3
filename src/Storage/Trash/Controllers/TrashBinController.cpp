#include "Storage/Trash/Controllers/TrashBinController.h"

#include "Impact/ImpactLog.h"
#include "Platform/Trash.h"
#include "Storage/Trash/Controllers/DiskContentsModel.h"
#include "Storage/Trash/Service/TrashWatcher.h"

namespace sprylo {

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
    changed();
}

void TrashBinController::setOwnMovesUnderWay(bool underWay)
{
    if (m_ownMovesUnderWay == underWay)
        return;
    m_ownMovesUnderWay = underWay;
    if (!m_watcher)
        return;
    if (underWay)
        m_watcher->pause();
    else
        m_watcher->resume();
}

bool TrashBinController::isWatching() const
{
    return m_watcher && m_watcher->isWatching(); // a watch on a Trash that went away is none
}

void TrashBinController::changed()
{
    m_debounce.start(); // restarts: one measurement a moment after the last change
}

void TrashBinController::measure(std::function<void()> then)
{
    const quint64 generation = ++m_generation;
    std::shared_ptr<ScannedTree> tree = m_model.sharedTree();
    m_work.each(
        [tree, key = withheld(), others = m_options.otherTrashes] {
            return TrashService::contents(others ? others() : QStringList {}, tree.get(), key);
        },
        [this, generation, then](const TrashService::Contents& contents) {
            // A later measurement (or an emptying) supersedes this one.
            if (generation == m_generation) {
                setContents(contents);
                // Filled again: what it holds now shows in place of "emptied".
                if (contents.homeBytes.value_or(0) > 0 || contents.homeItems > 0 || contents.otherDisksItems > 0) {
                    if (m_emptying && m_emptying->kind == Emptying::Kind::emptied)
                        setEmptying(std::nullopt);
                }
            }
            if (then)
                then();
        });
}

void TrashBinController::empty(bool homeShown, std::optional<QList<TrashService::SeenTrash>> seen,
                               std::function<void(const Emptied&)> emptied,
                               std::function<void(const StorageError&, bool removedAny)> failed)
{
    if (isEmptying())
        return;
    setEmptying(Emptying {Emptying::Kind::emptying, 0});
    const std::optional<VolumeCapacity> volumeBefore = readVolume();
    const std::optional<uint64_t> before = volumeBefore ? std::optional(volumeBefore->availableBytes) : std::nullopt;
    // A home Trash shown holding something that is not there to empty was
    // moved away meanwhile: nothing of what was shown was emptied.
    const auto emptier = m_options.emptier;
    m_work.each(
        [emptier, seen, others = m_options.otherTrashes] {
            if (emptier)
                return emptier(seen);
            return seen ? TrashService::emptyTrash(*seen) : TrashService::emptyTrash(others ? others() : QStringList {});
        },
        [this, before, emptied, failed, homeShown](const TrashService::EmptyResult& result) {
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
                    failed(*error, result.removedAny());
                return;
            }
            const int movesUnderWay = result.movesUnderWay;
            // Without a reading from before, no gain can be known: none is booked.
            if (!before) {
                finishEmptying(before, 0, movesUnderWay, emptied);
                return;
            }
            waitForSpace(*before, m_options.freeSpaceReads, [this, before, movesUnderWay, emptied](uint64_t gained) {
                finishEmptying(before, gained, movesUnderWay, emptied);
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

void TrashBinController::finishEmptying(std::optional<uint64_t> before, uint64_t gained, int movesUnderWay,
                                        std::function<void(const Emptied&)> emptied)
{
    m_model.sharedTree()->removed(Trash::homeTrash(), 0); // its folders lose what it held
    m_debounce.stop();
    ++m_generation; // a measurement under way saw the Trash before it was emptied
    // The same folders, emptied: what a question asked before the next
    // reading shows is still held to them.
    setContents({0, 0, {}, 0, 0, m_contents.trashes});
    setEmptying(Emptying {Emptying::Kind::emptied, gained});
    m_emptiedReset.start();
    if (m_options.impactLog)
        m_options.impactLog->recordDiskFreed(gained, m_options.clock->now());
    const auto volumeAfter = readVolume();
    const uint64_t b = before.value_or(0);
    const uint64_t after = volumeAfter ? volumeAfter->availableBytes : b + gained;
    if (emptied)
        emptied(Emptied {gained, b, after, movesUnderWay});
}

} // namespace sprylo
