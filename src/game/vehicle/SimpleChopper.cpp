/*
 * Flies a helicopter body by turning a desired velocity and facing into one force and one angular
 * velocity per step. The constructor picks a flight collection, copies its numbers into fSpecs and
 * finds the owner's body and damage interfaces, which OnBehaviorChange finds again when those
 * mechanics change. OnTaskSimulate does the flying and keeps the hub offset, the smoothed angular
 * velocity and the last linear velocity for its next run. Its blocks depend on their order: the
 * tilt compares the current velocity with the one saved at the end of the previous run, and yaw
 * and tilt are joined only at the end.
 */
#include "game/vehicle/SimpleChopper.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.2831855f;

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const bVector3& a) { return std::sqrt(Dot(a, a)); }
bVector3 Normalised(const bVector3& a)
{
    const float l = Length(a);
    // A zero vector comes back unchanged instead of dividing by zero; an unset desired facing
    // relies on this and gives no yaw.
    return l > 0.0f ? a * (1.0f / l) : a;
}

uint32_t ChopperSpecsClass()
{
    static const uint32_t key = Attrib::StringToKey("chopperspecs");
    return key;
}

// The flight collection: the one the vehicle's record names, else the vehicle's own key, else the
// class's "default".
Attrib::Collection* FlightCollection(const PhysicsObject* owner)
{
    const uint32_t cls = ChopperSpecsClass();
    uint32_t key = Attrib::kDefaultCollectionKey;
    if (owner != nullptr && owner->GetAttributes().GetCollection() != nullptr) {
        key = owner->GetAttributes().GetCollectionKey();
        const Attrib::Attribute ref = owner->GetAttributes().Get(cls);
        // The size is checked before the cast, so data of another size is not read as a RefSpec. A
        // key found here replaces the vehicle's own; if no collection has it, the search goes
        // straight to the default.
        if (ref.IsValid() && ref.GetTypeDesc().GetSize() == sizeof(Attrib::RefSpec))
            if (const auto* spec = static_cast<const Attrib::RefSpec*>(ref.GetElementPointer(0)))
                key = spec->GetCollectionKey();
    }
    Attrib::Collection* c = Attrib::FindCollection(cls, key);
    return c != nullptr ? c : Attrib::FindCollection(cls, Attrib::kDefaultCollectionKey);
}

Behavior* MakeSimpleChopper(const BehaviorParams& p) { return new SimpleChopper(p); }
Behavior::Factory::Prototype gSimpleChopperPrototype{"SimpleChopper", &MakeSimpleChopper};

} // namespace

SimpleChopper::Specs SimpleChopper::Specs::Read(const Attrib::Instance& instance)
{
    Specs s;
    const auto value = [&](uint32_t key) { return instance.ValueOr<float>(key, 0.0f); };
    s.maxSpeed = value(kMaxSpeedKey);
    s.maxAcceleration = value(kMaxAccelerationKey);
    s.minAcceleration = value(kMinAccelerationKey);
    s.brakeAcceleration = value(kBrakeAccelerationKey);
    s.velocityGain = value(kVelocityGainKey);
    s.yawRateLimit = value(kYawRateLimitKey);
    s.climbPitchGain = value(kClimbPitchGainKey);
    s.pitchRateUpLimit = value(kPitchRateUpLimitKey);
    s.pitchRateLimit = value(kPitchRateLimitKey);
    s.rollRateLimit = value(kRollRateLimitKey);
    const Attrib::Collection* c = instance.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const uint32_t size = cls != nullptr ? cls->GetLayoutSize() : 0;
    const auto* layout = static_cast<const uint8_t*>(instance.GetLayout());
    float* gains[5] = {&s.rollGain, &s.rollRateGain, &s.pitchGainAccelerating, &s.pitchGainBraking, &s.pitchRateGain};
    // The order of gains must follow the layout. A layout of 12 bytes fills the first three, and
    // the other two stay 0.
    for (uint32_t i = 0; i < 5; ++i)
        if (layout != nullptr && 4 * i + 4 <= size)
            std::memcpy(gains[i], layout + 4 * i, 4);
    return s;
}

