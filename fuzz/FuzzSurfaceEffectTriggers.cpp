// The surface-effect trigger chunk (0x5A2FD8E1) on arbitrary bytes: the input after the chunk
// header is the body; the table is loaded, every record it counts is read, and unloaded.
// fuzz least_cov: 20
#include <cstdlib>
#include <cstring>

#include "FuzzChunkInput.h"
#include "game/world/DynamicSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20))
        return 0;
    const FuzzChunkInput input(SurfaceEffectTriggers::kChunkId, data, size);
    bChunk* chunk = input.Chunk();
    SurfaceEffectTriggers::Load(chunk);
    uint32_t sum = 0;
    if (const uint8_t* table = SurfaceEffectTriggers::Table())
        for (uint32_t i = 0; i < SurfaceEffectTriggers::Count() * SurfaceEffectTriggers::kRecordSize; ++i)
            sum += table[i];
    volatile uint32_t sink = sum;
    (void)sink;
    SurfaceEffectTriggers::Unload(chunk);
    return 0;
}
