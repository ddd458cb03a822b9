// The world's car type registry: a vehicle collection's record is loaded while the car part
// database knows the car type of the vehicle's model name, is found again at the same address, and
// follows the car part database as car types come and go.
#include "demo/DemoAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/ICarRender.h"
#include "game/world/CarTypeRegistry.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A car part database that knows the car types of the model names it is given.
struct KnownModels final : ICarRender {
    std::set<uint32_t> models;
    uint32_t GetCarTypeFromHash(uint32_t hash) override { return models.count(hash) != 0 ? 3u : 0u; }
};

class CarTypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Seam<ICarRender>::Install(&parts);
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        attribtest::UnloadDbVault();
        Seam<ICarRender>::Install(nullptr);
    }
    KnownModels parts;
    std::vector<uint8_t> fPack;
};

} // namespace

TEST_F(CarTypeRegistryTest, ARecordIsLoadedWhileTheCarPartDatabaseKnowsTheModel)
{
    const uint32_t player = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    EXPECT_EQ(CarTypeRegistry::Find(Attrib::StringToKey("no_such_vehicle")), nullptr);
    const VehicleTypeRecord* record = CarTypeRegistry::Find(player);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->loaded);

    // The player's car's model is the demo vault's text "ptn_901_tur_06", not the collection's name.
    parts.models = {bStringHash(nrtools::kDemoPlayerCar)};
    EXPECT_EQ(CarTypeRegistry::Find(player), record);
    EXPECT_TRUE(record->loaded);
    EXPECT_FALSE(CarTypeRegistry::Find(Attrib::StringToKey("default"))->loaded);

    // Through the world's interface, as the vehicle factory asks.
    WorldSimulation world;
    EXPECT_EQ(world.FindVehicleTypeRecord(player), record);

    parts.models.clear();
    EXPECT_FALSE(CarTypeRegistry::Find(player)->loaded);
    EXPECT_GE(CarTypeRegistry::Count(), 2u);
}
