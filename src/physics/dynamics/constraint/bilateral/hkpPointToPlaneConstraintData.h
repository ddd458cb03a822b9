#pragma once
// Point to plane: body A's pivot stays on the plane through body B's pivot with the given normal.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpPointToPlaneConstraintData : public hkpConstraintData {
public:
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_transforms;
        hkpLinConstraintAtom m_lin;
    };

    hkpPointToPlaneConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpPointToPlaneConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& normal);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& normalB);

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_POINTTOPLANE; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;

private:
    void setFrameB(const hkVector4& normalB);
};
