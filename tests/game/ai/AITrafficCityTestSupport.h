#pragma once
// The whole traffic on the small generated city, headless: the real traffic manager (made by the
// activity factory under "AITrafficManager") fills the streets through the road-network survey and
// highway patterns with cars whose vehicle AI is the behaviour factory's "AIVehicleTraffic",
// borrowed from a stand-in vehicle factory. The cars stand off the loaded world (no ground holds
// them), so they move in simple physics only; the survey's ground test finds a flat ground under
// the whole city. Around them: the demo attribute vault (its traffic records included), recording
// stand-ins for gameplay's game status (traffic density and settings), the render world (world
// zones of types 9 and 15, the city's highway being the type-15 zone; the track loaded
// everywhere) and the online layer, and the player's car, the first local player's, moved along a
// scripted route. Every car the factory lends is on loan until returned once.
#include "demo/DemoAttributes.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/ai/AIActionsTraffic.h"
#include "game/ai/AIAvoidable.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AITrafficManager.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"
#include "game/world/VehicleDealer.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIOrderFactory.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"
#include "tests/game/ai/AITrafficManagerTestSupport.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trafficcity {

constexpr float kTrafficCityDt = 1.0f / 60.0f;
constexpr float kTrafficCityTopSpeed = 40.0f; // m/s
// A car more than this far from the player is out of its view (m).
constexpr float kTrafficCitySight = 250.0f;

inline float TrafficCityFlat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// A traffic car's vehicle off the loaded world: active once the manager activates its AI, but with
// no ground to stand on it never enters full physics (a full activation leaves it kinematic,
// simulation mode 3, and placing it on the ground moves it without standing it there). It keeps
// its driver class and the time it has been out of the player's view.
struct TrafficCityVehicle : aipursuitcity::CityVehicle {
    TrafficCityVehicle(UCOM::Object* owner, ISimable* simable) : aipursuitcity::CityVehicle(owner, simable)
    {
        active = false;
        state = 0;
        driverClass = IVehicle::kDriverTraffic;
    }
    void SetActivationState(int s) override
    {
        state = s == 1 ? 3 : s;
        active = s != 0;
    }
    void Deactivate() override { active = false, state = 0; }
    void SetDriverClass(int d) override { driverClass = d; }
    float GetHiddenTime() const override { return hidden; }
    bool PlaceOnGround(const bVector3& position, const bVector3& direction, bool) override
    {
        if (body == nullptr)
            return false;
        body->position = position;
        const float l = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        if (l > 1e-4f)
            body->forward = bVector3{direction.x / l, 0.0f, direction.z / l};
        ++placements;
        return false; // no ground under it
    }
    float hidden = 0.0f;
    aitest::Body* body = nullptr;
    int placements = 0;
};

// A car the factory lends: a physics object with the city run's car parts, its AI made under
// `className` ("AIVehicleTraffic" for the manager's orders).
class TrafficCityCar : public PhysicsObject {
public:
    TrafficCityCar(uint32_t model, const char* className, int driverClass)
        : PhysicsObject(nullptr, kSimableVehicle, 0, 8), body(Table()), vehicle(Table(), this), gearbox(Table()),
          engine(Table()), blend(Table(), &body, kTrafficCityDt)
    {
        body.halfExtents = bVector3{1.0f, aipursuitcity::kCityHalfHeight, 2.2f};
        body.forward = bVector3{0.0f, 0.0f, 1.0f};
        body.position = bVector3{0.0f, -500.0f, 0.0f}; // nowhere until placed
        vehicle.body = &body;
        vehicle.key = model;
        vehicle.model = "trf_car";
        vehicle.vehicleClass = UCrc32::HashString("CAR");
        vehicle.driverClass = driverClass;
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString(className);
        const BehaviorParams params{custom, this, key, GetBehaviorMechanics().ai};
        Behavior* behavior = Behavior::Factory::CreateInstance(key, params);
        ai = dynamic_cast<AIVehicle*>(behavior);
        if (ai == nullptr)
            delete behavior;
        else
            ai->SetPerformance(kTrafficCityTopSpeed, airacecity_support::kRacerAccelerationTable);
        vehicle.ai = ai;
    }
    ~TrafficCityCar() override
    {
        vehicle.ai = nullptr;
        delete ai;
    }
    TrafficCityCar(const TrafficCityCar&) = delete;
    TrafficCityCar& operator=(const TrafficCityCar&) = delete;
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    // The traffic action the car runs, or null.
    AIActionTraffic* Action() const
    {
        AIGoal* goal = ai != nullptr ? ai->GetGoal() : nullptr;
        return goal != nullptr ? dynamic_cast<AIActionTraffic*>(goal->GetCurrentAction()) : nullptr;
    }
    uint32_t Handle() { return uint32_t(GetHandle()); }
    float Speed() const { return std::sqrt(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z); }

