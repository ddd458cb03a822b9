// The encounter manager: requests and their placement (at a given point, or 220 m along the road
// network from the player facing back towards him), immediate and ordered borrowing, lookups by
// name key, release of finished encounters, the vehicle cache's answers and the flush.
#include "game/ai/AIEncounterManager.h"
#include "game/ai/AISystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/sim/SimActivity.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIEncounterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using enctest::EncounterScope;
using enctest::NameKey;

namespace {

const bVector3 kEncounterNoPlace{0.0f, 0.0f, 0.0f};
const bVector3 kEncounterPlace{40.0f, 0.0f, 10.0f};
const bVector3 kEncounterNorth{0.0f, 0.0f, 1.0f};

uint32_t EncounterModel(const char* name) { return Attrib::StringToKey(name); }

float EncounterDist(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Creates an ordered encounter at the given place and ticks until it is active (at most 5 ticks).
IVehicle* EncounterSpawn(EncounterScope& s, const char* name, const bVector3& at = kEncounterPlace,
                         uint32_t model = EncounterModel("bmwm3gtr"), uint32_t goal = NameKey("AIGoalRacer"))
{
    EXPECT_TRUE(s.manager->CreateEncounter(name, goal, 2, model, at, kEncounterNorth, nullptr, false));
    for (int i = 0; i < 5 && s.manager->GetEncounterVehicle(NameKey(name)) == nullptr; ++i)
        s.Step();
    return s.manager->GetEncounterVehicle(NameKey(name));
}

} // namespace

TEST(AIEncounterManager, ZeroPositionPlacesOnTheRoadNetwork220MetresAwayFacingThePlayer)
{
    aitest::SmallCityScope city;
    // The player on the south street of the loop, heading east.
    const bVector3 playerAt{75.0f, 0.0f, -city.ids.streetLane};
    std::set<std::pair<int, int>> places;
    for (const uint32_t seed : {11u, 404u, 5150u, 31337u, 60001u, 777u}) {
        EncounterScope s;
        s.player->car.body.position = playerAt;
        s.player->car.body.forward = bVector3{1.0f, 0.0f, 0.0f};
        s.player->car.body.turned = true; // facing +x
        Sim::GetRandom().seed = seed;
        ASSERT_TRUE(s.manager->CreateEncounter("rival", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                               kEncounterNoPlace, kEncounterNoPlace, nullptr, false));
        s.Step(); // the order is filed
        // The draw the placement makes, taken from a copy of the random service.
        SimRandom copy = Sim::GetRandom();
        const float r = float(copy.Next16()) * (2.0f / 65536.0f);
        s.Step(); // delivered and placed
        IVehicle* v = s.manager->GetEncounterVehicle(NameKey("rival"));
        ASSERT_NE(v, nullptr) << "seed " << seed;
        enctest::EncounterCar* car = s.Car(v);
        ASSERT_EQ(car->vehicle.groundPositions.size(), 1u);
        const bVector3 at = car->vehicle.groundPositions[0];
        const bVector3 facing = car->vehicle.groundDirections[0];
        // The navigator's walk: heading (r - 1) half turns off the player's, 220 m along the road.
        const float angle = (r - 1.0f) * std::numbers::pi_v<float>;
        const bVector3 heading{std::cos(angle), 0.0f, -std::sin(angle)};
        WRoadNav nav;
        nav.SetLaneClass(7);
        nav.SetNavMode(kNavHeading);
        nav.PlaceAtPoint(playerAt, heading, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        nav.Advance(220.0f, heading);
        EXPECT_LT(EncounterDist(at, nav.GetPosition()), 1e-3f) << "seed " << seed;
        EXPECT_LT(EncounterDist(facing, nav.GetForward() * -1.0f), 1e-4f) << "seed " << seed;
        // Along the road: never farther in a straight line than the road distance, and well away.
        const float straight = EncounterDist(at, playerAt);
        EXPECT_LE(straight, 220.5f);
        EXPECT_GT(straight, 60.0f);
        // On a road: a navigator placed at the point finds its road within a lane of it.
        WRoadNav check;
        check.PlaceAtPoint(at, facing, false, 1.0f);
        ASSERT_TRUE(check.IsValid());
        EXPECT_LT(EncounterDist(check.GetPosition(), at), 4.0f);
        // Facing back the way the road led from the player: the road 20 m back along the
        // facing direction is nearer the player than the car is.
        check.Advance(20.0f, facing);
        EXPECT_LT(EncounterDist(check.GetPosition(), playerAt), straight + 1e-3f);
        // Placed through the ground, so the AI starts in full physics.
        ASSERT_EQ(car->ai.activations.size(), 1u);
        EXPECT_FALSE(car->ai.activations[0]);
        places.insert({int(std::lround(at.x)), int(std::lround(at.z))});
    }
    // The direction is a random draw: the seeds lead to different places.
    EXPECT_GE(places.size(), 2u);
}

TEST(AIEncounterManager, ZeroPositionWaitsWhileNoRoadIsNearThePlayer)
{
    aitest::SmallCityScope city;
    EncounterScope s;
    s.player->car.body.position = bVector3{5000.0f, 0.0f, 5000.0f};
    ASSERT_TRUE(s.manager->CreateEncounter("rival", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                           kEncounterNoPlace, kEncounterNoPlace, nullptr, false));
    for (int i = 0; i < 4; ++i)
        s.Step();
    EXPECT_EQ(s.manager->Requests().size(), 1u);
    EXPECT_TRUE(s.manager->Active().empty());
    // The player drives onto the road: the next tick places it.
    s.player->car.body.position = bVector3{75.0f, 0.0f, 0.0f};
    s.Step();
    EXPECT_TRUE(s.manager->Requests().empty());
    EXPECT_EQ(s.manager->Active().size(), 1u);
}

TEST(AIEncounterManager, NoPlayerCarRefusesTheRequest)
{
    EncounterScope s(false);
    EXPECT_FALSE(s.manager->CreateEncounter("rival", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                            kEncounterPlace, kEncounterNorth, nullptr, true));
    EXPECT_TRUE(s.manager->Requests().empty());
    EXPECT_TRUE(s.factory.made.empty());
}

TEST(AIEncounterManager, OrderedRequestIsPlacedActivatedTargetedAndGivenItsWaypoints)
{
    EncounterScope s;
    ISimable* player = &s.player->car;
    ASSERT_TRUE(s.manager->CreateEncounter("rival", NameKey("AIGoalBully"), 5, EncounterModel("bmwm3gtr"),
                                           kEncounterPlace, kEncounterNorth, player, false));
    EXPECT_TRUE(s.manager->AddEncounterWaypoint(NameKey("rival"), bVector3{1, 0, 1}));
    EXPECT_TRUE(s.manager->AddEncounterWaypoint(NameKey("rival"), bVector3{2, 0, 2}));
    // Before placement the target position cannot be set and nothing is stored.
    EXPECT_FALSE(s.manager->SetEncounterTargetPosition(NameKey("rival"), bVector3{9, 0, 9}));
    EXPECT_EQ(s.manager->GetEncounterVehicle(NameKey("rival")), nullptr);
    s.Step();
    ASSERT_EQ(s.manager->Requests().size(), 1u);
    EXPECT_NE(s.manager->Requests().front().dealerHandle, EncounterRequest::kNoDealerRequest);
    s.Step();
    IVehicle* v = s.manager->GetEncounterVehicle(NameKey("rival"));
    ASSERT_NE(v, nullptr);
    enctest::EncounterCar* car = s.Car(v);
    EXPECT_TRUE(s.manager->Requests().empty());
    ASSERT_EQ(s.factory.driverClasses.size(), 1u);
    EXPECT_EQ(s.factory.driverClasses[0], 3);
    // Raised by 1 m and put on the ground.
    ASSERT_EQ(car->vehicle.groundPositions.size(), 1u);
    EXPECT_FLOAT_EQ(car->vehicle.groundPositions[0].y, 1.0f);
    EXPECT_EQ(car->ai.goal, NameKey("AIGoalBully"));
    EXPECT_EQ(car->vehicle.subclass, 5u);
    EXPECT_EQ(car->ai.target.GetTargetVehicle(), player);
    ASSERT_EQ(car->ai.waypoints.size(), 2u);
    EXPECT_FLOAT_EQ(car->ai.waypoints[1].x, 2.0f);
    EXPECT_STREQ(s.manager->GetEncounterName(v), "rival");
    EXPECT_EQ(s.manager->GetEncounterName(nullptr), nullptr);
    EXPECT_EQ(s.manager->Attached().size(), 1u);
    // Now it is active: the target position reaches its AI.
    EXPECT_TRUE(s.manager->SetEncounterTargetPosition(NameKey("rival"), bVector3{9, 0, 9}));
    EXPECT_EQ(car->ai.target.GetTargetVehicle(), nullptr);
    EXPECT_FLOAT_EQ(car->ai.target.GetPosition().x, 9.0f);
}

TEST(AIEncounterManager, FailedGroundPlacementFallsBackToTheRoadNavigatorAndSimplePhysics)
{
    EncounterScope s;
    s.factory.groundWorks = false;
    IVehicle* v = EncounterSpawn(s, "rival");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(s.Car(v)->ai.activations.size(), 1u);
    EXPECT_TRUE(s.Car(v)->ai.activations[0]);
}

TEST(AIEncounterManager, ImmediateRequestSpawnsDuringTheCallOrIsDroppedWhenNothingIsLent)
{
    EncounterScope s;
    EXPECT_TRUE(s.manager->CreateEncounter("now", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                           kEncounterPlace, kEncounterNorth, nullptr, true));
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("now")), nullptr);
    EXPECT_TRUE(s.manager->Requests().empty());
    s.factory.failNext = 1;
    EXPECT_TRUE(s.manager->CreateEncounter("none", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                           kEncounterPlace, kEncounterNorth, nullptr, true));
    EXPECT_TRUE(s.manager->Requests().empty());
    EXPECT_EQ(s.manager->Active().size(), 1u);
    // A loading vehicle keeps an immediate request waiting, and the manager reports it.
    s.factory.loading = true;
    EXPECT_TRUE(s.manager->CreateEncounter("slow", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                           kEncounterPlace, kEncounterNorth, nullptr, true));
    ASSERT_EQ(s.manager->Requests().size(), 1u);
    EXPECT_TRUE(s.manager->IsImmediateEncounterLoading());
    s.Car(s.manager->Requests().front().vehicle)->vehicle.loading = false;
    EXPECT_FALSE(s.manager->IsImmediateEncounterLoading());
    s.Step();
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("slow")), nullptr);
}

