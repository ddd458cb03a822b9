#pragma once
// What the physics benchmarks share: the thread memory every SDK allocation needs, installed
// once for the program, and a deterministic generator so every run works on the same data.
#include <cstdint>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"

namespace physics_bench {

inline hkFreeListMemory& sharedMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    return memory;
}

// The calling thread's thread memory with a 4 MB stack area, installed on the first call.
inline void ensureThreadMemory()
{
    static bool done = false;
    if (done) {
        return;
    }
    static hkThreadMemory memory(&sharedMemory(), 16);
    static std::vector<char> stack(4 << 20);
    hkThreadMemory::replaceInstance(&memory);
    memory.setStackArea(stack.data(), int(stack.size()));
    done = true;
}

// xorshift32: raw bits, a float in [0, 1), or a float in [lo, hi).
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    uint32_t bits()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float next() { return float(bits() & 0xFFFFFF) / float(0x1000000); }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

} // namespace physics_bench
