// The game status driving whole events with the real race status, opponents and event:
//  - an offline race with the local human in its own car (held by its player entity) and seven
//    AI, from the event's Prepare (the hub told) through the grid, the cache's answers, the race
//    start and finish to free roaming;
//  - the online local human's car made at its slot, a cop's car in a cops-and-robbers round;
//  - the scripts' "GameStatus" table reaching the real game status.
#include "GMessageAdapterTestSupport.h"

#include "game/engine/Seam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/racestatus/GRaceGrid.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/LuaHeap.h"
#include "game/script/Runtime.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace AdapterTest;

namespace {

class GsrHub : public GHub {
public:
    int prepares = 0;
    void OnEventPrepare() override { ++prepares; }
};

class GsrGameplay : public IGameplay {
public:
    GHub* hub = nullptr;
    GHub* CurrentHub() override { return hub; }
    IGameStatus* GameStatus() override { return GGameStatus::Get(); }
    IRaceStatus* RaceStatus() override { return GRaceStatus::Get(); }
    GEvent* CurrentHubEvent() override { return GEvent::Get(); }
    uint32_t MessageAdapterMode() override { return GIMessageAdapter::GetMode(); }
};

// The grid's route context: a marker at (0, 0, 100) facing +z.
struct GsrStartMarker : GRuntimeInstance {
    int GetType() const override { return kMarker; }
    void GetPosition(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 100.0f}; }
    void GetDirection(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 1.0f}; }
};

// Every car the opponents' services make (and the human's) has a vehicle; placements are kept.
class GsrRaceServices : public rstest::RecordingRaceServices {
public:
    struct Placed {
        ISimable* car;
        bVector3 position;
        uint32_t loadingScreen;
    };
    std::vector<Placed> placed;
    std::set<ISimable*> withVehicle;
    bool HasVehicle(ISimable* object) override { return withVehicle.count(object) != 0; }
    void PlaceOnGround(ISimable* car, const bVector3& position, const bVector3&) override
    {
        placed.push_back({car, position, GGameStatus::Get() != nullptr ? GGameStatus::Get()->GetLoadingScreen() : 0u});
    }
};

// The recording event services, with the game status's loading switch the real one.
class GsrEventServices : public gstest::RecordingRaceEventServices {
public:
    void SetGameStatusLoading(bool on) override
    {
        RecordingRaceEventServices::SetGameStatusLoading(on);
        GRaceEventServices::SetGameStatusLoading(on);
    }
};

// The player entity drives whatever car is attached to it last.
class GsrOpponentServices : public optest::RecordingOpponentServices {
public:
    std::vector<HSIMABLE> hubVehicles;
    void AttachEntity(Sim::IEntity* entity, ISimable* object) override
    {
        if (entity == Entity())
            playerCar = CarOf(object);
    }
    void DetachEntity(Sim::IEntity* entity, ISimable* object) override
    {
        if (entity == Entity() && CarOf(object) == playerCar)
            playerCar = nullptr;
    }
    ISimable* GetEntitySimable(Sim::IEntity* entity) override { return entity == Entity() ? playerCar : nullptr; }
    void RecordHubVehicle(int player, HSIMABLE handle) override
    {
        (void)player;
        hubVehicles.push_back(handle);
    }
};

class GameStatusRaceTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&statusServices);
        GRaceEventServices::Install(&eventServices);
        GOpponentServices::Install(&opponentServices);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        status = std::make_unique<GGameStatus>();
        gameplay.hub = &hub;
        previousGameplay = Seam<IGameplay>::Install(&gameplay);
    }
    void TearDown() override
    {
        Seam<IGameplay>::Install(previousGameplay);
        status.reset();
        GEvent::Destroy();
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
        AdapterFixture::TearDown();
    }
    // The local human, its player entity driving `car`.
    GIOpponent* MakeHuman(optest::OpponentCar* car)
    {
        opponentServices.playerCar = car;
        GIOpponent* me = manager->CreateLocalHuman("me", GOpponentManager::NextKey());
        if (me != nullptr)
            OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(opponentServices.Entity());
        return me;
    }

    GsrRaceServices race;
    gstest::RecordingGameStatusServices statusServices;
    GsrEventServices eventServices;
    GsrOpponentServices opponentServices;
    GOpponentManager* manager = nullptr;
    std::unique_ptr<GGameStatus> status;
    GsrHub hub;
    GsrGameplay gameplay;
    IGameplay* previousGameplay = nullptr;
};

