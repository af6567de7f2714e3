#pragma once

#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#endif

namespace sprylo {

// Where work passes from one thread to another through Qt's thread pools and
// queued calls, the locks that order it lie inside Qt. Debian's Qt is not
// built with ThreadSanitizer, which then cannot see them and takes every
// hand-off for a race. These show it the order those locks give. Outside a
// ThreadSanitizer build they are nothing.
//
// The call that hands over is made while `Sending` is held, and the thread
// that takes the work over opens with `received()`. The last writes of a
// hand-off happen inside that call (Qt moves a queued call's function into
// its event there), so a mark made before the call would come too early and
// one made after it too late; a lock held across the call is neither: the
// other thread cannot take the work before the call began, and its
// `received()` waits until the call has returned.
namespace HandOff {

#if defined(__SANITIZE_THREAD__)
inline std::mutex& gate()
{
    static std::mutex mutex;
    return mutex;
}

class Sending {
public:
    Sending() { gate().lock(); }
    ~Sending() { gate().unlock(); }
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
};

inline void received()
{
    const std::lock_guard<std::mutex> lock(gate());
}
#else
class Sending {
public:
    Sending() {}
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
};

inline void received()
{
}
#endif

// Runs `task` on `pool`, after all this thread did so far.
template <class Task> void start(QThreadPool& pool, Task task)
{
    auto run = [task = std::move(task)]() mutable {
        received();
        task();
    };
    const Sending sending;
    pool.start(std::move(run));
}

} // namespace HandOff
} // namespace sprylo
