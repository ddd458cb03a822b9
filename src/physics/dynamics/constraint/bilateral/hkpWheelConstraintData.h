#pragma once
// A wheel: the wheel (body A) slides along a soft, limited suspension axis on the chassis (body B)
// and turns about its axle, which follows the steering angle about the steering axis.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpWheelConstraintData : public hkpConstraintData {
public:
    enum Axis { AXIS_SUSPENSION = 0, AXIS_PERP_SUSPENSION = 1, AXIS_AXLE = 0, AXIS_STEERING = 1 };
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_suspensionBase;
        hkpLinLimitConstraintAtom m_lin0Limit;
        hkpLinSoftConstraintAtom m_lin0Soft;
        hkpLinConstraintAtom m_lin1;
        hkpLinConstraintAtom m_lin2;
        hkpSetLocalRotationsConstraintAtom m_steeringBase;
        hkp2dAngConstraintAtom m_2dAng;
    };

    hkpWheelConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpWheelConstraintData(hkFinishLoadedObjectFlag f);
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axle, const hkVector4& suspension, const hkVector4& steering);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                        const hkVector4& axleB, const hkVector4& suspensionB, const hkVector4& steeringB);
    // Turns the axle about the steering axis from where the last setter put it.
    void setSteeringAngle(float angle);
    void setSuspensionMinLimit(float v) { m_atoms.m_lin0Limit.m_min = v; }
    void setSuspensionMaxLimit(float v) { m_atoms.m_lin0Limit.m_max = v; }
    void setSuspensionStrength(float tau) { m_atoms.m_lin0Soft.m_tau = tau; }
    void setSuspensionDamping(float damping) { m_atoms.m_lin0Soft.m_damping = damping; }

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_WHEEL; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
    hkVector4 m_initialAxleInB;
    hkVector4 m_initialSteeringAxisInB;
};
