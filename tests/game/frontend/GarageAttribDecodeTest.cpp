// The attribute layouts the garage part code reads, decoded from a vault written in its stored
// 32-bit form: the kit morph map's 16-byte entries (their pair arrays behind pointer slots) and the
// 28-byte tuning references.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/TuningSelectablePart.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kKitMorphKey = 0x4E3392C0;
constexpr const char* kMorphEntryType = "GarageKitMorphEntry";
constexpr const char* kTuningRefType = "GarageTuningReference";

uint32_t DecodeKey(const char* name) { return Attrib::StringToKey(name); }

// A stored array of 16-byte-or-larger elements: a 16-byte header, then the elements.
std::vector<uint8_t> WideArray(uint16_t count, uint16_t size)
{
    std::vector<uint8_t> block(16 + size_t(count) * size, 0);
    const uint16_t header[4] = {count, count, size, 0x8000};
    std::memcpy(block.data(), header, sizeof header);
    return block;
}

std::vector<uint8_t> DecodeVaultPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64,
                  {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {kMorphEntryType, 16}, {kTuningRefType, 28}});

    nrtools::VaultClass car;
    car.key = DecodeKey("car");
    car.collectionSlots = 2;
    car.definitions = {{kKitMorphKey, DecodeKey(kMorphEntryType), 0, 16, 0, 0x01}};
    w.AddClass(car);
    nrtools::VaultClass tuning;
    tuning.key = ITuningServices::kListClass;
    tuning.collectionSlots = 2;
    tuning.definitions = {{ITuningServices::kEntriesKey, DecodeKey(kTuningRefType), 0, 28, 0, 0x01}};
    w.AddClass(tuning);

    // Two pair arrays: (zone, slider) words; the second holds 12 pairs behind a count of 30.
    std::vector<uint32_t> first = {7, 3, 8, 0};
    std::vector<uint32_t> second;
    for (uint32_t j = 0; j < 12; ++j)
        second.insert(second.end(), {9, j});
    const uint32_t firstAt = w.AddData(first.data(), first.size() * 4, 4);
    const uint32_t secondAt = w.AddData(second.data(), second.size() * 4, 4);
    std::vector<uint8_t> entries = WideArray(3, 16);
    const uint32_t words[3][4] = {{1, 1, 0, 0x102}, {1, 2, 0, 30}, {2, 5, 0, 0}};
    std::memcpy(entries.data() + 16, words, sizeof words);
    const uint32_t entriesAt = w.AddData(entries.data(), entries.size(), 16);
    w.AddDataSlot(entriesAt + 16 + 8, firstAt);
    w.AddDataSlot(entriesAt + 32 + 8, secondAt);
    nrtools::VaultCollection vehicle;
    vehicle.key = DecodeKey("decode_car");
    vehicle.classKey = car.key;
    vehicle.nodes.push_back({kKitMorphKey, entriesAt, DecodeKey(kMorphEntryType), 0x02});
    w.AddCollection(vehicle);

    // The tuning list: references {class, collection, cache slot, ...} of 28 bytes.
    std::vector<uint8_t> refs = WideArray(2, 28);
    const uint32_t a[2] = {0xC1A55, 0xE0001}, b[2] = {0xC1A55, 0xE0002};
    std::memcpy(refs.data() + 16, a, sizeof a);
    std::memcpy(refs.data() + 16 + 28, b, sizeof b);
    nrtools::VaultCollection all;
    all.key = DecodeKey("all");
    all.classKey = tuning.key;
    all.nodes.push_back({ITuningServices::kEntriesKey, w.AddData(refs.data(), refs.size(), 16), DecodeKey(kTuningRefType), 0x02});
    w.AddCollection(all);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class GarageAttribDecode : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(DecodeVaultPack())) << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        VaultFixture::TearDown();
    }
};

} // namespace

TEST_F(GarageAttribDecode, KitMorphEntriesResolveTheirPairArraysAndCapTheCounts)
{
    IGaragePartTables tables;
    std::vector<GarageKitMorphEntry> map;
    ASSERT_TRUE(tables.GetKitMorphMap(DecodeKey("decode_car"), &map));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].kitIndex, 1u);
    EXPECT_EQ(map[0].zoneKey, 1u);
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(map[0].pairs, (Pairs{{7, 3}, {8, 0}})); // the count's low byte
    ASSERT_EQ(map[1].pairs.size(), GarageKitMorphEntry::kMaxPairs);
    EXPECT_EQ(map[1].pairs[10], std::make_pair(9u, 10u));
    EXPECT_TRUE(map[2].pairs.empty()); // no pairs, no slot
    EXPECT_FALSE(tables.GetKitMorphMap(DecodeKey("no_such_car"), &map));
}

TEST_F(GarageAttribDecode, TuningReferencesGiveTheirEntries)
{
    ITuningServices services;
    std::vector<TuningEntry> entries;
    services.GetEntries(0, &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (TuningEntry{0xC1A55, 0xE0001}));
    EXPECT_EQ(entries[1], (TuningEntry{0xC1A55, 0xE0002}));
    services.GetEntries(DecodeKey("no_such_list"), &entries);
    EXPECT_TRUE(entries.empty());
}
