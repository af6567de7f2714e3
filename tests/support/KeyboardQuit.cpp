/*
 * Looks for a visible window of the program with one xdotool run and sends it Ctrl+Q with another,
 * over and over until the program ends or patienceMs runs out. A failed or hung xdotool counts as
 * no window found, so the search is simply tried again.
 */
#include "KeyboardQuit.h"

#include "Patience.h"

#include <QDeadlineTimer>
#include <QString>

namespace sprylo::test {

namespace {

// What xdotool printed, or nothing when it failed or hung.
QByteArray xdotool(const QStringList& arguments)
{
    ChildProcess tool;
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    if (!tool.start(QStringLiteral("xdotool"), arguments, options))
        return {};
    if (!tool.waitForFinished(30'000)) {
        tool.kill();
        // Waits without limit for the killed tool to be gone before its object is destroyed.
        tool.waitForFinished(-1);
        return {};
    }
    return tool.exitCode() == 0 ? tool.output() : QByteArray();
}

} // namespace

bool quitWithCtrlQ(ChildProcess& program)
{
    const QDeadlineTimer deadline(patienceMs);
    while (!deadline.hasExpired()) {
        const QList<QByteArray> windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--pid"), QString::number(program.pid())})
                                              .split('\n');
        // split() of an empty answer still gives one empty piece, so first() is valid even with no
        // window.
        if (!windows.first().isEmpty()) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(windows.first()),
                     QStringLiteral("key"), QStringLiteral("ctrl+q")});
        }
        // Quitting waits up to 5 s for background work, longer on a busy machine.
        if (program.waitForFinished(windows.first().isEmpty() ? 200 : 15'000))
            return true;
    }
    return program.waitForFinished(0);
}

} // namespace sprylo::test
