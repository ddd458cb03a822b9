#pragma once
// A ragdoll joint (shoulder, hip): pivots held together, the twist about the twist axis limited,
// the twist axis kept inside a cone and on one side of a pair of planes, with friction and
// optional motors driving the limb towards a target frame.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpRagdollConstraintData : public hkpConstraintData {
public:
    enum Axis { AXIS_TWIST = 0, AXIS_PLANES = 1, AXIS_CROSS_PRODUCT = 2 };
    enum MotorIndex { MOTOR_TWIST = 0, MOTOR_PLANE = 1, MOTOR_CONE = 2 };
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_transforms;
        hkpRagdollMotorConstraintAtom m_ragdollMotors;
        hkpAngFrictionConstraintAtom m_angFriction;
        hkpTwistLimitConstraintAtom m_twistLimit;
        hkpConeLimitConstraintAtom m_coneLimit;
        hkpConeLimitConstraintAtom m_planesLimit;
        hkpBallSocketConstraintAtom m_ballSocket;
    };

    hkpRagdollConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpRagdollConstraintData(hkFinishLoadedObjectFlag f);
    ~hkpRagdollConstraintData() override;
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& twistAxis, const hkVector4& planeAxis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& planeA,
                        const hkVector4& planeB, const hkVector4& twistA, const hkVector4& twistB);
    // A cone from minAngle to maxAngle about the plane axis: frame B's twist axis is turned to
    // the cone's middle and the half-angle kept.
    void setAsymmetricConeAngle(float minAngle, float maxAngle);
    void setMaxFrictionTorque(float value) { m_atoms.m_angFriction.m_maxFrictionTorque = value; }
    void setConeLimitStabilization(bool enable);
    void setTwistMinAngularLimit(float a) { m_atoms.m_twistLimit.m_minAngle = a; }
    void setTwistMaxAngularLimit(float a) { m_atoms.m_twistLimit.m_maxAngle = a; }
    void setPlaneMinAngularLimit(float a) { m_atoms.m_planesLimit.m_minAngle = a; }
    void setPlaneMaxAngularLimit(float a) { m_atoms.m_planesLimit.m_maxAngle = a; }
    void setConeAngularLimit(float a) { m_atoms.m_coneLimit.m_maxAngle = a; }

    // The target: body A's rotation relative to body B.
    void setTarget(const hkRotation& bRa);
    void setTargetFrame(const hkRotation& frame) { m_atoms.m_ragdollMotors.m_targetFrameAinB = frame; }
    const hkRotation& getTargetFrame() const { return m_atoms.m_ragdollMotors.m_targetFrameAinB; }
    const hkRotation& getConstraintFrameA() const { return m_atoms.m_transforms.m_transformA.m_rotation; }
    const hkRotation& getConstraintFrameB() const { return m_atoms.m_transforms.m_transformB.m_rotation; }

    void setTwistMotor(hkpConstraintMotor* motor) { setMotor(MOTOR_TWIST, motor); }
    void setPlaneMotor(hkpConstraintMotor* motor) { setMotor(MOTOR_PLANE, motor); }
    void setConeMotor(hkpConstraintMotor* motor) { setMotor(MOTOR_CONE, motor); }
    hkpConstraintMotor* getTwistMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_TWIST]; }
    hkpConstraintMotor* getPlaneMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_PLANE]; }
    hkpConstraintMotor* getConeMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_CONE]; }
    bool areMotorsActive() const { return m_atoms.m_ragdollMotors.m_isEnabled != 0; }
    void setMotorsActive(hkpConstraintInstance* instance, bool active);

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_RAGDOLL; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;

private:
    void setMotor(int index, hkpConstraintMotor* motor);
};
