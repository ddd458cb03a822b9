/*
 * Sets up a slider: the bodies keep their relative orientation and may move only along one axis,
 * with a motor, friction and a position limit on it. The setters put that axis in column 0 of both
 * frames, and the linear atoms hold columns 1 and 2. Motor and friction take turns through
 * setMotorActive. The data owns one reference to its motor, from setMotor until replacement or
 * destruction.
 */
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace hkpBilateralSetup;

namespace {
// Behind the 8 solver results: the motor's initialised flag and its previous target position.
constexpr int MOTOR_INITIALIZED_OFFSET = 64;
constexpr int MOTOR_PREVIOUS_TARGET_OFFSET = 68;
// Large but finite, so the default range still passes the max >= min test in isValid.
constexpr float UNLIMITED = 3.40282e+38f;
} // namespace

hkpPrismaticConstraintData::hkpPrismaticConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    m_atoms.m_transforms.m_transformA.setIdentity();
    m_atoms.m_transforms.m_transformB.setIdentity();

    hkpLinMotorConstraintAtom& motor = m_atoms.m_motor;
    motor.m_type = hkpConstraintAtom::TYPE_LIN_MOTOR;
    // The motor starts off with friction on, matching setMotorActive(instance, false).
    motor.m_isEnabled = 0;
    motor.m_motorAxis = AXIS_SHAFT;
    motor.m_initializedOffset = MOTOR_INITIALIZED_OFFSET;
    motor.m_previousTargetPositionOffset = MOTOR_PREVIOUS_TARGET_OFFSET;
    motor.m_targetPosition = 0.0f;
    motor.m_motor = nullptr;

    m_atoms.m_friction.m_type = hkpConstraintAtom::TYPE_LIN_FRICTION;
    m_atoms.m_friction.m_isEnabled = 1;
    m_atoms.m_friction.m_frictionAxis = AXIS_SHAFT;
    m_atoms.m_friction.m_maxFrictionForce = 0.0f;

    m_atoms.m_ang.m_type = hkpConstraintAtom::TYPE_ANG;
    m_atoms.m_ang.m_firstConstrainedAxis = 0;
    // Three axes counted from axis 0 lock the whole relative rotation.
    m_atoms.m_ang.m_numConstrainedAxes = 3;
    m_atoms.m_lin0.m_type = hkpConstraintAtom::TYPE_LIN;
    // Axes 1 and 2 are the perpendicular columns of the frames; a linear atom on axis 0 would stop
    // the slide itself.
    m_atoms.m_lin0.m_axisIndex = 1;
    m_atoms.m_lin1.m_type = hkpConstraintAtom::TYPE_LIN;
    m_atoms.m_lin1.m_axisIndex = 2;
    m_atoms.m_linLimit.m_type = hkpConstraintAtom::TYPE_LIN_LIMIT;
    m_atoms.m_linLimit.m_axisIndex = AXIS_SHAFT;
    m_atoms.m_linLimit.m_min = -UNLIMITED;
    m_atoms.m_linLimit.m_max = UNLIMITED;
}

hkpPrismaticConstraintData::hkpPrismaticConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f) {}

// Passing null releases the held motor without storing another.
hkpPrismaticConstraintData::~hkpPrismaticConstraintData()
{
    replaceMotor(m_atoms.m_motor.m_motor, nullptr);
}

// Normalising first lets the axis have any nonzero length. The perpendicular is arbitrary but
// shared by both bodies, so the locked orientation is the one they have at these poses.
void hkpPrismaticConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                 const hkVector4& pivot, const hkVector4& axis)
{
    const hkVector4 a = normalized(axis);
    const hkVector4 p = perpendicular(a);
    hkRotation world;
    world.setCols(a, p, cross(a, p));
    setFramesInWorldSpace(m_atoms.m_transforms, bodyA, bodyB, pivot, world);
}

// The two frames fix the relative orientation that the joint holds, so axes and perpendiculars
// must describe the same directions on both bodies. Each perpendicular must be square to its axis,
// which normalising does not ensure.
void hkpPrismaticConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                const hkVector4& axisA, const hkVector4& axisB,
                                                const hkVector4& perpA, const hkVector4& perpB)
{
    setFramesInBodySpace(m_atoms.m_transforms, pivotA, pivotB, normalized(axisA), normalized(axisB), normalized(perpA),
                         normalized(perpB));
}

// Passing the motor already held is fine, and null removes it. This does not enable the motor.
void hkpPrismaticConstraintData::setMotor(hkpConstraintMotor* motor)
{
    replaceMotor(m_atoms.m_motor.m_motor, motor);
}

void hkpPrismaticConstraintData::setMotorActive(hkpConstraintInstance* instance, bool active)
{
    m_atoms.m_motor.m_isEnabled = active ? 1 : 0;
    m_atoms.m_friction.m_isEnabled = active ? 0 : 1;
    // Without an instance or a runtime, only the two enable flags change.
    if (instance && instance->m_internal && instance->m_internal->m_runtime) {
        // Clears the first two 8-byte results only; the motor's slots at 64 and 68 keep their
        // contents.
        std::memset(instance->m_internal->m_runtime, 0, 16);
    }
}

// Equal limits are accepted and pin the slide to one position; a minimum above the maximum is
// refused.
bool hkpPrismaticConstraintData::isValid() const
{
    return isOrthonormal(m_atoms.m_transforms.m_transformA.m_rotation) &&
           isOrthonormal(m_atoms.m_transforms.m_transformB.m_rotation) &&
           m_atoms.m_linLimit.m_max >= m_atoms.m_linLimit.m_min;
}

void hkpPrismaticConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // 72 bytes are 64 for 8 results plus 4 each for the motor's flag and previous target, so
    // moving those offsets further back means raising this size.
    runtimeAlways(info, 8, 72);
}

void hkpPrismaticConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    // m_linLimit must stay the last atom in the block, or the collected list would stop short of
    // what follows it.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_linLimit + 1), info);
}
