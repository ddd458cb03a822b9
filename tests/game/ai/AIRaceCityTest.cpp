// Whole-system runs of the racing and police AI on the small generated city.
//
// A point-to-point race: the route A-B-C-D-E-F-G-H (straight through the junctions B and F, round
// the corners C, E and G) is marked on the road network as the race status marks it (route flags
// from the path, the junction links, the race-route flag). Two racers whose AI the behaviour
// factory makes under "AIVehicleRacecar" join a P2P race of a recording race status, are placed on
// the grid through IRacer::PlaceRacer and started with IRacer::StartRace(0). Every tick each car is
// checked: on the route's road, never against a one-way street; both reach the finish on G-H in
// bounded time, having passed the route's streets in order. The race runs twice: in full physics
// (demo player cars, driver class 3, on a flat collision ground under the city) and in simple
// physics (cars off the loaded world, no ground under the roads: the racer moves them itself).
// In full physics a second route, A-B-J-F-G-H, turns left at B and left at F through the
// junctions' links, with the same checks.
//
// The police watch: a parked police car ("AIVehicleCopCar", no pursuit) with a heat class whose
// speeding chance is 100 (and whose cooldown chance is 0) takes as its target a player car passing
// in plain view faster than 29.056772 m/s, and leaves one passing at 28 m/s, exactly at the limit,
// or out of its sight alone (unless the sighting roll, 100 in one case, takes it anyway). The
// passing car's AI is a small perpetrator of the test's own, registered as "AIVehicleHuman" while
// the test runs.
#include "demo/DemoAttributes.h"
#include "demo/DemoPursuitData.h"
#include "formats/VaultWriter.h"
#include "game/ai/AIAvoidable.h"
#include "game/ai/AIGoal.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AISystem.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicle.h"
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/ICarRender.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIFullPhysicsCityTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIRaceCityTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace airacecity {

constexpr float kRaceCityDt = 1.0f / 60.0f;
constexpr float kRaceCityRoadTolerance = 1.0f;
// Within this distance of a corner node of the route a car is near the corner.
constexpr float kRaceCityCornerReach = 25.0f;

// ---- the race ----


// A racer's record in the race status: a full-skill opponent that has hit nothing.
class RaceCityRacerInfo final : public IRacerInfo {
public:
    explicit RaceCityRacerInfo(int index) : index(index) {}
    void NotifyDestroyed() override { ++destroyed; }
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    int GetIndex() override { return index; }
    float GetSkill() override { return 1.0f; }
    void IncrementTrafficHits() override { ++trafficHits; }
    int GetTrafficHits() override { return trafficHits; }
    int index;
    int destroyed = 0;
    int trafficHits = 0;
};


// One street of the route: its segment, its ends in the order the route runs them, its half width.
struct RaceCityStreet {
    int segment;
    bVector3 from, to;
    float half;
};

// How far a point lies inside a street's road edge (negative: outside), horizontally, and how far
// along the street from its route start.
struct RaceCitySpot {
    float margin;
    float along;
};
RaceCitySpot RaceCityLocate(const RaceCityStreet& s, const bVector3& p)
{
    const float ex = s.to.x - s.from.x, ez = s.to.z - s.from.z, l2 = ex * ex + ez * ez;
    const float t = std::fmin(1.0f, std::fmax(0.0f, ((p.x - s.from.x) * ex + (p.z - s.from.z) * ez) / l2));
    const float dx = p.x - (s.from.x + ex * t), dz = p.z - (s.from.z + ez * t);
    return RaceCitySpot{s.half - std::sqrt(dx * dx + dz * dz), t * std::sqrt(l2)};
}

float RaceCityFlat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Which side of a street's middle a point lies on (+1 left of its way, -1 right, 0 on it).
float RaceCitySide(const RaceCityStreet& s, const bVector3& p)
{
    const float c = (s.to.x - s.from.x) * (p.z - s.from.z) - (s.to.z - s.from.z) * (p.x - s.from.x);
    return c > 0.0f ? 1.0f : (c < 0.0f ? -1.0f : 0.0f);
}


using RaceCityEvents = aitest::Events;

// The route A-B-C-D-E-F-G-H marked on the network as the race status marks it (route flags from
// the path, the junction links, the race-route flag), with its streets in the order the route
// runs them, from corner to corner and through the middles of the junctions B and F: the route
// runs straight across both (through the straight link where they are linked).
std::vector<RaceCityStreet> RaceCityMarkRoute(const nrtools::DemoSmallCityIds& ids)
{
    const std::vector<int> path = aitest::LoopRoutePath(ids);
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::MarkRouteFromPath(path);
    WRoadNetwork::MarkRouteJunctionLinks();
    WRoadNetwork::SetRaceRouteFlag(true);
    auto at = [](uint16_t node) { return WRoadNetwork::GetNode(node)->Position(); };
    const bVector3 b{ids.junctionB[0], at(ids.nodeB).y, ids.junctionB[1]};
    const bVector3 f{ids.junctionF[0], at(ids.nodeF).y, ids.junctionF[1]};
    const bVector3 points[] = {at(ids.nodeA), b, at(ids.nodeC), at(ids.nodeD), at(ids.nodeE), f, at(ids.nodeG),
                               at(ids.nodeH)};
    const uint16_t streets[] = {ids.ab, ids.bc, ids.cd, ids.de, ids.ef, ids.fg, ids.gh};
    std::vector<RaceCityStreet> route;
    for (size_t k = 0; k < std::size(streets); ++k)
        route.push_back(RaceCityStreet{streets[k], points[k], points[k + 1],
                                       aitest::RoadHalfWidth(*WRoadNetwork::GetSegment(streets[k]))});
    return route;
}

// The route A-B-J-F-G-H on the city with linked junctions, marked as the race status marks a
// route that the route finder gave (its path takes in the junction links it turns through): left
// at B through B's west-north link up the middle street, on along its one-way half to F, left
// there through F's south-west link and along F-G round the corner G. Its streets run from
// junction middle to junction middle (a car turning through a link lies on both).
std::vector<RaceCityStreet> RaceCityMarkTurningRoute(const nrtools::DemoSmallCityIds& ids)
{
    const std::vector<int> path = aitest::TurningRoutePath(ids);
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::MarkRouteFromPath(path);
    WRoadNetwork::MarkRouteJunctionLinks();
    WRoadNetwork::SetRaceRouteFlag(true);
    const bVector3 b{ids.junctionB[0], 0.0f, ids.junctionB[1]};
    const bVector3 f{ids.junctionF[0], 0.0f, ids.junctionF[1]};
    auto at = [](uint16_t node) { return WRoadNetwork::GetNode(node)->Position(); };
    auto half = [](uint16_t segment) { return aitest::RoadHalfWidth(*WRoadNetwork::GetSegment(segment)); };
    return {RaceCityStreet{ids.ab, at(ids.nodeA), b, half(ids.ab)},
            RaceCityStreet{ids.bj, b, at(ids.nodeJ), half(ids.bj)},
            RaceCityStreet{ids.jf, at(ids.nodeJ), f, half(ids.jf)},
            RaceCityStreet{ids.fg, f, at(ids.nodeG), half(ids.fg)},
            RaceCityStreet{ids.gh, at(ids.nodeG), at(ids.nodeH), half(ids.gh)}};
}

// One racer of a run and what the checks saw of it.
struct RaceCityRacer {
    ISimable* simable = nullptr;
    AIVehicle* ai = nullptr;
    IRacer* racer = nullptr;
    std::unique_ptr<RaceCityRacerInfo> info;
    std::vector<int> streets; // route streets in the order the car reached them
    float travelled = 0.0f;
    float fastest = 0.0f;
    int finishTick = -1;
    int crawlTicks = 0; // ticks in a row below 1 m/s since the car last raced
    bVector3 last{0.0f, 0.0f, 0.0f};
    bVector3 Position() const { return *simable->GetRigidBody()->GetPosition(); }
};

// A point-to-point race on the route: the racers in the race status, placed on the grid eastbound
// on A-B, started, and aimed at the finish in the southbound lane of G-H; then checked every tick.
class RaceCityRace {
public:
    void Install(const nrtools::DemoSmallCityIds& ids, bool turning = false)
    {
        route = turning ? RaceCityMarkTurningRoute(ids) : RaceCityMarkRoute(ids);
        finish = bVector3{-ids.streetLane, 0.0f, 130.0f};
        raceStatus.raceType = 0;  // P2P
        gameStatus.eventMode = 1; // an event runs
        gameplay.raceStatus = &raceStatus;
        gameplay.gameStatus = &gameStatus;
        seam = std::make_unique<ScopedSeam<IGameplay>>(&gameplay);
    }
    void Uninstall()
    {
        seam.reset();
        if (WRoadNetwork::IsValid())
            WRoadNetwork::ResetRaceRoute();
    }
    // The racer's record joins the race status and the perpetrator; its race interface is found on
    // the car.
    void Enter(RaceCityRacer& r, const UCOM::Object* car)
    {
        r.racer = FindOn<IRacer>(car);
        r.info = std::make_unique<RaceCityRacerInfo>(int(raceStatus.racers.size()));
        raceStatus.racers.push_back({r.simable, r.info.get()});
        if (IPerpetrator* perp = FindOn<IPerpetrator>(car))
            perp->SetRacerInfo(r.info.get());
    }
    // As the race flow does: every racer placed on the grid (repaired, at rest, heat 1), then every
    // one started; the race aims each at its next goal, the finish (a point without a heading of
    // its own: no waypoint), which makes it a racing perpetrator while the event runs.
    void Start(std::vector<RaceCityRacer>& racers)
    {
        for (RaceCityRacer& r : racers) {
            RacerResetRecord record;
            record.position = r.last;
            record.direction = bVector3{1.0f, 0.0f, 0.0f};
            record.speed = 0.0f;
            record.heat = 1.0f;
            record.flags = RacerResetRecord::kRepair;
            r.racer->PlaceRacer(record);
        }
        for (RaceCityRacer& r : racers)
            r.racer->StartRace(0);
        for (RaceCityRacer& r : racers) {
            r.ai->GetTarget()->SetTargetPosition(finish);
            r.last = r.Position();
        }
    }
    // The checks of one car at one tick; false at the first that fails.
    bool Check(RaceCityRacer& r, int tick, float dt) const;
    // What every racer must have done by the end.
    void Expect(const std::vector<RaceCityRacer>& racers, int ticks) const;

    std::vector<RaceCityStreet> route;
    bVector3 finish{0.0f, 0.0f, 0.0f};
    // How far beyond the road tolerance a car may be near a corner of the route.
    float cornerAllowance = 0.0f;
    ai_standins::RecordingRaceStatus raceStatus;
    ai_standins::RecordingGameStatus gameStatus;
    ai_standins::RecordingGameplay gameplay;
    std::unique_ptr<ScopedSeam<IGameplay>> seam;
};

bool RaceCityRace::Check(RaceCityRacer& r, int tick, float dt) const
{
    const bVector3 p = r.Position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "tick " << tick;
    // On the road of a route street, as the race actions count a car on the road: its middle within
    // the road's half width and a metre (at a junction or corner the car may be on two streets at
    // once: the one furthest along the route counts). Near a corner of the route the car may cut
    // across by the run's allowance.
    float tolerance = kRaceCityRoadTolerance;
    for (size_t i = 1; i < route.size(); ++i) {
        const bVector3 a = route[i - 1].to - route[i - 1].from, b = route[i].to - route[i].from;
        if (std::fabs(a.x * b.z - a.z * b.x) > 0.5f * std::sqrt((a.x * a.x + a.z * a.z) * (b.x * b.x + b.z * b.z)) &&
            RaceCityFlat(p, route[i].from) < kRaceCityCornerReach)
            tolerance += cornerAllowance;
    }
    int street = -1;
    float margin = -1e30f;
    for (size_t i = 0; i < route.size(); ++i) {
        const RaceCitySpot spot = RaceCityLocate(route[i], p);
        if (spot.margin >= -tolerance)
            street = int(i);
        margin = std::fmax(margin, spot.margin);
    }
    EXPECT_GE(street, 0) << "off the route's road at " << p.x << ", " << p.z << " at tick " << tick << " ("
                         << -margin << " m outside the edge)";
    if (street < 0)
        return false;
    if (r.streets.empty() || r.streets.back() != street)
        r.streets.push_back(street);
    const bVector3 move = p - r.last;
    r.travelled += RaceCityFlat(p, r.last);
    r.fastest = std::fmax(r.fastest, RaceCityFlat(p, r.last) / dt);
    // Once it has raced, a racer never crawls for long (10 s) before the finish.
    r.crawlTicks = r.fastest > 10.0f && RaceCityFlat(p, r.last) < 1.0f * dt ? r.crawlTicks + 1 : 0;
    EXPECT_LT(float(r.crawlTicks) * dt, 10.0f) << "crawling at " << p.x << ", " << p.z << " at tick " << tick
                                                << ", action " << r.ai->GetActionName();
    // Never against a one-way street: on its road, clear of the junctions at its ends, the car
    // moves its way.
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s) {
        const RoadSegment& segment = *WRoadNetwork::GetSegment(s);
        if (!segment.Has(kSegOneWay))
            continue;
        bVector3 from, to;
        WRoadNetwork::GetSegmentPoint(segment, 0.0f, &from);
        WRoadNetwork::GetSegmentPoint(segment, 1.0f, &to);
        const RaceCityStreet oneWay{s, from, to, aitest::RoadHalfWidth(segment)};
        const RaceCitySpot spot = RaceCityLocate(oneWay, p);
        if (spot.margin < 0.0f || spot.along < 2.0f * oneWay.half ||
            spot.along > RaceCityFlat(from, to) - 2.0f * oneWay.half)
            continue;
        const bVector3 d = to - from;
        const float along = (move.x * d.x + move.z * d.z) / std::sqrt(d.x * d.x + d.z * d.z);
        EXPECT_GE(along, -1e-3f) << "against the one-way street " << s << " at tick " << tick;
    }
    const WRoadNav* nav = r.ai->GetDriveToNav();
    EXPECT_FALSE(nav != nullptr && nav->IsValid() && nav->IsAgainstOneWay()) << "tick " << tick;
    r.last = p;
    if (r.finishTick < 0 && RaceCityFlat(p, finish) < 5.0f)
        r.finishTick = tick;
    return !::testing::Test::HasFailure();
}

