#pragma once
// A rigid body's dynamic state: where it is (transform and swept transform), how it moves (both
// velocities), how it resists (inverse mass and principal inverse inertia, damping, velocity
// limits) and how far it is from falling asleep (deactivation counters and samples).
//
// Every kind has exactly the storage of the base class, so an entity keeps one motion slot
// (hkpMaxSizeMotion) and builds whatever kind its motion type selects into it. The kinds differ
// in how inertia is stored and how impulses are applied.
#include <cstdint>

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkVector4.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpMaxSizeMotion;

enum : int {
    HK_MEMORY_CLASS_DEACTIVATOR = 43,
    HK_MEMORY_CLASS_ENTITY = 45,
    HK_MEMORY_CLASS_MOTION = 46,
    HK_MEMORY_CLASS_SIMISLAND = 50,
};

class hkpMotion : public hkReferencedObject {
public:
    enum MotionType : uint8_t {
        MOTION_INVALID = 0,
        MOTION_DYNAMIC = 1,
        MOTION_SPHERE_INERTIA = 2,
        MOTION_STABILIZED_SPHERE_INERTIA = 3,
        MOTION_BOX_INERTIA = 4,
        MOTION_STABILIZED_BOX_INERTIA = 5,
        MOTION_KEYFRAMED = 6,
        MOTION_FIXED = 7,
        MOTION_THIN_BOX_INERTIA = 8,
        MOTION_CHARACTER = 9,
        MOTION_MAX_ID = 10,
    };
    // deactivationIntegrateCounter of a body that never deactivates.
    static constexpr uint8_t NEVER_DEACTIVATE = 255;

    // The base constructor: a body at rest at the pose (algorithm of the base motion).
    hkpMotion(const hkVector4& position, const hkQuaternion& rotation);
    // Finishing a motion loaded in place (reference count 1, class); its members are kept.
    explicit hkpMotion(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    ~hkpMotion() override = default;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_MOTION; }

    // --- virtual operations (the base versions where the base kind has one) ---
    virtual void setMass(float m);
    virtual void setMassInv(float mInv);
    virtual void getInertiaLocal(hkMatrix3& out) const = 0;
    virtual void getInertiaWorld(hkMatrix3& out) const = 0;
    virtual void setInertiaLocal(const hkMatrix3& inertia) = 0;
    virtual void setInertiaInvLocal(const hkMatrix3& inertiaInv) = 0;
    virtual void getInertiaInvLocal(hkMatrix3& out) const = 0;
    virtual void getInertiaInvWorld(hkMatrix3& out) const = 0;
    virtual void setCenterOfMassInLocal(const hkVector4& centerOfMass);
    virtual void setPosition(const hkVector4& position);
    virtual void setRotation(const hkQuaternion& rotation);
    virtual void setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation);
    virtual void setTransform(const hkTransform& transform);
    virtual void setLinearVelocity(const hkVector4& v);
    virtual void setAngularVelocity(const hkVector4& w);
    virtual void applyLinearImpulse(const hkVector4& impulse);
    virtual void applyPointImpulse(const hkVector4& impulse, const hkVector4& point) = 0;
    virtual void applyAngularImpulse(const hkVector4& impulse) = 0;
    virtual void applyForceAtPoint(float deltaTime, const hkVector4& force, const hkVector4& point) = 0;
    virtual void applyForce(float deltaTime, const hkVector4& force) = 0;
    virtual void applyTorque(float deltaTime, const hkVector4& torque) = 0;
    virtual void getMotionStateAndVelocitiesAndDeactivationType(hkpMotion* motionOut) const;

    // --- non-virtual operations ---
    float getMass() const;
    float getMassInv() const { return m_inertiaAndMassInv.v[3]; }
    MotionType getType() const { return MotionType(m_type); }
    void approxTransformAt(float time, hkTransform& out) const;
    void setDeactivationStamps(uint8_t selectFlag0, uint8_t selectFlag1, uint8_t worldCounter);
    void setDeactivationClass(int deactivationClass) { m_motionState.m_deactivationClass = uint8_t(deactivationClass); }
    hkMotionState* getMotionState() { return &m_motionState; }
    const hkMotionState* getMotionState() const { return &m_motionState; }
    const hkVector4& getLinearVelocity() const { return m_linearVelocity; }
    const hkVector4& getAngularVelocity() const { return m_angularVelocity; }
    const hkTransform& getTransform() const { return m_motionState.m_transform; }
    const hkVector4& getPosition() const { return m_motionState.m_transform.m_translation; }
    const hkQuaternion& getRotation() const { return m_motionState.m_sweptTransform.m_rotation1; }
    const hkVector4& getCenterOfMassLocal() const { return m_motionState.m_sweptTransform.m_centerOfMassLocal; }
    // The 14-bit counter state of one inactive-frame word (the two stamp bits removed).
    int getNumInactiveFrames(int which) const { return m_deactivationNumInactiveFrames[which] & 0x3FFF; }

    // Copies every data member (not the class) from another motion.
    void copyMotionData(const hkpMotion& other);

    // The motion factory: builds the kind the type (and, for MOTION_DYNAMIC, the inertia) selects
    // into storage and sets it up. Returns the motion built there.
    static hkpMotion* createMotion(int type, const hkVector4& position, const hkQuaternion& rotation, float mass,
                                   const hkMatrix3& inertiaLocal, const hkVector4& centerOfMass,
                                   float maxLinearVelocity, float maxAngularVelocity, void* storage);
    // Builds the kind of the given stored type into storage with default contents; any type that
    // is not a concrete kind gives a fixed motion.
    static hkpMotion* constructKind(int type, void* storage);
    // Installs the class of the given stored type (2 to 9) over a motion loaded in storage with
    // its finishing constructor. Null, with the storage untouched, for any other type.
    static hkpMotion* finishKind(int type, void* storage);
    // The type stored in the bytes of a motion that is not finished yet (no class installed).
    static int storedType(const void* storage);

    // Keeps the compiler from placing the type in the referenced object's tail, where the
    // reflected layout (and so a loaded motion) does not.
    uint32_t m_referencedTailPad = 0;
    uint8_t m_type;
    uint8_t m_deactivationIntegrateCounter;
    uint16_t m_deactivationNumInactiveFrames[2];
    hkMotionState m_motionState;
    hkVector4 m_inertiaAndMassInv;
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
    hkVector4 m_deactivationRefPosition[2];
    uint32_t m_deactivationRefOrientation[2];
    hkpMotion* m_savedMotion; // native: the stored motion of any kind
    uint16_t m_savedQualityTypeIndex;

