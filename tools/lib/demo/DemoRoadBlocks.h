#pragma once
// The demo's road-block layouts, written into the global vault "db": the attribute class with key
// 0x05D25ECA holds the collections "road_block_collection" (blocks of cars and sawhorses) and
// "road_block_spikes_collection" (blocks that lay spike strips), each one array 0x87EF23DD of
// 112-byte layouts {road width needed, police cars used, minimum heat, maximum heat, six pieces
// of {type, x across the road, z along it, heading in degrees}}. Pieces of type 0 end the list; a
// layout whose first piece is of type 0 ends the array. Tests write their own layouts with the
// same writer.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr uint32_t kDemoRoadBlockClassKey = 0x05D25ECAu;
constexpr uint32_t kDemoRoadBlockLayoutsKey = 0x87EF23DDu;
constexpr const char* kDemoRoadBlockLayoutType = "RoadBlockLayout"; // 112 bytes
constexpr uint32_t kDemoRoadBlockLayoutSize = 112;
constexpr const char* kDemoRoadBlocks = "road_block_collection";
constexpr const char* kDemoRoadBlocksSpikes = "road_block_spikes_collection";

struct DemoRoadBlockPiece {
    int32_t type = 0; // 0 end, 1 police car, 2 sawhorse, 3 spike strip
    float x = 0.0f, z = 0.0f, heading = 0.0f;
};

struct DemoRoadBlockLayout {
    float width = 0.0f;
    int32_t cars = 0;
    float minHeat = 0.0f, maxHeat = 0.0f;
    std::vector<DemoRoadBlockPiece> pieces; // at most six are written
};

struct DemoRoadBlockCollection {
    std::string name;
    std::vector<DemoRoadBlockLayout> layouts;
};

// The type the layout arrays use, for the database's type table.
std::vector<std::pair<std::string, uint32_t>> DemoRoadBlockTypes();
// The demo's two collections.
const std::vector<DemoRoadBlockCollection>& DemoRoadBlockCollections();
// The 112 bytes of a layout as the array stores them (pieces past the sixth are dropped).
std::vector<uint8_t> DemoRoadBlockLayoutBytes(const DemoRoadBlockLayout& layout);
// What AddDemoRoadBlocks adds with the demo's collections: one class, two collections.
constexpr uint32_t kDemoRoadBlockClasses = 1;
constexpr uint32_t kDemoRoadBlockCollections = 2;
// The layout class with `collections`.
void AddDemoRoadBlocks(VaultWriter& w, const std::vector<DemoRoadBlockCollection>& collections = DemoRoadBlockCollections());

} // namespace nrtools
