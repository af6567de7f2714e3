#pragma once

#include "Services/AppDestination.h"
#include "Timeline/TimelineEngine.h"
#include "Timeline/TimelineEventGroup.h"
#include "UI/Components/Card.h"

#include <QPointer>
#include "UI/Components/PageScrollArea.h"

#include <optional>
#include <utility>

class QAbstractButton;
class QTimer;
class QVBoxLayout;

namespace sprylo {

class EmptyStateView;
class Preferences;
class SectionHeader;
class StandardButton;
class TextLabel;
class TimelineChart;

// One row of "What happened": an event (with the earlier times of the same
// application's growth folded under it), explained in plain words, with a
// way to the page where the user can act. A click highlights it on the chart.
class TimelineEventRow : public Card {
    Q_OBJECT
public:
    // `now` decides which days read "Today" and "Yesterday".
    TimelineEventRow(const TimelineEventGroup& group, const std::optional<QString>& selectedEventID,
                     const QDateTime& now = QDateTime::currentDateTime(), QWidget* parent = nullptr);

    void setSelectedEventID(const std::optional<QString>& id);
    const TimelineEventGroup& group() const { return m_group; }
    bool isSelected() const;

    // "Memory ran out", or "Mail grew fast, 7 times".
    static QString title(const TimelineEventGroup& group);
    static QString spokenSummary(const TimelineEventGroup& group, const QDateTime& now);
    static QString symbol(const TimelineEvent& event);
    // The button's label and where it leads, for the events that have one.
    static std::optional<std::pair<QString, AppDestination>> destination(const TimelineEvent& event);
    // "14:05 today · +1.1 GB".
    static QString repeatLabel(const TimelineEvent& event, const QDateTime& now);

    TextLabel* titleLabel() const { return m_title; }
    TextLabel* explanationLabel() const { return m_explanation; }
    TextLabel* adviceLabel() const { return m_advice; }
    QList<QWidget*> factChips() const { return m_facts; }
    StandardButton* destinationButton() const { return m_destination; }
    QWidget* earlier() const { return m_earlier; }
    QList<QAbstractButton*> repeatChips() const { return m_repeatChips; }
    TextLabel* moreLabel() const { return m_more; }

Q_SIGNALS:
    void selectRequested(const QString& eventID);
    void openRequested(const sprylo::AppDestination& destination);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineEventGroup m_group;
    std::optional<QString> m_selected;
    TextLabel* m_title;
    TextLabel* m_explanation = nullptr;
    TextLabel* m_advice = nullptr;
    QList<QWidget*> m_facts;
    StandardButton* m_destination = nullptr;
    QWidget* m_earlier = nullptr;
    QList<QAbstractButton*> m_repeatChips;
    TextLabel* m_more = nullptr;
};

// The History tab: the last 24 hours or 7 days of memory pressure as a
// summary, a chart and a list of what happened, each explained. It follows
// the timeline engine while on screen and keeps only which event is
// highlighted.
class TimelineView : public PageScrollArea {
    Q_OBJECT
public:
    TimelineView(TimelineEngine& engine, Preferences& preferences, const Clock& clock = Clock::system(),
                 QWidget* parent = nullptr);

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
    QList<TimelineEventRow*> rows() const { return m_rows; }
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
    QVBoxLayout* m_eventColumn;
    QList<TimelineEventRow*> m_rows;
    QWidget* m_emptyState;
};

} // namespace sprylo
