#pragma once
// The whole vehicle AI on the small generated city (its junctions B and F linked), headless and
// seeded: the traffic manager with its cars ("AIVehicleTraffic"), two racers ("AIVehicleRacecar")
// on a point-to-point route, route guidance ("AIGps") and, later in the run, the cop manager with
// police cars of the real police AI
// ("AIVehicleCopCar") and the real police helicopter ("AIVehicleHelicopter" flying its
// "SimpleChopper" flight model with the demo's flight settings, AIPoliceHelicopterTestSupport.h),
// which flies over a world that answers its ground probes from above the city. The player's car
// is the game's own vehicle (the demo player car's records, driver class 0: rigid body, chassis and
// engine on the physics engine, standing on a flat collision ground under the whole city) and
// carries the real human driver AI ("AIVehicleHuman") that the vehicle makes for its driver class:
// the run's driver pushes gas, brake and steering actions into its action queue, the human AI turns
// them into the car's controls, and the vehicle simulation drives the car by them in the physics
// step of every tick. The racers race either in the game's own vehicle too (the demo player car,
// driver class 3, its AI the racer AI the vehicle makes for its driver class, on the ground that
// the world finds round each of them) along the route that turns at B and F through their links,
// or off the loaded world in simple physics round the loop straight through B and F. Every other
// car moves in simple physics off the loaded world.
//
// A frame of the run goes through the joylog as the game's frame does: its tick count (one, or two
// now and then; channel 3, with the frame number on 5), the queued actions (channel 2: the driver's actions while captured,
// the journal's while replayed), the simulation ticks, then the per-frame check (the random state
// on channel 10 and the checksums on channel 4). The run's seed passes through channel 10 at the
// start, so a replay starts from the captured seed whatever seed it is given.
//
// For the benchmark the run also plays the cop manager (a pursuit of the player made at once with
// police cars of the real AI), lets the racers race again and again, and drives the player round a
// closed route. Free of the test framework's checks, so the benchmark uses it too.
#include "demo/DemoAttributes.h"
#include "demo/DemoTrafficData.h"
#include "game/ai/AIGps.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AISystem.h"
#include "game/ai/AIVehicleHuman.h"
#include "game/audio/public/IAudio.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/RBVehicle.h"
#include "game/world/WorldSimulation.h"
#include "game/core/math/bRandom.h"
#include "game/engine/joylog/Joylog.h"
#include "game/input/ActionQueue.h"
#include "game/input/InputPortTable.h"
#include "game/world/WPathFinder.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIPoliceRoadRealTestSupport.h"
#include "tests/game/ai/AIRaceCityTestSupport.h"
#include "tests/game/ai/AITrafficCityTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wholerun {

using policeroad::RoadFlat;

constexpr float kWholeDt = 1.0f / 60.0f;
// The middle of the city, where the camera stands (the patrol band is measured from it).
inline const bVector3 kWholeMiddle{150.0f, 0.0f, 100.0f};

// ---- the neighbours ----

// The game status: free roaming (event mode 0) or an event (the race, mode 1); full traffic.
struct WholeGameStatus : IGameStatus {
    int GetEventMode() override { return eventMode; }
    int GetGameState() override { return 0; }
    int GetGameSubState() override { return 0; }
    uint32_t GetTrafficDensity() const override { return 100; }
    uint32_t GetMissionTrafficPattern() const override { return 0; }
    uint32_t GetHighwayPattern() const override { return 0; }
    uint32_t GetHighwayCount() const override { return 0; }
    int eventMode = 0;
};

// A racer's record in the race status: a full-skill opponent.
class WholeRacerInfo final : public IRacerInfo {
public:
    explicit WholeRacerInfo(int i) : index(i) {}
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    int GetIndex() override { return index; }
    float GetSkill() override { return 1.0f; }
    void IncrementTrafficHits() override {}
    int GetTrafficHits() override { return 0; }
    int index;
};

// The player's car's perpetrator record (heat 3, nothing hit, no cooldown running): the police
// find it on the car beside the human driver AI.
struct WholePerp : IPerpetrator {
    explicit WholePerp(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    void LockHeat(bool) override {}
    float GetLastHitTime() const override { return -100.0f; }
    float GetCooldown() const override { return 0.0f; }
    bool IsActive() const override { return true; }
    float heat = 3.0f;
};

// What the player's vehicle needs round it: the vehicle cache that requests it, the sound switch
// on and the car render's type table (every car type one of the demo's size); the run's world
// answers its car type record.
struct WholeCarRequester final : IVehicleCache {
    explicit WholeCarRequester(UCOM::Object* owner) : IVehicleCache(owner) {}
};
struct WholeSound final : IAudio {
    bool IsSoundSwitchOn() override { return true; }
};
struct WholeCarTypes final : ICarRender {
    uint32_t GetCarTypeFromHash(uint32_t) override { return 7; }
    bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{-1, 20, false};
        return true;
    }
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation*) override { return nullptr; }
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo*) override { return nullptr; }
};

// ---- the vehicles the dealers order ----

// Fills traffic orders with traffic cars (a returned one of the model lent again), the police
// orders with police cars of the real AI, the helicopter's with the real police helicopter.
class WholeFactory final : public aitest::OrderFactory {
public:
    trafficcity::TrafficCityCar* TrafficOf(const IVehicle* v) const
    {
        for (const auto& c : traffic)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool IsOnLoan(const IVehicle* v) const { return std::find(onLoan.begin(), onLoan.end(), v) != onLoan.end(); }
    bool WasReturned(const IVehicle* v) const { return std::find(returned.begin(), returned.end(), v) != returned.end(); }
    void Clear()
    {
        traffic.clear();
        cops.clear();
        helis.clear();
    }

    std::vector<std::unique_ptr<trafficcity::TrafficCityCar>> traffic;
    std::vector<std::unique_ptr<policeroadreal::RealCop>> cops;
    std::vector<std::unique_ptr<policeroadreal::RealHeli>> helis;
    std::vector<const IVehicle*> onLoan;   // traffic cars lent now
    std::vector<const IVehicle*> returned; // police vehicles returned
    int unmade = 0;

private:
    IVehicle* Fill(VehicleOrder& o) override
    {
        if (o.params.modelKey == Attrib::StringToKey(AICopKeys::kHelicopterModel)) {
            helis.push_back(std::make_unique<policeroadreal::RealHeli>(o.params.modelKey));
            return &helis.back()->vehicle;
        }
        if (int(o.params.driverClass) == IVehicle::kDriverCop) {
            cops.push_back(std::make_unique<policeroadreal::RealCop>(o.params.modelKey, kWholeDt));
            return &cops.back()->vehicle;
        }
        for (const auto& c : traffic) {
            if (c->vehicle.key != o.params.modelKey || IsOnLoan(&c->vehicle))
                continue;
            c->vehicle.hidden = 0.0f;
            c->vehicle.driverClass = IVehicle::kDriverTraffic;
            onLoan.push_back(&c->vehicle);
            return &c->vehicle;
        }
        traffic.push_back(std::make_unique<trafficcity::TrafficCityCar>(o.params.modelKey, "AIVehicleTraffic",
                                                                        IVehicle::kDriverTraffic));
        if (traffic.back()->ai == nullptr) {
            ++unmade;
            traffic.pop_back();
            return nullptr;
        }
        onLoan.push_back(&traffic.back()->vehicle);
        return &traffic.back()->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v == nullptr)
            return;
        const auto lent = std::find(onLoan.begin(), onLoan.end(), v);
        if (lent != onLoan.end())
            onLoan.erase(lent);
        else if (!WasReturned(v))
            returned.push_back(v);
    }
};

