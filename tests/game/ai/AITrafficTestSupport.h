#pragma once
// Stand-ins for the traffic tests: a traffic manager answering fixed traffic speeds (installed as
// the manager while it lives), a traffic car (a body of chosen mass, a vehicle recording its light
// bits, a collision body that is simulated, simple physics' moves applied), the traffic AI with a
// switchable highway zone and simple physics, and the inbox of the traffic states announced on
// "AIActionTraffic".
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehicleTraffic.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/vehicle/VehicleSoundMessages.h"
#include "tests/game/ai/AIPortInbox.h"
#include "tests/game/ai/AITestCar.h"

#include <cstdint>
#include <vector>

namespace traffictest {

// The traffic manager's speeds: kind 0 in the city, 1 along the player's way, any other oncoming.
struct SpeedManager : ITrafficMgr {
    SpeedManager(float city = 12.0f, float along = 15.0f, float oncoming = 18.0f)
        : city(city), along(along), oncoming(oncoming), previous(Instance())
    {
        SetInstance(this);
    }
    ~SpeedManager() override { SetInstance(previous); }
    SpeedManager(const SpeedManager&) = delete;
    SpeedManager& operator=(const SpeedManager&) = delete;
    float GetTrafficSpeed(int kind) const override { return kind == 0 ? city : kind == 1 ? along : oncoming; }
    float city, along, oncoming;
    ITrafficMgr* previous;
};

// A body of `mass` kilograms (1500 unless set).
struct Body : aitest::Body {
    explicit Body(UCOM::Object* owner) : aitest::Body(owner) { flatFrame = true; }
    float GetMass() const override { return mass; }
    float mass = 1500.0f;
};

// A vehicle that keeps its light bits.
struct Vehicle : aitest::Vehicle {
    using aitest::Vehicle::Vehicle;
    bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
    void SetLightFlags(uint32_t mask) override { lights |= mask; }
    void ClearLightFlags(uint32_t mask) override { lights &= ~mask; }
    uint32_t lights = 0;
};

// A collision body in the simulated world (unless told otherwise).
struct CollisionBody : ICollisionBody {
    explicit CollisionBody(UCOM::Object* owner) : ICollisionBody(owner) {}
    void SuspendModeling() override { inWorld = false; }
    void ResumeModeling() override { inWorld = true; }
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return inWorld; }
    bool inWorld = true;
};

// A traffic car: simple physics' moves over the step `dt` move its body.
class Car : public aitest::CarOf<Body, Vehicle> {
public:
    explicit Car(float dt = 1.0f / 60.0f) : blend(Table(), &body, dt), collision(Table()) {}
    aitest::MovingBlend blend;
    CollisionBody collision;
};

// The traffic AI with the highway zone and simple physics as the test sets them.
class TrafficAI : public AIVehicleTraffic {
public:
    explicit TrafficAI(const BehaviorParams& p, bool simple = false) : AIVehicleTraffic(p), simple(simple) {}
    bool WantsSimplePhysics() const override { return simple; }
    bool IsInZone() const override { return highway; }
    bool simple;
    bool highway = false;
};

// Performance for the AI: a top speed of 50 m/s and a gentle acceleration table.
inline const float kTrafficPerformance[10] = {6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1};

// Behaviour parameters for an AI on `car`.
inline BehaviorParams TrafficParams(Car& car)
{
    static const BehaviorCustomParams custom{};
    static const uint32_t key = UCrc32::HashString("AIVehicleTraffic");
    return BehaviorParams{custom, &car, key, GetBehaviorMechanics().ai};
}

// The traffic states announced, in order, of one vehicle (every vehicle when 0).
struct StateInbox : aitest::PortInbox {
    StateInbox() : aitest::PortInbox({MNotifyAIVehicleAction::kType}, {kAIActionTrafficPort}) {}
    std::vector<int> States(uint32_t vehicle = 0) const
    {
        std::vector<int> out;
        for (const Got& g : got)
            if (vehicle == 0 || uint32_t(g.Word(0)) == vehicle)
                out.push_back(g.Word(1));
        return out;
    }
};

} // namespace traffictest
