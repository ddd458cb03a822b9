// The world's car type registry: a vehicle collection's record is loaded while the car part
// database knows the car type of the vehicle's model name, is found again at the same address, and
// follows the car part database as car types come and go.
#include "demo/DemoAttributes.h"
#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/CollisionChunk.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/string/bStringHash.h"
#include "game/render/public/ICarRender.h"
#include "game/world/CarTypeRegistry.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

TEST_F(CarTypeRegistryTest, ALoadedRecordCarriesTheModelsCollisionBoundsWhileTheirChunkIsLoaded)
{
    const uint32_t player = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    parts.models = {bStringHash(nrtools::kDemoPlayerCar)};
    const VehicleTypeRecord* record = CarTypeRegistry::Find(player);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->loaded);
    EXPECT_EQ(record->collisionModel, nullptr) << "no collision chunk holds the model yet";

    // A collision chunk with the model's bounds (named by the model's hash), in aligned memory.
    nrtools::BoundsSpec root;
    root.nameHash = UCrc32::HashString("body");
    root.debugName = "body";
    nrtools::ChunkWriter w;
    nrtools::WriteCollisionChunk(w, {nrtools::WriteCollisionPackfile(UCrc32::HashString(nrtools::kDemoPlayerCar), root)});
    const std::vector<uint8_t> bytes = w.Take();
    auto* mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
    std::memcpy(mem, bytes.data(), bytes.size());
    ASSERT_EQ(LoadCollisionChunk(bChunk::At(mem)), 1);
    const scgHeader* header = FindCollisionHeader(UCrc32::HashString(nrtools::kDemoPlayerCar));
    ASSERT_NE(header, nullptr);

    EXPECT_EQ(CarTypeRegistry::Find(player), record);
    EXPECT_EQ(record->collisionModel, header->fRoot);
    ASSERT_NE(record->collisionModel, nullptr);
    EXPECT_EQ(record->collisionModel->fNameHash, UCrc32::HashString("body"));
    // A model the car part database no longer knows has no collision model either.
    parts.models.clear();
    EXPECT_EQ(CarTypeRegistry::Find(player)->collisionModel, nullptr);
    parts.models = {bStringHash(nrtools::kDemoPlayerCar)};
    EXPECT_EQ(CarTypeRegistry::Find(player)->collisionModel, header->fRoot);

    // Once the chunk is unloaded the record no longer points into it.
    ASSERT_EQ(UnloadCollisionChunk(bChunk::At(mem)), 1);
    std::free(mem);
    EXPECT_EQ(CarTypeRegistry::Find(player)->collisionModel, nullptr);
}
