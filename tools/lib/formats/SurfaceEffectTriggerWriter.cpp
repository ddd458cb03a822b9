/*
 * Packs 96-byte trigger records back to back into one chunk, and runs the same writer over two
 * records and over none to produce the fuzz seeds.
 */
#include "formats/SurfaceEffectTriggerWriter.h"

#include "formats/ChunkWriter.h"

namespace nrtools {

void WriteSurfaceEffectTriggerChunk(ChunkWriter& out, const std::vector<SurfaceEffectTriggerRecord>& records)
{
    std::vector<uint8_t> payload;
    for (const SurfaceEffectTriggerRecord& r : records)
        payload.insert(payload.end(), r.begin(), r.end());
    out.AlignedChunk(0x5A2FD8E1, payload);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SurfaceEffectTriggerFuzzSeeds()
{
    SurfaceEffectTriggerRecord a{};
    // Values wrap at 256 (index 37 gives 259, stored as 3), yet no byte repeats within the 96.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i * 7);
    ChunkWriter two;
    WriteSurfaceEffectTriggerChunk(two, {a, a});
    ChunkWriter none;
    WriteSurfaceEffectTriggerChunk(none, {});
    return {{"surface_triggers_two", two.Take()}, {"surface_triggers_empty", none.Take()}};
}

} // namespace nrtools
