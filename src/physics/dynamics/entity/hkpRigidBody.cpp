/*
 * Builds a rigid body from a construction record and carries out later changes to it. The
 * constructor fills the entity's embedded motion storage with the kind of motion the record asks
 * for; getCinfo and clone go the other way. Shape, velocity, impulse and motion-type changes first
 * test the world's critical-operation lock and are either queued as an hkpWorldOperation or
 * applied at once. Teleports write the motion directly and then use updateAfterTransformChange to
 * bring the world in line. Radius and derived penetration depth both come from
 * updateRadiusFromShape, so a change of shape or center of mass has to go through it.
 */
#include "physics/dynamics/entity/hkpRigidBody.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

hkpRigidBodyCinfo::hkpRigidBodyCinfo()
{
    m_collisionFilterInfo = 0;
    m_shape = nullptr;
    m_collisionResponse = hkpMaterial::RESPONSE_SIMPLE_CONTACT;
    m_contactPointCallbackDelay = 0xFFFF;
    m_position.setZero4();
    m_rotation.setIdentity();
    m_linearVelocity.setZero4();
    m_angularVelocity.setZero4();
    m_inertiaTensor.setIdentity();
    m_centerOfMass.setZero4();
    m_mass = 1.0f;
    m_linearDamping = 0.0f;
    m_angularDamping = 0.05f;
    m_friction = 0.5f;
    m_restitution = 0.4f;
    m_maxLinearVelocity = 200.0f;
    m_maxAngularVelocity = 200.0f;
    // Not positive means "not chosen": a fixed body then takes hkpFixedPenetrationDepth, and other
    // bodies derive a depth from their shape.
    m_allowedPenetrationDepth = -1.0f;
    m_motionType = hkpMotion::MOTION_DYNAMIC;
    m_rigidBodyDeactivatorType = hkpRigidBodyDeactivator::DEACTIVATOR_SPATIAL;
    m_solverDeactivation = SOLVER_DEACTIVATION_LOW;
    // Zero lets the constructor pick the quality from the motion type.
    m_qualityType = 0;
    m_autoRemoveLevel = 0;
    m_numUserDatasInContactPointProperties = 0;
    m_forceCollideOntoPpu = false;
}

hkpRigidBody::hkpRigidBody(const hkpRigidBodyCinfo& info) : hkpEntity(info.m_shape)
{
    m_material.m_responseType = info.m_collisionResponse;
    m_processContactCallbackDelay = info.m_contactPointCallbackDelay;
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = info.m_collisionFilterInfo;

    // The base constructor has already put a motion in the embedded storage. It is destroyed
    // before another is built over the same bytes, and m_collidable.m_motion is set again in both
    // branches below.
    getMotion()->~hkpMotion();
    hkpMotion* motion;
    if (info.m_motionType == hkpMotion::MOTION_FIXED) {
        motion = new (m_motionStorage) hkpFixedRigidMotion(info.m_position, info.m_rotation);
        motion->m_motionState.m_maxLinearVelocity = UFloat8Encode(info.m_maxLinearVelocity);
        motion->m_motionState.m_maxAngularVelocity = UFloat8Encode(info.m_maxAngularVelocity);
        // A fixed body takes this class whatever m_solverDeactivation says, and the record's
        // velocities, mass and inertia are not used for it.
        motion->m_motionState.m_deactivationClass = 1;
        m_collidable.m_motion = motion->getMotionState();
        m_collidable.m_allowedPenetrationDepth =
            info.m_allowedPenetrationDepth > 0.0f ? info.m_allowedPenetrationDepth : hkpFixedPenetrationDepth();
    } else {
        motion = hkpMotion::createMotion(info.m_motionType, info.m_position, info.m_rotation, info.m_mass,
                                         info.m_inertiaTensor, info.m_centerOfMass, info.m_maxLinearVelocity,
                                         info.m_maxAngularVelocity, m_motionStorage);
        motion->m_motionState.m_deactivationClass = uint8_t(info.m_solverDeactivation);
        activate();
        motion->setLinearVelocity(info.m_linearVelocity);
        activate();
        motion->setAngularVelocity(info.m_angularVelocity);
        m_collidable.m_motion = motion->getMotionState();
        m_collidable.m_allowedPenetrationDepth = info.m_allowedPenetrationDepth;
    }
    // Has to follow the creation of the motion, because the deactivation counters live inside it.
    setDeactivatorType(info.m_rigidBodyDeactivatorType);
    motion->m_motionState.m_linearDamping = info.m_linearDamping;
    motion->m_motionState.m_angularDamping = info.m_angularDamping;
    if (info.m_shape) {
        // The radius is computed in either case; the depth is derived only if none was given. A
        // fixed body has a positive depth by now, so its value survives.
        updateRadiusFromShape(!(m_collidable.m_allowedPenetrationDepth > 0.0f));
    }
    // An explicit quality wins over the motion type. The cast through uint8_t keeps a negative
    // value within the low byte: -1 is stored as 0x00FF, not 0xFFFF.
    if (info.m_qualityType != 0) {
        m_collidable.m_broadPhaseHandle.m_objectQualityType = uint16_t(uint8_t(info.m_qualityType));
    } else if (motion->getType() == hkpMotion::MOTION_FIXED) {
        m_collidable.m_broadPhaseHandle.m_objectQualityType = 1;
    } else if (info.m_motionType == hkpMotion::MOTION_KEYFRAMED) {
        m_collidable.m_broadPhaseHandle.m_objectQualityType = 2;
    } else {
        m_collidable.m_broadPhaseHandle.m_objectQualityType = 3;
    }
    m_numUserDatasInContactPointProperties = info.m_numUserDatasInContactPointProperties;
    m_autoRemoveLevel = info.m_autoRemoveLevel;
    if (info.m_forceCollideOntoPpu) {
        m_collidable.m_forceCollideOntoPpu |= hkpCollidable::FORCE_PPU_USER_REQUEST;
    }
    m_material.m_friction = info.m_friction;
    m_material.m_restitution = info.m_restitution;
}

