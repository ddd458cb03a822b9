// The cop manager's spawning: the helicopter limit, a formation request's three cars and their
// offsets, dealer tickets that fail and vehicles that cannot be placed, the choice of a model by
// the level's vehicle list, a script's placement value, random spawn spots in the camera band, and
// the spots of the cars one support request sends ahead.
#include "tests/game/ai/AICopManagerTestSupport.h"

#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"

#include <gtest/gtest.h>

namespace {

using cmtest::CopWorld;
using cmtest::Key;

void CopSpawnReady(CopWorld& w) { w.manager->StartCooldown(false); }

// Lets the factory hand out and the manager serve the queued requests, at most three passes.
void ServeUntilPlaced(CopWorld& w)
{
    for (int i = 0; i < 3 && !w.F().requests.empty(); ++i) {
        w.factory.Update();
        w.manager->ServeRequests();
    }
}

TEST(AICopSpawningHeli, ASecondHelicopterIsNeverQueuedWhileOneExists)
{
    cmtest::PlayerSuspect player;
    CopWorld w;
    CopSpawnReady(w);
    w.manager->ForcePursuit(1, true);
    ASSERT_EQ(w.F().pursuits.size(), 1u);
    AIPursuit* pursuit = w.F().pursuits.front();
    const uint32_t heli = Key("cop_hel_fed_01");
    w.manager->SpawnCopForPursuit(pursuit, heli);
    w.manager->SpawnCopForPursuit(pursuit, heli);
    ASSERT_EQ(w.F().requests.size(), 1u) << "one asked for and not yet made counts as existing";
    EXPECT_EQ(w.F().requests.front().pursuit, nullptr) << "it joins the first active pursuit when served";
    EXPECT_EQ(w.F().requests.front().kind, CopSpawnRequest::kJoiner);
    // Scripts cannot force a second one either.
    w.manager->SpawnCop(heli, CopSpawnRequest::kJoiner, {}, {}, {}, 0, false, -1.0f);
    EXPECT_EQ(w.F().requests.size(), 1u);
    // Once made (owned, not yet placed) it still blocks a second.
    w.Step();
    w.Step();
    ASSERT_EQ(w.factory.made.size(), 1u);
    EXPECT_TRUE(w.manager->HelicopterExists());
    w.manager->SpawnCopForPursuit(pursuit, heli);
    EXPECT_EQ(w.factory.orderedModels.size(), 1u);
    size_t heliRequests = 0;
    for (const CopSpawnRequest& r : w.F().requests)
        heliRequests += AICopManager::IsHelicopterModel(r.model) ? 1 : 0;
    EXPECT_LE(heliRequests, 1u);
}

TEST(AICopSpawningSupport, AFormationRequestOfKind7SpawnsThreeCarsWithTheirOffsets)
{
    cmtest::PlayerSuspect player;
    CopWorld w;
    CopSpawnReady(w);
    w.manager->ForcePursuit(1, true);
    ASSERT_EQ(w.F().pursuits.size(), 1u);
    AIPursuit* pursuit = w.F().pursuits.front();
    // The pursuit has chosen a strategy entry of kind 7 and waits for the manager.
    static const PursuitStrategyEntry entry{7, 100, 30.0f, 100, 0.0f};
    PursuitSupportRequest& request = const_cast<PursuitSupportRequest&>(pursuit->Data().strategy);
    request.strategyEntry = &entry;
    request.state = PursuitSupportRequest::Waiting;
    request.timer = 30.0f;
    w.manager->ServeSupport(pursuit);
    ASSERT_EQ(w.F().requests.size(), 3u);
    for (const CopSpawnRequest& r : w.F().requests) {
        EXPECT_EQ(r.kind, CopSpawnRequest::kSupport);
        EXPECT_EQ(r.goal, cmtest::Goal("AIGoalPursuit"));
        EXPECT_EQ(r.supportRequest, &request);
    }
    w.manager->ServeSupport(pursuit);
    EXPECT_EQ(w.F().requests.size(), 3u) << "spawned once per request";
    // Tickets, deliveries, then each car gets its goal and offset and joins the request.
    ServeUntilPlaced(w);
    ASSERT_TRUE(w.F().requests.empty());
    ASSERT_EQ(request.vehicles.size(), 3u);
    const bVector3 offsets[3] = {{0.0f, 0.0f, -20.0f}, {-4.0f, 0.0f, -24.0f}, {4.0f, 0.0f, -24.0f}};
    for (size_t i = 0; i < 3; ++i) {
        cmtest::ManagedCop* cop = w.Cop(request.vehicles[i]);
        ASSERT_NE(cop, nullptr);
        EXPECT_EQ(cop->vehicleAI.targetOffset.x, offsets[i].x) << i;
        EXPECT_EQ(cop->vehicleAI.targetOffset.y, offsets[i].y) << i;
        EXPECT_EQ(cop->vehicleAI.targetOffset.z, offsets[i].z) << i;
        EXPECT_EQ(cop->duties.supportGoal, cmtest::Goal("AIGoalPursuit"));
        EXPECT_EQ(cop->vehicle.driverClass, 2) << "a police driver";
    }
    request.strategyEntry = nullptr;
}

TEST(AICopSpawningServe, AFailedTicketIsDroppedAnUnplaceableVehicleStaysQueued)
{
    CopWorld w;
    CopSpawnReady(w);
    // The dealer's order fails: the request ends.
    w.factory.failNext = 1;
    ASSERT_NE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr);
    w.manager->ServeRequests(); // asks for the ticket
    EXPECT_NE(w.F().requests.front().ticket, 0);
    w.factory.Update();
    w.manager->ServeRequests();
    EXPECT_TRUE(w.F().requests.empty());
    EXPECT_TRUE(w.F().cops.empty());
    // A vehicle arrives but no spot is found (no traffic centre): it stays with its vehicle.
    ASSERT_NE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr);
    w.manager->ServeRequests();
    w.factory.Update();
    w.manager->ServeRequests();
    ASSERT_EQ(w.F().requests.size(), 1u);
    IVehicle* vehicle = w.F().requests.front().vehicle;
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(w.F().cops.size(), 1u);
    EXPECT_EQ(w.manager->CopsInUse(), 1) << "counted once: as an owned vehicle";
    EXPECT_EQ(w.inbox->Count(MUnspawnCop::kType, AICopKeys::kPortSoundAI), 1) << "the new cop is announced";
    EXPECT_FALSE(vehicle->IsActive());
    w.manager->ServeRequests();
    EXPECT_EQ(w.F().requests.size(), 1u) << "tried again, still no spot";
    EXPECT_EQ(w.factory.orderedModels.size(), 1u) << "no second vehicle is ordered";
    // A traffic centre alone does not help without a road network: still queued.
    ai_standins::RecordingTrafficCenter centre;
    w.manager->ServeRequests();
    EXPECT_EQ(w.F().requests.size(), 1u);
}

