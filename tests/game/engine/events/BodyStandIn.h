#pragma once
// A rigid body for tests and benchmarks that place and move bodies by hand.
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

namespace simtest {

// Mass 1, radius 0.5 and half extents of 0.5: it sits where it is put and answers the velocity it
// is given; impulses and angular velocity are ignored, and forces and torques only summed.
class PlacedBody final : public UCOM::Object, public IRigidBody {
public:
    PlacedBody() : IRigidBody(this) {}
    float GetMass() const override { return 1.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{0.5f, 0.5f, 0.5f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3& f) override { force = force + f; }
    void AddForceAndTorque(const bVector3& f, const bVector3& t) override
    {
        force = force + f;
        torque = torque + t;
    }
    const bVector3* GetForceAccumulator() const override { return &force; }
    const bVector3* GetTorqueAccumulator() const override { return &torque; }
    void LocalToWorld(bVector3*, bool) const override {}
    float GetRadius() const override { return 0.5f; }
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 force{0, 0, 0};
    bVector3 torque{0, 0, 0};
};

} // namespace simtest
