#include "Storage/Controllers/HomeScanController.h"

#include "Platform/FileNames.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Walk/DuplicateFinder.h"

#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace sprylo {

namespace {

// A walk of the home folder, with the program's own writes held back while
// it runs (see FileWriteQueue::hold).
template <typename Walk> auto walk(FileWriteQueue* writes, Walk run)
{
    const std::optional<FileWriteQueue::Hold> held = writes ? std::optional(writes->hold()) : std::nullopt;
    return run();
}

// The groups of one search, and those of their files no longer on the disk.
struct FoundCopies {
    QList<DuplicateGroup> groups;
    QSet<QUrl> gone;
};

} // namespace

HomeScanController::HomeScanController(StorageModel& model, Options options, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_work(2, this)
{
    m_work.setReadsOnly(true);
}

HomeScanController::~HomeScanController()
{
    // A scan under way finishes in the background; its result is dropped.
    if (m_running)
        m_running->cancel();
    if (m_latest)
        m_latest->cancel();
}

void HomeScanController::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void HomeScanController::setProgress(std::optional<HomeFolderScanner::Progress> progress)
{
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

void HomeScanController::scan(uint64_t minimumFileBytes)
{
    if (m_running)
        m_running->cancel();
    if (m_latest)
        m_latest->cancel();
    if (!m_model.duplicates().isEmpty())
        m_model.setDuplicates({});
    auto flag = std::make_shared<CancellationFlag>();
    m_running = flag;
    // The scan is the newest measurement: one asked for before it is moot.
    m_searching = false;
    m_measureAgainDue = false;
    m_isScanning = false; // announced below, whatever it was
    setScanning(true);
    setProgress(std::nullopt);

    const QString home = m_options.home;
    const BackgroundWork::Relay relay = m_work.relay();
    std::shared_ptr<ScannedTree> tree = m_model.sharedTree();
    HomeFolderScanner::Options scan = scanOptions(flag);
    scan.progress = [relay, flag, this](const HomeFolderScanner::Progress& progress) {
        relay.post([this, flag, progress] {
            if (!flag->isCancelled())
                setProgress(progress);
        });
    };
    m_work.each(
        [home, minimumFileBytes, scan, tree, writes = m_options.writes]() mutable {
            scan.tree = tree.get();
            // The large files' index is built here, with the scan it indexes.
            return PreparedHomeScan(walk(writes, [&] { return HomeFolderScanner::scan(home, minimumFileBytes, scan); }));
        },
        [this, flag](PreparedHomeScan prepared) {
            if (flag->isCancelled())
                return;
            const QList<LargeFile> files = prepared.scan()->largeFiles;
            m_model.setHomeScan(std::move(prepared)); // the candidates' part of the index stays
            setScanning(false);
            setProgress(std::nullopt);
            m_running.reset();
            m_latest = flag;
            m_searching = true;
            Q_EMIT published();
            m_work.each(
                [files] {
                    FoundCopies found {DuplicateFinder::find(files), {}};
                    // A copy deleted while the search ran leaves every list at
                    // once; asked here, so that the main thread touches no file,
                    // of its name as the bytes it is (as text, a name that is not
                    // UTF-8 names nothing).
                    for (const DuplicateGroup& group : found.groups) {
                        for (const LargeFile& file : group.files) {
                            const QByteArray path = file.listed.isValid() ? file.listed.path() : FileNames::nativePath(file.url);
                            struct stat st {};
                            if (::lstat(path.constData(), &st) != 0 && errno == ENOENT)
                                found.gone.insert(file.url);
                        }
                    }
                    return found;
                },
                [this, flag](const FoundCopies& found) {
                    if (m_latest != flag || flag->isCancelled())
                        return;
                    m_searching = false;
                    m_model.setDuplicates(found.groups);
                    if (!found.gone.isEmpty())
                        m_model.removeFromResults(QSet<ItemUrl>(found.gone.cbegin(), found.gone.cend()));
                    measureAgainIfDue();
                });
        });
}

HomeFolderScanner::Options HomeScanController::scanOptions(const std::shared_ptr<CancellationFlag>& flag) const
{
    HomeFolderScanner::Options scan;
    scan.hasFullAccess = m_options.hasFullAccess;
    scan.lastUsed = m_options.lastUsed;
    scan.isCancelled = [flag] { return flag->isCancelled(); };
    return scan;
}

void HomeScanController::measureAgain()
{
    if (!m_model.homeScan())
        return;
    // One at a time, and never across a scan or its search: their result
    // is the newer, or the search would pair copies of another list.
    if (m_isScanning || m_searching || m_measuringAgain) {
        m_measureAgainDue = true;
        return;
    }
    m_measureAgainDue = false;
    m_measuringAgain = true;
    auto flag = std::make_shared<CancellationFlag>();
    m_running = flag;
    const QString home = m_options.home;
    const uint64_t minimumFileBytes = m_model.homeScan()->minimumFileBytes;
    std::shared_ptr<ScannedTree> tree = m_model.sharedTree();
    m_work.each(
        [home, minimumFileBytes, scan = scanOptions(flag), tree, writes = m_options.writes]() mutable {
            scan.tree = tree.get();
            return PreparedHomeScan(walk(writes, [&] { return HomeFolderScanner::scan(home, minimumFileBytes, scan); }));
        },
        [this, flag](PreparedHomeScan prepared) {
            if (m_running == flag)
                m_running.reset();
            m_measuringAgain = false;
            if (!flag->isCancelled() && m_model.homeScan()) {
                m_model.setMeasuredHomeScan(std::move(prepared));
                Q_EMIT published();
            }
            measureAgainIfDue();
        });
}

void HomeScanController::measureAgainIfDue()
{
    if (m_measureAgainDue)
        measureAgain();
}

void HomeScanController::cancel()
{
    if (m_running)
        m_running->cancel();
    if (m_latest)
        m_latest->cancel();
    m_searching = false;
    m_measureAgainDue = false;
    m_running.reset();
    setScanning(false);
    if (m_progress)
        setProgress(std::nullopt);
}

} // namespace sprylo
