#pragma once
// The sound-event interface's library lock. `Init` makes the library ready; `Lock` and `Unlock`
// take and release its one recursive mutex, which the audio core can use as its own API lock so
// that both libraries are guarded by the same lock. The rest of the sound-event interface (data
// blocks, handles, instances) builds on these.
#include <cstdint>

namespace Dresk {

// Creates the mutex (free), empties the loaded-data list and marks the library initialised;
// returns 0. Calling it again only keeps the library initialised.
int Init();
// Waits without time-out for the library mutex; a thread that holds it may take it again.
// Returns 0.
int Lock();
// Releases the mutex once; returns 0.
int Unlock();

// True once Init has run.
bool IsInitialised();
// The calling thread's view of the mutex's recursion count (0 when it is free).
int32_t GetLockCount();

} // namespace Dresk