// One racer and what the run saw of it: its car is the game's own vehicle (full physics) or one
// off the loaded world (simple physics).
struct WholeRacer {
    PVehicle* vehicle = nullptr;
    airacecity_support::OffWorldRacerCar* car = nullptr;
    AIVehicle* ai = nullptr;
    IRacer* racer = nullptr;
    std::unique_ptr<WholeRacerInfo> info;
    float travelled = 0.0f;
    float raceMetres = 0.0f; // since the start of its current race
    int finishTick = -1;
    bVector3 last{0.0f, 0.0f, 0.0f}, start{0.0f, 0.0f, 0.0f};
    // Its race as the road check saw it, tick by tick until it finished: the ticks it raced and of
    // them those in full physics, the route's roads in the order it reached them, and the longest
    // it crawled (under 1 m/s after it had raced) before the finish.
    int raceTicks = 0, fullPhysicsTicks = 0;
    std::vector<int> roads;
    float fastest = 0.0f;
    int crawlTicks = 0, longestCrawl = 0;

    ISimable* Simable() const
    {
        return vehicle != nullptr ? static_cast<ISimable*>(vehicle) : static_cast<ISimable*>(car);
    }
    bVector3 Position() const { return vehicle != nullptr ? vehicle->GetPosition() : car->body.position; }
    bVector3 Velocity() const
    {
        if (car != nullptr)
            return car->body.velocity;
        IRigidBody* body = vehicle->GetRigidBody();
        const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
        return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
    }
};

// The race the run starts: round the loop straight through B and F, its racers off the loaded
// world in simple physics; or along the route A-B-J-F-G-H that turns left at B and at F through
// their links, its racers the game's own vehicle in full physics.
enum class WholeRace { kLoopOffWorld, kTurningInTheVehicle };

// How far a racer's middle may lie outside its route's road (m), and near a square corner of the
// route (within the reach) how much further: a car at racing speed runs a little wide out of one.
constexpr float kWholeRouteTolerance = 1.0f;
constexpr float kWholeRouteCornerAllowance = 3.0f;
constexpr float kWholeRouteCornerReach = 25.0f;

// How far a car's middle may lie from its lane's middle (m): half the city's 3.5 m lane and the
// sway of the simple physics' steering as it settles into the lane after a turn.
constexpr float kWholeLaneReach = 2.5f;
// On a road with lanes both ways the car's middle keeps at least this far on its own side of the
// road's middle (m): less than half a car's width of it may lie over the middle line.
constexpr float kWholeOwnSide = 0.5f;

// One traffic car's drive since it was lent, as the lane check saw it: where it was at the last
// check, how far it drove, and whether it is in a manoeuvre that takes it out of its lane (a lane
// change or a drive round an obstacle, until it is back in a lane).
struct WholeLaneDrive {
    bool seen = false;
    bVector3 last{0.0f, 0.0f, 0.0f};
    float metres = 0.0f;
    bool manoeuvre = false;
};

// Where a car stands against the lanes of the road under it: on a road heading along it, and how
// far it lies from the middle of the nearest lane of its direction of travel. Where the lane count
// changes from one end of a segment to the other (the link from the highway to the loop), a lane
// at one end runs to the lane of the same rank from the road's middle, or from its edge, at the
// other; the car may be in either.
struct WholeLanePlace {
    bool onRoad = false;
    float heading = -1.0f; // the dot of the car's and the road's direction
    float off = 1e30f;     // from the nearest lane's middle (m)
    // On a road with lanes both ways: how far the car's middle lies from the road's middle on the
    // side of its own lanes (m; below 0 it is over the middle, into the oncoming lanes).
    float ownSide = 1e30f;
    int segment = -1;
};
inline WholeLanePlace WholeLaneOf(const bVector3& at, const bVector3& forward)
{
    WholeLanePlace place;
    WRoadNav on;
    on.SetNavMode(kNavHeading);
    on.PlaceAtPoint(at, forward, false, 1.0f); // its offset: the car's, from the road's middle
    const RoadSegment* s = on.IsValid() ? WRoadNetwork::GetSegment(on.GetSegment()) : nullptr;
    if (s == nullptr)
        return place;
    place.onRoad = true;
    place.segment = on.GetSegment();
    const bVector3 g = on.GetForward();
    place.heading = g.x * forward.x + g.z * forward.z;
    const uint8_t dir = on.GetDirection();
    const int side = WRoadNav::TravelSide(*s, dir);
    const RoadLaneProfile& behind = WRoadNetwork::GetEndProfile(*s, dir == 1 ? 0 : 1);
    const RoadLaneProfile& ahead = WRoadNetwork::GetEndProfile(*s, dir == 1 ? 1 : 0);
    const int nb = behind.CountTrafficLanes(side), na = ahead.CountTrafficLanes(side);
    if (nb == 0 || na == 0)
        return place; // no lane of its direction here
    const float t = on.GetT(), offset = on.GetLaneOffset();
    const bool twoWay = behind.CountTrafficLanes(1 - side) > 0 && ahead.CountTrafficLanes(1 - side) > 0;
    for (int k = 0; k < std::max(nb, na); ++k) {
        const int b = std::min(k, nb - 1), a = std::min(k, na - 1);
        const int pairs[2][2] = {{behind.GetTrafficLaneFromInside(b, side), ahead.GetTrafficLaneFromInside(a, side)},
                                 {behind.GetTrafficLaneFromOutside(b, side), ahead.GetTrafficLaneFromOutside(a, side)}};
        for (const auto& pair : pairs) {
            const float from = WRoadNav::SignedLaneOffset(*s, dir, behind, pair[0]);
            const float to = WRoadNav::SignedLaneOffset(*s, dir, ahead, pair[1]);
            const float middle = from + (to - from) * t;
            if (std::fabs(middle - offset) < place.off) {
                place.off = std::fabs(middle - offset);
                if (twoWay)
                    place.ownSide = middle >= 0.0f ? offset : -offset;
            }
        }
    }
    return place;
}

// The road network's junctions as the lane check skips them: every node where three or more
// segments meet or two meet at a corner, and every road's end (a car that reaches it stops there
// and turns round), with the reach of the turns through it (the half width of its widest road and
// two lanes more: a car turning there cuts across the lanes).
struct WholeJunction {
    bVector3 at{0.0f, 0.0f, 0.0f};
    float reach = 0.0f;
};
inline std::vector<WholeJunction> WholeJunctions()
{
    std::vector<WholeJunction> junctions;
    for (int n = 0; n < WRoadNetwork::GetNodeCount(); ++n) {
        const RoadNode* node = WRoadNetwork::GetNode(n);
        if (node == nullptr || node->SegmentCount() < 1)
            continue;
        float half = 0.0f;
        bVector3 away[2];
        for (int k = 0; k < node->SegmentCount(); ++k) {
            const RoadSegment* s = WRoadNetwork::GetSegment(node->segments[k]);
            if (s == nullptr)
                continue;
            for (int end = 0; end < 2; ++end) {
                const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, end);
                for (int l = 0; l < p.Count(); ++l)
                    half = std::max(half, std::fabs(RoadLaneProfile::LaneOffset(p.lanes[l])) +
                                              0.5f * RoadLaneProfile::LaneWidth(p.lanes[l]));
            }
            if (k < 2) {
                // The segment's direction away from the node, by its other end.
                bVector3 other{0.0f, 0.0f, 0.0f};
                WRoadNetwork::GetSegmentPoint(*s, s->node[0] == node->index ? 1.0f : 0.0f, &other);
                const float dx = other.x - node->x, dz = other.z - node->z, l = std::sqrt(dx * dx + dz * dz);
                away[k] = l > 1e-3f ? bVector3{dx / l, 0.0f, dz / l} : bVector3{0.0f, 0.0f, 0.0f};
            }
        }
        const bool straight = node->SegmentCount() == 2 && away[0].x * away[1].x + away[0].z * away[1].z < -0.98f;
        if (!straight)
            junctions.push_back(WholeJunction{node->Position(), half + 7.0f});
    }
    return junctions;
}

