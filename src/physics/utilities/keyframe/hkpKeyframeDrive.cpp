/*
 * A body is moved by comparing where it is with where it should be and turning the difference into
 * velocities. driveTo and driveToFromCurrentTime differ only in the starting pose they pick; both
 * hand it to driveFrom, which sets the velocities outright. driveSoftly instead adds a capped
 * correction to the velocities the body already has, working from a target that setFromPoses or
 * setFromPosesFast can fill. Rotation errors are formed as next × conj(current), which puts the
 * resulting angular velocity in world axes.
 */
#include "physics/utilities/keyframe/hkpKeyframeDrive.h"

#include <cmath>

#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

// 2·((w² − 0.5)·v + (q.xyz·v)·q.xyz + w·(q.xyz × v)).
void rotateByQuaternion(const hkQuaternion& q, const hkVector4& v, hkVector4& out)
{
    const hkVector4& qv = q.m_vec;
    const float w = qv.v[3];
    hkVector4 cross;
    cross.setCross(qv, v);
    const float d = qv.dot3(v);
    // The formula holds for unit quaternions only. A quarter turn about z, q = (0, 0, 0.7071,
    // 0.7071), applied to (1, 0, 0) gives a = 0, d = 0 and a cross product of (0, 0.7071, 0),
    // hence (0, 1, 0).
    const float a = w * w - 0.5f;
    for (int i = 0; i < 3; ++i) {
        out.v[i] = 2.0f * (a * v.v[i] + d * qv.v[i] + w * cross.v[i]);
    }
    out.v[3] = 0.0f;
}

// q' the short way, times 2·invDeltaTime: the small-angle angular velocity.
void fastAngularVelocity(const hkQuaternion& rotationToGo, float invDeltaTime, hkVector4& out)
{
    // q and -q are the same rotation, so a negative w flips the sign to turn by less than half a
    // circle. The result's length is 2·sin(angle / 2) per step: 1.414 for a quarter turn whose
    // true angle is 1.571.
    const float s = rotationToGo.m_vec.v[3] < 0.0f ? -2.0f * invDeltaTime : 2.0f * invDeltaTime;
    out.setMul4(s, rotationToGo.m_vec);
}

// As a limit this means no limit: its square overflows to infinity in single precision, and no
// finite squared length compares greater.
float maxFloat() { return hkMath::bitsFloat(0x7F7FFFEEu); }

void driveFrom(const hkVector4& centre, const hkQuaternion& rotation, const hkVector4& nextPosition,
               const hkQuaternion& nextOrientation, float invDeltaTime, hkpRigidBody* body)
{
    // The linear velocity moves the centre of mass, while the target names the body's origin, so
    // the local centre is rotated by the next orientation and added. With the origin going to (10,
    // 0, 0), a local centre of (1, 0, 0) and a quarter turn about z, the centre must reach (10, 1,
    // 0).
    hkVector4 comOffset;
    rotateByQuaternion(nextOrientation, body->getMotion()->getCenterOfMassLocal(), comOffset);
    hkVector4 nextCentre;
    nextCentre.setAdd4(nextPosition, comOffset);
    hkVector4 linear;
    linear.setSub4(nextCentre, centre);
    linear.mul4(invDeltaTime);
    body->setLinearVelocity(linear);

    hkQuaternion toGo;
    hkpKeyframeDrive::setProductWithConjugate(toGo, nextOrientation, rotation);
    hkVector4 angular;
    hkpKeyframeDrive::angularVelocityFromRotation(toGo, invDeltaTime, angular);
    body->setAngularVelocity(angular);
}

} // namespace

void hkpKeyframeDrive::setNormalizedShortest(hkQuaternion& out, const hkQuaternion& q)
{
    const float len = q.m_vec.length3();
    float scale = len == 0.0f ? 0.0f : 1.0f / len;
    if (q.m_vec.v[3] < 0.0f) {
        scale = -scale;
    }
    out.m_vec.setMul4(scale, q.m_vec);
}

void hkpKeyframeDrive::angularVelocityFromRotation(const hkQuaternion& rotationToGo, float invDeltaTime,
                                                   hkVector4& out)
{
    hkQuaternion q = rotationToGo;
    q.normalize();
    // Below this length the vector part gives no dependable axis, and the turn counts as none.
    if (q.m_vec.length3() > 1.1920929e-7f) {
        hkQuaternion axis;
        setNormalizedShortest(axis, q);
        // The absolute value matches the axis already flipped by setNormalizedShortest: w = -0.5
        // gives 2·acos(0.5) = 2.094, the 120 degree way round instead of 240. Rounding can leave w
        // just above 1, where acos would return NaN, hence the test below.
        const float w = std::fabs(q.m_vec.v[3]);
        const float angle = w >= 1.0f ? 0.0f : 2.0f * std::acos(w);
        out.setMul4(angle * invDeltaTime, axis.m_vec);
        return;
    }
    out.setZero4();
}

void hkpKeyframeTarget::setFromPosesFast(const hkVector4& position, const hkQuaternion& orientation,
                                         const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                         float invDeltaTime)
{
    m_position = position;
    m_orientation = orientation;
    m_linearVelocity.setSub4(nextPosition, position);
    m_linearVelocity.mul4(invDeltaTime);
    hkQuaternion toGo;
    hkpKeyframeDrive::setProductWithConjugate(toGo, nextOrientation, orientation);
    fastAngularVelocity(toGo, invDeltaTime, m_angularVelocity);
}

