// Cost of one memory snapshot: HostMemoryProbe::capture() against this
// machine's /proc, beside a plain read of the same three files for scale.
#include "Memory/HostMemoryProbe.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// Counts heap allocations, to show a capture makes none.
static std::atomic<long> g_allocations {0};
// Replaces the global allocator for the whole program, so allocations made inside capture() count
// too; direct malloc calls do not.
void* operator new(std::size_t size)
{
    ++g_allocations;
    // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

static void readFile(const char* path)
{
    char buf[32 * 1024];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Reads until end of file (0) or an error (-1); the bytes are dropped, as only the reading is
    // timed.
    while (::read(fd, buf, sizeof buf) > 0) {}
    ::close(fd);
}

int main()
{
    constexpr int rounds = 20000;
    // Volatile, so the compiler must keep every addition of a captured figure.
    volatile uint64_t sink = 0;
    // Warms up first, so allocations made once at first use stay out of the count below.
    for (int i = 0; i < 500; ++i)
        sink = sink + sprylo::HostMemoryProbe::capture()->totalBytes;

    const long before = g_allocations.load();
    sink = sink + sprylo::HostMemoryProbe::capture()->usedBytes();
    const long perCapture = g_allocations.load() - before;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        sink = sink + sprylo::HostMemoryProbe::capture()->usedBytes();
    // Nanoseconds to microseconds per round: 400,000,000 ns over 20,000 rounds gives 20.0.
    const double capture = double(timer.nsecsElapsed()) / rounds / 1000.0;

    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        readFile("/proc/meminfo");
        readFile("/proc/vmstat");
        readFile("/proc/pressure/memory");
    }
    const double raw = double(timer.nsecsElapsed()) / rounds / 1000.0;

    std::printf("HostMemoryProbe::capture: %.1f us per capture\n", capture);
    std::printf("plain read of the three files: %.1f us (capture / read = %.2f)\n", raw, capture / raw);
    std::printf("heap allocations in one capture: %ld\n", perCapture);
    return sink == 0 ? 1 : 0;
}
