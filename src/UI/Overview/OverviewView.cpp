/*
 * Drives the home page: it reads the engines passed in, reduces their state to a title, a preview
 * and lists, and hands these to the cards. The static functions hold the decisions and depend on
 * their arguments alone; the render functions fetch current values and push them into the widgets.
 * Engine signals trigger the render functions, which start from the engines' present state, so the
 * order in which signals arrive does not matter. Showing the page starts due scans and the
 * timeline updates, and hiding it ends those updates.
 */
#include "UI/Overview/OverviewView.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/DiskSpaceRule.h"
#include "Core/RelativeDate.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Impact/ImpactLog.h"
#include "Impact/ImpactTotals.h"
#include "Memory/MemorySampler.h"
#include "Services/AppNavigator.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowReason.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Questions/DiagnosticsQuestions.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/RefreshWhenShown.h"
#include "UI/Components/Widgets/RelativeTimeTicker.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/Overview/OverviewTimelineCard.h"
#include "UI/SpryloNow/SpryloNowCard.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

// Gives a slot an edge-to-edge layout. Cards that come and go are added to the slot later through
// its layout(), so their place in the page column stays fixed.
QVBoxLayout* slotColumn(QWidget* slot)
{
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    return layout;
}

} // namespace

// An unknown volume counts as fine, so no warning appears without a reading. Critical is tested
// before low, so a disk that meets both rules gets the stronger level.
OverviewView::DiskLevel OverviewView::diskLevel(const std::optional<VolumeCapacity>& volume)
{
    if (!volume)
        return DiskLevel::fine;
    if (DiskSpaceRule::isCritical(*volume))
        return DiskLevel::critical;
    return DiskSpaceRule::isLow(*volume) ? DiskLevel::low : DiskLevel::fine;
}

// A scan that has not happened yet is stale. One dated later than now gives a negative age and so
// counts as fresh, and an age of exactly staleSeconds is still fresh.
bool OverviewView::isStale(const std::optional<QDateTime>& last, const QDateTime& now)
{
    return !last || last->msecsTo(now) > qint64(staleSeconds * 1000);
}

// A scan already running is not due, however old the last result, so showing the page again does
// not ask for a second one.
OverviewView::StaleScans OverviewView::staleScans(const QDateTime& now, const std::optional<QDateTime>& lastDiagnostics,
                                                  bool diagnosticsRunning, const std::optional<QDateTime>& lastCleanup,
                                                  bool cleanupRunning)
{
    return {isStale(lastDiagnostics, now) && !diagnosticsRunning, isStale(lastCleanup, now) && !cleanupRunning};
}

// The time is passed in because the text ages: renderChecked() asks for it again as the clock
// moves on, with the same last scan.
QString OverviewView::info(const std::optional<QDateTime>& lastScan, const QDateTime& now)
{
    if (!lastScan)
        return QStringLiteral("Checking this computer now.");
    // A scan cannot have finished later than now (a clock that stepped back): it reads as just done.
    const QDateTime at = std::min(*lastScan, now.addMSecs(-1));
    return QStringLiteral("Checked ") + RelativeDate::string(at, now)
        + QStringLiteral(". Every recommendation shows the reading behind it.");
}

// The first match wins, so the order is the ranking: both critical states come before both
// warnings, and memory comes before disk at equal weight. With memory at warning and the disk
// critical, the title is about the disk. Findings count only when neither memory nor disk has
// anything to report, and only at high severity; lesser ones still leave the computer "in good
// shape", without a dot.
CheckUpHero::Status OverviewView::heroStatus(PressureLevel memory, const std::optional<VolumeCapacity>& volume,
                                             const QList<Finding>& findings)
{
    const DiskLevel disk = diskLevel(volume);
    if (memory == PressureLevel::critical)
        return {QStringLiteral("Memory is critically low"), &Palette::critical};
    if (disk == DiskLevel::critical)
        return {QStringLiteral("Your system disk is almost full"), &Palette::critical};
    if (memory == PressureLevel::warning)
        return {QStringLiteral("Memory is getting tight"), &Palette::warning};
    if (disk == DiskLevel::low)
        return {QStringLiteral("Disk space is running low"), &Palette::warning};
    for (const Finding& finding : findings)
        if (finding.severity == Finding::Severity::high)
            return {QStringLiteral("A few things are worth fixing"), &Palette::warning};
    return {QStringLiteral("Your computer is in good shape"), nullptr};
}

