/*
 * Gathers the state of the engines into one PopoverView::Inputs and hands it to the layout. Change
 * signals from the engines lead to scheduleRefresh(), which starts a zero-length timer, and its
 * timeout runs refresh(); showing the view and dismissing the tip call refresh() directly. The
 * sampler, the clock and the vitals reader must exist, while the other engines and the settings
 * may be null and are tested before use. attention() keeps no state and works only from its
 * arguments.
 */
#include "UI/Popover/LivePopoverView.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/DateText.h"
#include "Core/DiskSpaceRule.h"
#include "Core/Settings.h"
#include "Core/SystemVitals.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Memory/MemorySampler.h"
#include "Services/AppUpdater.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Timeline/TimelineEngine.h"
#include "UI/DesignSystem/Spacing.h"

#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

// Tries four rules in order and returns at the first match, so the order of the blocks is the
// priority. The time comes in as an argument, which makes the result depend on nothing but the
// inputs.
std::optional<PopoverView::Attention> LivePopoverView::attention(const std::optional<TimelineReport>& report,
                                                                 const std::optional<MemorySnapshot>& snapshot,
                                                                 const std::optional<VolumeCapacity>& volume,
                                                                 const QList<Finding>& findings, const QDateTime& now)
{
    using Attention = PopoverView::Attention;
    const AppDestination storage = AppDestination::of(SectionTab::storageCleanUp);

    // 1. A slowdown that ended in the last three hours: the latest to start.
    if (report) {
        const QList<Slowdown> slowdowns = report->slowdowns();
        // Only the first slowdown is tested, so this relies on slowdowns() listing the latest
        // start first. The limit is strict: at 15:00, one that ended at 12:00 is already too old
        // and one that ended at 12:01 still counts. The cast gives whole milliseconds, 10,800,000
        // for the three hours.
        if (!slowdowns.isEmpty() && slowdowns.first().interval.end > now.addMSecs(-qint64(recentSlowdownSeconds * 1000))) {
            const Slowdown& s = slowdowns.first();
            Attention a;
            a.title = QStringLiteral("Slowed down at ") + DateText::shortTime(s.interval.start.toLocalTime().time());
            // Without a known culprit the subtitle stays unset and the title stands alone.
            if (s.culprit)
                a.subtitle = s.culprit->name + QStringLiteral(" was using ") + ByteFormat::bytes(s.culprit->bytes);
            a.symbolName = QStringLiteral("tortoise.fill");
            a.color = s.isSevere() ? &Palette::critical : &Palette::warning;
            a.destination = AppDestination::of(SectionTab::memoryHistory);
            return a;
        }
    }

    // Worked out once because rules 2 and 4 share it. A missing volume counts as not low, which is
    // also what makes it right to dereference volume in both.
    const bool diskLow = volume && DiskSpaceRule::isLow(*volume);
    // 2. A low disk while memory is calm.
    if ((!snapshot || snapshot->pressureLevel == PressureLevel::normal) && diskLow) {
        Attention a;
        a.title = QStringLiteral("Free up disk space");
        a.subtitle = ByteFormat::diskBytes(volume->availableBytes) + QStringLiteral(" free · the system needs about ")
            + ByteFormat::diskCapacity(DiskSpaceRule::neededFreeBytes(volume->totalBytes));
        a.symbolName = QStringLiteral("internaldrive.fill");
        a.color = &PopoverRules::diskColor(*volume);
        a.destination = storage;
        return a;
    }

    // 3. The first finding worth fixing, and how many more there are.
    const Finding* first = nullptr;
    int worth = 0;
    for (const Finding& finding : findings) {
        // Informational findings are neither shown nor counted among the others.
        if (finding.severity == Finding::Severity::info)
            continue;
        if (!first)
            first = &finding;
        ++worth;
    }
    if (first) {
        const bool high = first->severity == Finding::Severity::high;
        Attention a;
        a.title = first->title;
        a.symbolName = high ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill");
        a.color = high ? &Palette::critical : &Palette::warning;
        // The one in the title is left out: with 3 findings worth fixing this is 2, for "And 2
        // more things to review".
        a.otherCount = worth - 1;
        a.destination = AppDestination::home;
        return a;
    }

    // 4. A low disk under memory pressure.
    if (diskLow) {
        Attention a;
        a.title = QStringLiteral("System disk is ") + QString::number(std::lround(PopoverRules::usedFraction(*volume) * 100))
            + QStringLiteral("% full");
        a.symbolName = QStringLiteral("internaldrive.fill");
        a.color = &PopoverRules::diskColor(*volume);
        a.destination = storage;
        return a;
    }
    return std::nullopt;
}

