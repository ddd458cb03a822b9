// The car render data's car types as the vehicle factory asks for them, on the demo content: the car
// part database of the global bundle gives the car type by the model name's key, and the car's
// car_visuals collection in the attribute vault its Budget.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoCars.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarSlotNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CarRenderDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CarPartDatabase::Reset();
        nrtools::ChunkWriter w;
        nrtools::WriteDemoCarPartDatabase(w);
        const std::vector<uint8_t> bytes = w.Take();
        fSize = bytes.size();
        fChunks = static_cast<uint8_t*>(std::aligned_alloc(16, (fSize + 15) / 16 * 16));
        std::memcpy(fChunks, bytes.data(), fSize);
        for (size_t at = 0; at < fSize; at += bChunkStep(fChunks, fSize, at))
            ASSERT_EQ(CarPartDatabase::LoadChunk(bChunk::At(fChunks + at)), 1);
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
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
        CarPartDatabase::Reset();
        std::free(fChunks);
    }
    CarRenderData data;
    uint8_t* fChunks = nullptr;
    size_t fSize = 0;
    std::vector<uint8_t> fPack;
};

} // namespace

TEST_F(CarRenderDataTest, CarTypesAnswerTheirClassAndBudgetFromTheDemoContent)
{
    for (const nrtools::DemoCarType& t : nrtools::DemoCarTypes()) {
        SCOPED_TRACE(t.name);
        const uint32_t id = data.GetCarTypeFromHash(bStringHash(t.name));
        EXPECT_EQ(id, uint32_t(t.id));
        CarTypeInfo info;
        ASSERT_TRUE(data.FindCarTypeInfo(id, &info));
        EXPECT_EQ(info.category, t.typeClass);
        EXPECT_EQ(info.budget, t.budget);
        EXPECT_FALSE(info.flagD9102C65);
        // The car-type key finds the record too, when no id equals it.
        CarTypeInfo byKey;
        ASSERT_TRUE(data.FindCarTypeInfo(bStringHash(t.name), &byKey));
        EXPECT_EQ(byKey.budget, t.budget);
    }
    EXPECT_EQ(data.GetCarTypeFromHash(bStringHash("PTN_901_TUR_06")), 0u); // keys are case-sensitive
    CarTypeInfo none;
    EXPECT_FALSE(data.FindCarTypeInfo(99, &none));
    EXPECT_EQ(CarAttributesKey("PTN_901_tur_06"), CarAttributesKey("ptn_901_tur_06"));
    EXPECT_EQ(data.FindCarSlotByName("DRIVER"), 66);
}

TEST_F(CarRenderDataTest, TheDemoBodyPartsAreNamedAfterTheirCarTypes)
{
    // A body part per car type, then the player's car's stock vinyl.
    ASSERT_EQ(CarPartDatabase::PartCount(), nrtools::DemoCarTypes().size() + 1);
    const CarPart* vinyl = CarPartDatabase::GetPart(uint32_t(nrtools::DemoCarTypes().size()));
    EXPECT_EQ(vinyl->GetPartNameHash(), nrtools::DemoVinylKey());
    const std::string player = nrtools::DemoCarTypes()[0].name;
    const CarPart* stock = CarPartDatabase::FindPart("test", bStringHash(player.c_str()), CarSlot::kVectorVinyl,
                                                     bStringHash((player + "_STOCK").c_str()), nullptr, -1);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->GetPartNameHash(), nrtools::DemoVinylKey());
    for (uint32_t i = 0; i < nrtools::DemoCarTypes().size(); ++i) {
        const CarPart* body = CarPartDatabase::GetPart(i);
        const std::string car = nrtools::DemoCarTypes()[i].name;
        EXPECT_EQ(body->GetPartNameHash(), bStringHash((car + "_BODY").c_str()));
        EXPECT_EQ(body->GetModelNameHash(0, 2, 0), bStringHash((car + "_KIT00_C").c_str()));
        EXPECT_EQ(body->GetModelNameHash(0, 3, 0), 0u);
        EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(8, bStringHash(car.c_str()))[5], bStringHash(car.c_str()));
    }
}
