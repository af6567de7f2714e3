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

// Helper threads started one at a time as work turns up, up to `most`, each
// running `work()` (which takes its share of what there is until none is
// left, waiting for more where more may come). The first thread the system
// refuses ends the starting: the ones there are do the work, the caller
// among them. They are joined by join(), or at the latest when this goes.
template <typename Work> class Helpers {
public:
    Helpers(std::size_t most, const Work& work)
        : m_most(most)
        , m_work(work)
    {
        m_threads.reserve(most);
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() { join(); }

    // One more helper, unless `most` were started or one was refused.
    void add()
    {
        if (m_refused || m_threads.size() >= m_most)
            return;
        try {
            m_threads.emplace_back([this] { m_work(); });
        } catch (const std::system_error&) {
            m_refused = true;
        }
    }

    void join()
    {
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    std::size_t m_most = 0;
    const Work& m_work;
    std::vector<std::thread> m_threads;
    bool m_refused = false;
};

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
