/*
 * Compares activities and puts them into words, in a long and a short form. Both forms choose by
 * kind, and a figure is read only for the kind it belongs to.
 */
#include "SpryloNow/AppActivity.h"

#include "Core/ByteFormat.h"

namespace sprylo {

bool AppActivity::operator==(const AppActivity& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::usingCPU: return percent == other.percent;
    case Kind::writingToDisk: return bytesPerSecond == other.bytesPerSecond;
    // The other kinds carry no figure, so two of them are equal by kind alone. A new kind with a
    // figure needs its own case, or changes in it go unnoticed.
    default: return true;
    }
}

QString AppActivity::description() const
{
    switch (kind) {
    case Kind::usingCPU: return QStringLiteral("Working right now: %1% CPU").arg(percent);
    case Kind::writingToDisk: return QStringLiteral("Writing %1 to disk right now").arg(ByteFormat::throughput(bytesPerSecond));
    case Kind::playingSound: return QStringLiteral("Playing or recording sound");
    case Kind::keepingScreenOn: return QStringLiteral("Keeping the screen on, likely playing video or in a call");
    case Kind::keepingAwake: return QStringLiteral("Keeping your computer awake, likely in the middle of a task");
    }
    // Reached only by a value outside the listed kinds.
    return {};
}

QString AppActivity::shortDescription() const
{
    switch (kind) {
    case Kind::usingCPU: return QStringLiteral("Busy: %1% CPU").arg(percent);
    // The short form drops the rate that the long one shows.
    case Kind::writingToDisk: return QStringLiteral("Writing to disk");
    case Kind::playingSound: return QStringLiteral("Playing sound");
    case Kind::keepingScreenOn: return QStringLiteral("Video or call on");
    case Kind::keepingAwake: return QStringLiteral("In the middle of a task");
    }
    return {};
}

} // namespace sprylo
