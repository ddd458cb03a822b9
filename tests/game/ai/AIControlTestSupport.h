#pragma once
// A car for the control and mover tests: a test physics object whose rigid body, vehicle, chassis
// and gearbox are small stand-ins the test sets directly (position, heading, velocity, forward
// speed, gear, steering lock, front grip, damage, hold), driven by a real vehicle AI behaviour.
#include "game/ai/AIVehicle.h"
#include "tests/game/ai/AITestCar.h"
#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ctrltest {

using Body = aitest::Body;

// Driven by a racer, active, keeps its forward speed; its activation state stays 1 and it is never
// placed on the ground.
struct Vehicle : aitest::Vehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable)
    {
        driverClass = IVehicle::kDriverRacer;
        active = true;
        keepsActivationState = false;
        placesOnGround = false;
    }
};

struct Chassis : IChassis {
    explicit Chassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return &zero; }
    void MatchSpeed(float, bool) override {}
    float GetMaxSteeringAngle() const override { return lockTurns; }
    float GetFrontTireGrip(float) const override { return grip; }
    bVector3 zero{0, 0, 0};
    float lockTurns = 0.125f; // 45 degrees
    float grip = 0.0f;        // 0: the gain is not divided
};

// Records every shift.
struct Gearbox : aitest::Gearbox {
    explicit Gearbox(UCOM::Object* owner) : aitest::Gearbox(owner) { recordsShifts = true; }
};

class Car : public aitest::CarOf<Body, Vehicle> {
public:
    Car() : chassis(Table()), gearbox(Table()) {}
    Chassis chassis;
    Gearbox gearbox;
};

using TestAI = aitest::AI;

// One AI car at the origin heading +z, in first gear, standing; the simulation runs while it lives.
class CarScope {
public:
    CarScope()
    {
        started = Sim::Start(0, 0);
        gFrameCounter.worldTimeTicks = 0;
        car = new Car;
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AITestControlVehicle");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        ai = std::make_unique<TestAI>(params);
    }
    ~CarScope()
    {
        ai.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
        gFrameCounter.worldTimeTicks = 0;
    }
    CarScope(const CarScope&) = delete;
    CarScope& operator=(const CarScope&) = delete;

    AIComCache& Cache() { return ai->GetComCache(); }
    // The drive-to point at `degrees` off the heading (+z), positive toward +x (toward increasing
    // steering input), `distance` metres from the car.
    void AimAt(float degrees, float distance = 50.0f)
    {
        const float r = degrees * 3.14159265f / 180.0f;
        const bVector3 p = car->body.position;
        ai->SetDriveToPoint(bVector3{p.x + std::sin(r) * distance, p.y, p.z + std::cos(r) * distance});
    }
    // Forward speed and a matching velocity along the heading.
    void Drive(float speed)
    {
        car->vehicle.speed = speed;
        car->body.velocity = car->body.forward * speed;
    }

    bool started = false;
    Car* car = nullptr;
    std::unique_ptr<TestAI> ai;
};

} // namespace ctrltest
