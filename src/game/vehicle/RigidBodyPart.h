#pragma once
// RigidBodyPart: one SDK rigid body of a rigid-body system, seen by the rest of the game through
// IRigidBody. Game code reads the pose and velocities through it, adds forces and torques into its
// per-tick accumulators (handed to the SDK body in the system's next pre-step) and overrides its
// mass properties for one tick. It also answers the physics world's questions about its collidable.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "physics/dynamics/entity/hkpEntityListener.h"

#include <cstdint>

class hkpCollisionListener;
class hkpRigidBody;
class hkpShape;
class RigidBodySystem;

// The mass properties of a new part.
struct PartMassProperties {
    float mass = 0.0f;
    bVector3 inertia{0, 0, 0};      // principal diagonal, body axes
    bVector3 centerOfMass{0, 0, 0}; // body space
};

// Mass properties from the creation values. With `fromShape` and a positive mass: the shape's
// volume properties for the mass (any shape tree the SDK's mass computer measures: primitives,
// convex hulls, lists, collections, transforms) give the centre of mass (clamped to the half
// extents) and the inertia (each at least 0.1, no axis more than 14 times another); without a
// volume, a solid box of the half extents and a zero centre. Both are then doubled and
// scaled per axis by the positive components of `inertiaInput`. Without `fromShape` the input is
// the diagonal itself and the centre is zero.
PartMassProperties ComputePartMassProperties(const hkpShape* shape, float mass, const bVector3& inertiaInput,
                                             const bVector3& halfExtents, bool fromShape);
// The second half of the computation, from the shape's volume result (`hasVolume`, its tensor
// diagonal and centre of mass).
PartMassProperties FinishPartMassProperties(bool hasVolume, const bVector3& tensorDiagonal, const bVector3& center,
                                            float mass, const bVector3& inertiaInput, const bVector3& halfExtents);
// The (x, y), (x, z), (y, z) rule: the smaller of a pair is raised to 1/14 of the larger.
bVector3 LimitInertiaRatios(bVector3 inertia);

// A per-tick force or torque sum: three floats padded to 16 bytes so that the sums run on whole
// vectors, each read matching the write before it.
struct alignas(16) PartAccumulator {
    bVector3 v{0, 0, 0};
    float pad = 0.0f;

    void Clear() { *this = PartAccumulator{}; }
};