SimpleChopper::SimpleChopper(const BehaviorParams& params)
    : VehicleBehavior(params, 1), ISimpleChopper(TableOf(params.owner))
{
    const Attrib::Instance specs(FlightCollection(params.owner), nullptr);
    fSpecs = Specs::Read(specs);
    ReadInterfaces();
}

void SimpleChopper::ReadInterfaces()
{
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    fRigidBody = FindOn<IRigidBody>(table);
    fCollisionBody = FindOn<ICollisionBody>(table);
    fDamageable = FindOn<IDamageable>(table);
}

void SimpleChopper::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    // One mechanic serves both pointers, so both are found again; refreshing only one could leave
    // the other on the replaced body.
    if (mechanic == m.rigidBody) {
        fRigidBody = FindOn<IRigidBody>(table);
        fCollisionBody = FindOn<ICollisionBody>(table);
    } else if (mechanic == m.damage) {
        fDamageable = FindOn<IDamageable>(table);
    }
}

bVector3 SimpleChopper::GetPosition() const
{
    return fRigidBody != nullptr ? *fRigidBody->GetPosition() : bVector3{0, 0, 0};
}
bVector3 SimpleChopper::GetRightAxis() const
{
    bVector3 v{0, 0, 0};
    if (fRigidBody != nullptr)
        fRigidBody->GetRightVector(&v);
    return v;
}
bVector3 SimpleChopper::GetForwardAxis() const
{
    bVector3 v{0, 0, 0};
    if (fRigidBody != nullptr)
        fRigidBody->GetForwardVector(&v);
    return v;
}
bVector3 SimpleChopper::GetUpAxis() const
{
    bVector3 v{0, 0, 0};
    if (fRigidBody != nullptr)
        fRigidBody->GetUpVector(&v);
    return v;
}

