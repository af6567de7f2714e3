#pragma once

#include "SystemCalls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>

namespace sprylo::test {

// The steps of a move to the Trash, as the file system sees them: the
// record is written whole under a staged name, linked in as NAME.trashinfo,
// and then the item is renamed into files/.
enum class MoveStep {
    recordStarting, // the item was checked; the staged record is about to be made: nothing is written yet
    recordStarted,  // the staged record exists, still empty
    recordPlacing,  // it is written whole, and about to be linked in as NAME.trashinfo
    recordPlaced,   // it is in place as NAME.trashinfo
    itemMoving,     // every check passed; the item is renamed into files/ next
    itemMoved,      // the item is in files/, checked there; its staged record is not yet removed
};

// Sees each step of every move to the Trash this process makes, on the
// thread that makes it, by the calls the move makes (SystemCalls): the
// program runs its own road, and the test acts between two of its steps
// (holds it, changes the file system under it, or ends the process there,
// as a kill would). Lives as long as the object.
class MoveSteps {
public:
    using Action = std::function<void(MoveStep)>;
    explicit MoveSteps(Action action)
        : m_watch([action](const SystemCalls::Arguments& call) { return see(action, call, std::nullopt); },
                  [action](const SystemCalls::Arguments& call, int result) { see(action, call, result); })
    {
    }

private:
    // A record being written: ".sprylo-….writing" in info/.
    static bool isStaged(const char* name)
    {
        const size_t length = name ? std::strlen(name) : 0;
        return length > 16 && std::strncmp(name, ".sprylo-", 8) == 0 && std::strcmp(name + length - 8, ".writing") == 0;
    }
    // A Trash's files/, beside its info/.
    static bool isTrashFiles(int folder)
    {
        const QByteArray path = SystemCalls::pathOf(folder);
        return path.endsWith("/files") && QFileInfo(QFile::decodeName(path.left(path.size() - 6) + "/info")).isDir();
    }
    // The step a call makes (before it, or, with its result, after it); 0: none.
    static int see(const Action& action, const SystemCalls::Arguments& call, std::optional<int> result)
    {
        using SystemCalls::Call;
        const bool made = result && *result >= 0;
        if (call.call == Call::openat && (call.flags & O_CREAT) && isStaged(call.path)) {
            if (!result)
                action(MoveStep::recordStarting);
            else if (made)
                action(MoveStep::recordStarted);
        } else if (call.call == Call::linkat && isStaged(call.path)) {
            if (!result)
                action(MoveStep::recordPlacing);
            else if (made)
                action(MoveStep::recordPlaced);
        } else if (call.call == Call::renameat2 && call.newFolder >= 0 && !isStaged(call.path) && isTrashFiles(call.newFolder)
                   && !isTrashFiles(call.folder)) {
            if (!result)
                action(MoveStep::itemMoving);
            else
                movedHere() = made;
        } else if (call.call == Call::renameat2 && call.folder >= 0 && isTrashFiles(call.folder)) {
            movedHere() = false; // put back where it was: the move did not hold
        } else if (call.call == Call::unlinkat && isStaged(call.path) && !result && movedHere()) {
            // The move checked what arrived, and is done but for its staged name.
            movedHere() = false;
            action(MoveStep::itemMoved);
        }
        return 0;
    }
    // Whether this thread's move renamed its item into files/ and has not
    // put it back.
    static bool& movedHere()
    {
        thread_local bool moved = false;
        return moved;
    }

    SystemCalls::Watch m_watch;
};

// Holds every move to the Trash at one step until the test opens the gate,
// so the test sees the move under way for as long as it needs and lets it go
// when it has seen it; the gate opens as it goes, so no move waits on a
// finished test. A move on the thread that made the gate is never held: no
// one would be left to open it. Declare it before what moves, so it
// outlives the move.
class MoveGate {
public:
    explicit MoveGate(MoveStep held = MoveStep::recordStarting)
        : m_shared(std::make_shared<Shared>())
        , m_steps([shared = m_shared, held, maker = std::this_thread::get_id()](MoveStep step) {
            if (step != held || std::this_thread::get_id() == maker)
                return;
            std::unique_lock<std::mutex> guard(shared->lock);
            ++shared->held;
            shared->changed.notify_all();
            shared->changed.wait(guard, [&shared] { return shared->open; });
        })
    {
    }
    MoveGate(const MoveGate&) = delete;
    MoveGate& operator=(const MoveGate&) = delete;
    ~MoveGate() { open(); }

    void open()
    {
        const std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->open = true;
        m_shared->changed.notify_all();
    }
    // How many moves reached the step held so far.
    int held() const
    {
        const std::lock_guard<std::mutex> guard(m_shared->lock);
        return m_shared->held;
    }

private:
    // Shared with the moves' threads, which may outlive the gate.
    struct Shared {
        mutable std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
    };
    std::shared_ptr<Shared> m_shared;
    MoveSteps m_steps;
};

} // namespace sprylo::test
