#pragma once

#include "Core/PressureLevel.h"
#include "Core/VolumeCapacity.h"
#include "Diagnostics/Finding.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/SummaryParts.h"
#include "UI/Overview/CheckUpHero.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class Clock;
class DiagnosticsEngine;
class EmptyStateView;
class FindingList;
class ImpactLog;
class MemorySampler;
class OutcomeBanner;
class OverviewTimelineCard;
class SectionHeader;
class SectionLabel;
class SpryloNowCard;
class SpryloNowEngine;
class StorageEngine;

// The Home section: how the computer is doing in one sentence, what a
// check-up would offer, what Sprylo has done so far, the one-click fix under
// memory pressure, what the last remedy did, how the recent hours went, and
// what the diagnostics recommend. It keeps nothing of its own: every render
// is derived from the engines, and every action is a call on an engine or
// the navigator. Coming on screen it refreshes what is stale.
class OverviewView : public PageScrollArea {
    Q_OBJECT
public:
    // Where the startup disk stands by the disk-space rule; no reading counts as fine.
    enum class DiskLevel { fine, low, critical };
    static DiskLevel diskLevel(const std::optional<VolumeCapacity>& volume);

    // A scan older than this is run again when the page comes on screen.
    static constexpr double staleSeconds = 600;
    static bool isStale(const std::optional<QDateTime>& last, const QDateTime& now);
    struct StaleScans {
        bool diagnostics = false;
        bool cleanup = false;
        bool operator==(const StaleScans&) const = default;
    };
    static StaleScans staleScans(const QDateTime& now, const std::optional<QDateTime>& lastDiagnostics, bool diagnosticsRunning,
                                 const std::optional<QDateTime>& lastCleanup, bool cleanupRunning);

    static QString info(const std::optional<QDateTime>& lastScan, const QDateTime& now);
    static CheckUpHero::Status heroStatus(PressureLevel memory, const std::optional<VolumeCapacity>& volume,
                                          const QList<Finding>& findings);
    static QString heroPreview(const std::optional<QDateTime>& lastCleanupScan, uint64_t cachesBytes,
                               const std::optional<uint64_t>& idleAppBytes, const QList<Finding>& findings);
    // The timeline card shows until an hour is watched, and after that only with a slowdown.
    static bool showsTimeline(const std::optional<TimelineReport>& report);
    static QString rangeTitle(TimelineEngine::Range range);

    explicit OverviewView(SummaryParts parts, QWidget* parent = nullptr);
    ~OverviewView() override;

    // What the check-up would free by quitting idle applications, as its
    // engine last computed it; absent until it is told.
    void setIdleAppBytes(std::optional<uint64_t> bytes);

    SectionHeader* header() const { return m_header; }
    CheckUpHero* hero() const { return m_hero; }
    SpryloNowCard* spryloNowCard() const { return m_fixCard; }
    OutcomeBanner* outcomeBanner() const { return m_banner; }
    OverviewTimelineCard* timelineCard() const { return m_timelineCard; }
    FindingList* findingList() const { return m_findings; }
    QWidget* emptyState() const { return m_empty; }

Q_SIGNALS:
    // Coming on screen: the check-up's preview of idle applications is wanted.
    void checkUpPreviewWanted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QDateTime now() const;
    void refreshIfStale();
    void followPressure();
    void render();
    void renderChecked();
    void renderFixCard();
    void renderBanner();
    void renderTimeline();
    void renderRecommendations();

    SummaryParts m_e;
    std::optional<uint64_t> m_idleAppBytes;
    bool m_underPressure = false;
    QPointer<QTimer> m_timelineFollow;

    QVBoxLayout* m_column;
    SectionHeader* m_header;
    CheckUpHero* m_hero;
    QWidget* m_fixSlot;
    SpryloNowCard* m_fixCard = nullptr;
    QWidget* m_bannerSlot;
    OutcomeBanner* m_banner = nullptr;
    OverviewTimelineCard* m_timelineCard;
    SectionLabel* m_recommendationsLabel;
    FindingList* m_findings;
    QWidget* m_empty;
};

} // namespace sprylo
