// How long the Storage page's Clean up tab takes to build over big lists:
// 10,000 cleanup items by default (200 rules, spread over the cache groups,
// the refilling and the review sections) and a home scan of 5,000 large
// files with 100 groups of copies. Each round builds the page, lays it out
// and paints it once into an image (what the first frame costs), then opens
// the whole large-files list and paints again, then publishes the candidates
// anew (a rescan's result) and paints again. Medians of the rounds.
//
// Then the window's side of a rescan's publish: a fresh list of the same
// items is published the way the cleanup scan publishes it, while a 5 ms
// timer notes how long the main thread went without turning; the longest
// turn from the publish until the page has settled is reported, to compare
// changes side by side. Its budget (50 ms) is held on the program's own
// road by bench_clear_caches, which tells the machine's stalls apart.
//
//   bench_cleanup_tab [rounds] [items]
#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Impact/ImpactLog.h"
#include "Services/AppNavigator.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/StorageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace sprylo;

namespace {

constexpr int ruleCount = 200;
int itemsPerRule = 50;
constexpr int largeFileCount = 5000;

QList<CleanupCandidate> candidates(const QString& home)
{
    // Ids of every cost kind, so every cache group shows.
    const QStringList costIds {QStringLiteral("package.homebrew"), QStringLiteral("package.go"), QStringLiteral("xcode.previews")};
    QList<CleanupCandidate> list;
    for (int r = 0; r < ruleCount; ++r) {
        CleanupCandidate c;
        c.rule.id = r < 3 ? costIds[r] : QStringLiteral("bench.rule-%1").arg(r);
        c.rule.title = QStringLiteral("Cache of tool %1").arg(r);
        c.rule.explanation = QStringLiteral("Files tool %1 keeps to start faster. It makes them again when needed.").arg(r);
        c.rule.symbolName = QStringLiteral("shippingbox");
        c.rule.safety = r % 5 == 3 ? CleanupRule::Safety::refillsWithUse
            : r % 5 == 4           ? CleanupRule::Safety::reviewFirst
                                   : CleanupRule::Safety::rebuildsAutomatically;
        for (int i = 0; i < itemsPerRule; ++i)
            c.items << ReclaimableItem {QUrl::fromLocalFile(home + QStringLiteral("/.cache/tool%1/entry-%2").arg(r).arg(i)),
                                        uint64_t(1'000'000 + 7'919 * (r * itemsPerRule + i) % 90'000'000),
                                        QDateTime::currentDateTime().addDays(-(i % 60)), std::nullopt};
        list << c;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const CleanupCandidate& a, const CleanupCandidate& b) { return a.bytes() > b.bytes(); });
    return list;
}

HomeScanResult homeScan(const QString& home)
{
    HomeScanResult result;
    for (int i = 0; i < largeFileCount; ++i)
        result.largeFiles << LargeFile {
            QUrl::fromLocalFile(home + QStringLiteral("/Videos/folder-%1/clip-%2.mkv").arg(i % 40).arg(i)),
            uint64_t(5'000'000'000) - uint64_t(i) * 900'000, QDateTime::currentDateTime().addDays(-(i % 300)), std::nullopt};
    result.scannedFileCount = 1'200'000;
    result.scannedBytes = 480'000'000'000;
    return result;
}

QList<DuplicateGroup> duplicates(const HomeScanResult& scan)
{
    QList<DuplicateGroup> groups;
    for (int g = 0; g < 100; ++g) {
        DuplicateGroup group;
        group.files << scan.largeFiles[g * 2] << scan.largeFiles[g * 2 + 1];
        group.freeableBytes = group.files[1].bytes;
        groups << group;
    }
    return groups;
}

// Publishes the candidates as the cleanup scan's pass does: the list and
// its index are prepared on the pass's worker, then handed to the model.
void publish(StorageModel& model, QList<CleanupCandidate> list, BackgroundWork& pass, bool& published)
{
    pass.each([list = std::move(list)]() mutable { return PreparedCandidates(std::move(list)); },
              [&model, &published](PreparedCandidates prepared) {
                  model.setCandidates(std::move(prepared));
                  published = true;
              });
}

// The longest main-thread turn (ms) from a publish of `list` until the page
// has settled: a 5 ms timer notes each gap between its ticks, for `settle` ms.
double longestPublishTurn(StorageModel& model, QList<CleanupCandidate> list, int settle)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    QEventLoop loop;
    BackgroundWork pass(1);
    bool published = false;
    QTimer::singleShot(20, &loop, [&] {
        const qint64 start = clock.nsecsElapsed();
        publish(model, std::move(list), pass, published);
        longest = std::max(longest, clock.nsecsElapsed() - start);
    });
    QTimer::singleShot(20 + settle, &loop, &QEventLoop::quit);
    loop.exec();
    if (!published)
        std::printf("  (the publish came after the %d ms watched: watch longer)\n", settle);
    pass.waitForDone();
    return longest / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (argc > 2)
        itemsPerRule = std::max(1, atoi(argv[2]) / ruleCount);

    ImpactLog impact(std::nullopt, nullptr, QDateTime::currentDateTimeUtc());
    StorageEngine::Sources sources;
    sources.home = home.path();
    sources.history = std::make_shared<DiskHistoryStore>(home.path() + QStringLiteral("/disk-history.json"));
    sources.rules = [](const QString&) { return QList<CleanupRule> {}; };
    sources.toolCleanups = [] { return QList<ToolCleanup> {}; };
    sources.aiTools = [](const QString&) { return QList<AIToolUsage> {}; };
    sources.inUse.apps = [] { return QList<InUseGuard::OpenApp> {}; };
    sources.startupVolume = [] { return std::optional<VolumeCapacity>(VolumeCapacity {1'000'000'000'000, 300'000'000'000}); };
    sources.hasFullAccess = [] { return true; };
    sources.lastUsed = [] { return QHash<QString, QDateTime> {}; };
    StorageEngine::Options options;
    options.watchTrash = false;
    const Services services {.clock = &Clock::system(), .impactLog = &impact};
    StorageEngine engine(services, sources, options);
    const QList<CleanupCandidate> list = candidates(home.path());
    engine.model().setCandidates(list);
    const HomeScanResult scan = homeScan(home.path());
    engine.model().setHomeScan(scan);
    engine.model().setDuplicates(duplicates(scan));

    Settings settings(std::make_unique<QSettings>(home.path() + QStringLiteral("/bench.conf"), QSettings::IniFormat));
    AppNavigator navigator;
    StoragePageSources pageSources {[] {
                                        return std::optional<VolumeCapacity>(VolumeCapacity {1'000'000'000'000, 300'000'000'000});
                                    },
                                    [] { return true; }};

    QList<double> builds, showAll, rescans, turns;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        auto view = std::make_unique<StorageView>(engine.parts(), navigator, settings, pageSources);
        view->resize(1100, 800);
        (void)view->grab();
        builds << timer.nsecsElapsed() / 1e6;

        timer.restart();
        view->largeFilesCard()->toggleShowsAll();
        QCoreApplication::processEvents();
        (void)view->grab();
        showAll << timer.nsecsElapsed() / 1e6;

        timer.restart();
        engine.model().setCandidates(list);
        QCoreApplication::processEvents();
        (void)view->grab();
        rescans << timer.nsecsElapsed() / 1e6;

        // A fresh list, as a new pass measures it: nothing else shares it.
        turns << longestPublishTurn(engine.model(), candidates(home.path()), 4000);
    }
    std::printf("Clean up tab, %d cleanup items in %d rules, %d large files, %d rounds (median ms)\n", ruleCount * itemsPerRule,
                ruleCount, largeFileCount, rounds);
    std::printf("  build, lay out and paint the page   %8.1f\n", median(builds));
    std::printf("  show all %d large files            %8.1f\n", largeFileCount, median(showAll));
    std::printf("  a rescan publishes the same lists   %8.1f\n", median(rescans));
    std::printf("  longest main-thread turn of a scan's publish (fresh lists)  median %8.1f  worst %8.1f\n", median(turns),
                turns.isEmpty() ? 0.0 : *std::max_element(turns.cbegin(), turns.cend()));
    return 0;
}
