#pragma once

#include "Core/HandOff.h"
#include "Core/WorkPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sprylo {

// The one road for background work. An engine keeps one of these as a member
// (or a child) and hands it work that holds copies only; the work runs on a
// pool and its result is handed to `publish` on this object's thread — the
// main thread for every engine — unless this object has been destroyed by
// then, or, for `latest`, a newer request was made in between.
//
// Why not `QFuture::then(context, …)`: on Qt 6.4 the continuation can still be
// posted to a context that is being destroyed on the main thread while the
// work finishes on a worker. Here the worker posts under a mutex that the
// destructor also takes, and an event posted before the destructor ran is
// removed with the object, so a publish never reaches a destroyed owner.
//
// Main thread: every member but the work itself.
class BackgroundWork final : public QObject {
public:
    // On `pool` (not owned; it must outlive the work), or on a pool of this
    // object's own with `maxThreads` threads when `pool` is null. Where the
    // pool has no thread and the system gives it none, the work runs at once
    // on the thread that asks for it (WorkPool); its result is still
    // published later, from the event loop.
    explicit BackgroundWork(WorkPool* pool, QObject* parent = nullptr);
    explicit BackgroundWork(int maxThreads = 1, QObject* parent = nullptr);
    // Drops every result not yet published. Work under way on a pool of this
    // object's own is waited for (only until the shutdown deadline, once the
    // program is quitting); on a shared pool it finishes unobserved.
    ~BackgroundWork() override;

    // Once the program is quitting: work of a pool of its own is waited for
    // until `deadline` at most; work still running then is left to finish
    // unobserved on its pool's threads, and counted.
    static void setShutdownDeadline(std::optional<QDeadlineTimer> deadline);
    // Work that only reads (scans, samples, measurements) keeps nothing when
    // the program quits: its queued requests are dropped and the running one
    // is not waited for, so a scan of a large home does not hold the quit.
    void setReadsOnly(bool readsOnly) { m_readsOnly = readsOnly; }
    // How much work was left running at shutdown so far.
    static int leftRunning();

    // Latest wins: the result is published only if no later `latest` or
    // `discardPending` was called before it arrived (a later `latest` also
    // supersedes the `each` requests made before it).
    template <class Work, class Publish> void latest(Work work, Publish publish)
    {
        submit(++m_state->generation, std::move(work), std::move(publish));
    }

    // Every result is published, in the order the work finishes, unless
    // `discardPending` (or a `latest`) came after the request.
    template <class Work, class Publish> void each(Work work, Publish publish)
    {
        submit(m_state->generation, std::move(work), std::move(publish));
    }

    // Results of the requests made so far are dropped when they arrive.
    void discardPending() { ++m_state->generation; }

    bool isBusy() const { return m_pending > 0; }

    // Blocks until the pool's work is done, then publishes what arrived
    // (tests and shutdown).
    void waitForDone();

    WorkPool* pool() const { return m_pool; }

private:
    struct State;

public:
    // Carries a running work's reports (progress, a part that is done) to this
    // object's thread: `post` may be called from any thread, and the function
    // runs there later unless this object is gone by then. Copy it into the work.
    class Relay {
    public:
        void post(std::function<void()> report) const
        {
            QMutexLocker lock(&m_state->mutex);
            if (!m_state->owner)
                return;
            HandOff::post(m_state->owner, [state = m_state, report = std::move(report)] { report(); });
        }

    private:
        friend class BackgroundWork;
        explicit Relay(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        std::shared_ptr<State> m_state;
    };
    Relay relay() const { return Relay(m_state); }

private:
    struct State {
        QMutex mutex;
        BackgroundWork* owner = nullptr; // null once destroyed; guarded by mutex
        quint64 generation = 0;          // main thread only
    };

    template <class Work, class Publish> void submit(quint64 generation, Work work, Publish publish)
    {
        using Result = std::invoke_result_t<Work&>;
        ++m_pending;
        auto state = m_state;
        auto deliver = std::make_shared<Publish>(std::move(publish));
        // The work starts after what this thread did so far (the pool's
        // lock orders it), and its result is published after all the work
        // did (see HandOff).
        m_pool->start([state, generation, deliver, work = std::move(work)]() mutable {
            auto finish = [&](auto&& post) {
                QMutexLocker lock(&state->mutex);
                if (!state->owner)
                    return;
                HandOff::post(state->owner, std::move(post));
            };
            if constexpr (std::is_void_v<Result>) {
                work();
                finish([state, generation, deliver] {
                    if (state->owner && state->owner->arrived(generation))
                        (*deliver)();
                });
            } else {
                auto result = std::make_shared<Result>(work());
                finish([state, generation, deliver, result] {
                    if (state->owner && state->owner->arrived(generation))
                        (*deliver)(std::move(*result));
                });
            }
        });
    }

    // Where the work's results and reports arrive.
    void customEvent(QEvent* event) override { HandOff::deliver(event); }

    // Counts a result in; false when it is to be dropped.
    bool arrived(quint64 generation)
    {
        --m_pending;
        return generation == m_state->generation;
    }

    std::shared_ptr<State> m_state;
    std::unique_ptr<WorkPool> m_ownPool;
    WorkPool* m_pool = nullptr;
    int m_pending = 0;
    bool m_readsOnly = false;
};

} // namespace sprylo
