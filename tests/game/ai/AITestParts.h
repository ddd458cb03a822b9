#pragma once
// The parts the vehicle-AI tests and benchmarks build their AI cars from: a rigid body, a vehicle,
// a gearbox, blendables (one recording what simple physics hands over, one moving the body there),
// the plainest vehicle AI and the event system the simulation's ticks post to. Each stand-in
// answers from public fields the test sets; the switches choose between the small differences the
// tests need. Free of the test-only attribute database, so benchmarks may use it too; the test car
// carrying these parts is in AITestCar.h.
#include "game/ai/AIAction.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicle.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/WRoadNav.h"

#include <cmath>
#include <vector>

namespace aitest {

// A rigid body of 1500 kg at `position` moving at `velocity`, facing `forward`.
struct Body : IRigidBody {
    explicit Body(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = halfExtents; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = turned ? bVector3{1.0f, 0.0f, 0.0f} : forward; }
    // Turned: facing +x (a quarter turn about the up axis); else the unturned matrix.
    void GetMatrix(bMatrix4* out) const override
    {
        if (turned)
            *out = bMatrix4{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {position.x, position.y, position.z, 1}};
        else
            IRigidBody::GetMatrix(out);
    }
    // A flat frame: right from the forward axis, up along +y (else both unanswered, zero).
    void GetRightVector(bVector3* out) const override
    {
        *out = flatFrame ? bVector3{forward.z, 0.0f, -forward.x} : bVector3{0.0f, 0.0f, 0.0f};
    }
    void GetUpVector(bVector3* out) const override
    {
        *out = flatFrame ? bVector3{0.0f, 1.0f, 0.0f} : bVector3{0.0f, 0.0f, 0.0f};
    }
    float GetHorizontalSpeed() const override
    {
        return answersHorizontalSpeed ? std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) : 0.0f;
    }

    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, forward{0, 0, 1};
    // Half extents: 1 m to the side, 0.7 m up, 2.2 m forward.
    bVector3 halfExtents{1.0f, 0.7f, 2.2f};
    bool turned = false;
    bool flatFrame = false;
    bool answersHorizontalSpeed = false;
};

// A vehicle of the simable it is given, active, loaded and driven by a driver of `driverClass`.
struct Vehicle : IVehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable) : IVehicle(owner), simable(simable) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return vehicleClass; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override
    {
        if (keepsSpeed)
            speed = s;
    }
    IVehicleAI* GetVehicleAI() override { return ai; }
    int GetDriverClass() const override { return driverClass; }
    void SetActivationState(int s) override
    {
        if (keepsActivationState)
            state = s;
    }
    int GetActivationState() const override { return state; }
    bool IsActive() const override { return active; }
    bool IsDamaged() const override { return damaged; }
    bool IsHeld() const override { return held; }
    float GetSlipAngle() const override { return slip; }
    // Places the car (records where when asked) and answers `placesOnGround`.
    bool SetVehicleOnGround(const bVector3& p, const bVector3&, bool) override
    {
        if (recordsPlacements)
            placed.push_back(p);
        return placesOnGround;
    }

    ISimable* simable;
    IVehicleAI* ai = nullptr;
    uint32_t vehicleClass = 0;
    float speed = 0.0f;
    int driverClass = 1;
    int state = 1;
    bool keepsSpeed = true;           // false: SetSpeed is ignored
    bool keepsActivationState = true; // false: SetActivationState is ignored
    bool active = false;
    bool damaged = false, held = false;
    float slip = 0.0f; // turns
    bool placesOnGround = true;
    bool recordsPlacements = false;
    std::vector<bVector3> placed;
};

// A gearbox in `gear` that shifts at once, recording each shift when asked.
struct Gearbox : ITransmission {
    explicit Gearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    bool Shift(int g, bool) override
    {
        if (recordsShifts)
            shifts.push_back(g);
        gear = g;
        return true;
    }
    int gear = 2;
    bool recordsShifts = false;
    std::vector<int> shifts;
};

// A body's vehicle interface recording the timed mode and the body flag a car's start and quit
// give it (-1 until set).
struct StartFlagBody : IRBVehicle {
    explicit StartFlagBody(UCOM::Object* owner) : IRBVehicle(owner) {}
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    void SetTimedMode(int mode, float seconds) override
    {
        timedMode = mode;
        timedSeconds = seconds;
    }
    void SetSpeedBreakerImmunity(bool) override {}
    void SetBodyFlag(uint8_t flag) override { bodyFlag = flag; }
    int timedMode = -1;
    float timedSeconds = -1.0f;
    int bodyFlag = -1;
};

