#pragma once

#include "Core/Clock.h"
#include "Services/AppDestination.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Components/Widgets/PageScrollArea.h"

#include <QPointer>

#include <optional>

class QAbstractButton;
class QTimer;
class QVBoxLayout;

namespace sprylo {

class Preferences;
class RowListView;
class SectionHeader;
class TextLabel;
class TimelineChart;
class TimelineEventDelegate;
class TimelineEventModel;

// The History tab: the last 24 hours or 7 days of memory pressure as a
// summary, a chart and a list of what happened, each explained. It follows
// the timeline engine while on screen and keeps only which event is
// highlighted.
class TimelineView : public PageScrollArea {
    Q_OBJECT
public:
    TimelineView(TimelineEngine& engine, Preferences& preferences, const Clock& clock, QWidget* parent = nullptr);

    const std::optional<QString>& selectedEventID() const { return m_selected; }
    // Whether the page refreshes the timeline every minute (while on screen).
    bool isFollowing() const { return !m_follow.isNull(); }
    // Highlights an event, or clears the highlight when it is the one highlighted.
    void select(const QString& eventID);

    static QString headline(const TimelineReport& report, TimelineEngine::Range range);
    static QString detail(const TimelineReport& report);
    // The three tiles' values, left to right.
    static QString pressuredPercent(const TimelineReport& report);

    SectionHeader* header() const { return m_header; }
    QList<QAbstractButton*> rangeSegments() const { return m_segments; }
    QWidget* loggingNotice() const { return m_notice; }
    QWidget* progress() const { return m_progress; }
    QWidget* summaryCard() const { return m_summaryCard; }
    TextLabel* headlineLabel() const { return m_headline; }
    TextLabel* detailLabel() const { return m_detail; }
    QWidget* tiles() const { return m_tiles; }
    TextLabel* tileValue(int index) const { return m_tileValues.value(index); }
    TextLabel* tileCaption(int index) const { return m_tileCaptions.value(index); }
    TimelineChart* chart() const { return m_chart; }
    QWidget* eventsSection() const { return m_events; }
    // "What happened": one row per group of events.
    RowListView* eventList() const { return m_list; }
    TimelineEventModel* eventModel() const { return m_model; }
    QWidget* emptyState() const { return m_emptyState; }

Q_SIGNALS:
    void openRequested(const sprylo::AppDestination& destination);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshNotice();
    void refreshRange();
    void refreshSummary(const TimelineReport& report, TimelineEngine::Range range);
    void refreshEvents(const TimelineReport& report);
    void showEventMenu(const QModelIndex& index, const QPoint& globalPosition);

    TimelineEngine& m_engine;
    Preferences& m_preferences;
    const Clock& m_clock;
    std::optional<QString> m_selected;
    QPointer<QTimer> m_follow;

    SectionHeader* m_header;
    QList<QAbstractButton*> m_segments;
    QWidget* m_notice;
    QWidget* m_progress;
    QWidget* m_summaryCard;
    TextLabel* m_headline;
    TextLabel* m_detail;
    QWidget* m_tiles;
    QList<TextLabel*> m_tileValues;
    QList<TextLabel*> m_tileCaptions;
    TimelineChart* m_chart = nullptr;
    QVBoxLayout* m_column;
    QWidget* m_events;
    TimelineEventModel* m_model;
    TimelineEventDelegate* m_delegate;
    RowListView* m_list;
    QWidget* m_emptyState;
};

} // namespace sprylo
