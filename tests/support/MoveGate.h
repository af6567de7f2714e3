#pragma once

#include "Platform/Trash.h"

#include <condition_variable>
#include <mutex>

namespace sprylo::test {

// Holds every move at one stage until the test opens the gate, so the test
// sees the move under way for as long as it needs and lets it go when it has
// seen it; the gate opens as it goes, so no move waits on a finished test.
// Declare it before what moves, so it outlives the move.
class MoveGate {
public:
    MoveGate() = default;
    MoveGate(const MoveGate&) = delete;
    MoveGate& operator=(const MoveGate&) = delete;
    ~MoveGate() { open(); }

    void open()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

    Trash::StageHook hook(Trash::Stage held = Trash::Stage::checking)
    {
        return [this, held](Trash::Stage stage) {
            if (stage == held) {
                std::unique_lock<std::mutex> guard(m_lock);
                m_changed.wait(guard, [this] { return m_open; });
            }
            return true;
        };
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace sprylo::test
