/*
 * Reads pivots and motors out of constraint data by checking its type, and builds powered or
 * limits-only constraints from the same atoms. A null constraint or null data is given type -1, so
 * it takes the same branch as an unsupported kind. Each copy fills a fresh data object first and
 * then passes it to sameBodies, which makes the instance; the caller owns the reference it gets
 * back. snapChildToPivot, the one function here that moves bodies, relies on getPivotsInBodySpace
 * for both its pivots and its null check.
 */
#include "physics/utilities/constraint/hkpConstraintUtils.h"

#include <cstdio>

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

namespace {

const char* const kUtilsPath = ".\\Constraint\\Bilateral\\hkpConstraintUtils";

void warn(int id, const char* text, int line)
{
    hkError::report(hkError::MESSAGE_WARNING, id, text, kUtilsPath, line);
}

// Takes over the caller's reference to data, so the caller must not use it to release data again.
// Bodies and priority come from c; the name does not, and a caller that wants it sets it
// afterwards.
hkpConstraintInstance* sameBodies(const hkpConstraintInstance* c, hkpConstraintData* data)
{
    hkpConstraintInstance* n = hkCreateObject<hkpConstraintInstance>(
        c->getEntityA(), c->getEntityB(), data, hkpConstraintInstance::ConstraintPriority(c->m_priority));
    // Drops the creation reference, which leaves the new instance as the holder of the data.
    data->removeReference();
    return n;
}

} // namespace