void RaceCityRace::Expect(const std::vector<RaceCityRacer>& racers, int ticks) const
{
    for (size_t i = 0; i < racers.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "racer " << i);
        const RaceCityRacer& r = racers[i];
        const bVector3 p = r.Position();
        EXPECT_GE(r.finishTick, 0) << "travelled " << r.travelled << " m in " << ticks << " ticks, reached street "
                                   << (r.streets.empty() ? -1 : r.streets.back()) << ", now at " << p.x << ", "
                                   << p.z << ", action " << r.ai->GetActionName();
        // The route's streets one after another, from the first to the last.
        std::vector<int> expected;
        for (size_t k = 0; k < route.size(); ++k)
            expected.push_back(int(k));
        EXPECT_EQ(r.streets, expected);
        EXPECT_GT(r.fastest, 10.0f) << "it raced";
        EXPECT_EQ(r.info->destroyed, 0);
    }
}

// The route is about 850 m long: 120 s is room for any car that races it.
constexpr float kRaceCityTimeLimit = 120.0f;

// Full physics: demo player cars on a flat collision ground under the city.
class AIRaceCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        physics.SetUp();
        if (HasFatalFailure())
            return;
        city = linked ? std::make_unique<aitest::SmallCityScope>(nrtools::MakeDemoSmallCity(0.0f, 0.0f, 0.0f, true))
                      : std::make_unique<aitest::SmallCityScope>();
        physics.LoadGround();
        race.Install(city->ids, linked);
        // The city's corners are square: a car at racing speed runs a little wide out of them.
        race.cornerAllowance = 3.0f;
    }
    void TearDown() override
    {
        for (PVehicle* v : vehicles)
            delete v;
        vehicles.clear();
        racers.clear();
        PhysicsObject::Garbage().DestroyAll();
        race.Uninstall();
        city.reset(); // the road network outlives the vehicles' navigators
        physics.TearDown();
    }
    // A demo player car as a racer (driver class 3) at `at` facing +x, its AI the one the
    // behaviour table gives racers.
    void AddRacer(const bVector3& at)
    {
        VehicleParams params(&physics.requester, 3, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar), at,
                             bVector3{1.0f, 0.0f, 0.0f}, static_cast<const RideInfo*>(nullptr), 0);
        PVehicle* vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(vehicle, nullptr) << params.resultFlags;
        vehicles.push_back(vehicle);
        Behavior* b = vehicle->FindBehavior(GetBehaviorMechanics().ai);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetImplementation(), UCrc32::HashString("AIVehicleRacecar"));
        RaceCityRacer r;
        r.simable = vehicle;
        r.ai = dynamic_cast<AIVehicle*>(b);
        ASSERT_NE(r.ai, nullptr);
        r.last = at;
        race.Enter(r, static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(vehicle)));
        ASSERT_NE(r.racer, nullptr) << "the racer AI publishes IRacer";
        racers.push_back(std::move(r));
    }
    // One simulation tick, the race's master timer moved on with it.
    void Tick()
    {
        physics.Tick(kRaceCityDt);
        race.raceStatus.raceTime = float(physics.ticks) * kRaceCityDt;
    }

    // Two racers on the grid eastbound on A-B, raced to the finish.
    void Race();

    // The city with its junctions linked, raced on the route that turns at them.
    bool linked = false;
    aitest::FullPhysicsWorld physics;
    RaceCityRace race;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::vector<PVehicle*> vehicles;
    std::vector<RaceCityRacer> racers;
};

