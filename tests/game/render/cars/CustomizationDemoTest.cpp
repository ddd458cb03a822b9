// The demo content's preset ride as the race's cars get it: the car render data dresses a ride of
// the player car from its "presetride" collection (written by the tools' vault writer) through a
// customisation record, and from a customisation record when the caller has one.
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/attrib/presetride.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "game/render/cars/vinyl/VinylData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class CustomizationDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CarPartDatabase::Reset();
        InitCarSlotNameKeys();
        nrtools::ChunkWriter w;
        nrtools::WriteDemoCarPartDatabase(w);
        nrtools::WriteDemoVinylPartTable(w);
        const std::vector<uint8_t> bytes = w.Take();
        mSize = bytes.size();
        mChunks = static_cast<uint8_t*>(std::aligned_alloc(16, (mSize + 15) / 16 * 16));
        std::memcpy(mChunks, bytes.data(), mSize);
        for (size_t at = 0; at < mSize; at += bChunkStep(mChunks, mSize, at)) {
            bChunk* c = bChunk::At(mChunks + at);
            if (c->GetID() == VinylSystem::kVinylPartTableChunk)
                ASSERT_TRUE(VinylSystem::LoadVinylPartTable(c->GetData(), c->GetSize()));
            else
                ASSERT_EQ(CarPartDatabase::LoadChunk(c), 1);
        }
        mPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            Attrib::UnregisterMemoryFile("db.bin");
            Attrib::UnregisterVault("db.vlt");
            Attrib::CollectGarbage();
        }
        VinylSystem::UnloadVinylPartTable();
        CarPartDatabase::Reset();
        std::free(mChunks);
    }
    CarRenderData render;
    uint8_t* mChunks = nullptr;
    size_t mSize = 0;
    std::vector<uint8_t> mPack;
};

TEST_F(CustomizationDemoTest, ThePlayerCarsPresetRideGivesItsRideTheStockVinyl)
{
    const uint32_t key = Attrib::StringToKey(nrtools::DemoCarTypes()[0].name);
    Attrib::Collection* preset = Attrib::FindCollection(Attrib::Gen::presetride::kClassKey, key);
    ASSERT_NE(preset, nullptr);
    VehicleCustomizations c;
    c.Clear();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    EXPECT_EQ(c.CarType, bStringHash(nrtools::DemoCarTypes()[0].name));
    EXPECT_EQ(c.PresetName, key);
    ASSERT_EQ(c.VinylCount, 1);
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 0);
    EXPECT_EQ(c.VinylLayers[0].Colours[2][0], 255);

    RideInfo* ride = render.CreateRideInfo(key, nullptr);
    ASSERT_NE(ride, nullptr);
    ASSERT_EQ(ride->VinylLayerCount, 1);
    EXPECT_EQ(ride->VinylLayers[0].Part.partKey, nrtools::DemoStockVinylPartKey());
    EXPECT_EQ(ride->GetInstalledPart(CarSlot::kLivery), nullptr) << "the preset names no livery";
    render.DestroyRideInfo(ride);
}

TEST_F(CustomizationDemoTest, ACustomisationRecordDressesTheRideInsteadOfThePreset)
{
    const uint32_t key = Attrib::StringToKey(nrtools::DemoCarTypes()[0].name);
    CarCustomisation record;
    record.Clear();
    record.HandlingMode = 2;
    record.TuningValues[5] = 0.75f;
    record.RadazevidiPercent.SetValue(12, 3, 0.6f);
    RideInfo* ride = render.CreateRideInfo(key, &record);
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->VinylLayerCount, 0) << "the record lists no vinyl";
    EXPECT_EQ(ride->HandlingMode, 2);
    EXPECT_EQ(ride->Tuning[5].value, 0.75f);
    EXPECT_EQ(ride->Radazevidi.zones[12].value[3], 0.6f);
    render.DestroyRideInfo(ride);
    EXPECT_EQ(render.CreateRideInfo(Attrib::StringToKey("no_such_car"), &record), nullptr);
}

} // namespace
