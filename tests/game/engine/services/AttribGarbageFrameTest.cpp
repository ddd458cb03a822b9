// The attribute database's garbage is collected by the game frame (its service main event), so a
// collection released during a frame is gone after the next one, and the program can report how
// often the collection ran.
#include "demo/DemoAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/frame/FrameTestSupport.h"
#include "game/engine/services/AttribServices.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Attrib::StringToKey;

class AttribGarbageFrame : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        mPack = nrtools::WriteDemoAttributesPack();
        mVault = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false);
        ASSERT_NE(mVault, nullptr) << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        // The screens' unloading sequence; the database goes with its vault.
        EXPECT_TRUE(attribtest::UnloadDbVault());
        EXPECT_EQ(Attrib::Database::Get(), nullptr);
        FrameFixture::TearDown();
    }

    std::vector<uint8_t> mPack;
    Attrib::Vault* mVault = nullptr;
};

} // namespace

TEST_F(AttribGarbageFrame, AGameFrameDestroysTheCollectionsReleasedBeforeIt)
{
    Attrib::Database* db = Attrib::Database::Get();
    ASSERT_NE(db, nullptr);
    Attrib::Class* car = db->GetClass(StringToKey("car"));
    ASSERT_NE(car, nullptr);
    Attrib::Collection* coupe = Attrib::FindCollection(StringToKey("car"), StringToKey("demo_coupe"));
    ASSERT_NE(coupe, nullptr);
    // A run-time collection, inheriting from the coupe, released at once: it waits as garbage and
    // holds its parent until it is destroyed.
    const uint32_t key = db->MakeUniqueKey(car->GetKey(), "frame_garbage");
    Attrib::Collection* dynamic = Attrib::Collection::CreateDynamic(car, coupe, key, 2);
    ASSERT_NE(dynamic, nullptr);
    const uint32_t coupeCount = coupe->GetRefCount();
    dynamic->Release();
    ASSERT_EQ(db->GetNumGarbage(), 1u);
    ASSERT_NE(car->GetCollection(key), nullptr);

    ScheduleGameFrame();
    const Attrib::GarbageCounters before = Attrib::GetGarbageCounters();
    const AttributeDatabaseSummary summaryBefore = SummarizeAttributeDatabase();
    Frame(0.016);
    EXPECT_EQ(db->GetNumGarbage(), 0u);
    EXPECT_EQ(car->GetCollection(key), nullptr);
    EXPECT_EQ(coupe->GetRefCount(), coupeCount - 1);
    EXPECT_EQ(Attrib::GetGarbageCounters().runs, before.runs + 1);
    EXPECT_EQ(Attrib::GetGarbageCounters().collectionsDestroyed, before.collectionsDestroyed + 1);
    // The run report reads the same counts.
    const AttributeDatabaseSummary summary = SummarizeAttributeDatabase();
    EXPECT_EQ(summary.garbageRuns, summaryBefore.garbageRuns + 1);
    EXPECT_EQ(summary.garbageDestroyed, summaryBefore.garbageDestroyed + 1);
    EXPECT_EQ(summary.collections, summaryBefore.collections - 1);

    // Every game frame collects once.
    Frame(0.016);
    Frame(0.016);
    EXPECT_EQ(Attrib::GetGarbageCounters().runs, before.runs + 3);
}
