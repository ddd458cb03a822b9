#pragma once
// Writer of the particle chunks: 0x3BB00, stored effects (a 16-byte head with the count at byte 12,
// then 160-byte records {u32 effect key, u32 flags, 8 zero bytes, 4 x 4 float matrix, zeros}), and
// 0x3BC00, world emitter placements (a 16-byte head with the count at byte 8, then records of
// 80 + 48 x n bytes: u32 effect key, u32 word, i16 kind, u16 n, u32 0 (the run-time live-effect
// word, never written), 4 x 4 float matrix whose last row is the position, n 48-byte instance
// records {f32 position[3], f32 radius, u32 flags, 28 zero bytes}). Payloads start at the first
// 16-byte boundary of the chunk body, counted from the start of the stream.
#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct ParticleEffectRecordDesc {
    uint32_t effectKey = 0;
    uint32_t flags = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ParticlePlacementInstanceDesc {
    float position[3] = {};
    float radius = 1.0f;
    uint32_t flags = 0;
};

struct ParticlePlacementDesc {
    uint32_t effectKey = 0;
    uint32_t word = 0;
    int16_t kind = 1; // 0 none, 2600 created at load
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<ParticlePlacementInstanceDesc> instances;
};

// The payloads (from the 16-byte head on).
std::vector<uint8_t> ParticleEffectPayload(const std::vector<ParticleEffectRecordDesc>& effects);
std::vector<uint8_t> ParticlePlacementPayload(const std::vector<ParticlePlacementDesc>& placements);
// Append the chunk to a stream.
void WriteParticleEffectChunk(ChunkWriter& out, const std::vector<ParticleEffectRecordDesc>& effects);
void WriteParticlePlacementChunk(ChunkWriter& out, const std::vector<ParticlePlacementDesc>& placements);

} // namespace nrtools
