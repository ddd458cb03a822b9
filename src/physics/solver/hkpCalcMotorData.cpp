/*
 * Works out the target velocity, position term, softness and force bounds of one motor row by
 * branching on the motor's type tag. The position and velocity evaluations work over the whole
 * step, while the spring-damper scales its constants by the substep. Nothing is kept between
 * calls: what a motor carries from the previous step arrives in the input.
 */
#include "physics/solver/hkpCalcMotorData.h"

#include <algorithm>
#include <cmath>

#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

namespace {

float clamp01(float x)
{
    // A NaN comes out as 0, because std::max keeps its first argument when the comparison fails.
    return std::min(1.0f, std::max(0.0f, x));
}

void calcPosition(const hkpPositionConstraintMotor& m, const hkpMotorInput& in, hkpMotorOutput& out)
{
    const hkpJacobianBuildInput& b = *in.m_buildInput;
    const float e = in.m_positionError;
    const float p = e * m.m_proportionalRecoveryVelocity * b.m_stepDeltaTime;
    const float rest = e - p;
    const float g = m.m_constantRecoveryVelocity * b.m_stepDeltaTime;
    float v = e;
    // The constant part moves the target on by at most g and never past the error. With e = 0.5, p
    // = 0.05 and g = 0.02, rest is 0.45 and v becomes 0.07; with g = 0.45 or more v stays e.
    if (g < std::fabs(rest)) {
        v = rest > 0.0f ? p + g : p - g;
    }
    const float bound = std::fabs(e);
    // Keeps v plus the previous residual within plus or minus |e|, since that residual is also
    // handed on as the position term.
    v = std::min(bound - in.m_previousResidual, std::max(-bound - in.m_previousResidual, v));
    out.m_positionTerm = in.m_previousResidual;
    out.m_targetVelocity = (v + in.m_targetDelta) * b.m_stepInvDeltaTime;
    out.m_maxForce = m.m_maxForce;
    // The range is symmetric about zero: the motor's minimum is not used.
    out.m_minForce = -m.m_maxForce;
    out.m_tau = m.m_tau;
    out.m_damping = m.m_damping;
}

void calcVelocity(const hkpVelocityConstraintMotor& m, const hkpMotorInput& in, hkpMotorOutput& out)
{
    const hkpJacobianBuildInput& b = *in.m_buildInput;
    // Error plus target delta is the distance to the present target, so this velocity would cover
    // it in one whole step.
    out.m_targetVelocity = m.m_useVelocityTargetFromConstraintTargets
                               ? (in.m_positionError + in.m_targetDelta) * b.m_stepInvDeltaTime
                               : m.m_velocityTarget;
    out.m_positionTerm = in.m_previousResidual;
    out.m_maxForce = m.m_maxForce;
    out.m_minForce = m.m_minForce;
    out.m_tau = m.m_tau;
    out.m_damping = m.m_tau;
}

void calcSpringDamper(const hkpSpringDamperConstraintMotor& m, const hkpMotorInput& in, hkpMotorOutput& out)
{
    const float dt = in.m_buildInput->m_substepDeltaTime;
    const float j = 1.0f / in.m_effMass;
    out.m_positionTerm = in.m_positionError + in.m_targetDelta;
    out.m_targetVelocity = 0.0f;
    // Dividing by the effective mass makes the constants fractions per substep: k = 100, dt = 0.01
    // and mass 2 give 0.005. The clamp stops a stiff spring from correcting more than the whole
    // error.
    out.m_tau = clamp01(m.m_springConstant * dt * dt * j);
    out.m_damping = clamp01(m.m_springDamping * dt * j);
    out.m_maxForce = m.m_maxForce;
    out.m_minForce = m.m_minForce;
}

} // namespace

bool hkpMotorIsUsable(const hkpConstraintMotor* motor)
{
    if (motor == nullptr) {
        return false;
    }
    if (motor->m_type == hkpConstraintMotor::TYPE_CALLBACK) {
        return static_cast<const hkpCallbackConstraintMotor*>(motor)->m_callbackFunc != nullptr;
    }
    return true;
}

void hkpCalcMotorData(const hkpConstraintMotor* motor, const hkpMotorInput& input, hkpMotorOutput& output)
{
    if (motor == nullptr) {
        return;
    }
    switch (motor->m_type) {
    case hkpConstraintMotor::TYPE_POSITION:
        calcPosition(*static_cast<const hkpPositionConstraintMotor*>(motor), input, output);
        break;
    case hkpConstraintMotor::TYPE_VELOCITY:
        calcVelocity(*static_cast<const hkpVelocityConstraintMotor*>(motor), input, output);
        break;
    case hkpConstraintMotor::TYPE_SPRING_DAMPER:
        calcSpringDamper(*static_cast<const hkpSpringDamperConstraintMotor*>(motor), input, output);
        break;
    case hkpConstraintMotor::TYPE_CALLBACK: {
        const auto* m = static_cast<const hkpCallbackConstraintMotor*>(motor);
        // A loaded callback motor has no function until the application sets it again.
        if (m->m_callbackFunc != nullptr) {
            m->m_callbackFunc(*m, input, output);
        }
        break;
    }
    default:
        break;
    }
}
