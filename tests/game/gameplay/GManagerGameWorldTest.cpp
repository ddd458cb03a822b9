// The gameplay manager over the program's world: while the game status runs an event, the
// free-roam permissions (engage events, menu gates, safe house) are withdrawn, and they come back
// when the game roams again.
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GManagerGameWorld.h"
#include "game/gameplay/status/GGameStatus.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ManagerGameWorldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&services);
        GRaceEventServices::Install(&events);
        manager = GManager::Create("GLOBAL\\NO_SUCH_GAMEPLAY.BIN");
        ASSERT_NE(manager, nullptr);
        GManagerGameWorld::Install();
        status = std::make_unique<GGameStatus>();
    }
    void TearDown() override
    {
        status.reset();
        if (manager != nullptr)
            manager->SetWorld(nullptr);
        GManager::Destroy();
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }

    struct Permissions {
        bool events, menuGates, safehouse;
    };
    Permissions After()
    {
        manager->Update(1.0f / 60.0f);
        return {manager->AllowEngageEvents(), manager->AllowMenuGates(), manager->AllowEngageSafehouse()};
    }

    rstest::RecordingRaceServices race;
    gstest::RecordingGameStatusServices services;
    gstest::RecordingRaceEventServices events;
    GManager* manager = nullptr;
    std::unique_ptr<GGameStatus> status;
};

TEST_F(ManagerGameWorldFixture, ARunningRaceOrMissionWithdrawsTheFreeRoamPermissions)
{
    status->SetRoaming();
    Permissions p = After();
    EXPECT_TRUE(p.events);
    EXPECT_TRUE(p.menuGates);
    EXPECT_TRUE(p.safehouse);

    status->StartRaceEvent(nullptr);
    ASSERT_TRUE(status->IsInEvent());
    p = After();
    EXPECT_FALSE(p.events);
    EXPECT_FALSE(p.menuGates);
    EXPECT_FALSE(p.safehouse);

    status->SetRoaming();
    p = After();
    EXPECT_TRUE(p.events);
    EXPECT_TRUE(p.menuGates);
    EXPECT_TRUE(p.safehouse);

    status->StartMissionEvent(nullptr);
    ASSERT_TRUE(status->IsInEvent());
    p = After();
    EXPECT_FALSE(p.events);
    EXPECT_FALSE(p.menuGates);
    EXPECT_FALSE(p.safehouse);
}

} // namespace
