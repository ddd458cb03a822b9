#pragma once
// A timer that becomes signalled at a due time and optionally every period after it. A
// manual-reset timer stays signalled until set again; a synchronisation timer releases one
// waiter per expiry. Due times run on real monotonic time.
#include "host/Wait.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host {

class WaitableTimer {
public:
    explicit WaitableTimer(bool manualReset);
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Arms the timer `dueMs` from now, then every `periodMs` (0: once). Clears the signal.
    void Set(uint32_t dueMs, uint32_t periodMs);
    // Disarms the timer; a signal already given stays.
    void Cancel();
    WaitResult Wait(uint32_t timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    void UpdateLocked(Clock::time_point now);

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_manual;
    bool m_armed = false;
    bool m_signaled = false;
    Clock::time_point m_due{};
    std::chrono::milliseconds m_period{0};
};

} // namespace host
