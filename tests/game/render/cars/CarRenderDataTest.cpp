// The car render data's car types as the vehicle factory asks for them, on the demo content: the car
// part database of the global bundle gives the car type by the model name's key, and the car's
// car_visuals collection in the attribute vault its Budget.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoCars.h"
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoSurfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/SurfaceEffects.h"
#include "game/engine/sim/SurfaceData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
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
    // A body part and a licence plate per car type, and the player's car's stock vinyl, its hood and
    // its windscreen, sorted by car type: the player's car (type 0) has its body, vinyl, hood,
    // windscreen and plate first, then each other car type its body and its plate.
    ASSERT_EQ(CarPartDatabase::PartCount(), 2 * nrtools::DemoCarTypes().size() + 3);
    for (uint32_t i = 1; i < CarPartDatabase::PartCount(); ++i)
        EXPECT_LE(CarPartDatabase::GetPart(i - 1)->carType, CarPartDatabase::GetPart(i)->carType) << i;
    const CarPart* vinyl = CarPartDatabase::GetPart(1);
    EXPECT_EQ(vinyl->GetPartNameHash(), nrtools::DemoVinylKey());
    const std::string player = nrtools::DemoCarTypes()[0].name;
    const CarPart* stock = CarPartDatabase::FindPart("test", bStringHash(player.c_str()), CarSlot::kVectorVinyl,
                                                     bStringHash((player + "_STOCK").c_str()), nullptr, -1);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->GetPartNameHash(), nrtools::DemoVinylKey());
    for (uint32_t i = 0; i < nrtools::DemoCarTypes().size(); ++i) {
        const CarPart* body = CarPartDatabase::GetPart(i == 0 ? 0 : 3 + 2 * i);
        const std::string car = nrtools::DemoCarTypes()[i].name;
        EXPECT_EQ(body->partKey, bStringHash((car + "_KIT00_BODY").c_str())) << "keyed as kit 0's body part";
        EXPECT_EQ(body->GetPartNameHash(), bStringHash((car + "_BODY").c_str()));
        EXPECT_EQ(body->GetModelNameHash(0, 2, 0), bStringHash((car + "_KIT00_C").c_str()));
        EXPECT_EQ(body->GetModelNameHash(0, 3, 0), 0u);
        EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(8, bStringHash(car.c_str()))[5], bStringHash(car.c_str()));
        // The car's plate, found in the LICENSE_PLATE slot (group PLATES) by its kit 0 name, wears
        // the shared plate models of the plates' geometry file.
        const uint32_t plateKey = bStringHash((car + "_KIT00_LICENSE_PLATE").c_str());
        const CarPart* plate =
            CarPartDatabase::FindPart("test", bStringHash(car.c_str()), CarSlot::kLicensePlate, plateKey, nullptr, -1);
        ASSERT_NE(plate, nullptr) << car;
        for (int lod = 0; lod < 3; ++lod)
            EXPECT_EQ(plate->GetModelNameHash(0, lod, 0), bStringHash(nrtools::kDemoPlateModelNames[lod])) << lod;
        EXPECT_EQ(plate->GetModelNameHash(0, 3, 0), 0u);
        EXPECT_EQ(CarPartDatabase::FindPart("test", bStringHash(car.c_str()), CarSlot::kBody, plateKey, nullptr, -1), nullptr)
            << "not a body part";
    }
}

// The demo ground's default surface lays skid marks at the demo's slip thresholds and holds no grip,
// drag or bump figures (the tyres read what they read without a surface); every demo car has its
// tyres' skid widths, dust and slide scales.
TEST_F(CarRenderDataTest, TheDemoGroundLaysSkidMarksAndEveryCarHasItsTyreWidths)
{
    struct Unbind {
        ~Unbind() { SurfaceData::Shutdown(); }
    } unbind;
    ASSERT_TRUE(SurfaceData::Init());
    const Attrib::Collection* ground = SurfaceData::Default().GetCollection();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(Attrib::Collection::GetKey(ground), Attrib::StringToKey("null"));
    const SurfaceEffectTables tables = SurfaceEffectTables::Read(ground);
    const nrtools::DemoSurfaceSpec& spec = nrtools::DemoDefaultSurface();
    EXPECT_TRUE(tables.skidMarks);
    EXPECT_EQ(tables.skidTexture, spec.skidTexture);
    EXPECT_EQ(tables.thresholds.forwardLow, spec.forwardLow);
    EXPECT_EQ(tables.thresholds.forwardHigh, spec.forwardHigh);
    EXPECT_EQ(tables.thresholds.brakingLow, spec.brakingLow);
    EXPECT_EQ(tables.thresholds.brakingHigh, spec.brakingHigh);
    EXPECT_EQ(tables.thresholds.lateralLow, spec.lateralLow);
    EXPECT_EQ(tables.thresholds.lateralHigh, spec.lateralHigh);
    for (const char* figure : {"grip", "drag", "bump_amplitude", "bump_frequency"})
        EXPECT_EQ(ground->GetAttributePointer(Attrib::StringToKey(figure), 0), nullptr) << figure;
    // Every surface the city's collision faces name is held by the class (a face naming one it
    // does not hold stands on the default, which means no surface: a car there reads as off the
    // world), and reads the default's skid figures.
    std::set<uint32_t> named;
    for (const nrtools::DemoCollisionSection& section :
         nrtools::DemoCityCollisionSections(nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel).pack)) {
        named.insert(section.surface.surfaces.begin(), section.surface.surfaces.end());
        named.insert(section.walls.surfaces.begin(), section.walls.surfaces.end());
    }
    EXPECT_EQ(named.size(), 4u);
    for (uint32_t key : named) {
        SCOPED_TRACE(key);
        const Attrib::Collection* surface = Attrib::FindCollection(SurfaceData::kClassKey, key);
        ASSERT_NE(surface, nullptr);
        EXPECT_NE(surface, ground);
        const SurfaceEffectTables held = SurfaceEffectTables::Read(surface);
        EXPECT_TRUE(held.skidMarks);
        EXPECT_EQ(held.skidTexture, spec.skidTexture);
        EXPECT_EQ(held.thresholds.lateralHigh, spec.lateralHigh);
    }

    const nrtools::DemoTyreRenderSpec tyres;
    for (const nrtools::DemoCarType& t : nrtools::DemoCarTypes()) {
        SCOPED_TRACE(t.name);
        const Attrib::Collection* car = Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(t.name));
        ASSERT_NE(car, nullptr);
        for (uint32_t w = 0; w < 4; ++w) {
            const auto* width = static_cast<const float*>(car->GetAttributePointer(nrtools::kDemoSkidWidthKey, w));
            ASSERT_NE(width, nullptr) << w;
            EXPECT_EQ(*width, tyres.skidWidth[w]) << w;
        }
        for (uint32_t a = 0; a < 2; ++a) {
            const auto* dust = static_cast<const float*>(car->GetAttributePointer(nrtools::kDemoTyreDustKey, a));
            const auto* slide = static_cast<const float*>(car->GetAttributePointer(nrtools::kDemoTyreSlideKey, a));
            ASSERT_TRUE(dust != nullptr && slide != nullptr) << a;
            EXPECT_EQ(*dust, tyres.dust[a]);
            EXPECT_EQ(*slide, tyres.slide[a]);
        }
    }
}
