#include "Timeline/TimelineEvent.h"

namespace sprylo {

namespace {
constexpr double markedEventSeconds = 60;
}

QDateTime TimelineEvent::start() const
{
    return interval().start;
}

DateInterval TimelineEvent::interval() const
{
    switch (kind()) {
    case Kind::slowdown: return slowdown()->interval;
    case Kind::appGrowth: return appGrowth()->interval;
    case Kind::diskFilling: return DateInterval(diskFilling()->time, markedEventSeconds);
    case Kind::spryloed: return DateInterval(run()->date, markedEventSeconds);
    }
    return {};
}

QString TimelineEvent::id() const
{
    // Integer division truncates towards zero, also before 1970.
    const QString seconds = QString::number(start().toMSecsSinceEpoch() / 1000);
    switch (kind()) {
    case Kind::slowdown: return QStringLiteral("slowdown-") + seconds;
    case Kind::appGrowth: return QStringLiteral("growth-") + appGrowth()->name + QLatin1Char('-') + seconds;
    case Kind::diskFilling: return QStringLiteral("disk-") + seconds;
    case Kind::spryloed: return QStringLiteral("spryloed-") + seconds;
    }
    return {};
}

} // namespace sprylo
