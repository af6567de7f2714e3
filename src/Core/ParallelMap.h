#pragma once

#include <QList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace sprylo {

// Runs `work()` on this thread and on up to `helpers` threads more, and
// returns once every run has returned; `work` takes its share of what there
// is to do until none is left. The threads are started and joined here (not
// a pool), so what the caller did before is seen by every run and what the
// runs did is seen by the caller afterwards, in a way ThreadSanitizer can
// follow too. A thread the system refuses (a user at the limit of their
// processes) is one helper fewer: this thread works all the same, so the
// work is done, only slower.
template <typename Work> void runAlongside(std::size_t helpers, const Work& work)
{
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back([&work] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
}

// `work(i)` for every i in [0, count), in parallel; the answers come back by
// index (runAlongside).
template <typename Work> auto parallelMapped(qsizetype count, const Work& work) -> QList<decltype(work(qsizetype(0)))>
{
    QList<decltype(work(qsizetype(0)))> results(count);
    std::atomic<qsizetype> next {0};
    const auto run = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            results[i] = work(i);
    };
    const qsizetype helpers = std::min<qsizetype>(count, std::max(1, QThread::idealThreadCount())) - 1;
    runAlongside(std::size_t(std::max<qsizetype>(0, helpers)), run);
    return results;
}

// `work(i)` for every i in [0, count), in parallel, as parallelMapped().
template <typename Work> void parallelFor(qsizetype count, const Work& work)
{
    parallelMapped(count, [&work](qsizetype i) {
        work(i);
        return true;
    });
}

} // namespace sprylo
