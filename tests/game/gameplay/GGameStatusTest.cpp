// The game status: its modes, the event status it owns, the race start, the vehicle cache's
// answers, used vehicles, the pending teleport, Prepare's waits and the motion-seat record.
#include "game/core/UCrc32.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace GsMsg = GameCore::Lua::Messages;
// Roam messages are counted by type and port together, so a message sent to the wrong port fails
// the test.
constexpr uint32_t kGsGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;
constexpr uint32_t kGsVehicleCachePort = UCrc32::Constant("VehicleCache");

// Puts recording services in place of the real ones. These are installed globally, so each pointer
// set in SetUp is taken back in TearDown before the recorders it refers to are destroyed.
class GameStatusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock counts microseconds: adding 2500000 in the roaming timer test reads as 2.5
        // seconds.
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&services);
        GRaceEventServices::Install(&events);
        // Created last here and destroyed first in TearDown, so the clock and all three recorders
        // are in place for its whole life, including the deletion of a running event's status.
        status = std::make_unique<GGameStatus>();
    }
    void TearDown() override
    {
        status.reset();
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }

    rstest::RecordingRaceServices race;
    gstest::RecordingGameStatusServices services;
    gstest::RecordingRaceEventServices events;
    // Declared after the recorders, so member destruction, which runs in reverse order, also
    // removes it before them.
    std::unique_ptr<GGameStatus> status;
};

TEST_F(GameStatusFixture, NeitherRoamingNorInEventBeforeTheFirstSetRoaming)
{
    EXPECT_EQ(GGameStatus::Get(), status.get());
    // Mode 0 already means roaming, so -1 marks a status that has not been given a mode. That is
    // why IsRoaming and IsInEvent are both false here.
    EXPECT_EQ(status->GetMode(), -1);
    EXPECT_EQ(status->GetEventKind(), -1);
    EXPECT_FALSE(status->IsRoaming());
    EXPECT_FALSE(status->IsInEvent());
    EXPECT_EQ(status->GetEventMode(), 0);
    EXPECT_EQ(status->GetEventStatus(), nullptr);
    EXPECT_FALSE(status->IsLoading());
    status->SetRoaming();
    EXPECT_TRUE(status->IsRoaming());
    EXPECT_FALSE(status->IsInEvent());
    status.reset();
    EXPECT_EQ(GGameStatus::Get(), nullptr);
}

TEST_F(GameStatusFixture, SetRoamingTwicePostsTheRoamMessagesTwiceAndStaysRoaming)
{
    status->SetRoaming();
    status->SetRoaming();
    EXPECT_EQ(status->GetMode(), 0);
    // The second call is not skipped for being in the mode already; both receivers are told again.
    EXPECT_EQ(services.CountPosts(GsMsg::MNotifyRoamStarted::kType, kGsGameplayPort), 2u);
    EXPECT_EQ(services.CountPosts(MEnterFreeRoam::kType, kGsVehicleCachePort), 2u);
    EXPECT_FLOAT_EQ(status->GetSavedHeat(), -1.0f);
    // The roaming timer runs from the last SetRoaming.
    rstest::ClockNow() += 2500000;
    EXPECT_NEAR(status->GetRoamingTime(), 2.5f, 0.01f);
}

TEST_F(GameStatusFixture, TheRaceStatusExistsExactlyWhileTheRaceEventRuns)
{
    // The heat is taken from the services when the event starts, so it has to be set before
    // StartRaceEvent.
    services.hasHeat = true;
    services.heat = 3.0f;
    status->SetRoaming();
    status->StartRaceEvent(nullptr);
    ASSERT_NE(GRaceStatus::Get(), nullptr);
    // The event status is the race status itself seen through its interface, not a second object.
    EXPECT_EQ(status->GetEventStatus(), static_cast<IEventStatus*>(GRaceStatus::Get()));
    EXPECT_TRUE(status->IsInEvent());
    EXPECT_EQ(status->GetEventKind(), 0);
    EXPECT_EQ(status->GetEventMode(), 1);
    EXPECT_FALSE(status->IsPreparing());
    EXPECT_FLOAT_EQ(status->GetSavedHeat(), 3.0f);
    // A second start replaces the status.
    status->StartRaceEvent(nullptr);
    EXPECT_NE(GRaceStatus::Get(), nullptr);
    status->SetRoaming();
    EXPECT_EQ(GRaceStatus::Get(), nullptr);
    EXPECT_EQ(status->GetEventStatus(), nullptr);
    EXPECT_EQ(status->GetEventKind(), -1);
    // The event ended before the status went: free roaming is the current event again.
    ASSERT_FALSE(events.eventNames.empty());
    EXPECT_EQ(events.eventNames.back(), "Roaming");
    // The destructor deletes a running event's status.
    status->StartRaceEvent(nullptr);
    status.reset();
    EXPECT_EQ(GRaceStatus::Get(), nullptr);
}

