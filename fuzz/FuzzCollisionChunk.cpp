// Collision chunks on arbitrary bytes: every sub-chunk is either skipped or its packfile patched
// and its bounds tree registered; the registered trees are walked, then the chunk unloaded.
#include <cstdlib>
#include <cstring>

#include "FuzzChunkInput.h"
#include "game/physics/CollisionChunk.h"

namespace {

uint32_t Walk(const scgBounds* b, int depth)
{
    if (!b || depth > 300) {
        return 0;
    }
    uint32_t sum = b->fNameHash + uint32_t(b->pParentBounds != nullptr);
    for (int32_t i = 0; i < b->fChildren.size; ++i) {
        sum += Walk(b->fChildren.data[i], depth + 1);
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20)) {
        return 0;
    }
    const FuzzChunkInput input(kCollisionChunkId, data, size);
    bChunk* chunk = input.Chunk();
    LoadCollisionChunk(chunk);
    // Sub-chunk names are whatever the input holds; look the first words up.
    volatile uint32_t sink = 0;
    for (size_t at = 8; at + 4 <= size && at < 512; at += 4) {
        uint32_t hash;
        std::memcpy(&hash, input.Bytes() + at, 4);
        if (scgHeader* h = FindCollisionHeader(hash)) {
            sink = sink + Walk(h->fRoot, 0);
        }
    }
    UnloadCollisionChunk(chunk);
    return 0;
}
