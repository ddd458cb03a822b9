#pragma once
// Merged solids: to cut draw calls, the world renderer merges many small solids of one group into
// one merged solid. Segments that share a material are concatenated into one vertex block and one
// index range per merged segment; each source solid is tagged inside the merged vertices (the low
// byte of the word at byte 12 of every vertex: 17 x its position in the merged segment's tag list
// of up to 16 solids) so that the shader can tell the instances apart. The merge keeps per-solid
// and per-segment records of where each source went and hands the vertex data to the buffer
// manager. Game thread (device blocks through deferred commands; the tag job on the job manager).
//
// Only segments whose texture byte is not 255 and whose stride is 32 are merged; the others are
// counted and skipped. A merge that would need more than 128 merged segments, or a merged segment
// of more than 65,536 vertices (16-bit indices), is refused: nothing is merged.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kMergeMaxSegments = 128;
constexpr uint32_t kMergeMaxTags = 16;
constexpr uint32_t kMergeStride = 32;
constexpr uint8_t kMergeNoTexture = 255;
constexpr uint32_t kMergeDefaultLightMaterial = 0x66994F4A;
constexpr uint32_t kMergeMaxLightMaterials = 4;
constexpr uint32_t kMergeBasePriority = 25000;
constexpr uint32_t kMergeSegmentFlags = 0x1001;
constexpr uint32_t kMergeHeadlightFlag = 0x40000000;
constexpr uint32_t kMergeHeliBladeFlag = 0x10000;

// A light-material entry (12 bytes) and a texture entry (8 bytes) of a solid's tables.
struct MergeLightMaterial {
    uint32_t key = 0;
    uint32_t values[2] = {};
    bool operator==(const MergeLightMaterial& o) const
    {
        return key == o.key && values[0] == o.values[0] && values[1] == o.values[1];
    }
};
struct MergeTexture {
    uint32_t key = 0;
    uint32_t info = 0;
};

// The 100-byte material record two segments must share to merge.
struct MergeMaterialRecord {
    uint32_t key = 0;
    char name[10] = {};
    uint32_t arrayA[10] = {};
    uint32_t arrayB[10] = {};
    uint16_t boneCount = 0;
    uint16_t texture = 0; // index in the merged texture table
    bool operator==(const MergeMaterialRecord& o) const;
};

// One segment of a source solid.
struct MergeSourceSegment {
    uint8_t textureByte = kMergeNoTexture;   // index in the solid's texture table; 255 not mergeable
    uint16_t strideWord = 0;                 // low 15 bits: stride
    uint8_t lightMaterialCount = 0;
    uint8_t lightMaterials[kMergeMaxLightMaterials] = {}; // indices in the solid's light-material table
    uint32_t materialKey = 0;
    char name[10] = {};
    uint32_t arrayA[10] = {};
    uint32_t arrayB[10] = {};
    uint16_t boneCount = 0;
    uint8_t* vertices = nullptr;             // vertexCount x stride bytes (tagged by the merge)
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    // Written by the merge: the merged segment number (-1 when skipped).
    int32_t mergedSegment = -1;

    uint32_t Stride() const { return strideWord & 0x7FFFu; }
};

// One source solid: its segments, tables and the material names its model uses.
struct MergeSourceSolid {
    bool hasMesh = true;
    uint32_t triangleCount = 0;
    uint32_t indexCount = 0;
    std::vector<MergeSourceSegment> segments;
    std::vector<MergeLightMaterial> lightMaterials;
    std::vector<MergeTexture> textures;
    std::vector<uint32_t> materialNameKeys; // bStringHash of the model's material names
    // Written by the merge.
    bool usedByMerge = false;
};

