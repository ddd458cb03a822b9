/*
 * Limits the angle between two bodies about an axle and keeps their axles aligned, storing
 * rotations only. The constructor sets the atom types and a range of -pi to pi, and a setter then
 * fills both rotations. As there are no pivots, the bodies' positions play no part in either
 * setter.
 */
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpHingeLimitsData::hkpHingeLimitsData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_rotations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS;
    m_atoms.m_rotations.m_rotationA.setIdentity();
    m_atoms.m_rotations.m_rotationB.setIdentity();
    hkpAngLimitConstraintAtom& limit = m_atoms.m_angLimit;
    limit.m_type = hkpConstraintAtom::TYPE_ANG_LIMIT;
    limit.m_isEnabled = 1;
    limit.m_limitAxis = AXIS_AXLE;
    limit.m_minAngle = -3.1415927f;
    limit.m_maxAngle = 3.1415927f;
    limit.m_angularLimitsTauFactor = 1.0f;
    m_atoms.m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
    m_atoms.m_2dAng.m_freeRotationAxis = AXIS_AXLE;
}

hkpHingeLimitsData::hkpHingeLimitsData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

// Both bodies receive the same world basis, so their relative rotation about the axle is zero at
// the given poses. The axis is used as passed and must have unit length.
void hkpHingeLimitsData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& axis)
{
    hkRotation world;
    const hkVector4 p = perpendicular(axis);
    world.setCols(axis, p, cross(axis, p));
    setBasisInto(m_atoms.m_rotations.m_rotationA, bodyA, world);
    setBasisInto(m_atoms.m_rotations.m_rotationB, bodyB, world);
}

// Pass unit vectors, with each perp at right angles to its axle, so that the third column has unit
// length too; isValid checks the outcome.
void hkpHingeLimitsData::setInBodySpace(const hkVector4& axleA, const hkVector4& axleB, const hkVector4& perpA,
                                        const hkVector4& perpB)
{
    // The third column comes from the vectors as passed.
    m_atoms.m_rotations.m_rotationA.setCols(normalized(axleA), normalized(perpA), cross(axleA, perpA));
    m_atoms.m_rotations.m_rotationB.setCols(normalized(axleB), normalized(perpB), cross(axleB, perpB));
}

bool hkpHingeLimitsData::isValid() const
{
    return isOrthonormal(m_atoms.m_rotations.m_rotationA) && isOrthonormal(m_atoms.m_rotations.m_rotationB);
}

// The figures are the same whether or not a runtime is asked for.
void hkpHingeLimitsData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // Three results and 4 bytes nothing uses.
    runtimeAlways(info, 3, 28);
}

void hkpHingeLimitsData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_2dAng + 1), info);
}