// The radius is half the box diagonal plus the distance from the box center to the center of mass,
// which is enough to enclose the box from an off-center point. A box from -1 to 1 on each axis
// with its center of mass at (1, 0, 0) gives 1.732 + 1 = 2.732. Without a shape nothing changes.
void hkpRigidBody::updateRadiusFromShape(bool derivePenetration)
{
    const hkpShape* shape = m_collidable.m_shape;
    if (!shape) {
        return;
    }
    hkAabb box;
    shape->getAabb(hkTransform::getIdentity(), 0.0f, box);
    hkVector4 e;
    e.setSub4(box.m_max, box.m_min);
    e.v[3] = 0.0f;
    hkVector4 c;
    c.setAdd4(box.m_min, box.m_max);
    c.mul4(0.5f);
    hkVector4 d;
    d.setSub4(c, getMotion()->getCenterOfMassLocal());
    d.v[3] = 0.0f;
    getMotion()->m_motionState.m_objectRadius = 0.5f * e.length3() + d.length3();
    if (derivePenetration) {
        float m = e.v[0];
        if (e.v[1] < m) m = e.v[1];
        if (e.v[2] < m) m = e.v[2];
        // A fifth of the thinnest side, capped at 0.1: a side of 0.3 gives 0.06, a side of 2 gives
        // 0.1. Both formulas meet at 0.5, so there is no jump.
        m_collidable.m_allowedPenetrationDepth = m < 0.5f ? 0.2f * m : 0.1f;
    }
}

