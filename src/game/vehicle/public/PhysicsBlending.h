#pragma once
// Physics blending: pulls a vehicle's body toward target states given from outside (a position,
// orientation, velocity, angular velocity, force or torque) by forces and torques on the body
// rather than by setting the state. Callers queue commands through IBlendable; once per
// simulation step every queued command, the last added first, becomes a push on the body, scaled
// per axis by its gains, and the queue empties.
// The queue is applied by the behaviour's own task in the tick phase just before the physics
// step, not in the owner's behaviour walk (which comes after the step): by then every behaviour
// has pushed the body for the coming step, so a target counts all of it and the body reaches the
// target whatever the order the owner's behaviours were loaded in.
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

#include <cstdint>
#include <vector>

// One queued target.
struct BlendCommand {
    enum Type : uint16_t {
        kPosition = 0,
        kOrientation = 1,
        kLinearVelocity = 2,
        kAngularVelocity = 3,
        kForce = 4,
        kTorque = 5,
    };
    bVector4 value{0, 0, 0, 0}; // a vector in x, y, z; a unit quaternion (x, y, z, w) for orientations
    bVector3 gain{1, 1, 1};     // per axis, applied to the final force or torque
    uint16_t type = kPosition;
    uint16_t bodyFrame = 0;     // torques (and the angular chain reaching them): gains in the body frame
};

class IBlendable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IBlendable)
    // Queues a command; ignored while the owner has no rigid body.
    virtual void AddBlend(const bVector4& value, const bVector3& gain, uint16_t type, bool bodyFrame) = 0;
    // The force and torque the last step applied.
    virtual bVector3 GetBlendForce() const = 0;
    virtual bVector3 GetBlendTorque() const = 0;
    virtual void ClearBlends() = 0;
};

class PhysicsBlending : public Behavior, public IBlendable {
public:
    explicit PhysicsBlending(const BehaviorParams& params);
    ~PhysicsBlending() override;

    // The tick phase of the behaviour's task: before the physics step (phase 4) and after the
    // phase in which a cinematic places its cars (2).
    static constexpr int32_t kTaskPhase = 3;

    void Reset() override { ClearBlends(); }
    bool OnTask(int32_t task, float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // Turns the queued commands into pushes for a step of dt (the task's work); a step of a
    // microsecond or less keeps the queue.
    void ApplyQueue(float dt);
    int32_t GetTask() const { return task; }

    void AddBlend(const bVector4& value, const bVector3& gain, uint16_t type, bool bodyFrame) override;
    bVector3 GetBlendForce() const override { return force; }
    bVector3 GetBlendTorque() const override { return torque; }
    void ClearBlends() override { queue.clear(); }

    size_t GetQueueSize() const { return queue.size(); }

private:
    void Process(const BlendCommand& command, float dt);

    int32_t task = 0;
    IRigidBody* body = nullptr;
    std::vector<BlendCommand> queue;
    bVector3 force{0, 0, 0};
    bVector3 torque{0, 0, 0};
};
