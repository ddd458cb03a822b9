#pragma once
// Writer of the surface-effect trigger chunk ("BCHUNK_SURFACE_EFFECT_TRIGGER", 0x5A2FD8E1): the
// 96-byte records back to back from the first 16-byte boundary of the body.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class ChunkWriter;

using SurfaceEffectTriggerRecord = std::array<uint8_t, 96>;

void WriteSurfaceEffectTriggerChunk(ChunkWriter& out, const std::vector<SurfaceEffectTriggerRecord>& records);

// Seeds of the fuzz target: whole chunk streams.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SurfaceEffectTriggerFuzzSeeds();

} // namespace nrtools
