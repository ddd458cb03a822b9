#pragma once
// SimpleRigidBody: a cheap body the physics SDK never sees, a sphere of a radius and a mass whose
// transform and velocities the game integrates itself (knocked-loose props, spike strips). Each
// takes one of 96 slots and a row of the tick's proximity table, where the simple-body pass
// records the rigid-body systems (bits 0-91) and simple bodies (bits 92 + slot) it overlaps.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsTick.h"

#include <cstdint>

// The creation block of a simple body (its type name is "RBSimpleParams").
struct RBSimpleParams {
    uint32_t typeKey = 0; // name hash of "RBSimpleParams"
    const void* data = nullptr;
    const bVector3* position = nullptr;
    const bVector3* linearVelocity = nullptr;
    const bVector3* angularVelocity = nullptr;
    const bMatrix4* orientation = nullptr; // rows 0-2 used
    float radius = 0.0f;
    float mass = 0.0f;

    static uint32_t TypeKey();
};

class SimpleRigidBody : public Behavior, public IRigidBody, public ISimpleBody {
public:
    static constexpr int kSlots = kSimpleBodySlots;
    static constexpr uint8_t kNoSlot = 255;
    // The first proximity bit of the simple bodies; systems use bits 0-91.
    static constexpr int kSimpleBit = 92;
    enum Flag : uint16_t {
        kNoSimpleTests = 0x1,
        kNoSystemTests = 0x2,
        kDamping = 0x4,
        kMoves = 0x8,
        kBoxPrimitive = 0x40,
        kOrientedPairs = 0x80,
        kCollisionTypes = 0x100,
        kRotates = 0x200,
        kNotSameOwnerType = 0x4000,
        kSpherePrimitive = 0x8000,
    };

    SimpleRigidBody(const BehaviorParams& params, const RBSimpleParams& block);
    ~SimpleRigidBody() override;

    // The body in slot n (0-95), or null.
    static SimpleRigidBody* GetByIndex(int n);
    static int CountLive();

    // ---- Behavior ----
    void Reset() override {}

    // ---- ISimpleBody ----
    void PreUpdate(float dt) override;
    bool TestsSystems() const override { return (fFlags & kNoSystemTests) == 0; }
    bool TestsSimpleBodies() const override { return (fFlags & kNoSimpleTests) == 0; }
    void TestSystems(float dt) override;
    void TestSimpleBody(ISimpleBody& other, float dt) override;
    // flags := set | (flags & ~clear).
    void SetFlags(uint16_t clear, uint16_t set) { fFlags = uint16_t(set | (fFlags & ~clear)); }
    uint16_t GetFlags() const { return fFlags; }
    bool HasCollisionTypes() const { return (fFlags & kCollisionTypes) != 0; }
    // The body's row of the proximity table; null for a body without a slot.
    const uint32_t* GetProximityRow() const { return GetSimpleBodyContactRow(fSlot); }

    // ---- IRigidBody ----
    float GetMass() const override { return fMass; }
    const bVector3* GetPosition() const override { return &fPosition; }
    void SetPosition(const bVector3& position) override { fPosition = position; }
    const bVector3* GetLinearVelocity() const override { return &fLinearVelocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{fRadius, fRadius, fRadius}; }
    void SetLinearVelocity(const bVector3& velocity) override { fLinearVelocity = velocity; }
    void SetAngularVelocity(const bVector3& velocity) override { fAngularVelocity = velocity; }
    // Only the linear impulse acts, and only on a body that moves.
    void ApplyImpulseAtPoint(const bVector3& impulse, const bVector3& angularImpulse, const bVector3& point) override;
    // v += F / mass * dt (the simulation step) on a body that moves.
    void AddForce(const bVector3& force) override;
    void LocalToWorld(bVector3* vector, bool translate) const override;
    void WorldToLocal(bVector3* vector, bool translate) const override;
    void GetForwardVector(bVector3* out) const override { *out = Row(2); }
    void GetRightVector(bVector3* out) const override { *out = Row(0); }
    void GetUpVector(bVector3* out) const override { *out = Row(1); }
    void GetMatrix(bMatrix4* out) const override;
    void GetAngularVelocity(bVector3* out) const override { *out = fAngularVelocity; }
    bool IsSimpleBody() const override { return true; }
    // The slot (0-95), or -1 without one.
    int GetIndex() const override { return fSlot == kNoSlot ? -1 : int(fSlot); }
    int GetOwnerType() const override { return fOwnerType; }
    float GetRadius() const override { return fRadius; }
    void SetRadius(float radius) override { fRadius = radius; }
    // 0 for a body without a positive mass: nothing pushes it.
    float GetInverseMass() const override;
    void SetMass(float mass) override { fMass = mass; }
    float GetHorizontalSpeed() const override;
    void GetOrientation(bVector4* out) const override { *out = fOrientation; }
    void SetOrientation(const bMatrix4& matrix) override;
    void SetOrientation(const bVector4& quaternion) override;
    // 0 without flag 0x100; else 64 (80 for an explosion), a prop-like owner type 4 adding 0x10000
    // and 8, the player 4.
    uint32_t GetCollisionTypeFlags() const override;
    void GetPointVelocity(const bVector3& point, bVector3* out) const override;
    void TranslateX(float d) override { fPosition.x += d; }
    void TranslateY(float d) override { fPosition.y += d; }
    void TranslateZ(float d) override { fPosition.z += d; }
    void AddForceAndTorque(const bVector3& force, const bVector3&) override { AddForce(force); }
    void AddForceAtPoint(const bVector3& force, const bVector3&) override { AddForce(force); }
    const bVector3* GetForceAccumulator() const override { return &kZero; }
    const bVector3* GetTorqueAccumulator() const override { return &kZero; }
    void AddVelocity(const bVector3& direction, float scale) override;
    const bVector3* GetCenterOfMass() const override { return &kZero; }
    void GetInertia(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    bool IsSimulated() const override { return fSimulated != 0; }
    void SetExternallyDriven() override { fSimulated = 0; }
    void ClearExternallyDriven() override { fSimulated = 1; }

private:
    bVector3 Row(int i) const { return bVector3{fRows[i].x, fRows[i].y, fRows[i].z}; }
    void RowsFromQuaternion();
    static const bVector3 kZero;

    bVector4 fRows[3];
    bVector3 fPosition{0, 0, 0};
    bVector4 fOrientation{0, 0, 0, 1};
    uint8_t fSimulated = 1;
    uint8_t fSlot = kNoSlot;
    uint16_t fFlags = 0;
    bVector3 fLinearVelocity{0, 0, 0};
    float fRadius = 0.0f;
    bVector3 fAngularVelocity{0, 0, 0};
    float fMass = 0.0f;
    int fOwnerType = 0;
};
