/*
 * Builds the local frames, runtime figures and motor references that the joint data classes share.
 * World-space setup takes one pivot and one basis and moves them into both bodies; body-space
 * setup completes a basis for each body from two axes. Neither path checks its input, so bad axes
 * only show up later through isOrthonormal. The functions keep no state and write only to the
 * objects passed in.
 */
#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

#include <cmath>

#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

namespace hkpBilateralSetup {

hkVector4 normalized(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    hkVector4 out = v;
    // A zero vector gets the factor 0 instead of a division by zero, so it stays zero and later
    // fails the orthonormality check.
    const float s = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
    out.v[0] *= s;
    out.v[1] *= s;
    out.v[2] *= s;
    out.v[3] *= s;
    return out;
}

// Swaps the two largest components and negates one, so the dot product cancels: v[i]*v[j] -
// v[j]*v[i] = 0. Dropping the smallest component keeps p from being near zero unless v is. For (3,
// 4, 0), i = 1 and j = 0, giving (-4, 3, 0) and then (-0.8, 0.6, 0).
hkVector4 perpendicular(const hkVector4& v)
{
    const float ax = std::fabs(v.v[0]);
    const float ay = std::fabs(v.v[1]);
    const int i = ax <= ay ? 1 : 0;
    const float m = ax < ay ? ax : ay;
    const int j = m > std::fabs(v.v[2]) ? 1 - i : 2;
    hkVector4 p(0.0f, 0.0f, 0.0f, 0.0f);
    p.v[i] = v.v[j];
    p.v[j] = -v.v[i];
    return normalized(p);
}

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

hkVector4 dirInto(const hkTransform& body, const hkVector4& d)
{
    hkVector4 out;
    out.setRotatedInverseDir(body.m_rotation, d);
    return out;
}

hkVector4 pointInto(const hkTransform& body, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedInversePos(body, p);
    return out;
}

// c0 and c1 must already be unit length and perpendicular; nothing is corrected here. At 45
// degrees to each other, their cross product has length of only about 0.707.
void setBasis(hkRotation& out, const hkVector4& c0, const hkVector4& c1)
{
    out.setCols(c0, c1, cross(c0, c1));
}

void setBasisInto(hkRotation& out, const hkTransform& body, const hkRotation& world)
{
    out.setCols(dirInto(body, world.getColumn(0)), dirInto(body, world.getColumn(1)),
                dirInto(body, world.getColumn(2)));
}

// Because both frames come from the same world pivot and basis, they coincide at the given body
// poses and the joint starts without error.
void setFramesInWorldSpace(hkpSetLocalTransformsConstraintAtom& frames, const hkTransform& bodyA,
                           const hkTransform& bodyB, const hkVector4& pivot, const hkRotation& world)
{
    setBasisInto(frames.m_transformA.m_rotation, bodyA, world);
    setBasisInto(frames.m_transformB.m_rotation, bodyB, world);
    frames.m_transformA.m_translation = pointInto(bodyA, pivot);
    frames.m_transformB.m_translation = pointInto(bodyB, pivot);
}

void setFramesInBodySpace(hkpSetLocalTransformsConstraintAtom& frames, const hkVector4& pivotA,
                          const hkVector4& pivotB, const hkVector4& firstA, const hkVector4& firstB,
                          const hkVector4& secondA, const hkVector4& secondB)
{
    setBasis(frames.m_transformA.m_rotation, firstA, secondA);
    setBasis(frames.m_transformB.m_rotation, firstB, secondB);
    frames.m_transformA.m_translation = pivotA;
    frames.m_transformB.m_translation = pivotB;
}

void runtimeAlways(hkpConstraintData::RuntimeInfo& info, int results, int bytes)
{
    info.m_numSolverResults = results;
    info.m_sizeOfExternalRuntime = bytes;
}

void runtimeOnRequest(bool wantRuntime, hkpConstraintData::RuntimeInfo& info, int results, int bytes)
{
    // Both figures drop to 0 together, so no results are announced without memory for them.
    info.m_numSolverResults = wantRuntime ? results : 0;
    info.m_sizeOfExternalRuntime = wantRuntime ? bytes : 0;
}

bool isOrthonormal(const hkMatrix3& r)
{
    return r.isOrthonormal(0.001f);
}

void replaceMotor(hkpConstraintMotor*& slot, hkpConstraintMotor* motor)
{
    // The new reference is taken before the old one is dropped: when both are the same motor and
    // the slot holds its last reference, the other order would destroy it. A null motor just
    // empties the slot.
    if (motor) {
        motor->addReference();
    }
    if (slot) {
        slot->removeReference();
    }
    slot = motor;
}

void setRagdollLimitDefaults(hkpTwistLimitConstraintAtom& twist, hkpConeLimitConstraintAtom& cone,
                                hkpConeLimitConstraintAtom& planes, uint8_t stabilizationOffset)
{
    twist.m_type = hkpConstraintAtom::TYPE_TWIST_LIMIT;
    twist.m_isEnabled = 1;
    twist.m_twistAxis = 0;
    twist.m_refAxis = 1;
    twist.m_minAngle = -0.5236f;
    twist.m_maxAngle = 0.5236f;
    twist.m_angularLimitsTauFactor = 0.8f;

    cone.m_type = hkpConstraintAtom::TYPE_CONE_LIMIT;
    cone.m_isEnabled = 1;
    cone.m_twistAxisInA = 0;
    cone.m_refAxisInB = 0;
    cone.m_angleMeasurementMode = hkpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
    cone.m_memOffsetToAngleOffset = stabilizationOffset;
    // ragdollLimitsValid compares this value with ==, so both places must change together.
    cone.m_minAngle = -100.0f;
    cone.m_maxAngle = 1.0f;
    cone.m_angularLimitsTauFactor = 0.8f;

    planes.m_type = hkpConstraintAtom::TYPE_CONE_LIMIT;
    planes.m_isEnabled = 1;
    planes.m_twistAxisInA = 0;
    planes.m_refAxisInB = 1;
    planes.m_angleMeasurementMode = hkpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR;
    planes.m_memOffsetToAngleOffset = 0;
    planes.m_minAngle = -0.025f;
    planes.m_maxAngle = 0.025f;
    planes.m_angularLimitsTauFactor = 0.8f;
}

// The cone's maximum must lie in [0, pi), while the planes and twist ranges may shrink to a single
// angle. A NaN in a compared limit fails the check.
bool ragdollLimitsValid(const hkRotation& a, const hkRotation& b, const hkpTwistLimitConstraintAtom& twist,
                              const hkpConeLimitConstraintAtom& cone, const hkpConeLimitConstraintAtom& planes)
{
    return isOrthonormal(a) && isOrthonormal(b) && cone.m_minAngle == -100.0f && cone.m_maxAngle >= 0.0f &&
           cone.m_maxAngle < 3.1415927f && planes.m_maxAngle >= planes.m_minAngle &&
           twist.m_maxAngle >= twist.m_minAngle;
}

} // namespace hkpBilateralSetup
