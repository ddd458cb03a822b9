/*
 * Evaluates a body's pose between the two ends of a sweep, and edits motion states so that the
 * sweep and the cached m_transform agree. A time becomes a fraction f = (time - t0) * k, which
 * blends the rotations and the centres of mass; the body origin is then the centre minus the
 * rotated local centre. Because t0 and k live in the w lanes of the two centres, code that copies
 * or interpolates whole centres has to restore those lanes afterwards. The setters collapse the
 * sweep to a single pose with k = 0, while keyframeMotionState and backStepMotionState leave a
 * sweep with two ends.
 */
#include "physics/base/math/hkSweptTransform.h"

#include <cmath>

#include "physics/base/math/hkMotionState.h"

void hkSweptTransform::initSweptTransform(const hkVector4& position, const hkQuaternion& rotation)
{
    // The zero w lanes mean base time 0 and no duration, so each time maps to fraction 0 until
    // real times are written.
    m_centerOfMass0.set(position.v[0], position.v[1], position.v[2], 0.0f);
    m_centerOfMass1 = m_centerOfMass0;
    m_rotation0 = rotation;
    m_rotation1 = rotation;
    m_centerOfMassLocal.setZero4();
}

// Runs in two straight pieces that meet at m, the scaled sum of both rotations: f = 0.25 is
// halfway from m_rotation0 to m, and f = 0.75 halfway from m to m_rotation1. Unlike setSlerp, it
// flips no sign, so the stored signs of the two rotations decide the path.
void hkSweptTransform::getBlendedRotation(float f, hkQuaternion& out) const
{
    hkVector4 sum;
    sum.setAdd4(m_rotation0.m_vec, m_rotation1.m_vec);
    const float s = sum.lengthSquared4();
    const float y0 = 0.75f - 0.125f * s;
    const float y = y0 * (1.5f - 0.5f * s * y0 * y0);
    hkVector4 m;
    m.setMul4(y, sum);
    hkVector4 q;
    if (f < 0.5f) {
        const float g = 2.0f * f;
        for (int i = 0; i < 4; ++i) q.v[i] = g * m.v[i] + (1.0f - g) * m_rotation0.m_vec.v[i];
    } else {
        const float g = 2.0f * f - 1.0f;
        for (int i = 0; i < 4; ++i) q.v[i] = (1.0f - g) * m.v[i] + g * m_rotation1.m_vec.v[i];
    }
    out.m_vec = q;
    out.normalize();
}

void hkSweptTransform::calcTransformAtFraction(float f, const hkQuaternion& q, hkTransform& out) const
{
    out.m_rotation.set(q);
    hkVector4 t;
    // The w lane becomes a mix of start time and inverse duration, so only x, y and z of the
    // resulting translation are a position.
    t.setInterpolate4(m_centerOfMass0, m_centerOfMass1, f);
    hkVector4 offset;
    offset.setRotatedDir(out.m_rotation, m_centerOfMassLocal);
    t.v[0] -= offset.v[0];
    t.v[1] -= offset.v[1];
    t.v[2] -= offset.v[2];
    out.m_translation = t;
}

void hkSweptTransform::approxTransformAtFraction(float f, hkTransform& out) const
{
    hkQuaternion q;
    getBlendedRotation(f, q);
    calcTransformAtFraction(f, q, out);
}

void hkSweptTransform::approxTransformAt(float time, hkTransform& out) const
{
    // The fraction is not clamped, so times outside the step extrapolate. With t0 = 2 and k = 60,
    // time 2.00833 gives f = 0.5; with k = 0 each finite time gives the start pose.
    approxTransformAtFraction((time - getBaseTime()) * getInvDeltaTime(), out);
}

void hkSweptTransform::approxTransformAtTime(float baseTime, float offset, hkTransform& out) const
{
    // The two large times are subtracted before the small offset is added. Near 1000 a float moves
    // in steps of about 0.00006, which would swallow fine offsets.
    approxTransformAtFraction(((baseTime - getBaseTime()) + offset) * getInvDeltaTime(), out);
}

void hkSweptTransform::lerpTransformAt(float time, hkTransform& out) const
{
    const float f = (time - getBaseTime()) * getInvDeltaTime();
    hkQuaternion q;
    q.m_vec.setInterpolate4(m_rotation0.m_vec, m_rotation1.m_vec, f);
    q.normalize();
    calcTransformAtFraction(f, q, out);
}

