/*
 * Builds small record chunks in memory, feeds them to the keyed-table and light-setup loaders, and
 * checks what the lookups return. The binary search is tested first on a hand-made array, then
 * keyed records spread over several tables, then light setups. Records carry a small number as a
 * tag, so a test can tell which of two records with the same key came back. Loaded tables and the
 * current light setup are global state, so the tests unload what they loaded and put the mode
 * source back before they end.
 */
#include "game/render/device/assets/eKeyedTable.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eLightSetup.h"

#include "TexturePackTestSupport.h"
#include "formats/KeyedTableWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t KeyedTestTag(const uint8_t* record)
{
    uint32_t v;
    std::memcpy(&v, record, 4);
    return v;
}

struct KeyedTestTables {
    // The same chunk pointer is used for loading and unloading, so the bytes are held through
    // unique_ptr and stay in place while the vector grows.
    std::vector<std::unique_ptr<texpacktest::AlignedBytes>> chunks;
    int Load(const std::vector<nrtools::KeyedRecordDesc>& records)
    {
        chunks.push_back(std::make_unique<texpacktest::AlignedBytes>(nrtools::WriteKeyedRecordChunk(records)));
        return eKeyedRecordChunkLoader(chunks.back()->Chunk());
    }
    // One unload call is enough, because unloading any one chunk forgets the tables of all of
    // them.
    ~KeyedTestTables()
    {
        if (!chunks.empty())
            eKeyedRecordChunkUnloader(chunks.front()->Chunk());
    }
};

} // namespace

TEST(eBinarySearch, FirstOfEqualKeysAndInsertPlaces)
{
    // Records of 12 bytes, the key at 4.
    const uint32_t keys[] = {1, 2, 2, 2, 3, 0xF0000000u};
    // The zero fill leaves the other bytes of a record at 0. The key 0xF0000000 checks that keys
    // compare as unsigned: read as signed it would sort before 1.
    std::vector<uint8_t> recs(sizeof keys / 4 * 12, 0);
    for (size_t i = 0; i < sizeof keys / 4; ++i) {
        std::memcpy(recs.data() + i * 12 + 4, &keys[i], 4);
        // Byte 8 holds the low byte of the key for the byte search, giving 1, 2, 2, 2, 3, 0.
        recs[i * 12 + 8] = uint8_t(keys[i]);
    }
    const uint8_t* r = recs.data();
    struct Case {
        uint32_t key;
        bool insert;
        int want; // record index, -1 null
    } const cases[] = {
        {2, false, 1}, {2, true, 1},  {0, true, 0},  {0, false, -1}, {4, true, 5}, {4, false, -1},
        {3, false, 4}, {0xF0000000u, false, 5},      {0xFFFFFFFFu, true, 6},      {1, false, 0},
    };
    for (const Case& c : cases) {
        // With insert set, a missing key gives the place where it would go. Key 4 gives record 5,
        // and 0xFFFFFFFF gives r + 72, one past the last record.
        const uint8_t* got = eBinarySearch(c.key, r, 6, 4, 12, c.insert);
        EXPECT_EQ(got, c.want < 0 ? nullptr : r + c.want * 12) << c.key << " " << c.insert;
    }
    EXPECT_EQ(eBinarySearch(2, nullptr, 6, 4, 12, true), nullptr);
    EXPECT_EQ(eBinarySearch(2, r, 0, 4, 12, false), nullptr);
    EXPECT_EQ(eBinarySearch(2, r, 0, 4, 12, true), r);
    EXPECT_EQ(eBinarySearch(2, r, -1, 4, 12, true), nullptr);
    EXPECT_EQ(eBinarySearch(2, r, 6, 10, 12, false), nullptr); // stride below offset + 4
    // The count is 5, not 6, because the sixth byte key is 0 and would break the ascending order.
    EXPECT_EQ(eBinarySearchByte(2, r, 5, 8, 12), r + 12);
    EXPECT_EQ(eBinarySearchByte(9, r, 5, 8, 12), nullptr);
}