TEST_F(AIRaceCity, TwoRacersFollowAPointToPointRouteThroughItsJunctionsToTheFinish) { Race(); }

// The city with its junctions linked: the route turns left at B and left again at F, each turn
// through the junction's link.
class AIRaceCityLinked : public AIRaceCity {
protected:
    AIRaceCityLinked() { linked = true; }
};

TEST_F(AIRaceCityLinked, TwoRacersTurnThroughTheJunctionLinksOfTheirRouteToTheFinish)
{
    const nrtools::DemoSmallCityIds& ids = city->ids;
    // The route takes in the links it turns through and no other link.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WRoadNetwork::GetSegment(ids.linkB[i])->Has(kSegOnRoute), i == 1) << "B's link " << i;
        EXPECT_EQ(WRoadNetwork::GetSegment(ids.linkF[i])->Has(kSegOnRoute), i == 1) << "F's link " << i;
    }
    EXPECT_FALSE(WRoadNetwork::GetSegment(ids.bc)->Has(kSegOnRoute));
    EXPECT_FALSE(WRoadNetwork::GetSegment(ids.ef)->Has(kSegOnRoute));
    Race();
}

void AIRaceCity::Race()
{
    const float lane = city->ids.streetLane;
    AddRacer(bVector3{20.0f, 1.0f, -lane});
    AddRacer(bVector3{50.0f, 1.0f, -lane});
    if (HasFatalFailure())
        return;
    race.Start(racers);
    for (RaceCityRacer& r : racers)
        EXPECT_TRUE(r.ai->IsGoal(UCrc32::HashString("AIGoalRacer"))) << r.ai->GetGoalName();
    const int maxTicks = int(kRaceCityTimeLimit / kRaceCityDt);
    bool done = false;
    // How often each car changed between full and simple physics.
    std::vector<int> modes(racers.size(), 1), switches(racers.size(), 0);
    for (int tick = 0; tick < maxTicks && !done; ++tick) {
        Tick();
        // On ground under the whole city a racer near the simulation focus keeps to one physics
        // mode.
        for (size_t i = 0; i < racers.size(); ++i) {
            const int mode = vehicles[i]->GetActivationState();
            switches[i] += mode != modes[i] ? 1 : 0;
            modes[i] = mode;
            ASSERT_LE(switches[i], 2) << "racer " << i << " keeps switching between full and simple physics (tick "
                                      << tick << ")";
        }
        done = true;
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "racer " << i);
            // A racer past the finish has done its race.
            if (racers[i].finishTick < 0) {
                ASSERT_TRUE(race.Check(racers[i], tick, kRaceCityDt));
            }
            done = done && racers[i].finishTick >= 0;
        }
    }
    race.Expect(racers, physics.ticks);
}

