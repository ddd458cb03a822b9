#pragma once
// Writers of the scenery chunks: the scenery-section pack 0x80034100 (header, infos, instances,
// advertisement placements, culling tree, group-toggle references, precull bitmaps, instance links),
// the region's group toggles 0x34108, the scenery descriptors 0x8003410b and the scenery groups
// 0x34109. Run-time slots are written as zero. Each writes into the caller's chunk stream so the
// aligned payloads line up with the stream the reader loads.
#include "formats/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nrtools {

struct SceneryInfoDesc {
    std::array<uint32_t, 4> modelHashes{};
    float radius = 10.0f;
    uint32_t descriptorKey = 0;
};

struct SceneryInstanceDesc {
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {1, 1, 1};
    uint32_t flags = 0;
    int16_t precullGroup = -1;
    int16_t infoIndex = 0;
    float position[3] = {0, 0, 0};
    int32_t id = 0;
    float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    uint8_t viewMask = 0xff;
    uint8_t swaySize = 0;
    uint8_t swaySpeed = 0;
    int16_t textureOverrides[4] = {-1, -1, -1, -1};
};

struct SceneryTreeNodeDesc {
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    std::vector<int16_t> children; // -k: child node k; others: instance index (at most 10)
};

struct SceneryAdPlacementDesc {
    int32_t sectionNumber = 0;
    uint32_t element = 0;
    std::string name; // at most 31 characters
    // The ad element's box corners, reference axis and normal (x, y, z, w) and its world matrix
    // (rows; the last is its position).
    float boxMin[4] = {0, 0, 0, 0};
    float boxMax[4] = {0, 0, 0, 0};
    float reference[4] = {0, 0, 0, 0};
    float normal[4] = {0, 0, 0, 0};
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct SceneryPackDesc {
    int32_t sectionNumber = 0;
    std::vector<SceneryInfoDesc> infos;
    std::vector<SceneryInstanceDesc> instances;
    std::vector<SceneryAdPlacementDesc> ads;
    std::vector<SceneryTreeNodeDesc> tree;
    std::vector<std::pair<uint16_t, uint16_t>> toggleRefs; // {toggle index, instance index}
    std::vector<std::vector<uint8_t>> precullBitmaps;      // 512 bytes each
    std::vector<std::pair<uint32_t, uint32_t>> links;      // {instance index, info index}
};

struct SceneryToggleDesc {
    int16_t sectionNumber = 0;
    uint16_t instanceIndex = 0;
    uint16_t flags = 0;
};

struct SceneryDescriptorDesc {
    uint32_t key = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> modelHashes;
};

struct SceneryGroupDesc {
    std::string name; // key = bStringHash(name) unless key is given
    uint32_t key = 0;
    int16_t groupIndex = 0;
    uint8_t groupFlag = 0;
    int16_t ownSection = 0;
    std::vector<uint16_t> toggles;
};

// A small ready-made section for demo content and tests: perSide x perSide instances (at most
// 10 x 10) of one model placed on a square grid from (x0, y0) with the given spacing, standing at
// height z, a culling tree (a root over a leaf per row that holds an instance) and flags 0xc0
// (drawn in every view). With `keep`, only the grid points (x, y) it accepts get an instance.
SceneryPackDesc MakeSceneryGridPack(int32_t sectionNumber, uint32_t modelHash, float x0, float y0, float spacing,
                                    int perSide, float z = 0.0f,
                                    const std::function<bool(float x, float y)>& keep = {});

// The 96-byte instance record as the reader lays it over the bytes.
std::vector<uint8_t> SceneryInstanceRecord(const SceneryInstanceDesc& instance);

void WriteSceneryPack(ChunkWriter& out, const SceneryPackDesc& pack);
void WriteSceneryGroupToggles(ChunkWriter& out, const std::vector<SceneryToggleDesc>& toggles);
void WriteSceneryDescriptors(ChunkWriter& out, const std::vector<SceneryDescriptorDesc>& descriptors);
// One 0x34109 chunk of group records; `keyOf` hashes names (pass bStringHash).
void WriteSceneryGroups(ChunkWriter& out, const std::vector<SceneryGroupDesc>& groups, uint32_t (*keyOf)(const char*));
// The 24-byte barrier segment records of chunk 0x3414d (its loader belongs to the world zones).
std::vector<uint8_t> SceneryBarrierSegmentRecord(float x0, float y0, float x1, float y1, uint32_t groupKey);

} // namespace nrtools