// Reads the live state back into a record the constructor accepts. The speed limits are held in an
// encoded 8-bit form, so the decoded values can differ slightly from those first passed in.
void hkpRigidBody::getCinfo(hkpRigidBodyCinfo& info) const
{
    const hkpMotion* motion = getMotion();
    info.m_collisionFilterInfo = m_collidable.m_broadPhaseHandle.m_collisionFilterInfo;
    info.m_shape = m_collidable.m_shape;
    info.m_collisionResponse = m_material.m_responseType;
    info.m_contactPointCallbackDelay = m_processContactCallbackDelay;
    info.m_position = motion->m_motionState.m_transform.m_translation;
    info.m_rotation = motion->m_motionState.m_sweptTransform.m_rotation1;
    info.m_linearVelocity = motion->m_linearVelocity;
    info.m_angularVelocity = motion->m_angularVelocity;
    motion->getInertiaLocal(info.m_inertiaTensor);
    info.m_centerOfMass = motion->getCenterOfMassLocal();
    info.m_mass = motion->getMass();
    info.m_linearDamping = motion->m_motionState.m_linearDamping;
    info.m_angularDamping = motion->m_motionState.m_angularDamping;
    info.m_friction = m_material.m_friction;
    info.m_restitution = m_material.m_restitution;
    info.m_maxLinearVelocity = hkUFloat8::decode(motion->m_motionState.m_maxLinearVelocity);
    info.m_maxAngularVelocity = hkUFloat8::decode(motion->m_motionState.m_maxAngularVelocity);
    info.m_allowedPenetrationDepth = m_collidable.m_allowedPenetrationDepth;
    info.m_motionType = int8_t(motion->m_type);
    info.m_rigidBodyDeactivatorType = getDeactivatorType();
    info.m_solverDeactivation = int8_t(motion->m_motionState.m_deactivationClass);
    // The constructor's own choice comes back as an explicit quality. Changing only the motion
    // type in this record therefore does not make a new body pick its quality afresh.
    info.m_qualityType = int8_t(m_collidable.m_broadPhaseHandle.m_objectQualityType & 0xFF);
    info.m_autoRemoveLevel = m_autoRemoveLevel;
    info.m_numUserDatasInContactPointProperties = m_numUserDatasInContactPointProperties;
    // Just the user's bit is reported; the flag field can hold other bits as well.
    info.m_forceCollideOntoPpu = (m_collidable.m_forceCollideOntoPpu & hkpCollidable::FORCE_PPU_USER_REQUEST) != 0;
}

hkpRigidBody* hkpRigidBody::clone() const
{
    hkpRigidBodyCinfo info;
    getCinfo(info);
    hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
    if (!body) {
        return nullptr;
    }
    const hkpMotion* src = getMotion();
    // The record carries only part of the motion, so the motion built from it is replaced by one
    // of the source's exact kind and filled by copyMotionData.
    body->getMotion()->~hkpMotion();
    hkpMotion* dst = hkpMotion::constructKind(src->m_type, body->m_motionStorage);
    dst->copyMotionData(*src);
    // Cleared first so that the clone cannot end up holding the source's saved motion; it gets a
    // separate copy if there is one.
    dst->m_savedMotion = nullptr;
    if (src->m_savedMotion) {
        hkpMotion* copy = hkpCreateStoredMotionCopy(*src->m_savedMotion);
        dst->m_savedMotion = copy;
    }
    body->m_collidable.m_motion = dst->getMotionState();
    body->copyProperties(*this);
    body->m_name = m_name;
    body->m_userData = m_userData;
    return body;
}

// Returns false when the change was only queued and true when it has been made. A null shape is
// accepted: the old one is released and no radius is computed.
bool hkpRigidBody::setShape(const hkpShape* shape)
{
    hkpWorld* world = m_world;
    if (world && world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::SET_SHAPE, this);
        op.m_object2 = const_cast<hkpShape*>(shape);
        world->queueOperation(op);
        return false;
    }
    if (world) {
        updateChildShapeAabbCache(world, shape);
        // The lock is held from leaving the broad phase until re-entry, so a listener that sets a
        // velocity on this body meanwhile has that call queued.
        world->lockCriticalOperations();
        hkpWorldOps::removeEntityFromBroadPhase(world, this);
    }
    const hkpShape* old = m_collidable.m_shape;
    // The new reference is taken before the old one is dropped; otherwise setting the same shape
    // again could destroy it in between.
    if (shape) {
        const_cast<hkpShape*>(shape)->addReference();
    }
    m_collidable.m_shape = shape;
    if (old) {
        const_cast<hkpShape*>(old)->removeReference();
    }
    if (shape) {
        updateRadiusFromShape(false);
    }
    // A depth belonging to the old shape is discarded so that the next step derives a new one. The
    // bit pattern is that of hkpFixedPenetrationDepth, which must outlive shape changes. With no
    // old shape, a positive depth set earlier is kept.
    if (old && hkMath::floatBits(m_collidable.m_allowedPenetrationDepth) != 0x7F7FFFEEu) {
        m_collidable.m_allowedPenetrationDepth = -1.0f;
    }
    if (shape && !(m_collidable.m_allowedPenetrationDepth > 0.0f)) {
        updateRadiusFromShape(true);
    }
    // In a world the event goes through the world; otherwise only the entity's own listeners are
    // called.
    if (world) {
        world->fireEntityShapeSet(this);
    } else {
        hkpEntityCallbackUtil::fireEntityShapeSet(this);
    }
    if (world) {
        hkpWorldOps::addEntityToBroadPhase(world, this);
        world->unlockCriticalOperations();
    }
    return true;
}

