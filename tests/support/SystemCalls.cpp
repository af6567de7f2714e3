/*
 * Defines functions with the C library's own names, so that calls resolved to them pass through
 * the test's watches before the real function runs. Each wrapper looks up the real function once,
 * packs its arguments into one common form and gives both to `through()`, which runs the `before`
 * functions, the call and then the `after` functions. Watches register themselves in a small
 * shared table under a lock, and a counter beside it lets calls skip the table while it is empty.
 * A flag per thread keeps calls made inside a watch from being watched in turn.
 */
#include "SystemCalls.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sprylo::test::SystemCalls {

namespace {

using Functions = Watch::Functions;

constexpr size_t maxWatches = 8;

// The watches set, in the order they were set. A call copies them under the
// lock and runs them outside it, so a watch may hold its thread (a gate)
// without holding anyone else's calls; a copy allocates nothing.
std::mutex g_lock;
// The entries are shared, so a call that has copied them keeps the functions alive even when the
// watch is removed meanwhile.
std::array<std::shared_ptr<const Functions>, maxWatches> g_watches; // guarded by g_lock
// The number of filled slots. It changes only under `g_lock` but is read without it, which keeps
// an unwatched call cheap.
std::atomic<int> g_set {0};
// A call a watch itself makes goes straight through.
thread_local bool t_inWatch = false;

template <typename Function> Function next(const char* name)
{
    // RTLD_NEXT searches the libraries after this one in the lookup order. A plain lookup by name
    // could find the wrapper itself, which would then call itself without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Makes the call through the watches set: each may fail it first; each
// sees what it returned.
template <typename Make> long through(const Arguments& arguments, Make make)
{
    // Calls made by a watch also leave here, such as an unlinkat inside a `before`. Otherwise the
    // watch would be entered again from its own call.
    if (g_set.load(std::memory_order_acquire) == 0 || t_inWatch)
        return make();
    std::array<std::shared_ptr<const Functions>, maxWatches> watches;
    {
        const std::lock_guard lock(g_lock);
        watches = g_watches;
    }
    t_inWatch = true;
    int refused = 0;
    for (const auto& watch : watches) {
        // The first errno returned settles the matter: if the first watch answers EPERM, the
        // `before` of those behind it is not asked.
        if (watch && watch->before && refused == 0)
            refused = watch->before(arguments);
    }
    t_inWatch = false;
    // Fails as the C library does, with -1 and errno set. The real call is not made, and no
    // `after` runs, since there is no result to see.
    if (refused != 0) {
        errno = refused;
        return -1;
    }
    const long result = make();
    // Kept at once, because the `after` functions may make calls that change errno. It is put back
    // below, so the program sees the real call's value.
    const int error = errno;
    t_inWatch = true;
    for (const auto& watch : watches) {
        if (watch && watch->after)
            watch->after(arguments, int(result));
    }
    t_inWatch = false;
    errno = error;
    return result;
}

// Reads the optional third argument of the open family, which callers pass when a file may be
// created. It is fetched as int because a smaller type is promoted to int when passed through the
// dots.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

Watch::Watch(Before before, After after)
    : m_functions(std::make_shared<const Functions>(Functions {std::move(before), std::move(after)}))
{
    const std::lock_guard lock(g_lock);
    for (auto& slot : g_watches) {
        if (!slot) {
            // Takes the first free slot, which may be one that an earlier watch has left.
            slot = m_functions;
            g_set.fetch_add(1, std::memory_order_release);
            return;
        }
    }
    std::fputs("SystemCalls: too many watches at once\n", stderr);
    // A watch that was silently dropped would let a test pass without seeing its calls, so a ninth
    // one at a time ends the process.
    std::abort();
}

Watch::~Watch()
{
    const std::lock_guard lock(g_lock);
    for (auto& slot : g_watches) {
        // Compares the shared pointers, so a watch clears its own slot even when another was set
        // with equal functions. Calls that copied the table earlier may still run these.
        if (slot == m_functions) {
            slot.reset();
            g_set.fetch_sub(1, std::memory_order_release);
        }
    }
}

QByteArray pathOf(int folder)
{
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(folder)).constData(), path, sizeof path);
    // readlink writes no closing null byte, so the length has to come from its result.
    return n > 0 ? QByteArray(path, n) : QByteArray();
}

} // namespace sprylo::test::SystemCalls

using sprylo::test::SystemCalls::Arguments;
using sprylo::test::SystemCalls::Call;
using sprylo::test::SystemCalls::modeOf;
using sprylo::test::SystemCalls::next;
using sprylo::test::SystemCalls::through;

// The functions the program calls, in place of the C library's: each hands
// its call to the watches and then makes the real one.

extern "C" int open(const char* path, int flags, ...)
{
    // Looked up at the first call and kept; C++ makes this initialisation safe when several
    // threads arrive together.
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    // Reported with AT_FDCWD as its folder, so a watch can treat the path as it does openat's. The
    // mode is not among the arguments a watch sees.
    return int(through({Call::open, AT_FDCWD, path, -1, nullptr, flags, -1}, [&] { return real(path, flags, mode); }));
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    // Reported as `Call::open` too, so a watch need not know which of the two names the program
    // was built to call.
    return int(through({Call::open, AT_FDCWD, path, -1, nullptr, flags, -1}, [&] { return real(path, flags, mode); }));
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return int(through({Call::openat, folder, path, -1, nullptr, flags, -1}, [&] { return real(folder, path, flags, mode); }));
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    // Shares `Call::openat` with the plain variant, while the real call still goes to openat64.
    return int(through({Call::openat, folder, path, -1, nullptr, flags, -1}, [&] { return real(folder, path, flags, mode); }));
}

extern "C" int linkat(int folder, const char* path, int newFolder, const char* newPath, int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return int(through({Call::linkat, folder, path, newFolder, newPath, flags, -1},
                       [&] { return real(folder, path, newFolder, newPath, flags); }));
}

extern "C" int renameat(int folder, const char* path, int newFolder, const char* newPath)
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    // renameat takes no flags, so a watch sees 0 here.
    return int(through({Call::renameat, folder, path, newFolder, newPath, 0, -1},
                       [&] { return real(folder, path, newFolder, newPath); }));
}

extern "C" int renameat2(int folder, const char* path, int newFolder, const char* newPath, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return int(through({Call::renameat2, folder, path, newFolder, newPath, int(flags), -1},
                       [&] { return real(folder, path, newFolder, newPath, flags); }));
}

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return int(through({Call::unlinkat, folder, path, -1, nullptr, flags, -1}, [&] { return real(folder, path, flags); }));
}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    // fsync has no path; the file is passed in `fd`, the last field, and a watch can turn it into
    // a path with `pathOf()`.
    return int(through({Call::fsync, -1, nullptr, -1, nullptr, 0, fd}, [&] { return real(fd); }));
}

extern "C" int statvfs(const char* path, struct statvfs* buffer)
{
    static const auto real = next<int (*)(const char*, struct statvfs*)>("statvfs");
    // When a watch refuses this call, `buffer` is left untouched, since the real function never
    // runs.
    return int(through({Call::statvfs, AT_FDCWD, path, -1, nullptr, 0, -1}, [&] { return real(path, buffer); }));
}