TEST(AIEncounterManager, FailedOrderDropsTheRequest)
{
    EncounterScope s;
    s.factory.failNext = 1;
    ASSERT_TRUE(s.manager->CreateEncounter("rival", NameKey("AIGoalRacer"), 0, EncounterModel("bmwm3gtr"),
                                           kEncounterPlace, kEncounterNorth, nullptr, false));
    for (int i = 0; i < 3; ++i)
        s.Step();
    EXPECT_TRUE(s.manager->Requests().empty());
    EXPECT_TRUE(s.manager->Active().empty());
}

TEST(AIEncounterManager, LookupsReachTheFirstActiveEncounterThenTheFirstRequest)
{
    EncounterScope s;
    IVehicle* first = EncounterSpawn(s, "twin");
    ASSERT_NE(first, nullptr);
    // A second of the same name (the lookup answers the first all along, so tick by count).
    s.manager->CreateEncounter("twin", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth, nullptr, false);
    s.Step();
    s.Step();
    ASSERT_EQ(s.manager->Active().size(), 2u);
    IVehicle* second = s.manager->Active().back().vehicle;
    EXPECT_NE(second, first);
    EXPECT_EQ(s.manager->GetEncounterVehicle(NameKey("twin")), first);
    EXPECT_TRUE(s.manager->SetEncounterGoal(NameKey("twin"), NameKey("AIGoalNone")));
    EXPECT_EQ(s.Car(first)->ai.goal, NameKey("AIGoalNone"));
    EXPECT_NE(s.Car(second)->ai.goal, NameKey("AIGoalNone"));
    // Two requests of one name: the first keeps what is set.
    s.manager->CreateEncounter("pair", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth, nullptr, false);
    s.manager->CreateEncounter("pair", 2, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth, nullptr, false);
    EXPECT_TRUE(s.manager->SetEncounterGoal(NameKey("pair"), 77));
    EXPECT_TRUE(s.manager->SetEncounterDespawn(NameKey("pair"), true));
    EXPECT_EQ(s.manager->Requests().front().goalKey, 77u);
    EXPECT_TRUE(s.manager->Requests().front().despawn);
    EXPECT_EQ(s.manager->Requests().back().goalKey, 2u);
    // Unknown keys and the empty key change nothing.
    for (const uint32_t key : {NameKey("nobody"), 0u}) {
        EXPECT_FALSE(s.manager->SetEncounterGoal(key, 5));
        EXPECT_FALSE(s.manager->SetEncounterTarget(key, nullptr));
        EXPECT_FALSE(s.manager->SetEncounterTargetEncounter(key, NameKey("twin")));
        EXPECT_FALSE(s.manager->SetEncounterDespawn(key, true));
        EXPECT_FALSE(s.manager->ClearEncounterWaypoints(key));
        EXPECT_FALSE(s.manager->AddEncounterWaypoint(key, kEncounterPlace));
        EXPECT_EQ(s.manager->GetEncounterVehicle(key), nullptr);
    }
    // One encounter targets another (only an active one).
    EXPECT_TRUE(s.manager->SetEncounterTargetEncounter(NameKey("pair"), NameKey("twin")));
    EXPECT_EQ(s.manager->Requests().front().target, first->GetSimable());
    EXPECT_FALSE(s.manager->SetEncounterTargetEncounter(NameKey("twin"), NameKey("pair")));
}

