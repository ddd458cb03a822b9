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

// Millisecond tick counter read from the same clock: an unsigned 32-bit count that wraps after
// about 49.7 days. Timed waits express their deadlines in it.
uint32_t TickCountMs();

// High-resolution counter read from the same clock, and its ticks per second.
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();

} // namespace host
