// The gameplay manager over the program's world: while the game status runs an event, the
// free-roam permissions (engage events, menu gates, safe house) are withdrawn, and they come back
// when the game roams again; the player is free only while nothing holds the player's car.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GManagerGameWorld.h"
#include "game/gameplay/status/GGameStatus.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts a GGameStatus and a GManager side by side and joins them through
// GManagerGameWorld::Install, so a test changes the status and reads the effect off the manager.
// The service objects are fixture members installed by address, so they have to outlive both the
// status and the manager.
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
        // Goes first, while its services are still installed; the uninstall calls below would
        // otherwise pull them from under a live status.
        status.reset();
        // gtest runs TearDown even after a failed ASSERT in SetUp, so the manager can be null
        // here.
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
    // Runs one frame of a sixtieth of a second before reading, so the answers are those the
    // manager holds after the latest status change; reading the getters straight away could give
    // the previous state's.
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

    // The status counts as in an event even without race parameters; the ASSERT makes sure that
    // the refusals below come from a running race and not from a start that failed.
    status->StartRaceEvent(nullptr);
    ASSERT_TRUE(status->IsInEvent());
    p = After();
    EXPECT_FALSE(p.events);
    EXPECT_FALSE(p.menuGates);
    EXPECT_FALSE(p.safehouse);

    // Roaming again between the two events matters: all three permissions are seen to return, so
    // the refusals after the mission starts cannot be left over from the race.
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

// The player's car as the program's world reads it: a vehicle beside its simable, with a vehicle AI
// that may be in a pursuit.
struct FreeCheckPursuit final : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
};
struct FreeCheckCar final : UCOM::Object {
    struct Simable final : simtest::QuietSimable {
        explicit Simable(UCOM::Object* owner) : QuietSimable(owner) {}
        HSIMABLE GetHandle() const override { return 3; }
        bool IsPlayer() const override { return true; }
    };
    struct AI final : IVehicleAI {
        explicit AI(UCOM::Object* owner) : IVehicleAI(owner) {}
        IPursuit* GetPursuit() override { return pursuit; }
        IPursuit* pursuit = nullptr;
    };
    struct Vehicle final : simtest::QuietVehicle {
        Vehicle(UCOM::Object* owner, ISimable* simable, AI* ai) : QuietVehicle(owner, simable), ai(ai) {}
        IVehicleAI* GetVehicleAI() override { return ai; }
        AI* ai;
    };
    // Members are constructed in the order they are declared, so simable and ai exist before
    // vehicle is given their addresses; keep vehicle last.
    FreeCheckCar() : UCOM::Object(3), simable(this), ai(this), vehicle(this, &simable, &ai) {}
    Simable simable;
    AI ai;
    Vehicle vehicle;
};
struct FreeCheckPlayer final : simtest::QuietPlayer {
    FreeCheckPlayer() : QuietPlayer(nullptr) {}
    ISimable* GetSimable() override { return car; }
    ISimable* car = nullptr;
};
struct FreeCheckCameras final : ICameras {
    bool CinematicExists() override { return cinematic; }
    bool cinematic = false;
};

// Free means the player drives: not while the game is paused, while an in-game cinematic holds the
// view, while the player's car is in a pursuit, nor while the player has no car at all.
TEST(ManagerGameWorldPlayer, ThePlayerIsFreeOnlyWhileNoPauseCinematicOrPursuitHoldsItsCar)
{
    FreeCheckCar car;
    FreeCheckPlayer player;
    FreeCheckPursuit pursuit;
    FreeCheckCameras cameras;
    PlayerList::Add(PLAYER_ALL, &player);
    PlayerList::Add(PLAYER_LOCAL, &player);
    ICameras* previousCameras = Seam<ICameras>::Install(&cameras);
    GamePause::Reset();
    // The first row is the only free one. The next four each change one condition from it, and the
    // last sets two together.
    const struct {
        const char* what;
        bool hasCar, paused, cinematic, inPursuit, free;
    } kCases[] = {
        {"driving", true, false, false, false, true},
        {"no car", false, false, false, false, false},
        {"paused", true, true, false, false, false},
        {"a cinematic", true, false, true, false, false},
        {"in a pursuit", true, false, false, true, false},
        {"paused in a pursuit", true, true, false, true, false},
    };
    GManagerGameWorld world;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        player.car = c.hasCar ? &car.simable : nullptr;
        cameras.cinematic = c.cinematic;
        car.ai.pursuit = c.inPursuit ? &pursuit : nullptr;
        // Takes off the previous row's pause. Without it the pause of the third row would also be
        // in force for the cinematic row, which would then read not free whether or not the
        // cinematic was looked at.
        GamePause::Reset();
        if (c.paused)
            ASSERT_TRUE(GamePause::Request(true));
        EXPECT_EQ(world.IsPlayerFree(), c.free);
    }
    GamePause::Reset();
    Seam<ICameras>::Install(previousCameras);
    // The list was given the address of a local, so the player is removed before the function
    // returns.
    PlayerList::RemoveEverywhere(&player);
}

} // namespace
