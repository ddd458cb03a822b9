#pragma once
// A ball-and-socket joint: one pivot on each body, held together; rotation is free.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpBallAndSocketConstraintData : public hkpConstraintData {
public:
    struct alignas(16) Atoms {
        hkpSetLocalTranslationsConstraintAtom m_pivots;
        hkpBallSocketConstraintAtom m_ballSocket;
    };

    hkpBallAndSocketConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpBallAndSocketConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB);

    int getType() const override { return CONSTRAINT_TYPE_BALLANDSOCKET; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
