#pragma once
// Every timed wait of the thread layer takes an absolute deadline on the millisecond tick
// counter, not a time-out: kDeadlineForever never times out, kDeadlineNow only tries, and a
// deadline already reached behaves like kDeadlineNow. The tick counter follows the program's
// injectable clock, so with a manual clock a deadline passes only when the clock is advanced.
#include "host/Clock.h"
#include "host/Wait.h"

#include <cstdint>

namespace zt::core::thread {

constexpr uint32_t kDeadlineForever = 0xFFFFFFFFu;
constexpr uint32_t kDeadlineNow = 0;

// Results shared by the lock operations.
constexpr int32_t kWaitError = -1;
constexpr int32_t kWaitTimeout = -2;

// The tick counter all deadlines are measured on.
inline uint32_t GetTickCount() { return host::TickCountMs(); }

// A deadline `milliseconds` from now.
inline uint32_t DeadlineIn(uint32_t milliseconds) { return GetTickCount() + milliseconds; }

// The relative wait to hand to a host wait: deadline - now while now < deadline, else 0.
inline uint32_t WaitTimeFromDeadline(uint32_t deadline)
{
    if (deadline == kDeadlineForever)
        return host::kInfinite;
    if (deadline == kDeadlineNow)
        return 0;
    uint32_t now = GetTickCount();
    return now < deadline ? deadline - now : 0;
}

} // namespace zt::core::thread