    airacecity_support::RacerBody body;
    TrafficCityVehicle vehicle;
    aitest::Gearbox gearbox;
    airacecity_support::TankEngine engine;
    aitest::MovingBlend blend;
    AIVehicle* ai = nullptr;
};

// The vehicle factory: each update it collects the dealers' orders and fills each with a car of
// the ordered model, a returned one of that model when there is one (as the factory's cache lends
// cars again), else a new one. A second return of a car is counted as a fault.
class TrafficCityFactory final : public aitest::OrderFactory {
public:
    TrafficCityCar* CarOf(const IVehicle* v) const
    {
        for (const auto& c : cars)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool IsOnLoan(const IVehicle* v) const { return onLoan.count(const_cast<IVehicle*>(v)) != 0; }

    std::vector<std::unique_ptr<TrafficCityCar>> cars;
    std::set<IVehicle*> onLoan;
    std::set<int> driverClasses;
    int orders = 0, returns = 0, doubleReturns = 0, reuses = 0, unmade = 0;

private:
    void Ordered(const VehicleOrder& o) override
    {
        ++orders;
        driverClasses.insert(int(o.params.driverClass));
    }
    IVehicle* Fill(VehicleOrder& o) override { return Lend(o.params.modelKey); }
    IVehicle* Lend(uint32_t model)
    {
        for (const auto& c : cars) {
            if (c->vehicle.key != model || onLoan.count(&c->vehicle) != 0)
                continue;
            c->vehicle.hidden = 0.0f;
            c->vehicle.driverClass = IVehicle::kDriverTraffic;
            onLoan.insert(&c->vehicle);
            ++reuses;
            return &c->vehicle;
        }
        cars.push_back(std::make_unique<TrafficCityCar>(model, "AIVehicleTraffic", IVehicle::kDriverTraffic));
        if (cars.back()->ai == nullptr) {
            ++unmade;
            cars.pop_back();
            return nullptr;
        }
        onLoan.insert(&cars.back()->vehicle);
        return &cars.back()->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v == nullptr)
            return;
        ++returns;
        if (onLoan.erase(v) == 0)
            ++doubleReturns;
    }
};

// A car standing in a lane (a plain avoidable vehicle AI that never drives): the obstacle.
struct TrafficCityObstacle {
    explicit TrafficCityObstacle(const bVector3& at, const bVector3& heading) : car(kTrafficCityDt)
    {
        car.body.position = bVector3{at.x, at.y + aipursuitcity::kCityHalfHeight, at.z};
        car.body.forward = heading;
        car.vehicle.driverClass = IVehicle::kDriverTraffic;
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, &car, UCrc32::HashString("AIVehicle"), GetBehaviorMechanics().ai};
        ai = std::make_unique<aitest::AI>(params);
        car.vehicle.ai = ai.get();
    }
    ~TrafficCityObstacle() { car.vehicle.ai = nullptr; }
    TrafficCityObstacle(const TrafficCityObstacle&) = delete;
    TrafficCityObstacle& operator=(const TrafficCityObstacle&) = delete;
    aipursuitcity::CityCar car;
    std::unique_ptr<aitest::AI> ai;
};

