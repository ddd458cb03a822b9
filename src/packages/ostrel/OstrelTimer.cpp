#include "packages/ostrel/OstrelTimer.h"

#include "host/Clock.h"
#include "packages/ostrel/OstrelThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>

namespace {

// Counters are written by the tick thread and read by any thread without locks.
std::atomic<int32_t> g_rate{0};
std::atomic<int32_t> g_ticks{0};
std::atomic<int32_t> g_serviceTicks{0};
std::atomic<int32_t> g_lastService{0};
std::atomic<int32_t> g_lastQuery{0};
std::atomic<int32_t> g_alarm{0};
std::atomic<OstrelTickCallback> g_tickCallbacks[kOstrelTickCallbackCount];
bool g_startedOnce = false;
std::mutex g_startLock; // start and stop come from the program's start-up and shut-down

// The tick thread's timer: one absolute due time (100 ns units of the host clock), re-armed after
// every tick, and a wake signal that ends a wait early.
struct TickTimer {
    std::mutex lock;
    std::condition_variable wake;
    bool signalled = false;
    int64_t due = 0;
    std::atomic<int64_t> period{0};
};
TickTimer g_timer;

int64_t Now100ns() { return static_cast<int64_t>(host::NowNanoseconds() / 100); }

// Waits until the due time is reached or the timer is woken. The host clock may be a manual one
// that never moves by itself, so the wait looks at the clock again at least every millisecond.
void WaitForDue()
{
    std::unique_lock<std::mutex> guard(g_timer.lock);
    for (;;) {
        if (g_timer.signalled || g_timer.period.load(std::memory_order_acquire) == 0)
            return;
        const int64_t now = Now100ns();
        if (now >= g_timer.due)
            return;
        const auto remaining = std::chrono::nanoseconds((g_timer.due - now) * 100);
        g_timer.wake.wait_for(guard, std::min<std::chrono::nanoseconds>(remaining, std::chrono::milliseconds(1)));
    }
}

void ostrel_timer_thread(void*)
{
    for (;;) {
        WaitForDue();
        const int64_t period = g_timer.period.load(std::memory_order_acquire);
        if (period == 0)
            break;
        g_ticks.fetch_add(1, std::memory_order_acq_rel);
        g_serviceTicks.fetch_add(1, std::memory_order_acq_rel);
        for (auto& slot : g_tickCallbacks)
            if (OstrelTickCallback callback = slot.load(std::memory_order_acquire))
                callback();
        // Each due time is the previous one plus the period, so ticks do not drift.
        // A stop that came in meanwhile keeps its wake signal.
        std::lock_guard<std::mutex> guard(g_timer.lock);
        if (g_timer.period.load(std::memory_order_acquire) != 0) {
            g_timer.due += period;
            g_timer.signalled = false;
        }
    }
    g_rate.store(0, std::memory_order_release);
}

struct TimerEntry {
    std::atomic<OstrelTimerCallback> callback{nullptr};
    std::atomic<void*> userData{nullptr};
    std::atomic<int32_t> period{0};
    std::atomic<int32_t> nextDue{0};
    std::atomic<int32_t> busy{0};
};
TimerEntry g_entries[kOstrelTimerCount];
std::atomic<int32_t> g_additions{0};

int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Waits (servicing timers) until the tick counter reaches target; returns the overshoot.
int32_t WaitUntilTicks(int32_t target)
{
    if (g_rate.load(std::memory_order_acquire) == 0)
        return 0;
    for (;;) {
        const int32_t over = WrapSub(ostrel_ticks(), target);
        if (over >= 0)
            return over;
        ostrel_timer_service();
        ostrel_sleep_ms(0);
    }
}

} // namespace

int32_t ostrel_timer_start(int32_t rate)
{
    if (rate <= 0 || 10000000 / rate == 0)
        return 0;
    std::lock_guard<std::mutex> startGuard(g_startLock);
    if (g_rate.load() != 0)
        ostrel_timer_stop();
    if (!g_startedOnce) {
        g_startedOnce = true;
        for (auto& slot : g_tickCallbacks)
            slot.store(nullptr);
        g_serviceTicks.store(0);
        g_lastService.store(0);
        g_lastQuery.store(0);
        g_alarm.store(0);
    }
    g_ticks.store(0);
    const int64_t period = 10000000 / rate;
    {
        std::lock_guard<std::mutex> guard(g_timer.lock);
        g_timer.signalled = false;
        g_timer.due = Now100ns() + period;
        g_timer.period.store(period, std::memory_order_release);
    }
    g_rate.store(rate, std::memory_order_release);
    if (!ostrel_thread_create(nullptr, &ostrel_timer_thread, nullptr, 0, 2)) {
        std::lock_guard<std::mutex> guard(g_timer.lock);
        g_timer.period.store(0);
        g_rate.store(0);
        return 0;
    }
    return rate;
}

