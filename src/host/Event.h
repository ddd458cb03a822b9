#pragma once
// A signalled/non-signalled flag that threads wait on. A manual-reset event stays signalled
// and releases every waiter until Reset; an auto-reset event releases one waiter and clears.
#include "host/Wait.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

class Event {
public:
    Event(bool manualReset, bool initiallySignaled);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    static std::shared_ptr<Event> Create(bool manualReset, bool initiallySignaled, const char* name,
                                         bool* existed = nullptr);

    void Set();
    void Reset();
    WaitResult Wait(uint32_t timeoutMs);
    bool IsSignaled();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_manual;
    bool m_signaled;
};

} // namespace host
