// The demo content's preset ride as the race's cars get it: the car render data dresses a ride of
// the player car from its "presetride" collection (written by the tools' vault writer) through a
// customisation record, and from a customisation record when the caller has one.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoCars.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/attrib/presetride.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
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
#include <string>
#include <vector>

namespace {

// Builds rides through CarRenderData over freshly loaded demo data and compares the result with
// the keys and model names the demo writers produce. Setup serialises the part database and the
// vinyl part table into one chunk buffer, feeds each chunk to its loader, then loads the attribute
// vault that CreateRideInfo draws presets from. The part database, vinyl table and vault registry
// are reached through static calls and outlive a single test, so teardown has to empty them again.
// Each ride a test creates is handed back to the same CarRenderData through DestroyRideInfo.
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
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up to the next 16: 100 bytes become (100 + 15) / 16 * 16 = 112. mSize keeps the
        // unrounded count, which bounds the copy and the chunk walk.
        mChunks = static_cast<uint8_t*>(std::aligned_alloc(16, (mSize + 15) / 16 * 16));
        std::memcpy(mChunks, bytes.data(), mSize);
        for (size_t at = 0; at < mSize; at += bChunkStep(mChunks, mSize, at)) {
            bChunk* c = bChunk::At(mChunks + at);
            // The two writers share one stream, so the chunk ID decides the loader: the vinyl
            // loader takes the bare payload and its size, the part database takes the whole chunk
            // with its header.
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
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the vault may never
        // have been registered and the lookup can come back null.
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
        // Freed only after both tables filled from this buffer are dropped, so no pointer they
        // might hold into it outlives it. If SetUp stopped before the allocation this is null,
        // which free accepts.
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
    // The same name is hashed two ways: CarType holds its bStringHash, while PresetName holds the
    // StringToKey value that also found the collection.
    EXPECT_EQ(c.CarType, bStringHash(nrtools::DemoCarTypes()[0].name));
    EXPECT_EQ(c.PresetName, key);
    ASSERT_EQ(c.VinylCount, 1);
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 0);
    EXPECT_EQ(c.VinylLayers[0].Colours[2][0], 255);

    // With a null record the ride has to take its vinyl from the preset, so the single layer read
    // above must reappear here, resolved to a part.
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
    // The preset of this same car does carry one vinyl layer, so a count of zero shows that the
    // two sources are not merged.
    EXPECT_EQ(ride->VinylLayerCount, 0) << "the record lists no vinyl";
    EXPECT_EQ(ride->HandlingMode, 2);
    EXPECT_EQ(ride->Tuning[5].value, 0.75f);
    EXPECT_EQ(ride->Radazevidi.zones[12].value[3], 0.6f);
    render.DestroyRideInfo(ride);
    // A record does not stand in for a known car: an unknown key still yields null, so there is no
    // ride to destroy here.
    EXPECT_EQ(render.CreateRideInfo(Attrib::StringToKey("no_such_car"), &record), nullptr);
}

// The part collections as the front end's reader gives them: the demo's body and hood carry a kit
// reference and name no slot text of their own.
struct DemoKitCollections final : ICarPartCollections {
    // Other keys return false with the output left untouched; for the two known parts the record
    // is reset first, so only the kit flag differs from its defaults.
    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        if (key != Attrib::StringToKey(nrtools::kDemoBodyPart) && key != Attrib::StringToKey(nrtools::kDemoHoodPart))
            return false;
        *out = CarPartCollectionRecord{};
        out->hasKit = true;
        return true;
    }
};

TEST_F(CustomizationDemoTest, ThePlayerCarsPresetRideWearsItsKitBodyAndHood)
{
    DemoKitCollections collections;
    // Installed before the ride is created, because the part names are worked out during creation.
    Seam<ICarPartCollections>::Install(&collections);
    const uint32_t key = Attrib::StringToKey(nrtools::DemoCarTypes()[0].name);
    RideInfo* ride = render.CreateRideInfo(key, nullptr);
    ASSERT_NE(ride, nullptr);
    const std::string car = nrtools::DemoCarTypes()[0].name;
    const CarPart* body = ride->GetInstalledPart(8);
    const CarPart* hood = ride->GetInstalledPart(78);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(hood, nullptr);
    EXPECT_EQ(body->partKey, bStringHash((car + "_KIT00_BODY").c_str())) << "the kit name with the slot's name";
    EXPECT_EQ(hood->partKey, bStringHash((car + "_KIT00_HOOD").c_str()));
    EXPECT_EQ(body->collectionKey, Attrib::StringToKey(nrtools::kDemoBodyPart));
    // Their models are the demo geometry's panels.
    const std::vector<std::string> bodyModels = nrtools::DemoCarBodyModelNames(nrtools::DemoCarTypes()[0]);
    const std::vector<std::string> hoodModels = nrtools::DemoCarHoodModelNames(nrtools::DemoCarTypes()[0]);
    // The first three detail levels are compared, with each level serving as the index into the
    // geometry's name list.
    for (int lod = 0; lod < 3; ++lod) {
        EXPECT_EQ(body->GetModelNameHash(0, lod, 0), bStringHash(bodyModels[size_t(lod)].c_str())) << lod;
        EXPECT_EQ(hood->GetModelNameHash(0, lod, 0), bStringHash(hoodModels[size_t(lod)].c_str())) << lod;
    }
    render.DestroyRideInfo(ride);
    Seam<ICarPartCollections>::Install(nullptr);
}

} // namespace