// A road-block car waits in the manager's list until a block places it. It must wait switched off:
// left on where the factory built it, it stands (with the others ordered) in full physics at the
// factory's spot and falls when the ground there unloads.
TEST(AICopSpawningServe, ARoadBlockCarWaitsSwitchedOffUntilABlockPlacesIt)
{
    CopWorld w;
    CopSpawnReady(w);
    w.factory.deliverActive = true;
    for (int i = 0; i < 2; ++i)
        w.manager->QueueRoadBlockCop();
    for (int i = 0; i < 3 && w.F().roadBlockCops.size() < 2; ++i) {
        w.manager->ServeRequests();
        w.factory.Update();
        w.manager->ServeRequests();
    }
    ASSERT_EQ(w.F().roadBlockCops.size(), 2u);
    for (IVehicle* car : w.F().roadBlockCops) {
        cmtest::ManagedCop* cop = w.Cop(car);
        ASSERT_NE(cop, nullptr);
        EXPECT_FALSE(car->IsActive()) << "a waiting road-block car is not simulated";
        EXPECT_EQ(cop->vehicleAI.deactivations, 1);
        EXPECT_TRUE(cop->vehicleAI.activations.empty()) << "switched on only where a block puts it";
        EXPECT_TRUE(cop->vehicleAI.warps.empty());
    }
    EXPECT_EQ(w.F().carsAlive, 0) << "counted when a block places it";
    EXPECT_EQ(w.inbox->Count(MUnspawnCop::kType, AICopKeys::kPortSoundAI), 2);
}