TEST(AIEncounterManager, CopCarModelsDriveAsRacersAndShowLightsUntilAFlush)
{
    EncounterScope s;
    IVehicle* med = EncounterSpawn(s, "med", kEncounterPlace, EncounterModel("cop_car_med"));
    ASSERT_NE(med, nullptr);
    EXPECT_EQ(s.factory.driverClasses.back(), 2); // ordered as a cop
    EXPECT_EQ(med->GetDriverClass(), 3);          // driven as a racer
    IVehicle* mid = EncounterSpawn(s, "mid", kEncounterPlace, EncounterModel("cop_car_mid_05"), NameKey("AIGoalNone"));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(s.factory.driverClasses.back(), 3);
    EXPECT_TRUE(mid->TestLightFlags(AIEncounterManager::kLightsAndSiren));
    IVehicle* other = EncounterSpawn(s, "other", kEncounterPlace, EncounterModel("cop_car_mid_05"));
    EXPECT_FALSE(other->TestLightFlags(AIEncounterManager::kLightsAndSiren));
    MFlushVehicles flush(AIEncounterManager::kFlushEncounters);
    Pellian::PortMessage::SendNow(&flush, UCrc32::Constant("VehicleCache"));
    EXPECT_FALSE(mid->TestLightFlags(AIEncounterManager::kLightsAndSiren));
    EXPECT_EQ(mid->GetDriverClass(), 2);
    EXPECT_TRUE(s.manager->Active().empty());
    EXPECT_TRUE(s.manager->Attached().empty());
    EXPECT_TRUE(s.factory.onLoan.empty());
    EXPECT_EQ(s.factory.doubleReturns, 0);
}

