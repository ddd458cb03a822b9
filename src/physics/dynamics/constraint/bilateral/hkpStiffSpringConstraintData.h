#pragma once
// A stiff spring: the two pivots are kept at a fixed distance (a rod between them).
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpStiffSpringConstraintData : public hkpConstraintData {
public:
    struct alignas(16) Atoms {
        hkpSetLocalTranslationsConstraintAtom m_pivots;
        hkpStiffSpringConstraintAtom m_spring;
    };

    hkpStiffSpringConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpStiffSpringConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivotA,
                         const hkVector4& pivotB);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, float length);
    void setLength(float length) { m_atoms.m_spring.m_length = length; }
    float getLength() const { return m_atoms.m_spring.m_length; }

    bool isValid() const override { return m_atoms.m_spring.m_length > 0.0f; }
    int getType() const override { return CONSTRAINT_TYPE_STIFFSPRING; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
