#pragma once
// Writer of world light packs: the container 0x80135000 (header 0x00135001 with version 4, the
// 48-byte lights 0x00135002 and the light grid 0x00135003) and the second pack 0x80135100
// (header 0x00135101 of kind 3, equal records 0x00135102). Each nested payload starts at a
// 16-byte boundary counted from the start of the stream. No address or list head is written:
// those words stay 0.
#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct LightPackLight {
    uint8_t enabled = 1;
    uint8_t kind = 2;     // 0 ambient/colour, 2 point, 3 and 5 spot
    uint8_t subKind = 0;
    uint8_t r = 255, g = 255, b = 255;
    float x = 0, y = 0, z = 0;
    float outerRadius = 10.0f;
    float dx = 0, dy = 0, dz = -1;
    float intensity = 1.0f;
    float innerRadius = 0.0f;
    float coneAngle = 0.0f;
};

struct LightPackGrid {
    float minX = 0, minY = 0, cellWidth = 1, cellHeight = 1;
    uint32_t cellsX = 0, cellsY = 0;
    // Per cell (row-major, x fastest) the light indices it lists.
    std::vector<std::vector<uint16_t>> cells;
};

struct LightPackDesc {
    uint16_t version = 4;
    int32_t section = 0;
    std::vector<LightPackLight> lights;
    bool withGrid = true;
    LightPackGrid grid;  // cellsX = 0: one cell over the lights' bounds listing every light
};

// Appends the pack to `out` (the stream may hold other chunks before it).
void WriteLightPack(ChunkWriter& out, const LightPackDesc& pack);
std::vector<uint8_t> LightPackChunk(const LightPackDesc& pack);

struct LightPack2Desc {
    uint32_t kind = 3;
    int32_t section = 0;
    uint32_t recordSize = 16;
    std::vector<std::vector<uint8_t>> records;  // each recordSize bytes (shorter ones are zero-filled)
};
void WriteLightPack2(ChunkWriter& out, const LightPack2Desc& pack);
std::vector<uint8_t> LightPack2Chunk(const LightPack2Desc& pack);

// The 48 bytes of one light.
std::vector<uint8_t> LightPackLightBytes(const LightPackLight& light);

} // namespace nrtools
