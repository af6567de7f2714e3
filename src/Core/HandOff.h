#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sprylo {

// Where work passes from one thread to another through Qt's thread pools and
// queued calls, the locks that order it lie inside Qt. Debian's Qt is not
// built with ThreadSanitizer, which then cannot see them and takes every
// hand-off for a race. These tell it of the order those locks give: all that
// one thread did before `release(token)` happens before what another does
// after `acquire(token)`. Outside a ThreadSanitizer build they are nothing.
namespace HandOff {

inline void release([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void acquire([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}
} // namespace HandOff
} // namespace sprylo
