#pragma once
// The 16-bit reference counts of classes and collections. A count that reaches 0xFFFF stays there
// (the object is then kept for good) instead of wrapping to 0.
#include <cstdint>

namespace Attrib {

inline void SaturatingAddRef(uint16_t& count)
{
    if (count != 0xFFFF)
        ++count;
}

// True when this release dropped the last reference (the caller lists the object as garbage).
inline bool SaturatingRelease(uint16_t& count)
{
    if (count >= 2 && count != 0xFFFF) {
        --count;
        return false;
    }
    if (count == 1) {
        count = 0;
        return true;
    }
    return false;
}

} // namespace Attrib
