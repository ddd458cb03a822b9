#pragma once
// Stand-ins for the encounter manager's tests: encounter cars whose vehicle AI records what the
// manager asks of it (activation, goal, waypoints; a real AI target), a vehicle factory that lends
// a new car for every order (at once for an immediate borrow; holding or failing orders when
// told), a world with ground everywhere short of x = 10 km, the player's car, and a scope that
// makes the manager and takes everything down in order at the end.
#include "game/ai/AIEncounterManager.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/world/public/IWorld.h"
#include "game/world/VehicleDealer.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIOrderFactory.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace enctest {

// An encounter car's vehicle AI: a real target, the goal key it was given, its waypoints, its
// target offset and desired speed, and how often it was activated (with the physics choice).
struct EncounterAI : IVehicleAI {
    EncounterAI(UCOM::Object* owner, ISimable* simable, IVehicle* vehicle, aitest::Body* body)
        : IVehicleAI(owner), target(simable), simable(simable), vehicle(vehicle), body(body)
    {
    }
    ISimable* GetSimable() override { return simable; }
    IVehicle* GetVehicle() override { return vehicle; }
    void Activate(bool simple) override
    {
        activations.push_back(simple);
        active = true;
    }
    void Deactivate() override
    {
        ++deactivations;
        active = false;
    }
    AITarget* GetTarget() override { return &target; }
    void SetGoal(uint32_t key) override
    {
        goal = key;
        goals.push_back(key);
    }
    void GetGoalKey(uint32_t* key) const override { *key = goal; }
    int GetWaypointCount() const override { return int(waypoints.size()); }
    void AddWaypoint(const bVector3& p) override { waypoints.push_back(p); }
    void ClearWaypoints() override { waypoints.clear(); }
    WRoadNav* GetDriveToNav() override { return &driveTo; }
    bVector3* GetTargetOffset() override { return &offset; }
    float GetDesiredSpeed() const override { return desiredSpeed; }
    void SetDesiredSpeed(float s) override { desiredSpeed = s; }
    bVector3 GetPosition() override { return body->position; }

    AITarget target;
    ISimable* simable;
    IVehicle* vehicle;
    aitest::Body* body;
    bool active = false;
    std::vector<bool> activations;
    int deactivations = 0;
    uint32_t goal = 0;
    std::vector<uint32_t> goals;
    std::vector<bVector3> waypoints;
    WRoadNav driveTo;
    bVector3 offset{0.0f, 0.0f, 0.0f};
    float desiredSpeed = 0.0f;
};

// The vehicle: its model, driver class and subclass, light flags, loading switch and hidden
// time; placed on the ground where asked (recording position and direction) unless told to fail.
struct EncounterVehicle : aitest::Vehicle {
    using aitest::Vehicle::Vehicle;
    uint32_t GetVehicleKey() const override { return model; }
    void SetDriverClass(int d) override { driverClass = d; }
    void SetDriverSubclass(uint32_t s) override { subclass = s; }
    bool IsActive() const override { return ai != nullptr && static_cast<EncounterAI*>(ai)->active; }
    bool IsLoading() const override { return loading; }
    float GetHiddenTime() const override { return hidden; }
    void SetLightFlags(uint32_t m) override { lights |= m; }
    void ClearLightFlags(uint32_t m) override { lights &= ~m; }
    bool TestLightFlags(uint32_t m) const override { return (lights & m) != 0; }
    bool SetVehicleOnGround(const bVector3& p, const bVector3& d, bool) override
    {
        if (!groundWorks)
            return false;
        if (IRigidBody* b = simable != nullptr ? simable->GetRigidBody() : nullptr)
            b->SetPosition(p);
        groundPositions.push_back(p);
        groundDirections.push_back(d);
        return true;
    }
    uint32_t model = 0;
    uint32_t subclass = 0;
    uint32_t lights = 0;
    bool loading = false;
    float hidden = 0.0f;
    bool groundWorks = true;
    std::vector<bVector3> groundPositions, groundDirections;
};

