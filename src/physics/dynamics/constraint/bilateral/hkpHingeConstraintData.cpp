/*
 * Describes a hinge by one frame on each body, with the axle as the first column. The constructor
 * starts from identity frames, a setter replaces both, and isValid then tells whether the axes
 * given made proper rotations. The angular atom leaves the axle free while the ball-socket atom
 * holds the pivots.
 */
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpHingeConstraintData::hkpHingeConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    m_atoms.m_transforms.m_transformA.setIdentity();
    m_atoms.m_transforms.m_transformB.setIdentity();
    m_atoms.m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
    m_atoms.m_2dAng.m_freeRotationAxis = AXIS_AXLE;
    m_atoms.m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
}

hkpHingeConstraintData::hkpHingeConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

// The axis must have unit length, as it becomes column 0 unchanged. An axis of length 2 gives
// columns 0 and 2 that length, and isValid returns false.
void hkpHingeConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                             const hkVector4& pivot, const hkVector4& axis)
{
    hkRotation world;
    const hkVector4 p = perpendicular(axis);
    world.setCols(axis, p, cross(axis, p));
    setFramesInWorldSpace(m_atoms.m_transforms, bodyA, bodyB, pivot, world);
}

// The perpendiculars are picked separately for each body, so they need not line up in the world.
// That does no harm here, since no atom of this joint limits or drives the angle about the axle.
void hkpHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                                            const hkVector4& axleB)
{
    const hkVector4 a = normalized(axleA);
    const hkVector4 b = normalized(axleB);
    setFramesInBodySpace(m_atoms.m_transforms, pivotA, pivotB, a, b, perpendicular(a), perpendicular(b));
}

bool hkpHingeConstraintData::isValid() const
{
    return isOrthonormal(m_atoms.m_transforms.m_transformA.m_rotation) &&
           isOrthonormal(m_atoms.m_transforms.m_transformB.m_rotation);
}

void hkpHingeConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    // 40 bytes are 8 for each of the 5 results.
    runtimeOnRequest(wantRuntime, info, 5, 40);
}

void hkpHingeConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_ballSocket + 1), info);
}
