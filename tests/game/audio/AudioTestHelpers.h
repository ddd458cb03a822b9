#pragma once
// Small pieces the sound tests share: a core allocator over malloc (for the sound-event and music
// libraries) and a mixer block of one node whose output words a test sets by slot.
#include "game/audio/objects/DMixIO.h"
#include "packages/qv/CoreAllocator.h"

#include <cstdint>
#include <cstdlib>

namespace audiotest {

class MallocCoreAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char*, unsigned, unsigned, unsigned) override { return std::malloc(size ? size : 1); }
    void* Alloc(size_t size, const char*, unsigned) override { return std::malloc(size ? size : 1); }
    void Free(void* block, size_t) override { std::free(block); }
};

// One node's mixer inputs and outputs; output slots are 16-bit halves of the 32-bit words.
struct MixBlock {
    MixBlock()
    {
        io.input = in;
        io.output = out;
    }
    void SetOutput(int slot, uint16_t value)
    {
        uint32_t& w = out[slot / 2];
        w = (slot & 1) ? ((w & 0xFFFFu) | (uint32_t(value) << 16)) : ((w & 0xFFFF0000u) | value);
    }
    Tabrel::DMixIO io;
    int32_t in[16] = {};
    uint32_t out[16] = {};
};

} // namespace audiotest