struct EncounterCar : aitest::CarOf<aitest::Body, EncounterVehicle> {
    explicit EncounterCar(uint32_t model) : ai(Table(), this, &vehicle, &body)
    {
        vehicle.model = model;
        vehicle.ai = &ai;
        vehicle.driverClass = 3;
        AITarget::RegisterTargetable(this);
    }
    ~EncounterCar() override { AITarget::UnregisterTargetable(this); }
    EncounterAI ai;
};

// The factory: a new car of the order's model for every filled order (an immediate borrow is
// filled during the call); `failNext` fails the next orders, `hold` keeps collected orders waiting.
class EncounterFactory final : public aitest::OrderFactory {
public:
    bool ProcessOrder(VehicleOrder& order) override
    {
        if (order.state == VehicleOrder::kReturning) {
            OnReturned(order.vehicle);
            return false;
        }
        if (order.state == VehicleOrder::kRequested) {
            if (failNext > 0) {
                --failNext;
                order.vehicle = nullptr;
            } else {
                order.vehicle = Fill(order);
            }
        }
        return false;
    }
    EncounterCar* CarOf(const IVehicle* v)
    {
        for (auto& c : made)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool IsOnLoan(const IVehicle* v) const { return onLoan.count(const_cast<IVehicle*>(v)) != 0; }

    std::vector<std::unique_ptr<EncounterCar>> made;
    std::set<IVehicle*> onLoan;
    std::vector<int> driverClasses;
    int doubleReturns = 0;
    bool loading = false; // new cars start loading
    bool groundWorks = true;

private:
    void Ordered(const VehicleOrder& o) override { driverClasses.push_back(int(o.params.driverClass)); }
    IVehicle* Fill(VehicleOrder& o) override
    {
        made.push_back(std::make_unique<EncounterCar>(o.params.modelKey));
        EncounterCar* car = made.back().get();
        car->vehicle.loading = loading;
        car->vehicle.groundWorks = groundWorks;
        car->vehicle.driverClass = int(o.params.driverClass);
        onLoan.insert(&car->vehicle);
        return &car->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v == nullptr)
            return;
        if (onLoan.erase(v) == 0)
            ++doubleReturns;
    }
};

// Ground under every point west of x = 10 km.
struct EncounterWorld : IWorld {
    bool FindGround(const bVector3& p, float* height, bVector3* normal) override
    {
        if (p.x > kEdge)
            return false;
        *height = 0.0f;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    static constexpr float kEdge = 10000.0f;
};

// The player's car (driver class 0) and the first local player.
struct EncounterPlayer {
    EncounterPlayer() : player(&car)
    {
        car.vehicle.active = true;
        car.vehicle.driverClass = 0;
        AITarget::RegisterTargetable(&car);
    }
    ~EncounterPlayer() { AITarget::UnregisterTargetable(&car); }
    EncounterPlayer(const EncounterPlayer&) = delete;
    EncounterPlayer& operator=(const EncounterPlayer&) = delete;
    aitest::Car car;
    coptest::LocalPlayer player;
};

// The world of a manager test: events (for the message ports), the world's ground, the factory,
// the player and the manager; a tick is the factory's round, then the manager's task steps.
class EncounterScope {
public:
    explicit EncounterScope(bool withPlayer = true) : worldSeam(&world)
    {
        if (withPlayer)
            player = std::make_unique<EncounterPlayer>();
        Sim::GetRandom().seed = 1234;
        manager = AIEncounterManager::Create();
        EXPECT_NE(manager, nullptr);
    }
    ~EncounterScope()
    {
        if (manager != nullptr) {
            manager->Flush(AIEncounterManager::kFlushEncounters);
            delete manager;
        }
        Sim::Activity::Garbage().Flush();
    }
    EncounterScope(const EncounterScope&) = delete;
    EncounterScope& operator=(const EncounterScope&) = delete;

    void Step()
    {
        factory.Update();
        manager->OnTask(manager->GetTask(), 1.0f / 60.0f);
    }
    EncounterCar* Car(const IVehicle* v) { return factory.CarOf(v); }

    aitest::Events events;
    EncounterWorld world;
    ScopedSeam<IWorld> worldSeam;
    EncounterFactory factory;
    std::unique_ptr<EncounterPlayer> player;
    AIEncounterManager* manager = nullptr;
};

inline uint32_t NameKey(const char* name) { return UCrc32::HashString(name); }

} // namespace enctest