// Simple physics: cars off the loaded world (no ground under the roads), which the racer moves
// without the physics engine.
class AIRaceCitySimple : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        AIVehicle::ResetThinkOffsets(); // the cars think on the same ticks whatever ran before
        VehicleList::Clear();
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        ASSERT_NE(airacecity_support::DemoPlayerCarRecord(), nullptr);
        simtest::StartSimulation();
        city = std::make_unique<aitest::SmallCityScope>();
        race.Install(city->ids);
        // In simple physics the car steers at a point at least 20 m ahead: round the city's square
        // corners it cuts across the inside, off the road by a few metres.
        race.cornerAllowance = 3.0f;
    }
    void TearDown() override
    {
        for (RaceCityRacer& r : racers)
            delete r.ai;
        racers.clear();
        PhysicsObject::Garbage().DestroyAll();
        race.Uninstall();
        city.reset();
        simtest::StopSimulation();
        VehicleList::Clear();
        EXPECT_TRUE(attribtest::UnloadDbVault());
    }
    void AddRacer(const bVector3& at)
    {
        auto* car = new airacecity_support::OffWorldRacerCar(kRaceCityDt);
        car->body.position = at;
        RaceCityRacer r;
        r.simable = car;
        r.ai = airacecity_support::MakeRacerAI("AIVehicleRacecar", car);
        ASSERT_NE(r.ai, nullptr) << "no racer AI under \"AIVehicleRacecar\"";
        r.last = at;
        race.Enter(r, car->Table());
        cars.push_back(car);
        ASSERT_NE(r.racer, nullptr) << "the racer AI publishes IRacer";
        racers.push_back(std::move(r));
    }
    // One simulation tick (the think tasks run every second tick), then every car's step.
    void Tick()
    {
        Sim::Tick(SimFrameRecord{});
        RaceCityEvents::Drain();
        for (RaceCityRacer& r : racers)
            r.ai->OnTaskSimulate(kRaceCityDt);
        ++ticks;
    }

    RaceCityEvents events;
    airacecity_support::NoGroundWorld noGround;
    ScopedSeam<IWorld> worldSeam{&noGround};
    RaceCityRace race;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::vector<uint8_t> fPack;
    std::vector<airacecity_support::OffWorldRacerCar*> cars;
    std::vector<RaceCityRacer> racers;
    int ticks = 0;
};

TEST_F(AIRaceCitySimple, TwoRacersOffTheWorldFollowAPointToPointRouteToTheFinish)
{
    const float lane = city->ids.streetLane;
    AddRacer(bVector3{20.0f, 0.7f, -lane});
    AddRacer(bVector3{50.0f, 0.7f, -lane});
    if (HasFatalFailure())
        return;
    race.Start(racers);
    for (RaceCityRacer& r : racers)
        EXPECT_TRUE(r.ai->IsGoal(UCrc32::HashString("AIGoalRacer"))) << r.ai->GetGoalName();
    const int maxTicks = int(kRaceCityTimeLimit / kRaceCityDt);
    bool done = false;
    int simpleTicks = 0;
    for (int tick = 0; tick < maxTicks && !done; ++tick) {
        Tick();
        done = true;
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "racer " << i);
            // A racer past the finish has done its race.
            if (racers[i].finishTick < 0) {
                ASSERT_TRUE(race.Check(racers[i], tick, kRaceCityDt));
            }
            done = done && racers[i].finishTick >= 0;
            simpleTicks += cars[i]->vehicle.state == 3 ? 1 : 0;
        }
    }
    race.Expect(racers, ticks);
    EXPECT_GT(simpleTicks, ticks) << "the racers moved in simple physics";
}

// ---- the police watch ----

