#pragma once
// The particle chunks: 0x3BB00 (effects stored with the content: a count at payload byte 12 and
// 160-byte records from byte 16) and 0x3BC00 (world emitter placements: a count at payload byte 8
// and records of 80 + 48 x n bytes from byte 16; n is the u16 at record byte 10). Payloads start
// at the chunk body rounded up to 16 bytes. Records are decoded into native placements; the live
// effect word at record byte 12 is run-time state and is never read from the chunk. Every count
// and record size is checked against the chunk; a bad chunk is refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class bChunk;
struct AcidPlacement;

constexpr uint32_t kParticleEffectChunk = 0x3BB00;
constexpr uint32_t kParticlePlacementChunk = 0x3BC00;
constexpr uint32_t kParticleEffectRecordSize = 160;
constexpr uint32_t kPlacementRecordSize = 80;
constexpr uint32_t kPlacementChildSize = 48;
constexpr int16_t kPlacementCreatedAtLoad = 2600;

// The 160-byte stored effect of chunk 0x3BB00 as far as the loader reads it.
struct StoredEffect {
    uint32_t effectKey = 0;
    uint32_t flags = 0;
    float matrix[16] = {};
};

// Decoders: true with the records filled, or false with *error set.
bool DecodeParticleEffectChunk(const uint8_t* payload, size_t size, std::vector<StoredEffect>* out, std::string* error);
bool DecodePlacementChunk(const uint8_t* payload, size_t size, std::vector<AcidPlacement>* out, std::string* error);

// Chunk loader and unloader for both ids: 1 when the id is handled, else 0.
int LoadParticleChunk(bChunk* chunk);
int UnloadParticleChunk(bChunk* chunk);
void eRegisterParticleChunkLoaders();

struct ParticleChunkStats {
    uint32_t loaded = 0, refused = 0, unloaded = 0, placements = 0;
};
ParticleChunkStats eGetParticleChunkStats();
void eResetParticleChunksForTests();
