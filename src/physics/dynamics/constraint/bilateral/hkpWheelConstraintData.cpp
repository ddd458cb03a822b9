/*
 * Builds a wheel joint from two groups of atoms: a suspension frame with its limit, softness and
 * two locked directions, then a steering frame with the angular constraint. The space setters fill
 * both frames and remember the axle and steering axis in B's space. Steering later rebuilds B's
 * steering frame from those remembered axes, so a space setter has to run first. Atom order
 * matters, because each group's base frame precedes the atoms that use it.
 */
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"

#include <cmath>
#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpWheelConstraintData::hkpWheelConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_suspensionBase.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    m_atoms.m_suspensionBase.m_transformA.setIdentity();
    m_atoms.m_suspensionBase.m_transformB.setIdentity();
    m_atoms.m_lin0Limit.m_type = hkpConstraintAtom::TYPE_LIN_LIMIT;
    // Axis indices refer to the base frame set before them: index 0 is the suspension here but the
    // axle after m_steeringBase.
    m_atoms.m_lin0Limit.m_axisIndex = AXIS_SUSPENSION;
    m_atoms.m_lin0Limit.m_min = -0.5f;
    m_atoms.m_lin0Limit.m_max = 0.5f;
    m_atoms.m_lin0Soft.m_type = hkpConstraintAtom::TYPE_LIN_SOFT;
    m_atoms.m_lin0Soft.m_axisIndex = AXIS_SUSPENSION;
    m_atoms.m_lin0Soft.m_tau = 0.0f;
    m_atoms.m_lin0Soft.m_damping = 0.0f;
    m_atoms.m_lin1.m_type = hkpConstraintAtom::TYPE_LIN;
    // Axes 1 and 2 of the suspension frame are locked, so the wheel can slide only along axis 0.
    m_atoms.m_lin1.m_axisIndex = 1;
    m_atoms.m_lin2.m_type = hkpConstraintAtom::TYPE_LIN;
    m_atoms.m_lin2.m_axisIndex = 2;
    m_atoms.m_steeringBase.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS;
    m_atoms.m_steeringBase.m_rotationA.setIdentity();
    m_atoms.m_steeringBase.m_rotationB.setIdentity();
    m_atoms.m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
    m_atoms.m_2dAng.m_freeRotationAxis = AXIS_AXLE;
    // Meaningful only once a setter has run; zero until then.
    m_initialAxleInB.setZero4();
    m_initialSteeringAxisInB.setZero4();
}

hkpWheelConstraintData::hkpWheelConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

void hkpWheelConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                             const hkVector4& pivot, const hkVector4& axle,
                                             const hkVector4& suspension, const hkVector4& steering)
{
    hkTransform& suspA = m_atoms.m_suspensionBase.m_transformA;
    hkTransform& suspB = m_atoms.m_suspensionBase.m_transformB;
    // The suspension direction belongs to the chassis, so A contributes just its pivot and keeps
    // an identity rotation.
    suspA.m_rotation.setIdentity();
    suspA.m_translation = pointInto(bodyA, pivot);
    // The suspension axis is passed on without the normalising that axle and steering get, so give
    // it unit length.
    const hkVector4 s = dirInto(bodyB, suspension);
    setBasis(suspB.m_rotation, s, perpendicular(s));
    suspB.m_translation = pointInto(bodyB, pivot);

    const hkVector4 nAxle = normalized(axle);
    const hkVector4 nSteer = normalized(steering);
    setBasis(m_atoms.m_steeringBase.m_rotationA, dirInto(bodyA, nAxle), dirInto(bodyA, nSteer));
    setBasis(m_atoms.m_steeringBase.m_rotationB, dirInto(bodyB, nAxle), dirInto(bodyB, nSteer));
    // Both axes are read back from the finished basis, so that steering starts from exactly what
    // the frame holds.
    m_initialAxleInB = m_atoms.m_steeringBase.m_rotationB.getColumn(0);
    m_initialSteeringAxisInB = m_atoms.m_steeringBase.m_rotationB.getColumn(1);
}

void hkpWheelConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                                            const hkVector4& axleB, const hkVector4& suspensionB,
                                            const hkVector4& steeringB)
{
    hkTransform& suspA = m_atoms.m_suspensionBase.m_transformA;
    hkTransform& suspB = m_atoms.m_suspensionBase.m_transformB;
    suspA.m_rotation.setIdentity();
    suspA.m_translation = pivotA;
    setBasis(suspB.m_rotation, suspensionB, perpendicular(suspensionB));
    suspB.m_translation = pivotB;

    const hkVector4 a = normalized(axleA);
    // Any perpendicular will do for A's second axis, because the wheel turns freely about its
    // axle.
    setBasis(m_atoms.m_steeringBase.m_rotationA, a, perpendicular(a));
    const hkVector4 b = normalized(axleB);
    const hkVector4 st = normalized(steeringB);
    setBasis(m_atoms.m_steeringBase.m_rotationB, b, st);
    // Stored for setSteeringAngle; the steering axis should be perpendicular to the axle, or the
    // turned axle loses its unit length.
    m_initialAxleInB = b;
    m_initialSteeringAxisInB = st;
}

void hkpWheelConstraintData::setSteeringAngle(float angle)
{
    const float s = std::sin(angle);
    // The root is never negative, so it equals the cosine only for angles from -pi/2 to pi/2; keep
    // the steering angle in that range.
    const float k = std::sqrt(1.0f - s * s);
    const hkVector4 side = cross(m_initialSteeringAxisInB, m_initialAxleInB);
    hkVector4 axle;
    for (int i = 0; i < 3; ++i) {
        // With steering axis (0,0,1) and axle (0,1,0), side is (-1,0,0), and 30 degrees gives
        // (-0.5, 0.866, 0). Starting from the initial axle makes the angle absolute, so repeated
        // calls do not add up.
        axle.v[i] = s * side.v[i] + k * m_initialAxleInB.v[i];
    }
    axle.v[3] = k * m_initialAxleInB.v[3];
    hkRotation& r = m_atoms.m_steeringBase.m_rotationB;
    r.getColumn(0) = axle;
    // Column 1 is the steering axis itself and does not move, so only the axle and the third
    // column are rewritten.
    r.getColumn(2) = cross(axle, m_initialSteeringAxisInB);
}

bool hkpWheelConstraintData::isValid() const
{
    // Equal suspension limits are accepted and leave no travel; a minimum above the maximum is
    // not.
    return isOrthonormal(m_atoms.m_suspensionBase.m_transformA.m_rotation) &&
           isOrthonormal(m_atoms.m_suspensionBase.m_transformB.m_rotation) &&
           isOrthonormal(m_atoms.m_steeringBase.m_rotationA) && isOrthonormal(m_atoms.m_steeringBase.m_rotationB) &&
           m_atoms.m_lin0Limit.m_max >= m_atoms.m_lin0Limit.m_min;
}

void hkpWheelConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    // Six results of 8 bytes make up the 48.
    runtimeOnRequest(wantRuntime, info, 6, 48);
}

void hkpWheelConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    // Measuring to the end of m_2dAng keeps the two remembered axes, which lie outside m_atoms,
    // out of the list.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_2dAng + 1), info);
}
