#pragma once
// Holds the relative rotation of the two bodies; their positions are free.
#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpRotationalConstraintData : public hkpConstraintData {
public:
    struct alignas(16) Atoms {
        hkpSetLocalRotationsConstraintAtom m_rotations;
        hkpAngConstraintAtom m_ang;
    };

    hkpRotationalConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpRotationalConstraintData(hkFinishLoadedObjectFlag f);
    void setInBodySpace(const hkQuaternion& aTconstraint, const hkQuaternion& bTconstraint);
    void setRelativeRotation(const hkQuaternion& bTa);

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_ROTATIONAL; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