// Until a cleanup scan has finished there are no figures to quote, so a general description stands
// in. After that, caches, unused apps and updaters are listed in this fixed order, and amounts of
// zero are left out.
QString OverviewView::heroPreview(const std::optional<QDateTime>& lastCleanupScan, uint64_t cachesBytes,
                                  const std::optional<uint64_t>& idleAppBytes, const QList<Finding>& findings)
{
    if (!lastCleanupScan)
        return QStringLiteral("Caches, unused apps and updaters, reviewed before anything changes.");
    QStringList phrases;
    if (cachesBytes > 0)
        phrases << ByteFormat::diskBytes(cachesBytes) + QStringLiteral(" of caches");
    // An unknown amount is treated like zero: the phrase is missing until setIdleAppBytes() brings
    // a figure.
    if (idleAppBytes && *idleAppBytes > 0)
        phrases << ByteFormat::bytes(*idleAppBytes) + QStringLiteral(" in unused apps");
    for (const Finding& finding : findings) {
        if (finding.id != QLatin1String("launch.updaters"))
            continue;
        // The updaters a check-up could turn off: the user's own and the
        // desktop-wide units that are still on (system units need an administrator).
        qsizetype n = 0;
        // The condition adds 0 or 1 for each item. Of three items, one a daemon and one already
        // disabled, one remains and the phrase is "1 updater". A finding without a review leaves n
        // at 0 and adds no phrase.
        if (finding.review)
            for (const LaunchItem& item : finding.review->items)
                n += item.scope != LaunchItem::Scope::daemon && !item.isDisabled;
        if (n > 0)
            phrases << QString::number(n) + (n == 1 ? QStringLiteral(" updater") : QStringLiteral(" updaters"));
        // The first finding with this id settles the matter; later ones are not looked at.
        break;
    }
    if (phrases.isEmpty())
        return QStringLiteral("Nothing needs clearing right now.");
    return phrases.join(QStringLiteral(" · "));
}

// The card is left out in a single case: enough time has been watched and no slowdown was found.
// It uses the same threshold as showsFullContent(), so on this page the full content appears with
// at least one slowdown.
bool OverviewView::showsTimeline(const std::optional<TimelineReport>& report)
{
    return !report || report->watchedDuration < OverviewTimelineCard::fullContentSeconds || !report->slowdowns().isEmpty();
}

QString OverviewView::rangeTitle(TimelineEngine::Range range)
{
    return range == TimelineEngine::Range::day ? QStringLiteral("Last 24 hours") : QStringLiteral("Last 7 days");
}

