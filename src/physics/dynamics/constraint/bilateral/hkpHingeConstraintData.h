#pragma once
// A hinge: the pivots held together and the two frames' first axes kept aligned, so the bodies
// turn freely about that axis only.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpHingeConstraintData : public hkpConstraintData {
public:
    enum Axis { AXIS_AXLE = 0 };
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_transforms;
        hkp2dAngConstraintAtom m_2dAng;
        hkpBallSocketConstraintAtom m_ballSocket;
    };

    hkpHingeConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpHingeConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                        const hkVector4& axleB);

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_HINGE; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
