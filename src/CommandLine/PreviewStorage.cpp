// The storage screens over a real cleanup scan and disk breakdown, the
// printed disk breakdown, and the folder map and explorer over the real home
// folder. Every file the storage engine and the explorers keep goes to the
// session's private folder, except the disk-breakdown cache, which every
// measurement saves.
#include "CommandLine/PreviewSets.h"

#include "Core/BackgroundWork.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/DiskSpaceRule.h"
#include "Core/TerminalText.h"
#include "Impact/ImpactLog.h"
#include "Services/AppNavigator.h"
#include "Services/FullDiskAccess.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Breakdown/DiskTrend.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Controllers/BreakdownController.h"
#include "Storage/Controllers/CleanupScanController.h"
#include "Storage/Controllers/HomeScanController.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Trash/Controllers/TrashBinController.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/AIToolsCard.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DiskCategoryDetail.h"
#include "UI/Storage/DiskExplorerView.h"
#include "UI/Storage/DiskMap.h"
#include "UI/Storage/DiskTrendCard.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/FolderMapCard.h"
#include "UI/Storage/MeasuringBar.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageExploreView.h"
#include "UI/Storage/StorageView.h"
#include "UI/Storage/TrashRunBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo::PreviewSets {

namespace {

using Kind = DiskBreakdown::Kind;

QString diskBytes(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// A file name on disk can hold control characters, so it goes through TerminalText::harmless
// before it reaches the terminal. Only the part after the last slash is kept, so a path that ends
// in a slash gives an empty name.
QString fileName(const ItemUrl& url)
{
    return TerminalText::harmless(QFileInfo(url.toLocalFile()).fileName());
}

// An empty vertical column without margins and without a parent, so whoever receives it has to
// take ownership. The alignment is set on the layout itself: with none, the layout covers the
// whole widget; with left and top, the block of children keeps to that corner.
QWidget* column(int spacing, Qt::Alignment alignment = {})
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(alignment);
    return widget;
}

// A move to the Trash of eight sample items (nothing exists at their paths).
TrashRunController::Run sampleMove(TrashRunController::Run::Phase::Kind kind)
{
    TrashRunController::Run run;
    QList<ItemUrl> urls;
    // Eight different URLs, numbered 0 to 7, so the set made from them keeps all eight. The list
    // stays in use beside the set because the moving case picks items by index, which a set cannot
    // offer.
    for (int i = 0; i < 8; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/sprylo-preview-%1").arg(i));
    run.queued = QSet<ItemUrl>(urls.begin(), urls.end());
    run.totalBytes = 13'520'000'000;
    run.phase.kind = kind;
    switch (kind) {
    case TrashRunController::Run::Phase::Kind::moving:
        // Two of eight items (25%) are done but 9.47 of 13.52 GB (about 70%), so progress by count
        // and progress by size clearly differ in this phase.
        run.moved = {urls[0], urls[1]};
        run.movedBytes = 9'470'000'000;
        break;
    case TrashRunController::Run::Phase::Kind::emptied:
        // The three figures have to agree with each other and with totalBytes: 28.95 GB free
        // after, less 15.43 GB free before, is the 13.52 GB gained.
        run.phase.gainedBytes = 13'520'000'000;
        run.phase.freeBefore = 15'430'000'000;
        run.phase.freeAfter = 28'950'000'000;
        // Emptying comes after moving, so an emptied run also carries the full set of moved items
        // and all the moved bytes.
        [[fallthrough]];
    case TrashRunController::Run::Phase::Kind::moved:
        run.moved = run.queued;
        run.movedBytes = 13'520'000'000;
        break;
    }
    return run;
}

// The two identical sample files in the private folder, as the finder would weigh them.
QList<DuplicateGroup> sampleDuplicates(PreviewSession& session)
{
    // The length of this buffer and the 20,000,000 stated in each LargeFile entry below must stay
    // equal: the sizes there are typed in, not read back from the disk.
    const QByteArray zeros(20'000'000, '\0');
    // Outer folder first, then the one inside it, then the files, so no step relies on a parent
    // folder that has yet to be made.
    session.createPrivateFolder(QStringLiteral("dupes"));
    session.createPrivateFolder(QStringLiteral("dupes/Downloads copy"));
    const QString first = QStringLiteral("dupes/Holiday 2025.mov");
    const QString second = QStringLiteral("dupes/Downloads copy/Holiday 2025.mov");
    session.createPrivateFile(first, zeros);
    session.createPrivateFile(second, zeros);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Same name and size in two folders, with the second file dated 3,456,000 seconds, or 40 days,
    // before the first.
    const QList<LargeFile> files {
        {QUrl::fromLocalFile(session.privatePath(first)), 20'000'000, now, std::nullopt},
        {QUrl::fromLocalFile(session.privatePath(second)), 20'000'000, now.addSecs(-3'456'000), std::nullopt},
    };
    // The groups come from the finder itself instead of being put together by hand, so the card
    // shows what the finder makes of two such files.
    return DuplicateFinder::find(files);
}

// The card of the folder map over an explorer, 780 wide, padded by 24.
void writeMapCard(PreviewSession& session, FolderExplorer& explorer, const QString& name,
                  const QMap<QString, uint64_t>& clearable, bool offersClearSafely)
{
    // The function copies the clearable sizes and the flag but only refers to the explorer. The
    // caller must keep the explorer alive until writePair returns; the callers below destroy
    // theirs soon after.
    session.writePair(
        [&explorer, clearable, offersClearSafely] {
            FolderMapCard::Options options;
            options.showsWithheldNote = true;
            options.clearable = clearable;
            options.offersClearSafely = offersClearSafely;
            options.mapHeight = 180;
            options.clock = &Clock::system();
            return new FolderMapCard(explorer, options);
        },
        name, PreviewSession::Frame::padded(24, 780));
}

// A measurement of the home folder takes as long as the folder is big; the
// longest one waited for before the map is drawn as far as it got.
constexpr int measureLimitMs = 10 * 60'000;
// The tools the cleanup scan asks for their own cleanups answer within
// their time-outs (30 s for Homebrew, 15 s for Docker).
constexpr int toolLookLimitMs = 60'000;

void waitWhileMeasuring(FolderExplorer& explorer)
{
    // Returns nothing about which of the two happened, the end of the measurement or the limit of
    // 600,000 ms, so callers draw whatever the explorer holds by then.
    PreviewSession::waitUntil([&explorer] { return !explorer.isMeasuring(); }, measureLimitMs);
}

// The first measurement under way, as a first run shows it: it has begun
// and counted some folders (or, in a small home, already ended).
void waitForFirstProgress(FolderExplorer& explorer)
{
    PreviewSession::waitUntil(
        [&explorer] {
            // Both tests are needed. Progress may not be there yet at the start, so it is checked
            // before its count is read; and a measurement that ends between two looks might never
            // show a count, which would leave the wait running up to the limit.
            const auto& progress = explorer.progress();
            return !explorer.isMeasuring() || (progress && progress->done > 0);
        },
        measureLimitMs);
}

} // namespace

// The history file is the caller's choice, but the home folder map has one fixed name, so all
// engines made for one session share the map even where their histories are kept apart.
std::shared_ptr<StorageEngine> makeStorageEngine(PreviewSession& session, const QString& historyFile)
{
    StorageEngine::Sources sources;
    sources.history = std::make_shared<DiskHistoryStore>(session.privatePath(historyFile));
    sources.homeMapCacheFile = session.privatePath(QStringLiteral("home-folder-map.json"));
    // The rules are put together when the engine calls this function, with the owner index as it
    // is at that moment, not as it was when the engine was made.
    sources.rules = [](const QString& home) { return CleanupCatalog::allRules(home, AppOwnerIndex::shared()); };
    StorageEngine::Options options;
    options.watchTrash = false; // watching would create the Trash folders
    // Only the clock and the impact log are named; the other services keep their default values.
    // The log is passed by address and belongs to the session, so the session has to outlive the
    // engine.
    const Services services {.clock = &Clock::system(), .impactLog = &session.impactLog()};
    auto* engine = new StorageEngine(services, sources, options);
    return std::shared_ptr<StorageEngine>(engine);
}

StoragePageSources storagePages()
{
    StoragePageSources sources = StoragePageSources::system();
    // The shared index is fetched each time a view asks for it, so building the page sources does
    // not fetch it.
    sources.appOwners = [] { return AppOwnerIndex::shared(); };
    return sources;
}

DiskTrend sampleTrend()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString home = QDir::homePath();
    DiskTrend trend;
    // 604,800 seconds are seven days.
    trend.since = now.addSecs(-604'800);
    // Must match the series below, which falls from 62 to 41 GB: a change of 21 GB.
    trend.freeChange = -21'000'000'000;
    // 345,600 seconds ahead, so the sample disk drops below the recommended space four days from
    // now.
    trend.belowRecommendedOn = now.addSecs(345'600);
    const uint64_t free[] = {62, 58, 55, 51, 49, 45, 41};
    // One point a day, with the last one at the present: k = 0 gives six days ago with 62 GB, k =
    // 6 gives now with 41 GB. The first point therefore lies one day after the start of the trend.
    for (int k = 0; k < 7; ++k)
        trend.freeSeries << DiskTrend::FreePoint {now.addSecs(86'400 * qint64(k - 6)), free[k] * 1'000'000'000};
    // The four entries add up to 20 GB (9 + 6 + 2 + 3), close to the 21 GB lost. Their paths are
    // formed from the home folder's path without a look at whether they exist.
    trend.growth << DiskTrend::Growth {QStringLiteral(".gradle"), 9'000'000'000,
                                       QUrl::fromLocalFile(home + QStringLiteral("/.gradle")), Kind::developer, false};
    trend.growth << DiskTrend::Growth {QStringLiteral("Code"), 6'000'000'000,
                                       QUrl::fromLocalFile(home + QStringLiteral("/.config/Code")), Kind::appData, true};
    trend.growth << DiskTrend::Growth {QStringLiteral(".npm"), 2'000'000'000, QUrl::fromLocalFile(home + QStringLiteral("/.npm")),
                                       Kind::toolData, false};
    // The one entry with neither a location nor a kind, so the card is also drawn with a row that
    // has nothing to point to.
    trend.growth << DiskTrend::Growth {QStringLiteral("Caches"), 3'000'000'000, std::nullopt, std::nullopt, false};
    return trend;
}

void printDiskBreakdown(PreviewSession&)
{
    const std::optional<VolumeCapacity> volume = VolumeCapacity::startupVolume();
    // Without a startup volume there is no total to measure against, so not even the heading line
    // is printed.
    if (!volume)
        return;
    QElapsedTimer clock;
    clock.start();
    // Home, access and time are read before the work begins and copied into it, so the scan itself
    // depends on no local variable of this function.
    const QString home = QDir::homePath();
    const bool access = FullDiskAccess::isGranted();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    BackgroundWork work;
    DiskBreakdown breakdown;
    PreviewSession::await([&](std::function<void()> done) {
        work.latest([home, volume, access, now] { return DiskBreakdownScanner::scan(home, *volume, access, now); },
                    [&breakdown, done](DiskBreakdown measured) {
                        // The result must be in place before done() ends the wait, because the
                        // lines after await read the breakdown straight away.
                        breakdown = std::move(measured);
                        done();
                    });
    });
    // Both figures are unsigned, so an available size above the total would wrap round to a huge
    // number; it counts as 0 used instead. A disk of 500 GB with 120 GB available gives 380 GB.
    const uint64_t used = volume->availableBytes > volume->totalBytes ? 0 : volume->totalBytes - volume->availableBytes;
    // Whole seconds, rounded down: 1,999 ms prints as 1s.
    PreviewSession::print(
        QStringLiteral("  disk measured in %1s, used %2, full disk access %3")
            .arg(clock.elapsed() / 1000)
            .arg(diskBytes(used), breakdown.includesProtectedFolders ? QStringLiteral("true") : QStringLiteral("false")));
    for (const DiskBreakdown::Category& category : breakdown.categories) {
        QStringList biggest;
        // mid() copes with a shorter list, so a category with fewer than three items names what it
        // has, and one with none prints empty brackets.
        for (const DiskBreakdown::Item& item : category.biggest.mid(0, 3))
            biggest << fileName(item.url) + QLatin1Char(' ') + diskBytes(item.bytes);
        // All three texts go into a single arg() call, which fills the places in one pass. With
        // chained calls a file name that contains something like %3 would be taken for a place to
        // fill.
        PreviewSession::print(
            QStringLiteral("  disk %1: %2 [%3]")
                .arg(DiskBreakdown::title(category.kind), diskBytes(category.bytes), biggest.join(QStringLiteral(", "))));
    }
    // No sleep image and no local snapshots exist to count here.
    PreviewSession::print(QStringLiteral("  disk swap files %1").arg(breakdown.swapFileBytes));
}

std::shared_ptr<StorageEngine> renderStorage(PreviewSession& session)
{
    // The engine measures into a history of its own, apart from the one the
    // other previews' engines read.
    std::shared_ptr<StorageEngine> engine = makeStorageEngine(session, QStringLiteral("preview-disk-history.json"));
    StorageEngine& storage = *engine;
    // The two steps run one after the other: the measurement begins once the scan has reported its
    // end. The views further down read the results of both from the engine's model.
    PreviewSession::await([&storage](std::function<void()> done) { storage.scanCleanupCandidates(std::move(done)); });
    PreviewSession::await([&storage](std::function<void()> done) { storage.measureBreakdown(std::move(done)); });

    // The model may hold no breakdown even after the measurement. The six pictures of this block
    // are then left out, while the printed lines and the remaining pictures still follow.
    if (const std::optional<DiskBreakdown> breakdown = storage.model().breakdown()) {
        const PreviewSession::Frame frame = PreviewSession::Frame::padded(20, 760);
        session.writePair(
            [&breakdown] {
                QWidget* details = column(12);
                // A kind without a measured category gives an empty optional and is skipped, so
                // the picture can hold fewer than three details.
                for (const Kind kind : {Kind::caches, Kind::appData, Kind::toolData})
                    if (const auto category = breakdown->category(kind))
                        details->layout()->addWidget(
                            new DiskCategoryDetail(*category, breakdown->includesProtectedFolders, storagePages().appOwners));
                return details;
            },
            QStringLiteral("storage-detail"), frame);

        // Made outside the drawing function, so the sample files are written once, however often
        // the view is built.
        const QList<DuplicateGroup> groups = sampleDuplicates(session);
        session.writePair([&groups, &storage] { return new DuplicatesSection(groups, storage.parts()); },
                          QStringLiteral("storage-dupes"), frame);
        session.writePair([&storage] { return new AIToolsCard(storage.breakdowns().aiTools(), storagePages().appOwners); },
                          QStringLiteral("storage-ai"), frame);
        session.writePair(
            [&breakdown] {
                QWidget* stack = column(14, Qt::AlignLeft | Qt::AlignTop);
                auto* map = new DiskMap(*breakdown);
                stack->layout()->addWidget(map);
                // The pointer rests on the app data once the bar has its width
                // (at 330 points when there is none).
                QTimer::singleShot(0, map, [map] {
                    // The map is also the timer's context object, so the call is dropped if the
                    // widget is destroyed first and this pointer is not used after that.
                    const DiskBreakdown& shown = map->breakdown();
                    const double width = map->width();
                    double x = 330;
                    // Walks the bar in half-point steps to the first spot that belongs to the app
                    // data, follows that stretch to its end and takes the middle. A stretch from
                    // 100 to 139.5 puts the pointer at 119.75. The search stops after this first
                    // stretch.
                    for (double at = 0; at < width; at += 0.5)
                        if (DiskMap::kindAt(at, width, shown.categories, shown.volume.totalBytes) == Kind::appData) {
                            double end = at;
                            // The next step is checked against the width before it is looked up,
                            // so a stretch that reaches the right edge ends inside the bar: at
                            // 719.5 when the width is 720.
                            while (end + 0.5 < width
                                   && DiskMap::kindAt(end + 0.5, width, shown.categories, shown.volume.totalBytes) == Kind::appData)
                                end += 0.5;
                            x = (at + end) / 2;
                            break;
                        }
                    map->hoverBar(x);
                });
                // Colours are given as functions of the appearance, so a label can find the right
                // one for the appearance it is drawn in.
                const ColorRole secondary = [](Appearance a) { return SystemColor::secondary(a); };
                const ColorRole primary = [](Appearance a) { return SystemColor::primary(a); };
                stack->layout()->addWidget(
                    new TextLabel(QStringLiteral("Updated 2 minutes ago"), Fonts::system(TextStyle::footnote), secondary));
                stack->layout()->addWidget(new Divider);
                stack->layout()->addWidget(new TextLabel(
                    QStringLiteral("Trash: 21.8 MB waiting to be deleted. It still takes up disk space until the Trash is emptied"),
                    Fonts::system(TextStyle::body), primary));
                auto* space = new QWidget;
                space->setFixedHeight(60);
                stack->layout()->addWidget(space);
                // Widgets added later lie above earlier ones. The map was added first, so it has
                // to be raised to stay on top wherever it overlaps the texts and the divider.
                map->raise();
                return card(stack, 16, 14);
            },
            QStringLiteral("storage-hover"), frame);
        // A tenth of the disk, but at least 8 GB: a 245 GB disk gives 24.5 GB, while a 60 GB disk
        // would give 6 GB and is lifted to 8.
        const uint64_t recommended = std::max<uint64_t>(8'000'000'000, breakdown->volume.totalBytes / 10);
        session.writePair(
            [recommended] { return new DiskTrendCard(sampleTrend(), recommended, Clock::system(), storagePages().appOwners); },
            QStringLiteral("storage-trend"), frame);
        session.writePair(
            [&breakdown] {
                BreakdownController::Progress progress;
                // Takes the first four categories in the breakdown's own order as already
                // measured, passing over system, swap and other. With fewer than four left, the
                // bar shows just those.
                for (const DiskBreakdown::Category& category : breakdown->categories)
                    if (category.kind != Kind::system && category.kind != Kind::swap && category.kind != Kind::other
                        && progress.measured.size() < 4)
                        progress.measured << category;
                // The plan is asked for with the real home folder and the real access, and the
                // kinds already in the measured list are not taken out of it.
                for (const DiskBreakdownScanner::PlanEntry& entry :
                     DiskBreakdownScanner::plan(QDir::homePath(), FullDiskAccess::isGranted()))
                    progress.planned << entry.kind;
                return new MeasuringBar(progress, breakdown->volume.totalBytes);
            },
            QStringLiteral("storage-measuring"), frame);
    }

    // The engine's work has published: the scan's sizes and holders, the
    // tools' own cleanups (the last to answer) and the Trash's measure.
    PreviewSession::waitUntil(
        [&storage] {
            // All four controllers have to be idle in the same look. After 60 seconds the run goes
            // on regardless, with the results that have come in by then.
            return !storage.cleanupScan().isBusy() && !storage.trashBin().isBusy() && !storage.homeScans().isBusy()
                && !storage.breakdowns().isBusy();
        },
        toolLookLimitMs);
    for (const CleanupCandidate& candidate : storage.model().candidates()) {
        uint64_t bytes = 0;
        // The sum covers all the items, while the brackets name three at most, so the total can be
        // more than the named items account for.
        for (const ReclaimableItem& item : candidate.items)
            bytes += item.bytes;
        QStringList labels;
        // An item's own label comes first and its file name stands in when it has none. Both ways
        // lead through TerminalText::harmless, as fileName() applies it too.
        for (const ReclaimableItem& item : candidate.items.mid(0, 3))
            labels << (item.label ? TerminalText::harmless(*item.label) : fileName(item.url.url()));
        PreviewSession::print(
            QStringLiteral("  %1: %2 [%3]").arg(candidate.rule.title, diskBytes(bytes), labels.join(QStringLiteral(", "))));
    }
    // The command is only printed for the reader; nothing here runs it.
    for (const ToolCleanup& tool : storage.cleanupScan().toolCleanups())
        PreviewSession::print(QStringLiteral("  tool %1: %2 via `%3`")
                                  .arg(tool.tool, diskBytes(tool.reclaimableBytes), TerminalText::harmless(tool.command)));

    const PreviewSession::Frame page = PreviewSession::Frame::fixed(900, 1800);
    session.writePair(
        [&storage, &session] {
            return new StorageView(storage.parts(), AppNavigator::shared(), session.settings(), storagePages());
        },
        QStringLiteral("storage-cleanup"), page);
    session.writePair(
        [&storage, &session] {
            return new StorageExploreView(storage.parts(), AppNavigator::shared(), session.impactLog(), storagePages());
        },
        QStringLiteral("storage-explore"), page);

    // The second figure equals the free space after emptying in sampleMove, so the emptied bar and
    // its volume tell the same story. Change them together.
    const VolumeCapacity trashVolume {245'000'000'000, 28'950'000'000};
    const std::pair<TrashRunController::Run::Phase::Kind, const char*> moves[] = {
        {TrashRunController::Run::Phase::Kind::moving, "moving"},
        {TrashRunController::Run::Phase::Kind::moved, "moved"},
        {TrashRunController::Run::Phase::Kind::emptied, "emptied"},
    };
    for (const auto& [kind, label] : moves)
        session.writePair([&storage, kind, trashVolume] { return new TrashRunBar(sampleMove(kind), trashVolume, storage.parts()); },
                          QStringLiteral("trash-") + QLatin1String(label),
                          PreviewSession::Frame {900, std::nullopt, QMargins(24, 12, 24, 12)});

    session.writePair(
        [&storage] {
            // Collected anew from the model each time the view is built, and empty if the scan
            // found no such candidates; the section's text for an empty list covers that.
            QList<CleanupCandidate> refilling;
            for (const CleanupCandidate& candidate : storage.model().candidates())
                if (candidate.rule.safety == CleanupRule::Safety::refillsWithUse)
                    refilling << candidate;
            // The section with a model and ticks of its own, as the page gives it.
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            // The model and the link get the holder as their parent, as the section refers to both
            // after this function has returned. They are deleted along with the holder.
            auto* model = new CleanupListModel(storage.parts().trashRuns, holder);
            model->setSections({CleanupListModel::Section {
                QStringLiteral("Comes back with use"), QStringLiteral("Caches apps refill as you use them."), refilling, false,
                QStringLiteral("None found."), CleanupListModel::SelectAll::refilling}});
            auto* link = new SelectionLink(storage.parts(), model, holder);
            // Index 0 is the only section given to the model above.
            layout->addWidget(new CleanupSection(*model, 0, *link, storage.parts()));
            return holder;
        },
        QStringLiteral("storage-refilling"), PreviewSession::Frame::padded(20, 860));

    const std::pair<const char*, CapacityCard::ClearSafely> buttons[] = {
        {"clear", {CapacityCard::ClearSafely::Kind::clear, 14'100'000'000, true}},
        {"review", {CapacityCard::ClearSafely::Kind::review, 5'200'000'000, true}},
    };
    for (const auto& [label, button] : buttons) {
        CapacityCard::Inputs inputs;
        inputs.volume = VolumeCapacity {245'000'000'000, 18'000'000'000};
        // The clear card has the same 14.1 GB here as on its button. The review card has 5.2 GB on
        // its button but nothing to clear directly.
        inputs.clearableBytes = button.kind == CapacityCard::ClearSafely::Kind::clear ? 14'100'000'000 : 0;
        inputs.clearSafely = button;
        // Zero bytes together with the flag below means a Trash that was measured and found empty,
        // as opposed to one not measured yet.
        inputs.trashBytes = 0;
        inputs.hasMeasuredTrash = true;
        session.writePair(
            [inputs] {
                return new CapacityCard(
                    inputs, [] { return Clock::system().now(); }, storagePages().appOwners);
            },
            QStringLiteral("storage-button-") + QLatin1String(label), PreviewSession::Frame::padded(20, 860));
    }
    return engine;
}

void renderDiskExplorer(PreviewSession& session)
{
    const QString home = QDir::homePath();
    // Has to exist before the first explorer is given a cache path inside it.
    session.createPrivateFolder(QStringLiteral("maps"));
    struct Variant {
        QString suffix;
        QStringList withheld;
    };
    const Variant variants[] = {{QString(), {}}, {QStringLiteral("-no-access"), PrivacyProtectedFolders::all(home)}};
    for (const Variant& variant : variants) {
        // Each variant keeps its own file, map.json and map-no-access.json, so a map measured with
        // all folders open is not picked up by the explorer that has some withheld.
        const QString cache = session.privatePath(QStringLiteral("maps/map%1.json").arg(variant.suffix));
        FolderExplorer explorer(home, variant.withheld, cache, Clock::system());
        explorer.load();
        // One measurement serves the three pictures of a variant, since they are all drawn over
        // this same explorer.
        waitWhileMeasuring(explorer);
        writeMapCard(session, explorer, QStringLiteral("folder-map-card") + variant.suffix, {}, false);

        // A new engine for each variant, of which only the cleanup scan is run: the second card
        // needs the sizes of the caches ticked by default, sorted by home folder, and no disk
        // breakdown.
        const std::shared_ptr<StorageEngine> storage = makeStorageEngine(session);
        PreviewSession::await([&storage](std::function<void()> done) { storage->scanCleanupCandidates(std::move(done)); });
        writeMapCard(session, explorer, QStringLiteral("folder-map-card-clearable") + variant.suffix,
                     storage->cleanupSelection().cachesTickedByDefaultByHomeFolder(), true);
        session.writePair([&explorer] { return new DiskExplorerView(explorer); },
                          QStringLiteral("disk-explorer") + variant.suffix, PreviewSession::Frame::fixed(780, 700));

        // The refreshing and first-run cards are drawn for the first variant alone, the one with
        // an empty suffix.
        if (!variant.suffix.isEmpty())
            continue;
        {
            // Uses the same cache path as the explorer above, whose measurement has been waited
            // for, and is drawn right after load() without a wait of its own. Waiting here would
            // lose the refreshing state the picture is meant to show.
            FolderExplorer refreshing(home, variant.withheld, cache, Clock::system());
            refreshing.load();
            writeMapCard(session, refreshing, QStringLiteral("folder-map-card-refreshing"), {}, false);
        }
        {
            // Without a cache path there is no earlier map to start from, as on a first run. The
            // wait ends at the first counted folder, so the card is drawn early in the
            // measurement.
            FolderExplorer firstRun(home, variant.withheld, std::nullopt, Clock::system());
            firstRun.load();
            waitForFirstProgress(firstRun);
            writeMapCard(session, firstRun, QStringLiteral("folder-map-card-first-run"), {}, false);
        }
    }
}

} // namespace sprylo::PreviewSets