// The engines are moved into m_e before the body runs, so everything below must use m_e; parts has
// already been moved from.
OverviewView::OverviewView(SummaryParts parts, QWidget* parent)
    : PageScrollArea(parent)
    , m_e(std::move(parts))
{
    QWidget* content = PageScrollArea::content();
    m_column = pageColumn();

    m_header = new SectionHeader(QStringLiteral("Home"), info(std::nullopt, now()), nullptr, content);
    m_column->addWidget(m_header);
    // "Checked 12 minutes ago" moves on while the page is on screen.
    connect(new RelativeTimeTicker(this), &RelativeTimeTicker::refresh, this, &OverviewView::renderChecked);

    m_hero = new CheckUpHero({}, std::nullopt, QString(), std::nullopt, content);
    // The page is chosen before the window is brought up, so the window is presented with its
    // target already set.
    connect(m_hero, &CheckUpHero::checkUpRequested, this, [this] {
        m_e.navigator->setPage(AppPage::checkUp(CheckUpScope::everything));
        m_e.navigator->presentWindow();
    });
    m_column->addWidget(m_hero);

    // The fix card and the outcome banner are created and removed as needed. These two slots keep
    // their places between the hero and the timeline and take no room while hidden.
    m_fixSlot = new QWidget(content);
    slotColumn(m_fixSlot);
    m_column->addWidget(m_fixSlot);
    m_bannerSlot = new QWidget(content);
    slotColumn(m_bannerSlot);
    m_column->addWidget(m_bannerSlot);

    m_timelineCard = new OverviewTimelineCard(std::nullopt, rangeTitle(m_e.timeline->range()), content);
    connect(m_timelineCard, &OverviewTimelineCard::openRequested, this,
            [this] { m_e.navigator->show(AppDestination::of(SectionTab::memoryHistory)); });
    m_column->addWidget(m_timelineCard);

    // The recommendations: the findings in the engine's order, or that there is nothing to change.
    auto* recommendations = new QWidget(content);
    auto* block = slotColumn(recommendations);
    block->setSpacing(Spacing::l);
    m_recommendationsLabel = new SectionLabel(QStringLiteral("Recommendations"), recommendations);
    block->addWidget(m_recommendationsLabel);
    DiagnosticsEngine* diagnostics = m_e.diagnostics;
    m_findings = new FindingList({}, recommendations);
    // Entries whose action does not hold a remedy are ignored. The engine is the receiver, so the
    // connection ends with it and the captured pointer is not used after that.
    connect(m_findings, &FindingList::remedyRequested, diagnostics, [diagnostics](const FindingListEntry& entry) {
        if (entry.remedyAction.canConvert<Finding::Remedy>())
            DiagnosticsQuestions::apply(*diagnostics, entry.remedyAction.value<Finding::Remedy>(), entry.title);
    });
    connect(m_findings, &FindingList::turnOffRequested, diagnostics,
            [diagnostics](const QList<FindingListEntry::ReviewItem>& items) { DiagnosticsQuestions::turnOff(*diagnostics, items); });
    block->addWidget(m_findings);
    m_empty = card(new EmptyStateView(QStringLiteral("checkmark.seal.fill"), QStringLiteral("Nothing worth changing"),
                                      QStringLiteral("No pile-up of background items, enough free disk space, and no "
                                                     "app with runaway memory growth. Growth checks need a few hours "
                                                     "of history, so check back later."),
                                      [](Appearance a) { return SystemColor::green(a); }),
                   16, 14);
    block->addWidget(m_empty);
    m_column->addWidget(recommendations);
    m_column->addStretch(1);

    MemorySampler* sampler = m_e.sampler;
    // A new snapshot can change the hero, the fix card and the need for a plan. Asking for the
    // plan comes last; when the plan changes, planChanged draws the fix card again.
    auto* eachSecond = new RefreshWhenShown(this, [this] {
        render();
        renderFixCard();
        followPressure();
    });
    connect(sampler, &MemorySampler::snapshotChanged, eachSecond, &RefreshWhenShown::request);
    connect(sampler, &MemorySampler::topProcessesChanged, this, &OverviewView::render);
    // Findings feed both the hero's title and preview and the list below, so both are drawn again.
    connect(diagnostics, &DiagnosticsEngine::findingsChanged, this, [this] {
        render();
        renderRecommendations();
    });
    // The recommendations depend on this as well: the "Nothing worth changing" card waits for a
    // finished scan, even if the findings stay the same.
    connect(diagnostics, &DiagnosticsEngine::lastScanChanged, this, [this] {
        render();
        renderRecommendations();
    });
    connect(diagnostics, &DiagnosticsEngine::lastRemedyOutcomeChanged, this, &OverviewView::renderBanner);
    connect(m_e.storage, &StorageEngine::volumeChanged, this, &OverviewView::render);
    connect(&m_e.storage->model(), &StorageModel::candidatesChanged, this, &OverviewView::render);
    connect(&m_e.storage->cleanupScan(), &CleanupScanController::lastScanChanged, this, &OverviewView::render);
    connect(&m_e.storage->cleanupSelection(), &CleanupSelection::runningHoldersChanged, this, &OverviewView::render);
    connect(&m_e.storage->cleanupSelection(), &CleanupSelection::cacheTotalsChanged, this, &OverviewView::render);
    connect(m_e.impact, &ImpactLog::entriesChanged, this, &OverviewView::render);
    connect(m_e.timeline, &TimelineEngine::reportChanged, this, &OverviewView::renderTimeline);
    connect(m_e.timeline, &TimelineEngine::rangeChanged, this, &OverviewView::renderTimeline);
    // This engine is optional, so each use of it on the page is guarded by a null check.
    if (m_e.spryloNow)
        connect(m_e.spryloNow, &SpryloNowEngine::planChanged, this, &OverviewView::renderFixCard);

    // Signals report changes from now on, but the engines may already hold results. Drawing each
    // part once picks those up.
    render();
    renderFixCard();
    renderBanner();
    renderTimeline();
    renderRecommendations();
}

