/*
 * Keeps a joint's two pivots in body space and hands its atoms to the collector as one block of
 * memory. The constructor only fixes the atom types, so a setter has to supply the pivots; until
 * then both are zero, at the bodies' origins.
 */
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpBallAndSocketConstraintData::hkpBallAndSocketConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_pivots.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
    m_atoms.m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
}

// Clearing m_atoms here, as the default constructor does, would wipe the loaded pivots.
hkpBallAndSocketConstraintData::hkpBallAndSocketConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

void hkpBallAndSocketConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                     const hkVector4& pivot)
{
    m_atoms.m_pivots.m_translationA = pointInto(bodyA, pivot);
    m_atoms.m_pivots.m_translationB = pointInto(bodyB, pivot);
}

void hkpBallAndSocketConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB)
{
    m_atoms.m_pivots.m_translationA = pivotA;
    m_atoms.m_pivots.m_translationB = pivotB;
}

void hkpBallAndSocketConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    runtimeOnRequest(wantRuntime, info, 3, 24);
}

void hkpBallAndSocketConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    // The length runs to one past m_ballSocket, so an atom added behind it needs a new end here.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_ballSocket + 1), info);
}
