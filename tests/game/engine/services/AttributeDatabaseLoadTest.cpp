// The start-up load of the attribute database through the file layer, and the summary the
// program prints of it.
#include "demo/DemoAttributes.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/services/AttribServices.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Attrib::StringToKey;

class AttributeDatabaseLoad : public fstest::DiskRoot {
protected:
    void TearDown() override
    {
        UnloadStartupVault("cars");
        UnloadStartupVault("db");
        EXPECT_EQ(Attrib::Database::Get(), nullptr);
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    // The screens' unloading sequence for a vault the start-up loaded (its `.bin` copy freed).
    static void UnloadStartupVault(const char* name)
    {
        const std::string vlt = std::string(name) + ".vlt", bin = std::string(name) + ".bin";
        Attrib::Vault* v = Attrib::FindVault(vlt.c_str());
        if (v == nullptr)
            return;
        void* carsData = v == Attrib::GetCarsVault() ? Attrib::GetCarsVaultData() : nullptr;
        if (Attrib::Vault* global = Attrib::FindVault("db.vlt"))
            global->Clean();
        v->Unbind(0);
        Attrib::CollectGarbage();
        v->Release();
        EXPECT_TRUE(Attrib::UnregisterMemoryFile(bin.c_str())) << bin;
        Attrib::UnregisterVault(vlt.c_str());
        Attrib::CollectGarbage();
        if (carsData)
            bFree(carsData);
    }
    static int32_t Int(uint32_t classKey, const char* collection, const char* attribute)
    {
        const Attrib::Collection* c = Attrib::FindCollection(classKey, StringToKey(collection));
        const void* p = c ? c->GetAttributePointer(StringToKey(attribute), 0) : nullptr;
        return p ? *static_cast<const int32_t*>(p) : -1;
    }
};

} // namespace

TEST_F(AttributeDatabaseLoad, TheDemoPacksLoadWithTheirClassesCollectionsAndInheritance)
{
    // Names on the disk in another letter case than the game asks for.
    Write("Global/attributes.bin", nrtools::WriteDemoAttributesPack());
    Write("Global/Cars_Vault.bin", nrtools::WriteDemoCarsVaultPack());
    ASSERT_TRUE(LoadAttributeDatabase()) << Attrib::GetLastVaultError();
    ASSERT_TRUE(Attrib::LoadCarsVault()) << Attrib::GetLastVaultError();

    const AttributeDatabaseSummary s = SummarizeAttributeDatabase();
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s.globalVault);
    EXPECT_TRUE(s.carsVault);
    EXPECT_EQ(s.classes, nrtools::kDemoAttributeClasses);
    EXPECT_EQ(s.collections, nrtools::kDemoAttributeCollections);
    EXPECT_EQ(s.collectionsWithParent, nrtools::kDemoCollectionsWithParent);
    const std::string text = DescribeAttributeDatabase();
    const std::string counts = std::to_string(nrtools::kDemoAttributeClasses) + " class(es), " +
                               std::to_string(nrtools::kDemoAttributeCollections) + " collection(s) (" +
                               std::to_string(nrtools::kDemoCollectionsWithParent) + " inheriting from a parent)";
    EXPECT_NE(text.find(counts + " from vaults \"db\" and \"cars\""), std::string::npos)
        << text;

    // Values held by a collection, inherited from its parent chain (across vaults too), and the
    // layout block each collection has of its own.
    const uint32_t car = StringToKey("car");
    struct Case {
        const char* collection;
        int32_t horsepower;
        int32_t tier;
    } cases[] = {
        {"default", 120, 1},       {"demo_coupe", 300, 2},       {"demo_coupe_gt", 300, 3},
        {"demo_hatch", 150, 1},    {"demo_hatch_turbo", 190, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Int(car, c.collection, "horsepower"), c.horsepower) << c.collection;
        EXPECT_EQ(Int(car, c.collection, "tier"), c.tier) << c.collection;
    }
    Attrib::Gen::car gt(StringToKey("demo_coupe_gt"), nullptr);
    EXPECT_EQ(gt.Field<float>(nrtools::DemoCarLayout::kTopSpeed), 272.0f);
    EXPECT_EQ(gt.Get(StringToKey("gears")).GetLength(), 6u);

    // The race's reference resolves to the car it names; its reward comes from the race default.
    const uint32_t race = StringToKey("race");
    EXPECT_EQ(Int(race, "demo_sprint", "reward"), 1000);
    const Attrib::Collection* sprint = Attrib::FindCollection(race, StringToKey("demo_sprint"));
    ASSERT_NE(sprint, nullptr);
    auto* ref = static_cast<const Attrib::RefSpec*>(sprint->GetAttributePointer(StringToKey("car"), 0));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetCollection(), Attrib::FindCollection(car, StringToKey("demo_coupe_gt")));

    // The simulation's system settings name the render side's world, the road network, the
    // cameras and the vehicles' systems by the registry's name hashes, in starting order.
    const Attrib::Instance systems(Attrib::FindCollection(0x4E8DCE05, 0xEEC2271A), nullptr);
    const Attrib::Attribute list = systems.Get(0x0DFC2418);
    ASSERT_TRUE(list.IsValid());
    ASSERT_EQ(list.GetLength(), 5u);
    const char* const names[] = {"World", "WRoadNetwork", "CameraAI", "VehicleSystem", "RigidBodySystem"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(*static_cast<const uint32_t*>(list.GetElementPointer(i)), UCrc32::HashString(names[i]));
}

