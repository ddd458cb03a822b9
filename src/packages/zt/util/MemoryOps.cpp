/*
 * The fills all go through MemFill32, which copies a prepared 32-byte chunk, while MemCopy hands
 * its work to memcpy.
 */
#include "packages/zt/util/MemoryOps.h"

#include <cstring>

namespace zt::core {

void* MemFill32(void* destination, uint32_t pattern, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(destination);
    uint8_t bytes[32];
    // Pattern 0x11223344 becomes 44 33 22 11 eight times over, so a fill of 70 bytes copies two
    // chunks and ends with 44 33 22 11 44 33.
    for (int i = 0; i < 32; ++i)
        bytes[i] = uint8_t(pattern >> (8 * (i & 3)));
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
        std::memcpy(p + i, bytes, 32);
    // The rest starts at a multiple of 32, so it keeps the pattern's byte order.
    std::memcpy(p + i, bytes, count - i);
    return p + count;
}

void* MemSet(void* destination, uint8_t value, size_t count)
{
    return MemFill32(destination, uint32_t(value) * 0x01010101u, count);
}

void* MemZero(void* destination, size_t count) { return MemFill32(destination, 0, count); }

void MemCopy(void* destination, const void* source, size_t count)
{
    // A zero count touches neither pointer.
    if (count)
        std::memcpy(destination, source, count);
}

} // namespace zt::core
