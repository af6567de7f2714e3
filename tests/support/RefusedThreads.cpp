#include "RefusedThreads.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> g_refusing {false};
std::atomic<int> g_allowed {0};
std::atomic<int> g_refused {0};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

// Every library's call lands here first: the C library's own, found after
// this program's, starts the thread unless one is being refused.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) noexcept
{
    if (g_refusing.load() && g_allowed.fetch_sub(1) <= 0) {
        g_refused.fetch_add(1);
        return EAGAIN;
    }
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next ? next(thread, attributes, run, argument) : EAGAIN;
}

namespace sprylo::test {

RefusedThreads::RefusedThreads(int allowed)
{
    g_allowed.store(allowed);
    g_refused.store(0);
    g_refusing.store(true);
}

RefusedThreads::~RefusedThreads()
{
    g_refusing.store(false);
}

int RefusedThreads::refused() const
{
    return g_refused.load();
}

} // namespace sprylo::test
