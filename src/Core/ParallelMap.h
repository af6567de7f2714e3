#pragma once

#include <QList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace sprylo {

// `work(i)` for every i in [0, count), in parallel; the answers come back by
// index. The threads are started and joined here (not Qt's pool), so what
// the caller did before is seen by every call and what the calls did is seen
// by the caller afterwards, in a way ThreadSanitizer can follow too: Qt's
// pool orders its tasks with locks inside Qt, which it cannot see.
template <typename Work> auto parallelMapped(qsizetype count, const Work& work) -> QList<decltype(work(qsizetype(0)))>
{
    QList<decltype(work(qsizetype(0)))> results(count);
    std::atomic<qsizetype> next {0};
    const auto run = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            results[i] = work(i);
    };
    const qsizetype helpers = std::min<qsizetype>(count, std::max(1, QThread::idealThreadCount())) - 1;
    std::vector<std::thread> threads;
    for (qsizetype h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            break; // no thread to be had: the calls go on with fewer
        }
    }
    run();
    for (std::thread& thread : threads)
        thread.join();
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
