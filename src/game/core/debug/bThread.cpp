/*
 * Keeps the main thread's handle in one atomic that identity checks compare with the caller's own
 * handle.
 */
#include "game/core/debug/bThread.h"

#include "game/core/debug/bTicker.h"

#include <atomic>

namespace {
std::atomic<zt::core::thread::ThreadHandle> g_mainThread{nullptr};
}

void bInitTimersAndMainThread()
{
    bInitTicker(60000.0f);
    bRecordMainThread();
}

zt::core::thread::ThreadHandle bRecordMainThread()
{
    const zt::core::thread::ThreadHandle handle = zt::core::thread::GetCurrentThreadHandle();
    g_mainThread.store(handle, std::memory_order_release);
    return handle;
}

bool bIsMainThread()
{
    const zt::core::thread::ThreadHandle main = g_mainThread.load(std::memory_order_acquire);
    // Until a thread has been recorded the stored handle is null and the answer is false on every
    // thread.
    return main != nullptr && main == zt::core::thread::GetCurrentThreadHandle();
}

void bSleep(uint32_t milliseconds) { zt::core::thread::SleepMs(milliseconds); }