void SimpleChopper::OnTaskSimulate(float dt)
{
    IRigidBody* body = fRigidBody;
    if (body == nullptr)
        return;

    // 1. The hub pivot: the point h above the centre keeps its place as the body turns.
    body->TranslateX(-fHubOffset.x);
    body->TranslateY(-fHubOffset.y);
    body->TranslateZ(-fHubOffset.z);
    bVector3 half{0, 0, 0};
    body->GetDimensions(&half);
    bMatrix4 m;
    body->GetMatrix(&m);
    // The old offset was taken off above, which puts the position at the hub; the new one leads
    // from the hub down the body's up axis to the centre. With half.y 2, an upright body has
    // offset (0, -2, 0), and taking it off and adding it again moves nothing. Once the up axis
    // points along x the offset is (-2, 0, 0), so the centre moves by (-2, 2, 0).
    fHubOffset = bVector3{m.v1.x, m.v1.y, m.v1.z} * -half.y;
    body->TranslateX(fHubOffset.x);
    body->TranslateY(fHubOffset.y);
    body->TranslateZ(fHubOffset.z);

    // 2. The desired speed, kept within the maximum.
    const float requested = Length(fDesiredVelocity);
    const float maxSpeed = fSpecs.maxSpeed * kMphToMs;
    if (requested > maxSpeed && requested > 0.0f)
        fDesiredVelocity = fDesiredVelocity * (maxSpeed / requested);

    // 3. The acceleration limit.
    const float speed = body->GetSpeed();
    // The speed itself serves as the limit between the two bounds: with bounds 10 and 30, a speed
    // of 5 gives 10, 20 gives 20 and 50 gives 30.
    float limit = std::min(std::max(speed, fSpecs.minAcceleration), fSpecs.maxAcceleration);
    if (fFullAuthority)
        limit = fSpecs.maxAcceleration;
    // Tested last, so braking overrides full authority too. The requested speed is the length
    // before the cap in step 2.
    if (speed - requested > 1.0f)
        limit = fSpecs.brakeAcceleration;

    // 4. Lift and drive.
    const bVector3 velocity = *body->GetLinearVelocity();
    const bVector3 error = fDesiredVelocity - velocity;
    const float d = Length(error) * fSpecs.velocityGain;
    const bVector3 command = d > 1.0f && (d > limit || fFullAuthority) ? error * (limit / d) : error * fSpecs.velocityGain;
    const float mass = body->GetMass();
    bVector3 force = command * mass;
    const float gravity = fCollisionBody != nullptr ? fCollisionBody->GetGravity() : 0.0f;
    // The subtraction lifts when gravity is negative: -10 with a mass of 1000 adds 10000 upward.
    // Without a collision body gravity counts as 0 and there is no lift.
    force.y -= mass * gravity;
    body->AddForce(force);

    // 5. Tilt. A flight collection without a maximum acceleration gives no tilt.
    bVector3 tilt{0, 0, 0};
    bVector3 forward{0, 0, 0}, right{0, 0, 0};
    body->GetForwardVector(&forward);
    body->GetRightVector(&right);
    // Both values are divisors below. When the block is skipped, tilt stays zero and step 7 lets
    // the pitch and roll rates fade out.
    if (dt > 0.005f && fSpecs.maxAcceleration > 0.0f) {
        bVector3 a = (velocity - fPreviousVelocity) * (1.0f / dt);
        body->WorldToLocal(&a, false);
        a = a * 0.2f;

        const float dz = 9.0f / fSpecs.maxAcceleration * a.z;
        // p is in turns, and a negative p lowers the nose. With a maximum of 18 and a forward
        // acceleration of 10, a.z is 2 after the scaling, dz is 1 and p is minus the accelerating
        // gain.
        float p = -dz * (dz > 0.0f ? fSpecs.pitchGainAccelerating : fSpecs.pitchGainBraking);
        if (a.y > 0.0f && speed > 15.0f && velocity.y > 0.0f)
            p += fSpecs.climbPitchGain * a.y;
        // Only the height of the axis is replaced, so the heading stays. From a level nose, p =
        // -0.05 gives a height of about -0.31, some 17 degrees down.
        const bVector3 targetForward = Normalised(bVector3{forward.x, std::sin(p * kTwoPi), forward.z});
        bVector3 l = Cross(targetForward, forward);
        body->WorldToLocal(&l, false);
        float pitchRate = -fSpecs.pitchRateGain * l.x;
        const float pitchLimit = pitchRate > 0.0f ? fSpecs.pitchRateUpLimit : fSpecs.pitchRateLimit;
        // std::clamp needs its lower bound not above the upper one, so the limit's sign is removed
        // first.
        pitchRate = std::clamp(pitchRate, -std::fabs(pitchLimit), std::fabs(pitchLimit));

        const float r = -(12.0f / fSpecs.maxAcceleration * a.x) * fSpecs.rollGain;
        const bVector3 targetRight = Normalised(bVector3{right.x, std::sin(r * kTwoPi), right.z});
        bVector3 k = Cross(targetRight, right);
        body->WorldToLocal(&k, false);
        const float rollLimit = std::fabs(fSpecs.rollRateLimit);
        const float rollRate = std::clamp(-fSpecs.rollRateGain * k.z, -rollLimit, rollLimit);

        tilt = bVector3{pitchRate, 0.0f, rollRate};
        body->LocalToWorld(&tilt, false);
        body->AddTorque(bVector3{0, 0, 0});
    }

    // 6. Yaw toward the desired facing.
    const bVector3 facing = Normalised(bVector3{fDesiredFacing.x, 0.0f, fDesiredFacing.z});
    const float yawLimit = std::fabs(fSpecs.yawRateLimit);
    // The cross product's y is the sine of the angle between the headings when the nose is level:
    // 30 degrees off asks for 4 before the limit.
    const float yaw = std::clamp(8.0f * Cross(forward, facing).y, -yawLimit, yawLimit);

    // 7. Smoothed angular velocity.
    const bVector3 target{tilt.x, yaw, tilt.z};
    // Each run moves one eighth of the way to the target, whatever dt is: from 0 toward 0.8 it
    // gives 0.1, then 0.1875. The y part of the world-space tilt is left out, as yaw takes its
    // place.
    fAngularVelocity = (fAngularVelocity * 7.0f + target) * (1.0f / 8.0f);
    body->SetAngularVelocity(fAngularVelocity);

    // 8.
    fPreviousVelocity = *body->GetLinearVelocity();
}