TEST_F(GameStatusRaceTest, OfflineRaceWithTheHumansCarAndSevenAIFromEventPrepareToRoaming)
{
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
    AdapterListener flow;
    for (uint32_t type : {Msg::MLoadingComplete::kType, Msg::MPreRaceSynch::kType})
        flow.Listen(type, kGameplayPort);
    status->SetRoaming();
    ASSERT_TRUE(status->IsRoaming());

    // The event: the hub hears of it; the local human and seven AI take part.
    GEvent* event = GEvent::Create();
    ASSERT_NE(event, nullptr);
    std::vector<uint32_t> picks;
    for (uint32_t c = 1; c <= 7; ++c) {
        opponentServices.AddCharacter(0x200u + c, 0x6000u + c);
        picks.push_back(0x200u + c);
    }
    opponentServices.picks = picks;
    optest::OpponentCar held;
    GIOpponent* me = MakeHuman(&held);
    ASSERT_NE(me, nullptr);
    event->Prepare();
    EXPECT_EQ(hub.prepares, 1);
    ASSERT_EQ(event->Participants().size(), 8u);
    EXPECT_EQ(event->Participants()[0], uint32_t(me->GetKey()));

    status->StartRaceEvent(nullptr);
    GRaceStatus* raceStatus = GRaceStatus::Get();
    ASSERT_NE(raceStatus, nullptr);
    EXPECT_TRUE(status->IsInEvent());
    // The hub filled the race's settings block when the event began (no parameters: the default
    // AI tuning, no opponents in the block).
    ASSERT_NE(raceStatus->GetRaceSettings(), nullptr);
    EXPECT_EQ(raceStatus->GetRaceSettings()->aiTuningKey, UCrc32::HashString("default"));
    EXPECT_EQ(raceStatus->GetRaceSettings()->opponentCount, 0);
    raceStatus->Prepare();

    // Eight racers: the human in the car its entity holds (not a new one), first on the grid.
    ASSERT_EQ(raceStatus->GetRacerCount(), 8);
    EXPECT_EQ(opponentServices.requests.size(), 7u);
    EXPECT_EQ(held.kills, 0);
    ASSERT_EQ(raceStatus->GetGridOrder().size(), 8u);
    EXPECT_EQ(raceStatus->GetGridOrder()[0], uint32_t(me->GetKey()));
    GRacerInfo* mine = raceStatus->GetRacerInfoByOpponentKey(uint32_t(me->GetKey()));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetHandle(), held.GetHandle());
    EXPECT_EQ(me->GetRacerIndex(), mine->GetIndex());

    // The grid: slot i for the i-th of the grid order, the loading screen up meanwhile.
    race.withVehicle.insert(&held);
    for (auto& car : opponentServices.cars)
        race.withVehicle.insert(car.get());
    GsrStartMarker start;
    raceStatus->PlaceGrid(&start);
    ASSERT_EQ(race.placed.size(), 8u);
    for (size_t i = 0; i < race.placed.size(); ++i) {
        SCOPED_TRACE(i);
        GIOpponent* opponent = manager->FindByKey(int32_t(raceStatus->GetGridOrder()[i]));
        ASSERT_NE(opponent, nullptr);
        EXPECT_EQ(race.placed[i].car, opponent->GetSimable());
        const GGridSlot slot = GRaceGrid::TwoAbreast(bVector3{0.0f, 0.0f, 100.0f}, bVector3{0.0f, 0.0f, 1.0f}, int(i));
        EXPECT_FLOAT_EQ(race.placed[i].position.x, slot.position.x);
        EXPECT_FLOAT_EQ(race.placed[i].position.z, slot.position.z);
        EXPECT_EQ(race.placed[i].loadingScreen, GGameStatus::kLoadingScreenType);
    }
    EXPECT_EQ(race.placed[0].car, static_cast<ISimable*>(&held));
    EXPECT_EQ(status->GetLoadingScreen(), 0u);

    // While the event runs the cache keeps every racer's car, the human's included.
    EXPECT_EQ(status->CanReleaseVehicleTo(&held.vehicle, nullptr), 0);
    EXPECT_EQ(status->CanReleaseVehicleTo(&opponentServices.cars.front()->vehicle, nullptr), 0);
    optest::OpponentCar stranger;
    EXPECT_EQ(status->CanReleaseVehicleTo(&stranger.vehicle, nullptr), 1);

    // Loaded, synchronised, started.
    Msg::MLoadingComplete loaded;
    Deliver(loaded, kAdapterPort);
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
    Msg::MPreRaceSynch synch;
    Deliver(synch, kAdapterPort);
    EXPECT_EQ(flow.Count(Msg::MPreRaceSynch::kType), 1);
    status->BeginRace();
    EXPECT_EQ(race.Of(Msg::MNotifyRaceStarted::kType).size(), 1u);

    // The end: the human keeps its car; the AI let theirs go; back to free roaming.
    raceStatus->Finish(0);
    raceStatus->Cleanup();
    EXPECT_EQ(held.kills, 0);
    EXPECT_EQ(me->GetSimable(), static_cast<ISimable*>(&held));
    status->SetRoaming();
    EXPECT_EQ(GRaceStatus::Get(), nullptr);
    EXPECT_TRUE(status->IsRoaming());
    EXPECT_EQ(status->GetEventKind(), -1);
    EXPECT_EQ(statusServices.CountPosts(Msg::MNotifyRoamStarted::kType, kGameplayPort), 2u);
    event->Cleanup();
    EXPECT_EQ(manager->GetCount(), 1u);
    EXPECT_EQ(manager->FindByKey(me->GetKey()), me);
}

