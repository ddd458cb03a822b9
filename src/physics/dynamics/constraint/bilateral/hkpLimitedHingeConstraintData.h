#pragma once
// A hinge with an angle range, friction about the axle and an optional motor. A disabled motor
// leaves the friction holding the joint.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpLimitedHingeConstraintData : public hkpConstraintData {
public:
    enum Axis { AXIS_AXLE = 0, AXIS_PERP_TO_AXLE_1 = 1, AXIS_PERP_TO_AXLE_2 = 2 };
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_transforms;
        hkpAngMotorConstraintAtom m_angMotor;
        hkpAngFrictionConstraintAtom m_angFriction;
        hkpAngLimitConstraintAtom m_angLimit;
        hkp2dAngConstraintAtom m_2dAng;
        hkpBallSocketConstraintAtom m_ballSocket;
    };

    hkpLimitedHingeConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpLimitedHingeConstraintData(hkFinishLoadedObjectFlag f);
    ~hkpLimitedHingeConstraintData() override;
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                        const hkVector4& axleB, const hkVector4& perpA, const hkVector4& perpB);
    void setMotor(hkpConstraintMotor* motor);
    hkpConstraintMotor* getMotor() const { return m_atoms.m_angMotor.m_motor; }
    // Motor on or off (friction the other way); with an instance, their solver results restart.
    void setMotorActive(hkpConstraintInstance* instance, bool active);
    void setMotorTargetAngle(float angle) { m_atoms.m_angMotor.m_targetAngle = angle; }
    void setMinAngularLimit(float a) { m_atoms.m_angLimit.m_minAngle = a; }
    void setMaxAngularLimit(float a) { m_atoms.m_angLimit.m_maxAngle = a; }
    void setMaxFrictionTorque(float t) { m_atoms.m_angFriction.m_maxFrictionTorque = t; }

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_LIMITEDHINGE; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