TEST_F(GameStatusFixture, AMissionWithoutMissionStatusRunsWithoutEventStatus)
{
    status->StartMissionEvent(nullptr);
    EXPECT_TRUE(status->IsInEvent());
    EXPECT_EQ(status->GetEventKind(), 1);
    EXPECT_EQ(status->GetEventStatus(), nullptr);
    // Update has to cope with an event that has no status object.
    status->Update(0.016f);
    EXPECT_FALSE(status->IsLoading());
}

// One row of the heat test. The flag heatSaved decides whether the services offer a heat at the
// start of the event, and restored is what BeginRace should then do.
struct GsHeatCase {
    bool race;     // a race event (else a mission)
    int gameMode;
    bool heatSaved;
    bool restored;
};

TEST_F(GameStatusFixture, BeginRaceRestoresTheSavedHeatOnlyForRacesInGameModesZeroAndOne)
{
    // The first two rows restore the heat. Each other row breaks one condition: game mode 2 or 3,
    // no saved heat, or a mission instead of a race.
    const GsHeatCase cases[] = {
        {true, 0, true, true},   {true, 1, true, true},    {true, 2, true, false},
        {true, 3, true, false},  {true, 0, false, false},  {false, 0, true, false},
    };
    for (const GsHeatCase& c : cases) {
        // The recorders live through all rows, so an entry left by the row before would spoil the
        // count.
        services.heatSet.clear();
        services.gameMode = c.gameMode;
        services.hasHeat = c.heatSaved;
        services.heat = 2.0f;
        // Ends the event started by the previous row, so each row starts its event from roaming.
        status->SetRoaming();
        if (c.race)
            status->StartRaceEvent(nullptr);
        else
            status->StartMissionEvent(nullptr);
        // Drops what starting the event posted, leaving only the messages of BeginRace to be
        // counted.
        race.posted.clear();
        status->BeginRace();
        EXPECT_EQ(services.heatSet.size(), c.restored ? 1u : 0u) << c.race << " " << c.gameMode << " " << c.heatSaved;
        // A failed EXPECT does not end the test, so the size is checked again before indexing.
        if (c.restored && !services.heatSet.empty()) {
            EXPECT_FLOAT_EQ(services.heatSet[0], 2.0f);
        }
        // The HUD refresh is the last event in each row, whether or not the heat was restored.
        EXPECT_EQ(services.events.back(), GGameStatusEvent::kRefreshHud);
        // The race status started the race.
        EXPECT_EQ(race.Of(GsMsg::MNotifyRaceStarted::kType).size(), c.race ? 1u : 0u);
    }
}

// One row of the release test. In these rows copManager makes the difference for kNone: the
// player's car is refused without it and allowed with it.
struct GsReleaseCase {
    GVehicleRequester requester;
    bool copManager;
    bool allowed;
};

TEST_F(GameStatusFixture, WhileRoamingTheCacheRefusesThePlayersCarToPoliceTrafficAndNobody)
{
    services.playerVehicle = 7;
    services.existing = {7};
    const GsReleaseCase cases[] = {
        {GVehicleRequester::kPolice, true, false},  {GVehicleRequester::kTraffic, true, false},
        {GVehicleRequester::kNone, false, false},   {GVehicleRequester::kNone, true, true},
        {GVehicleRequester::kOther, false, true},
    };
    status->SetRoaming();
    for (const GsReleaseCase& c : cases) {
        services.copManager = c.copManager;
        EXPECT_EQ(status->CanRelease(7, c.requester), c.allowed) << int(c.requester) << " " << c.copManager;
    }
    // While a load is requested nothing is refused.
    status->SetLoadRequested(1);
    EXPECT_TRUE(status->CanRelease(7, GVehicleRequester::kPolice));
    EXPECT_EQ(status->GetLoadingScreen(), GGameStatus::kLoadingScreenType);
    status->SetLoadRequested(0);
    EXPECT_EQ(status->GetLoadingScreen(), 0u);
}

TEST_F(GameStatusFixture, InAnEventTheCacheRefusesEveryRacersCar)
{
    status->SetRoaming();
    status->StartRaceEvent(nullptr);
    // The bystander is never added to the race, so its car can be released although an event is
    // running.
    rstest::TestRacerObject racer, bystander;
    GRacerInfo* info = GRaceStatus::Get()->AddRacerFromOpponent(&racer);
    ASSERT_NE(info, nullptr);
    const HSIMABLE other = bystander.handle;
    EXPECT_FALSE(status->CanRelease(info->GetHandle(), GVehicleRequester::kTraffic));
    EXPECT_TRUE(status->CanRelease(other, GVehicleRequester::kTraffic));
    // The event's vehicles are collected for the cache when the next event starts.
    status->CollectEventVehicles();
    EXPECT_EQ(status->GetUsedVehicles(), std::vector<HSIMABLE>{info->GetHandle()});
}

