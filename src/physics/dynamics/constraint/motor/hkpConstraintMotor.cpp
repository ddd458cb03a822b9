/*
 * Constructs and copies the four kinds of constraint motor. Normal constructors set defaults and
 * the type, finishing constructors keep the loaded values and set the type again, and each clone
 * creates a new object and then overwrites its members one by one.
 */
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

hkpPositionConstraintMotor::hkpPositionConstraintMotor()
    : m_tau(0.8f), m_damping(1.0f), m_proportionalRecoveryVelocity(2.0f), m_constantRecoveryVelocity(1.0f)
{
    m_type = TYPE_POSITION;
}

hkpPositionConstraintMotor::hkpPositionConstraintMotor(hkFinishLoadedObjectFlag f) : hkpLimitedForceConstraintMotor(f)
{
    m_type = TYPE_POSITION;
}

hkpConstraintMotor* hkpPositionConstraintMotor::clone() const
{
    // The new motor starts with defaults, so each member, including the inherited force range, is
    // copied by hand. A member added to the class must be added here too, or clones would keep its
    // default.
    auto* m = hkCreateObject<hkpPositionConstraintMotor>();
    m->m_type = m_type;
    m->m_minForce = m_minForce;
    m->m_maxForce = m_maxForce;
    m->m_tau = m_tau;
    m->m_damping = m_damping;
    m->m_proportionalRecoveryVelocity = m_proportionalRecoveryVelocity;
    m->m_constantRecoveryVelocity = m_constantRecoveryVelocity;
    return m;
}

hkpVelocityConstraintMotor::hkpVelocityConstraintMotor()
    : m_tau(0.0f), m_velocityTarget(0.0f), m_useVelocityTargetFromConstraintTargets(false)
{
    m_type = TYPE_VELOCITY;
}

hkpVelocityConstraintMotor::hkpVelocityConstraintMotor(hkFinishLoadedObjectFlag f) : hkpLimitedForceConstraintMotor(f)
{
    m_type = TYPE_VELOCITY;
}

hkpConstraintMotor* hkpVelocityConstraintMotor::clone() const
{
    auto* m = hkCreateObject<hkpVelocityConstraintMotor>();
    m->m_type = m_type;
    m->m_minForce = m_minForce;
    m->m_maxForce = m_maxForce;
    m->m_tau = m_tau;
    m->m_velocityTarget = m_velocityTarget;
    m->m_useVelocityTargetFromConstraintTargets = m_useVelocityTargetFromConstraintTargets;
    return m;
}

hkpSpringDamperConstraintMotor::hkpSpringDamperConstraintMotor() : m_springConstant(0.0f), m_springDamping(0.0f)
{
    m_type = TYPE_SPRING_DAMPER;
}

hkpSpringDamperConstraintMotor::hkpSpringDamperConstraintMotor(hkFinishLoadedObjectFlag f)
    : hkpLimitedForceConstraintMotor(f)
{
    m_type = TYPE_SPRING_DAMPER;
}

hkpSpringDamperConstraintMotor::hkpSpringDamperConstraintMotor(float springConstant, float springDamping,
                                                               float maxForce)
    : m_springConstant(springConstant), m_springDamping(springDamping)
{
    m_type = TYPE_SPRING_DAMPER;
    // Replaces the wide default range of the base class with a symmetric one: a maxForce of 50
    // allows -50 to 50.
    m_minForce = -maxForce;
    m_maxForce = maxForce;
}

hkpConstraintMotor* hkpSpringDamperConstraintMotor::clone() const
{
    auto* m = hkCreateObject<hkpSpringDamperConstraintMotor>();
    m->m_type = m_type;
    m->m_minForce = m_minForce;
    m->m_maxForce = m_maxForce;
    m->m_springConstant = m_springConstant;
    m->m_springDamping = m_springDamping;
    return m;
}

hkpCallbackConstraintMotor::hkpCallbackConstraintMotor(CallbackType type, CalcMotorDataCallbackFunc func)
    : m_callbackFunc(func), m_callbackType(type), m_userData0(0), m_userData1(0), m_userData2(0)
{
    m_type = TYPE_CALLBACK;
}

// The function pointer is cleared because a code address from a file means nothing in this
// process. The callback type and user data keep their loaded values.
hkpCallbackConstraintMotor::hkpCallbackConstraintMotor(hkFinishLoadedObjectFlag f)
    : hkpLimitedForceConstraintMotor(f), m_callbackFunc(nullptr)
{
    m_type = TYPE_CALLBACK;
}

hkpConstraintMotor* hkpCallbackConstraintMotor::clone() const
{
    // There is no default constructor, so type and function are passed in; the type is stored as a
    // plain integer and needs the cast back.
    auto* m = hkCreateObject<hkpCallbackConstraintMotor>(CallbackType(m_callbackType), m_callbackFunc);
    m->m_type = m_type;
    m->m_minForce = m_minForce;
    m->m_maxForce = m_maxForce;
    // The constructor zeroes the user data, so it has to be copied afterwards.
    m->m_userData0 = m_userData0;
    m->m_userData1 = m_userData1;
    m->m_userData2 = m_userData2;
    return m;
}