OverviewView::~OverviewView()
{
    // Covers a page destroyed while still shown, when hideEvent() has not ended the timeline
    // updates.
    delete m_timelineFollow;
}

// Ages and staleness on this page are measured against the clock passed in, not the system time
// directly.
QDateTime OverviewView::now() const
{
    return m_e.clock->now();
}

// The page does not work out this figure itself. Passing no value takes the phrase out of the
// preview again.
void OverviewView::setIdleAppBytes(std::optional<uint64_t> bytes)
{
    m_idleAppBytes = bytes;
    render();
}

void OverviewView::showEvent(QShowEvent* event)
{
    PageScrollArea::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. The page was not left in that case, so nothing is restarted; hideEvent() skips
    // them too, which keeps the pair balanced.
    if (event->spontaneous())
        return;
    // 1. The disk as it is now, then the scans that are stale.
    m_e.storage->setVolume(m_e.startupVolume ? m_e.startupVolume() : VolumeCapacity::startupVolume());
    refreshIfStale();
    // 2. The timeline now, and once a minute while the page is shown.
    m_e.timeline->refresh();
    // Drops a handle left from an earlier show before asking for a new one, so two do not run side
    // by side.
    delete m_timelineFollow;
    m_timelineFollow = m_e.timeline->follow(this);
    // 3. What the check-up would offer.
    Q_EMIT checkUpPreviewWanted();
    // 4. The one-click fix's plan, while memory is under pressure.
    m_underPressure = false;
    followPressure();
}

void OverviewView::hideEvent(QHideEvent* event)
{
    PageScrollArea::hideEvent(event);
    if (event->spontaneous())
        return;
    delete m_timelineFollow;
}

void OverviewView::refreshIfStale()
{
    // Both decisions are taken against the same moment and before either scan starts.
    const StaleScans due = staleScans(now(), m_e.diagnostics->lastScan(), m_e.diagnostics->isScanning(),
                                      m_e.storage->cleanupScan().lastScan(), m_e.storage->cleanupScan().isScanning());
    // The two run side by side on their engines' own pools.
    if (due.diagnostics)
        m_e.diagnostics->scan();
    if (due.cleanup)
        m_e.storage->scanCleanupCandidates();
}

// Acts on changes, not on levels, because it runs with each snapshot refresh. The sequence normal,
// warning, critical, normal, warning asks for a plan twice: on each step out of normal, but not
// from warning to critical. No snapshot counts as no pressure. While the page is hidden the state
// is not recorded either, and showEvent() starts it afresh.
void OverviewView::followPressure()
{
    const auto& snapshot = m_e.sampler->snapshot();
    const bool pressured = snapshot && snapshot->pressureLevel != PressureLevel::normal;
    if (!isVisible() || pressured == m_underPressure)
        return;
    m_underPressure = pressured;
    if (pressured && m_e.spryloNow)
        m_e.spryloNow->refreshPlan();
}

// Kept apart from render() so the ticker can renew the age of the last scan without touching the
// rest of the page.
void OverviewView::renderChecked()
{
    m_header->infoButton()->setText(info(m_e.diagnostics->lastScan(), now()));
}

