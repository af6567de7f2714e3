#pragma once

namespace sprylo::test {

// While one lives, the system refuses every thread this process starts after
// the first `allowed`, as it refuses them to a user at the limit of their
// processes (`ulimit -u`): pthread_create answers EAGAIN, and std::thread
// throws std::system_error. The program has no switch for this: the test
// program's own pthread_create (RefusedThreads.cpp) stands in front of the
// C library's, as the dynamic linker takes the program's definition first,
// and passes every call on while none lives.
//
// Every thread the process starts meanwhile is refused, Qt's own too: a test
// refuses them in a process of its own.
class RefusedThreads {
public:
    explicit RefusedThreads(int allowed = 0);
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

    // How many starts were refused so far.
    int refused() const;
};

} // namespace sprylo::test
