/*
 * Keeps the joint's settings in one block of atoms, which the inline setters write directly. The
 * two space setters take the pivots and axes in world or body coordinates, and the motor, friction
 * and limit values are set separately from them. Changes to limits, friction and motor target need
 * no constraint instance, while switching the motor takes one as an argument.
 */
#pragma once
// A prismatic joint: no rotation, sliding only along one shaft, within a range, with friction
// along the shaft and an optional motor.
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpPrismaticConstraintData : public hkpConstraintData {
public:
    enum Axis { AXIS_SHAFT = 0, AXIS_PERP_TO_SHAFT = 1 };
    // The block is 16-byte aligned, and the order of its members is part of the stored layout that
    // the finishing constructor keeps.
    struct alignas(16) Atoms {
        hkpSetLocalTransformsConstraintAtom m_transforms;
        hkpLinMotorConstraintAtom m_motor;
        hkpLinFrictionConstraintAtom m_friction;
        hkpAngConstraintAtom m_ang;
        hkpLinConstraintAtom m_lin0;
        hkpLinConstraintAtom m_lin1;
        hkpLinLimitConstraintAtom m_linLimit;
    };

    hkpPrismaticConstraintData();
    // Finishing a data loaded in place: its stored atoms are kept.
    explicit hkpPrismaticConstraintData(hkFinishLoadedObjectFlag f);
    ~hkpPrismaticConstraintData() override;
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                        const hkVector4& axisB, const hkVector4& perpA, const hkVector4& perpB);
    void setMotor(hkpConstraintMotor* motor);
    hkpConstraintMotor* getMotor() const { return m_atoms.m_motor.m_motor; }
    void setMotorActive(hkpConstraintInstance* instance, bool active);
    void setMotorTargetPosition(float p) { m_atoms.m_motor.m_targetPosition = p; }
    // Neither limit setter compares its value with the other limit, so the caller must keep min at
    // or below max.
    void setMinLinearLimit(float v) { m_atoms.m_linLimit.m_min = v; }
    void setMaxLinearLimit(float v) { m_atoms.m_linLimit.m_max = v; }
    void setMaxFrictionForce(float f) { m_atoms.m_friction.m_maxFrictionForce = f; }

    bool isValid() const override;
    int getType() const override { return CONSTRAINT_TYPE_PRISMATIC; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;

    Atoms m_atoms;
};
