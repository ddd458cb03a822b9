#pragma once
// A deterministic allocation churn shared by the heap benchmarks: a table of live blocks where
// each step frees the block in a pseudo-random slot or allocates one there. Sizes follow a game
// like mix: mostly small records, some buffers of a few kilobytes, rarely a large one.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace HeapChurn {

constexpr size_t kSlots = 4096;

inline uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline size_t PickSize(uint32_t& state)
{
    uint32_t r = NextRandom(state) % 100;
    if (r < 70)
        return 8 + NextRandom(state) % 249;      // 8..256
    if (r < 97)
        return 257 + NextRandom(state) % 3840;   // 257..4096
    return 4097 + NextRandom(state) % 61440;     // 4097..65536
}

// Runs `steps` operations with `alloc(size)` and `release(block)`, touching the first bytes of
// every block, and frees what is left. Returns a checksum so the work cannot be optimised away.
template <typename Alloc, typename Release>
uint64_t Run(Alloc&& alloc, Release&& release, size_t steps, uint32_t seed)
{
    void* slots[kSlots] = {};
    uint64_t checksum = 0;
    uint32_t state = seed;
    for (size_t i = 0; i < steps; ++i) {
        size_t slot = NextRandom(state) % kSlots;
        if (slots[slot]) {
            checksum += *static_cast<unsigned char*>(slots[slot]);
            release(slots[slot]);
            slots[slot] = nullptr;
        } else {
            size_t size = PickSize(state);
            void* p = alloc(size);
            if (p) {
                std::memset(p, static_cast<int>(i), size < 64 ? size : 64);
                slots[slot] = p;
            }
        }
    }
    for (void*& p : slots)
        if (p) {
            release(p);
            p = nullptr;
        }
    return checksum;
}

} // namespace HeapChurn
