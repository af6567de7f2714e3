// The guided check-up: its review (everything, and caches only), with
// nothing to do, in progress, its result (before and after emptying the
// Trash) and the full-window page before and after a run. A real check-up
// engine is staged with sample values and never started: nothing is quit,
// moved or turned off.
#include "CommandLine/PreviewSets.h"

#include "CheckUp/CheckUpEngine.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchControl.h"
#include "Diagnostics/LaunchItemScanner.h"
#include "Impact/ImpactLog.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/CheckUp/CheckUpPage.h"
#include "UI/CheckUp/CheckUpProgressView.h"
#include "UI/CheckUp/CheckUpResultView.h"
#include "UI/CheckUp/CheckUpView.h"

#include <QAbstractButton>
#include <QDateTime>

namespace sprylo::PreviewSets {

namespace {

using Phase = CheckUpEngine::Phase;
using Step = CheckUpEngine::Step;

// A cache of the catalogue's rule `id`, as the check-up would list it: the
// rule's own title and symbol, sample items that exist nowhere.
CleanupCandidate sampleCache(const char* id, const QList<uint64_t>& sizes)
{
    CleanupCandidate candidate;
    candidate.rule.id = QString::fromUtf8(id);
    for (const CleanupRule& rule : CleanupCatalog::rules())
        if (rule.id == candidate.rule.id) {
            candidate.rule.title = rule.title;
            candidate.rule.symbolName = rule.symbolName;
        }
    candidate.rule.explanation = QStringLiteral("Rebuilt by its tool when needed.");
    candidate.rule.safety = CleanupRule::Safety::rebuildsAutomatically;
    candidate.rule.locate = [](const QString&) { return QList<QByteArray>(); };
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        ReclaimableItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/tmp/sprylo-preview-%1-%2").arg(candidate.rule.id).arg(i));
        item.bytes = sizes[i];
        candidate.items << item;
    }
    return candidate;
}

// Two caches whose clearing downloads nothing (ticked at first) and three
// that download again (not ticked), of tools people use on Linux.
QList<CleanupCandidate> sampleCaches()
{
    return {
        sampleCache("package.go", {6'200'000'000}),
        sampleCache("package.homebrew", {39'000'000}),
        sampleCache("package.gradle", {4'820'000'000}),
        sampleCache("package.pip", {982'000'000}),
        sampleCache("package.cargo", {1'300'000'000, 600'000'000}),
    };
}

// Three timers of the user's that keep developer tools up to date.
QList<LaunchItem> sampleUpdaters()
{
    struct Sample {
        const char* unit;
        const char* program;
        const char* description;
    };
    const Sample samples[] = {
        {"rustup-update.timer", "/usr/bin/rustup", "Rust toolchain updates"},
        {"pipx-upgrade.timer", "/usr/bin/pipx", "pipx app upgrades"},
        {"tldr-update.timer", "/usr/bin/tldr", "tldr page updates"},
    };
    QList<LaunchItem> updaters;
    for (const Sample& sample : samples) {
        const QString label = QString::fromUtf8(sample.unit);
        LaunchItem item;
        item.id = QStringLiteral("preview.") + label;
        item.label = label;
        item.plistPath = QStringLiteral("/tmp/") + label;
        item.scope = LaunchItem::Scope::userAgent;
        item.purpose = LaunchItem::Purpose::updater;
        item.vendor = LaunchItemScanner::vendor(label);
        item.programPath = QString::fromUtf8(sample.program);
        item.description = QString::fromUtf8(sample.description);
        item.runsAtLoad = true;
        updaters << item;
    }
    return updaters;
}

CheckUpResult sampleEmptiedResult()
{
    CheckUpResult result;
    result.movedCount = 11;
    result.movedBytes = 13'420'000'000;
    result.canPutBack = true;
    return result;
}

// A move of twelve caches to the Trash, four of them moved (nothing exists at their paths).
TrashRunController::Run sampleProgressMove()
{
    TrashRunController::Run run;
    QList<QUrl> urls;
    for (int i = 0; i < 12; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/sprylo-preview-checkup-%1").arg(i));
    run.queued = QSet<ItemUrl>(urls.begin(), urls.end());
    run.totalBytes = 13'520'000'000;
    run.phase.kind = TrashRunController::Run::Phase::Kind::moving;
    run.moved = QSet<ItemUrl>(urls.begin(), urls.begin() + 4);
    run.movedBytes = 9'470'000'000;
    run.canPutBack = true;
    return run;
}

// The check-up engine the pictures stage: over the storage engine of the
// storage pictures, a diagnostics engine that never scans, the footprint
// history (read only) and a ledger of its own in memory.
struct StagedCheckUp {
    std::unique_ptr<ImpactLog> impact;
    std::shared_ptr<FootprintHistoryStore> footprints;
    std::unique_ptr<DiagnosticsEngine> diagnostics;
    std::unique_ptr<SpryloNowEngine> fix;
    std::unique_ptr<CheckUpEngine> engine;

    StagedCheckUp(PreviewSession& session, StorageEngine& storage)
        : impact(std::make_unique<ImpactLog>(std::nullopt, nullptr, QDateTime::currentDateTimeUtc()))
        , footprints(std::make_shared<FootprintHistoryStore>())
    {
        DiagnosticsEngine::Sources sources = DiagnosticsEngine::Sources::system(LaunchControl::shared());
        sources.history = footprints;
        Services services = session.services();
        services.impactLog = impact.get();
        diagnostics = std::make_unique<DiagnosticsEngine>(services, sources, DiagnosticsEngine::Options());
        CheckUpEngine::Sources c;
        c.storage = &storage;
        c.diagnostics = diagnostics.get();
        fix = makeFixEngine(session, footprints, *impact);
        c.apps = fix.get();
        engine = std::make_unique<CheckUpEngine>(session.services(), c, CheckUpEngine::Options());
    }

    void stage(CheckUpScope scope, const CheckUpPlan& plan, Phase phase, const std::optional<CheckUpResult>& result, bool unseen)
    {
        CheckUpEngine::Staged staged;
        staged.scope = scope;
        staged.plan = plan;
        staged.selection = plan.initialSelection();
        staged.phase = phase;
        staged.result = result;
        staged.hasUnseenResult = unseen;
        engine->stage(staged);
    }
};

const VolumeCapacity resultVolume {245'000'000'000, 18'000'000'000};

// The progress and result cards: padded as the check-up's own content is, 500 wide.
const PreviewSession::Frame cardFrame {500, std::nullopt, QMargins(28, 40, 28, 24)};

} // namespace

CheckUpResult sampleCheckUpResult()
{
    CheckUpResult result;
    SpryloRun memory;
    memory.date = QDateTime::currentDateTimeUtc();
    memory.usedBytesBefore = 7'444'889'600;
    memory.usedBytesAfter = 6'553'600'000;
    memory.pressureBefore = 71;
    memory.pressureAfter = 52;
    memory.appsHandled = {QStringLiteral("Notes"), QStringLiteral("Calculator")};
    result.memory = memory;
    result.closedApps = sampleClosedApps();
    result.leftOpen = {{QStringLiteral("Google Chrome"), AppActivity::keepingAwake()}};
    result.movedCount = 11;
    result.movedBytes = 13'420'000'000;
    result.trashFailures = {QStringLiteral("go-build: Visual Studio Code has it open. Close it there, then try again")};
    result.canPutBack = true;
    for (const LaunchItem& updater : sampleUpdaters())
        result.updatersTurnedOff << LaunchItemNames::describe(updater).name;
    return result;
}

CheckUpPlan sampleCheckUpPlan()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<AppCandidate> candidates = sampleCandidates({1'258'291'200, 891'289'600, 671'088'640});
    QHash<int32_t, QDateTime> lastActive;
    for (const AppCandidate& candidate : candidates)
        lastActive.insert(candidate.pid, now.addSecs(-10'800));
    QHash<int32_t, AppActivity> busy;
    if (!candidates.isEmpty())
        busy.insert(candidates.last().pid, AppActivity::usingCPU(38));

    CheckUpPlan plan;
    for (const CleanupCandidate& cache : sampleCaches())
        plan.caches.append(cache);
    plan.apps = SpryloPlan::build(candidates, lastActive, now.addSecs(-14'400), now, {}, {}, busy).items;
    plan.updaters = sampleUpdaters();
    return plan;
}

void renderCheckUp(PreviewSession& session, StorageEngine& storage)
{
    StagedCheckUp checkUp(session, storage);
    CheckUpEngine& engine = *checkUp.engine;
    const CheckUpPlan plan = sampleCheckUpPlan();

    const auto view = [&engine] { return new CheckUpView(engine, false, false); };
    // The page opens the engine when it comes on screen and closes it when
    // it goes, which drops what was staged: each appearance stages again.
    // It is drawn still, so the picture holds the final state of the result.
    const auto page = [&engine](const std::function<void()>& staging) {
        return [&engine, staging] {
            staging();
            auto* checkUpPage = new CheckUpPage(engine, CheckUpScope::everything, QStringLiteral("Home"), false);
            return besideRail(checkUpPage);
        };
    };
    const PreviewSession::Frame pageFrame = PreviewSession::Frame::fixed(1080, 900);

    const auto reviewing = [&checkUp, &plan] {
        checkUp.stage(CheckUpScope::everything, plan, Phase::reviewing, std::nullopt, false);
    };
    reviewing();
    session.writePair(view, QStringLiteral("checkup-review"));
    session.writePair(page(reviewing), QStringLiteral("checkup-page"), pageFrame);

    CheckUpPlan caches;
    caches.caches = plan.caches;
    checkUp.stage(CheckUpScope::caches, caches, Phase::reviewing, std::nullopt, false);
    session.writePair(view, QStringLiteral("checkup-caches"));

    checkUp.stage(CheckUpScope::everything, CheckUpPlan {}, Phase::reviewing, std::nullopt, false);
    session.writePair(view, QStringLiteral("checkup-empty"));

    session.writePair(
        [] {
            auto* progress = new CheckUpProgressView(CheckUpScope::everything);
            progress->setRun({Step::quittingApps, Step::movingCaches, Step::turningOffUpdaters}, Step::movingCaches, 2, 3,
                             sampleProgressMove());
            return progress;
        },
        QStringLiteral("checkup-progress"), cardFrame);

    session.writePair([] { return new CheckUpResultView(sampleCheckUpResult(), std::nullopt, false, resultVolume, false); },
                      QStringLiteral("checkup-result"), cardFrame);
    session.writePair(
        [] {
            const TrashBinController::Emptied emptied {13'380'000'000, 18'000'000'000, 31'380'000'000};
            return new CheckUpResultView(sampleEmptiedResult(), emptied, false, resultVolume, false);
        },
        QStringLiteral("checkup-result-emptied"), cardFrame);

    session.writePair(
        page([&checkUp, &plan] { checkUp.stage(CheckUpScope::everything, plan, Phase::done, sampleCheckUpResult(), true); }),
        QStringLiteral("checkup-page-result-waiting"), pageFrame);
}

} // namespace sprylo::PreviewSets
