#pragma once
// Writer of the solid chunk family 0x80134000: solid chunks 0x80134010 (the 256-byte solid record
// and its tables, then the PC platform mesh 0x80134100 of SolidChunkWriter), solid list chunks
// 0x80134001 (header record 0x134002, index 0x134003 sorted by hash, optional streaming entries
// 0x134004) and the resident bundle 0x80134000 of lists each followed by their solids. Every
// aligned payload starts at a 16-byte boundary counted from the start of the stream (loaded at a
// 128-byte aligned address); run-time pointer slots are written as 0.
#include "formats/SolidChunkWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nrtools {

struct SolidTextureDesc {
    uint32_t hash = 0;
    uint32_t reserved = 0;
};
struct SolidMorphDesc {
    uint32_t solidHash = 0;
    float weight = 1.0f; // the loader sets every weight to 0
};

struct SolidDesc {
    std::string name;                  // at most 51 characters are kept
    std::optional<uint32_t> hash;      // default bStringHash(name)
    uint16_t flags = 0;
    int16_t detailCount = 0;
    float detailSize = 0.0f;
    float boundsMin[3] = {}, boundsMax[3] = {};
    float pivot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<SolidTextureDesc> textures;
    std::optional<uint8_t> textureCount;       // the record's count; default textures.size()
    std::vector<uint32_t> lightMaterials;
    std::vector<std::vector<uint8_t>> markers; // 80 bytes each (first word: the key)
    std::vector<SolidMorphDesc> morphs;
    std::optional<std::vector<uint32_t>> offsets; // offset table over offsetData
    std::vector<uint8_t> offsetData;
    std::vector<uint8_t> smoothingSamples;     // 8 bytes each; with targets: a smoothing record
    std::vector<uint8_t> smoothingTargets;     // 12 bytes each
    bool withMesh = true;
    SolidMeshDesc mesh;                        // the platform mesh
};

// A mesh with `entries` segment records: each gets `samplerCount` samplers (texture-table index j,
// sampler key keys[j]) and material index `material` (255 = none), one triangle and 3 vertices.
SolidMeshDesc SolidMeshWithEntries(int entries, const std::vector<uint8_t>& textureIndex,
                                   const std::vector<uint32_t>& samplerKeys, const std::vector<uint32_t>& materialKeys,
                                   uint8_t material = 0);

// One solid chunk for a stream in which it starts at byte `streamOffset` (a multiple of 4).
std::vector<uint8_t> WriteSolid(const SolidDesc& solid, size_t streamOffset = 0);

struct SolidListDesc {
    std::string name = "list";
    std::vector<SolidDesc> solids;      // written after the list chunk in a bundle
    uint32_t residentOffset = 0, residentSize = 0;
    std::optional<int32_t> solidCount;  // the header's count; default solids.size()
};
// A list chunk (its index names the solids' hashes).
std::vector<uint8_t> WriteSolidList(const SolidListDesc& list, size_t streamOffset = 0);
// The bundle chunk 0x80134000 of the lists, each followed by its solids.
std::vector<uint8_t> WriteSolidBundle(const std::vector<SolidListDesc>& lists);

} // namespace nrtools
