/*
 * Wraps another constraint data and forwards validity, sizes and row building to it, changing only
 * the damping that the wrapped rows are built with. A bridge atom set up with this wrapper stands
 * in for the wrapped atoms.
 */
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"

#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/solver/hkpBodyAccumulator.h"

hkpMalleableConstraintData::hkpMalleableConstraintData(hkpConstraintData* wrapped)
    : m_constraintData(wrapped), m_strength(0.01f)
{
    // Wrapped must not be null here. The destructor gives this reference back.
    m_constraintData->addReference();
    m_atoms.init(this);
}

hkpMalleableConstraintData::hkpMalleableConstraintData(hkFinishLoadedObjectFlag flag) : hkpConstraintData(flag)
{
    // The wrapped pointer and strength keep their loaded values; only the bridge is set up again.
    m_atoms.init(this);
}

hkpMalleableConstraintData::~hkpMalleableConstraintData()
{
    if (m_constraintData != nullptr) {
        m_constraintData->removeReference();
    }
}

bool hkpMalleableConstraintData::isValid() const
{
    return m_constraintData != nullptr && m_constraintData->isValid();
}

void hkpMalleableConstraintData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    if (m_constraintData != nullptr) {
        m_constraintData->getRuntimeInfo(wantRuntime, info);
    } else {
        info = RuntimeInfo{};
    }
}

void hkpMalleableConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpWrappedConstraintInfo(m_constraintData, m_atoms, info);
}

void hkpMalleableConstraintData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    // The input is const and belongs to the caller, so a copy is scaled: damping 0.6 with strength
    // 0.5 becomes 0.3.
    hkpJacobianBuildInput softer = in;
    softer.m_damping *= m_strength;
    hkpBuildWrappedConstraint(m_constraintData, softer, *schemaOut);
}