// The radius is measured from the center of mass and so must follow it. The penetration depth
// depends on the box sides alone and is left as it is.
void hkpRigidBody::setCenterOfMassLocal(const hkVector4& centerOfMass)
{
    getMotion()->setCenterOfMassInLocal(centerOfMass);
    updateRadiusFromShape(false);
}

// The motion moves at once even while the world is locked; only the follow-up work is queued. This
// holds for the four plain teleports, whereas setPositionAndRotationAsCriticalOperation defers the
// whole move.
void hkpRigidBody::setPosition(const hkVector4& position)
{
    getMotion()->setPosition(position);
    updateAfterTransformChange();
}

void hkpRigidBody::setRotation(const hkQuaternion& rotation)
{
    getMotion()->setRotation(rotation);
    updateAfterTransformChange();
}

void hkpRigidBody::setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation)
{
    getMotion()->setPositionAndRotation(position, rotation);
    updateAfterTransformChange();
}

void hkpRigidBody::setTransform(const hkTransform& transform)
{
    getMotion()->setTransform(transform);
    updateAfterTransformChange();
}

// Drops collision information computed for the old place, then refreshes the broad-phase entry,
// then deals with a body that was inactive. Outside a world there is nothing to update.
void hkpRigidBody::updateAfterTransformChange()
{
    hkpWorld* world = m_world;
    if (!world) {
        return;
    }
    if (world->areCriticalOperationsLocked()) {
        world->queueOperation(hkpWorldOperation(hkpWorldOperation::UPDATE_AFTER_TRANSFORM_CHANGE, this));
        return;
    }
    // The locked case has returned above, so the lock is taken by setting the count directly;
    // unlockCriticalOperations at the end gives it back.
    world->m_criticalOperationsLockCount = 1;
    hkpEntity* self = this;
    if (world->m_simulation) {
        world->m_simulation->resetCollisionInformationForEntities(&self, 1, world, false);
    }
    if (m_collidable.m_shape) {
        hkpWorldOps::updateBroadPhaseEntryLocked(world, this, true);
    }
    // The moved-while-inactive event is sent whether or not the body was woken here, because the
    // test was made before activate.
    if (!isActive()) {
        if (world->m_shouldActivateOnRigidBodyTransformChange && !isFixed()) {
            activate();
        }
        world->fireEntityMovedWhileInactive(this);
    }
    world->unlockCriticalOperations();
}

namespace {
// The body must be in a world, which callers check first. Only x, y and z are carried; the fourth
// component is dropped.
void queueVector(hkpRigidBody* body, hkpWorldOperation::Type type, const hkVector4& v)
{
    hkpWorldOperation op(type, body);
    op.m_vec[0] = v.v[0];
    op.m_vec[1] = v.v[1];
    op.m_vec[2] = v.v[2];
    body->getWorld()->queueOperation(op);
}
} // namespace

int hkpRigidBody::setMotionType(int newType, int activation, int filterUpdateMode)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::SET_MOTION_TYPE, this);
        // Each argument is cut to one byte when queued, so values must fit in 0 to 255.
        op.m_byte0 = uint8_t(newType);
        op.m_byte1 = uint8_t(activation);
        op.m_byte2 = uint8_t(filterUpdateMode);
        m_world->queueOperation(op);
        return 0;
    }
    return hkpWorldOps::setMotionType(this, newType, activation, filterUpdateMode);
}

// While the world is locked the call returns with the velocity unchanged, so reading it back
// straight away gives the old value. Otherwise the body is activated before the motion is written;
// the other velocity and impulse setters follow the same pattern.
void hkpRigidBody::setLinearVelocity(const hkVector4& v)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        queueVector(this, hkpWorldOperation::SET_LINEAR_VELOCITY, v);
        return;
    }
    activate();
    getMotion()->setLinearVelocity(v);
}

