#pragma once
// A deadline on the 32-bit millisecond clock of the peer session (rejoin windows, host-lost
// waits, polls): reached once the signed difference from the deadline is not negative, so it
// holds across the clock's wrap, and armed by its own flag, so every tick value (0 included) is
// a valid deadline.
#include <cstdint>

#include "packages/vorn/base/PlatformServices.h"

namespace Vorn {

class GmDeadline {
public:
    void Arm(uint32_t now, uint32_t delayMs)
    {
        m_at = now + delayMs;
        m_armed = 1;
    }
    void Disarm() { m_armed = 0; }
    bool Armed() const { return m_armed != 0; }
    uint32_t At() const { return m_at; }
    // False while unarmed.
    bool Reached(uint32_t now) const { return m_armed != 0 && TickReached(now, m_at); }

private:
    uint32_t m_at = 0;
    uint8_t m_armed = 0;
};

} // namespace Vorn
