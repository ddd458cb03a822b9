#pragma once
// A wrapper that solves its wrapped constraint with reduced strength: the wrapped rows are built
// with the solver's damping scaled by the strength.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpMalleableConstraintData : public hkpConstraintData {
public:
    // Holds a reference on the wrapped data; strength 0.01.
    explicit hkpMalleableConstraintData(hkpConstraintData* wrapped);
    explicit hkpMalleableConstraintData(hkFinishLoadedObjectFlag flag);
    ~hkpMalleableConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_MALLEABLE; }
    bool isValid() const override;
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    void setStrength(float strength) { m_strength = strength; }
    float getStrength() const { return m_strength; }
    hkpConstraintData* getWrappedConstraintData() const { return m_constraintData; }

    hkpConstraintData* m_constraintData;
    hkpBridgeConstraintAtom m_atoms;
    float m_strength;
};
