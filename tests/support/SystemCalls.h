#pragma once

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>

namespace sprylo::test {

// The few calls into the C library by which files are opened or made, linked,
// renamed, removed and flushed, and a file system's space is read (open,
// openat, linkat, renameat, renameat2, unlinkat, fsync, statvfs),
// seen from a test as the program makes them: a test that links this stands
// in for those functions, hands each call to the watches that are set, and
// then makes the real one. So a test can see a move to the Trash reach each
// of its steps, hold it there or change the file system under it, and answer
// a call with a failure the file system gives only in ways a test cannot
// make (a file marked immutable, which takes root; a disk's failed flush; a
// disk whose space cannot be read),
// while the program runs its own code and nothing of the test's. With no
// watch set, a call costs one look at a counter.
namespace SystemCalls {

enum class Call { open, openat, linkat, renameat, renameat2, unlinkat, fsync, statvfs };

// One call's arguments as the program passed them (what a call does not
// take is -1 or null).
struct Arguments {
    Call call = Call::openat;
    int folder = -1;            // the folder a path is relative to (AT_FDCWD for open and statvfs)
    const char* path = nullptr; // the path (the old one of linkat and renameat*)
    int newFolder = -1;         // linkat, renameat*: the folder of the new path
    const char* newPath = nullptr;
    int flags = 0; // openat's, linkat's, renameat2's and unlinkat's flags
    int fd = -1;   // fsync's file
};

// Sees every call while it lives, on the thread that makes it. `before`
// answers 0 to let the call go on, or an errno to fail it with, unmade;
// `after` sees what a call that was made returned (-1 and errno for a
// failure, else its result). Several watches may be set at once; a call
// goes to each, in the order they were set. The functions may run on any
// thread, and after the watch is gone for a call already under way: what
// they use must outlive it, or be shared.
class Watch {
public:
    using Before = std::function<int(const Arguments&)>;
    using After = std::function<void(const Arguments&, int result)>;
    explicit Watch(Before before, After after = {});
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    struct Functions {
        Before before;
        After after;
    };

private:
    std::shared_ptr<const Functions> m_functions;
};

// The path of an open folder as the kernel names it; empty when it cannot tell.
QByteArray pathOf(int folder);

// Refuses to remove any entry named `name`, with `error`, while it lives:
// EPERM is what the kernel answers for a file marked immutable, which only
// root can mark.
class RefusedRemoval {
public:
    explicit RefusedRemoval(QByteArray name, int error = EPERM)
        : m_watch([name = std::move(name), error](const Arguments& call) {
            return call.call == Call::unlinkat && call.path && name == call.path ? error : 0;
        })
    {
    }

private:
    Watch m_watch;
};

// Notes, while it lives, that an entry below `folder` was removed (the
// Trash being emptied): the flag, shared with whoever reads it on another
// thread, turns true at the first such removal made.
class RemovalSeen {
public:
    explicit RemovalSeen(const QByteArray& folder)
        : m_seen(std::make_shared<std::atomic<bool>>(false))
        , m_watch([](const Arguments&) { return 0; },
                  [seen = m_seen, below = folder + '/'](const Arguments& call, int result) {
                      if (call.call == Call::unlinkat && result == 0 && (pathOf(call.folder) + '/').startsWith(below))
                          seen->store(true);
                  })
    {
    }
    std::shared_ptr<std::atomic<bool>> flag() const { return m_seen; }

private:
    std::shared_ptr<std::atomic<bool>> m_seen;
    Watch m_watch;
};

} // namespace SystemCalls
} // namespace sprylo::test
