#pragma once
// Outcome of every timed wait of the host synchronisation objects. Time-outs are relative
// milliseconds of real (monotonic) time; kInfinite waits without limit, 0 only tests.
#include <cstdint>

namespace host {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
    Signaled,  // the object was acquired or was signalled
    Abandoned, // a mutex whose owner ended without releasing it; the caller now owns it
    Timeout,   // the time ran out first
    Failed,    // the call was invalid (for instance a null object)
};

} // namespace host