TEST(AICopSpawningServe, AScriptPositionPlacesTheCarOnTheGroundThere)
{
    CopWorld w;
    CopSpawnReady(w);
    const bVector3 marker{12.0f, 3.0f, 40.0f};
    w.manager->SpawnCop(Key("cop_car_med"), CopSpawnRequest::kPatrol, marker, bVector3{0.0f, 0.0f, 1.0f}, {}, 9,
                        false, -1.0f);
    ASSERT_EQ(w.F().requests.size(), 1u);
    EXPECT_EQ(w.F().requests.front().placement, 0) << "a placement above 5 acts as 0";
    ServeUntilPlaced(w);
    ASSERT_TRUE(w.F().requests.empty());
    ASSERT_EQ(w.factory.made.size(), 1u);
    cmtest::ManagedCop* cop = w.factory.made.front().get();
    // Placed on the ground there, activated with full physics, counted, patrolling.
    ASSERT_EQ(cop->vehicleAI.activations.size(), 1u);
    EXPECT_FALSE(cop->vehicleAI.activations.front());
    EXPECT_EQ(w.F().carsAlive, 1);
    EXPECT_EQ(cop->duties.patrols, 1);
}

// The current event as the cop manager reads it: only its pursuit speed limit.
struct LimitedEvent : GRaceParameters {
    float GetPursuitSpeedLimit() override { return limit; }
    float limit = 0.0f;
};

// A served car's limiter takes the event's pursuit speed limit; without an event, or in one that
// sets none, it has none, even when the car came from an event that had one.
TEST(AICopSpawningServe, AServedCarTakesTheEventsPursuitSpeedLimit)
{
    const struct {
        const char* name;
        bool race;
        float eventLimit;
        float carLimit;
    } cases[] = {{"free roam", false, 0.0f, 0.0f}, {"an event without a limit", true, 0.0f, 0.0f},
                 {"an event with a limit", true, 20.0f, 20.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopWorld w;
        CopSpawnReady(w);
        LimitedEvent event;
        event.limit = c.eventLimit;
        putest::RaceStatus race;
        race.parameters = &event;
        w.gameplay.race = c.race ? &race : nullptr;
        w.manager->SpawnCop(Key("cop_car_med"), CopSpawnRequest::kPatrol, bVector3{12.0f, 3.0f, 40.0f},
                            bVector3{0.0f, 0.0f, 1.0f}, {}, 9, false, -1.0f);
        for (int i = 0; i < 3 && !w.F().requests.empty(); ++i) {
            w.factory.Update();
            // The factory's car drove in an earlier event with a limit of its own.
            for (auto& made : w.factory.made)
                if (made->vehicleAI.goals.empty())
                    made->vehicleAI.speedLimit = 50.0f;
            w.manager->ServeRequests();
        }
        ASSERT_TRUE(w.F().requests.empty());
        ASSERT_EQ(w.factory.made.size(), 1u);
        cmtest::ManagedCop* cop = w.factory.made.front().get();
        EXPECT_EQ(cop->duties.patrols, 1);
        EXPECT_FLOAT_EQ(cop->vehicleAI.speedLimit, c.carLimit);
        w.gameplay.race = nullptr;
    }
}

TEST(AICopSpawningModel, TheLevelsVehicleListByCountsWithoutHelicopters)
{
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    for (nrtools::DemoPursuitLevelSpec& level : spec.levels)
        level.kinds = {{"cop_hel_fed_01", 50, 100.0f}, {"cop_car_mid_05", 1, 100.0f}, {"cop_car_suv_04", 3, 100.0f}};
    {
        CopWorld w(spec);
        int mid = 0, suv = 0, other = 0;
        for (int i = 0; i < 400; ++i) {
            const uint32_t model = w.manager->ChooseCopModel();
            mid += model == Key("cop_car_mid_05");
            suv += model == Key("cop_car_suv_04");
            other += model != Key("cop_car_mid_05") && model != Key("cop_car_suv_04");
        }
        EXPECT_EQ(other, 0) << "never the helicopter";
        EXPECT_GT(suv, 2 * mid) << "three counts to one";
        EXPECT_GT(mid, 40);
    }
    // Without any vehicle list: the patrol car.
    nrtools::DemoPursuitSpec empty = nrtools::DemoPursuit();
    for (nrtools::DemoPursuitLevelSpec& level : empty.levels)
        level.kinds.clear();
    CopWorld bare(empty);
    EXPECT_EQ(bare.manager->ChooseCopModel(), Key("cop_car_med"));
}

TEST(AICopSpawningSpot, ARandomSpotStandsInTheCameraBand)
{
    aitest::SmallCityScope city(nrtools::DemoSmallCity{nrtools::MakeDemoGridCity(20, 60.0f, 7), {}});
    CopWorld w;
    ai_standins::RecordingTrafficCenter centre;
    const bVector3 middle{570.0f, 0.0f, 570.0f};
    centre.bodyMatrix.v3 = bVector4{middle.x, middle.y, middle.z, 1.0f};
    w.camera.at = middle;
    int found = 0;
    for (int i = 0; i < 200; ++i) {
        int segment = -1;
        int8_t lane = 0;
        float fraction = 0.0f;
        if (!AICopManager::FindRandomSpawnSpot(&segment, &lane, &fraction))
            continue;
        ++found;
        WRoadNav nav;
        nav.PlaceOnLane(segment, lane, fraction);
        ASSERT_TRUE(nav.IsValid());
        const bVector3 at = nav.GetPosition();
        const float dx = at.x - middle.x, dz = at.z - middle.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(d, 149.0f) << segment << " " << int(lane) << " " << fraction;
        EXPECT_LE(d, 401.0f) << segment << " " << int(lane) << " " << fraction;
    }
    EXPECT_GT(found, 20);
    // Without a traffic centre there is no spot.
    centre.following = false;
    int segment = -1;
    int8_t lane = 0;
    float fraction = 0.0f;
    EXPECT_FALSE(AICopManager::FindRandomSpawnSpot(&segment, &lane, &fraction));
}

} // namespace