struct MergedSegment {
    MergeMaterialRecord material;
    uint32_t indexStart = 0;     // first index in the merged index data
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;    // rounded up to even after each contribution
    uint32_t vertexBase = 0;     // running sum over the merged segments before this one
    uint32_t contributing = 0;
    uint32_t priority = 0;       // 25,000 - index count / 3
    uint32_t flags = 0;
    uint8_t tags[kMergeMaxTags] = {};
    uint32_t tagCount = 0;
    uint32_t tagValues[kMergeMaxTags] = {}; // the solid tags in list order
    std::vector<uint8_t> vertices; // "MergedVB": 32 x vertex count bytes
    int32_t vertexKey = -1, vertexOffset = -1;
    uint32_t vertexCursor = 0, indexCursor = 0;
    bool opened = false;
};

// Where one source segment went (skipped segments keep a zero entry).
struct MeshMergeInfo {
    uint8_t* mergedVertices = nullptr;
    const int32_t* vertexKey = nullptr;
    uint16_t* mergedIndices = nullptr;
    uint32_t vertexCount = 0;
    uint16_t indexCount = 0;
    const int32_t* vertexOffset = nullptr;
    uint32_t baseVertex = 0;
};
struct SolidMergeInfo {
    MeshMergeInfo* first = nullptr;
    uint32_t segmentCount = 0;
};

// The merged solid's own record (the caller's solid).
struct MergedSolidHeader {
    uint8_t type = 25;
    uint8_t flag = 1;
    uint32_t nameHash = 0;
    uint16_t triangleCount = 0;
    uint16_t indexCount = 0;
    uint32_t solidCount = 0;
    std::vector<MergeLightMaterial> lightMaterials; // "MergedLightMatEntryTable"
    std::vector<MergeTexture> textures;             // "MergedTextureEntryTable"
    bVector3 boundsMin{1e30f, 1e30f, 1e30f};
    bVector3 boundsMax{-1e30f, -1e30f, -1e30f};
    bMatrix4 matrix{};
    std::string name;
};

// One entry of the tag job's input.
struct MergeVertexJobEntry {
    uint8_t* merged = nullptr;
    uint32_t vertexCount = 0;
    uint32_t tag = 0;
    uint8_t* source = nullptr;
};

struct MergedMesh {
    uint16_t type = 48;
    uint8_t flags[3] = {1, 0, 1};
    std::vector<MergedSegment> segments;  // "MergedMeshEntry"
    std::vector<uint16_t> indices;         // "MergedIB": 3 x total triangles
    int32_t indexKey = -1, indexOffset = -1;
    std::vector<uint32_t> materialKeys;    // "MaterialNameHashTable"
    std::vector<SolidMergeInfo> solidInfo; // "SolidMergeInfo"
    std::vector<MeshMergeInfo> meshInfo;   // "MeshMergeInfo"
    std::vector<MergeVertexJobEntry> jobEntries; // "InitMergeVertsMeshEntries"
    uint32_t callerValue = 0;
    std::atomic<int32_t> pending{0};
};

// Writes the tag into the low byte of the word at byte 12 of every vertex of every entry, in the
// merged and the source copy (the "InitMergedVerticesJob" body).
void InitMergedVertices(const MergeVertexJobEntry* entries, uint32_t count);

// Merges `count` solids with their tag values into `merged` (header) and a new mesh (`*out`);
// returns the per-solid table (inside the mesh), or null when nothing could be merged (then
// `*out` is null too).
const SolidMergeInfo* MergeSolids(const char* name, MergedSolidHeader* merged, MergeSourceSolid* solids,
                                  const uint32_t* tags, uint32_t count, uint32_t callerValue,
                                  std::unique_ptr<MergedMesh>* out);
// Waits for the render thread's frame, then gives the vertex and index blocks back (as release
// commands when not on the render thread) and frees the mesh.
void ReleaseMergedSolid(std::unique_ptr<MergedMesh>* mesh);

struct MergeStats {
    uint32_t merges = 0;
    uint32_t refused = 0;
    uint32_t segmentsSkipped = 0;
};
MergeStats eGetMergeStats();
