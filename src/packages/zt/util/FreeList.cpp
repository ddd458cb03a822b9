/*
 * Threads a list through the caller's own buffer: Init writes a link into the start of each block,
 * and Next merely reads it back.
 */
#include "packages/zt/util/FreeList.h"

#include <cstdint>
#include <cstring>

namespace zt::core::FreeList {

size_t Init(void** head, void* buffer, size_t bufferSize, size_t blockSize, size_t alignment)
{
    if (head == nullptr) {
        return 0;
    }
    *head = nullptr;
    if (alignment == 0) {
        alignment = 1;
    }
    if (blockSize < sizeof(void*)) {
        // With 8-byte pointers and alignment 12, a 4-byte block becomes (8 + 11) / 12 * 12 = 12
        // bytes.
        blockSize = (sizeof(void*) + alignment - 1) / alignment * alignment;
    }
    if (buffer == nullptr) {
        return 0;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t first = (start + alignment - 1) / alignment * alignment;
    const size_t shift = size_t(first - start);
    // Keeps the subtraction below from wrapping.
    if (shift >= bufferSize) {
        return 0;
    }
    // 64 bytes at 0x1003 with alignment 8 start at 0x1008, which leaves 59 bytes, or three 16-byte
    // blocks.
    const size_t count = (bufferSize - shift) / blockSize;
    if (count == 0) {
        return 0;
    }
    auto* base = reinterpret_cast<uint8_t*>(first);
    for (size_t i = 0; i < count; ++i) {
        void* next = (i + 1 < count) ? base + (i + 1) * blockSize : nullptr;
        std::memcpy(base + i * blockSize, &next, sizeof next); // blocks may be unaligned for a pointer
    }
    *head = base;
    return count;
}

void* Next(const void* block)
{
    void* next = nullptr;
    std::memcpy(&next, block, sizeof next);
    return next;
}

} // namespace zt::core::FreeList