namespace {

// The small city with a pursuit of the player in cooldown, whose level sends every joiner ahead of
// the suspect; the suspect drives east on the loop's south street.
struct AheadJoinerScope {
    static nrtools::DemoPursuitSpec Spec()
    {
        nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
        for (nrtools::DemoPursuitLevelSpec& level : spec.levels)
            level.keyedInts.push_back({AICopKeys::kJoinerAhead, 100});
        return spec;
    }
    static bool DriveEast(cmtest::PlayerSuspect& player)
    {
        player.suspect.body.position = bVector3{20.0f, 0.0f, 0.0f};
        player.suspect.body.forward = bVector3{1.0f, 0.0f, 0.0f};
        return true;
    }
    // The forced pursuit, put in cooldown; null when none was made.
    AIPursuit* StartInCooldown()
    {
        CopSpawnReady(w);
        w.manager->ForcePursuit(1, true);
        if (w.F().pursuits.size() != 1u)
            return nullptr;
        AIPursuit* pursuit = w.F().pursuits.front();
        const_cast<AIPursuit::Fields&>(pursuit->Data()).state = IPursuit::Cooldown;
        return pursuit;
    }
    aitest::SmallCityScope city;
    nrtools::DemoPursuitSpec spec = Spec();
    cmtest::PlayerSuspect player;
    bool eastbound = DriveEast(player);
    CopWorld w{spec};
};

TEST(AICopSpawningJoiner, InCooldownAJoinerGoesAheadOfTheSuspectOrTriesAgain)
{
    AheadJoinerScope scope;
    CopWorld& w = scope.w;
    AIPursuit* pursuit = scope.StartInCooldown();
    ASSERT_NE(pursuit, nullptr);
    ASSERT_EQ(pursuit->GetLevel().KeyInt(AICopKeys::kJoinerAhead), 100);
    // The camera is near the suspect: the spot 230 m ahead is outside the camera band.
    w.camera.at = bVector3{240.0f, 0.0f, 20.0f};
    CopSpawnRequest joiner = CopWorld::Request(Key("cop_car_mid_05"), CopSpawnRequest::kJoiner);
    joiner.pursuit = pursuit;
    ASSERT_NE(w.manager->QueueRequest(joiner, false), nullptr);
    for (int i = 0; i < 3; ++i) {
        w.factory.Update();
        w.manager->ServeRequests();
    }
    ASSERT_EQ(w.F().requests.size(), 1u) << "no spot passes the spawn test: the request stays";
    cmtest::ManagedCop* cop = w.Cop(w.F().requests.front().vehicle);
    ASSERT_NE(cop, nullptr);
    EXPECT_TRUE(cop->vehicleAI.warps.empty());
    EXPECT_TRUE(cop->vehicleAI.activations.empty());
    // With the camera 300 m off, the next pass places it 230 m down the road ahead.
    w.camera.at = bVector3{250.0f, 0.0f, -300.0f};
    w.manager->ServeRequests();
    ASSERT_TRUE(w.F().requests.empty());
    ASSERT_EQ(cop->vehicleAI.warps.size(), 1u);
    const bVector3 at = cop->vehicleAI.warps.front();
    EXPECT_NEAR(at.x, 250.0f, 8.0f);
    EXPECT_NEAR(at.z, 0.0f, 8.0f);
    ASSERT_EQ(cop->vehicleAI.activations.size(), 1u);
    EXPECT_FALSE(cop->vehicleAI.activations.front());
    EXPECT_EQ(cop->vehicleAI.pursuit, static_cast<IPursuit*>(pursuit)) << "a joiner joins its pursuit";
    EXPECT_FLOAT_EQ(cop->vehicle.speed, 13.4109f);
}

// A joiner in an event that limits its police cars below the launch speed starts at the limit.
TEST(AICopSpawningJoiner, AJoinerNeverStartsAboveTheEventsLimit)
{
    AheadJoinerScope scope;
    CopWorld& w = scope.w;
    AIPursuit* pursuit = scope.StartInCooldown();
    ASSERT_NE(pursuit, nullptr);
    LimitedEvent event;
    event.limit = 9.0f;
    putest::RaceStatus race;
    race.parameters = &event;
    w.gameplay.race = &race;
    w.camera.at = bVector3{250.0f, 0.0f, -300.0f};
    CopSpawnRequest joiner = CopWorld::Request(Key("cop_car_mid_05"), CopSpawnRequest::kJoiner);
    joiner.pursuit = pursuit;
    ASSERT_NE(w.manager->QueueRequest(joiner, false), nullptr);
    ServeUntilPlaced(w);
    ASSERT_TRUE(w.F().requests.empty());
    ASSERT_EQ(w.factory.made.size(), 1u);
    cmtest::ManagedCop* cop = w.factory.made.front().get();
    EXPECT_EQ(cop->vehicleAI.pursuit, static_cast<IPursuit*>(pursuit));
    EXPECT_FLOAT_EQ(cop->vehicle.speed, 9.0f);
    EXPECT_FLOAT_EQ(cop->vehicleAI.speedLimit, 9.0f);
    w.gameplay.race = nullptr;
}

} // namespace

