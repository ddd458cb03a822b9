#pragma once
// Writer of PC solid chunks: a container whose body holds the solid's sub-chunks, in the order
// mesh header 0x134900, counted array 0x134F01 (optional), segment records 0x134902, index data
// 0x134903, then per segment its bone table 0x134022 (optional), vertex data 0x134901 and a
// segment-ready notification 0x134C02 (optional), and finally the skinning record 0x134C04
// (optional). Each sub-chunk's data starts at the alignment its reader expects (16, 32 or 128),
// counted from the start of the stream, which is loaded at a 128-byte aligned address. The layouts
// are those of the game's solid reader; no run-time pointer slot is filled (they stay 0).
#include <cstdint>
#include <optional>
#include <vector>

namespace nrtools {

// A packed 32-byte vertex from its values (fields truncated toward zero, held within range).
struct SolidVertex {
    float x = 0, y = 0, z = 0;   // within +-10
    bool damaged = false;        // damage mask 32767 when set
    float s = 0, t = 0;          // within +-32
    float nx = 0, ny = 0, nz = 0;
    float tx = 0, ty = 0, tz = 0;
};
void PackSolidVertex(uint8_t* out32, const SolidVertex& v);
std::vector<uint8_t> PackSolidVertices(const std::vector<SolidVertex>& vertices);

struct SolidSegmentDesc {
    uint32_t indexStart = 0, indexEnd = 0; // index counts (byte offsets with the relocation flag)
    uint16_t stride = 32;
    std::vector<uint8_t> vertices;         // the vertex data sub-chunk's payload
    std::optional<uint32_t> vertexBytes;   // the record's vertex size; default vertices.size()
    std::vector<uint8_t> bones;            // bone indices (at most 10 are meaningful)
    std::optional<uint8_t> boneCount;      // default bones.size()
    std::vector<uint32_t> boneTable;       // empty: no bone-table sub-chunk
    bool ready = false;                    // a segment-ready notification after its vertices
    std::vector<uint8_t> recordTail;       // record bytes from offset 48 on (at most 208): the solid
                                           // side's sampler indices, count, material index and keys
    uint32_t flags = 0;                    // the mesh flags word at +60 (bit 0: skinned), written over
                                           // the tail when not 0
};

struct SolidSkinningDesc {
    uint8_t block[16] = {};
    std::vector<uint32_t> wordsB;
    std::vector<uint32_t> wordsC0, wordsC1; // of equal length
    std::optional<uint16_t> countC;          // the header's count; default wordsC0.size()
};

struct SolidMeshDesc {
    uint32_t triangleCount0 = 0, triangleCount1 = 0;
    uint8_t relocationFlag = 0;
    std::optional<uint32_t> segmentCount;  // default segments.size()
    std::vector<uint16_t> indices;
    std::vector<SolidSegmentDesc> segments;
    std::optional<std::vector<uint32_t>> countedArray;
    std::optional<SolidSkinningDesc> skinning;
    // A padding chunk (0x55441122) of this many bytes (>= 12) right after the mesh header.
    uint32_t paddingChunkBytes = 0;
};

constexpr uint32_t kSolidContainerChunkId = 0x80134000;

// The whole container chunk, for a stream in which it starts at byte `streamOffset` (a multiple of 4).
std::vector<uint8_t> WriteSolidChunk(const SolidMeshDesc& mesh, uint32_t containerId = kSolidContainerChunkId,
                                     size_t streamOffset = 0);

} // namespace nrtools
