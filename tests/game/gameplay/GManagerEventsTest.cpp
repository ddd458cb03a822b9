// The gameplay manager's event operations: an event started again from the game (its data made
// resident, its activity stopped, its script table dropped and started afresh), refused while the
// game status is busy, and a running career race abandoned when the game leaves for the front end.
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayInterfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using GmeLog = std::vector<std::string>;

struct GmeActivity : GRuntimeInstance {
    GmeLog* log = nullptr;
    void StopActivity() override { log->push_back("activity.Stop"); }
    void ResetScriptTable() override { log->push_back("activity.ResetScriptTable"); }
    void StartActivity(float now) override
    {
        (void)now;
        log->push_back("activity.Start");
    }
};

struct GmeRace : GRaceParameters {
    GmeLog* log = nullptr;
    GRuntimeInstance* activity = nullptr;
    uint32_t GetCollectionKey() override { return 0x51; }
    uint32_t GetEventKey() override { return 0xE1; }
    GRuntimeInstance* GetActivity() override { return activity; }
    void MakeDataResident() override { log->push_back("race.MakeDataResident"); }
};

class GmeWorld : public GManagerWorld {
public:
    GmeLog* log = nullptr;
    int mode = 0;
    bool busy = false;
    bool career = false;
    int GameStatusMode() override { return mode; }
    bool GameStatusBusy() override { return busy; }
    bool IsCareerRace() override { return career; }
    void AbandonRace() override { log->push_back("world.AbandonRace"); }
};

class GManagerEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<GManager>("GLOBAL\\NONE.BIN");
        manager->Initialise();
        world.log = &log;
        activity.log = &log;
        race.log = &log;
        race.activity = &activity;
        manager->SetWorld(&world);
    }
    void TearDown() override { manager->SetWorld(nullptr); }
    GmeLog Take()
    {
        GmeLog out;
        out.swap(log);
        return out;
    }
    GmeLog log;
    GmeWorld world;
    GmeActivity activity;
    GmeRace race;
    std::unique_ptr<GManager> manager;
};

TEST_F(GManagerEventsTest, RestartMakesTheDataResidentThenStartsTheActivityAfresh)
{
    EXPECT_TRUE(manager->RestartEventInstance(&race));
    EXPECT_EQ(Take(), (GmeLog{"race.MakeDataResident", "activity.Stop", "activity.ResetScriptTable", "activity.Start"}));

    // No parameters, or parameters without an activity: nothing is started.
    EXPECT_FALSE(manager->RestartEventInstance(nullptr));
    race.activity = nullptr;
    EXPECT_FALSE(manager->RestartEventInstance(&race));
    EXPECT_EQ(Take(), (GmeLog{"race.MakeDataResident"}));
}

TEST_F(GManagerEventsTest, StartFromInGameIsRefusedWhileBusyAndFindsNoRaceWithoutADatabase)
{
    world.busy = true;
    EXPECT_EQ(manager->StartEventFromInGame(0xE1), GManager::kEventRefusedBusy);
    world.busy = false;
    // This test has no race database: no race has the key.
    EXPECT_EQ(manager->StartEventFromInGame(0xE1), GManager::kEventNotFound);
    EXPECT_EQ(Take(), GmeLog{});
}

TEST_F(GManagerEventsTest, LeavingForTheFrontEndAbandonsOnlyARunningCareerRace)
{
    struct Case {
        int mode;
        bool career;
        bool abandoned;
    } const cases[] = {
        {1, true, true},   // a career race runs
        {1, false, false}, // a quick race runs
        {0, true, false},  // roaming
        {-1, true, false}, // no game status
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.career ? " career" : " quick"));
        world.mode = c.mode;
        world.career = c.career;
        EXPECT_EQ(manager->AbandonEventOnQuit(), c.abandoned);
        EXPECT_EQ(Take(), c.abandoned ? GmeLog{"world.AbandonRace"} : GmeLog{});
    }
}

} // namespace
