/*
 * Locks the relative orientation of two bodies with two atoms: a local rotation for each body and
 * an angular constraint over three axes. The setters change only the rotations, so the locked axes
 * stay as the constructor chose them.
 */
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpRotationalConstraintData::hkpRotationalConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_rotations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS;
    m_atoms.m_rotations.m_rotationA.setIdentity();
    m_atoms.m_rotations.m_rotationB.setIdentity();
    m_atoms.m_ang.m_type = hkpConstraintAtom::TYPE_ANG;
    m_atoms.m_ang.m_firstConstrainedAxis = 0;
    // Axes 0 to 2 are all constrained, leaving no free rotation.
    m_atoms.m_ang.m_numConstrainedAxes = 3;
}

hkpRotationalConstraintData::hkpRotationalConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

void hkpRotationalConstraintData::setInBodySpace(const hkQuaternion& aTconstraint, const hkQuaternion& bTconstraint)
{
    m_atoms.m_rotations.m_rotationA.set(aTconstraint);
    m_atoms.m_rotations.m_rotationB.set(bTconstraint);
}

void hkpRotationalConstraintData::setRelativeRotation(const hkQuaternion& bTa)
{
    // A's own axes serve as the constraint frame, so B's frame is simply A's rotation seen from B.
    // An identity bTa holds the two bodies aligned.
    m_atoms.m_rotations.m_rotationA.setIdentity();
    m_atoms.m_rotations.m_rotationB.set(bTa);
}

bool hkpRotationalConstraintData::isValid() const
{
    // Fresh data passes, since both rotations start as identity.
    return isOrthonormal(m_atoms.m_rotations.m_rotationA) && isOrthonormal(m_atoms.m_rotations.m_rotationB);
}

void hkpRotationalConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    runtimeOnRequest(wantRuntime, info, 3, 24);
}

void hkpRotationalConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_ang + 1), info);
}