void hkpKeyframeTarget::setFromPoses(const hkVector4& position, const hkQuaternion& orientation,
                                     const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                     float invDeltaTime)
{
    m_position = position;
    m_orientation = orientation;
    m_linearVelocity.setSub4(nextPosition, position);
    m_linearVelocity.mul4(invDeltaTime);
    hkQuaternion toGo;
    hkpKeyframeDrive::setProductWithConjugate(toGo, nextOrientation, orientation);
    hkpKeyframeDrive::angularVelocityFromRotation(toGo, invDeltaTime, m_angularVelocity);
}

hkpKeyframeGains::hkpKeyframeGains()
{
    m_linearPositionFactor.setAll(1.0f);
    m_angularPositionFactor.setAll(1.0f);
    m_linearVelocityFactor.setAll(1.0f);
    m_angularVelocityFactor.setAll(1.0f);
    m_maxLinearAcceleration = maxFloat();
    m_maxAngularAcceleration = maxFloat();
    m_maxAllowedDistance = maxFloat();
}

void hkpKeyframeDrive::driveTo(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                               float invDeltaTime, hkpRigidBody* body)
{
    const hkSweptTransform& st = body->getMotion()->getMotionState()->m_sweptTransform;
    driveFrom(st.m_centerOfMass1, st.m_rotation1, nextPosition, nextOrientation, invDeltaTime, body);
}

void hkpKeyframeDrive::driveToFromCurrentTime(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                              float invDeltaTime, hkpRigidBody* body)
{
    const hkSweptTransform& st = body->getMotion()->getMotionState()->m_sweptTransform;
    // A body outside any world has no simulation clock to ask, so the motion's own base time
    // stands in.
    const float now = body->getWorld() ? body->getWorld()->getCurrentTime() : st.getBaseTime();
    // The fourth lanes carry timing: the start time in the first centre, the inverse duration in
    // the second. A start of 2.0, an inverse of 60 and a current time of 2.01 give t = 0.6.
    // Nothing clamps t, so times outside the step extrapolate.
    const float t = (now - st.m_centerOfMass0.v[3]) * st.m_centerOfMass1.v[3];
    hkVector4 centre;
    for (int i = 0; i < 4; ++i) {
        centre.v[i] = st.m_centerOfMass0.v[i] * (1.0f - t) + st.m_centerOfMass1.v[i] * t;
    }
    hkQuaternion rotation;
    for (int i = 0; i < 4; ++i) {
        rotation.m_vec.v[i] = st.m_rotation0.m_vec.v[i] * (1.0f - t) + st.m_rotation1.m_vec.v[i] * t;
    }
    // Blending lane by lane shortens the quaternion; halfway between no turn and a quarter turn
    // its length is about 0.924. Rotation formulas need unit length again.
    rotation.normalize();
    driveFrom(centre, rotation, nextPosition, nextOrientation, invDeltaTime, body);
}

void hkpKeyframeDrive::driveSoftly(const hkpKeyframeTarget& target, const hkpKeyframeGains& gains, float deltaTime,
                                   float reserved, hkpRigidBody* body)
{
    (void)reserved;
    hkVector4 d;
    d.setSub4(target.m_position, body->getPosition());
    if (d.lengthSquared4() > gains.m_maxAllowedDistance * gains.m_maxAllowedDistance) {
        body->setPositionAndRotation(target.m_position, target.m_orientation);
        body->setAngularVelocity(target.m_angularVelocity);
        body->setLinearVelocity(target.m_linearVelocity);
        // The jump has removed the position error. The pose and velocities are read after this
        // block, so the corrections build on the state the jump left.
        d.setZero4();
    }
    const hkSweptTransform& st = body->getMotion()->getMotionState()->m_sweptTransform;
    hkQuaternion toGo;
    setProductWithConjugate(toGo, target.m_orientation, st.m_rotation1);
    hkVector4 e;
    e.setMul4(toGo.m_vec.v[3] < 0.0f ? -2.0f : 2.0f, toGo.m_vec);

    const hkVector4 v = body->getLinearVelocity();
    const hkVector4 w = body->getAngularVelocity();
    hkVector4 dv;
    hkVector4 dw;
    for (int i = 0; i < 4; ++i) {
        // Velocity errors are scaled by the time step but position errors are not. With factors of
        // 1, a step of 1/60, a velocity error of 6 and a position error of 0.5, the change is 0.1
        // + 0.5 = 0.6.
        dv.v[i] = gains.m_linearVelocityFactor.v[i] * deltaTime * (target.m_linearVelocity.v[i] - v.v[i]) +
                  gains.m_linearPositionFactor.v[i] * d.v[i];
        dw.v[i] = gains.m_angularVelocityFactor.v[i] * deltaTime * (target.m_angularVelocity.v[i] - w.v[i]) +
                  gains.m_angularPositionFactor.v[i] * e.v[i];
    }
    // Scaling the whole vector keeps its direction: (3, 4, 0) under a limit of 2 becomes (1.2,
    // 1.6, 0). Only three lanes are measured, since the fourth lane of the angular change also
    // holds a share of the quaternion's w.
    const auto capTo = [](hkVector4& change, float limit) {
        const float len2 = change.lengthSquared3();
        if (len2 > limit * limit) {
            change.mul4(limit / std::sqrt(len2));
        }
    };
    capTo(dv, deltaTime * gains.m_maxLinearAcceleration);
    capTo(dw, deltaTime * gains.m_maxAngularAcceleration);

    hkVector4 nw;
    nw.setAdd4(w, dw);
    body->setAngularVelocity(nw);
    hkVector4 nv;
    nv.setAdd4(v, dv);
    body->setLinearVelocity(nv);
}