// The player's car: moved along a closed route of points at a set speed, facing where it goes;
// the first local player's and the first of the player vehicles.
struct TrafficCityPlayer {
    TrafficCityPlayer() : gearbox(car.Table()), player(&car)
    {
        car.body.flatFrame = true;
        car.vehicle.active = true;
        car.vehicle.state = 1;
        car.vehicle.driverClass = IVehicle::kDriverHuman;
        VehicleList::Add(VEHICLE_LIST_HUMANS, &car.vehicle);
    }
    ~TrafficCityPlayer() { VehicleList::Remove(VEHICLE_LIST_HUMANS, &car.vehicle); }
    TrafficCityPlayer(const TrafficCityPlayer&) = delete;
    TrafficCityPlayer& operator=(const TrafficCityPlayer&) = delete;
    // Starts at the route's first point towards its second.
    void SetRoute(std::vector<bVector3> points, float s)
    {
        route = std::move(points);
        speed = s;
        next = route.size() > 1 ? 1 : 0;
        car.body.position = route.empty() ? bVector3{0.0f, 0.0f, 0.0f} : route.front();
        Drive(0.0f);
    }
    void Drive(float dt)
    {
        if (route.size() < 2)
            return;
        float left = speed * dt;
        bVector3& p = car.body.position;
        for (int guard = 0; guard < 64; ++guard) {
            const bVector3 to = route[next];
            const float d = TrafficCityFlat(p, to);
            if (d > 1e-4f) {
                car.body.forward = bVector3{(to.x - p.x) / d, 0.0f, (to.z - p.z) / d};
                if (d > left) {
                    p = p + car.body.forward * left;
                    break;
                }
                left -= d;
                p = to;
            }
            next = (next + 1) % route.size();
        }
        car.body.velocity = car.body.forward * speed;
        car.vehicle.speed = speed;
        ++moves;
    }
    aitest::Car car;
    aitest::Gearbox gearbox;
    coptest::LocalPlayer player;
    std::vector<bVector3> route;
    size_t next = 0;
    float speed = 0.0f;
    int moves = 0;
};

// The world of a run: the events, the vault, the simulation, the survey's ground and the city,
// the neighbours, the factory, the player and the manager, taken down in order at the end. Free of
// the test framework's checks, so the benchmark uses it too.
class TrafficCity {
public:
    // The demo's traffic records, or `traffic` in their place.
    explicit TrafficCity(uint32_t seed, const nrtools::DemoTrafficSet* traffic = nullptr)
        : gameplaySeam(&gameplay), onlineSeam(&online), renderSeam(&zones), worldSeam(&world)
    {
        VehicleList::Clear();
        nrtools::DemoAttributesOptions options;
        options.traffic = traffic;
        pack = nrtools::WriteDemoAttributesPack(options);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        // The survey asks the world's collision for ground under a spawn point: a flat ground
        // under the whole city (the cars themselves stand off it, see above).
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
        simtest::StartSimulation();
        Sim::GetRandom().seed = seed;
        bSetRandomSeed(seed);
        AIVehicle::ResetThinkOffsets();
        gameplay.status = &status;
        // The city's pattern zone over the loop and the middle street, and the highway's zone
        // over both carriageways.
        zones.AddZone(AITrafficKeys::kZoneTrafficPattern, bStringHash("default"), -50.0f, 350.0f, -50.0f, 250.0f);
        zones.AddZone(AITrafficKeys::kZoneHighway, bStringHash("highway"), -250.0f, 650.0f, -120.0f, -80.0f);
    }
    ~TrafficCity()
    {
        if (manager != nullptr) {
            manager->Flush(0x8);
            manager->Release();
        }
        Sim::Tick(SimFrameRecord{}); // released activities are deleted
        Sim::Activity::Garbage().Flush();
        obstacle.reset();
        factory.cars.clear();
        playerCar.reset();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        city.reset();
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        VehicleList::Clear();
        if (loaded)
            attribtest::UnloadDbVault();
    }
    TrafficCity(const TrafficCity&) = delete;
    TrafficCity& operator=(const TrafficCity&) = delete;