// What the player's driver wants this frame: a point to drive at and a speed (0: stop).
struct WholeAim {
    bVector3 point{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
};

// A 64-bit FNV-1a hash over words.
struct WholeHash {
    uint64_t value = 14695981039346656037ull;
    void Word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            value ^= (w >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
    void Float(float f)
    {
        uint32_t w = 0;
        std::memcpy(&w, &f, sizeof w);
        Word(w);
    }
    void Vector(const bVector3& v) { Float(v.x), Float(v.y), Float(v.z); }
};

// The cop manager the benchmark plays (no real one runs there): pursuits may start and cops may
// deploy; an ended pursuit is recorded.
struct WholeBenchCopMgr final : ICopMgr {
    WholeBenchCopMgr() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~WholeBenchCopMgr() override { ICopMgr::SetInstance(previous); }
    WholeBenchCopMgr(const WholeBenchCopMgr&) = delete;
    WholeBenchCopMgr& operator=(const WholeBenchCopMgr&) = delete;
    bool CanDeployCops() override { return true; }
    bool CanStartPursuit() override { return true; }
    void OnPursuitEnded(IPursuit*) override { ++ended; }
    ICopMgr* previous;
    int ended = 0;
};

// The run's traffic records: one model, a car every half second, up to 20 at once, so the manager's
// budget of 20 cars is the limit.
inline const nrtools::DemoTrafficSet& WholeTrafficSet()
{
    static const nrtools::DemoTrafficSet set = {
        {{"default", {{nrtools::kDemoDefaultVehicle, 0.5f, 20}}}, {"highway", {{nrtools::kDemoDefaultVehicle, 0.5f, 20}}}},
        {},
        {{"default", 1, {}}},
    };
    return set;
}

// The world round the run: the city's blocks stop sight lines (as the pursuit city's world does);
// the loaded ground is the collision ground round the cars in the game's own vehicle (the
// player's, and the racers' when they race in it), where their wheels and their drivers' AI find
// it, and no ground lies under any other car (they stay off the loaded world, in simple physics);
// every car type has the record of a car of the demo's size.
class WholeWorld final : public WorldSimulation {
public:
    // How far round each grounded car the ground is found (its wheels lie well inside).
    static constexpr float kGroundRadius = 4.0f;
    // A search for the ground from higher than this (the helicopter's, from well over itself) is
    // answered anywhere: the street level, or a block's roof under the point.
    static constexpr float kSkyProbe = 100.0f;
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
    bool CastSegment(int, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        for (const aipursuitcity::CityBlock& b : blocks) {
            float t = 0.0f;
            if (!aipursuitcity::CityWorld::Crosses(b, from, to, &t))
                continue;
            if (hit != nullptr) {
                const bVector3 d = to - from;
                hit->kind = 1;
                hit->body = nullptr;
                hit->distance = t * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                hit->normal = bVector3{0.0f, 1.0f, 0.0f};
            }
            return true;
        }
        return false;
    }
    bool FindGround(const bVector3& point, float* height, bVector3* normal) override
    {
        if (point.y > kSkyProbe)
            return FlownGround(point, height, normal);
        return Loaded(point) && WorldSimulation::FindGround(point, height, normal);
    }
    bool FindGroundSurface(const bVector3& point, float* height, bVector3* normal, uint32_t* surfaceKey) override
    {
        return Loaded(point) && WorldSimulation::FindGroundSurface(point, height, normal, surfaceKey);
    }
    bool QueryRoadGroundHeight(const bVector3& position, float* height) override
    {
        return Loaded(position) && WorldSimulation::QueryRoadGroundHeight(position, height);
    }
    std::vector<aipursuitcity::CityBlock> blocks;
    std::vector<const PVehicle*> grounded; // the cars the ground is found round
    VehicleTypeRecord record{true, bVector3{0.9f, 0.6f, 2.2f}};

private:
    bool FlownGround(const bVector3& p, float* height, bVector3* normal) const
    {
        float h = 0.0f;
        for (const aipursuitcity::CityBlock& b : blocks)
            if (p.x >= b.minX && p.x <= b.maxX && p.z >= b.minZ && p.z <= b.maxZ)
                h = std::max(h, b.height);
        *height = h;
        if (normal != nullptr)
            *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    bool Loaded(const bVector3& p) const
    {
        for (const PVehicle* car : grounded) {
            const bVector3 at = car->GetPosition();
            const float dx = p.x - at.x, dz = p.z - at.z;
            if (dx * dx + dz * dz < kGroundRadius * kGroundRadius)
                return true;
        }
        return false;
    }
};

class WholeRun;
inline WholeRun*& WholeRunCurrent()
{
    static WholeRun* run = nullptr;
    return run;
}

// ---- the run ----

class WholeRun {
public:
    // The pursuit's stage as the driver plays it.
    enum class Chase { kNone, kApproach, kPass, kStop, kFlee, kPark };

    // The demo's records with the run's traffic records.
    explicit WholeRun(uint32_t seed, const nrtools::DemoTrafficSet* traffic = &WholeTrafficSet())
        : gameplaySeam(&gameplay), dataSeam(&data), onlineSeam(&online), cameraSeam(&camera), speechSeam(&speech),
          renderSeam(&zones), worldSeam(&world), audioSeam(&sound), carTypesSeam(&carTypes)
    {
        WholeRunCurrent() = this;
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        FE::FEPlayerPostPursuit::Delete();
        // The seed goes through the journal: a replay starts from the captured one.
        seed = Joylog::Channel(seed, 32, Joylog::JOYLOG_CHANNEL_RANDOM);
        startSeed = seed;
        const nrtools::DemoPursuitSpec spec = policeroad::PoliceRoadSpec();
        const std::vector<nrtools::DemoRoadBlockCollection> layouts = policeroad::RoadBlockLayouts();
        nrtools::DemoAttributesOptions options;
        options.pursuit = &spec;
        options.roadBlocks = &layouts;
        options.traffic = traffic;
        pack = nrtools::WriteDemoAttributesPack(options);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        // The survey asks for ground under a spawn point: a flat ground under the whole city.
        WorldCollision::Shutdown();
        groundReady = InitPhysicsSystem();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        WWorld::ResetForTest();
        WWorld::Create();
        ground = std::make_unique<world_test::AlignedBytes>(world_test::CollisionPack(
            1, {world_test::At(0, 0, 0, 0)},
            {{0, world_test::MeshPackfile(world_test::FlatSquare(-1000.0f, -1000.0f, 1500.0f, 1500.0f, 0.0f))}}));
        groundReady = groundReady && WCollisionAssets::LoadPack(ground->Chunk());
        city = std::make_unique<aitest::SmallCityScope>();
        props = std::make_unique<policeroad::RoadPropModels>();
        simtest::StartSimulation();
        Sim::GetRandom().seed = seed;
        bSetRandomSeed(seed);
        AIVehicle::ResetThinkOffsets();
        pathFinder = PathFinder::Create() != nullptr;
        world.blocks = {{10.0f, 10.0f, 140.0f, 190.0f, 20.0f}, {160.0f, 10.0f, 290.0f, 190.0f, 20.0f}};
        gameplay.game = &status;
        gameplay.race = &raceStatus;
        gameplay.career = 3.0f;
        camera.at = kWholeMiddle;
        centre.bodyMatrix.v3 = bVector4{kWholeMiddle.x, kWholeMiddle.y, kWholeMiddle.z, 1.0f};
        zones.AddZone(AITrafficKeys::kZoneTrafficPattern, bStringHash("default"), -50.0f, 350.0f, -50.0f, 250.0f);
        zones.AddZone(AITrafficKeys::kZoneHighway, bStringHash("highway"), -250.0f, 650.0f, -120.0f, -80.0f);
        input.Reset(); // no devices: the driver's actions or the journal's reach the queue
        input.SetEnabled(true);
        Joylog::SetConsistencySource(&WholeRun::Consistency);
    }
    ~WholeRun()
    {
        Joylog::SetConsistencySource(nullptr);
        input.Reset();
        TakeDownBenchPursuit();
        if (copManager != nullptr) {
            copManager->Flush(0x1);
            copManager->Release();
        }
        if (trafficManager != nullptr) {
            trafficManager->Flush(0x8);
            trafficManager->Release();
        }
        if (gps != nullptr)
            gps->Release();
        Sim::Tick(SimFrameRecord{}); // released activities are deleted
        Sim::Activity::Garbage().Flush();
        Props::ResetPropsForTest();
        Sim::Model::Garbage().Flush();
        if (entity != nullptr)
            entity->Release();
        Sim::Entity::Garbage().Flush();
        human = nullptr;
        world.grounded.clear();
        delete playerCar; // with its behaviours, the human driver AI among them
        playerCar = nullptr;
        for (WholeRacer& r : racers) {
            if (r.vehicle != nullptr)
                delete r.vehicle; // with its behaviours, the racer AI among them
            else
                r.car->vehicle.ai = nullptr, delete r.ai;
        }
        racers.clear();
        factory.Clear();
        PhysicsObject::Garbage().DestroyAll();
        if (pathFinder)
            PathFinder::Destroy();
        simtest::StopSimulation();
        props.reset();
        if (WRoadNetwork::IsValid())
            WRoadNetwork::ResetRaceRoute();
        city.reset();
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        FE::FEPlayerPostPursuit::Delete();
        inbox.reset();
        if (loaded)
            attribtest::UnloadDbVault();
        WholeRunCurrent() = nullptr;
    }
    WholeRun(const WholeRun&) = delete;
    WholeRun& operator=(const WholeRun&) = delete;

