#pragma once

#include <QByteArray>

#include <memory>
#include <utility>

namespace sprylo {

// Threads that run the work handed to them, at most a set number at once,
// in the order it was handed; a thread left idle for half a minute ends.
//
// The system may refuse a thread (a user at the limit of their processes,
// `ulimit -u`): then the work waits for a thread the pool still has, and
// when it has none, it runs at once on the thread that handed it over, so
// no work is ever lost. Qt's QThreadPool (6.4) gives work to a thread
// whose start failed: it never runs, and waiting for that pool never ends.
//
// Its own lock is a std::mutex, which ThreadSanitizer sees: what a thread
// did before handing work over is ordered before the work, as the pool
// really orders it.
//
// Thread-safe. The destructor waits for all the work handed over, unless
// the pool was told to leave it running.
class WorkPool {
public:
    // A piece of work; deleted once run, or unrun by clear().
    class Job {
    public:
        virtual ~Job() = default;
        virtual void run() = 0;
    };

    // `name` names its threads (the first 15 bytes, as Linux keeps them).
    explicit WorkPool(int maxThreads = 1, QByteArray name = {});
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The pool work shares when it belongs to no engine of its own (what is
    // let go elsewhere, a launch asked for). Made on first use, never destroyed.
    static WorkPool& global();

    void setMaxThreadCount(int maxThreads);
    int maxThreadCount() const;

    // Runs `task()` on one of the pool's threads, or here and now where the
    // pool has none and can start none.
    template <class Task> void start(Task task)
    {
        class Call final : public Job {
        public:
            explicit Call(Task&& task)
                : m_task(std::move(task))
            {
            }
            void run() override { m_task(); }

        private:
            Task m_task;
        };
        startJob(std::make_unique<Call>(std::move(task)));
    }
    void startJob(std::unique_ptr<Job> job);

    // Blocks until every job handed over so far has run, at most `msecs`
    // (-1: no limit); true when they all have.
    bool waitForDone(int msecs = -1);

    // Drops the jobs that have not started.
    void clear();

    // The destructor no longer waits: what was handed over finishes
    // unobserved on the pool's threads, which end once it has.
    void leaveRunning();

private:
    struct Shared;
    static void serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
};

} // namespace sprylo
