#pragma once
// The small geometry the joint kinds' setters share: the perpendicular every kind picks for a
// lone axis, normalising that leaves a zero vector zero, moving world directions and points
// into a body's space, frames built from two axes, and the runtime figures of a kind.
#include <cstddef>

#include "physics/base/math/hkTransform.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

namespace hkpBilateralSetup {

// v times 1/|v|, or zero when |v|² is 0.
hkVector4 normalized(const hkVector4& v);
// A unit vector perpendicular to v (zero for a zero v): with i the index of the larger of |x|
// and |y| and j the smaller of those or z, p[i] = v[j], p[j] = -v[i], normalised.
hkVector4 perpendicular(const hkVector4& v);
hkVector4 cross(const hkVector4& a, const hkVector4& b);
// R^T d and R^T (p - t) of a body's transform.
hkVector4 dirInto(const hkTransform& body, const hkVector4& d);
hkVector4 pointInto(const hkTransform& body, const hkVector4& p);
// Columns c0, c1 and c0 x c1.
void setBasis(hkRotation& out, const hkVector4& c0, const hkVector4& c1);
// Every column of a world basis moved into a body's space.
void setBasisInto(hkRotation& out, const hkTransform& body, const hkRotation& world);
// Both frames of a kind from one world pivot and one world basis, moved into each body's space.
void setFramesInWorldSpace(hkpSetLocalTransformsConstraintAtom& frames, const hkTransform& bodyA,
                           const hkTransform& bodyB, const hkVector4& pivot, const hkRotation& world);
// Both frames from body-space pivots and, per body, the basis of a first and a second axis.
void setFramesInBodySpace(hkpSetLocalTransformsConstraintAtom& frames, const hkVector4& pivotA,
                          const hkVector4& pivotB, const hkVector4& firstA, const hkVector4& firstB,
                          const hkVector4& secondA, const hkVector4& secondB);
// The kinds' two runtime patterns: figures whatever is asked, or only when a runtime is wanted.
void runtimeAlways(hkpConstraintData::RuntimeInfo& info, int results, int bytes);
void runtimeOnRequest(bool wantRuntime, hkpConstraintData::RuntimeInfo& info, int results, int bytes);
// Whether the rotation is orthonormal within the tolerance the kinds' validity uses.
bool isOrthonormal(const hkMatrix3& r);
// The atoms of a kind as one list: from the first atom up to the end of the last one.
inline int listLength(const void* first, const void* endOfLast)
{
    return int(static_cast<const char*>(endOfLast) - static_cast<const char*>(first));
}
// Drops the motor a slot holds after taking a reference on the new one.
void replaceMotor(hkpConstraintMotor*& slot, hkpConstraintMotor* motor);

// The ragdoll's three limits as a new ragdoll (or ragdoll limits) data has them, with the cone's
// stabilisation angle at the given offset from its result; and their validity with the frames.
void setRagdollLimitDefaults(hkpTwistLimitConstraintAtom& twist, hkpConeLimitConstraintAtom& cone,
                             hkpConeLimitConstraintAtom& planes, uint8_t stabilizationOffset);
bool ragdollLimitsValid(const hkRotation& a, const hkRotation& b, const hkpTwistLimitConstraintAtom& twist,
                        const hkpConeLimitConstraintAtom& cone, const hkpConeLimitConstraintAtom& planes);

} // namespace hkpBilateralSetup
