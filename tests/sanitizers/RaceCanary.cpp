// Races planted for ThreadSanitizer to find, so that a clean run of the suite
// means the checker looked: built and run in the ThreadSanitizer build only,
// where each row passes when the report names both of its planted accesses.
//
// Each row lets the work run on the program's one road off the main thread
// (BackgroundWork: a pool's lock on the way there, Core/HandOff's marks on
// the way back) and arranges that nothing of ours orders the two accesses
// but what the hand-offs order: not even the counts of the work's shared
// records, which the main thread leaves alone while the read may run. Waits that must not order anything are spun
// on relaxed atomics, which the checker does not take for synchronisation.
// Now and then Qt's own insides still order a round as the checker sees it
// (it watches some of their calls), so a row plays a few rounds: the first
// one reported is enough, and the rest repeat it quietly.
//
//   pools         a task on one pool writes, a task on another reads
//   afterHandOff  the main thread writes after handing over a task that reads
//   afterChild    pools, each round after a child process was started while a
//                 pool's thread ran: the checker must still be watching then
//
// What the checker cannot see is in README.md beside this file; the rows keep
// to roads it can.
#include "Core/BackgroundWork.h"
#include "Platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace sprylo;

namespace {

int g_planted = 0; // the one plain variable the rows race on

// Kept out of line, so that the report names them.
[[gnu::noinline]] void canaryWrite(int value)
{
    g_planted = value;
}

[[gnu::noinline]] int canaryRead()
{
    return g_planted;
}

// Spins until `flag` is set, without ordering anything; false after a minute.
bool spinUntil(const std::atomic<bool>& flag)
{
    const QDeadlineTimer deadline(60'000);
    while (!flag.load(std::memory_order_relaxed)) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Turns the event loop until `done` holds; false after a minute.
template <class Done> bool runUntil(const Done& done)
{
    const QDeadlineTimer deadline(60'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The second pool's one thread is held by a task that waits until the main
// thread has received the first pool's result and stopped handling events;
// the read queued behind it comes after that, while the main thread waits,
// touching nothing the second pool's work shares.
bool racePools()
{
    BackgroundWork first(1);
    BackgroundWork second(1);
    std::atomic<bool> firstPublished {false};
    std::atomic<bool> mainWaits {false};
    std::atomic<bool> readDone {false};
    std::atomic<bool> spun {false};
    bool read = false;
    first.each([] { canaryWrite(1); }, [&] { firstPublished.store(true, std::memory_order_relaxed); });
    second.each([&] { spun.store(spinUntil(mainWaits), std::memory_order_relaxed); }, [] {});
    second.each(
        [&] {
            const int value = canaryRead();
            readDone.store(true, std::memory_order_relaxed);
            return value;
        },
        [&](int) { read = true; });
    if (!runUntil([&] { return firstPublished.load(std::memory_order_relaxed); }))
        return false;
    mainWaits.store(true, std::memory_order_relaxed);
    return spinUntil(readDone) && runUntil([&] { return read; }) && spun.load(std::memory_order_relaxed);
}

// The pool's one thread is held until the main thread has written and handed
// more work to another pool; the read queued before the write then runs
// while the main thread waits, touching nothing that work shares.
bool raceAfterHandOff()
{
    BackgroundWork work(1);
    BackgroundWork other(1);
    std::atomic<bool> written {false};
    std::atomic<bool> readDone {false};
    std::atomic<bool> spun {false};
    bool read = false;
    work.each([&] { spun.store(spinUntil(written), std::memory_order_relaxed); }, [] {});
    work.each(
        [&] {
            const int value = canaryRead();
            readDone.store(true, std::memory_order_relaxed);
            return value;
        },
        [&](int) { read = true; });
    canaryWrite(2);
    other.each([] {}, [] {});
    written.store(true, std::memory_order_relaxed);
    return spinUntil(readDone) && runUntil([&] { return read; }) && spun.load(std::memory_order_relaxed);
}

// Starts a child process the way the program and its tests start them,
// while a pool's thread runs, and waits for it to end.
bool startChild()
{
    BackgroundWork work(1);
    std::atomic<bool> running {false};
    std::atomic<bool> childEnded {false};
    work.each(
        [&] {
            running.store(true, std::memory_order_relaxed);
            spinUntil(childEnded);
        },
        [] {});
    if (!spinUntil(running))
        return false;
    ChildProcess child;
    const bool ran = child.start(QStringLiteral("/bin/true"), {}) && child.waitForFinished(60'000) && child.exitCode() == 0;
    childEnded.store(true, std::memory_order_relaxed);
    work.waitForDone();
    return ran;
}

bool raceAfterChild()
{
    return startChild() && racePools();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* row = argc > 1 ? argv[1] : "";
    bool (*race)() = nullptr;
    if (std::strcmp(row, "pools") == 0)
        race = racePools;
    else if (std::strcmp(row, "afterHandOff") == 0)
        race = raceAfterHandOff;
    else if (std::strcmp(row, "afterChild") == 0)
        race = raceAfterChild;
    else {
        std::fprintf(stderr, "Usage: %s pools|afterHandOff|afterChild\n", argv[0]);
        return 2;
    }
    constexpr int rounds = 5;
    bool ran = true;
    for (int round = 0; round < rounds && ran; ++round)
        ran = race();
    if (!ran) {
        std::fprintf(stderr, "The planted accesses did not both happen within a minute\n");
        return 1;
    }
    std::printf("Both planted accesses happened\n");
    return 0;
}