struct GsrSpawnCase {
    int raceType; // the race status's type; 3 cops and robbers
    int32_t team;
    bool cop;
};

TEST_F(GameStatusRaceTest, OnlineTheLocalHumanGetsANewCarAtItsSlotAndACopACopCar)
{
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
    opponentServices.online = true;
    optest::OpponentCar held;
    GIOpponent* me = MakeHuman(&held);
    ASSERT_NE(me, nullptr);
    auto* human = OpponentInterface<GILocalHumanOpponent>(me);
    human->SetVehicleOverride(0xABCu);
    // No event exists: the round played is the first, so team 1 is the cops' side.
    const GsrSpawnCase cases[] = {
        {3, 1, true},
        {3, 2, false},
        {3, 0, false},
        {0, 1, false},
    };
    const bVector3 place{5.0f, 1.0f, -7.0f}, facing{1.0f, 0.0f, 0.0f};
    ISimable* previous = &held;
    for (const GsrSpawnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "race type " << c.raceType << " team " << c.team);
        GRaceStatus raceStatus;
        GRaceEventValues values;
        values.hasParameters = true;
        values.raceType = c.raceType;
        raceStatus.SetEventValues(values);
        me->SetTeam(c.team);
        EXPECT_EQ(me->IsCop(), c.cop);

        const size_t before = opponentServices.requests.size();
        optest::OpponentCar* previousCar = opponentServices.CarOf(previous);
        ASSERT_NE(previousCar, nullptr);
        me->SpawnVehicle(place, facing);
        ASSERT_EQ(opponentServices.requests.size(), before + 1);
        const GOpponentVehicleRequest& request = opponentServices.requests.back();
        EXPECT_EQ(request.driverClass, 0);
        EXPECT_EQ(request.creationFlags, 0x040Cu);
        EXPECT_FLOAT_EQ(request.position.x, place.x);
        EXPECT_FLOAT_EQ(request.position.z, place.z);
        EXPECT_FLOAT_EQ(request.direction.x, facing.x);
        EXPECT_TRUE(request.withRide);
        EXPECT_TRUE(request.upperCaseCarType);
        if (c.cop) {
            EXPECT_EQ(request.vehicleKey, me->GetCopCarPreset());
            EXPECT_EQ(request.customization, nullptr);
        } else {
            EXPECT_EQ(request.vehicleKey, 0xABCu);
            EXPECT_EQ(request.customization, OpponentInterface<GIHumanOpponent>(me)->GetCustomization());
        }
        // The car it drove before is gone; the new one is its entity's, bound and listed.
        optest::OpponentCar* made = opponentServices.cars.back().get();
        EXPECT_EQ(previousCar->kills, 1);
        EXPECT_EQ(me->GetSimable(), static_cast<ISimable*>(made));
        EXPECT_EQ(me->GetSimableHandle(), made->GetHandle());
        EXPECT_EQ(made->mode, 0);
        ASSERT_FALSE(opponentServices.hubVehicles.empty());
        EXPECT_EQ(opponentServices.hubVehicles.back(), made->GetHandle());
        // As a racer it enters with its new car.
        me->RegisterRacer();
        ASSERT_EQ(raceStatus.GetNumRacers(), 1);
        EXPECT_EQ(raceStatus.GetRacerInfoByIndex(0)->GetHandle(), made->GetHandle());
        previous = made;
    }
    EXPECT_EQ(held.kills, 1);
}