protected:
    // Rotates a body-space diagonal into world space: R diag(d) R^T.
    void rotateDiagonal(float x, float y, float z, hkMatrix3& out) const;
};

// Three independent principal inverse inertias.
class hkpBoxMotion : public hkpMotion {
public:
    hkpBoxMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpBoxMotion(hkFinishLoadedObjectFlag f) : hkpMotion(f) {}

    void setMass(float m) override;
    void getInertiaLocal(hkMatrix3& out) const override;
    void getInertiaWorld(hkMatrix3& out) const override;
    void setInertiaLocal(const hkMatrix3& inertia) override;
    void setInertiaInvLocal(const hkMatrix3& inertiaInv) override;
    void getInertiaInvLocal(hkMatrix3& out) const override;
    void getInertiaInvWorld(hkMatrix3& out) const override;
    void applyPointImpulse(const hkVector4& impulse, const hkVector4& point) override;
    void applyAngularImpulse(const hkVector4& impulse) override;
    void applyForceAtPoint(float deltaTime, const hkVector4& force, const hkVector4& point) override;
    void applyForce(float deltaTime, const hkVector4& force) override;
    void applyTorque(float deltaTime, const hkVector4& torque) override;
};

class hkpStabilizedBoxMotion : public hkpBoxMotion {
public:
    hkpStabilizedBoxMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpStabilizedBoxMotion(hkFinishLoadedObjectFlag f) : hkpBoxMotion(f) {}
};

class hkpThinBoxMotion : public hkpBoxMotion {
public:
    hkpThinBoxMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpThinBoxMotion(hkFinishLoadedObjectFlag f) : hkpBoxMotion(f) {}
};

// One inverse inertia repeated on all three axes.
class hkpSphereMotion : public hkpMotion {
public:
    hkpSphereMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpSphereMotion(hkFinishLoadedObjectFlag f) : hkpMotion(f) {}