// The heat class with the chances the test sets at every level (a roll every 2 s; the cooldown
// roll never succeeds).
std::vector<uint8_t> CopWatchHeatPack(float sightingChance, float speedingChance)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64, {{"int32_t", 4}, {"float", 4}});
    nrtools::DemoHeatSpec spec;
    spec.maxHeatLevel = 5;
    spec.secondsPerHeatLevel = 30;
    spec.offenceCheckInterval = 2.0f;
    spec.sighting = std::vector<float>(5, sightingChance);
    spec.speeding = std::vector<float>(5, speedingChance);
    spec.cooldown = std::vector<float>(5, 0.0f);
    nrtools::AddDemoHeat(w, spec);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// The passing car's AI: a perpetrator at heat 1 that has hit nothing and whose cooldown is not
// running.
class CopWatchSuspectAI final : public AIVehicle, public IPerpetrator {
public:
    explicit CopWatchSuspectAI(const BehaviorParams& p)
        : AIVehicle(p, kPerpetratorRate, 0.0f, 1),
          IPerpetrator(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(p.owner)))
    {
    }
    static Behavior* Create(const BehaviorParams& p) { return new CopWatchSuspectAI(p); }
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    void LockHeat(bool) override {}
    float GetLastHitTime() const override { return -100.0f; }
    float GetCooldown() const override { return 0.0f; }
    bool IsActive() const override { return true; }
    float heat = 1.0f;
};

// Faces +z, level.
struct CopWatchBody : aitest::Body {
    explicit CopWatchBody(UCOM::Object* owner) : aitest::Body(owner) { flatFrame = true; }
};
using CopWatchCar = aitest::CarOf<CopWatchBody>;

struct CopWatchCase {
    const char* name;
    float speed;
    float passZ;          // the line the car passes along (the police car looks along +z)
    float sightingChance; // percent, at every heat level
    bool targeted;
};

class AIRaceCityCopWatch : public ::testing::TestWithParam<CopWatchCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        AIVehicle::ResetThinkOffsets(); // the cars think on the same ticks whatever ran before
        VehicleList::Clear();
        fPack = CopWatchHeatPack(GetParam().sightingChance, 100.0f);
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        simtest::StartSimulation();
        gameStatus.eventMode = 0; // free roaming, no race
        gameplay.gameStatus = &gameStatus;
    }
    void TearDown() override
    {
        if (suspect != nullptr)
            AITarget::UnregisterTargetable(suspect);
        cop.reset();
        suspectAI.reset();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        VehicleList::Clear();
        EXPECT_TRUE(attribtest::UnloadDbVault());
    }
    static Behavior* MakeBehavior(const char* name, PhysicsObject* owner)
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString(name);
        const BehaviorParams params{custom, owner, key, GetBehaviorMechanics().ai};
        return Behavior::Factory::CreateInstance(key, params);
    }

    Behavior::Factory::Prototype suspectPrototype{"AIVehicleHuman", &CopWatchSuspectAI::Create};
    aitest::Events events;
    ai_standins::RecordingGameStatus gameStatus;
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    std::vector<uint8_t> fPack;
    std::unique_ptr<Behavior> cop;
    std::unique_ptr<Behavior> suspectAI;
    CopWatchCar* copCar = nullptr;
    CopWatchCar* suspect = nullptr;
};

TEST_P(AIRaceCityCopWatch, AParkedPoliceCarTargetsAnOffenderPassingInSight)
{
    const CopWatchCase& c = GetParam();
    // The police car parked at the origin facing +z.
    copCar = new CopWatchCar;
    copCar->vehicle.driverClass = IVehicle::kDriverCop;
    copCar->vehicle.state = 1;
    cop.reset(MakeBehavior("AIVehicleCopCar", copCar));
    ASSERT_NE(cop, nullptr) << "no police car AI under \"AIVehicleCopCar\"";
    IVehicleAI* copAI = dynamic_cast<IVehicleAI*>(cop.get());
    IPursuitAI* pursuit = dynamic_cast<IPursuitAI*>(cop.get());
    ASSERT_NE(copAI, nullptr);
    ASSERT_NE(pursuit, nullptr);
    copCar->vehicle.ai = copAI;
    EXPECT_FALSE(pursuit->IsInPursuit());
    // The player's car (driver class 0, first of the human list) passing from west to east along
    // the case's line at the case's speed.
    suspect = new CopWatchCar;
    suspect->vehicle.driverClass = IVehicle::kDriverHuman;
    suspect->vehicle.state = 1;
    suspectAI.reset(MakeBehavior("AIVehicleHuman", suspect));
    ASSERT_NE(dynamic_cast<CopWatchSuspectAI*>(suspectAI.get()), nullptr);
    suspect->vehicle.ai = dynamic_cast<IVehicleAI*>(suspectAI.get());
    ASSERT_TRUE(VehicleList::Add(VEHICLE_LIST_HUMANS, &suspect->vehicle));
    AITarget::RegisterTargetable(suspect);
    suspect->body.forward = bVector3{1.0f, 0.0f, 0.0f};
    suspect->body.position = bVector3{-40.0f, 0.0f, c.passZ};
    suspect->body.velocity = bVector3{c.speed, 0.0f, 0.0f};
    suspect->vehicle.speed = c.speed;
    bool targeted = false;
    const uint64_t thinksBefore = GetAIRunCounts().thinks;
    while (suspect->body.position.x < 40.0f && !targeted) {
        Sim::Tick(SimFrameRecord{});
        aitest::Events::Drain();
        suspect->body.position.x += c.speed * kRaceCityDt;
        const AITarget* target = copAI->GetTarget();
        targeted = target != nullptr && target->IsValid() && target->GetTargetVehicle() == suspect;
    }
    EXPECT_GT(GetAIRunCounts().thinks, thinksBefore) << "the police car thought";
    EXPECT_EQ(targeted, c.targeted) << "at " << c.speed << " m/s";
    EXPECT_FALSE(pursuit->IsInPursuit()) << "a target, no pursuit yet";
}

