/*
 * Fills a two-atom list, the local pivots followed by the rope, that describes a pulley between
 * two bodies. The world-space setter converts the body pivots, delegates to the body-space setter
 * and then measures the rope. The body-space setter leaves the rope length alone, so it has to be
 * given separately before the data counts as valid.
 */
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpPulleyConstraintData::hkpPulleyConstraintData()
{
    // Clearing must come first, since it would wipe the atom types written below.
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_translations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
    m_atoms.m_pulley.m_type = hkpConstraintAtom::TYPE_PULLEY;
    // A zero length makes isValid false until a rope length has been measured or set.
    m_atoms.m_pulley.m_ropeLength = 0.0f;
    m_atoms.m_pulley.m_leverageOnBodyB = 1.0f;
}

hkpPulleyConstraintData::hkpPulleyConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

void hkpPulleyConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                              const hkVector4& pivotA, const hkVector4& pivotB,
                                              const hkVector4& fixedPivotA, const hkVector4& fixedPivotB,
                                              float leverageOnBodyB)
{
    // Only the body pivots are converted; the fixed pivots stay in world space.
    setInBodySpace(pointInto(bodyA, pivotA), pointInto(bodyB, pivotB), fixedPivotA, fixedPivotB, leverageOnBodyB);
    // The rope as it hangs now.
    hkVector4 a, b;
    a.setSub4(pivotA, fixedPivotA);
    b.setSub4(pivotB, fixedPivotB);
    // With 3 units of rope on A's side, 2 on B's and a leverage of 2, the length is 3 + 2 * 2 = 7.
    m_atoms.m_pulley.m_ropeLength = a.length3() + leverageOnBodyB * b.length3();
}

void hkpPulleyConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                             const hkVector4& fixedPivotA, const hkVector4& fixedPivotB,
                                             float leverageOnBodyB)
{
    m_atoms.m_translations.m_translationA = pivotA;
    m_atoms.m_translations.m_translationB = pivotB;
    m_atoms.m_pulley.m_fixedPivotAinWorld = fixedPivotA;
    m_atoms.m_pulley.m_fixedPivotBinWorld = fixedPivotB;
    m_atoms.m_pulley.m_leverageOnBodyB = leverageOnBodyB;
}

bool hkpPulleyConstraintData::isValid() const
{
    return m_atoms.m_pulley.m_ropeLength > 0.0f && m_atoms.m_pulley.m_leverageOnBodyB > 0.0f;
}

void hkpPulleyConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    runtimeOnRequest(wantRuntime, info, 1, 8);
}

void hkpPulleyConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    // The pointer just past m_pulley ends the list, so an atom added behind it would be left out.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_pulley + 1), info);
}
