#pragma once
// Constraint motors: small shared parameter objects that drive one degree of freedom of a joint
// towards a target. A motor does nothing by itself; the jacobian builders hand it, with the
// joint's position error and the previous step's solver result, to the motor evaluation, which
// turns it into one solver row's target velocity, stiffness, damping and force bounds. What a
// motor needs to remember between steps lives in its constraint's runtime block.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"

struct hkpMotorInput;
struct hkpMotorOutput;

class hkpConstraintMotor : public hkReferencedObject {
public:
    enum MotorType : int8_t {
        TYPE_INVALID = 0,
        TYPE_POSITION = 1,
        TYPE_VELOCITY = 2,
        TYPE_SPRING_DAMPER = 3,
        TYPE_CALLBACK = 4,
        TYPE_MAX = 5,
    };

    int getAllocationTag() const override { return 44; }
    // A new motor of the same class, reference count 1, every member copied.
    virtual hkpConstraintMotor* clone() const = 0;

    int8_t m_type = TYPE_INVALID;
};

// A motor whose row is bounded by a force (or torque) range.
class hkpLimitedForceConstraintMotor : public hkpConstraintMotor {
public:
    float m_minForce = -1000000.0f;
    float m_maxForce = 1000000.0f;
};

// Drives towards a target position with a recovery speed made of a part proportional to the
// error and a constant part.
class hkpPositionConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpPositionConstraintMotor();
    hkpConstraintMotor* clone() const override;

    float m_tau = 0.8f;
    float m_damping = 1.0f;
    float m_proportionalRecoveryVelocity = 2.0f;
    float m_constantRecoveryVelocity = 1.0f;
};

// Drives at a target velocity (its own, or the speed of the constraint's target movement).
class hkpVelocityConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpVelocityConstraintMotor();
    hkpConstraintMotor* clone() const override;

    float m_tau = 0.0f;
    float m_velocityTarget = 0.0f;
    bool m_useVelocityTargetFromConstraintTargets = false;
};

// A spring with damping towards the target.
class hkpSpringDamperConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpSpringDamperConstraintMotor();
    hkpSpringDamperConstraintMotor(float springConstant, float springDamping, float maxForce);
    hkpConstraintMotor* clone() const override;

    float m_springConstant = 0.0f;
    float m_springDamping = 0.0f;
};

// The application fills the motor's output itself. The function is not stored in files: a
// loaded callback motor counts as no motor until its function is set again.
class hkpCallbackConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    enum CallbackType : uint32_t {
        CALLBACK_MOTOR_TYPE_RUDAR_DEMO_SPRING_DAMPER = 0,
        CALLBACK_MOTOR_TYPE_USER_0 = 1,
        CALLBACK_MOTOR_TYPE_USER_1 = 2,
        CALLBACK_MOTOR_TYPE_USER_2 = 3,
        CALLBACK_MOTOR_TYPE_USER_3 = 4,
    };
    using CalcMotorDataCallbackFunc = void (*)(const hkpCallbackConstraintMotor& motor, const hkpMotorInput& input,
                                               hkpMotorOutput& output);

    hkpCallbackConstraintMotor(CallbackType type, CalcMotorDataCallbackFunc func);
    hkpConstraintMotor* clone() const override;

    CalcMotorDataCallbackFunc m_callbackFunc = nullptr;
    uint32_t m_callbackType = CALLBACK_MOTOR_TYPE_USER_0;
    // The application's values; a new motor starts with zeros.
    uint32_t m_userData0 = 0;
    uint32_t m_userData1 = 0;
    uint32_t m_userData2 = 0;
};