// 20 m ahead the car is in plain view; 100 m behind it is beyond the near range and outside the
// cone. A sighting chance of 100 shows that a slow car in view could be taken: only its speed
// spares it.
INSTANTIATE_TEST_SUITE_P(
    Speeds, AIRaceCityCopWatch,
    ::testing::Values(CopWatchCase{"Speeding", 29.1f, 20.0f, 0.0f, true},
                      CopWatchCase{"AtTheLimit", 29.056772f, 20.0f, 0.0f, false},
                      CopWatchCase{"Below", 28.0f, 20.0f, 0.0f, false},
                      CopWatchCase{"BelowButSighted", 28.0f, 20.0f, 100.0f, true},
                      CopWatchCase{"SpeedingOutOfSight", 35.0f, -100.0f, 0.0f, false}),
    [](const ::testing::TestParamInfo<CopWatchCase>& info) { return info.param.name; });

// A racer put off the road while it races (moved into the open beside the loop, as a crash might
// leave it) comes back to the road and races the route on to the finish; it does not drive on
// over open ground. Where it is put: beside A-B facing along the road or away from it, and south
// of corner A facing away, where the only road within 32 m is the link street down to the
// highway, which a racer's navigator does not take. It comes back onto the road at a slant along
// the street's way and turns along it: it does not drive straight across the street to its far
// edge.
struct OffRoadCase {
    const char* name;
    float x; // NaN: where the car is
    float z;
    bVector3 facing;
};

class AIRaceCityOffRoad : public AIRaceCity, public ::testing::WithParamInterface<OffRoadCase> {};

INSTANTIATE_TEST_SUITE_P(Places, AIRaceCityOffRoad,
                         ::testing::Values(OffRoadCase{"besideFacingAlong", NAN, -30.0f, {1.0f, 0.0f, 0.0f}},
                                           OffRoadCase{"besideFacingAway", NAN, -30.0f, {0.0f, 0.0f, -1.0f}},
                                           OffRoadCase{"byTheLinkFacingAway", 20.0f, -40.0f, {0.0f, 0.0f, -1.0f}}),
                         [](const ::testing::TestParamInfo<OffRoadCase>& info) { return std::string(info.param.name); });

TEST_P(AIRaceCityOffRoad, ARacerPutOffTheRoadComesBackToItAndFinishes)
{
    const OffRoadCase& param = GetParam();
    const float lane = city->ids.streetLane;
    AddRacer(bVector3{20.0f, 1.0f, -lane});
    AddRacer(bVector3{50.0f, 1.0f, -lane});
    if (HasFatalFailure())
        return;
    race.Start(racers);
    const int maxTicks = int(kRaceCityTimeLimit / kRaceCityDt);
    const int putOffTick = int(2.0f / kRaceCityDt);
    // From the moment it is put off until it reaches the road again the second car is only
    // watched: it must be back within 20 s and never go faster than a car racing would.
    int backTick = -1;
    float offRoadTop = 0.0f;
    // The street it comes back on, the side of its middle it came from, the angle between its way
    // and the street's as it gets back, and how near it then comes to the street's other edge.
    int backStreet = -1;
    float cameFrom = 0.0f;
    float backAngle = 0.0f;
    float farEdgeMargin = 1e30f;
    bool done = false;
    for (int tick = 0; tick < maxTicks && !done; ++tick) {
        Tick();
        done = true;
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "racer " << i);
            RaceCityRacer& r = racers[i];
            if (i == 1 && tick == putOffTick) {
                const bVector3 p = r.Position();
                const float x = std::isnan(param.x) ? p.x : param.x;
                ASSERT_TRUE(vehicles[i]->SetVehicleOnGround(bVector3{x, p.y, param.z}, param.facing, false));
                r.last = r.Position();
            }
            if (i == 1 && tick >= putOffTick && backTick < 0) {
                const bVector3 p = r.Position();
                for (size_t k = 0; k < race.route.size(); ++k)
                    if (RaceCityLocate(race.route[k], p).margin >= -kRaceCityRoadTolerance) {
                        backTick = tick;
                        backStreet = int(k);
                    }
                if (backTick >= 0) {
                    const RaceCityStreet& street = race.route[size_t(backStreet)];
                    const bVector3 way = street.to - street.from, move = p - r.last;
                    cameFrom = RaceCitySide(street, p);
                    const bVector3 o{0.0f, 0.0f, 0.0f};
                    const float c = (move.x * way.x + move.z * way.z) / (RaceCityFlat(move, o) * RaceCityFlat(way, o));
                    backAngle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / 3.14159265f;
                }
                offRoadTop = std::fmax(offRoadTop, RaceCityFlat(p, r.last) / kRaceCityDt);
                r.last = p;
                if (backTick < 0) {
                    ASSERT_LT(float(tick - putOffTick) * kRaceCityDt, 20.0f)
                        << "still off the road at " << p.x << ", " << p.z << ", action " << r.ai->GetActionName();
                    done = false;
                    continue;
                }
            }
            // Coming back across the road at an angle, it may run over the far edge a little before
            // it settles into its lane (5 s).
            if (i == 1 && backTick >= 0 && float(tick - backTick) * kRaceCityDt < 5.0f) {
                const bVector3 p = r.Position();
                float margin = -1e30f;
                for (const RaceCityStreet& street : race.route)
                    margin = std::fmax(margin, RaceCityLocate(street, p).margin);
                ASSERT_GE(margin, -6.0f) << "back at the road, then off it again at " << p.x << ", " << p.z;
                const RaceCityStreet& street = race.route[size_t(backStreet)];
                const RaceCitySpot spot = RaceCityLocate(street, p);
                // Beside the street on its far side (not round the corner at either end).
                const bool beside = spot.along > 0.0f && spot.along < RaceCityFlat(street.to, street.from);
                if (beside && RaceCitySide(street, p) * cameFrom < 0.0f)
                    farEdgeMargin = std::fmin(farEdgeMargin, spot.margin);
                r.last = p;
                done = false;
                continue;
            }
            if (r.finishTick < 0) {
                ASSERT_TRUE(race.Check(r, tick, kRaceCityDt));
            }
            done = done && r.finishTick >= 0;
        }
    }
    EXPECT_GE(backTick, 0);
    EXPECT_LT(offRoadTop, 30.0f) << "it raced over open ground";
    // Straight at the road it met it at some 84 degrees and ran on across the street and 2 m
    // beyond its far edge; at a slant it meets it at some 40 degrees and turns along the street
    // on it.
    EXPECT_LT(backAngle, 50.0f) << "it came back across the street";
    EXPECT_GT(farEdgeMargin, 0.5f) << "it ran across the street to its far edge";
    race.Expect(racers, physics.ticks);
}

} // namespace airacecity


