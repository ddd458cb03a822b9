#pragma once
// The one clock every timing in the program reads: the monotonic clock by default, a manual
// clock in tests and replays so their results do not depend on the machine.
#include <cstdint>

namespace host {

// Nanoseconds since an arbitrary fixed start.
uint64_t NowNanoseconds();

// Replace the clock (nullptr restores the monotonic clock). The function must be thread-safe.
// Replacing the clock also puts back the wait that belongs to it (see WaitUntilNanoseconds).
using ClockSource = uint64_t (*)();
void SetClockSource(ClockSource source);

// A manual clock for tests: time only moves when the test advances it or a thread waits on it.
void UseManualClock(uint64_t startNanoseconds = 0);
void AdvanceManualClock(uint64_t nanoseconds);

// Waits until the clock reads at least `deadlineNanoseconds` without keeping a core busy; returns
// at once when the deadline has passed. On the monotonic clock the thread sleeps; on the manual
// clock the wait moves the clock to the deadline at once (virtual time: nothing sleeps for real);
// on any other source it returns at once, so the caller reads the clock again as it would have
// without the wait.
void WaitUntilNanoseconds(uint64_t deadlineNanoseconds);
// Replace the wait of the current clock (tests record what is asked for); nullptr puts back the
// wait that belongs to the clock. The function must be thread-safe.
using ClockWait = void (*)(uint64_t deadlineNanoseconds);
void SetClockWait(ClockWait wait);

// Millisecond tick counter read from the same clock: an unsigned 32-bit count that wraps after
// about 49.7 days. Timed waits express their deadlines in it.
uint32_t TickCountMs();

// High-resolution counter read from the same clock, and its ticks per second.
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();

} // namespace host
