// The prop placement chunk (0x34027) on arbitrary bytes: the input after the chunk header is the
// body; the section is loaded (its record and placements decoded and checked against the chunk),
// its placements read, and unloaded.
// fuzz least_cov: 190
#include <cstdlib>
#include <cstring>

#include "FuzzChunkInput.h"
#include "game/world/PropPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20))
        return 0;
    const FuzzChunkInput input(Props::kPropChunkId, data, size);
    bChunk* chunk = input.Chunk();
    Props::LoadPropSection(chunk);
    uint32_t sum = 0;
    for (const Props::Section* s : Props::LoadedSections())
        for (const Props::Placement& p : s->placements)
            sum += p.collisionKey + uint32_t(p.instance) + p.groupMask + p.flags;
    volatile uint32_t sink = sum;
    (void)sink;
    Props::UnloadPropSection(chunk);
    return 0;
}
