/*
 * Builds the payloads of the world grid and collision chunks in layers: records are packed into
 * bytes, the bytes become items of a GroupNode tree, and WorldChunkPayload serialises the tree
 * behind its header before the ChunkWriter aligns it. The grid description stops at the GroupNode,
 * which is returned for the caller to extend. The fuzz seeds run the same public writers on small
 * inputs, so they follow a change of layout.
 */
#include "formats/WorldChunkWriter.h"

#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"

#include <cstring>

namespace nrtools {
namespace {

void PutLE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

constexpr uint32_t kArti = 0x41727469;
constexpr uint32_t kCGcn = 0x4347636E;
constexpr uint32_t kCDat = 0x43446174;
constexpr uint32_t kCGrd = 0x43477264;

} // namespace

// A record is a 20-byte head, the zeroed items of lists 0 to 2, then four bytes per segment. The
// cell {5, 3, {1, 0, 2}, {1, 2}} takes 20 + 12 + 8 = 40 bytes. The segment count is a single byte,
// so a cell can declare at most 255 segments.
std::vector<uint8_t> WriteCellRecords(const std::vector<GridCellSpec>& cells)
{
    std::vector<uint8_t> out;
    for (const GridCellSpec& c : cells) {
        PutLE32(out, 0);
        PutLE16(out, c.globalCell);
        PutLE16(out, uint16_t(c.section));
        const uint32_t before = uint32_t(c.otherLists[0]) + c.otherLists[1] + c.otherLists[2];
        for (uint8_t n : c.otherLists)
            out.push_back(n);
        out.push_back(uint8_t(c.segments.size()));
        out.insert(out.end(), 6, 0);
        // The distance in bytes from the end of the head to list 3. Counts of 1, 0 and 2 give 4 x
        // 3 = 12; the largest possible value, 4 x 765 = 3060, fits the 16 bits.
        PutLE16(out, uint16_t(4 * before));
        out.insert(out.end(), 4 * before, 0);
        for (uint16_t s : c.segments) {
            PutLE16(out, s);
            PutLE16(out, 0);
        }
    }
    return out;
}

GroupNode GridDescriptionGroup(const GridDescription& description)
{
    GroupNode cdat;
    cdat.id = kCDat;
    GroupItem grd;
    grd.id = kCGrd;
    grd.word = 1;
    for (float f : description.origin)
        PutLEFloat(grd.payload, f);
    PutLEFloat(grd.payload, description.cellSize);
    PutLE32(grd.payload, 0);
    PutLE32(grd.payload, description.rows);
    PutLE32(grd.payload, description.columns);
    cdat.items.push_back(grd);
    // The position in the vector becomes the low half of the id, so reordering the sections
    // renames their items: index 2 gives 0x636C0002.
    for (size_t n = 0; n < description.sections.size(); ++n) {
        const GridSection& s = description.sections[n];
        GroupItem entry;
        entry.id = 0x636C0000u + uint32_t(n & 0xFFFF);
        entry.flags = 1; // counted in the tag family "cl  "
        entry.word = 1;
        // Columns come before rows here, the reverse of the grid record above.
        for (uint16_t v : {s.key, s.firstRow, s.firstColumn, s.columns, s.rows})
            PutLE16(entry.payload, v);
        cdat.items.push_back(entry);
    }
    return cdat;
}

std::vector<uint8_t> WorldChunkPayload(uint32_t key, const GroupNode& root)
{
    const std::vector<uint8_t> tree = WriteGroup(root);
    std::vector<uint8_t> payload;
    // The size covers the tree alone: a tree of 100 bytes writes 100 and gives a payload of 116.
    PutLE32(payload, uint32_t(tree.size()));
    PutLE32(payload, key);
    PutLE32(payload, 0);
    PutLE32(payload, 0);
    payload.insert(payload.end(), tree.begin(), tree.end());
    return payload;
}

void WriteWorldGridChunk(ChunkWriter& out, uint16_t sectionKey, const std::vector<GridCellSpec>& cells)
{
    GroupNode arti;
    arti.id = kArti;
    GroupItem records;
    records.id = kCGcn;
    // The records vary in length, so the cell count is stored here and can't be had by dividing
    // the payload size.
    records.word = uint32_t(cells.size());
    records.payload = WriteCellRecords(cells);
    arti.items.push_back(records);
    out.AlignedChunk(0x0003B802, WorldChunkPayload(sectionKey, arti));
}

// Each instance takes 68 bytes: x axis at 0, flags at 18, group at 24, packfile at 26, z axis at
// 36, translation at 52. The y axis is not stored; the flags tell how it is formed.
std::vector<uint8_t> WriteCollisionInstances(const std::vector<CollisionInstanceSpec>& instances)
{
    std::vector<uint8_t> out;
    for (const CollisionInstanceSpec& c : instances) {
        for (float f : c.xAxis)
            PutLEFloat(out, f);
        out.insert(out.end(), 6, 0);
        out.push_back(c.flags);
        out.insert(out.end(), 5, 0);
        PutLE16(out, c.group);
        PutLE16(out, c.packfile);
        PutLE32(out, 0);
        PutLE32(out, 0); // run-time slot
        for (float f : c.zAxis)
            PutLEFloat(out, f);
        PutLE32(out, 0);
        for (float f : c.translation)
            PutLEFloat(out, f);
        PutLE32(out, 0);
    }
    return out;
}

GroupNode CollisionPackGroup(const std::vector<CollisionInstanceSpec>& instances,
                             const std::vector<CollisionPackfileSpec>& packfiles, uint32_t siCount)
{
    GroupNode arti;
    arti.id = kArti;
    GroupItem ci;
    ci.id = 0x63690000;
    ci.word = uint32_t(instances.size());
    ci.payload = WriteCollisionInstances(instances);
    arti.items.push_back(ci);
    // This item is added even when siCount is 0, with an empty payload; a count of 2 gives 104
    // zero bytes.
    GroupItem si;
    si.id = 0x73690000;
    si.word = siCount;
    si.payload.assign(size_t(siCount) * 52, 0);
    arti.items.push_back(si);
    for (const CollisionPackfileSpec& p : packfiles) {
        GroupItem hk;
        hk.id = 0x686B0000u + p.number;
        // The byte size sits above the low eight bits, which stay zero: 300 bytes give 0x12C00.
        // Sizes must therefore fit in 24 bits.
        hk.flags = uint32_t(p.bytes.size()) << 8;
        hk.word = 1;
        hk.payload = p.bytes;
        arti.items.push_back(hk);
    }
    return arti;
}

void WriteWorldCollisionPack(ChunkWriter& out, uint32_t section, const std::vector<CollisionInstanceSpec>& instances,
                             const std::vector<CollisionPackfileSpec>& packfiles, uint32_t siCount)
{
    out.AlignedChunk(0x0003B801, WorldChunkPayload(section, CollisionPackGroup(instances, packfiles, siCount)));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> WorldChunkFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&](const char* name, uint8_t selector, std::vector<uint8_t> chunk) {
        // The selector goes in front of the whole chunk, its header included, so the chunk itself
        // starts at byte 1 of the seed.
        chunk.insert(chunk.begin(), selector);
        seeds.emplace_back(name, std::move(chunk));
    };
    ChunkWriter grid;
    // Cell 40 appears under two sections and one segment is listed three times; the writer keeps
    // such duplicates as they are.
    WriteWorldGridChunk(grid, 3, {{5, 3, {1, 0, 2}, {1, 2}}, {40, 3, {}, {7}}, {40, 2, {}, {9, 9, 9}}});
    add("grid", 1, grid.Take());
    ChunkWriter pack;
    BoundsSpec root;
    CollisionInstanceSpec plain, turned;
    // 0xFFFF pairs with the packfile numbered 0x2020 below, while the plain instance uses number
    // 0, so the seed covers both ways of selecting one.
    turned.packfile = 0xFFFF;
    turned.flags = 1;
    WriteWorldCollisionPack(pack, 7, {plain, turned},
                            {{0, WriteCollisionPackfile(0x10, root)}, {0x2020, WriteCollisionPackfile(0x20, root)}}, 2);
    add("collision-pack", 0, pack.Take());
    return seeds;
}

} // namespace nrtools