    AITrafficManager* MakeManager()
    {
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AITrafficManager::kClassName), Sim::Param{});
        manager = dynamic_cast<AITrafficManager*>(activity);
        return manager;
    }

    // One tick: the factory's deliveries, the simulation (the manager's three tasks, the survey and
    // the cars' thinks), the neighbour lists, the player's drive, the cars' steps, then the cars'
    // time out of the player's view.
    void Tick()
    {
        factory.Update();
        Sim::Tick(SimFrameRecord{});
        aitest::Events::Drain();
        AIAvoidableManager::UpdateAvoidance(kTrafficCityDt);
        player.Drive(kTrafficCityDt);
        for (const auto& car : factory.cars)
            if (car->ai != nullptr && factory.IsOnLoan(&car->vehicle) && car->vehicle.active)
                car->ai->OnTaskSimulate(kTrafficCityDt);
        aitest::Events::Drain();
        const bVector3 p = player.car.body.position;
        for (const auto& car : factory.cars) {
            const bool seen = TrafficCityFlat(car->body.position, p) < kTrafficCitySight;
            car->vehicle.hidden = seen ? 0.0f : car->vehicle.hidden + kTrafficCityDt;
        }
        ++ticks;
    }

    // The cars the manager holds that drive as traffic now.
    std::vector<TrafficCityCar*> LiveCars() const
    {
        std::vector<TrafficCityCar*> out;
        if (manager == nullptr)
            return out;
        for (IVehicle* v : manager->Data().vehicles)
            if (TrafficCityCar* c = factory.CarOf(v); c != nullptr && c->vehicle.active)
                out.push_back(c);
        return out;
    }
    std::string Describe() const
    {
        char text[200];
        std::snprintf(text, sizeof text, "tick %d; player at (%.1f, %.1f); %zu car(s) held, %zu request(s), %zu pattern(s)",
                      ticks, double(player.car.body.position.x), double(player.car.body.position.z),
                      manager != nullptr ? manager->Data().vehicles.size() : size_t(0),
                      manager != nullptr ? manager->Data().requests.size() : size_t(0),
                      manager != nullptr ? manager->Data().patterns.size() : size_t(0));
        std::string out = text;
        for (TrafficCityCar* c : LiveCars()) {
            const AIActionTraffic* a = c->Action();
            std::snprintf(text, sizeof text, "; car at (%.1f, %.1f) %.1f m/s state %d%s", double(c->body.position.x),
                          double(c->body.position.z), double(c->Speed()), a != nullptr ? a->GetState() : -1,
                          c->ai->HasPattern() ? " in a pattern" : "");
            out += text;
        }
        return out;
    }

    aitest::Events events;
    std::vector<uint8_t> pack;
    bool loaded = false;
    bool groundReady = false;
    std::unique_ptr<world_test::AlignedBytes> ground;
    tmtest::TrafficGameStatus status; // free roaming, density 100
    tmtest::TrafficGameplay gameplay;
    tmtest::TrafficOnline online;
    tmtest::TrafficWorld zones;
    aipursuitcity::CityWorld world;
    ScopedSeam<IGameplay> gameplaySeam;
    ScopedSeam<IOnline> onlineSeam;
    ScopedSeam<IRenderWorld> renderSeam;
    ScopedSeam<IWorld> worldSeam;
    std::unique_ptr<aitest::SmallCityScope> city;
    TrafficCityFactory factory;
    std::unique_ptr<TrafficCityPlayer> playerCar = std::make_unique<TrafficCityPlayer>();
    TrafficCityPlayer& player = *playerCar;
    std::unique_ptr<TrafficCityObstacle> obstacle;
    AITrafficManager* manager = nullptr;
    int ticks = 0;
};

} // namespace trafficcity
