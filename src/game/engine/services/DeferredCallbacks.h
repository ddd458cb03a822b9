#pragma once
// Deferred callbacks: work queued to run on a later service of the file queue. Two lists, the
// current (at most 96 entries) and the next (at most 75); a callback added with the next flag while
// the current list is being serviced waits for the following service. Both run in insertion order.
// Main thread only.
#include <cstdint>

namespace Engine {
using DeferredCallback = void (*)(void* argument);
}

constexpr uint32_t kDeferredCurrentCapacity = 96;
constexpr uint32_t kDeferredNextCapacity = 75;

// Appends (function, argument) to the next list when `next` is set and the current list is being
// serviced, otherwise to the current list. A full list refuses the callback: false, with a
// diagnostic, and the callback is not called (a null function is refused the same way).
bool AddDeferredCallback(Engine::DeferredCallback function, void* argument, bool next);
// Runs the current list (including what is added to it meanwhile) and empties it; the next list
// then becomes the current one. A call from inside a running callback does nothing.
void RunDeferredCallbacks();
// True when neither list holds a callback.
bool NoQueuedWorkPending();
// Drops both lists without running them.
void ClearDeferredCallbacks();
// Entries waiting in each list; for tests.
uint32_t DeferredCurrentCount();
uint32_t DeferredNextCount();
