/*
 * Builds each particle payload completely in memory, then passes it to the ChunkWriter as one
 * aligned chunk. Records are written field by field and then grown with zeros to a fixed size
 * measured from their own start, so a reader can step through them by size and count.
 */
#include "formats/ParticleChunkWriter.h"

#include "formats/ChunkWriter.h"

#include <cstring>

namespace nrtools {
namespace {


void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutFloats(std::vector<uint8_t>& out, const float* f, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t v;
        // Copies the bit pattern instead of converting the value: 1.0f goes out as 00 00 80 3F.
        std::memcpy(&v, &f[i], 4);
        PutU32(out, v);
    }
}

} // namespace

std::vector<uint8_t> ParticleEffectPayload(const std::vector<ParticleEffectRecordDesc>& effects)
{
    std::vector<uint8_t> out(12, 0);
    PutU32(out, uint32_t(effects.size()));
    for (const ParticleEffectRecordDesc& e : effects) {
        const size_t start = out.size();
        PutU32(out, e.effectKey);
        PutU32(out, e.flags);
        out.resize(out.size() + 8, 0);
        PutFloats(out, e.matrix, 16);
        // The fields above take 80 bytes (4 + 4 + 8 + 64), so this adds 80 zeros.
        out.resize(start + 160, 0);
    }
    return out;
}

std::vector<uint8_t> ParticlePlacementPayload(const std::vector<ParticlePlacementDesc>& placements)
{
    std::vector<uint8_t> out(8, 0);
    PutU32(out, uint32_t(placements.size()));
    PutU32(out, 0);
    for (const ParticlePlacementDesc& p : placements) {
        PutU32(out, p.effectKey);
        PutU32(out, p.word);
        // The cast keeps the bits of a negative kind: -1 is stored as FF FF.
        PutU16(out, uint16_t(p.kind));
        PutU16(out, uint16_t(p.instances.size()));
        PutU32(out, 0); // the live-effect word is run-time state
        PutFloats(out, p.matrix, 16);
        for (const ParticlePlacementInstanceDesc& i : p.instances) {
            const size_t start = out.size();
            PutFloats(out, i.position, 3);
            PutFloats(out, &i.radius, 1);
            PutU32(out, i.flags);
            // Pads the 20 bytes just written to 48; a placement with two instances thus takes 80 +
            // 2 x 48 = 176 bytes.
            out.resize(start + 48, 0);
        }
    }
    return out;
}

void WriteParticleEffectChunk(ChunkWriter& out, const std::vector<ParticleEffectRecordDesc>& effects)
{
    out.AlignedChunk(0x3BB00, ParticleEffectPayload(effects));
}

void WriteParticlePlacementChunk(ChunkWriter& out, const std::vector<ParticlePlacementDesc>& placements)
{
    out.AlignedChunk(0x3BC00, ParticlePlacementPayload(placements));
}

} // namespace nrtools
