// The hubs in the running game: the gameplay manager makes the hub vehicles and the hubs from the
// gameplay data, gameplay start makes the career start hub current (setting the message adapter
// mode and starting the hub's activity), a game-mode change goes through the gameplay seam, and
// gameplay end leaves no hub current.
#include "game/engine/Seam.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/manager/GManager.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gptest::GameplayRecord;

// Adds to the shared template records one "hub" template and, for each hub, two linked records:
// the activity and its first state. For "gpcore/hubs/career_start" the activity carries GameMode 5
// and names "gpcore/hubs/career_start/initial" as its child, and that state's "templateref" link
// names the activity again.
std::vector<GameplayRecord> HubProgramRecords()
{
    std::vector<GameplayRecord> core = gptest::TemplateRecords();
    GameplayRecord hubTemplate;
    hubTemplate.name = "hub";
    hubTemplate.parent = "activity"; // a hub runs its script as an activity
    hubTemplate.isTemplate = true;
    core.push_back(hubTemplate);
    // The test below relies on these numbers: 5 is the mode expected once gameplay has started,
    // and 0 is the one it switches to.
    const std::pair<const char*, int> hubs[] = {{"gpcore/hubs/career", 0}, {"gpcore/hubs/career_start", 5}};
    for (auto [name, mode] : hubs) {
        GameplayRecord hub;
        hub.name = name;
        hub.parent = "hub";
        hub.kind = 1; // the hub's activity
        hub.ints.push_back({"GameMode", mode});
        // This text must equal the name given to the state record below, as the two are joined by
        // name only.
        hub.children = {std::string(name) + "/initial"};
        core.push_back(hub);
        GameplayRecord initial;
        initial.name = std::string(name) + "/initial";
        initial.parent = "state";
        initial.kind = 3;
        initial.texts.push_back({"Name", "initial"});
        initial.keyLinks.push_back({"templateref", {name}, false});
        core.push_back(initial);
    }
    return core;
}

class HubProgram : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        records = HubProgramRecords();
        db = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(db->Load(gptest::GameplayDbPack(records))) << Attrib::GetLastVaultError();
        GInstanceTable::SetActive(&table);
        // Built from the same records as the attribute database, so both sides know the hubs under
        // the same names.
        const std::vector<uint8_t> image =
            nrtools::WriteGameplayImage({{"gpcore", nrtools::WriteGameplayVault("gpcore", records)}});
        Write("GLOBAL/GAMEPLAY.BIN", image);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(image));
        bFlushHandleCache();
        Seam<IGameplay>::Install(&gameplay);
        // Starts from mode 0 so that the mode 1 the test reads later can only come from entering
        // gameplay.
        GIMessageAdapter::SetMode(0);
    }
    void TearDown() override
    {
        // The manager goes first, while the gameplay seam, the instance table and the database it
        // was created with are still in place. The table is freed only once it is no longer the
        // active one.
        GManager::Destroy();
        Seam<IGameplay>::Install(nullptr);
        GIMessageAdapter::DestroyAll();
        GInstanceTable::SetActive(nullptr);
        table.Free();
        db.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    std::vector<GameplayRecord> records;
    std::unique_ptr<attribtest::OwnDatabaseScope> db;
    GInstanceTable table;
    Gameplay gameplay;
};

TEST_F(HubProgram, GameplayStartsInTheCareerStartHub)
{
    GManager* manager = GManager::Create("GLOBAL\\GAMEPLAY.BIN");
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->IsDataLoaded());
    ASSERT_NE(GHubSimHelper::Get(), nullptr);
    ASSERT_NE(GRK3Game::Get(), nullptr);
    ASSERT_EQ(GHub::Hubs().size(), 2u);
    EXPECT_EQ(gameplay.HubCount(), 2);
    // Creating the manager makes both hubs but selects neither; that happens in EnterGameplay.
    EXPECT_EQ(GHub::Current(), nullptr);

    manager->AllocateLoadingBuffers();
    manager->EnterGameplay();
    ASSERT_NE(gameplay.CurrentHub(), nullptr);
    EXPECT_EQ(GHub::GetCurrentGameMode(), 5);
    EXPECT_EQ(GIMessageAdapter::GetMode(), 1u) << "the hub set the offline adapter";
    const uint32_t startKey = gptest::RecordKey("gpcore/hubs/career_start");
    // The cast gives null both for a missing instance and for one of another type, so the
    // assertion below covers both cases.
    auto* activity = dynamic_cast<GActivity*>(manager->FindInstance(startKey));
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->IsActive()) << "the hub's activity runs";

    // The career start hands over through the game-mode change.
    gameplay.SwitchToGameMode(0);
    EXPECT_EQ(GHub::GetCurrentGameMode(), 0);
    // The first hub's instance is still there after the switch, but it no longer runs.
    EXPECT_FALSE(activity->IsActive());
    auto* career = dynamic_cast<GActivity*>(manager->FindInstance(gptest::RecordKey("gpcore/hubs/career")));
    ASSERT_NE(career, nullptr);
    EXPECT_TRUE(career->IsActive());

    // One step of 16 ms runs with the career hub current before gameplay ends.
    manager->Update(0.016f);
    manager->ExitGameplay();
    EXPECT_EQ(GHub::Current(), nullptr);
}

} // namespace