// Nothing derives from a part (it is made only by Create), so its own calls go straight to its
// own members.
class RigidBodyPart final : public UCOM::Object,
                      public IRigidBody,
                      public IRigidBodyOverrides,
                      public ICollidableOwner,
                      public hkpEntityActivationListener {
public:
    // Override bits.
    enum : uint32_t { kOverrideInertia = 1, kOverrideCenterOfMass = 2, kOverrideMass = 4, kOverrideFriction = 8 };

    // Makes the SDK body (not yet in a world) with the filter word, shape, pose, velocities and
    // mass properties. Its interface is registered on `interfaceTable`, or on the part itself when
    // that is null. Null when the SDK has no memory for the body.
    static RigidBodyPart* Create(RigidBodySystem* system, UCOM::Object* interfaceTable, const hkpShape* shape,
                                 uint32_t filterWord, const bVector3& position, const bMatrix4& orientation,
                                 const bVector3& linearVelocity, const bVector3& angularVelocity,
                                 const PartMassProperties& mass, float friction, uint32_t material);
    // Leaves the world and releases the SDK body.
    ~RigidBodyPart() override;

    hkpRigidBody* GetBody() const { return fBody; }
    RigidBodySystem* GetSystem() const { return fSystem; }
    bool IsInSDKWorld() const;
    // The SDK body's body-space centre of mass now (with any override).
    bVector3 GetBodyCenterOfMass() const;
    bVector3 GetWorldCenterOfMass() const;
    const bVector3& GetLastForce() const { return fLastForce; }
    uint32_t GetOverrideFlags() const { return fOverrideFlags; }
    float GetFriction() const { return fFriction; }
    float GetCurrentFriction() const;

    // ---- the system's per-tick work ----
    // Hands the accumulators to the SDK body over dt (waking it first when a force operation
    // marked it), keeps the force as the last force and clears them.
    void ApplyAccumulators(float dt);
    void ClearAccumulators();
    // Restores, at the end of a tick, every permanent value whose override was not renewed.
    void RestoreOverrides();
    void ZeroVelocities();
    void Wake();

    // ---- IRigidBody ----
    float GetMass() const override { return fMass; }
    // 0 for a body without a positive mass (it cannot be pushed).
    float GetInverseMass() const override { return fMass > 0.0f && fMass < 3.4e38f ? 1.0f / fMass : 0.0f; }
    const bVector3* GetPosition() const override;
    void SetPosition(const bVector3& position) override;
    const bVector3* GetLinearVelocity() const override;
    void GetDimensions(bVector3* out) const override;
    void SetLinearVelocity(const bVector3& velocity) override;
    void SetAngularVelocity(const bVector3& velocity) override;
    void ApplyImpulseAtPoint(const bVector3& impulse, const bVector3& angularImpulse, const bVector3& worldPoint) override;
    void AddForce(const bVector3& force) override;
    void LocalToWorld(bVector3* vector, bool translate) const override;
    float GetSpeed() const override;
    void GetForwardVector(bVector3* out) const override;
    void GetMatrix(bMatrix4* out) const override;
    void GetAngularVelocity(bVector3* out) const override;
    bool IsSimpleBody() const override { return false; }
    int GetIndex() const override;
    int GetOwnerType() const override;
    float GetRadius() const override;
    void SetRadius(float radius) override;
    void SetMass(float mass) override;
    float GetHorizontalSpeed() const override;
    void GetRightVector(bVector3* out) const override;
    void GetUpVector(bVector3* out) const override;
    void GetOrientation(bVector4* out) const override;
    void SetOrientation(const bMatrix4& matrix) override;
    void SetOrientation(const bVector4& quaternion) override;
    uint32_t GetCollisionTypeFlags() const override;
    void GetPointVelocity(const bVector3& point, bVector3* out) const override;
    void TranslateX(float d) override;
    void TranslateY(float d) override;
    void TranslateZ(float d) override;
    void AddForceAndTorque(const bVector3& force, const bVector3& torque) override;
    void AddForceAtPoint(const bVector3& force, const bVector3& point) override;
    void AddTorqueFromForce(const bVector3& force, const bVector3& point) override;
    void AddTorque(const bVector3& torque) override;
    const bVector3* GetForceAccumulator() const override { return &fForce.v; }
    const bVector3* GetTorqueAccumulator() const override { return &fTorque.v; }
    bVector3 GetAccumulatedWeight() const override { return fWeight.v; }
    // Sums the system's weight into the force accumulator and keeps it apart until the next apply.
    void AddWeight(const bVector3& weight);
    // Sum a force or torque into its accumulator without waking anything (the post-step's drag).
    void AccumulateForce(const bVector3& force);
    void AccumulateTorque(const bVector3& torque);
    void AddVelocity(const bVector3& direction, float scale) override;
    void OverrideInertia(const bVector3& diagonal) override;
    void OverrideMass(float mass) override;
    void OverrideFriction(float friction) override;
    void OverrideCenterOfMass(const bVector3& point) override;
    void WorldToLocal(bVector3* vector, bool translate) const override;
    // This side's share of a contact between two cars, as WorldToLocal and LocalToWorld give it
    // step by step: *unitNormal = the normal turned into the body's axes, its up component
    // cubed, normalised (a zero vector stays zero) and turned back to world space; *point = the
    // position moved, in the body's axes, to the height of the body's centre of mass.
    void FlattenContactSide(const bVector3& normal, const bVector3& position, bVector3* unitNormal,
                            bVector3* point) const;
    void SetCenterOfMass(const bVector3& point) override;
    const bVector3* GetCenterOfMass() const override { return &fCenterOfMass; }
    void SetInertia(const bVector3& diagonal) override;
    void GetInertia(bVector3* out) const override { *out = fInertia; }
    bool IsSimulated() const override;
    void SetExternallyDriven() override;
    void ClearExternallyDriven() override;

    // ---- ICollidableOwner ----
    uint32_t GetSurface(uint32_t) const override { return fMaterial; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kRigidBody; }
    IRigidBody* GetOwnerBody() override { return this; }

    // ---- the SDK's activation notices ----
    void entityDeactivatedCallback(hkpEntity*) override;
    void entityActivatedCallback(hkpEntity*) override;

private:
    RigidBodyPart(RigidBodySystem* system, UCOM::Object* interfaceTable, hkpRigidBody* body,
                  const PartMassProperties& mass, float friction, uint32_t material);
    // A force operation: false (nothing happens) for a removed system; otherwise the system
    // becomes active and the wake-on-apply mark is set.
    bool BeginForce();
    void SetBodyInertia(const bVector3& diagonal);

    hkpRigidBody* fBody;
    // The listener of the body's contact points (owned; registered with the body).
    hkpCollisionListener* fContactListener = nullptr;
    RigidBodySystem* fSystem;
    PartAccumulator fForce;
    PartAccumulator fWeight; // the part of fForce that is the weight
    PartAccumulator fTorque;
    bVector3 fLastForce{0, 0, 0};
    uint8_t fWakeOnApply = 0;
    uint32_t fPreviousOverrideFlags = 0;
    uint32_t fOverrideFlags = 0;
    bVector3 fInertia;
    bVector3 fCenterOfMass;
    float fMass;
    float fFriction;
    uint32_t fMaterial;
};