void hkpRigidBody::setAngularVelocity(const hkVector4& w)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        queueVector(this, hkpWorldOperation::SET_ANGULAR_VELOCITY, w);
        return;
    }
    activate();
    getMotion()->setAngularVelocity(w);
}

void hkpRigidBody::applyLinearImpulse(const hkVector4& impulse)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        queueVector(this, hkpWorldOperation::APPLY_LINEAR_IMPULSE, impulse);
        return;
    }
    activate();
    getMotion()->applyLinearImpulse(impulse);
}

void hkpRigidBody::applyAngularImpulse(const hkVector4& impulse)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        queueVector(this, hkpWorldOperation::APPLY_ANGULAR_IMPULSE, impulse);
        return;
    }
    activate();
    getMotion()->applyAngularImpulse(impulse);
}

void hkpRigidBody::applyPointImpulseAsCriticalOperation(const hkVector4& impulse, const hkVector4& point)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::APPLY_POINT_IMPULSE, this);
        // Two vectors are needed, so they travel in a separate block of two 16-byte entries, point
        // first and impulse second. Whatever carries out the operation must read them in that
        // order, and the block has to stay valid until then.
        hkVector4* block = static_cast<hkVector4*>(hkThreadMemory::getInstance().allocateBlock(32, 4));
        block[0] = point;
        block[1] = impulse;
        op.m_object2 = block;
        m_world->queueOperation(op);
        return;
    }
    activate();
    getMotion()->applyPointImpulse(impulse, point);
}

void hkpRigidBody::setPositionAndRotationAsCriticalOperation(const hkVector4& position, const hkQuaternion& rotation)
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::SET_POSITION_AND_ROTATION, this);
        hkVector4* block = static_cast<hkVector4*>(hkThreadMemory::getInstance().allocateBlock(32, 4));
        // Position first, then the quaternion's four components; the order is part of the
        // operation's format.
        block[0] = position;
        block[1] = rotation.m_vec;
        op.m_object2 = block;
        m_world->queueOperation(op);
        return;
    }
    setPositionAndRotation(position, rotation);
}

// Any type other than these two leaves the motion untouched.
void hkpRigidBody::setDeactivatorType(int type)
{
    hkpMotion* motion = getMotion();
    if (type == hkpRigidBodyDeactivator::DEACTIVATOR_NEVER) {
        motion->m_deactivationIntegrateCounter = hkpMotion::NEVER_DEACTIVATE;
        motion->m_deactivationNumInactiveFrames[0] = 0;
        motion->m_deactivationNumInactiveFrames[1] = 0;
    } else if (type == hkpRigidBodyDeactivator::DEACTIVATOR_SPATIAL) {
        // The low four bits of the uid spread bodies over 16 starting counts, so they need not all
        // reach their check together: uid 37 starts at 5. getDeactivatorType relies on
        // NEVER_DEACTIVATE lying outside 0 to 15.
        motion->m_deactivationIntegrateCounter = uint8_t(m_uid & 0xF);
        // In a world the stamps start from the solver's current counters; elsewhere they start
        // from zero.
        if (m_world) {
            const hkpSolverInfo& si = m_world->m_dynamicsStepInfo.m_solverInfo;
            motion->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                          si.m_deactivationNumInactiveFramesSelectFlag[1],
                                          si.m_deactivationIntegrateCounter);
        } else {
            motion->setDeactivationStamps(0, 0, 0);
        }
    }
}

// No type is stored; it is read from the counter that setDeactivatorType writes, so the two must
// change together.
hkpRigidBodyDeactivator::DeactivatorType hkpRigidBody::getDeactivatorType() const
{
    return getMotion()->m_deactivationIntegrateCounter == hkpMotion::NEVER_DEACTIVATE
               ? hkpRigidBodyDeactivator::DEACTIVATOR_NEVER
               : hkpRigidBodyDeactivator::DEACTIVATOR_SPATIAL;
}

// The motion set aside while the body is fixed or keyframed. The result is null for a dynamic body
// and also when nothing was saved; the body keeps hold of the pointer.
hkpMotion* hkpRigidBody::getStoredDynamicMotion() const
{
    return isFixedOrKeyframed() ? getMotion()->m_savedMotion : nullptr;
}
