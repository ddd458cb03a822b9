#pragma once
// The core library's record of the main thread, its sleep call and its start-up of the timers.
#include "packages/zt/thread/Thread.h"

#include <cstdint>

// Sets the ticker up for 60,000 ms and records the calling thread as the main thread; the
// program's main function calls it first.
void bInitTimersAndMainThread();
// Stores and returns the calling thread's handle.
zt::core::thread::ThreadHandle bRecordMainThread();
bool bIsMainThread();
// Alertable sleep of the calling thread.
void bSleep(uint32_t milliseconds);