void OverviewView::render()
{
    const auto& snapshot = m_e.sampler->snapshot();
    const QList<Finding>& findings = m_e.diagnostics->findings();
    const std::optional<VolumeCapacity>& volume = m_e.storage->volume();

    renderChecked();

    // Stays empty until the first snapshot, which makes the hero hide its dial. The title falls
    // back to the normal level meanwhile, so the disk and the findings can still set it.
    std::optional<CheckUpHero::Memory> memory;
    if (snapshot) {
        // The first group is named as the one using the most, so this relies on the sampler
        // listing the biggest first.
        const QList<ProcessGroup>& top = m_e.sampler->topProcesses();
        memory = CheckUpHero::Memory {snapshot->pressurePercent, snapshot->pressureLevel,
                                      top.isEmpty() ? std::nullopt : std::optional(top.first().name),
                                      m_e.sampler->activity().isSwapping()};
    }
    m_hero->setContent(heroStatus(snapshot ? snapshot->pressureLevel : PressureLevel::normal, volume, findings), memory,
                       heroPreview(m_e.storage->cleanupScan().lastScan(),
                                   m_e.storage->cleanupSelection().cachesTickedByDefaultBytes(), m_idleAppBytes, findings),
                       ImpactTotals(m_e.impact->entries()).strip());
}

// The card exists only while there is a reason for it. No snapshot, no engine, or a level and plan
// that yield no reason all lead to its removal.
void OverviewView::renderFixCard()
{
    const auto& snapshot = m_e.sampler->snapshot();
    const std::optional<SpryloNowReason> reason = snapshot && m_e.spryloNow
        ? SpryloNowReason::make(snapshot->pressureLevel, m_e.spryloNow->plan())
        : std::nullopt;
    if (!reason) {
        // The pointer is cleared as well, since the next call uses it to tell whether a card
        // exists.
        delete m_fixCard;
        m_fixCard = nullptr;
        m_fixSlot->hide();
        return;
    }
    // An existing card is updated rather than replaced. The reason is set again only if it
    // differs, while the level is passed on each time.
    if (m_fixCard) {
        if (m_fixCard->reason() != *reason)
            m_fixCard->setReason(*reason);
        m_fixCard->setLevel(snapshot->pressureLevel);
    } else {
        m_fixCard = new SpryloNowCard(*reason, snapshot->pressureLevel, m_fixSlot);
        connect(m_fixCard, &SpryloNowCard::openRequested, this, [this] {
            m_e.navigator->setPage(AppPage::spryloNow());
            m_e.navigator->presentWindow();
        });
        m_fixSlot->layout()->addWidget(m_fixCard);
    }
    m_fixSlot->show();
}

// The banner carries the id of its outcome as a property. The same id leaves it in place, while a
// new id or no outcome removes it. Removal comes before creation, so one call can replace an old
// banner with a new one.
void OverviewView::renderBanner()
{
    const auto& outcome = m_e.diagnostics->lastRemedyOutcome();
    if (m_banner && (!outcome || m_banner->property("outcome").toUuid() != outcome->id)) {
        // This can run from within the banner's own dismissed signal, as dismissing clears the
        // engine's outcome. Deleting the banner on the spot would destroy the sender during its
        // signal, so removal is left to discard() and the pointer is dropped at once.
        m_banner->discard();
        m_banner = nullptr;
    }
    if (outcome && !m_banner) {
        DiagnosticsEngine* diagnostics = m_e.diagnostics;
        m_banner = new OutcomeBanner(outcome->message, outcome->isSuccess, m_bannerSlot);
        connect(m_banner, &OutcomeBanner::dismissed, diagnostics,
                [diagnostics] { diagnostics->setLastRemedyOutcome(std::nullopt); });
        m_banner->setProperty("outcome", outcome->id);
        m_bannerSlot->layout()->addWidget(m_banner);
    }
    m_bannerSlot->setVisible(m_banner != nullptr);
}

void OverviewView::renderTimeline()
{
    const auto& report = m_e.timeline->report();
    m_timelineCard->setVisible(showsTimeline(report));
    // Filled even when hidden, so the card is up to date once it is shown again.
    m_timelineCard->setContent(report, rangeTitle(m_e.timeline->range()));
}

void OverviewView::renderRecommendations()
{
    const QList<Finding>& findings = m_e.diagnostics->findings();
    QList<FindingListEntry> entries;
    for (const Finding& finding : findings)
        entries << FindingListEntry::of(finding);
    m_findings->setFindings(entries);
    m_findings->setVisible(!findings.isEmpty());
    // Before the first finished scan an empty list proves nothing, so neither the list nor this
    // card is shown.
    m_empty->setVisible(m_e.diagnostics->lastScan().has_value() && findings.isEmpty());
}

} // namespace sprylo
