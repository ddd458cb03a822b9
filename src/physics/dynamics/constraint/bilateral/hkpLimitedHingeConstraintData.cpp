/*
 * Sets up a hinge whose axle also carries a motor, friction and an angle limit. The setters write
 * the two frames, while the motor is handled apart: setMotor changes which one is held,
 * setMotorActive switches it on or off. Motor and friction are enabled in turn, never both by
 * these methods. The motor's offsets refer to places in the runtime block, so they must agree with
 * the size that getRuntimeInfo reports.
 */
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace hkpBilateralSetup;

namespace {
// Behind the 8 solver results: the motor's initialised flag and its previous target angle.
constexpr int MOTOR_INITIALIZED_OFFSET = 64;
// 8 results of 8 bytes end at 64; the 4-byte flag slot there puts this one at 68.
constexpr int MOTOR_PREVIOUS_TARGET_OFFSET = 68;
// From the motor's result to the angular limit's (its previous angle).
constexpr int ANG_LIMIT_RESULT_OFFSET = 16;
constexpr float PI = 3.1415927f;
} // namespace

hkpLimitedHingeConstraintData::hkpLimitedHingeConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    m_atoms.m_transforms.m_transformA.setIdentity();
    m_atoms.m_transforms.m_transformB.setIdentity();

    hkpAngMotorConstraintAtom& motor = m_atoms.m_angMotor;
    motor.m_type = hkpConstraintAtom::TYPE_ANG_MOTOR;
    // Motor off and friction on is the same state that setMotorActive(instance, false) produces.
    motor.m_isEnabled = 0;
    motor.m_motorAxis = AXIS_AXLE;
    motor.m_initializedOffset = MOTOR_INITIALIZED_OFFSET;
    motor.m_previousTargetAngleOffset = MOTOR_PREVIOUS_TARGET_OFFSET;
    motor.m_correspondingAngLimitSolverResultOffset = ANG_LIMIT_RESULT_OFFSET;
    motor.m_targetAngle = 0.0f;
    motor.m_motor = nullptr;

    hkpAngFrictionConstraintAtom& friction = m_atoms.m_angFriction;
    friction.m_type = hkpConstraintAtom::TYPE_ANG_FRICTION;
    friction.m_isEnabled = 1;
    friction.m_firstFrictionAxis = AXIS_AXLE;
    friction.m_numFrictionAxes = 1;
    // Friction is enabled but has no torque to resist with until setMaxFrictionTorque raises this.
    friction.m_maxFrictionTorque = 0.0f;

    hkpAngLimitConstraintAtom& limit = m_atoms.m_angLimit;
    limit.m_type = hkpConstraintAtom::TYPE_ANG_LIMIT;
    limit.m_isEnabled = 1;
    limit.m_limitAxis = AXIS_AXLE;
    limit.m_minAngle = -PI;
    limit.m_maxAngle = PI;
    limit.m_angularLimitsTauFactor = 1.0f;

    m_atoms.m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
    m_atoms.m_2dAng.m_freeRotationAxis = AXIS_AXLE;
    m_atoms.m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
}

hkpLimitedHingeConstraintData::hkpLimitedHingeConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

// Gives back the reference taken by setMotor; an empty slot is left alone.
hkpLimitedHingeConstraintData::~hkpLimitedHingeConstraintData()
{
    replaceMotor(m_atoms.m_angMotor.m_motor, nullptr);
}

// The axis may have any nonzero length, as it is normalised first. A zero axis leaves every column
// zero, and isValid then returns false.
void hkpLimitedHingeConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                    const hkVector4& pivot, const hkVector4& axis)
{
    const hkVector4 a = normalized(axis);
    const hkVector4 p = perpendicular(a);
    hkRotation world;
    world.setCols(a, p, cross(a, p));
    setFramesInWorldSpace(m_atoms.m_transforms, bodyA, bodyB, pivot, world);
}

// The caller chooses the perpendiculars because they set where the angle about the axle is zero.
// They are normalised but not made square to the axles, so a slanted one makes isValid return
// false.
void hkpLimitedHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                   const hkVector4& axleA, const hkVector4& axleB,
                                                   const hkVector4& perpA, const hkVector4& perpB)
{
    setFramesInBodySpace(m_atoms.m_transforms, pivotA, pivotB, normalized(axleA), normalized(axleB), normalized(perpA),
                         normalized(perpB));
}

void hkpLimitedHingeConstraintData::setMotor(hkpConstraintMotor* motor)
{
    replaceMotor(m_atoms.m_angMotor.m_motor, motor);
}

void hkpLimitedHingeConstraintData::setMotorActive(hkpConstraintInstance* instance, bool active)
{
    m_atoms.m_angMotor.m_isEnabled = active ? 1 : 0;
    m_atoms.m_angFriction.m_isEnabled = active ? 0 : 1;
    // The runtime exists only once the instance has been given one, so each pointer is tested
    // before use.
    if (instance && instance->m_internal && instance->m_internal->m_runtime) {
        // 16 bytes cover the first two 8-byte results, so the new mode does not start from the old
        // mode's values. The limit's result, 16 bytes behind the motor's, is kept.
        std::memset(instance->m_internal->m_runtime, 0, 16);
    }
}

// An enabled motor needs the limit enabled as well, because its offset leads to the limit's solver
// result.
bool hkpLimitedHingeConstraintData::isValid() const
{
    return isOrthonormal(m_atoms.m_transforms.m_transformA.m_rotation) &&
           isOrthonormal(m_atoms.m_transforms.m_transformB.m_rotation) &&
           !(m_atoms.m_angMotor.m_isEnabled && !m_atoms.m_angLimit.m_isEnabled);
}

void hkpLimitedHingeConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // 80 bytes are 64 for the results and 16 more, in which the motor's flag and previous target
    // lie.
    runtimeAlways(info, 8, 80);
}

void hkpLimitedHingeConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_ballSocket + 1), info);
}
