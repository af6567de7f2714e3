#pragma once

#include "Services/AppDestination.h"
#include "Timeline/TimelineEventGroup.h"
#include "UI/Components/Rows/KeyedListModel.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace sprylo {

// The rows of "What happened": one per group of a report's events (an
// application's growths folded under the newest), keyed by the lead's id, in
// the report's order, newest first. It also holds which event is highlighted,
// so that the rows and their earlier times show it.
class TimelineEventModel : public KeyedListModel<TimelineEventGroup> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole,       // the row, or one of its earlier times, is highlighted
        DestinationRole,    // the destination button's label, or nothing
        RepeatLabelsRole,   // the chips of the earlier times shown (at most five)
        SelectedRepeatRole, // the index of the highlighted earlier time, or -1
    };

    explicit TimelineEventModel(QObject* parent = nullptr);

    // `now` decides which days read "Today" and "Yesterday".
    void setEvents(const QList<TimelineEvent>& events, const QDateTime& now);
    void setSelectedEventID(const std::optional<QString>& id);
    const std::optional<QString>& selectedEventID() const { return m_selected; }
    const QDateTime& now() const { return m_now; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // How many earlier times a row shows as chips; the rest are counted.
    static constexpr int shownRepeats = 5;

    // "Memory ran out", or "Mail grew fast, 7 times".
    static QString title(const TimelineEventGroup& group);
    static QString spokenSummary(const TimelineEventGroup& group, const QDateTime& now);
    static QString symbol(const TimelineEvent& event);
    // The button's label and where it leads, for the events that have one.
    static std::optional<std::pair<QString, AppDestination>> destination(const TimelineEvent& event);
    // "14:05", the start's time of day.
    static QString startTime(const TimelineEvent& event);
    // "14:05 today · +1.1 GB".
    static QString repeatLabel(const TimelineEvent& event, const QDateTime& now);
    // "Also at 14:05 today, +1.1 GB".
    static QString repeatSpokenLabel(const QString& label);
    // "and 2 more", or empty while every earlier time has its chip.
    static QString moreText(const TimelineEventGroup& group);
    static bool isSelected(const TimelineEventGroup& group, const std::optional<QString>& selectedEventID);

protected:
    QString keyOf(const TimelineEventGroup& group) const override { return group.id(); }

private:
    std::optional<QString> m_selected;
    QDateTime m_now;
};

} // namespace sprylo