TEST_F(GameStatusFixture, RoamingPrunesUsedVehiclesAndClearingKeepsOnlyThePlayers)
{
    // 1 gone, 2 inactive (recycled), 3 close by (kept), 4 far and long out of view (recycled).
    status->SetRoaming();
    status->StartRaceEvent(nullptr);
    rstest::TestRacerObject a, b, c, d;
    GRaceStatus* raceStatus = GRaceStatus::Get();
    HSIMABLE h[4];
    rstest::TestRacerObject* objects[4] = {&a, &b, &c, &d};
    // The array counts from 0 while the list above counts from 1: h[0] is the vehicle that is gone
    // and h[3] the one that is far away.
    for (int i = 0; i < 4; ++i)
        h[i] = raceStatus->AddRacerFromOpponent(objects[i])->GetHandle();
    // The handles are collected while the race status still exists. SetRoaming deletes it, and the
    // racers could no longer be asked for their vehicles.
    status->CollectEventVehicles();
    status->SetRoaming();
    services.existing = {h[1], h[2], h[3]};
    services.inactive = {h[1]};
    // Both vehicles have been out of view for the same 10, so distance alone decides: h[2] at 100
    // is kept and h[3] at 300 is recycled.
    services.distance = {{h[2], 100.0f}, {h[3], 300.0f}};
    services.outOfView = {{h[2], 10.0f}, {h[3], 10.0f}};
    status->Update(0.016f);
    // h[0] leaves the used list without a release, because the vehicle no longer exists.
    EXPECT_EQ(services.released, (std::vector<HSIMABLE>{h[1], h[3]}));
    EXPECT_EQ(status->GetUsedVehicles(), std::vector<HSIMABLE>{h[2]});
    // Clearing releases every vehicle that is not a player's.
    services.released.clear();
    status->ClearUsedVehicleList();
    EXPECT_EQ(services.released, std::vector<HSIMABLE>{h[2]});
    EXPECT_TRUE(status->GetUsedVehicles().empty());
}

TEST_F(GameStatusFixture, APendingTeleportIsRequestedUntilTheManagerAcceptsIt)
{
    status->SetRoaming();
    status->SetPendingTeleport(0x77);
    // The manager refuses this first request, so the key stays pending and the next Update asks
    // again. Once accepted it becomes 0, which means that nothing is pending.
    status->Update(0.016f);
    EXPECT_EQ(status->GetPendingTeleport(), 0x77u);
    services.warpAccepts = true;
    status->Update(0.016f);
    EXPECT_EQ(services.warps, (std::vector<uint32_t>{0x77, 0x77}));
    EXPECT_EQ(status->GetPendingTeleport(), 0u);
}

TEST_F(GameStatusFixture, PrepareWithAnUnknownEventWaitsForVehiclesAndCommitsTheSounds)
{
    services.vehicles = {5, 6};
    services.loadingFrames = {{5, 2}, {6, 1}};
    status->Prepare(0x1234);
    // The waits add up: 2 frames for vehicle 5 and 1 for vehicle 6 make 3, not the 2 of the longer
    // wait.
    EXPECT_EQ(services.blockingFrames, 3);
    // Requests are serviced before the wait begins, and again after it has ended.
    EXPECT_EQ(services.calls.front(), "ServiceVehicleRequests");
    EXPECT_EQ(services.calls[1], "+GGameStatus::WaitForVehicleToLoad");
    EXPECT_EQ(services.calls[2], "-GGameStatus::WaitForVehicleToLoad");
    EXPECT_EQ(services.calls[3], "ServiceVehicleRequests");
    // Preparing outlasts Prepare here; in the race test above it is off once StartRaceEvent has
    // run.
    EXPECT_TRUE(status->IsPreparing());
    EXPECT_FALSE(status->IsPlayerVehicleSet());
    ASSERT_FALSE(services.events.empty());
    EXPECT_EQ(services.events.back(), GGameStatusEvent::kCommitAudioAssets);
}

