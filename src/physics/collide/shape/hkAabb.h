#pragma once
// Axis-aligned boxes: the float box of the shapes and the 32-bit quantised box that bodies cache
// and the broadphase takes on the world step's path.
#include <cstdint>

#include "physics/base/math/hkVector4.h"

class alignas(16) hkAabb {
public:
    hkVector4 m_min;
    hkVector4 m_max;

    // Every component of min at +3.40282e38 and of max at its negative, so any widening wins.
    void setEmpty();
    // Component-wise union on all four components.
    void includeAabb(const hkAabb& other);
    bool overlaps(const hkAabb& other) const;
};

// The float whose bit pattern is 0x7f7fffee: the starting bound of box unions.
float hkAabbMaxStart();

struct alignas(16) hkAabbUint32 {
    uint32_t m_min[3];
    uint8_t m_expansionMin[3];
    uint8_t m_expansionShift;
    uint32_t m_max[3];
    uint8_t m_expansionMax[3];
    uint8_t m_sortIndex;
};

static_assert(sizeof(hkAabb) == 32 && sizeof(hkAabbUint32) == 32, "boxes are 32-byte records");
