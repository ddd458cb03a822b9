#pragma once

#include <cstdint>
#include <cstring>

namespace nrtools {

// A float's bits as a vault node stores them.
inline uint32_t DemoFloatBits(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    return u;
}

// Node flags of the demo's vault records: a value kept in the node itself, and a plain definition.
constexpr uint8_t kDemoInlineNode = 0x40;
constexpr uint8_t kDemoDefNode = 0x00;

} // namespace nrtools