    bool Ready() const { return events.ok && loaded && groundReady && props->loaded && pathFinder; }

    // ---- building the run ----

    // The player's car at `at` facing `heading` (dropped from 1 m onto the ground), the demo player
    // car as the game makes it for a human driver: the vehicle's own AI is the human driver AI, on
    // controller port 0.
    bool AddPlayer(const bVector3& at, const bVector3& heading)
    {
        const VehicleParams params(&requester, IVehicle::kDriverHuman, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar),
                                   bVector3{at.x, at.y + 1.0f, at.z}, heading, static_cast<const RideInfo*>(nullptr), 0);
        playerCar = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        if (playerCar == nullptr)
            return false;
        world.grounded.push_back(playerCar);
        playerCar->Activate();
        // A human driver's own behaviours: the rigid body, the full chassis, the racing engine and
        // the human driver AI; in full physics.
        const BehaviorMechanics& m = GetBehaviorMechanics();
        if (dynamic_cast<RBVehicle*>(playerCar->FindBehavior(m.rigidBody)) == nullptr ||
            dynamic_cast<ChassisHuman*>(playerCar->FindBehavior(m.suspension)) == nullptr ||
            dynamic_cast<EngineRacer*>(playerCar->FindBehavior(m.engine)) == nullptr)
            return false;
        Behavior* behavior = playerCar->FindBehavior(m.ai);
        human = behavior != nullptr ? dynamic_cast<AIVehicleHuman*>(behavior) : nullptr;
        if (human == nullptr || playerCar->GetActivationState() != 1)
            return false;
        if (FindOn<IPerpetrator>(PlayerTable()) == nullptr)
            perp = std::make_unique<WholePerp>(PlayerTable());
        AITarget::RegisterTargetable(playerCar);
        lastPlayerAt = playerCar->GetPosition();
        entity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
        if (entity == nullptr || !entity->AttachSimable(static_cast<UCOM::IUnknown*>(static_cast<ISimable*>(playerCar))))
            return false;
        IPlayer* p = dynamic_cast<IPlayer*>(entity);
        if (p == nullptr)
            return false;
        p->SetPlayerIndex(0);
        p->SetControllerPort(0, true);
        human->ProcessInput(); // binds the queue to the port
        return human->GetActionQueue() != nullptr && human->GetActionQueue()->Port() == 0;
    }
    AITrafficManager* MakeTraffic()
    {
        trafficManager = dynamic_cast<AITrafficManager*>(
            Sim::CreateActivity(UCrc32::HashString(AITrafficManager::kClassName), Sim::Param{}));
        return trafficManager;
    }
    AIGps* MakeGps()
    {
        gps = dynamic_cast<AIGps*>(Sim::CreateActivity(UCrc32::HashString(AIGps::kClassName), Sim::Param{}));
        return gps;
    }
    AICopManager* MakeCops()
    {
        copManager = dynamic_cast<AICopManager*>(Sim::CreateActivity(UCrc32::HashString(AICopManager::kClassName), Sim::Param{}));
        return copManager;
    }
    // Two racers on the grid eastbound on A-B, racing the race's route (the loop A-B-...-H, or
    // A-B-J-F-G-H turning at B and F) to the finish on G-H in its southbound lane; the race runs as
    // an event (event mode 1) until both have finished. The route is marked on the road network as
    // the race status marks it (route flags from the path, the junction links, the race-route
    // flag); the segments it marked are kept.
    bool StartRace(WholeRace kind = WholeRace::kLoopOffWorld)
    {
        const nrtools::DemoSmallCityIds& ids = city->ids;
        const bool turning = kind == WholeRace::kTurningInTheVehicle;
        routePath = turning ? aitest::TurningRoutePath(ids) : aitest::LoopRoutePath(ids);
        WRoadNetwork::ResetRaceRoute();
        WRoadNetwork::MarkRouteFromPath(routePath);
        WRoadNetwork::MarkRouteJunctionLinks();
        WRoadNetwork::SetRaceRouteFlag(true);
        routeMarked.clear();
        for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s)
            if (WRoadNetwork::GetSegment(s)->Has(kSegOnRoute))
                routeMarked.push_back(s);
        routeRoads = std::make_unique<aitest::RouteRoads>(routePath);
        routeCorners = routeRoads->Corners();
        finish = bVector3{-ids.streetLane, 0.0f, 130.0f};
        raceStatus.raceType = 0; // point to point
        status.eventMode = 1;
        const float starts[2] = {20.0f, 50.0f};
        for (float x : starts) {
            WholeRacer r;
            UCOM::Object* table = nullptr;
            if (turning) {
                // The demo player car for a racer's driver class: its own AI is the racer AI.
                const VehicleParams params(&requester, IVehicle::kDriverRacer, 0,
                                           Attrib::StringToKey(nrtools::kDemoPlayerCar), bVector3{x, 1.0f, -ids.streetLane},
                                           bVector3{1.0f, 0.0f, 0.0f}, static_cast<const RideInfo*>(nullptr), 0);
                r.vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
                if (r.vehicle == nullptr)
                    return false;
                Behavior* behavior = r.vehicle->FindBehavior(GetBehaviorMechanics().ai);
                r.ai = behavior != nullptr && behavior->GetImplementation() == UCrc32::HashString("AIVehicleRacecar")
                           ? dynamic_cast<AIVehicle*>(behavior)
                           : nullptr;
                table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(r.vehicle));
                world.grounded.push_back(r.vehicle);
            } else {
                r.car = new airacecity_support::OffWorldRacerCar(kWholeDt);
                r.car->body.position = bVector3{x, 0.7f, -ids.streetLane};
                r.ai = airacecity_support::MakeRacerAI("AIVehicleRacecar", r.car);
                table = r.car->Table();
            }
            if (r.ai == nullptr) {
                if (r.vehicle != nullptr)
                    world.grounded.pop_back(), delete r.vehicle;
                return false;
            }
            r.racer = FindOn<IRacer>(table);
            r.info = std::make_unique<WholeRacerInfo>(int(raceStatus.racers.size()));
            raceStatus.racers.push_back({r.Simable(), r.info.get()});
            if (IPerpetrator* perp = FindOn<IPerpetrator>(table))
                perp->SetRacerInfo(r.info.get());
            r.last = r.start = r.Position();
            racers.push_back(std::move(r));
            if (racers.back().racer == nullptr)
                return false;
        }
        for (WholeRacer& r : racers) {
            RacerResetRecord record;
            record.position = r.last;
            record.direction = bVector3{1.0f, 0.0f, 0.0f};
            record.speed = 0.0f;
            record.heat = 1.0f;
            record.flags = RacerResetRecord::kRepair;
            r.racer->PlaceRacer(record);
        }
        for (WholeRacer& r : racers)
            r.racer->StartRace(0);
        for (WholeRacer& r : racers) {
            r.ai->GetTarget()->SetTargetPosition(finish);
            r.last = r.Position();
        }
        return true;
    }
    // The event ends once every racer has finished: free roaming again.
    void EndRaceIfDone()
    {
        if (status.eventMode == 0 || racers.empty())
            return;
        for (const WholeRacer& r : racers)
            if (r.finishTick < 0)
                return;
        status.eventMode = 0;
        raceStatus.raceType = -1;
        WRoadNetwork::ResetRaceRoute();
        raceEndTick = ticks;
    }

