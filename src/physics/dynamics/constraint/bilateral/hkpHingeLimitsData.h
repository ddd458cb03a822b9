#pragma once
// Only the angular part of a limited hinge: the axles kept aligned and the angle about them
// limited; the pivots are left to other constraints.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpHingeLimitsData : public hkpConstraintData {
public:
    enum Axis { AXIS_AXLE = 0, AXIS_PERP_TO_AXLE_1 = 1, AXIS_PERP_TO_AXLE_2 = 2 };
    struct alignas(16) Atoms {
        hkpSetLocalRotationsConstraintAtom m_rotations;
        hkpAngLimitConstraintAtom m_angLimit;
        hkp2dAngConstraintAtom m_2dAng;
    };

    hkpHingeLimitsData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpHingeLimitsData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& axis);
    void setInBodySpace(const hkVector4& axleA, const hkVector4& axleB, const hkVector4& perpA,
                        const hkVector4& perpB);

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_HINGE_LIMITS; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