namespace {

// The pursuit's support request, for a test to set as the pursuit's own choice would.
PursuitSupportRequest& SupportRequestOf(AIPursuit* pursuit)
{
    return const_cast<PursuitSupportRequest&>(pursuit->Data().strategy);
}

// Forces a pursuit whose support request waits on `entry`, due at once, and serves it once.
AIPursuit* ServeSupportNow(CopWorld& w, const PursuitRoadBlockEntry& entry)
{
    w.manager->ForcePursuit(1, true);
    if (w.F().pursuits.size() != 1u)
        return nullptr;
    AIPursuit* pursuit = w.F().pursuits.front();
    PursuitSupportRequest& request = SupportRequestOf(pursuit);
    request.roadBlockEntry = &entry;
    request.state = PursuitSupportRequest::Waiting;
    request.timer = 20.0f;
    w.F().strategyDelay = -1.0f;
    w.manager->ServeSupport(pursuit);
    return pursuit;
}

TEST(AICopSpawningSupport, TwoHeadOnRammersAreAnnouncedOnceThenPlacedAfterTheDelay)
{
    cmtest::PlayerSuspect player;
    CopWorld w;
    CopSpawnReady(w);
    static const PursuitRoadBlockEntry entry{3, 100, 20.0f, 0};
    AIPursuit* pursuit = ServeSupportNow(w, entry);
    ASSERT_NE(pursuit, nullptr);
    PursuitSupportRequest& request = SupportRequestOf(pursuit);
    ASSERT_EQ(w.F().requests.size(), 2u);
    for (const CopSpawnRequest& r : w.F().requests)
        EXPECT_EQ(r.goal, cmtest::Goal("AIGoalHeadOnRam"));
    ServeUntilPlaced(w);
    ASSERT_EQ(request.vehicles.size(), 2u);
    w.manager->ServeSupport(pursuit);
    w.manager->ServeSupport(pursuit);
    EXPECT_EQ(w.inbox->Count(MReqBackup::kType, AICopKeys::kPortRequest), 1) << "announced once";
    EXPECT_FLOAT_EQ(w.F().strategyDelay, 3.0f);
    EXPECT_EQ(w.inbox->Count(MReqBackup::kType, AICopKeys::kPortDenied), 0) << "not ready yet";
    // Once the delay has run out they are placed ahead; without a road there is no spot: denied.
    w.F().strategyDelay = -0.5f;
    w.manager->ServeSupport(pursuit);
    EXPECT_EQ(w.inbox->Count(MReqBackup::kType, AICopKeys::kPortDenied), 1);
    EXPECT_EQ(request.state, PursuitSupportRequest::Waiting);
    request.roadBlockEntry = nullptr;
}

// The cars of one request are placed one after another: each needs a spot of its own. The spot
// test sees only the cars already in the world, so a spot one car of the request took is checked
// against the request's own list; the next car stands nearer, where the next try looks.
TEST(AICopSpawningSupport, TwoCarsSentAheadStandOnSpotsOfTheirOwn)
{
    aitest::SmallCityScope city;
    cmtest::PlayerSuspect player;
    // The suspect drives east on the loop's south street; the road 340 m ahead turns north.
    player.suspect.body.position = bVector3{20.0f, 0.0f, 0.0f};
    player.suspect.body.forward = bVector3{1.0f, 0.0f, 0.0f};
    CopWorld w;
    CopSpawnReady(w);
    w.camera.at = player.suspect.body.position; // it follows the suspect
    static const PursuitRoadBlockEntry entry{2, 100, 20.0f, 0};
    AIPursuit* pursuit = ServeSupportNow(w, entry);
    ASSERT_NE(pursuit, nullptr);
    PursuitSupportRequest& request = SupportRequestOf(pursuit);
    ASSERT_EQ(w.F().requests.size(), 2u);
    ServeUntilPlaced(w);
    ASSERT_EQ(request.vehicles.size(), 2u);
    w.manager->ServeSupport(pursuit);
    EXPECT_EQ(w.inbox->Count(MReqBackup::kType, AICopKeys::kPortRequest), 1) << "placed and announced";
    EXPECT_EQ(request.state, PursuitSupportRequest::Active);
    bVector3 at[2];
    for (size_t i = 0; i < 2; ++i) {
        cmtest::ManagedCop* cop = w.Cop(request.vehicles[i]);
        ASSERT_NE(cop, nullptr);
        ASSERT_EQ(cop->vehicleAI.warps.size(), 1u) << i;
        at[i] = cop->vehicleAI.warps.front();
    }
    // The first stands 340 m down the road, past the corner; the second 10 m nearer.
    EXPECT_NEAR(at[0].x, 300.0f, 8.0f);
    EXPECT_NEAR(at[0].z, 60.0f, 8.0f);
    const float dx = at[1].x - at[0].x, dz = at[1].z - at[0].z;
    EXPECT_GE(std::sqrt(dx * dx + dz * dz), 8.0f) << "(" << at[0].x << ", " << at[0].z << ") and (" << at[1].x
                                                  << ", " << at[1].z << ")";
    EXPECT_NEAR(at[1].x, 300.0f, 8.0f);
    EXPECT_NEAR(at[1].z, 50.0f, 8.0f);
    request.roadBlockEntry = nullptr;
}

} // namespace
