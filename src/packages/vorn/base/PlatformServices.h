#pragma once
// The platform-services object: the library's clock, sleep and its global recursive lock
// ("TessarGlobalCrit"). One static object for the whole process; its lock exists from static
// initialisation until process exit.
#include <cstdint>

namespace Vorn {

class PlatformServices {
public:
    virtual ~PlatformServices();
    virtual void Sleep(uint32_t milliseconds);
    // The 32-bit millisecond tick (the host clock's, injectable in tests). It wraps: time-outs
    // subtract and compare as unsigned.
    virtual uint32_t Now();
    virtual void Lock();
    // True when the lock was taken (free, or already held by the caller).
    virtual bool TryLock();
    virtual void Unlock();
};

PlatformServices* GetTimer();

// Whether `now` has reached `deadline` (a signed 32-bit difference, so the tick's wrap is harmless
// for spans under 24 days).
inline bool TickReached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

} // namespace Vorn
