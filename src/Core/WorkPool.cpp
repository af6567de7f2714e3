#include "Core/WorkPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace sprylo {

namespace {

// How long a thread with nothing to do waits for work before it ends (Qt's
// pools wait as long).
constexpr std::chrono::seconds idleExpiry {30};

} // namespace

// What the pool and its threads share: a thread keeps it while it lives, so
// a pool that is let go while its threads still run leaves them whole.
struct WorkPool::Shared {
    std::mutex lock;
    std::condition_variable workArrived; // for the threads waiting for work
    std::condition_variable settled;     // for waitForDone()
    std::deque<std::unique_ptr<Job>> queue;
    int maxThreads = 1;
    int threads = 0; // alive
    int idle = 0;    // of those, waiting for work
    int running = 0; // jobs under way, on the pool's threads or in place
    bool closing = false;
    bool waitsAtEnd = true;
    QByteArray name;

    bool done() const { return queue.empty() && running == 0; }

    // Runs `job` with the lock let go meanwhile, counted as running.
    void run(std::unique_lock<std::mutex>& guard, std::unique_ptr<Job> job)
    {
        ++running;
        guard.unlock();
        job->run();
        job.reset();
        guard.lock();
        --running;
        if (done())
            settled.notify_all();
    }
};

WorkPool::WorkPool(int maxThreads, QByteArray name)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->maxThreads = std::max(1, maxThreads);
    m_shared->name = std::move(name).left(15);
}

WorkPool::~WorkPool()
{
    std::unique_lock guard(m_shared->lock);
    if (m_shared->waitsAtEnd)
        m_shared->settled.wait(guard, [this] { return m_shared->done(); });
    m_shared->closing = true;
    m_shared->workArrived.notify_all();
}

WorkPool& WorkPool::global()
{
    static WorkPool* const pool = new WorkPool(std::max(1u, std::thread::hardware_concurrency()));
    return *pool;
}

void WorkPool::setMaxThreadCount(int maxThreads)
{
    const std::lock_guard guard(m_shared->lock);
    m_shared->maxThreads = std::max(1, maxThreads);
    m_shared->workArrived.notify_all(); // a thread beyond the new count ends once it is idle
}

int WorkPool::maxThreadCount() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->maxThreads;
}

void WorkPool::startJob(std::unique_ptr<Job> job)
{
    Shared& s = *m_shared;
    std::unique_lock guard(s.lock);
    s.queue.push_back(std::move(job));
    // A thread waiting for work for each job queued takes this one.
    if (s.idle >= int(s.queue.size())) {
        s.workArrived.notify_one();
        return;
    }
    if (s.threads < s.maxThreads) {
        try {
            std::thread(&WorkPool::serve, m_shared).detach();
            ++s.threads;
            return;
        } catch (const std::system_error&) {
            // Refused: a thread the pool has takes the job when it is free.
        }
    }
    if (s.threads > 0)
        return;
    // No thread to take it, now or later: it runs here. The queue held
    // nothing else, as a pool without threads has run everything.
    std::unique_ptr<Job> here = std::move(s.queue.back());
    s.queue.pop_back();
    s.run(guard, std::move(here));
}

void WorkPool::serve(std::shared_ptr<Shared> shared)
{
    Shared& s = *shared;
    if (!s.name.isEmpty())
        ::pthread_setname_np(::pthread_self(), s.name.constData());
    std::unique_lock guard(s.lock);
    while (true) {
        if (!s.queue.empty() && s.threads <= s.maxThreads) {
            std::unique_ptr<Job> job = std::move(s.queue.front());
            s.queue.pop_front();
            s.run(guard, std::move(job));
            continue;
        }
        // Another thread takes the queue when this one is beyond the count.
        if (s.closing || s.threads > s.maxThreads)
            break;
        ++s.idle;
        const bool woken = s.workArrived.wait_for(guard, idleExpiry,
                                                  [&s] { return !s.queue.empty() || s.closing || s.threads > s.maxThreads; });
        --s.idle;
        if (!woken)
            break;
    }
    // Under the same hold of the lock that saw the queue empty (or this
    // thread beyond the count, the others then taking it): whoever queues
    // next finds the pool without this thread and starts another.
    --s.threads;
}

bool WorkPool::waitForDone(int msecs)
{
    Shared& s = *m_shared;
    std::unique_lock guard(s.lock);
    if (msecs < 0) {
        s.settled.wait(guard, [&s] { return s.done(); });
        return true;
    }
    return s.settled.wait_for(guard, std::chrono::milliseconds(msecs), [&s] { return s.done(); });
}

void WorkPool::leaveRunning()
{
    const std::lock_guard guard(m_shared->lock);
    m_shared->waitsAtEnd = false;
}

void WorkPool::clear()
{
    std::deque<std::unique_ptr<Job>> dropped;
    {
        const std::lock_guard guard(m_shared->lock);
        dropped.swap(m_shared->queue);
        if (m_shared->done())
            m_shared->settled.notify_all();
    }
    // Destroyed outside the lock: a job's captures may hand work on as they go.
}

} // namespace sprylo