namespace airacecity {

// A racer that slides off the road out of a corner into the open inside the loop keeps a road to
// race for: its navigator, which takes only the race's roads, finds the loop's street even though
// the nearest road there is the bridge's ramp, which the race does not take. The racer comes back
// to the road and finishes with the other.
TEST_F(AIRaceCity, ARacerInTheOpenBesideARoadOffTheRouteStillFindsTheRoute)
{
    const float lane = city->ids.streetLane;
    AddRacer(bVector3{20.0f, 1.0f, -lane});
    AddRacer(bVector3{50.0f, 1.0f, -lane});
    if (HasFatalFailure())
        return;
    race.Start(racers);
    const int cd = 2; // the route's street C-D
    ASSERT_GT(race.route.size(), size_t(cd + 1));
    const int maxTicks = int(kRaceCityTimeLimit / kRaceCityDt);
    int putOffTick = -1, backTick = -1;
    bool done = false;
    for (int tick = 0; tick < maxTicks && !done; ++tick) {
        Tick();
        done = true;
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "racer " << i);
            RaceCityRacer& r = racers[i];
            if (i == 1 && putOffTick < 0 && !r.streets.empty() && r.streets.back() == cd && r.Position().z > 30.0f) {
                const bVector3 p = r.Position();
                ASSERT_TRUE(vehicles[i]->SetVehicleOnGround(bVector3{262.0f, p.y, 71.0f}, bVector3{-1.0f, 0.0f, 0.0f}, false));
                putOffTick = tick;
                r.last = r.Position();
                done = false;
                continue;
            }
            if (i == 1 && putOffTick >= 0 && backTick < 0) {
                const bVector3 p = r.Position();
                const WRoadNav* nav = r.ai->GetDriveToNav();
                ASSERT_TRUE(nav != nullptr && nav->IsValid())
                    << "no road to race for at " << p.x << ", " << p.z << ", " << float(tick - putOffTick) * kRaceCityDt
                    << " s off the road";
                for (size_t k = 0; k < race.route.size() && backTick < 0; ++k)
                    if (RaceCityLocate(race.route[k], p).margin >= -kRaceCityRoadTolerance) {
                        backTick = tick;
                        // Back on the street it left or at the corner that ends it, not further on.
                        ASSERT_TRUE(int(k) == cd || int(k) == cd + 1)
                            << "back on street " << k << " at " << p.x << ", " << p.z;
                        if (r.streets.back() != int(k))
                            r.streets.push_back(int(k));
                    }
                r.last = p;
                if (backTick < 0) {
                    ASSERT_LT(float(tick - putOffTick) * kRaceCityDt, 20.0f)
                        << "still off the road at " << p.x << ", " << p.z << ", action " << r.ai->GetActionName();
                    done = false;
                    continue;
                }
            }
            // Coming back across the road at an angle it may run over the far edge a little.
            if (i == 1 && backTick >= 0 && float(tick - backTick) * kRaceCityDt < 5.0f) {
                r.last = r.Position();
                done = false;
                continue;
            }
            if (r.finishTick < 0) {
                ASSERT_TRUE(race.Check(r, tick, kRaceCityDt));
            }
            done = done && r.finishTick >= 0;
        }
    }
    ASSERT_GE(putOffTick, 0) << "the racer never reached C-D";
    EXPECT_GE(backTick, 0);
    race.Expect(racers, physics.ticks);
}

} // namespace airacecity


namespace airacecity {

// A strip of flat ground west of the city's ground, under the highway's west end.
world_test::MeshDescription RaceCityHighwayWestGround()
{
    world_test::MeshDescription m;
    m.vertices = {{-260.0f, 0.0f, -150.0f}, {-100.0f, 0.0f, -150.0f}, {-260.0f, 0.0f, -50.0f}, {-100.0f, 0.0f, -50.0f}};
    m.triangles = {{0, 2, 1}, {1, 2, 3}};
    m.surfaces = {0x1111};
    return m;
}

// The highway race: the route runs west along the highway's three western segments to its west end,
// a dead end, and the finish stands 20 m short of that end, well within the 175 m a racer's
// navigator runs ahead of it.
class AIRaceCityRoadEnd : public AIRaceCity {
protected:
    void SetUp() override
    {
        physics.SetUp();
        if (HasFatalFailure())
            return;
        city = std::make_unique<aitest::SmallCityScope>();
        physics.LoadGround({RaceCityHighwayWestGround()});
        race.Install(city->ids);
        const nrtools::DemoSmallCityIds& ids = city->ids;
        const int path[] = {ids.highway[2], ids.highway[1], ids.highway[0]};
        WRoadNetwork::ResetRaceRoute();
        WRoadNetwork::MarkRouteFromPath(path);
        WRoadNetwork::MarkRouteJunctionLinks();
        WRoadNetwork::SetRaceRouteFlag(true);
        roadEnd = WRoadNetwork::GetNode(ids.highwayNode[0])->Position();
        // The westbound lanes lie north of the highway's middle.
        lane = roadEnd.z + ids.highwayLanes[0];
        race.finish = bVector3{roadEnd.x + 20.0f, 0.0f, lane};
    }
    void RacerGetsRoundAStoppedCar(float startBeyondEnd, float stoppedAhead);
    bVector3 roadEnd{0.0f, 0.0f, 0.0f};
    float lane = 0.0f;
};

// The racer drives on along the route to the finish, 20 m before the road ends, without ever
// turning back for the end its look-ahead met 175 m earlier.
TEST_F(AIRaceCityRoadEnd, ARacerWhoseRouteEndsJustPastTheFinishDrivesOnToIt)
{
    const bVector3 start{roadEnd.x + 350.0f, 1.0f, lane};
    AddRacer(start);
    if (HasFatalFailure())
        return;
    RaceCityRacer& r = racers[0];
    RacerResetRecord record;
    record.position = start;
    record.direction = bVector3{-1.0f, 0.0f, 0.0f};
    record.heat = 1.0f;
    record.flags = RacerResetRecord::kRepair;
    r.racer->PlaceRacer(record);
    r.racer->StartRace(0);
    r.ai->GetTarget()->SetTargetPosition(race.finish);
    ASSERT_TRUE(r.ai->IsGoal(UCrc32::HashString("AIGoalRacer"))) << r.ai->GetGoalName();
    // 330 m to the finish: 60 s is room for any car that races it.
    const int maxTicks = int(60.0f / kRaceCityDt);
    float westmost = start.x, fastest = 0.0f, turnedBack = 0.0f;
    bVector3 last = r.Position();
    int finishTick = -1;
    for (int tick = 0; tick < maxTicks && finishTick < 0; ++tick) {
        Tick();
        const bVector3 p = r.Position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << "tick " << tick;
        // On the highway's road (three lanes each way) all the way.
        ASSERT_LT(std::fabs(p.z - roadEnd.z), 3.0f * city->ids.highwayLanes[0] * 2.0f + 1.0f)
            << "off the highway at " << p.x << ", " << p.z << " at tick " << tick;
        fastest = std::fmax(fastest, RaceCityFlat(p, last) / kRaceCityDt);
        westmost = std::fmin(westmost, p.x);
        turnedBack = std::fmax(turnedBack, p.x - westmost);
        last = p;
        if (p.x <= race.finish.x)
            finishTick = tick;
    }
    const bVector3 p = r.Position();
    EXPECT_GE(finishTick, 0) << "stopped " << p.x - roadEnd.x << " m from the road's end, at " << p.x << ", " << p.z
                             << ", westmost " << westmost - roadEnd.x << " m from it, action " << r.ai->GetActionName();
    EXPECT_GT(fastest, 15.0f) << "it raced";
    EXPECT_LT(turnedBack, 2.0f) << "it drove back east";
}

} // namespace airacecity