TEST(AIEncounterManager, DespawnedEncountersGoWhenOffTheWorldOrLongOutOfView)
{
    EncounterScope s;
    IVehicle* kept = EncounterSpawn(s, "kept");
    IVehicle* gone = EncounterSpawn(s, "gone");
    IVehicle* hidden = EncounterSpawn(s, "hidden");
    ASSERT_NE(hidden, nullptr);
    // Without despawn: never released by place or time.
    s.Car(kept)->body.position.x = 20000.0f;
    s.Car(kept)->vehicle.hidden = 500.0f;
    // Despawn asked for, off the loaded world: released at the next tick.
    EXPECT_TRUE(s.manager->SetEncounterDespawn(NameKey("gone"), true));
    s.Car(gone)->body.position.x = 20000.0f;
    // Despawn asked for, in view recently: kept.
    EXPECT_TRUE(s.manager->SetEncounterDespawn(NameKey("hidden"), true));
    s.Car(hidden)->vehicle.hidden = 10.0f;
    s.Step();
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("kept")), nullptr);
    EXPECT_EQ(s.manager->GetEncounterVehicle(NameKey("gone")), nullptr);
    EXPECT_FALSE(s.factory.IsOnLoan(gone));
    EXPECT_EQ(s.Car(gone)->ai.deactivations, 2); // once at delivery, once at release
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("hidden")), nullptr);
    EXPECT_EQ(s.manager->Attached().size(), 2u);
    // Out of view for more than 10 s, without a simulation the focus is at distance 0: kept.
    s.Car(hidden)->vehicle.hidden = 10.5f;
    s.Step();
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("hidden")), nullptr);
    EXPECT_TRUE(s.manager->ShouldKeep(hidden));
    EXPECT_FALSE(s.manager->ShouldKeep(nullptr));
}

