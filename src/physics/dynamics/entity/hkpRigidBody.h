#pragma once
// The one concrete entity: built from a construction record, moved by teleports, velocities and
// impulses, reshaped and re-massed. Changes that touch the world are queued while the world is
// locked for critical operations.
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpRigidBodyCinfo.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

class hkpRigidBody : public hkpEntity {
public:
    explicit hkpRigidBody(const hkpRigidBodyCinfo& info);
    explicit hkpRigidBody(hkFinishLoadedObjectFlag flag) : hkpEntity(flag) {}

    hkMotionState* getMotionState() override { return getMotion()->getMotionState(); }
    bool setShape(const hkpShape* shape) override;

    void getCinfo(hkpRigidBodyCinfo& info) const;
    // A new body (reference count 1, in no world) with this body's construction fields, motion
    // (and its own copy of a stored motion), properties, name and user value.
    virtual hkpRigidBody* clone() const;

    void setMass(float m) { getMotion()->setMass(m); }
    void setMassInv(float mInv) { getMotion()->setMassInv(mInv); }
    float getMass() const { return getMotion()->getMass(); }
    void setInertiaLocal(const hkMatrix3& inertia) { getMotion()->setInertiaLocal(inertia); }
    void setInertiaInvLocal(const hkMatrix3& inertiaInv) { getMotion()->setInertiaInvLocal(inertiaInv); }
    void setFriction(float f) { m_material.m_friction = f; }
    void setRestitution(float r) { m_material.m_restitution = r; }
    // Needs a shape: the body's radius is recomputed from it.
    void setCenterOfMassLocal(const hkVector4& centerOfMass);

    void setPosition(const hkVector4& position);
    void setRotation(const hkQuaternion& rotation);
    void setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation);
    void setTransform(const hkTransform& transform);
    void updateAfterTransformChange();

    void setLinearVelocity(const hkVector4& v);
    void setAngularVelocity(const hkVector4& w);
    void applyLinearImpulse(const hkVector4& impulse);
    void applyAngularImpulse(const hkVector4& impulse);
    void applyPointImpulseAsCriticalOperation(const hkVector4& impulse, const hkVector4& point);
    void setPositionAndRotationAsCriticalOperation(const hkVector4& position, const hkQuaternion& rotation);

    const hkVector4& getPosition() const { return getMotion()->getPosition(); }
    const hkQuaternion& getRotation() const { return getMotion()->getRotation(); }
    const hkVector4& getLinearVelocity() const { return getMotion()->getLinearVelocity(); }
    const hkVector4& getAngularVelocity() const { return getMotion()->getAngularVelocity(); }
    const hkTransform& getTransform() const { return getMotion()->getTransform(); }

    // Switches between dynamic kinds, keyframed and fixed (queued while the world is locked,
    // then 0); see hkpWorldOps::setMotionType.
    int setMotionType(int newType, int activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                      int filterUpdateMode = hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);

    void setDeactivatorType(int type);
    hkpRigidBodyDeactivator::DeactivatorType getDeactivatorType() const;
    hkpMotion* getStoredDynamicMotion() const;

private:
    // objectRadius from the shape's body-space box; with derivePenetration also the allowed
    // penetration depth from the box's smallest extent.
    void updateRadiusFromShape(bool derivePenetration);
};

// A float whose bits are 0x7F7FFFEE (3.40282e38): "never penetrates" for fixed bodies.
inline float hkpFixedPenetrationDepth()
{
    return hkMath::bitsFloat(0x7F7FFFEEu);
}
