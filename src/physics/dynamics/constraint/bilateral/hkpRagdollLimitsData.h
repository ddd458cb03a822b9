#pragma once
// Only the angular limits of a ragdoll joint (twist, cone and planes), without pivots, friction
// or motors.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpRagdollLimitsData : public hkpConstraintData {
public:
    enum Axis { AXIS_TWIST = 0, AXIS_PLANES = 1, AXIS_CROSS_PRODUCT = 2 };
    struct alignas(16) Atoms {
        hkpSetLocalRotationsConstraintAtom m_rotations;
        hkpTwistLimitConstraintAtom m_twistLimit;
        hkpConeLimitConstraintAtom m_coneLimit;
        hkpConeLimitConstraintAtom m_planesLimit;
    };

    hkpRagdollLimitsData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpRagdollLimitsData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& twistAxis,
                         const hkVector4& planeAxis);
    void setInBodySpace(const hkVector4& planeA, const hkVector4& planeB, const hkVector4& twistA,
                        const hkVector4& twistB);
    void setConeLimitStabilization(bool enable);
    const hkRotation& getConstraintFrameA() const { return m_atoms.m_rotations.m_rotationA; }
    const hkRotation& getConstraintFrameB() const { return m_atoms.m_rotations.m_rotationB; }

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_RAGDOLL_LIMITS; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
