#pragma once

#include "Core/Clock.h"
#include "Timeline/TimelineEngine.h"
#include "Timeline/TimelineReport.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/DesignSystem/Palette.h"

#include <QDateTime>
#include <QList>
#include <QRectF>

#include <optional>

namespace sprylo {

class TextLabel;

// Memory pressure over the last day or week: the pressure as a filled line
// broken where the log has gaps, the events as shaded bands behind it, a strip
// under the plot where pressure was raised, and, under the pointer, the
// nearest reading. It only shows: the selected event is handed in.
class TimelineChart : public Card {
    Q_OBJECT
public:
    struct StripRun {
        QDateTime start;
        QDateTime end;
        PressureLevel level = PressureLevel::warning;
        bool operator==(const StripRun&) const = default;
    };

    TimelineChart(const TimelineReport& report, TimelineEngine::Range range, const std::optional<QString>& selectedEventID,
                  const Clock& clock, QWidget* parent = nullptr);

    void setReport(const TimelineReport& report, TimelineEngine::Range range);
    void setSelectedEventID(const std::optional<QString>& id);
    const TimelineReport& report() const { return m_report; }
    TimelineEngine::Range range() const { return m_range; }
    const std::optional<QString>& selectedEventID() const { return m_selected; }

    // The colour of an event, shared with the timeline's rows.
    static const PaletteColor& shade(const TimelineEvent& event);
    // Where pressure was at warning or critical, joined while unbroken.
    static QList<StripRun> stripRuns(const QList<TimelinePoint>& points);
    // The dates that carry X axis marks: every third hour on the day chart,
    // every midnight on the week chart (local time), none in the last thirtieth.
    static QList<QDateTime> axisDates(const DateInterval& range, TimelineEngine::Range kind);
    // "3 PM" (or "15") on the day chart, "Mon" on the week chart.
    static QString axisLabel(const QDateTime& date, TimelineEngine::Range kind);
    // An event's band: at least a three-hundredth of the range wide.
    static DateInterval band(const TimelineEvent& event, const DateInterval& range);
    // The point nearest a date, the earlier on a tie, when closer than a
    // hundredth of the range.
    static std::optional<TimelinePoint> nearestPoint(const QList<TimelinePoint>& points, const QDateTime& at, double rangeSeconds);
    // "Ranging from 12 to 87 percent, with 3 events marked", or "No readings".
    static QString accessibilitySummary(const TimelineReport& report);
    static QString rangeWords(TimelineEngine::Range range); // "the last 24 hours", "the last 7 days"

    // The plot and its drawing area inside it (axes' labels outside it).
    QWidget* plot() const { return m_plot; }
    QRectF plotArea() const;
    // Hovers the plot at a position in the plot widget's coordinates; none leaves it.
    void hoverAt(std::optional<QPointF> position);
    const std::optional<TimelinePoint>& hovered() const { return m_hovered; }
    QWidget* readout() const { return m_readout; }
    // The readout's parts: time, percent and, with an application, its name and size.
    TextLabel* readoutPercent() const { return m_readoutPercent; }
    TextLabel* readoutApp() const { return m_readoutApp; }
    QWidget* legend() const { return m_legend; }

private:
    void refreshReadout();

    TimelineReport m_report;
    TimelineEngine::Range m_range;
    const Clock& m_clock;
    std::optional<QString> m_selected;
    std::optional<TimelinePoint> m_hovered;
    QWidget* m_plot;
    QWidget* m_readout;
    TextLabel* m_readoutTime;
    TextLabel* m_readoutPercent;
    TextLabel* m_readoutAppDot;
    TextLabel* m_readoutApp;
    QWidget* m_legend;
};

} // namespace sprylo