void ostrel_timer_stop()
{
    {
        std::lock_guard<std::mutex> guard(g_timer.lock);
        g_timer.period.store(0, std::memory_order_release);
        g_timer.signalled = true;
        g_timer.wake.notify_all();
    }
    while (g_rate.load(std::memory_order_acquire) != 0)
        ostrel_sleep_ms(1);
    std::lock_guard<std::mutex> guard(g_timer.lock);
    g_timer.signalled = false;
    g_timer.due = 0;
}

int64_t ostrel_timer_period() { return g_timer.period.load(std::memory_order_acquire); }

bool ostrel_timer_add(OstrelTimerCallback callback, int32_t period, int32_t delay, void* userData)
{
    if (!callback)
        return false;
    if (period == -1)
        period = 0;
    else if (period == 0)
        period = 1;

    // Additions that overlap in time each count how many are ahead of them and take a different
    // free entry.
    const int32_t ahead = g_additions.fetch_add(1, std::memory_order_acq_rel);
    int chosen = -1;
    bool chosenMatches = false;
    int32_t freeSeen = 0;
    for (int i = 0; i < kOstrelTimerCount; ++i) {
        const OstrelTimerCallback held = g_entries[i].callback.load(std::memory_order_acquire);
        if (held == callback) {
            chosen = i;
            chosenMatches = true;
        } else if (!held && !chosenMatches && chosen < 0) {
            if (freeSeen == ahead)
                chosen = i;
            ++freeSeen;
        }
    }
    if (chosen >= 0) {
        TimerEntry& entry = g_entries[chosen];
        entry.busy.store(0);
        entry.userData.store(userData);
        entry.nextDue.store(WrapAdd(g_serviceTicks.load(std::memory_order_acquire), delay));
        entry.period.store(period);
        entry.callback.store(callback, std::memory_order_release); // last: the entry is complete
    }
    g_additions.fetch_sub(1, std::memory_order_acq_rel);
    return chosen >= 0;
}

void ostrel_timer_remove(OstrelTimerCallback callback)
{
    if (!callback)
        return;
    for (TimerEntry& entry : g_entries) {
        OstrelTimerCallback expected = callback;
        entry.callback.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

void ostrel_timer_service()
{
    if (!ostrel_thread_is_current(nullptr))
        return;
    g_lastService.store(g_serviceTicks.load(std::memory_order_acquire));
    for (TimerEntry& entry : g_entries) {
        const OstrelTimerCallback callback = entry.callback.load(std::memory_order_acquire);
        if (!callback || entry.busy.load() != 0)
            continue;
        const int32_t now = g_serviceTicks.load(std::memory_order_acquire);
        // Compared as a difference so the schedule survives the counter wrapping.
        const int32_t late = WrapSub(now, entry.nextDue.load());
        if (late < 0)
            continue;
        entry.busy.store(1);
        callback(entry.userData.load(), late);
        // A callback that removed itself, or whose entry now holds another callback, leaves the
        // entry's schedule alone.
        if (entry.callback.load(std::memory_order_acquire) == callback)
            entry.nextDue.store(WrapAdd(g_serviceTicks.load(std::memory_order_acquire), entry.period.load()));
        entry.busy.store(0);
    }
}

bool ostrel_tick_callback_set(int slot, OstrelTickCallback callback)
{
    if (slot < 0 || slot >= kOstrelTickCallbackCount)
        return false;
    g_tickCallbacks[slot].store(callback, std::memory_order_release);
    return true;
}

int32_t ostrel_ticks() { return g_ticks.load(std::memory_order_acquire); }

int32_t ostrel_ticks_since_last()
{
    const int32_t now = ostrel_ticks();
    return WrapSub(now, g_lastQuery.exchange(now));
}

void ostrel_ticks_reset()
{
    g_ticks.store(0);
    g_alarm.store(0);
    g_lastQuery.store(0);
}

int32_t ostrel_service_ticks() { return g_serviceTicks.load(std::memory_order_acquire); }

void ostrel_alarm_set(int32_t n) { g_alarm.store(WrapAdd(ostrel_ticks(), n)); }

bool ostrel_alarm_reached() { return ostrel_ticks() >= g_alarm.load(); }

int32_t ostrel_wait_ticks(int32_t n) { return WaitUntilTicks(WrapAdd(ostrel_ticks(), n)); }

int32_t ostrel_wait_alarm() { return WaitUntilTicks(g_alarm.load()); }

int32_t ostrel_tick_rate() { return g_rate.load(std::memory_order_acquire); }
