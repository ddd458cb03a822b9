#pragma once
// A car for the control and mover tests: a test physics object whose rigid body, vehicle, chassis
// and gearbox are small stand-ins the test sets directly (position, heading, velocity, forward
// speed, gear, steering lock, front grip, damage, hold), driven by a real vehicle AI behaviour.
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ctrltest {

struct Body : IRigidBody {
    explicit Body(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.7f, 2.2f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = forward; }
    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, forward{0, 0, 1};
};

struct Vehicle : IVehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable) : IVehicle(owner), simable(simable) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    int GetActivationState() const override { return 1; }
    bool IsActive() const override { return true; }
    bool IsDamaged() const override { return damaged; }
    bool IsHeld() const override { return held; }
    float GetSlipAngle() const override { return slip; }
    ISimable* simable;
    float speed = 0.0f;
    int driverClass = IVehicle::kDriverRacer;
    bool damaged = false, held = false;
    float slip = 0.0f; // turns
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

struct Gearbox : ITransmission {
    explicit Gearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    bool Shift(int g, bool) override
    {
        shifts.push_back(g);
        gear = g;
        return true;
    }
    int gear = 2;
    std::vector<int> shifts;
};

class Car : public CarTuningFixture::TestCar {
public:
    Car() : body(Table()), vehicle(Table(), this), chassis(Table()), gearbox(Table()) {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    Body body;
    Vehicle vehicle;
    Chassis chassis;
    Gearbox gearbox;
};

class TestAI : public AIVehicle {
public:
    explicit TestAI(const BehaviorParams& p) : AIVehicle(p, kPerpetratorRate, 0.0f) {}
};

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