// The ball-and-socket kind stores bare translations, while the other three keep the pivot as the
// translation part of a full transform. On failure pivotA and pivotB are left untouched, so the
// result must be checked before they are read.
hkResult hkpConstraintUtils::getPivotsInBodySpace(const hkpConstraintInstance* constraint, hkVector4& pivotA,
                                                  hkVector4& pivotB)
{
    const hkpConstraintData* data = constraint ? constraint->getData() : nullptr;
    switch (data ? data->getType() : -1) {
    case hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET: {
        const auto* d = static_cast<const hkpBallAndSocketConstraintData*>(data);
        pivotA = d->m_atoms.m_pivots.m_translationA;
        pivotB = d->m_atoms.m_pivots.m_translationB;
        return HK_SUCCESS;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE: {
        const auto* d = static_cast<const hkpHingeConstraintData*>(data);
        pivotA = d->m_atoms.m_transforms.m_transformA.m_translation;
        pivotB = d->m_atoms.m_transforms.m_transformB.m_translation;
        return HK_SUCCESS;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE: {
        const auto* d = static_cast<const hkpLimitedHingeConstraintData*>(data);
        pivotA = d->m_atoms.m_transforms.m_transformA.m_translation;
        pivotB = d->m_atoms.m_transforms.m_transformB.m_translation;
        return HK_SUCCESS;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL: {
        const auto* d = static_cast<const hkpRagdollConstraintData*>(data);
        pivotA = d->m_atoms.m_transforms.m_transformA.m_translation;
        pivotB = d->m_atoms.m_transforms.m_transformB.m_translation;
        return HK_SUCCESS;
    }
    default:
        warn(0xabbabf3b, "Unsupported type of constraint in prepareSystemForRagdoll()", 202);
        return HK_FAILURE;
    }
}

hkResult hkpConstraintUtils::getMotors(const hkpConstraintData* data, hkpConstraintMotor*& motor0,
                                       hkpConstraintMotor*& motor1, hkpConstraintMotor*& motor2)
{
    // Cleared before the switch, so that a limited hinge leaves motor1 and motor2 null and a
    // failure leaves all three null. No reference is added to the motors handed out.
    motor0 = motor1 = motor2 = nullptr;
    switch (data ? data->getType() : -1) {
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE:
        motor0 = static_cast<const hkpLimitedHingeConstraintData*>(data)->getMotor();
        return HK_SUCCESS;
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL: {
        const auto* d = static_cast<const hkpRagdollConstraintData*>(data);
        motor0 = d->getTwistMotor();
        motor1 = d->getPlaneMotor();
        motor2 = d->getConeMotor();
        return HK_SUCCESS;
    }
    default:
        warn(0xabbae233, "This type of constraint does not have motors", 236);
        return HK_FAILURE;
    }
}

// Copies the whole atom block, so frames and limits stay as they were, then replaces the motors. A
// ragdoll gets the same motor in its twist, plane and cone slots.
hkpConstraintInstance* hkpConstraintUtils::makePoweredCopy(const hkpConstraintInstance* constraint,
                                                           hkpConstraintMotor* motor, bool enableMotors)
{
    const hkpConstraintData* data = constraint ? constraint->getData() : nullptr;
    const int type = data ? data->getType() : -1;
    if (type == hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE) {
        hkpLimitedHingeConstraintData* n = hkCreateObject<hkpLimitedHingeConstraintData>();
        n->m_atoms = static_cast<const hkpLimitedHingeConstraintData*>(data)->m_atoms;
        // The copied motor pointer carries no reference of its own.
        n->m_atoms.m_angMotor.m_motor = nullptr;
        n->setMotor(motor);
        // The data has no instance yet at this point, hence the null first argument.
        n->setMotorActive(nullptr, enableMotors);
        hkpConstraintInstance* c = sameBodies(constraint, n);
        c->m_name = constraint->m_name;
        return c;
    }
    if (type == hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL) {
        hkpRagdollConstraintData* n = hkCreateObject<hkpRagdollConstraintData>();
        n->m_atoms = static_cast<const hkpRagdollConstraintData*>(data)->m_atoms;
        // As with the hinge, these pointers came over in the raw copy without references, so they
        // are cleared before the setters run.
        for (hkpConstraintMotor*& m : n->m_atoms.m_ragdollMotors.m_motors) {
            m = nullptr;
        }
        n->setTwistMotor(motor);
        n->setPlaneMotor(motor);
        n->setConeMotor(motor);
        n->setMotorsActive(nullptr, enableMotors);
        hkpConstraintInstance* c = sameBodies(constraint, n);
        c->m_name = constraint->m_name;
        return c;
    }
    char text[256];
    // The name is tested along with the constraint because either may be null here; a long name is
    // cut to fit the buffer.
    std::snprintf(text, sizeof(text), "Cannot convert constraint \"%s\" to a powered constraint.",
                  constraint && constraint->m_name ? constraint->m_name : "");
    warn(0xabba1b34, text, 87);
    warn(0xabba1b34, "Only limited hinges and ragdoll constraints can be powered.", 88);
    return nullptr;
}

// Whichever branch succeeds, the caller receives one reference to release, whether the result is a
// new instance or the one passed in. Unlike makePoweredCopy, an unsupported kind gives null
// without a warning, and the name is not carried over.
hkpConstraintInstance* hkpConstraintUtils::makeLimitsCopy(hkpConstraintInstance* constraint)
{
    const hkpConstraintData* data = constraint ? constraint->getData() : nullptr;
    switch (data ? data->getType() : -1) {
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE: {
        const auto* d = static_cast<const hkpLimitedHingeConstraintData*>(data);
        hkpHingeLimitsData* n = hkCreateObject<hkpHingeLimitsData>();
        // Only the rotations are taken; the pivots in the source transforms are not carried over,
        // as the result limits angles and does not hold the bodies together.
        n->m_atoms.m_rotations.m_rotationA = d->m_atoms.m_transforms.m_transformA.m_rotation;
        n->m_atoms.m_rotations.m_rotationB = d->m_atoms.m_transforms.m_transformB.m_rotation;
        // Assigning the whole limit atom also overwrites its type tag, so the tag the new data was
        // created with is saved first and put back afterwards.
        const uint16_t atomType = n->m_atoms.m_angLimit.m_type;
        n->m_atoms.m_angLimit = d->m_atoms.m_angLimit;
        n->m_atoms.m_angLimit.m_type = atomType;
        return sameBodies(constraint, n);
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL: {
        const auto* d = static_cast<const hkpRagdollConstraintData*>(data);
        hkpRagdollLimitsData* n = hkCreateObject<hkpRagdollLimitsData>();
        n->m_atoms.m_rotations.m_rotationA = d->m_atoms.m_transforms.m_transformA.m_rotation;
        n->m_atoms.m_rotations.m_rotationB = d->m_atoms.m_transforms.m_transformB.m_rotation;
        // This offset belongs to the layout of the data that holds the atom. The source's value
        // would be wrong inside the limits data, so the new object's own value is kept across the
        // copy.
        const uint8_t coneOffset = n->m_atoms.m_coneLimit.m_memOffsetToAngleOffset;
        n->m_atoms.m_twistLimit = d->m_atoms.m_twistLimit;
        n->m_atoms.m_coneLimit = d->m_atoms.m_coneLimit;
        n->m_atoms.m_planesLimit = d->m_atoms.m_planesLimit;
        n->m_atoms.m_coneLimit.m_memOffsetToAngleOffset = coneOffset;
        // Of the source's offset only zero or non-zero matters here: non-zero means stabilization
        // is on. This has to come after the restore above, which would otherwise overwrite what
        // the call sets.
        n->setConeLimitStabilization(d->m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0);
        return sameBodies(constraint, n);
    }
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS:
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
        constraint->addReference();
        return constraint;
    default:
        return nullptr;
    }
}

// Returns false both when nothing had to move and when the pivots or a body are unavailable, so
// false does not prove that the pivots meet.
bool hkpConstraintUtils::snapChildToPivot(hkpConstraintInstance* constraint, float maxAllowedError,
                                          float fixupFactor)
{
    hkVector4 pivotA;
    hkVector4 pivotB;
    if (getPivotsInBodySpace(constraint, pivotA, pivotB) != HK_SUCCESS) {
        return false;
    }
    // The new position below is computed for the child's origin and ignores pivotA, so it is exact
    // only if the pivot lies at that origin. The tolerance is about 0.001 in length, since the
    // squared length is compared; beyond it the function warns but carries on.
    if (pivotA.lengthSquared3() > 1e-6f) {
        warn(0xabba5dff, "Pivot of child rigid body (A) is expected to be aligned with the constraint at setup time.",
             261);
    }
    hkpRigidBody* child = static_cast<hkpRigidBody*>(constraint->getEntityA());
    hkpRigidBody* parent = static_cast<hkpRigidBody*>(constraint->getEntityB());
    if (!child || !parent) {
        return false;
    }
    hkVector4 wA;
    hkVector4 wB;
    wA.setTransformedPos(child->getTransform(), pivotA);
    wB.setTransformedPos(parent->getTransform(), pivotB);
    hkVector4 d;
    d.setSub4(wB, wA);
    // Squared values are compared to avoid a square root: a limit of 0.1 is tested as 0.01. A gap
    // exactly at the limit does not move the child.
    if (d.lengthSquared3() <= maxAllowedError * maxAllowedError) {
        return false;
    }
    hkVector4 p;
    // Blends from the pivot towards the parent's position. With the parent at x = 0, the pivot at
    // x = 1 and a factor of 0.2, the child lands at x = 0.8; a factor of 0 puts it right on the
    // pivot.
    p.setMul4(fixupFactor, parent->getPosition());
    p.addMul4(1.0f - fixupFactor, wB);
    child->setPosition(p);
    // The child also takes the parent's velocities, or its old motion would start pulling it away
    // from the pivot again. Its rotation is left alone.
    child->setLinearVelocity(parent->getLinearVelocity());
    child->setAngularVelocity(parent->getAngularVelocity());
    return true;
}
