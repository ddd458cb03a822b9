#pragma once
// A racer's car off the loaded world, for the race runs on the generated city: with a world that
// finds no ground under the roads installed, the racer AI that the behaviour factory makes under a
// class name moves the car in simple physics (the motion the AI gives cars away from the player).
// The car is a physics object carrying the stand-in body and vehicle of AITestParts.h, a blendable
// that moves the body where simple physics hands it, a gearbox and an engine with a nitrous tank;
// the vehicle names the demo player car's attributes (its AI tuning and its car_tuning record, from
// which the race actions' performance limits are computed). Needs the demo attribute vault
// (WriteDemoAttributesPack) loaded. Free of the test-only attribute database, so benchmarks may
// use it.
#include "demo/DemoAttributes.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"
#include "tests/game/ai/AITestParts.h"

#include <algorithm>
#include <memory>

namespace airacecity_support {

// The demo player car's vehicle record (class "pvehicle").
inline Attrib::Collection* DemoPlayerCarRecord()
{
    return Attrib::FindCollection(Attrib::StringToKey("pvehicle"), Attrib::StringToKey(nrtools::kDemoPlayerCar));
}

// The world of the run: the road network alone, no ground loaded under it.
struct NoGroundWorld : IWorld {
    bool FindGround(const bVector3&, float*, bVector3*) override { return false; }
};

// A racer's vehicle (driver class 3), active, with the demo player car's attributes.
struct OffWorldVehicle : aitest::Vehicle {
    OffWorldVehicle(UCOM::Object* owner, ISimable* simable)
        : aitest::Vehicle(owner, simable), attributes(DemoPlayerCarRecord(), nullptr)
    {
        driverClass = kDriverRacer;
        active = true;
    }
    const Attrib::Instance& GetAttributes() const override { return attributes; }
    Attrib::Instance attributes;
};

// An engine whose nitrous tank fills and drains as the racer asks.
struct TankEngine : IEngine {
    explicit TankEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return nitrous; }
    bool HasNitrous() const override { return true; }
    bool AddNitrous(float amount) override
    {
        nitrous = std::clamp(nitrous + amount, 0.0f, 1.0f);
        return true;
    }
    float nitrous = 0.0f;
};

// Faces +x until placed, level.
struct RacerBody : aitest::Body {
    explicit RacerBody(UCOM::Object* owner) : aitest::Body(owner)
    {
        forward = bVector3{1.0f, 0.0f, 0.0f};
        flatFrame = true;
    }
};

class OffWorldRacerCar : public PhysicsObject {
public:
    explicit OffWorldRacerCar(float dt)
        : PhysicsObject(nullptr, kSimableVehicle, 0, 8), body(Table()), vehicle(Table(), this), gearbox(Table()),
          engine(Table()), blend(Table(), &body, dt)
    {
    }
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    RacerBody body;
    OffWorldVehicle vehicle;
    aitest::Gearbox gearbox;
    TankEngine engine;
    aitest::MovingBlend blend;
};

// The demo racer's drive: 70 m/s top speed and the acceleration (m/s²) at ten speeds up to it.
inline constexpr float kRacerTopSpeed = 70.0f;
inline constexpr float kRacerAccelerationTable[AIVehicle::kPerformanceSamples] = {9,   8.5f, 8,    7.5f, 7,
                                                                                6.5f, 6,   5.5f, 4.5f, 3};

// The AI the behaviour factory makes under `className` for the car (null when the name is not
// registered or the product is no vehicle AI), with the drive above.
inline AIVehicle* MakeRacerAI(const char* className, OffWorldRacerCar* car)
{
    static const BehaviorCustomParams custom{};
    const uint32_t key = UCrc32::HashString(className);
    const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
    Behavior* behavior = Behavior::Factory::CreateInstance(key, params);
    AIVehicle* ai = dynamic_cast<AIVehicle*>(behavior);
    if (ai == nullptr) {
        delete behavior;
        return nullptr;
    }
    ai->SetPerformance(kRacerTopSpeed, kRacerAccelerationTable);
    car->vehicle.ai = ai;
    return ai;
}

} // namespace airacecity_support
