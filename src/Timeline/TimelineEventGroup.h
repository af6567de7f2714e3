#pragma once

#include "Timeline/TimelineEvent.h"

#include <QList>

namespace sprylo {

// A row of the event list: an event, with the earlier growths of the same
// application folded under the newest one.
struct TimelineEventGroup {
    TimelineEvent lead;
    QList<TimelineEvent> repeats;

    QString id() const { return lead.id(); }
    bool operator==(const TimelineEventGroup&) const = default;

    // Groups a report's events (newest first); groups keep the order of their first event.
    static QList<TimelineEventGroup> group(const QList<TimelineEvent>& events);
};

} // namespace sprylo
