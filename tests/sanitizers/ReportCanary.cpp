// Faults planted for the sanitizers, one a run, built in the sanitizer builds
// only: tst_SanitizerReports runs each and sees its report end the program
// with the status the reports have (66, never a status of the program's own
// modes) and land where the tests read the reports of the programs they start.
//
//   leak       memory nothing points to any more at the end (LeakSanitizer)
//   overflow   a read past the end of a block (AddressSanitizer)
//   undefined  a signed addition that overflows (UndefinedBehaviorSanitizer)
//   race       two threads write one plain variable (ThreadSanitizer)
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void* volatile g_kept;    // read by nothing, so no fault is optimised away
int volatile g_index = 8; // an index the compiler cannot check
int g_planted = 0;

// Kept out of line, so that the reports name them.
[[gnu::noinline]] void canaryLeak()
{
    g_kept = std::malloc(48);
    g_kept = nullptr;
}

[[gnu::noinline]] int canaryOverflow()
{
    char* bytes = static_cast<char*>(std::calloc(8, 1));
    const int read = bytes[g_index];
    std::free(bytes);
    return read;
}

[[gnu::noinline]] int canaryUndefined(int value)
{
    return value + 1;
}

[[gnu::noinline]] void canaryWrite(int value)
{
    g_planted = value;
}

} // namespace

int main(int argc, char** argv)
{
    const char* fault = argc == 2 ? argv[1] : "";
    if (std::strcmp(fault, "leak") == 0) {
        canaryLeak();
    } else if (std::strcmp(fault, "overflow") == 0) {
        return canaryOverflow() == 0 ? 0 : 3;
    } else if (std::strcmp(fault, "undefined") == 0) {
        volatile int largest = INT_MAX;
        return canaryUndefined(largest) < 0 ? 0 : 3;
    } else if (std::strcmp(fault, "race") == 0) {
        std::thread one([] { canaryWrite(1); });
        std::thread two([] { canaryWrite(2); });
        one.join();
        two.join();
        // Read, so that neither write is dropped as a store nothing reads.
        return g_planted == 1 || g_planted == 2 ? 0 : 3;
    } else {
        std::fprintf(stderr, "Usage: %s leak|overflow|undefined|race\n", argv[0]);
        return 2;
    }
    return 0;
}
