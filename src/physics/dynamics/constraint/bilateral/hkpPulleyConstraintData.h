#pragma once
// A pulley: a rope from body A's pivot over a fixed point, over a second fixed point to body B's
// pivot, of fixed length; body B's side counts leverage times.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpPulleyConstraintData : public hkpConstraintData {
public:
    struct alignas(16) Atoms {
        hkpSetLocalTranslationsConstraintAtom m_translations;
        hkpPulleyConstraintAtom m_pulley;
    };

    hkpPulleyConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpPulleyConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivotA,
                         const hkVector4& pivotB, const hkVector4& fixedPivotA, const hkVector4& fixedPivotB,
                         float leverageOnBodyB);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& fixedPivotA,
                        const hkVector4& fixedPivotB, float leverageOnBodyB);
    void setRopeLength(float length) { m_atoms.m_pulley.m_ropeLength = length; }

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_PULLEY; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
