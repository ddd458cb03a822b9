#pragma once
// The one clock every timing in the program reads: the monotonic clock by default, a manual
// clock in tests and replays so their results do not depend on the machine.
#include <cstdint>

namespace host {

// Nanoseconds since an arbitrary fixed start.
uint64_t NowNanoseconds();

// Replace the clock (nullptr restores the monotonic clock). The function must be thread-safe.
using ClockSource = uint64_t (*)();
void SetClockSource(ClockSource source);

// A manual clock for tests: time only moves when the test advances it.
void UseManualClock(uint64_t startNanoseconds = 0);
void AdvanceManualClock(uint64_t nanoseconds);

} // namespace host