namespace airacecity {

// A car stopped in the racer's lane ahead of its start on the highway: the racer, racing by then,
// steers round it without touching it and races on, well within 30 s. The stopped car is a demo
// car of its own with no goal to drive for; the avoidance lists are refreshed every fourth tick,
// as the avoidance manager does. Met far from the road's end, or within its reach (where the
// look-ahead stops short of the end: its corridor must still go round what stands in it).
void AIRaceCityRoadEnd::RacerGetsRoundAStoppedCar(float startBeyondEnd, float stoppedAhead)
{
    const bVector3 start{roadEnd.x + startBeyondEnd, 1.0f, lane};
    const bVector3 stopped{start.x - stoppedAhead, 1.0f, lane};
    VehicleParams params(&physics.requester, 3, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar), stopped,
                         bVector3{-1.0f, 0.0f, 0.0f}, static_cast<const RideInfo*>(nullptr), 0);
    PVehicle* blocker = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
    ASSERT_NE(blocker, nullptr) << params.resultFlags;
    vehicles.push_back(blocker);
    const UCOM::Object* blockerTable = static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(blocker));
    IRacer* blockerRacer = FindOn<IRacer>(blockerTable);
    ASSERT_NE(blockerRacer, nullptr);
    // Placed as a racer that takes no part: no goal, so it stands where it is.
    RacerResetRecord still;
    still.position = stopped;
    still.direction = bVector3{-1.0f, 0.0f, 0.0f};
    blockerRacer->PlaceRacer(still);
    AddRacer(start);
    if (HasFatalFailure())
        return;
    RaceCityRacer& r = racers[0];
    RacerResetRecord record;
    record.position = start;
    record.direction = bVector3{-1.0f, 0.0f, 0.0f};
    record.heat = 1.0f;
    record.flags = RacerResetRecord::kRepair;
    r.racer->PlaceRacer(record);
    r.racer->StartRace(0);
    r.ai->GetTarget()->SetTargetPosition(race.finish);
    const int maxTicks = int(30.0f / kRaceCityDt);
    int passedTick = -1;
    float fastest = 0.0f;
    bVector3 last = r.Position();
    for (int tick = 0; tick < maxTicks && passedTick < 0; ++tick) {
        if (tick % 4 == 0)
            AIAvoidableManager::UpdateAvoidance(4.0f * kRaceCityDt);
        Tick();
        const bVector3 p = r.Position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << "tick " << tick;
        ASSERT_LT(std::fabs(p.z - roadEnd.z), 6.0f * city->ids.highwayLanes[0] + 1.0f)
            << "off the highway at " << p.x << ", " << p.z << " at tick " << tick;
        fastest = std::fmax(fastest, RaceCityFlat(p, last) / kRaceCityDt);
        last = p;
        // 20 m beyond the stopped car, on its way west.
        if (p.x < blocker->GetPosition().x - 20.0f)
            passedTick = tick;
    }
    const bVector3 p = r.Position();
    const bVector3 b = blocker->GetPosition();
    EXPECT_GE(passedTick, 0) << "still behind the stopped car after 30 s: at " << p.x << ", " << p.z
                             << ", the stopped car at " << b.x << ", " << b.z << ", action " << r.ai->GetActionName();
    EXPECT_GT(fastest, 15.0f) << "it raced";
    // Round it, not through it: the stopped car stands where it stood (a racer without the
    // avoidance lists rams it and shoves it metres down and across the highway).
    EXPECT_LT(RaceCityFlat(b, stopped), 1.0f) << "the stopped car was pushed to " << b.x << ", " << b.z;
}

TEST_F(AIRaceCityRoadEnd, ARacerFacingAStoppedCarInItsLaneGetsRoundIt) { RacerGetsRoundAStoppedCar(500.0f, 100.0f); }

TEST_F(AIRaceCityRoadEnd, ARacerMeetingAStoppedCarNearTheRoadsEndGetsRoundIt)
{
    RacerGetsRoundAStoppedCar(260.0f, 140.0f);
}

} // namespace airacecity
