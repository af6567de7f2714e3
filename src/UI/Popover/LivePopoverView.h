#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/VolumeCapacity.h"
#include "Diagnostics/Finding.h"
#include "Timeline/TimelineReport.h"
#include "UI/Components/Widgets/SummaryParts.h"
#include "UI/Popover/PopoverView.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace sprylo {

class AppUpdater;
class Clock;
class DiagnosticsEngine;
class MemorySampler;
class RunningApps;
class Settings;
class SpryloNowEngine;
class StorageEngine;
class SystemVitals;
class TimelineEngine;

// The popover's content: the layout bound to the live engines. It derives
// what the layout cannot (the one thing that needs attention, the one-click
// fix's reason and its notes on the process list), owns the processor and
// temperature reader and runs it only while it is on screen, and hands the
// user's choices to its host. While it is hidden it does no work at all: it
// catches up as it comes on screen.
class LivePopoverView : public QWidget {
    Q_OBJECT
public:
    // A slowdown that ended at least this long ago no longer asks for attention.
    static constexpr double recentSlowdownSeconds = 10'800;

    // The one thing to look at, by the first rule that matches: a recent
    // slowdown, a low disk while memory is calm, a finding worth fixing, a low disk.
    static std::optional<PopoverView::Attention> attention(const std::optional<TimelineReport>& report,
                                                           const std::optional<MemorySnapshot>& snapshot,
                                                           const std::optional<VolumeCapacity>& volume,
                                                           const QList<Finding>& findings, const QDateTime& now);

    // `vitals` becomes the view's; `gaugeImage` draws the tray gauge for the tip.
    LivePopoverView(SummaryParts parts, SystemVitals* vitals, PopoverView::GaugeImage gaugeImage, QWidget* parent = nullptr);

    PopoverView* view() const { return m_view; }
    SystemVitals* vitals() const { return m_vitals; }
    // Gathers the engines' state into the layout now.
    void refresh();

Q_SIGNALS:
    void openRequested(sprylo::AppDestination destination);
    void spryloNowRequested();
    void clearSafelyRequested();
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    bool gaugeTipPending() const;
    void dismissGaugeTip();

    SummaryParts m_e;
    SystemVitals* m_vitals;
    PopoverView* m_view;
    QTimer m_coalesce; // the engines publish several changes at once
};

} // namespace sprylo