    // The benchmark's pursuit, played without the cop manager: `count` police cars of the real AI
    // placed in the lanes of the loop behind the player, put at once into one pursuit of the player
    // that the activity factory makes.
    bool StartBenchPursuit(int count)
    {
        benchCops = std::make_unique<WholeBenchCopMgr>();
        const float lane = city->ids.streetLane;
        for (int i = 0; i < count; ++i) {
            factory.cops.push_back(std::make_unique<policeroadreal::RealCop>(Attrib::StringToKey("cop_car_mid_05"), kWholeDt));
            policeroadreal::RealCop& cop = *factory.cops.back();
            if (cop.ai == nullptr)
                return false;
            cop.vehicle.active = true;
            cop.vehicle.state = 3;
            cop.body.position = i < 4 ? bVector3{-lane, aipursuitcity::kCityHalfHeight, 150.0f - 15.0f * float(i)}
                                      : bVector3{300.0f + lane, aipursuitcity::kCityHalfHeight, 20.0f + 15.0f * float(i - 4)};
            cop.body.forward = i < 4 ? bVector3{0.0f, 0.0f, -1.0f} : bVector3{0.0f, 0.0f, 1.0f};
        }
        benchPursuit = dynamic_cast<AIPursuit*>(Sim::CreateActivity(UCrc32::HashString(AIPursuit::kClassName), Sim::Param{}));
        if (benchPursuit == nullptr)
            return false;
        benchPursuit->Attach(static_cast<IAttachable*>(playerCar));
        human->SetPursuit(benchPursuit);
        int added = 0;
        for (const auto& cop : factory.cops)
            added += benchPursuit->AddCop(&cop->vehicle) ? 1 : 0;
        return added == count;
    }
    void TakeDownBenchPursuit()
    {
        if (benchPursuit == nullptr)
            return;
        for (const auto& cop : factory.cops)
            if (cop->ai != nullptr && cop->ai->GetPursuit() == static_cast<IPursuit*>(benchPursuit)) {
                cop->ai->SetPursuit(nullptr);
                benchPursuit->Detach(&cop->vehicle);
            }
        if (human != nullptr && human->GetPursuit() == static_cast<IPursuit*>(benchPursuit))
            human->SetPursuit(nullptr);
        benchPursuit->Detach(static_cast<IAttachable*>(playerCar));
        benchPursuit->Release();
        benchPursuit = nullptr;
    }

    // ---- the frame ----

    // One frame of one simulation tick, through the journal.
    void Frame()
    {
        bool replayed = false;
        wasReplaying = wasReplaying || Joylog::IsReplaying();
        // Live, a frame runs one tick, or two now and then (a slow frame), as the seed falls.
        const uint32_t live = (seed + uint32_t(frames)) % 7 == 0 ? 2 : 1;
        uint32_t count = Joylog::FrameTicks(live, uint32_t(frames), &replayed);
        if (!replayed)
            count = live;
        count = std::clamp<uint32_t>(count, 1, 8);
        // The driver's actions while live or captured; the journal's while replayed.
        if (!Joylog::IsReplaying())
            Drive();
        input.Service();
        for (uint32_t t = 0; t < count; ++t) {
            // The frame's tasks (the guidance's) run on its first tick with the last frame's time.
            SimFrameRecord record;
            record.tick = int32_t(t);
            record.tickCount = int32_t(count);
            record.lastSimTime = lastFrameSeconds;
            Tick(record);
        }
        lastFrameSeconds = float(count) * kWholeDt;
        Joylog::CheckFrame(uint32_t(frames));
        if (replayEndFrame < 0 && wasReplaying && !Joylog::IsReplaying())
            replayEndFrame = frames;
        ++frames;
    }

    // One simulation tick: the factory's deliveries, the simulation (the managers, the survey, the
    // guidance, the human driver's input, every AI's think), the events, the physics step (the
    // player's vehicle), the other cars' steps.
    void Tick(const SimFrameRecord& record)
    {
        factory.Update();
        const float before = Sim::GetTime();
        Sim::Tick(record);
        const float dt = std::max(Sim::GetTime() - before, 0.0f);
        aitest::Events::Drain();
        AIAvoidableManager::UpdateAvoidance(dt);
        // The physics step: the player's vehicle drives by its controls.
        RunPhysicsTask(dt);
        SamplePlayer();
        for (const auto& car : factory.traffic)
            if (car->ai != nullptr && factory.IsOnLoan(&car->vehicle) && car->vehicle.active)
                car->ai->OnTaskSimulate(dt);
        for (const auto& car : factory.cops)
            if (car->ai != nullptr && !factory.WasReturned(&car->vehicle) && car->vehicle.active)
                car->ai->OnTaskSimulate(dt);
        for (WholeRacer& r : racers)
            if (r.car != nullptr)
                r.ai->OnTaskSimulate(dt); // a vehicle's own AI ran in the simulation's tick
        aitest::Events::Drain();
        Helicopter(dt);
        Observe(dt);
        ++ticks;
    }

    // ---- the player's car ----

