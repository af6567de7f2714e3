/*
 * Folds the growths of one application into a single row in one pass; every other event gets its
 * own row.
 */
#include "Timeline/TimelineEventGroup.h"

#include <QHash>

namespace sprylo {

QList<TimelineEventGroup> TimelineEventGroup::group(const QList<TimelineEvent>& events)
{
    QList<TimelineEventGroup> groups;
    QHash<QString, qsizetype> growthGroup; // application name -> its group
    for (const TimelineEvent& event : events) {
        const AppGrowth* growth = event.appGrowth();
        if (growth) {
            if (const auto found = growthGroup.constFind(growth->name); found != growthGroup.cend()) {
                groups[*found].repeats.append(event);
                continue;
            }
            // Stores an index, not a pointer, because appending to groups may move its elements.
            growthGroup.insert(growth->name, groups.size());
        }
        groups.append({event, {}});
    }
    return groups;
}

} // namespace sprylo
