#pragma once
// The platform core's tick clock and timer table. A tick thread counts ticks at a fixed rate
// (100 per second in the program) against the host clock, so under a manual clock ticks happen
// only when the test advances time. Timers are scheduled against the service counter and run on
// the registered main thread inside ostrel_timer_service.
#include <cstdint>

// Timer callback: user data and how many ticks late the call is.
using OstrelTimerCallback = void (*)(void* userData, int32_t lateTicks);
// Called by the tick thread on every tick.
using OstrelTickCallback = void (*)();

constexpr int kOstrelTimerCount = 16;
constexpr int kOstrelTickCallbackCount = 8;

// Starts the tick thread at rate ticks per second and returns the rate; 0 when the rate is not
// usable (not positive, or so high that a tick would last less than 100 ns) or the thread could
// not start. A running clock is stopped first.
int32_t ostrel_timer_start(int32_t rate);
void ostrel_timer_stop();
// Tick period in 100 ns units (100 000 at rate 100); 0 while stopped.
int64_t ostrel_timer_period();

// Adds the callback, or updates its entry when it is already in the table. period -1 = due at
// every service, 0 = every tick, n = every n ticks; the first call is due after delay ticks.
// Returns false when the table holds 16 other callbacks.
bool ostrel_timer_add(OstrelTimerCallback callback, int32_t period, int32_t delay, void* userData);
void ostrel_timer_remove(OstrelTimerCallback callback);
// Runs the due timers; does nothing on any thread but the registered main thread.
void ostrel_timer_service();

// Tick callbacks (slot 0-7, null to clear); they run on the tick thread.
bool ostrel_tick_callback_set(int slot, OstrelTickCallback callback);

int32_t ostrel_ticks();
int32_t ostrel_ticks_since_last();
void ostrel_ticks_reset();
// Ticks counted since start, never reset; timers are scheduled against it.
int32_t ostrel_service_ticks();
void ostrel_alarm_set(int32_t n);
bool ostrel_alarm_reached();
// Waits (servicing timers) until n ticks passed and returns the overshoot in ticks. With no tick
// thread running there are no ticks to wait for, so both return 0 at once.
int32_t ostrel_wait_ticks(int32_t n);
int32_t ostrel_wait_alarm();
int32_t ostrel_tick_rate();