TEST_F(GameStatusFixture, TheSeatGetsItsThirtyFiveWordRecord)
{
    // Checked at compile time, 140 bytes in all: five single values, 6 x 4 wheel values, three for
    // velocity and three for position.
    static_assert(sizeof(kinet::CarStateRecord) == 35 * 4);
    services.seatActive = true;
    services.hasReadings = true;
    GSeatReadings& r = services.readings;
    r.rpm = 4321.9f;
    r.horsepower = 200.0f;
    r.driveValue = 0.5f;
    r.bodyValue = 0.25f;
    r.gear = 3;
    r.mass = 1000.0f;
    for (int w = 0; w < 4; ++w)
        r.wheelLoad[w] = 2452.5f * float(w + 1); // a quarter of 1000 kg times 9.81, times 1..4
    for (int g = 0; g < 5; ++g)
        for (int w = 0; w < 4; ++w)
            r.wheelValues[g][w] = float(10 * g + w);
    r.position[0] = 1.0f, r.position[1] = 2.0f, r.position[2] = 3.0f;
    r.hasBoost = true;
    r.boost = 1.5f;
    status->Update(0.02f);
    ASSERT_EQ(services.seatRecords.size(), 1u);
    const kinet::CarStateRecord& rec = services.seatRecords[0];
    // The fraction is cut off, not rounded: 4321.9 becomes 4321.
    EXPECT_EQ(rec.engine, 4321);
    // Horsepower goes to kilowatts and then to watts, so 200 becomes 149140.
    EXPECT_FLOAT_EQ(rec.power, 200.0f * 0.7457f * 1000.0f);
    EXPECT_FLOAT_EQ(rec.transmission, 0.5f);
    // The body value changes sign on its way into the record.
    EXPECT_FLOAT_EQ(rec.chassis, -0.25f);
    EXPECT_EQ(rec.gear, 3);
    // Each load is divided by a quarter of the car's weight. For 1000 kg that is 2452.5, so the
    // four wheels read 1, 2, 3 and 4.
    for (int w = 0; w < 4; ++w)
        EXPECT_FLOAT_EQ(rec.wheel[0][w], float(w + 1));
    // The groups move up by one because row 0 of the record holds the wheel loads.
    for (int g = 0; g < 5; ++g)
        for (int w = 0; w < 4; ++w)
            EXPECT_FLOAT_EQ(rec.wheel[g + 1][w], float(10 * g + w));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.velocity[i], 0.0f);
        EXPECT_EQ(rec.position[i], float(i + 1));
    }
    // The level follows the boost, not the drive value that also happens to be 0.5: below, with
    // the drive value unchanged and hasBoost off, it is 0.
    EXPECT_FLOAT_EQ(services.seatLevels[0], 0.5f);
    // A massless car divides by 1e-6, no boost gives 0; a paused seat or a cinematic gets nothing.
    r.mass = 0.0f;
    r.hasBoost = false;
    // Starts at -1 so that a 0 afterwards proves the call wrote it.
    float level = -1.0f;
    const kinet::CarStateRecord massless = GGameStatus::MakeSeatRecord(r, &level);
    EXPECT_FLOAT_EQ(massless.wheel[0][0], 2452.5f / (1e-6f * 0.25f * 9.81f));
    EXPECT_EQ(level, 0.0f);
    services.seatPaused = true;
    status->Update(0.02f);
    // Switched off again so that the cinematic alone has to stop the next record. The count below
    // stays at the one from the first Update.
    services.seatPaused = false;
    services.cinematic = true;
    status->Update(0.02f);
    EXPECT_EQ(services.seatRecords.size(), 1u);
}

TEST_F(GameStatusFixture, TheFlagsAndTrafficSettingsAreKept)
{
    status->SetPreRaceWait(true);
    EXPECT_TRUE(status->IsPreRaceWait());
    status->SetNotifyWhenLoaded();
    EXPECT_TRUE(status->GetNotifyWhenLoaded());
    status->ClearNotifyWhenLoaded();
    EXPECT_FALSE(status->GetNotifyWhenLoaded());
    status->SetRestarting(1);
    EXPECT_TRUE(status->IsRestarting());
    // The interface reads these settings under other names: the override key returns as the
    // mission traffic pattern, the pattern key as the highway sequence and the pattern number as
    // the difficulty.
    IGameStatus& game = *status;
    game.SetTrafficDensity(40);
    game.SetTrafficOverrideKey(0x11);
    game.SetTrafficPatternKey(0x22);
    game.SetTrafficPatternNumber(2);
    EXPECT_EQ(game.GetTrafficDensity(), 40u);
    EXPECT_EQ(game.GetMissionTrafficPattern(), 0x11u);
    EXPECT_EQ(game.GetMissionHighwaySequence(), 0x22u);
    EXPECT_EQ(game.GetMissionHighwayDifficulty(), 2);
    game.ClearTrafficOverrideKey();
    game.ClearTrafficPatternKey();
    game.ClearTrafficPatternNumber();
    EXPECT_EQ(game.GetMissionTrafficPattern(), 0u);
    EXPECT_EQ(game.GetHighwayPattern(), 0u);
    EXPECT_EQ(game.GetHighwayCount(), 0u);
    // The scripts' load wait sets the flag.
    game.NotifyScriptWhenLoaded();
    EXPECT_TRUE(status->GetNotifyWhenLoaded());
}

} // namespace
