#pragma once
// A signalled/non-signalled flag that threads wait on. A manual-reset event stays signalled
// and releases every waiter until Reset; an auto-reset event releases one waiter and clears.
//
// The event is one word the kernel waits on directly: setting an event nobody waits for, and
// waiting for one that is already signalled, make no system call. Once Set has changed the word
// it touches the event no more than to wake a sleeping waiter through the kernel, so a waiter may
// destroy the event as soon as its wait returns.
#include "host/Wait.h"

#include <atomic>
#include <cstdint>
#include <memory>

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
    bool TryTake(uint32_t* word);

    // Bit 0: signalled. The bits above: the number of threads inside Wait (in steps of 2).
    std::atomic<uint32_t> m_word;
    bool m_manual;
};

} // namespace host