    void getInertiaLocal(hkMatrix3& out) const override;
    void getInertiaWorld(hkMatrix3& out) const override;
    void setInertiaLocal(const hkMatrix3& inertia) override;
    void setInertiaInvLocal(const hkMatrix3& inertiaInv) override;
    void getInertiaInvLocal(hkMatrix3& out) const override;
    void getInertiaInvWorld(hkMatrix3& out) const override;
    void applyPointImpulse(const hkVector4& impulse, const hkVector4& point) override;
    void applyAngularImpulse(const hkVector4& impulse) override;
    void applyForceAtPoint(float deltaTime, const hkVector4& force, const hkVector4& point) override;
    void applyForce(float deltaTime, const hkVector4& force) override;
    void applyTorque(float deltaTime, const hkVector4& torque) override;
};

class hkpStabilizedSphereMotion : public hkpSphereMotion {
public:
    hkpStabilizedSphereMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpStabilizedSphereMotion(hkFinishLoadedObjectFlag f) : hkpSphereMotion(f) {}
};

class hkpCharacterMotion : public hkpSphereMotion {
public:
    hkpCharacterMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpCharacterMotion(hkFinishLoadedObjectFlag f) : hkpSphereMotion(f) {}
};

// Infinite mass: moved only by setting its pose and velocities. Keeps the body's dynamic motion
// (savedMotion) while the body is keyframed or fixed.
class hkpKeyframedRigidMotion : public hkpMotion {
public:
    hkpKeyframedRigidMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpKeyframedRigidMotion(hkFinishLoadedObjectFlag f) : hkpMotion(f) {}
    ~hkpKeyframedRigidMotion() override;

    void setMass(float) override {}
    void setMassInv(float) override {}
    void getInertiaLocal(hkMatrix3& out) const override { out.setZero(); }
    void getInertiaWorld(hkMatrix3& out) const override { out.setZero(); }
    void setInertiaLocal(const hkMatrix3&) override {}
    void setInertiaInvLocal(const hkMatrix3&) override {}
    void getInertiaInvLocal(hkMatrix3& out) const override { out.setZero(); }
    void getInertiaInvWorld(hkMatrix3& out) const override { out.setZero(); }
    void applyLinearImpulse(const hkVector4&) override {}
    void applyPointImpulse(const hkVector4&, const hkVector4&) override {}
    void applyAngularImpulse(const hkVector4&) override {}
    void applyForceAtPoint(float, const hkVector4&, const hkVector4&) override {}
    void applyForce(float, const hkVector4&) override {}
    void applyTorque(float, const hkVector4&) override {}

    virtual void setStepPosition(float, float) {}
    // Takes a reference on the new motion and drops the one on the old.
    virtual void setStoredMotion(hkpMotion* savedMotion);
};

class hkpFixedRigidMotion : public hkpKeyframedRigidMotion {
public:
    hkpFixedRigidMotion(const hkVector4& position, const hkQuaternion& rotation);
    explicit hkpFixedRigidMotion(hkFinishLoadedObjectFlag f) : hkpKeyframedRigidMotion(f) {}

    void setLinearVelocity(const hkVector4&) override {}
    void setAngularVelocity(const hkVector4&) override {}
    // Copies the motion state into the other motion with both velocities 0.
    virtual void getPositionAndVelocities(hkpMotion* motionOut) const;
};

// The storage class: big enough for every kind.
class hkpMaxSizeMotion : public hkpKeyframedRigidMotion {
public:
    hkpMaxSizeMotion(const hkVector4& position, const hkQuaternion& rotation)
        : hkpKeyframedRigidMotion(position, rotation)
    {
        m_type = MOTION_INVALID;
    }
    explicit hkpMaxSizeMotion(hkFinishLoadedObjectFlag f) : hkpKeyframedRigidMotion(f) {}
};

static_assert(sizeof(hkpBoxMotion) == sizeof(hkpMotion) && sizeof(hkpSphereMotion) == sizeof(hkpMotion) &&
                  sizeof(hkpFixedRigidMotion) == sizeof(hkpMotion) && sizeof(hkpMaxSizeMotion) == sizeof(hkpMotion) &&
                  sizeof(hkpThinBoxMotion) == sizeof(hkpMotion) && sizeof(hkpCharacterMotion) == sizeof(hkpMotion),
              "every motion kind fits the one motion slot");

// Allocates a stored motion (reference count 1, memory class 46) that copies the given one.
hkpMotion* hkpCreateStoredMotionCopy(const hkpMotion& source);