void hkMotionState::initMotionState(const hkVector4& position, const hkQuaternion& rotation)
{
    m_sweptTransform.initSweptTransform(position, rotation);
    m_transform.m_rotation.set(rotation);
    // The local centre of mass was just zeroed, so body origin and centre of mass coincide here.
    m_transform.m_translation = position;
    m_deltaAngle.setZero4();
    m_objectRadius = 1.0f;
    m_linearDamping = 0.0f;
    m_angularDamping = 0.0f;
    m_maxLinearVelocity = 0;
    m_maxAngularVelocity = 0;
    m_deactivationClass = 0;
}

namespace hkSweptTransformUtil {

// Call this only after m_rotation1, m_centerOfMass1 and the local centre are final. With the
// centre at (5, 0, 0), local centre (1, 0, 0) and a quarter turn about z, the offset is (0, 1, 0)
// and the origin (5, -1, 0).
void calcTransAtT1(const hkSweptTransform& swept, hkTransform& out)
{
    out.m_rotation.set(swept.m_rotation1);
    hkVector4 offset;
    offset.setRotatedDir(out.m_rotation, swept.m_centerOfMassLocal);
    out.m_translation = swept.m_centerOfMass1;
    out.m_translation.v[0] -= offset.v[0];
    out.m_translation.v[1] -= offset.v[1];
    out.m_translation.v[2] -= offset.v[2];
}

void setTimeInformation(float startTime, float invDeltaTime, hkMotionState& state)
{
    state.m_sweptTransform.m_centerOfMass0.v[3] = startTime;
    state.m_sweptTransform.m_centerOfMass1.v[3] = invDeltaTime;
}

// Shortens the sweep so that it ends at the given time, keeping its start. A time beyond the old
// end lengthens it, as f has no upper limit.
void backStepMotionState(float time, hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    const float k = s.getInvDeltaTime();
    float f = (time - s.getBaseTime()) * k;
    // Written as a negated test so that NaN is caught too; the floor keeps k / f from dividing by
    // zero.
    if (!(f > hkMath::HK_REAL_EPSILON)) {
        f = hkMath::HK_REAL_EPSILON;
    }
    hkQuaternion q;
    s.getBlendedRotation(f, q);
    s.m_rotation1 = q;
    hkVector4 c;
    c.setInterpolate4(s.m_centerOfMass0, s.m_centerOfMass1, f);
    // Lane by lane, because c.v[3] holds blended times rather than an inverse duration.
    s.m_centerOfMass1.v[0] = c.v[0];
    s.m_centerOfMass1.v[1] = c.v[1];
    s.m_centerOfMass1.v[2] = c.v[2];
    // The duration shrinks by f, so its inverse grows: k = 60 and f = 0.5 give 120.
    s.m_centerOfMass1.v[3] = k / f;
    state.m_deltaAngle.mul4(f);
    calcTransAtT1(s, state.m_transform);
}

// Freezes the body at its pose for the given time, which becomes the new base time. Times before
// the current base are raised to it.
void warpToTime(float time, hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    if (!(time > s.getBaseTime())) {
        time = s.getBaseTime();
    }
    const float f = (time - s.getBaseTime()) * s.getInvDeltaTime();
    hkQuaternion q;
    // Rotation and centre are both evaluated before either end is overwritten, since both ends
    // feed the blend.
    s.getBlendedRotation(f, q);
    hkVector4 c;
    c.setInterpolate4(s.m_centerOfMass0, s.m_centerOfMass1, f);
    s.m_rotation0 = q;
    s.m_rotation1 = q;
    s.m_centerOfMass0.set(c.v[0], c.v[1], c.v[2], time);
    s.m_centerOfMass1.set(c.v[0], c.v[1], c.v[2], 0.0f);
    calcTransAtT1(s, state.m_transform);
}

// The position is that of the body origin, so the centre of mass is placed at position plus the
// rotated local centre.
void setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation, hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    state.m_deltaAngle.setZero4();
    s.m_rotation0 = rotation;
    s.m_rotation1 = rotation;
    state.m_transform.m_rotation.set(rotation);
    state.m_transform.m_translation = position;
    hkVector4 offset;
    offset.setRotatedDir(state.m_transform.m_rotation, s.m_centerOfMassLocal);
    // Saved now because the set below replaces this w lane with position.v[3].
    const float t0 = s.getBaseTime();
    s.m_centerOfMass0.set(position.v[0] + offset.v[0], position.v[1] + offset.v[1], position.v[2] + offset.v[2],
                          position.v[3]);
    s.m_centerOfMass1 = s.m_centerOfMass0;
    s.m_centerOfMass0.v[3] = t0;
    s.m_centerOfMass1.v[3] = 0.0f;
}