    UCOM::Object* PlayerTable() const { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(playerCar)); }
    IRigidBody* PlayerBody() const { return playerCar != nullptr ? playerCar->GetRigidBody() : nullptr; }
    bVector3 PlayerPosition() const { return playerCar != nullptr ? playerCar->GetPosition() : bVector3{0.0f, 0.0f, 0.0f}; }
    // The car's facing in the ground plane.
    bVector3 PlayerForward() const
    {
        bVector3 f{0.0f, 0.0f, 1.0f};
        if (IRigidBody* body = PlayerBody())
            body->GetForwardVector(&f);
        const float l = std::sqrt(f.x * f.x + f.z * f.z);
        return l > 1e-6f ? bVector3{f.x / l, 0.0f, f.z / l} : bVector3{0.0f, 0.0f, 1.0f};
    }
    bVector3 PlayerVelocity() const
    {
        IRigidBody* body = PlayerBody();
        const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
        return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
    }
    int PlayerGear() const
    {
        ITransmission* t = nullptr;
        if (playerCar != nullptr)
            UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(playerCar)), &t);
        return t != nullptr ? t->GetGear() : -1;
    }
    // After the physics step: the car's speed along its facing and the ground it covered.
    void SamplePlayer()
    {
        if (playerCar == nullptr)
            return;
        const bVector3 p = playerCar->GetPosition(), v = PlayerVelocity(), f = PlayerForward();
        speed = v.x * f.x + v.z * f.z;
        travelled += RoadFlat(p, lastPlayerAt);
        lastPlayerAt = p;
    }

    // The driver: steers at the aim point and works the pedals for the aim's speed; an action is
    // queued only when its value changes (in steps of 1/8).
    void Drive()
    {
        if (human == nullptr || human->GetActionQueue() == nullptr)
            return;
        const WholeAim aim = Aim();
        const bVector3 p = PlayerPosition(), f = PlayerForward();
        const float dx = aim.point.x - p.x, dz = aim.point.z - p.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        float steer = 0.0f;
        float wanted = aim.speed;
        // How fast the car turns (radians a second, to the right): its facing's change over the
        // last frame.
        const float turned = std::asin(std::clamp(f.x * driveForward.z - f.z * driveForward.x, -1.0f, 1.0f));
        const float turnRate = lastFrameSeconds > 0.0f ? turned / lastFrameSeconds : 0.0f;
        driveForward = f;
        if (d > 1.0f && std::fabs(speed) > 0.1f) {
            const float right = (dx * f.z - dz * f.x) / d, ahead = (dx * f.x + dz * f.z) / d;
            float angle = std::atan2(right, ahead);
            // Fleeing across open ground the driver steers for the facing it will have half a
            // second on: the car keeps turning that long after the wheel turns back, and steering
            // for the facing it has now weaves ever wider about the line (slowed for a sharp turn
            // at every swing).
            if (chase == Chase::kFlee)
                angle -= 0.5f * turnRate;
            else if (chase == Chase::kNone && loopSteadying > 0.0f && !loop.empty() && (gps == nullptr || !gps->IsEngaged()))
                angle -= loopSteadying * turnRate;
            steer = std::clamp(angle * 2.5f, -1.0f, 1.0f);
            // A sharp turn is taken slowly.
            if (std::fabs(angle) > 0.35f)
                wanted = std::min(wanted, 12.0f);
        }
        float gas = 0.0f, brake = 0.0f;
        if (wanted <= 0.0f)
            brake = speed > 3.0f ? 1.0f : 0.0f; // then both pedals let go: the coasting brake stops it
        else if (speed < wanted - 0.5f)
            gas = std::clamp((wanted - speed) / 4.0f, 0.25f, 1.0f);
        else if (speed > wanted + 2.0f)
            brake = 0.5f;
        else
            gas = 0.25f;
        Push(GAMEACTION_STEERRIGHT, std::max(steer, 0.0f), sentRight);
        Push(GAMEACTION_STEERLEFT, std::max(-steer, 0.0f), sentLeft);
        Push(GAMEACTION_GAS, gas, sentGas);
        Push(GAMEACTION_BRAKE, brake, sentBrake);
    }
    void Push(ActionID action, float value, float& sent)
    {
        const float q = std::round(value * 8.0f) / 8.0f;
        if (q == sent)
            return;
        sent = q;
        ActionQueue* queue = human->GetActionQueue();
        if (queue->QueueAction(QueuedAction{action, queue->Port(), q}))
            ++actionsQueued;
    }

    // Where the driver goes: along the guidance while it leads, to the destination's stop; in the
    // chase to the patrol car, past it, then stopping (arrest) or fleeing and parking (escape).
    WholeAim Aim()
    {
        const bVector3 p = PlayerPosition(), f = PlayerForward();
        switch (chase) {
        case Chase::kApproach:
            if (patrol != nullptr) {
                if (RoadFlat(p, patrol->body.position) < 20.0f) {
                    chase = Chase::kPass;
                    passPoint = p + f * 200.0f;
                }
                return WholeAim{patrol->body.position, 33.0f};
            }
            return WholeAim{p + f * 50.0f, 0.0f};
        case Chase::kPass:
            return WholeAim{passPoint, 33.0f};
        case Chase::kStop:
            return WholeAim{p + f * 50.0f, 0.0f};
        case Chase::kFlee:
            return WholeAim{fleePoint, 62.0f};
        case Chase::kPark:
            return WholeAim{p + f * 50.0f, 0.0f};
        case Chase::kNone:
            break;
        }
        if (gps != nullptr && gps->IsEngaged())
            return WholeAim{gps->GetLookAheadPoint(), 14.0f};
        if (!loop.empty()) {
            if (RoadFlat(p, loop[loopNext]) < 12.0f)
                loopNext = (loopNext + 1) % loop.size();
            // Each point of the loop is a square corner: with a corner speed set, the car (which
            // brakes at about 4 m/s² on half the brake) comes to it at that speed and takes it so.
            float wanted = loopSpeed;
            if (cornerSpeed > 0.0f) {
                const float toCorner = std::max(RoadFlat(p, loop[loopNext]) - 12.0f, 0.0f);
                wanted = std::min(wanted, std::sqrt(cornerSpeed * cornerSpeed + 2.0f * 4.0f * toCorner));
            }
            return WholeAim{loop[loopNext], wanted};
        }
        return WholeAim{p + f * 50.0f, 0.0f};
    }

    // ---- the helicopter and what the run saw ----

    // The helicopter's flight over the simulation's step (its AI's drive, its flight model's
    // force, its body's move), its own sight of the player, and a sample a second of its pursuit.
    void Helicopter(float dt)
    {
        for (const auto& owned : factory.helis) {
            policeroadreal::RealHeli& heli = *owned;
            heli.sees = false;
            if (!heli.vehicle.active || factory.WasReturned(&heli.vehicle))
                continue;
            heli.Fly(dt);
            if (heli.ai == nullptr || playerCar == nullptr)
                continue;
            AITarget look(static_cast<ISimable*>(&heli));
            look.SetTarget(playerCar);
            heli.sees = look.IsValid() && heli.ai->CanSeeTarget(look);
            if (heli.ai->GetPursuit() == nullptr)
                continue;
            if (heliJoinTick < 0)
                heliJoinTick = ticks;
            if ((ticks - heliJoinTick) % 60 == 0)
                heliFlight.push_back(policeroadreal::SampleHeli(heli, PlayerPosition(), ticks));
        }
    }
    // A racer's tick in its race before the finish: in full physics or not; on the road of its
    // route (its middle within the road's half width and a metre of a segment of the route, near a
    // square corner of the route the corner allowance more; a junction link is the road through
    // its junction), the route's roads reached one after another; never crawling for long once it
    // has raced. The first tick a racer fails is kept.
    void CheckRacer(WholeRacer& r, const bVector3& at, float moved, float dt)
    {
        ++r.raceTicks;
        r.fullPhysicsTicks += r.vehicle != nullptr && r.vehicle->GetActivationState() == 1 ? 1 : 0;
        r.fastest = std::max(r.fastest, dt > 0.0f ? moved / dt : 0.0f);
        r.crawlTicks = r.fastest > 10.0f && moved < 1.0f * dt ? r.crawlTicks + 1 : 0;
        r.longestCrawl = std::max(r.longestCrawl, r.crawlTicks);
        if (routeRoads == nullptr)
            return;
        float tolerance = kWholeRouteTolerance;
        for (const bVector3& corner : routeCorners)
            if (RoadFlat(at, corner) < kWholeRouteCornerReach)
                tolerance += kWholeRouteCornerAllowance;
        const aitest::RouteRoads::Spot spot = routeRoads->Locate(at, tolerance);
        ++racerRoadChecks;
        if (spot.road >= 0) {
            if (r.roads.empty() || r.roads.back() != spot.road)
                r.roads.push_back(spot.road);
            return;
        }
        if (!racerOffRoad.empty())
            return;
        char text[200];
        std::snprintf(text, sizeof text, "tick %d: racer %d at (%.1f, %.1f), %.1f m outside its route's road", ticks,
                      r.info != nullptr ? r.info->index : -1, double(at.x), double(at.z), double(spot.outside));
        racerOffRoad = text;
    }
    void Observe(float dt)
    {
        const bVector3 p = PlayerPosition();
        // Traffic: the cars' out-of-view time, and the farthest one car drove with its traffic action.
        for (const auto& car : factory.traffic) {
            const bool seen = trafficcity::TrafficCityFlat(car->body.position, p) < trafficcity::kTrafficCitySight;
            car->vehicle.hidden = seen ? 0.0f : car->vehicle.hidden + dt;
        }
        if (trafficManager != nullptr) {
            const AITrafficManager::Fields& t = trafficManager->Data();
            maxTraffic = std::max(maxTraffic, t.vehicles.size());
            // Full as the manager counts it: its cars and queued orders take its whole budget (the
            // full budget while the player drives at speed, the slow one while he crawls), so it
            // places no more.
            if (trafficFullTick < 0 && !t.vehicles.empty() &&
                int64_t(t.vehicles.size() + t.requests.size()) >= int64_t(t.spawnBudget))
                trafficFullTick = ticks;
        }
        // Every half second, every traffic car driving with its traffic action (2 m/s or more over
        // the half second): on a road heading along it, in a lane of its direction (within 2.5 m of
        // its middle). Skipped are the checks where the car may leave its lane:
        // a lane change (state 3), a drive round a standing obstacle (state 8) or a steer round an
        // obstacle in its lane (its navigator's corridor narrowed beside the obstacle), each until
        // the car is back in a lane, and a turn through a junction or at a road's end (within its
        // reach).
        // The farthest one car drove in a lane since it was lent.
        if (ticks % 30 == 0)
            for (const auto& car : factory.traffic) {
                WholeLaneDrive& drive = laneDrives[car.get()];
                const AIActionTraffic* action = car->Action();
                if (!factory.IsOnLoan(&car->vehicle) || !car->vehicle.active || action == nullptr) {
                    drive = WholeLaneDrive{};
                    continue;
                }
                const bVector3 at = car->body.position;
                const float moved = drive.seen ? RoadFlat(at, drive.last) : 0.0f;
                const bool wasSeen = drive.seen;
                drive.metres += moved;
                drive.seen = true;
                drive.last = at;
                if (!wasSeen || moved < 2.0f * 0.5f)
                    continue;
                const WholeLanePlace place = WholeLaneOf(at, car->body.forward);
                const bool in = place.onRoad && place.heading > 0.7f && place.off < kWholeLaneReach &&
                                place.ownSide > kWholeOwnSide;
                const int state = action->GetState();
                const WRoadNav* nav = car->ai->GetDriveToNav();
                if (state == 3 || state == 8 || (nav != nullptr && nav->IsObstacleCorner()))
                    drive.manoeuvre = true;
                else if (in)
                    drive.manoeuvre = false;
                bool junction = false;
                if (junctions.empty())
                    junctions = WholeJunctions();
                for (const WholeJunction& j : junctions)
                    junction = junction || RoadFlat(at, j.at) < j.reach;
                if (drive.manoeuvre || junction) {
                    ++laneSkips;
                    continue;
                }
                ++laneChecks;
                inLane += in ? 1 : 0;
                if (!in && outOfLane.empty()) {
                    char text[240];
                    std::snprintf(text, sizeof text,
                                  "tick %d: a car at (%.1f, %.1f) heading (%.2f, %.2f), state %d, %.1f m from a lane of "
                                  "its direction on segment %d (heading dot %.2f, %.1f m its side of the middle)",
                                  ticks, double(at.x), double(at.z), double(car->body.forward.x),
                                  double(car->body.forward.z), state, double(place.off), place.segment,
                                  double(place.heading), double(place.ownSide));
                    outOfLane = text;
                }
                longestTrafficDrive = std::max(longestTrafficDrive, drive.metres);
            }
        // Racers: distance, the road check and the finish.
        for (WholeRacer& r : racers) {
            const bVector3 at = r.Position();
            const float moved = RoadFlat(at, r.last);
            if (r.finishTick < 0 && !lapRacers)
                CheckRacer(r, at, moved, dt);
            r.travelled += moved;
            r.raceMetres += moved;
            r.last = at;
            if (r.finishTick < 0 && r.raceMetres > 300.0f && RoadFlat(at, finish) < 5.0f)
                r.finishTick = ticks;
            if (lapRacers && r.finishTick >= 0) {
                // Another race: back to its place on the grid (the racer's placing puts a vehicle
                // there; a car off the world is put there here).
                if (r.car != nullptr) {
                    r.car->body.position = r.start;
                    r.car->body.forward = bVector3{1.0f, 0.0f, 0.0f};
                    r.car->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
                }
                r.raceMetres = 0.0f;
                RacerResetRecord record;
                record.position = r.start;
                record.direction = bVector3{1.0f, 0.0f, 0.0f};
                record.flags = RacerResetRecord::kRepair;
                r.racer->PlaceRacer(record);
                r.racer->StartRace(0);
                r.ai->GetTarget()->SetTargetPosition(finish);
                r.last = r.Position();
                r.finishTick = -1;
                ++racesRun;
            }
        }
        EndRaceIfDone();
        // Guidance.
        if (gps != nullptr) {
            if (gps->GetState() == AIGps::kOnRoute)
                gpsOnRouteTicks++;
            if (gpsEngagedOnce && !gps->IsEngaged() && gpsEndTick < 0)
                gpsEndTick = ticks, gpsEndAt = p;
        }
        // The pursuit.
        if (copManager == nullptr)
            return;
        const AICopManager::Fields& f = copManager->Data();
        maxCops = std::max(maxCops, copManager->CopsInUse());
        int helis = 0;
        for (IVehicle* v : f.cops)
            helis += v->GetVehicleClass() == UCrc32::HashString("CHOPPER") ? 1 : 0;
        maxHelis = std::max(maxHelis, helis);
        if (patrol == nullptr)
            for (const auto& c : factory.cops)
                if (c->vehicle.active && c->Goal() == UCrc32::HashString("AIGoalPatrol"))
                    patrol = c.get();
        if (f.pursuits.empty())
            return;
        const AIPursuit* pursuit = f.pursuits.front();
        const AIPursuit::Fields& pf = pursuit->Data();
        if (pursuitTick < 0)
            pursuitTick = ticks;
        lastPursuitState = int(pf.state);
        maxPursuers = std::max(maxPursuers, pf.pursuers.size());
        helisJoined = std::max(helisJoined, int(pf.helisJoined));
        if (cooldownTick < 0 && pf.state == IPursuit::Cooldown)
            cooldownTick = ticks;
        if (bustedTick < 0 && pf.state == IPursuit::Busted)
            bustedTick = ticks;
        if (escapedTick < 0 && pf.state == IPursuit::Escaped)
            escapedTick = ticks;
    }

    // ---- the state hash ----

    // Every vehicle's place, velocity and AI state, the pursuit's and the guidance's state.
    uint64_t StateHash() const
    {
        WholeHash h;
        h.Word(uint32_t(ticks));
        h.Word(Sim::GetRandom().seed);
        h.Word(bGetRandomSeed());
        if (playerCar != nullptr) {
            h.Vector(PlayerPosition());
            h.Vector(PlayerVelocity());
            h.Word(uint32_t(PlayerGear()));
            h.Float(human->GetControlGas()), h.Float(human->GetControlBrake()), h.Float(human->GetControlSteering());
        }
        for (const auto& c : factory.traffic) {
            h.Vector(c->body.position);
            h.Vector(c->body.velocity);
            h.Word(factory.IsOnLoan(&c->vehicle) ? 1u : 0u);
            const AIActionTraffic* a = c->Action();
            h.Word(uint32_t(a != nullptr ? a->GetState() : -1));
        }
        for (const auto& c : factory.cops) {
            h.Vector(c->body.position);
            h.Vector(c->body.velocity);
            h.Word(c->Goal());
            h.Word(c->ai != nullptr && c->ai->GetPursuit() != nullptr ? 1u : 0u);
        }
        for (const auto& c : factory.helis) {
            h.Vector(c->body.position);
            h.Word(c->vehicle.active ? 1u : 0u);
        }
        for (const WholeRacer& r : racers) {
            h.Vector(r.Position());
            h.Vector(r.Velocity());
            uint32_t goal = 0;
            r.ai->GetGoalKey(&goal);
            h.Word(goal);
        }
        if (copManager != nullptr) {
            const AICopManager::Fields& f = copManager->Data();
            h.Word(uint32_t(f.cops.size()));
            for (const AIPursuit* pursuit : f.pursuits) {
                const AIPursuit::Fields& pf = pursuit->Data();
                h.Word(uint32_t(pf.state));
                h.Float(pf.meter.bustTime);
                h.Float(pf.unseenTime);
                h.Word(uint32_t(pf.pursuers.size()));
            }
        }
        if (gps != nullptr) {
            h.Word(uint32_t(gps->GetState()));
            h.Vector(gps->GetLookAheadPoint());
            h.Word(uint32_t(gps->GetRetryCount()));
        }
        h.Word(uint32_t(bustedTick)), h.Word(uint32_t(escapedTick)), h.Word(uint32_t(gpsEndTick));
        return h.value;
    }

    // The per-frame check's values: the random state and the low 16 bits of every word of every
    // car's position summed.
    static Joylog::Consistency Consistency()
    {
        Joylog::Consistency c;
        c.value = bGetRandomSeed();
        const WholeRun* run = WholeRunCurrent();
        if (run == nullptr)
            return c;
        auto add = [&](const bVector3& v) {
            const float words[3] = {v.x, v.y, v.z};
            for (float w : words) {
                uint32_t bits = 0;
                std::memcpy(&bits, &w, sizeof bits);
                c.vehicleSum += bits & 0xFFFFu;
            }
        };
        if (run->playerCar != nullptr)
            add(run->PlayerPosition());
        for (const auto& car : run->factory.traffic)
            add(car->body.position);
        for (const auto& car : run->factory.cops)
            add(car->body.position);
        for (const WholeRacer& r : run->racers)
            add(r.Position());
        return c;
    }

    // The nearest the helicopter came to the player in its pursuit's samples (far when none).
    float HeliClosest() const
    {
        float closest = 1e9f;
        for (const policeroadreal::HeliSample& sample : heliFlight)
            closest = std::min(closest, sample.distance);
        return closest;
    }
    AIPursuit* Pursuit() const
    {
        return copManager != nullptr && !copManager->Data().pursuits.empty() ? copManager->Data().pursuits.front() : nullptr;
    }
    std::string Describe() const
    {
        char text[800];
        const bVector3 p = PlayerPosition();
        const bVector3 r0 = racers.size() > 0 ? racers[0].Position() : bVector3{0.0f, 0.0f, 0.0f};
        const bVector3 r1 = racers.size() > 1 ? racers[1].Position() : bVector3{0.0f, 0.0f, 0.0f};
        std::snprintf(text, sizeof text,
                      "tick %d; player at (%.1f, %.1f) %.1f m/s gear %d, %d action(s); traffic %zu held (most %zu); "
                      "gps state %d; racers at (%.1f, %.1f) and (%.1f, %.1f) finished at %d/%d; cops %d, "
                      "pursuit tick %d state %d, pursuers %zu, "
                      "busted %d, escaped %d, cooldown %d, chase %d; %zu helicopter(s) made, %d joined, %d lane check(s), %d in lane, %d skipped",
                      ticks, double(p.x), double(p.z), double(speed), PlayerGear(),
                      actionsQueued, trafficManager != nullptr ? trafficManager->Data().vehicles.size() : size_t(0),
                      maxTraffic, gps != nullptr ? gps->GetState() : -1, double(r0.x), double(r0.z), double(r1.x),
                      double(r1.z), racers.size() > 0 ? racers[0].finishTick : -2,
                      racers.size() > 1 ? racers[1].finishTick : -2, maxCops, pursuitTick, lastPursuitState, maxPursuers,
                      bustedTick, escapedTick, cooldownTick, int(chase), factory.helis.size(), helisJoined, laneChecks,
                      inLane, laneSkips);
        return text;
    }

    // ---- the parts ----

    aitest::Events events;
    std::unique_ptr<cmtest::CopInbox> inbox = std::make_unique<cmtest::CopInbox>();
    WholeGameStatus status;
    ai_standins::RecordingRaceStatus raceStatus;
    cmtest::CopGameplay gameplay;
    policeroad::RoadData data;
    policeroad::RoadOnline online;
    policeroad::RoadCamera camera;
    policeroad::RoadSpeech speech;
    tmtest::TrafficWorld zones;
    WholeWorld world;
    ScopedSeam<IGameplay> gameplaySeam;
    ScopedSeam<IData> dataSeam;
    ScopedSeam<IOnline> onlineSeam;
    ScopedSeam<ICameras> cameraSeam;
    ScopedSeam<ISpeech> speechSeam;
    ScopedSeam<IRenderWorld> renderSeam;
    ScopedSeam<IWorld> worldSeam;
    ai_standins::RecordingTrafficCenter centre;
    WholeFactory factory;
    InputPortTable& input = GetInputPortTable();
    std::vector<uint8_t> pack;
    bool loaded = false, groundReady = false, pathFinder = false;
    std::unique_ptr<world_test::AlignedBytes> ground;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::unique_ptr<policeroad::RoadPropModels> props;
    uint32_t seed = 0, startSeed = 0;

    UCOM::Object requesterObject;
    WholeCarRequester requester{&requesterObject};
    WholeSound sound;
    WholeCarTypes carTypes;
    ScopedSeam<IAudio> audioSeam;
    ScopedSeam<ICarRender> carTypesSeam;
    PVehicle* playerCar = nullptr;
    AIVehicleHuman* human = nullptr; // the vehicle's own
    std::unique_ptr<WholePerp> perp;
    bVector3 lastPlayerAt{0.0f, 0.0f, 0.0f};
    bVector3 driveForward{0.0f, 0.0f, 1.0f}; // the car's facing at the driver's last look
    Sim::IEntity* entity = nullptr;
    float speed = 0.0f, travelled = 0.0f;
    float sentRight = 0.0f, sentLeft = 0.0f, sentGas = 0.0f, sentBrake = 0.0f;
    int actionsQueued = 0;

    AITrafficManager* trafficManager = nullptr;
    AIGps* gps = nullptr;
    AICopManager* copManager = nullptr;
    std::vector<WholeRacer> racers;
    std::vector<int> routePath;  // the race route's segments, in its order
    std::vector<int> routeMarked; // every segment marked on the route at the start, in id order
    std::unique_ptr<aitest::RouteRoads> routeRoads;
    std::vector<bVector3> routeCorners;
    int racerRoadChecks = 0;
    std::string racerOffRoad; // the first tick a racer was off its route's road
    bVector3 finish{0.0f, 0.0f, 0.0f};
    int raceEndTick = -1;

    bool lapRacers = false;
    int racesRun = 0;
    std::vector<bVector3> loop; // the driver's closed route when nothing else leads it
    size_t loopNext = 0;
    float loopSpeed = 20.0f;
    float cornerSpeed = 0.0f; // the loop's corners taken at this speed (0: at the loop's speed)
    // Round the loop the driver steers for the facing the car will have this many seconds on (0:
    // for the facing it has now), as it does fleeing: it settles on each leg's line after a corner
    // instead of weaving about it.
    float loopSteadying = 0.0f;
    std::unique_ptr<WholeBenchCopMgr> benchCops;
    AIPursuit* benchPursuit = nullptr;

    Chase chase = Chase::kNone;
    policeroadreal::RealCop* patrol = nullptr;
    bVector3 passPoint{0.0f, 0.0f, 0.0f}, fleePoint{0.0f, 0.0f, 0.0f};
    // The helicopter's pursuit: the tick it was first seen in one, a sample a second from then.
    int heliJoinTick = -1;
    std::vector<policeroadreal::HeliSample> heliFlight;

    size_t maxTraffic = 0, maxPursuers = 0;
    int trafficFullTick = -1; // the first tick the traffic manager had filled its budget
    std::map<const trafficcity::TrafficCityCar*, WholeLaneDrive> laneDrives;
    int laneChecks = 0, inLane = 0, laneSkips = 0, helisJoined = 0;
    std::vector<WholeJunction> junctions;
    std::string outOfLane; // the first check a car failed
    float longestTrafficDrive = 0.0f;
    int maxCops = 0, maxHelis = 0;
    bool gpsEngagedOnce = false;
    int gpsOnRouteTicks = 0, gpsEndTick = -1;
    bVector3 gpsEndAt{0.0f, 0.0f, 0.0f};
    int pursuitTick = -1, cooldownTick = -1, bustedTick = -1, escapedTick = -1, lastPursuitState = -1;
    int ticks = 0, frames = 0;
    float lastFrameSeconds = kWholeDt;
    bool wasReplaying = false;
    int replayEndFrame = -1; // the frame in which a replay ended before the run did
};

} // namespace wholerun
