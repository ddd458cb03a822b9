#pragma once
// Keyframed motion by velocities: a body is given the linear and angular velocity that take it to
// a target pose over one step, so it arrives there while still colliding on the way. The hard
// drive reaches the next pose exactly; the soft drive blends position and velocity errors through
// gains and caps the change by accelerations.
#include "physics/base/math/hkQuaternion.h"

class hkpRigidBody;

struct alignas(16) hkpKeyframeTarget {
    hkVector4 m_position;
    hkQuaternion m_orientation;
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;

    // Velocities from two poses a step apart: the angular one by the small-angle approximation
    // 2·q' (q' = next × conj(current), taken the short way).
    void setFromPosesFast(const hkVector4& position, const hkQuaternion& orientation, const hkVector4& nextPosition,
                          const hkQuaternion& nextOrientation, float invDeltaTime);
    // The same with the exact angular velocity.
    void setFromPoses(const hkVector4& position, const hkQuaternion& orientation, const hkVector4& nextPosition,
                      const hkQuaternion& nextOrientation, float invDeltaTime);
};

struct alignas(16) hkpKeyframeGains {
    hkVector4 m_linearPositionFactor;
    hkVector4 m_angularPositionFactor;
    hkVector4 m_linearVelocityFactor;
    hkVector4 m_angularVelocityFactor;
    float m_maxLinearAcceleration;
    float m_maxAngularAcceleration;
    float m_maxAllowedDistance;

    // Every factor 1, every limit 3.40282e38 (bits 0x7F7FFFEE).
    hkpKeyframeGains();
};

struct hkpKeyframeDrive {
    // this = a × conj(b), w the four-lane dot of a and b.
    static void setProductWithConjugate(hkQuaternion& out, const hkQuaternion& a, const hkQuaternion& b)
    {
        out.setMulInverse(a, b);
    }
    // q scaled by 1 / |q.xyz| over all four lanes (0 for a zero vector part), negated when w < 0.
    static void setNormalizedShortest(hkQuaternion& out, const hkQuaternion& q);
    // The angular velocity that turns by q' within 1 / invDeltaTime: its axis taken the short way
    // times 2·acos(|w|)·invDeltaTime, zero for rotations whose vector part is at most 1.1920929e-7.
    static void angularVelocityFromRotation(const hkQuaternion& rotationToGo, float invDeltaTime, hkVector4& out);

    // Sets the velocities that bring the body from its current pose (end of the last step) to
    // the given pose of its origin in 1 / invDeltaTime.
    static void driveTo(const hkVector4& nextPosition, const hkQuaternion& nextOrientation, float invDeltaTime,
                        hkpRigidBody* body);
    // The same from the pose interpolated at the world's current simulation time.
    static void driveToFromCurrentTime(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                       float invDeltaTime, hkpRigidBody* body);
    // Gains-weighted pull towards the target; a target beyond the allowed distance is jumped to.
    // The fourth argument is accepted for the interface's sake and not used.
    static void driveSoftly(const hkpKeyframeTarget& target, const hkpKeyframeGains& gains, float deltaTime,
                            float reserved, hkpRigidBody* body);
};
