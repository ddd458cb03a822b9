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

    hkpConstraintMotor() : m_type(TYPE_INVALID) {}
    // Finishing a motor loaded in place: the stored members are kept (the defaults of the
    // normal constructors live in their initialiser lists so that this one leaves them alone).
    explicit hkpConstraintMotor(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}

    int getAllocationTag() const override { return 44; }
    // A new motor of the same class, reference count 1, every member copied.
    virtual hkpConstraintMotor* clone() const = 0;

    // The reflected layout places the type after the whole referenced object and starts derived
    // members after the whole motor: explicit padding keeps the compiler from reusing either
    // tail, so loaded motors and this class agree.
    uint32_t m_referencedTailPad = 0;
    int8_t m_type;
    uint8_t m_motorTailPad[7] = {};
};

// A motor whose row is bounded by a force (or torque) range.
class hkpLimitedForceConstraintMotor : public hkpConstraintMotor {
public:
    hkpLimitedForceConstraintMotor() : m_minForce(-1000000.0f), m_maxForce(1000000.0f) {}
    explicit hkpLimitedForceConstraintMotor(hkFinishLoadedObjectFlag f) : hkpConstraintMotor(f) {}

    float m_minForce;
    float m_maxForce;
};

// Drives towards a target position with a recovery speed made of a part proportional to the
// error and a constant part.
class hkpPositionConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpPositionConstraintMotor();
    explicit hkpPositionConstraintMotor(hkFinishLoadedObjectFlag f);
    hkpConstraintMotor* clone() const override;

    float m_tau;
    float m_damping;
    float m_proportionalRecoveryVelocity;
    float m_constantRecoveryVelocity;
};

// Drives at a target velocity (its own, or the speed of the constraint's target movement).
class hkpVelocityConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpVelocityConstraintMotor();
    explicit hkpVelocityConstraintMotor(hkFinishLoadedObjectFlag f);
    hkpConstraintMotor* clone() const override;

    float m_tau;
    float m_velocityTarget;
    bool m_useVelocityTargetFromConstraintTargets;
};

// A spring with damping towards the target.
class hkpSpringDamperConstraintMotor : public hkpLimitedForceConstraintMotor {
public:
    hkpSpringDamperConstraintMotor();
    hkpSpringDamperConstraintMotor(float springConstant, float springDamping, float maxForce);
    explicit hkpSpringDamperConstraintMotor(hkFinishLoadedObjectFlag f);
    hkpConstraintMotor* clone() const override;

    float m_springConstant;
    float m_springDamping;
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
    // The function is not stored: a loaded motor has none (and counts as no motor) until the
    // application sets it again.
    explicit hkpCallbackConstraintMotor(hkFinishLoadedObjectFlag f);
    hkpConstraintMotor* clone() const override;

    CalcMotorDataCallbackFunc m_callbackFunc;
    uint32_t m_callbackType;
    // The application's values; a new motor starts with zeros.
    uint32_t m_userData0;
    uint32_t m_userData1;
    uint32_t m_userData2;
};
