#pragma once
// The chassis of a trailer: no driver and no steering, the traffic car's wheel step with the
// trailer's own tyre, every wheel braked while the trailer's body is in no articulation joint
// (not coupled to a tractor), a centre
// of mass that follows a speed curve, and a static sag that counts the load the hitch takes.
#include "game/vehicle/ChassisTraffic.h"

class IDynamicsEntity;

// What the trailer asks about its coupling: whether its body is in an articulation joint (the
// articulated-body solver answers by default) and the tractor towing it (the tractor installs
// that answer; until then no trailer hangs on a hitch).
struct TrailerHitch {
    bool connected = false;
    float mountZ = 0.0f; // z of the trailer-side mount, body frame
};
namespace TrailerCoupling {
using JointQuery = bool (*)(const IDynamicsEntity* entity);
using HitchQuery = bool (*)(const IVehicle* trailer, TrailerHitch* out);
struct Answers {
    JointQuery joint;
    HitchQuery hitch;
};
// Installs the answers (null puts back the defaults: the solver's joints, no tractor); returns
// the ones installed before.
Answers Install(JointQuery joint, HitchQuery hitch);
// Whether the entity is one of the two bodies of any articulation joint.
bool IsJointed(const IDynamicsEntity* entity);
// The tractor towing the trailer: false when there is none.
bool FindHitch(const IVehicle* trailer, TrailerHitch* out);
} // namespace TrailerCoupling

// The static sag of a trailer wheel under the weight w (negative) with the hitch at mount z h and
// the axles' mid point at z m: the load the wheels carry is w × h / (h − m), a quarter each, on a
// spring of rate k (N/m) and progression p. 0 for w ≥ 0 or a mount at or behind the axles.
float TrailerStaticSag(float weight, float mountZ, float axleMidZ, float k, float p);

class ChassisTrailer : public TrafficWheelChassis {
public:
    explicit ChassisTrailer(const BehaviorParams& params);
    ~ChassisTrailer() override;

    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ---- IChassis ----
    float GetWheelGrip(int wheel) const override { return wheels[Valid(wheel)].handbrake > 0.0f ? 0.0f : 1.0f; }

    // Static compression of wheel i under the weight w: with a coupled tractor the hitch takes its
    // share, otherwise the weight-bias rule of every chassis.
    float GetStaticCompression(int wheel, float weight) const;
    float GetAirborneTime() const { return airborneTime; }
    const bVector3& GetPlacedCentreOfMass() const { return centreOfMass; }

private:
    IDynamicsEntity* entity = nullptr;
    ICollisionBody* collisionBody = nullptr;
    float airborneTime = 0.0f;
    bVector3 centreOfMass{0, 0, 0};
};
