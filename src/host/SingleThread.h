#pragma once
// Whether the process runs one thread only: a lock that guards data against other threads of this
// process may then be skipped, as the C library skips its own. True means no other thread exists
// (the C library clears its flag before a second thread starts); false may also come after the
// other threads have ended, so a guard remembers whether it locked and unlocks only that. Where
// the C library does not say, the answer is always false (always lock).
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define NR_HOST_KNOWS_SINGLE_THREADED 1
#endif

namespace host {

inline bool ProcessHasOneThread()
{
#ifdef NR_HOST_KNOWS_SINGLE_THREADED
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}

} // namespace host
