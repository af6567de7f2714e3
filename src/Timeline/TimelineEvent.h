#pragma once

#include "SpryloNow/SpryloRun.h"
#include "Timeline/Slowdown.h"

#include <QStringList>

#include <optional>
#include <variant>

namespace sprylo {

// One event of the timeline: a slowdown, an application's growth, the disk
// filling, or a one-click fix run.
class TimelineEvent {
public:
    enum class Kind { slowdown, appGrowth, diskFilling, spryloed };

    TimelineEvent(Slowdown slowdown)
        : m_payload(std::move(slowdown))
    {
    }
    TimelineEvent(AppGrowth growth)
        : m_payload(std::move(growth))
    {
    }
    TimelineEvent(DiskFilling filling)
        : m_payload(std::move(filling))
    {
    }
    TimelineEvent(SpryloRun run)
        : m_payload(std::move(run))
    {
    }

    Kind kind() const { return Kind(m_payload.index()); }
    // The payload of the matching case, or null.
    const Slowdown* slowdown() const { return std::get_if<Slowdown>(&m_payload); }
    const AppGrowth* appGrowth() const { return std::get_if<AppGrowth>(&m_payload); }
    const DiskFilling* diskFilling() const { return std::get_if<DiskFilling>(&m_payload); }
    const SpryloRun* run() const { return std::get_if<SpryloRun>(&m_payload); }

    QDateTime start() const;
    // Disk fillings and runs last 60 s from their start.
    DateInterval interval() const;
    // The kind word and the start in whole seconds since 1970: "slowdown-90",
    // "growth-Mail-90", "disk-90", "spryloed-90".
    QString id() const;

    // The words the timeline shows for the event.
    QString title() const;
    // One to three sentences; may be empty for a slowdown.
    QString explanation() const;
    // One to three short facts, in display order.
    QStringList facts() const;
    // What to do next time, when there is something to say.
    std::optional<QString> advice() const;

    bool operator==(const TimelineEvent& other) const = default;

private:
    std::variant<Slowdown, AppGrowth, DiskFilling, SpryloRun> m_payload;
};

} // namespace sprylo