// parts is moved into m_e first, so the process list's sources must be taken from m_e. That works
// because m_e is declared before m_view and is therefore initialised before it.
LivePopoverView::LivePopoverView(SummaryParts parts, SystemVitals* vitals, PopoverView::GaugeImage gaugeImage, QWidget* parent)
    : QWidget(parent)
    , m_e(std::move(parts))
    , m_vitals(vitals)
    , m_view(new PopoverView(std::move(gaugeImage), {}, ProcessListView::Sources::system(m_e.runningApps), this))
{
    // As a child object the reader is deleted with the view, so the caller must not delete it as
    // well.
    m_vitals->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->addWidget(m_view);

    // The layout's requests pass straight on to the host; only the tip and the update are handled
    // here.
    connect(m_view, &PopoverView::openRequested, this, &LivePopoverView::openRequested);
    connect(m_view, &PopoverView::spryloNowRequested, this, &LivePopoverView::spryloNowRequested);
    connect(m_view, &PopoverView::clearSafelyRequested, this, &LivePopoverView::clearSafelyRequested);
    connect(m_view, &PopoverView::quitRequested, this, &LivePopoverView::quitRequested);
    connect(m_view, &PopoverView::gaugeTipDismissed, this, &LivePopoverView::dismissGaugeTip);
    connect(m_view, &PopoverView::updateRequested, this, [this] {
        // A user-started check presents what it finds; the popover stays open.
        if (m_e.updater)
            m_e.updater->checkForUpdates();
    });

    m_coalesce.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so a burst of signals from one
    // sampling pass ends in a single refresh().
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &LivePopoverView::refresh);
    for (const auto changed :
         {&MemorySampler::snapshotChanged, &MemorySampler::historyChanged, &MemorySampler::topProcessesChanged})
        connect(m_e.sampler, changed, this, &LivePopoverView::scheduleRefresh);
    if (m_e.diagnostics)
        connect(m_e.diagnostics, &DiagnosticsEngine::findingsChanged, this, &LivePopoverView::scheduleRefresh);
    if (m_e.storage) {
        connect(m_e.storage, &StorageEngine::volumeChanged, this, &LivePopoverView::scheduleRefresh);
        connect(&m_e.storage->model(), &StorageModel::candidatesChanged, this, &LivePopoverView::scheduleRefresh);
        connect(&m_e.storage->cleanupSelection(), &CleanupSelection::runningHoldersChanged, this,
                &LivePopoverView::scheduleRefresh);
        connect(&m_e.storage->cleanupSelection(), &CleanupSelection::cacheTotalsChanged, this, &LivePopoverView::scheduleRefresh);
    }
    if (m_e.timeline)
        connect(m_e.timeline, &TimelineEngine::reportChanged, this, &LivePopoverView::scheduleRefresh);
    if (m_e.spryloNow)
        connect(m_e.spryloNow, &SpryloNowEngine::planChanged, this, &LivePopoverView::scheduleRefresh);
    if (m_e.updater)
        connect(m_e.updater, &AppUpdater::changed, this, &LivePopoverView::scheduleRefresh);
    connect(m_vitals, &SystemVitals::cpuPercentChanged, this, &LivePopoverView::scheduleRefresh);
    connect(m_vitals, &SystemVitals::chipCelsiusChanged, this, &LivePopoverView::scheduleRefresh);
}

void LivePopoverView::scheduleRefresh()
{
    // Changes that arrive while hidden are dropped rather than queued; showEvent() makes up for
    // them by reading everything again.
    if (isVisible())
        m_coalesce.start();
}

bool LivePopoverView::gaugeTipPending() const
{
    return m_e.settings && m_e.settings->value(SettingKey::gaugeTipPending, false).toBool();
}

void LivePopoverView::dismissGaugeTip()
{
    // Written only while the flag is still set, so a repeated dismissal does not touch the
    // settings.
    if (gaugeTipPending())
        m_e.settings->setValue(SettingKey::gaugeTipPending, false);
    // No settings signal is connected here, so the tip would stay on screen without this call.
    refresh();
}

void LivePopoverView::refresh()
{
    // A refresh still waiting would only repeat this one.
    m_coalesce.stop();
    // Starts from fresh inputs each time, so a field whose engine is absent keeps its default and
    // nothing lingers from the previous round.
    PopoverView::Inputs in;
    in.snapshot = m_e.sampler->snapshot();
    in.activity = m_e.sampler->activity();
    in.history = m_e.sampler->history();
    in.groups = m_e.sampler->topProcesses();
    if (m_e.storage) {
        in.volume = m_e.storage->volume();
        in.clearableBytes = m_e.storage->cleanupSelection().cachesTickedByDefaultBytes();
    }
    in.canClearSafely = true;
    const QDateTime now = m_e.clock->now();
    static const QList<Finding> none;
    // Must come after the snapshot and volume are filled in above, as both are passed on from the
    // inputs.
    in.attention = attention(m_e.timeline ? m_e.timeline->report() : std::nullopt, in.snapshot, in.volume,
                             m_e.diagnostics ? m_e.diagnostics->findings() : none, now);
    if (m_e.updater)
        in.pendingUpdate = m_e.updater->pendingVersion();
    if (m_e.spryloNow) {
        // With no snapshot yet, the pressure is taken as normal.
        in.spryloNowReason = SpryloNowReason::make(in.snapshot ? in.snapshot->pressureLevel : PressureLevel::normal,
                                                   m_e.spryloNow->plan());
        // The notes on processes go with the fix, so without a reason to offer it the list carries
        // none.
        if (in.spryloNowReason)
            in.processNotes = SpryloNowReason::notes(m_e.spryloNow->plan());
    }
    in.cpuPercent = m_vitals->cpuPercent();
    in.chipCelsius = m_vitals->chipCelsius();
    in.showsGaugeTip = gaugeTipPending();
    m_view->setInputs(in);
}

void LivePopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_vitals->follow();
    // Run directly rather than through the timer, so the first paint does not show what was
    // current when the popover was last hidden.
    refresh();
}

void LivePopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_vitals->stop();
    // scheduleRefresh() checks visibility only when it starts the timer, so one already started
    // would still fire after hiding.
    m_coalesce.stop();
    // Hover state is dropped here so that it does not carry over to the next showing.
    m_view->hover()->reset();
}

} // namespace sprylo
