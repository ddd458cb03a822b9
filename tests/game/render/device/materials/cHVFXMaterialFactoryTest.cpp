// The material factory: the class an effect's material class name selects, schemas kept across
// the last material of a class, shared parameter blocks, and the solids' material arrays.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/render/device/assets/cScopeStore.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/materials/cHVFXMaterialFactory.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/materials/MaterialParameterPack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

uint32_t FactoryTestKey(const char* s) { return Attrib::StringToKey(s); }

std::unique_ptr<cHVFXMaterial> FactoryTestMake(const char* className)
{
    // The effect lives only until this function returns. That is fine because Create reads the
    // class name and leaves the material unbound, as the null Effect() in the first test shows.
    cEffect effect;
    effect.className = className;
    return std::unique_ptr<cHVFXMaterial>(eGetMaterialFactory().Create(&effect));
}

TEST(MaterialFactoryByName, TheEffectsClassNamePicksTheClassAndItsTypeCode)
{
    struct Case {
        const char* name;
        uint32_t type;
    };
    // Case does not matter, but the underscore does: "Traffic_Car" gives 3, while "trafficcar" is
    // an unknown name and falls back to 1, as do "particles" and the empty name.
    const Case cases[] = {{"standard", 6},    {"CAR", 2},       {"traffic_car", 3}, {"Traffic_Car", 3},
                          {"trafficcar", 1},  {"default", 1},   {"worldbone", 7},   {"ocean", 4},
                          {"shadowmesh", 0},  {"particles", 1}, {"", 1}};
    for (const Case& c : cases) {
        std::unique_ptr<cHVFXMaterial> m = FactoryTestMake(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->Kind(), c.type) << c.name;
        // Unbound until Init.
        EXPECT_EQ(m->Effect(), nullptr) << c.name;
        EXPECT_EQ(m->ParameterBlock(), nullptr) << c.name;
    }
    std::unique_ptr<cHVFXMaterial> traffic = FactoryTestMake("TRAFFIC_CAR");
    // The type code alone would not prove which class was built, so the casts check the object
    // itself.
    EXPECT_NE(dynamic_cast<cHVFXTrafficCar*>(traffic.get()), nullptr);
    std::unique_ptr<cHVFXMaterial> plain = FactoryTestMake("trafficcar");
    EXPECT_NE(dynamic_cast<cHVFXDefault*>(plain.get()), nullptr);
}

TEST(MaterialFactoryByName, TheLastMaterialOfAClassKeepsItsSchemaForTheNext)
{
    const cScopeSchema* first = nullptr;
    {
        std::unique_ptr<cHVFXMaterial> m = FactoryTestMake("worldbone");
        // Only the address is kept. The material is gone at the closing brace, so finding the same
        // address below means that the schema outlived it.
        first = m->GetDrawSchema();
        ASSERT_NE(first, nullptr);
    }
    std::unique_ptr<cHVFXMaterial> again = FactoryTestMake("worldbone");
    EXPECT_EQ(again->GetDrawSchema(), first);
}

TEST(MaterialFactoryByName, ASolidsArrayHoldsTenMaterialsAndThePoolRunsOut)
{
    // A factory of its own starts with all arrays free, and emptying it does not touch the shared
    // one.
    cHVFXMaterialFactory factory;
    cHVFXMaterial** array = factory.TakeArray();
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < cHVFXMaterialFactory::kMaterialsPerArray; ++i)
        EXPECT_EQ(array[i], nullptr);
    std::vector<cHVFXMaterial**> taken{array};
    // The loop ends at the first null. The list already holds the array taken above, so its size
    // is the full pool.
    while (cHVFXMaterial** next = factory.TakeArray())
        taken.push_back(next);
    EXPECT_EQ(int(taken.size()), cHVFXMaterialFactory::kArrays);
    EXPECT_EQ(factory.ArraysInUse(), cHVFXMaterialFactory::kArrays);
    // Returning a single array is enough for the next request to succeed.
    factory.ReleaseArray(taken.back());
    EXPECT_NE(factory.TakeArray(), nullptr);
}

TEST(MaterialFactoryByName, MaterialsOfOneParameterCollectionShareItsBlockUntilTheLastGoes)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(MaterialParameterPack()));
    std::unique_ptr<cHVFXMaterial> a = FactoryTestMake("default");
    std::unique_ptr<cHVFXMaterial> b = FactoryTestMake("car");
    std::unique_ptr<cHVFXMaterial> c = FactoryTestMake("default");
    // The two materials differ in class and in collection, yet both collections refer to "red".
    // The block is shared by the parameter collection, not by the material.
    a->Init(FactoryTestKey("paint_a"));
    b->Init(FactoryTestKey("paint_b"));
    c->Init(FactoryTestKey("bare"));
    EXPECT_EQ(a->CollectionKey(), FactoryTestKey("paint_a"));
    ASSERT_NE(a->ParameterBlock(), nullptr);
    EXPECT_EQ(a->ParameterBlock(), b->ParameterBlock());
    EXPECT_TRUE(a->ParameterBlock()->hasSchema);
    EXPECT_EQ(c->ParameterBlock(), nullptr);
    // Binding again to the same collection keeps the block (the new reference comes first).
    const cScopeAsset* block = a->ParameterBlock();
    // Were the old reference dropped first, a block with a single holder would be deleted and
    // built again during this call.
    a->Init(FactoryTestKey("paint_a"));
    EXPECT_EQ(a->ParameterBlock(), block);
    cScopeCollectionRef red;
    red.classKey = FactoryTestKey("render_parameters");
    red.collectionKey = FactoryTestKey("red");
    a.reset();
    {
        // The probe takes a reference of its own, so it is confined to this block. If it lived
        // longer, the block would survive b.reset() and the count below would not fall.
        cScopeAssetHandle probe;
        EXPECT_EQ(eAcquireScopeAsset(probe, red), block); // b still holds it
    }
    // Counted while b is still the last holder, so the entry of the shared block is included and
    // its removal shows as exactly one less.
    const size_t held = eScopeAssetStore().SearchKeyEntries();
    b.reset();
    // With the last material gone the block was deleted and left the store.
    EXPECT_EQ(eScopeAssetStore().SearchKeyEntries(), held - 1);
}

} // namespace
