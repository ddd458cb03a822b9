/*
 * Keeps a point of body A on a plane fixed in body B, using a single linear atom. Both setters
 * store the pivots, reset A's rotation to identity and leave B's rotation to setFrameB, which
 * turns a lone normal into a full basis. Only B's frame therefore carries the plane's direction.
 */
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpPointToPlaneConstraintData::hkpPointToPlaneConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    m_atoms.m_transforms.m_transformA.setIdentity();
    m_atoms.m_transforms.m_transformB.setIdentity();
    m_atoms.m_lin.m_type = hkpConstraintAtom::TYPE_LIN;
    m_atoms.m_lin.m_axisIndex = 0;
}

hkpPointToPlaneConstraintData::hkpPointToPlaneConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

// Puts the normal in the column that the linear atom names and fills the other two in cyclic
// order, which keeps the basis right-handed: k = 2 fills columns 2, 0, 1. With k = 0 and normal
// (0, 0, 1) the columns are (0, 0, 1), (0, 1, 0) and (-1, 0, 0). The normal must have unit length,
// as it is stored unchanged.
void hkpPointToPlaneConstraintData::setFrameB(const hkVector4& normalB)
{
    const int k = m_atoms.m_lin.m_axisIndex % 3;
    hkRotation& r = m_atoms.m_transforms.m_transformB.m_rotation;
    r.getColumn(k) = normalB;
    r.getColumn((k + 1) % 3) = perpendicular(normalB);
    // Reads the two columns just written, so it has to come last.
    r.getColumn((k + 2) % 3) = cross(r.getColumn(k), r.getColumn((k + 1) % 3));
}

void hkpPointToPlaneConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                    const hkVector4& pivot, const hkVector4& normal)
{
    m_atoms.m_transforms.m_transformA.m_translation = pointInto(bodyA, pivot);
    m_atoms.m_transforms.m_transformB.m_translation = pointInto(bodyB, pivot);
    m_atoms.m_transforms.m_transformA.m_rotation.setIdentity();
    // Rotating the normal into B keeps its length, so a unit world normal stays one.
    setFrameB(dirInto(bodyB, normal));
}

void hkpPointToPlaneConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                   const hkVector4& normalB)
{
    m_atoms.m_transforms.m_transformA.m_translation = pivotA;
    m_atoms.m_transforms.m_transformB.m_translation = pivotB;
    m_atoms.m_transforms.m_transformA.m_rotation.setIdentity();
    setFrameB(normalB);
}

bool hkpPointToPlaneConstraintData::isValid() const
{
    return isOrthonormal(m_atoms.m_transforms.m_transformA.m_rotation) &&
           isOrthonormal(m_atoms.m_transforms.m_transformB.m_rotation);
}

void hkpPointToPlaneConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    runtimeOnRequest(wantRuntime, info, 1, 8);
}

void hkpPointToPlaneConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_lin + 1), info);
}
