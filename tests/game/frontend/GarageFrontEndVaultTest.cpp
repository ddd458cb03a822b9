// The showroom's use of the front-end vault: its load registers the vault when no one has and
// answers once, with the vault or null; its unload releases only the vault it registered, so the
// vault the front end's start-up registered outlives a visit to the showroom.
#include "FrameworkHostSupport.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoFrontEnd.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/garage/GarageFrontEndVault.h"

#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GarageFrontEndVaultUse : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        WriteGameFile(nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack());
        ASSERT_TRUE(Attrib::LoadGlobalAttributes());
    }
    void TearDown() override
    {
        GarageFrontEndVault::Unload();
        FEFrontEndVault::UnloadFrontendVault();
        garagetest::UnloadTestVault();
        FrameworkHostRoot::TearDown();
    }
    // Each answer of a load: the vault it was given.
    static void Heard(void* vault, void* context) { static_cast<std::vector<void*>*>(context)->push_back(vault); }
    std::vector<void*> answers;
};

} // namespace

TEST_F(GarageFrontEndVaultUse, TheShowroomUnloadsOnlyTheVaultItLoaded)
{
    // No file: one answer, without a vault.
    GarageFrontEndVault::Load(&Heard, &answers);
    EXPECT_EQ(answers, std::vector<void*>{nullptr});
    EXPECT_FALSE(GarageFrontEndVault::Owned());

    // The showroom registers the vault and releases it again.
    WriteGameFile(FEFrontEndVault::kPath, nrtools::WriteDemoFrontEndVaultPack());
    answers.clear();
    GarageFrontEndVault::Load(&Heard, &answers);
    ASSERT_TRUE(FEFrontEndVault::IsLoaded());
    EXPECT_EQ(answers, std::vector<void*>{FEFrontEndVault::GetVault()});
    EXPECT_TRUE(GarageFrontEndVault::Owned());
    GarageFrontEndVault::Unload();
    EXPECT_FALSE(FEFrontEndVault::IsLoaded());
    EXPECT_EQ(Attrib::FindVault("frontend.vlt"), nullptr);

    // The start-up's vault: the showroom uses it and leaves it registered.
    ASSERT_TRUE(FEFrontEndVault::LoadFrontendVault());
    answers.clear();
    GarageFrontEndVault::Load(&Heard, &answers);
    EXPECT_EQ(answers, std::vector<void*>{FEFrontEndVault::GetVault()});
    EXPECT_FALSE(GarageFrontEndVault::Owned());
    GarageFrontEndVault::Unload();
    EXPECT_TRUE(FEFrontEndVault::IsLoaded());
    EXPECT_NE(Attrib::FindVault("frontend.vlt"), nullptr);
}

namespace {

std::vector<int32_t> gVaultResults;
void HeardResult(int32_t result, void* data)
{
    gVaultResults.push_back(result);
    ++*static_cast<int*>(data);
}

} // namespace

TEST_F(GarageFrontEndVaultUse, AnAsynchronousLoadRegistersOnceAndASecondRequestReadsNothing)
{
    gVaultResults.clear();
    int calls = 0;
    // No file: nothing to load.
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    GarageFrontEndVault::LoadVault(true, true, true);
    EXPECT_EQ(gVaultResults, std::vector<int32_t>{0});
    EXPECT_FALSE(GarageFrontEndVault::LoadInFlight());
    // The listener is gone after its one answer.
    GarageFrontEndVault::NotifyListener(1);
    EXPECT_EQ(calls, 1);

    WriteGameFile(FEFrontEndVault::kPath, nrtools::WriteDemoFrontEndVaultPack());
    gVaultResults.clear();
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    GarageFrontEndVault::LoadVault(true, true, true);
    ASSERT_TRUE(GarageFrontEndVault::LoadInFlight());
    EXPECT_FALSE(FEFrontEndVault::IsLoaded());
    EXPECT_TRUE(gVaultResults.empty());
    // A second request while the read is in flight answers 0 and starts nothing; the completion
    // then tells the listener set after it.
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    GarageFrontEndVault::LoadVault(true, true, true);
    EXPECT_EQ(gVaultResults, std::vector<int32_t>{0});
    gVaultResults.clear();
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    bWaitForReads(nullptr);
    EXPECT_FALSE(GarageFrontEndVault::LoadInFlight());
    ASSERT_TRUE(FEFrontEndVault::IsLoaded());
    EXPECT_EQ(gVaultResults, std::vector<int32_t>{1});
    EXPECT_TRUE(GarageFrontEndVault::Owned());

    // Loaded already: 0, nothing read.
    gVaultResults.clear();
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    GarageFrontEndVault::LoadVault(false, false, false);
    EXPECT_EQ(gVaultResults, std::vector<int32_t>{0});
    GarageFrontEndVault::Unload();
    EXPECT_FALSE(FEFrontEndVault::IsLoaded());

    // The synchronous load registers at once.
    gVaultResults.clear();
    GarageFrontEndVault::SetListener(&HeardResult, &calls);
    GarageFrontEndVault::LoadVault(false, false, false);
    EXPECT_EQ(gVaultResults, std::vector<int32_t>{1});
    EXPECT_TRUE(FEFrontEndVault::IsLoaded());
}
