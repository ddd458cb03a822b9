// The car part collections read from the demo's attribute vault: a car type's slot lists, the
// part collection records, and the car part lookups that stand on them.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoCars.h"
#include "formats/ChunkWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/FEDebugCarTestStateManager.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GarageCarParts : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(nrtools::WriteDemoAttributesPack())) << Attrib::GetLastVaultError();
        CarPartDatabase::Reset();
        InitCarSlotNameKeys();
        nrtools::ChunkWriter bundle;
        nrtools::WriteDemoCarPartDatabase(bundle);
        const std::vector<uint8_t>& bytes = bundle.Bytes();
        mSize = bytes.size();
        mChunkMemory = static_cast<uint8_t*>(std::aligned_alloc(16, (mSize + 15) / 16 * 16 + 16));
        std::memcpy(mChunkMemory, bytes.data(), mSize);
        for (size_t at = 0; at < mSize; at += bChunkStep(mChunkMemory, mSize, at))
            if (bChunk::At(mChunkMemory + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mChunkMemory + at));
        for (bChunk* c : mChunks)
            CarPartDatabase::LoadChunk(c);
        mPrevious = Seam<ICarPartCollections>::Install(&mParts);
    }
    void TearDown() override
    {
        Seam<ICarPartCollections>::Install(mPrevious);
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
        CarPartDatabase::Reset();
        std::free(mChunkMemory);
        VaultFixture::TearDown();
    }

    static uint32_t Car(const char* name) { return bStringHash(name); }

    CarPartAttributes mParts;
    ICarPartCollections* mPrevious = nullptr;
    uint8_t* mChunkMemory = nullptr;
    size_t mSize = 0;
    std::vector<bChunk*> mChunks;
};

} // namespace

TEST_F(GarageCarParts, ThePlayerCarListsItsSpoilerAndTheDatabaseHandsItOut)
{
    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t spoiler = Attrib::StringToKey(nrtools::kDemoSpoilerPart);
    std::vector<uint32_t> list;
    ASSERT_TRUE(mParts.GetSlotCollections(car, "SPOILER", &list));
    EXPECT_EQ(list, std::vector<uint32_t>{spoiler});

    CarPartCollectionRecord record;
    ASSERT_TRUE(mParts.ReadPartCollection(spoiler, &record));
    EXPECT_EQ(record.kind, 2);
    EXPECT_EQ(record.defaultKit, 0);
    ASSERT_NE(record.group, nullptr);
    EXPECT_STREQ(record.group, "SPOILER");
    EXPECT_FALSE(record.hasKit);

    // Through the car part database: the spoiler slot gives the part with its collection; no
    // other slot lists one.
    CarPart part;
    ASSERT_TRUE(CarPartDatabase::GetPartByCollection(&part, "test", car, CarSlot::kSpoiler, 0, nullptr));
    EXPECT_EQ(part.valid, 1);
    EXPECT_EQ(part.GetCollectionKey(), spoiler);
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(car, CarSlot::kSpoiler, 0), spoiler);
    // The list holds one collection: none follows it.
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(car, CarSlot::kSpoiler, spoiler), 0u);
    EXPECT_FALSE(CarPartDatabase::GetPartByCollection(&part, "test", car, CarSlot::kHood, 0, nullptr));
    EXPECT_EQ(part.valid, 0);
}

TEST_F(GarageCarParts, TheCarTestBrowsesTheSlotListsPositions)
{
    // The car-test screen's parts of a slot are the positions of the car's list for the slot.
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t spoiler = Attrib::StringToKey(nrtools::kDemoSpoilerPart);
    EXPECT_EQ(parts.PartCount(car, CarSlot::kSpoiler), 1);
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, 0), spoiler);
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, 1), 0u) << "a position equal to the list's length";
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, -1), 0u) << "below the first part: no part";
    EXPECT_EQ(parts.KitCount(car, CarSlot::kSpoiler, 0), 1);
    CarPart part;
    ASSERT_TRUE(parts.FindPart(&part, "FEDebugCarTestStateManager::JumpToFirstKit", car, spoiler, 0, CarSlot::kSpoiler));
    EXPECT_EQ(part.GetCollectionKey(), spoiler);
    EXPECT_FALSE(parts.FindPart(&part, "test", car, 0, 0, CarSlot::kSpoiler)) << "part id 0 finds nothing";
    EXPECT_EQ(parts.PartCount(car, CarSlot::kHood), 0);
    EXPECT_EQ(parts.KitCount(car, CarSlot::kHood, 0), 0);
}

TEST_F(GarageCarParts, MissingCarsSlotsAndCollectionsReadAsAbsent)
{
    const uint32_t player = Car(nrtools::kDemoPlayerCar);
    struct Case {
        const char* what;
        uint32_t car;
        const char* slot;
    } cases[] = {
        {"a car type the database does not know", Car("no_such_car"), "SPOILER"},
        {"a known car type without a car collection", Car(nrtools::DemoCarTypes().back().name), "SPOILER"},
        {"a slot the part table does not list", player, "HOOD"},
        {"no slot name", player, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> list = {7};
        EXPECT_FALSE(mParts.GetSlotCollections(c.car, c.slot, &list)) << c.what;
    }
    CarPartCollectionRecord record;
    EXPECT_FALSE(mParts.ReadPartCollection(0, &record));
    // The car's own collection and its part table are not part collections.
    EXPECT_FALSE(mParts.ReadPartCollection(Attrib::StringToKey(nrtools::kDemoPlayerCar), &record));
    EXPECT_FALSE(mParts.ReadPartCollection(Attrib::StringToKey("no_such_part"), &record));
}
