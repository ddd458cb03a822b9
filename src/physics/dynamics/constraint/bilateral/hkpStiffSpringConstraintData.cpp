/*
 * Describes a fixed distance between one pivot on each body, using a translations atom and a
 * spring atom. The world-space setter measures the distance from the given pivots, while the
 * body-space setter has to be told it, because local pivots alone don't say how far apart the
 * bodies are.
 */
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

hkpStiffSpringConstraintData::hkpStiffSpringConstraintData()
{
    // The length also starts at zero, which isValid rejects until a length is set.
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_pivots.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
    m_atoms.m_spring.m_type = hkpConstraintAtom::TYPE_STIFF_SPRING;
}

hkpStiffSpringConstraintData::hkpStiffSpringConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

void hkpStiffSpringConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                   const hkVector4& pivotA, const hkVector4& pivotB)
{
    m_atoms.m_pivots.m_translationA = pointInto(bodyA, pivotA);
    m_atoms.m_pivots.m_translationB = pointInto(bodyB, pivotB);
    hkVector4 d;
    d.setSub4(pivotB, pivotA);
    // Pivots at (0,0,0) and (3,4,0) give a length of 5. Coinciding pivots give 0, which leaves the
    // data invalid.
    m_atoms.m_spring.m_length = d.length3();
}

void hkpStiffSpringConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, float length)
{
    m_atoms.m_pivots.m_translationA = pivotA;
    m_atoms.m_pivots.m_translationB = pivotB;
    m_atoms.m_spring.m_length = length;
}

void hkpStiffSpringConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    runtimeOnRequest(wantRuntime, info, 1, 8);
}

void hkpStiffSpringConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    // The list ends right behind m_spring, which must therefore remain the last member of Atoms.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_spring + 1), info);
}