// The world map's cursor reads its own controller configuration: the four front-end directions,
// each an analogue entry on the control table's front-end row (so a held key moves the cursor and
// letting go stops it); accepting is the front end's, not the cursor's.
TEST_F(AttributeDatabaseLoad, TheWorldMapCursorConfigurationMapsTheFourDirectionsAsAnalogue)
{
    Write("GLOBAL/ATTRIBUTES.BIN", nrtools::WriteDemoAttributesPack());
    Write("GLOBAL/CARS_VAULT.BIN", nrtools::WriteDemoCarsVaultPack());
    ASSERT_TRUE(LoadAttributeDatabase()) << Attrib::GetLastVaultError();
    auto* c = Attrib::FindCollection(StringToKey("controller"), 0x82D21520u);
    ASSERT_NE(c, nullptr);
    const Attrib::Instance config(c, nullptr);
    const std::pair<const char*, const char*> rows[] = {{"FRONTENDACTION_UP", "FE_ACTION_UP"},
                                                        {"FRONTENDACTION_DOWN", "FE_ACTION_DOWN"},
                                                        {"FRONTENDACTION_LEFT", "FE_ACTION_LEFT"},
                                                        {"FRONTENDACTION_RIGHT", "FE_ACTION_RIGHT"}};
    for (const auto& [action, control] : rows) {
        SCOPED_TRACE(action);
        const Attrib::Attribute entry = config.Get(StringToKey(action));
        ASSERT_TRUE(entry.IsValid());
        ASSERT_EQ(entry.GetLength(), 1u);
        const auto* words = static_cast<const uint32_t*>(entry.GetElementPointer(0));
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words[0], StringToKey(control));
        EXPECT_EQ(words[2], 0u); // analogue
    }
    EXPECT_FALSE(config.Get(StringToKey("FRONTENDACTION_ACCEPT")).IsValid());
}

TEST_F(AttributeDatabaseLoad, AMissingOrDamagedPackLeavesNoDatabaseAndSaysWhy)
{
    EXPECT_FALSE(LoadAttributeDatabase());
    EXPECT_NE(std::string(Attrib::GetLastVaultError()).find("cannot be read"), std::string::npos);
    EXPECT_FALSE(SummarizeAttributeDatabase().loaded);
    EXPECT_NE(DescribeAttributeDatabase().find("no attribute database"), std::string::npos);

    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
    pack.resize(pack.size() / 2);
    Write("GLOBAL/ATTRIBUTES.BIN", pack);
    EXPECT_FALSE(LoadAttributeDatabase());
    EXPECT_STRNE(Attrib::GetLastVaultError(), "");
    EXPECT_EQ(Attrib::Database::Get(), nullptr);
}