// Cops and robbers online: the local player raced in its held car (its attributes a modified copy
// of its model, made in this program) while its car record names another car. A cop in the first
// round, it drives the cop car; a robber in the second, it drives its held car's model again, the
// car the peers were told of and build for it, not its car record's car (the peers saw it drive
// one model while it drove another).
TEST_F(GameStatusRaceTest, OnlineARobberAfterItsRoundAsTheCopDrivesTheCarItDroveBefore)
{
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
    opponentServices.online = true;
    optest::OpponentCar held;
    held.key = 0xD1A3u;      // the modified copy's key, this program's own
    held.modelKey = 0x901u;  // the model it copies
    GIOpponent* me = MakeHuman(&held);
    ASSERT_NE(me, nullptr);
    auto* human = OpponentInterface<GILocalHumanOpponent>(me);
    opponentServices.frontEndCars[5] = 0x323u;
    human->SetCarHandle(5);
    GRaceStatus raceStatus;
    GRaceEventValues values;
    values.hasParameters = true;
    values.raceType = 3;
    raceStatus.SetEventValues(values);
    const uint32_t expected[] = {me->GetCopCarPreset(), 0x901u};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round + 1);
        // No event: the round is the first, whose cops are team 1; then a robber.
        me->SetTeam(round == 0 ? 1 : 2);
        ASSERT_EQ(me->IsCop(), round == 0);
        me->SpawnVehicle(bVector3{}, bVector3{});
        ASSERT_FALSE(opponentServices.requests.empty());
        EXPECT_EQ(opponentServices.requests.back().vehicleKey, expected[round]);
    }
}

// Cops and robbers online: a robber two rounds in a row rebuilds its car each round from the
// model of the car it holds, not from the held car's own key (a modified copy of the model, made in
// this program, which goes with the old car when the garbage is flushed before the new one is made).
TEST_F(GameStatusRaceTest, OnlineARobberTwoRoundsInARowRebuildsFromItsHeldCarsModel)
{
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
    opponentServices.online = true;
    optest::OpponentCar held;
    held.key = 0xD1A3u;     // the modified copy's key, this program's own
    held.modelKey = 0x901u; // the model it copies
    GIOpponent* me = MakeHuman(&held);
    ASSERT_NE(me, nullptr);
    auto* human = OpponentInterface<GILocalHumanOpponent>(me);
    opponentServices.frontEndCars[5] = 0x323u;
    human->SetCarHandle(5);
    GRaceStatus raceStatus;
    GRaceEventValues values;
    values.hasParameters = true;
    values.raceType = 3;
    raceStatus.SetEventValues(values);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round + 1);
        me->SetTeam(2);
        ASSERT_FALSE(me->IsCop());
        me->SpawnVehicle(bVector3{}, bVector3{});
        ASSERT_FALSE(opponentServices.requests.empty());
        EXPECT_EQ(opponentServices.requests.back().vehicleKey, 0x901u);
    }
}

TEST_F(GameStatusRaceTest, TheScriptsGameStatusTableReachesTheGameStatus)
{
    GameCore::GPolicy policy{0x60000, 0x3000};
    GameCore::Lua::Runtime runtime(policy);
    ASSERT_EQ(runtime.DoString("GameStatus:SetRoaming()"), 0);
    EXPECT_TRUE(status->IsRoaming());
    EXPECT_EQ(statusServices.CountPosts(Msg::MNotifyRoamStarted::kType, kGameplayPort), 1u);
    EXPECT_FALSE(status->GetNotifyWhenLoaded());
    ASSERT_EQ(runtime.DoString("GameStatus:NotifyScriptWhenLoaded()"), 0);
    EXPECT_TRUE(status->GetNotifyWhenLoaded());
    // ClearUsedVehicleList lets every used car go but a player's.
    status->StartRaceEvent(nullptr);
    rstest::TestRacerObject ai, player(true);
    ASSERT_NE(GRaceStatus::Get()->AddRacerFromOpponent(&ai), nullptr);
    ASSERT_NE(GRaceStatus::Get()->AddRacerFromOpponent(&player), nullptr);
    status->CollectEventVehicles();
    statusServices.existing = {ai.GetHandle(), player.GetHandle()};
    statusServices.players = {player.GetHandle()};
    ASSERT_EQ(runtime.DoString("GameStatus:ClearUsedVehicleList()"), 0);
    EXPECT_EQ(statusServices.released, (std::vector<HSIMABLE>{ai.GetHandle()}));
    EXPECT_EQ(status->GetUsedVehicles(), (std::vector<HSIMABLE>{player.GetHandle()}));
    status->SetRoaming();
}

} // namespace
