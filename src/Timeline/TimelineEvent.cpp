/*
 * Puts one timeline event into words and works out the time it covers. Most methods switch on
 * kind(), which is the index of the variant, so the payload pointer read in the matching case is
 * not null. That holds only while Kind and the variant list their cases in the same order. Nothing
 * is cached: the text is made from the payload on each call.
 */
#include "Timeline/TimelineEvent.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "Core/TimelineFormat.h"

namespace sprylo {

namespace {

// Gives events known only by a moment some extent: a disk filling 30 s before a report's range
// ends 30 s after the range starts, so TimelineReport::build keeps it.
constexpr double markedEventSeconds = 60;

} // namespace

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
    // No listed kind gets here. The switch has no default case, so a compiler that checks enum
    // switches can report a new kind left out.
    return {};
}

// Starts within the same second give the same number: 90.2 s and 90.9 s both become 90, so two
// slowdowns that close would share an id.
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

QString TimelineEvent::title() const
{
    switch (kind()) {
    case Kind::slowdown:
        return slowdown()->peakLevel == PressureLevel::critical ? QStringLiteral("Memory ran out")
                                                                : QStringLiteral("Memory spilled onto the disk");
    case Kind::appGrowth: return appGrowth()->name + QStringLiteral(" grew fast");
    case Kind::diskFilling:
        return DiskSpaceRule::isCritical(diskFilling()->disk) ? QStringLiteral("System disk nearly full")
                                                              : QStringLiteral("System disk running low");
    case Kind::spryloed: {
        // With zero bytes given back the title leaves the amount out.
        if (const uint64_t given = run()->memoryGivenBack())
            return QStringLiteral("You spryloed: gave back ") + ByteFormat::bytes(given);
        return QStringLiteral("You spryloed");
    }
    }
    return {};
}

// A slowdown brings its own text, the other kinds are put together here. A run that quit Mail and
// Notes reads "Quit Mail, Notes. Memory pressure went from 80% to 55%."
QString TimelineEvent::explanation() const
{
    switch (kind()) {
    case Kind::slowdown: return slowdown()->explanation();
    case Kind::appGrowth: {
        const AppGrowth& g = *appGrowth();
        return QStringLiteral("It went from ") + ByteFormat::bytes(g.fromBytes) + QStringLiteral(" to ")
            + ByteFormat::bytes(g.toBytes) + QStringLiteral(" in ") + TimelineFormat::duration(g.interval.duration())
            + QLatin1Char('.')
            + (TimelineFormat::isBrowser(g.name)
                   ? QStringLiteral(" In a browser that\u2019s usually a heavy page or a burst of new tabs, not a leak.")
                   : QStringLiteral(" Growth like this can be a leak, which only quitting and reopening the app gives back."));
    }
    case Kind::diskFilling:
        return ByteFormat::diskBytes(diskFilling()->disk.availableBytes)
            + QStringLiteral(" was left free. The system and your apps write to this disk, "
                             "so when it fills, updates and saves fail.");
    case Kind::spryloed: {
        const SpryloRun& r = *run();
        const QString quit = r.appsHandled.isEmpty() ? QStringLiteral("No apps quit")
                                                     : QStringLiteral("Quit ") + r.appsHandled.join(QStringLiteral(", "));
        return quit + QStringLiteral(". Memory pressure went from ") + TimelineFormat::wholePercent(r.pressureBefore)
            + QStringLiteral("% to ") + TimelineFormat::wholePercent(r.pressureAfter) + QStringLiteral("%.");
    }
    }
    return {};
}

QStringList TimelineEvent::facts() const
{
    switch (kind()) {
    case Kind::slowdown: {
        const Slowdown& s = *slowdown();
        QStringList facts {QStringLiteral("Lasted ") + TimelineFormat::duration(s.interval.duration()),
                           QStringLiteral("Peak ") + TimelineFormat::wholePercent(s.peakPercent) + QLatin1Char('%')};
        // Swap below the notable amount is left out, so a slowdown has two or three facts.
        if (s.swapWrittenBytes >= Slowdown::notableSwapBytes)
            facts << ByteFormat::bytes(s.swapWrittenBytes) + QStringLiteral(" to swap");
        return facts;
    }
    case Kind::appGrowth: {
        const AppGrowth& g = *appGrowth();
        // The sizes are unsigned: without the check, a toBytes below fromBytes would wrap to a
        // huge number instead of giving +0.
        return {QLatin1Char('+') + ByteFormat::bytes(g.toBytes > g.fromBytes ? g.toBytes - g.fromBytes : 0)};
    }
    case Kind::diskFilling: {
        const VolumeCapacity& disk = diskFilling()->disk;
        // Avoids the same wrap when more is available than the total. With 200 GB in total and 10
        // GB available, 190 GB are used, which gives 95%.
        const uint64_t used = disk.totalBytes > disk.availableBytes ? disk.totalBytes - disk.availableBytes : 0;
        // A total of 0 counts as 0% full, because 0 / 0 would give no number.
        const double percent = disk.totalBytes == 0 ? 0 : double(used) / double(disk.totalBytes) * 100.0;
        return {TimelineFormat::wholePercent(percent) + QStringLiteral("% full")};
    }
    case Kind::spryloed: {
        const SpryloRun& r = *run();
        return {ByteFormat::bytes(r.usedBytesBefore) + QStringLiteral(" \u2192 ") + ByteFormat::bytes(r.usedBytesAfter)
                + QStringLiteral(" in use")};
    }
    }
    return {};
}

// Two cases get advice: growth of an application with a task manager, and a slowdown with a known
// culprit. Everything else, growth of other applications included, fails both checks and ends at
// nullopt.
std::optional<QString> TimelineEvent::advice() const
{
    if (const AppGrowth* g = appGrowth(); g && TimelineFormat::hasTaskManager(g->name)) {
        // Chromium browsers on Linux have no Window menu; Shift+Esc opens their task manager.
        return QStringLiteral("Task Manager (Shift+Esc) in ") + g->name + QStringLiteral(" shows which tab is using it.");
    }
    if (const Slowdown* s = slowdown(); s && s->culprit) {
        const QString& name = s->culprit->name;
        if (TimelineFormat::isBrowser(name))
            return QStringLiteral("Closing tabs you aren\u2019t using in ") + name + QStringLiteral(" frees the most next time.");
        return QStringLiteral("Quitting ") + name + QStringLiteral(" while you aren\u2019t using it frees the most next time.");
    }
    return std::nullopt;
}

} // namespace sprylo