TEST(AIEncounterManager, VehicleCacheAnswersForAttachedAndOrderedVehicles)
{
    EncounterScope s;
    EXPECT_STREQ(s.manager->GetCacheName(), "AIEncounterManager");
    IVehicle* v = EncounterSpawn(s, "rival");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(s.manager->MayTakeVehicle(v, nullptr)); // active
    s.Car(v)->ai.active = false;
    EXPECT_TRUE(s.manager->MayTakeVehicle(v, nullptr));
    s.Car(v)->vehicle.loading = true;
    EXPECT_FALSE(s.manager->MayTakeVehicle(v, nullptr));
    s.Car(v)->vehicle.loading = false;
    // The factory takes it: the loan record, the attachment and the encounter are gone.
    s.manager->OnVehicleTaken(v);
    EXPECT_TRUE(s.manager->Attached().empty());
    EXPECT_TRUE(s.manager->Orders().empty());
    EXPECT_EQ(s.manager->GetEncounterVehicle(NameKey("rival")), nullptr);
    // A vehicle never lent to the manager may be taken.
    enctest::EncounterCar stranger(EncounterModel("bmwm3gtr"));
    EXPECT_TRUE(s.manager->MayTakeVehicle(&stranger.vehicle, nullptr));
}

TEST(AIEncounterManager, VehicleTakenWhileARequestWaitsForItsLoadIsOrderedAgain)
{
    EncounterScope s;
    s.factory.loading = true;
    ASSERT_TRUE(s.manager->CreateEncounter("rival", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth,
                                           nullptr, false));
    s.Step();
    s.Step();
    ASSERT_EQ(s.manager->Requests().size(), 1u);
    IVehicle* v = s.manager->Requests().front().vehicle;
    ASSERT_NE(v, nullptr);
    s.manager->OnVehicleTaken(v);
    EXPECT_EQ(s.manager->Requests().front().vehicle, nullptr);
    s.factory.loading = false;
    s.Step();
    s.Step();
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("rival")), nullptr);
}

