/*
 * Turns road-block layouts held as plain structs into the byte arrays the vault stores.
 * AddDemoRoadBlocks registers the class first, then walks the collections it is given;
 * DemoRoadBlockLayoutBytes packs each layout into a fixed-size record, and the records are joined
 * behind one array header. Sizes, keys and the element type come from the header's constants, so
 * the class definition, the array header and the nodes agree.
 */
#include "demo/DemoRoadBlocks.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kDefArray = 0x01;

// Car headings across the road, sawhorses square to it.
constexpr float kAcross = 90.0f;

} // namespace

std::vector<std::pair<std::string, uint32_t>> DemoRoadBlockTypes()
{
    return {{kDemoRoadBlockLayoutType, kDemoRoadBlockLayoutSize}};
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. It also serves as the default argument of AddDemoRoadBlocks.
const std::vector<DemoRoadBlockCollection>& DemoRoadBlockCollections()
{
    // Widths grow with the cars a block uses; the suspect comes from negative z, so spike strips
    // lie a few metres before the cars and sawhorses close the gaps behind them. The widest spike
    // block also stands a sawhorse between its middle strip and its middle car.
    static const std::vector<DemoRoadBlockCollection> collections = {
        {kDemoRoadBlocks,
         {{5.5f, 2, 1.0f, 11.0f, {{1, -1.4f, 0.0f, kAcross}, {1, 1.4f, 0.0f, -kAcross}, {2, 0.0f, 4.0f, 0.0f}}},
          {9.0f, 3, 1.0f, 11.0f,
           {{1, -3.0f, 0.0f, kAcross}, {1, 0.0f, 1.5f, -kAcross}, {1, 3.0f, 0.0f, kAcross},
            {2, -1.5f, 5.0f, 0.0f}, {2, 1.5f, 5.0f, 0.0f}}},
          {13.0f, 4, 2.0f, 11.0f,
           {{1, -4.8f, 0.0f, kAcross}, {1, -1.6f, 1.0f, -kAcross}, {1, 1.6f, 1.0f, kAcross},
            {1, 4.8f, 0.0f, -kAcross}, {2, 0.0f, 5.0f, 0.0f}}},
          {18.0f, 5, 3.0f, 11.0f,
           {{1, -7.2f, 0.0f, kAcross}, {1, -3.6f, 1.0f, -kAcross}, {1, 0.0f, 0.0f, kAcross},
            {1, 3.6f, 1.0f, -kAcross}, {1, 7.2f, 0.0f, kAcross}, {2, 0.0f, 5.0f, 0.0f}}}}},
        {kDemoRoadBlocksSpikes,
         {{5.5f, 2, 1.0f, 11.0f, {{3, 0.0f, -8.0f, 0.0f}, {1, -1.4f, 0.0f, kAcross}, {1, 1.4f, 0.0f, -kAcross}}},
          {9.0f, 2, 2.0f, 11.0f,
           {{3, -2.0f, -8.0f, 0.0f}, {3, 2.0f, -8.0f, 0.0f}, {1, -2.5f, 0.0f, kAcross},
            {1, 2.5f, 0.0f, -kAcross}, {2, 0.0f, 4.0f, 0.0f}}},
          {13.0f, 3, 2.0f, 11.0f,
           {{3, -3.5f, -9.0f, 0.0f}, {3, 0.0f, -9.0f, 0.0f}, {3, 3.5f, -9.0f, 0.0f}, {2, 0.0f, -5.0f, 0.0f},
            {1, -4.0f, 0.0f, kAcross}, {1, 0.0f, 1.0f, -kAcross}, {1, 4.0f, 0.0f, kAcross}}}}},
    };
    return collections;
}

std::vector<uint8_t> DemoRoadBlockLayoutBytes(const DemoRoadBlockLayout& layout)
{
    // Starting from zeroes ends a short piece list by itself: with three pieces, bytes 16 to 63
    // are filled and the type read at 64 is 0. A layout of six pieces fills the record and has no
    // end piece.
    std::vector<uint8_t> bytes(kDemoRoadBlockLayoutSize, 0);
    // Copies exactly four bytes, so it suits only 32-bit fields, as the int32_t and float members
    // here are.
    auto put = [&bytes](size_t at, const void* value) { std::memcpy(bytes.data() + at, value, 4); };
    put(0, &layout.width);
    put(4, &layout.cars);
    put(8, &layout.minHeat);
    put(12, &layout.maxHeat);
    const size_t n = std::min<size_t>(layout.pieces.size(), 6);
    for (size_t i = 0; i < n; ++i) {
        const DemoRoadBlockPiece& p = layout.pieces[i];
        // Pieces follow the 16-byte head at 16 bytes each: the sixth (i = 5) starts at 96 and ends
        // at 112, the record's size, so the cap of six above also keeps the writes inside the
        // buffer.
        const size_t at = 16 + 16 * i;
        put(at, &p.type);
        put(at + 4, &p.x);
        put(at + 8, &p.z);
        put(at + 12, &p.heading);
    }
    return bytes;
}

void AddDemoRoadBlocks(VaultWriter& w, const std::vector<DemoRoadBlockCollection>& collections)
{
    const uint32_t layoutType = Attrib::StringToKey(kDemoRoadBlockLayoutType);
    VaultClass c;
    c.key = kDemoRoadBlockClassKey;
    // An empty list still asks for a table sized for one collection.
    c.collectionSlots = VaultTableSlots(uint32_t(std::max<size_t>(collections.size(), 1)));
    c.definitions = {{kDemoRoadBlockLayoutsKey, layoutType, 0, uint16_t(kDemoRoadBlockLayoutSize), 0, kDefArray}};
    w.AddClass(c);
    for (const DemoRoadBlockCollection& spec : collections) {
        // The array: the 8-byte header {capacity, count, element size, type word 0}, then the layouts.
        const uint16_t count = uint16_t(std::min<size_t>(spec.layouts.size(), 0xFFFF));
        // The header's fields are 16 bits wide, hence the cap on the count. Four layouts give {4,
        // 4, 112, 0} and 8 + 4 * 112 = 456 bytes in all.
        const uint16_t header[4] = {count, count, uint16_t(kDemoRoadBlockLayoutSize), 0};
        std::vector<uint8_t> bytes(sizeof header);
        std::memcpy(bytes.data(), header, sizeof header);
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> one = DemoRoadBlockLayoutBytes(spec.layouts[i]);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        VaultCollection collection;
        collection.key = Attrib::StringToKey(spec.name.c_str());
        collection.classKey = c.key;
        // The node holds what AddData returns for the finished bytes, so the array must be
        // complete before this call.
        collection.nodes.push_back({kDemoRoadBlockLayoutsKey, w.AddData(bytes.data(), bytes.size(), 4), layoutType, kArrayNode});
        w.AddCollection(collection);
    }
}

} // namespace nrtools