TEST(eKeyedTable, LookupsByTableAndTheMissRule)
{
    KeyedTestTables tables;
    EXPECT_EQ(eFindKeyedRecord(0x10, 0), nullptr); // nothing loaded: null
    ASSERT_EQ(tables.Load({{0x10, 1}, {0x20, 2}}), 1);
    ASSERT_EQ(tables.Load({{0x20, 3}, {0x30, 4}}), 1);
    EXPECT_EQ(eKeyedTableRecordCount(1), 2);
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x20, 0)), 2u);  // all tables, load order
    // Table numbers start at 1, while 0 and -1 both search every table.
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x20, 2)), 3u);  // that table only
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x30, -1)), 4u);
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x30, 1)), 1u);  // a miss: first record of the first table
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x99, 0)), 1u);
    ASSERT_EQ(tables.Load({{0x40, 5}}), 1);
    ASSERT_EQ(tables.Load({{0x50, 6}}), 1);
    EXPECT_EQ(tables.Load({{0x60, 7}}), 0); // a fifth table is refused
    EXPECT_EQ(eKeyedTableCount(), 4);
    EXPECT_EQ(KeyedTestTag(eFindKeyedRecord(0x60, 0)), 1u);
    EXPECT_EQ(eKeyedRecordChunkUnloader(tables.chunks[1]->Chunk()), 1); // forgets all at once
    EXPECT_EQ(eKeyedTableCount(), 0);
    EXPECT_EQ(eFindKeyedRecord(0x10, 0), nullptr);
}

TEST(eLightSetup, LastRecordOfAKeyWinsWhenItsKindIsTwo)
{
    const uint32_t midday = bStringHash("MIDDAY"), sunset = bStringHash("SUNSET");
    texpacktest::AlignedBytes chunk(nrtools::WriteLightSetupChunk(
        {{2, midday, 1}, {2, midday, 2}, {2, sunset, 3}, {1, sunset, 4}, {2, 0x77, 5}}));
    // The records read as kind, key, tag, and the tag sits at byte 8.
    ASSERT_EQ(eLightSetupChunkLoader(chunk.Chunk()), 1);
    EXPECT_EQ(eLightSetupCount(), 5);
    eSelectLightSetup(midday);
    ASSERT_NE(eCurrentLightSetup(), nullptr);
    EXPECT_EQ(KeyedTestTag(eCurrentLightSetup() + 8), 2u);
    eSelectLightSetup(sunset); // a later record of another kind selects nothing
    EXPECT_EQ(eCurrentLightSetup(), nullptr);
    eSelectLightSetup(0x77);
    EXPECT_NE(eCurrentLightSetup(), nullptr);
    eSelectLightSetup(0);
    EXPECT_EQ(eCurrentLightSetup(), nullptr);

    // The sun textures: MIDDAY, or SUNSET in time-of-day mode 1; missing ones are the default.
    texpacktest::Scope textures;
    textures.LoadDefault();
    eLoadSunTextures();
    EXPECT_NE(eCurrentLightSetup(), nullptr);
    EXPECT_EQ(eSunTexture(0), eGetDefaultTexture());
    // Mode 1 picks SUNSET, whose last record (tag 4) has kind 1, so no setup is current
    // afterwards.
    eSetTimeOfDayModeSource([] { return 1; });
    eLoadSunTextures();
    EXPECT_EQ(eCurrentLightSetup(), nullptr);
    eSetTimeOfDayModeSource(nullptr);
    eClearSunTextures();
    EXPECT_EQ(eSunTexture(0), nullptr);
    EXPECT_EQ(eLightSetupChunkUnloader(chunk.Chunk()), 1);
    eSelectLightSetup(midday);
    EXPECT_EQ(eCurrentLightSetup(), nullptr);
    EXPECT_EQ(eCubicEnvironmentMapHash(), bStringHash("Cubic Environment Map"));
}