void setTransform(const hkTransform& transform, hkMotionState& state)
{
    hkQuaternion q;
    q.set(transform.m_rotation);
    // The argument may be state.m_transform itself, which the next call overwrites. Storing the
    // copy at the end also keeps the caller's exact matrix instead of one rebuilt from q.
    const hkTransform t = transform;
    setPositionAndRotation(t.m_translation, q, state);
    state.m_transform = t;
}

void setPosition(const hkVector4& position, hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    state.m_deltaAngle.setZero4();
    state.m_transform.m_translation = position;
    hkVector4 offset;
    offset.setRotatedDir(state.m_transform.m_rotation, s.m_centerOfMassLocal);
    const float t0 = s.getBaseTime();
    s.m_centerOfMass0.set(position.v[0] + offset.v[0], position.v[1] + offset.v[1], position.v[2] + offset.v[2], t0);
    s.m_centerOfMass1.set(s.m_centerOfMass0.v[0], s.m_centerOfMass0.v[1], s.m_centerOfMass0.v[2], 0.0f);
    // The cached matrix belongs to the end of the sweep, so the end rotation is the one kept.
    s.m_rotation0 = s.m_rotation1;
}

// Turns the body about its origin, so an off-centre centre of mass moves.
void setRotation(const hkQuaternion& rotation, hkMotionState& state)
{
    const hkVector4 position = state.m_transform.m_translation;
    setPositionAndRotation(position, rotation, state);
}

// Starts a new sweep where the last one ended. Here position is the target for the centre of mass,
// not for the body origin as in setPosition.
void keyframeMotionState(const hkStepInfo& stepInfo, const hkVector4& position, const hkQuaternion& rotation,
                         hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    s.m_centerOfMass0 = s.m_centerOfMass1;
    s.m_rotation0 = s.m_rotation1;
    s.m_centerOfMass1 = position;
    s.m_rotation1 = rotation;

    hkQuaternion d;
    // The turn from old to new rotation: identity to a quarter turn about z yields angle 1.571,
    // axis (0, 0, 1) and m_deltaAngle (0, 0, 1.571, 1.571).
    d.setMulInverse(rotation, s.m_rotation0);
    const float angle = d.getAngle();
    hkVector4 axis;
    if (d.m_vec.length3() > hkMath::HK_REAL_EPSILON) {
        d.getAxis(axis);
    } else {
        axis.setZero4();
    }
    state.m_deltaAngle.setMul4(angle, axis);
    state.m_deltaAngle.v[3] = angle;

    // Written after the centres, whose whole-vector copies brought other values into the w lanes.
    s.m_centerOfMass0.v[3] = stepInfo.m_startTime;
    s.m_centerOfMass1.v[3] = stepInfo.m_invDeltaTime;
    calcTransAtT1(s, state.m_transform);
}

// The body stays where it is: centre and rotated local centre shift by the same vector, so
// m_transform needs no update. Under no rotation, moving the local centre from 0 to (0, 1, 0)
// raises both centres by 1 in y.
void setCentreOfMassLocal(const hkVector4& newLocal, hkMotionState& state)
{
    hkSweptTransform& s = state.m_sweptTransform;
    hkVector4 diff;
    diff.setSub4(newLocal, s.m_centerOfMassLocal);
    hkVector4 d;
    d.setRotatedDir(state.m_transform.m_rotation, diff);
    s.m_centerOfMassLocal = newLocal;
    // Three lanes only, to leave the start time and inverse duration intact.
    for (int i = 0; i < 3; ++i) {
        s.m_centerOfMass0.v[i] += d.v[i];
        s.m_centerOfMass1.v[i] += d.v[i];
    }
}

} // namespace hkSweptTransformUtil
