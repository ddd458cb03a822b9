#pragma once
// Writers of the world simulation's in-place chunks: the world grid chunk (0x3B802: `Arti` with the
// cell records in `CGcn`), the grid description and section entries of the road pack's `CDat`
// group (`CGrd`, `cl` + n), and the world collision pack (0x3B801: `Arti` with the 68-byte
// collision instances in `ci`, the 52-byte `si` records and the physics packfiles `hk` + n).
// Both chunks open with the 16-byte payload header {data size, key, flags 0, mark 0}.
#include "formats/GroupWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct GridCellSpec {
    uint16_t globalCell = 0;
    int16_t section = 0;
    std::array<uint8_t, 3> otherLists{0, 0, 0}; // item counts of lists 0-2 (written as zeros)
    std::vector<uint16_t> segments;             // list 3: road segment indexes
};

struct GridSection {
    uint16_t key = 0;
    uint16_t firstRow = 0;
    uint16_t firstColumn = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
};

struct GridDescription {
    float origin[4] = {0, 0, 0, 0};
    float cellSize = 1;
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<GridSection> sections; // entry n is item "cl" + n
};

// The packed cell records, in order.
std::vector<uint8_t> WriteCellRecords(const std::vector<GridCellSpec>& cells);
// The `CDat` group with `CGrd` and the section entries (a road pack writer adds its own items).
GroupNode GridDescriptionGroup(const GridDescription& description);
// The payload of an in-place world chunk: the 16-byte header, then the tree.
std::vector<uint8_t> WorldChunkPayload(uint32_t key, const GroupNode& root);
// The grid chunk of a section: root group `Arti` holding `CGcn`.
void WriteWorldGridChunk(ChunkWriter& out, uint16_t sectionKey, const std::vector<GridCellSpec>& cells);

struct CollisionInstanceSpec {
    float xAxis[3] = {1, 0, 0};
    float zAxis[3] = {0, 0, 1};
    float translation[3] = {0, 0, 0};
    uint8_t flags = 0;         // bit 0 or 1: the y axis is z x x, else (0, 1, 0)
    uint16_t group = 0;
    uint16_t packfile = 0;     // 0xFFFF selects the item "hk  "
};

struct CollisionPackfileSpec {
    uint16_t number = 0;       // item 0x686B0000 + number (0x2020 for "hk  ")
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> WriteCollisionInstances(const std::vector<CollisionInstanceSpec>& instances);
// The pack's tree: root group `Arti` with `ci`, `si` (siCount zeroed records) and the packfiles.
GroupNode CollisionPackGroup(const std::vector<CollisionInstanceSpec>& instances,
                             const std::vector<CollisionPackfileSpec>& packfiles, uint32_t siCount = 0);
void WriteWorldCollisionPack(ChunkWriter& out, uint32_t section, const std::vector<CollisionInstanceSpec>& instances,
                             const std::vector<CollisionPackfileSpec>& packfiles, uint32_t siCount = 0);

// Seeds of the world chunk fuzz target: a selector byte (odd: grid chunk, even: collision pack)
// followed by the chunk.
std::vector<std::pair<std::string, std::vector<uint8_t>>> WorldChunkFuzzSeeds();

} // namespace nrtools