TEST(AIEncounterManager, RequestsCancelledByAFlushAreFiledAgain)
{
    EncounterScope s;
    // One order still waiting in the dealer, one collected by the factory and held there.
    s.factory.hold = true;
    ASSERT_TRUE(s.manager->CreateEncounter("held", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth,
                                           nullptr, false));
    s.Step(); // filed
    s.Step(); // collected and held
    ASSERT_TRUE(s.manager->CreateEncounter("waiting", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace,
                                           kEncounterNorth, nullptr, false));
    s.manager->ServiceRequests(); // filed, not collected
    const int32_t before = s.manager->Requests().back().dealerHandle;
    ASSERT_NE(before, EncounterRequest::kNoDealerRequest);
    // Flags without 0x10 leave everything as it is.
    s.manager->Flush(0x8);
    EXPECT_EQ(s.manager->Requests().back().dealerHandle, before);
    s.manager->Flush(AIEncounterManager::kFlushEncounters);
    ASSERT_EQ(s.manager->Requests().size(), 2u);
    for (const EncounterRequest& r : s.manager->Requests())
        EXPECT_EQ(r.dealerHandle, EncounterRequest::kNoDealerRequest);
    // The factory lets go: the old delivery comes back to no request and is returned; both
    // requests are served by new orders.
    s.factory.hold = false;
    for (int i = 0; i < 4; ++i)
        s.Step();
    EXPECT_TRUE(s.manager->Requests().empty());
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("held")), nullptr);
    EXPECT_NE(s.manager->GetEncounterVehicle(NameKey("waiting")), nullptr);
    EXPECT_EQ(s.factory.onLoan.size(), 2u);
    EXPECT_EQ(s.manager->Orders().size(), 2u);
    EXPECT_EQ(s.factory.doubleReturns, 0);
}

TEST(AIEncounterManager, ActivityFactoryMakesOneManagerAndTheSeamReachesIt)
{
    aitest::Events events;
    enctest::EncounterWorld world;
    ScopedSeam<IWorld> worldSeam(&world);
    enctest::EncounterFactory factory;
    enctest::EncounterPlayer player;
    AISystem ai;
    EXPECT_FALSE(ai.HasEncounterManager());
    EXPECT_FALSE(ai.SpawnEncounter("x", 1, 0, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth, nullptr, true));
    Sim::IActivity* made = Sim::CreateActivity(UCrc32::HashString("AIEncounterManager"), Sim::Param{});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("AIEncounterManager"), Sim::Param{}), nullptr);
    ASSERT_NE(IEncounterMgr::Instance(), nullptr);
    EXPECT_TRUE(ai.HasEncounterManager());
    EXPECT_TRUE(ai.SpawnEncounter("x", 1, 4, EncounterModel("bmwm3gtr"), kEncounterPlace, kEncounterNorth, nullptr, true));
    IVehicle* v = ai.FindRacer(NameKey("x"));
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(ai.GetEncounterName(v), "x");
    ai.SetRacerGoal(NameKey("x"), 99);
    EXPECT_EQ(factory.CarOf(v)->ai.goal, 99u);
    ai.SetTargetMarker(NameKey("x"), bVector3{3, 0, 3});
    EXPECT_FLOAT_EQ(factory.CarOf(v)->ai.target.GetPosition().x, 3.0f);
    ai.SetTargetVehicle(NameKey("x"), &player.car);
    EXPECT_EQ(factory.CarOf(v)->ai.target.GetTargetVehicle(), &player.car);
    ai.AddWaypoint(NameKey("x"), kEncounterPlace);
    EXPECT_EQ(factory.CarOf(v)->ai.waypoints.size(), 1u);
    ai.ClearWaypoints(NameKey("x"));
    EXPECT_TRUE(factory.CarOf(v)->ai.waypoints.empty());
    ai.DespawnRacer(NameKey("x"), 1);
    EXPECT_TRUE(AIEncounterManager::Get()->Active().front().despawn);
    AIEncounterManager::Get()->Flush(AIEncounterManager::kFlushEncounters);
    made->Release();
    Sim::Activity::Garbage().Flush();
    EXPECT_EQ(IEncounterMgr::Instance(), nullptr);
    EXPECT_EQ(AIEncounterManager::Get(), nullptr);
}