// Records the positions simple physics hands over and their weights.
struct RecordingBlend : IBlendable {
    explicit RecordingBlend(UCOM::Object* owner) : IBlendable(owner) {}
    void AddBlend(const bVector4& value, const bVector3& gain, uint16_t type, bool) override
    {
        if (type == BlendCommand::kPosition) {
            positions.push_back(bVector3{value.x, value.y, value.z});
            weights.push_back(gain.x);
        }
    }
    bVector3 GetBlendForce() const override { return bVector3{0, 0, 0}; }
    bVector3 GetBlendTorque() const override { return bVector3{0, 0, 0}; }
    void ClearBlends() override {}
    std::vector<bVector3> positions;
    std::vector<float> weights;
};

// Applies what simple physics hands over: the body moves there, faces where it moved (level) and
// has the velocity of the move over the step `dt`.
struct MovingBlend : IBlendable {
    MovingBlend(UCOM::Object* owner, Body* body, float dt) : IBlendable(owner), body(body), dt(dt) {}
    void AddBlend(const bVector4& value, const bVector3&, uint16_t type, bool) override
    {
        if (type != BlendCommand::kPosition)
            return;
        const bVector3 next{value.x, value.y, value.z};
        const bVector3 move = next - body->position;
        const float l = std::sqrt(move.x * move.x + move.z * move.z);
        if (l > 1e-4f)
            body->forward = bVector3{move.x / l, 0.0f, move.z / l};
        body->velocity = move * (1.0f / dt);
        body->position = next;
        ++moves;
    }
    bVector3 GetBlendForce() const override { return bVector3{0, 0, 0}; }
    bVector3 GetBlendTorque() const override { return bVector3{0, 0, 0}; }
    void ClearBlends() override {}
    Body* body;
    float dt;
    int moves = 0;
};

// The plainest vehicle AI: the behaviour at the perpetrator think rate.
class AI : public AIVehicle {
public:
    explicit AI(const BehaviorParams& p) : AIVehicle(p, kPerpetratorRate, 0.0f) {}
};

// A vehicle AI whose think (counted) runs the behaviour's think, then its goal; wants simple
// physics when asked to.
class GoalAI : public AIVehicle {
public:
    explicit GoalAI(const BehaviorParams& p, bool simple = false) : AIVehicle(p, kPerpetratorRate, 0.0f), simple(simple) {}
    bool WantsSimplePhysics() const override { return simple; }
    void Think(float dt) override
    {
        ++thinks;
        AIVehicle::Think(dt);
        if (AIGoal* goal = GetGoal())
            goal->Update(dt);
    }
    bool simple;
    int thinks = 0;
};

// Runs the drive-to navigator ahead of the car along the road and drives at it at `speed`
// (asking to steer when `steers`); it never finishes.
class RoadAction : public AIAction {
public:
    RoadAction(AIActionParams* p, const char* name, float speed, bool steers)
        : AIAction(p, name, 1.0f), speed(speed), steers(steers)
    {
    }
    void Update(float) override
    {
        IVehicleAI* ai = GetVehicleAI();
        WRoadNav* nav = ai->GetDriveToNav();
        if (!nav->IsValid())
            ai->ResetDriveToNav(0, false);
        ai->AdvanceDriveToNav(ai->GetLookAheadDistance(), ai->GetForwardVector(), false, false);
        ai->SetDriveToPoint(nav->GetPosition());
        ai->SetDesiredSpeed(speed);
        if (steers)
            ai->RequestSteering();
    }
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return GetVehicleAI() != nullptr; }
    void Notify(uint32_t) override {}
    float speed;
    bool steers;
};

// The event system the simulation's ticks post their task events to (queue 1 holds a tick's 24).
struct Events {
    Events()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = 4096;
        config.queueSize[1] = 4096;
        config.queueSize[2] = config.queueSize[3] = 1024;
        config.postOffice = 1;
        ok = EventSys::Init(config);
        EventSys::ChainGameQueues();
    }
    ~Events() { EventSys::Shutdown(); }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    static void Drain()
    {
        while (EventSys::Pump(3)) {
        }
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

} // namespace aitest
