#pragma once
// A body's motion over one simulation step: centre of mass and orientation at the start and
// at the end of the step, the start time t0 (w of centerOfMass0), the inverse duration k (w of
// centerOfMass1; 0 when the sweep has no duration) and the centre of mass in body space.
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"

class alignas(16) hkSweptTransform {
public:
    hkVector4 m_centerOfMass0;
    hkVector4 m_centerOfMass1;
    hkQuaternion m_rotation0;
    hkQuaternion m_rotation1;
    hkVector4 m_centerOfMassLocal;

    // Both centres = position (w 0), both rotations = rotation, local centre 0.
    void initSweptTransform(const hkVector4& position, const hkQuaternion& rotation);

    float getBaseTime() const { return m_centerOfMass0.v[3]; }
    float getInvDeltaTime() const { return m_centerOfMass1.v[3]; }

    // The cheap rotation blend at fraction f (exactly normalised; zero stays zero).
    void getBlendedRotation(float f, hkQuaternion& out) const;
    // The body transform at fraction f for orientation q.
    void calcTransformAtFraction(float f, const hkQuaternion& q, hkTransform& out) const;

    void approxTransformAt(float time, hkTransform& out) const;
    // time = baseTime + offset, split in two floats for precision.
    void approxTransformAtTime(float baseTime, float offset, hkTransform& out) const;
    void approxTransformAtFraction(float f, hkTransform& out) const;
    // Normalised linear blend of the rotations instead of the cheap blend.
    void lerpTransformAt(float time, hkTransform& out) const;
};

static_assert(sizeof(hkSweptTransform) == 80, "five vectors");
