/*
 * Describes a ragdoll joint as a list of atoms running from the local frames through motors,
 * friction and limits to the ball socket. The space setters build both constraint frames and reset
 * the motor target to match them, so a custom target or an asymmetric cone has to be set
 * afterwards. Motors and friction are alternatives: switching one on switches the other off.
 * Solver results, motor state and the cone's stabilisation angle share one runtime block, whose
 * byte offsets are stored in the atoms and must agree with the size reported.
 */
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace hkpBilateralSetup;

namespace {
// Behind the 12 solver results: the motors' three initialised flags and three previous targets,
// then the cone's stabilisation angle (56 bytes from the cone's own result at byte 56).
constexpr int MOTORS_INITIALIZED_OFFSET = 96;
// The flags start at 12 * 8 = 96, and the targets start at the next multiple of four after the
// three flags.
constexpr int MOTORS_PREVIOUS_TARGETS_OFFSET = 100;
// Counted from the cone's own result, not from the start of the block: 56 + 56 = 112, just behind
// the three targets at 100 to 111.
constexpr uint8_t CONE_STABILIZATION_OFFSET = 56;
} // namespace

hkpRagdollConstraintData::hkpRagdollConstraintData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    // The cleared matrices are all zero, which is no rotation, so both frames need an explicit
    // identity.
    m_atoms.m_transforms.m_transformA.setIdentity();
    m_atoms.m_transforms.m_transformB.setIdentity();

    hkpRagdollMotorConstraintAtom& motors = m_atoms.m_ragdollMotors;
    motors.m_type = hkpConstraintAtom::TYPE_RAGDOLL_MOTOR;
    motors.m_isEnabled = 0;
    motors.m_initializedOffset = MOTORS_INITIALIZED_OFFSET;
    motors.m_previousTargetAnglesOffset = MOTORS_PREVIOUS_TARGETS_OFFSET;
    motors.m_targetFrameAinB.setIdentity();
    motors.m_motors[0] = motors.m_motors[1] = motors.m_motors[2] = nullptr;

    hkpAngFrictionConstraintAtom& friction = m_atoms.m_angFriction;
    friction.m_type = hkpConstraintAtom::TYPE_ANG_FRICTION;
    // Friction starts enabled because the motors start disabled, but its zero torque has no effect
    // until a maximum is set.
    friction.m_isEnabled = 1;
    friction.m_firstFrictionAxis = 0;
    friction.m_numFrictionAxes = 3;
    friction.m_maxFrictionTorque = 0.0f;

    setRagdollLimitDefaults(m_atoms.m_twistLimit, m_atoms.m_coneLimit, m_atoms.m_planesLimit,
                               CONE_STABILIZATION_OFFSET);
    m_atoms.m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
}

hkpRagdollConstraintData::hkpRagdollConstraintData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f)
{
    // The stabilisation offset depends on this build's runtime layout: a stored one is redone.
    if (m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0) {
        // Zero means stabilisation is off, so only a nonzero offset is replaced and the stored on
        // or off choice survives.
        m_atoms.m_coneLimit.m_memOffsetToAngleOffset = CONE_STABILIZATION_OFFSET;
    }
}

hkpRagdollConstraintData::~hkpRagdollConstraintData()
{
    // The loop takes each slot by reference so that replaceMotor changes the slot itself, as it
    // does for setMotor.
    for (hkpConstraintMotor*& m : m_atoms.m_ragdollMotors.m_motors) {
        replaceMotor(m, nullptr);
    }
}

void hkpRagdollConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                               const hkVector4& pivot, const hkVector4& twistAxis,
                                               const hkVector4& planeAxis)
{
    const hkVector4 t = normalized(twistAxis);
    const hkVector4 p = normalized(planeAxis);
    hkRotation world;
    // Twist and plane axes must be perpendicular and nonzero, as nothing here corrects them. Twist
    // (1,0,0) and plane (0,1,0) give (0,0,1) as the third column.
    world.setCols(t, p, cross(t, p));
    setFramesInWorldSpace(m_atoms.m_transforms, bodyA, bodyB, pivot, world);
    // With the target equal to frame B, the motors aim for the pose in which both constraint
    // frames coincide.
    m_atoms.m_ragdollMotors.m_targetFrameAinB = m_atoms.m_transforms.m_transformB.m_rotation;
}

void hkpRagdollConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                              const hkVector4& planeA, const hkVector4& planeB,
                                              const hkVector4& twistA, const hkVector4& twistB)
{
    // The helper takes the twist axes before the plane axes, the reverse of this method's
    // parameters.
    setFramesInBodySpace(m_atoms.m_transforms, pivotA, pivotB, normalized(twistA), normalized(twistB), normalized(planeA),
                         normalized(planeB));
    m_atoms.m_ragdollMotors.m_targetFrameAinB = m_atoms.m_transforms.m_transformB.m_rotation;
}

void hkpRagdollConstraintData::setAsymmetricConeAngle(float minAngle, float maxAngle)
{
    hkRotation& frameB = m_atoms.m_transforms.m_transformB.m_rotation;
    hkRotation turn;
    // For limits of -0.2 and 0.6 the twist axis turns by -0.2 and the half-angle below becomes
    // 0.4. The turn starts from the current frame, so repeated calls add up unless a space setter
    // rebuilds the frame in between.
    turn.setAxisAngle(frameB.getColumn(AXIS_PLANES), -(minAngle + maxAngle) * 0.5f);
    hkVector4 twist;
    twist.setRotatedDir(turn, frameB.getColumn(AXIS_TWIST));
    frameB.getColumn(AXIS_TWIST) = twist;
    // The third axis is rebuilt from the turned twist axis to keep the frame orthonormal; the
    // plane axis is the axis of the turn and stays put.
    frameB.getColumn(AXIS_CROSS_PRODUCT) = cross(twist, frameB.getColumn(AXIS_PLANES));
    m_atoms.m_coneLimit.m_maxAngle = (maxAngle - minAngle) * 0.5f;
}

void hkpRagdollConstraintData::setConeLimitStabilization(bool enable)
{
    m_atoms.m_coneLimit.m_memOffsetToAngleOffset = enable ? CONE_STABILIZATION_OFFSET : 0;
}

void hkpRagdollConstraintData::setTarget(const hkRotation& bRa)
{
    // Carries A's constraint frame into B's space. An identity bRa therefore makes the target
    // equal to frame A, so the frames must be set before the target.
    m_atoms.m_ragdollMotors.m_targetFrameAinB.setMul(bRa, m_atoms.m_transforms.m_transformA.m_rotation);
}

void hkpRagdollConstraintData::setMotor(int index, hkpConstraintMotor* motor)
{
    // The index is not checked here; the public wrappers pass MotorIndex values from 0 to 2.
    replaceMotor(m_atoms.m_ragdollMotors.m_motors[index], motor);
}

void hkpRagdollConstraintData::setMotorsActive(hkpConstraintInstance* instance, bool active)
{
    m_atoms.m_ragdollMotors.m_isEnabled = active ? 1 : 0;
    m_atoms.m_angFriction.m_isEnabled = active ? 0 : 1;
    if (instance && instance->m_internal && instance->m_internal->m_runtime) {
        // Clears the first six 8-byte results, those of the motors and the friction, so that
        // values from the previous mode are not carried over. The limits' results further on are
        // kept. Without an instance or a runtime block only the flags change.
        std::memset(instance->m_internal->m_runtime, 0, 48);
    }
}

bool hkpRagdollConstraintData::isValid() const
{
    return ragdollLimitsValid(m_atoms.m_transforms.m_transformA.m_rotation,
                                    m_atoms.m_transforms.m_transformB.m_rotation, m_atoms.m_twistLimit,
                                    m_atoms.m_coneLimit, m_atoms.m_planesLimit);
}

void hkpRagdollConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // The runtime is reported whatever the caller wants, because motor state and the stabilisation
    // angle live there. The last value used ends at 112 + 4 = 116, within the 128 bytes.
    runtimeAlways(info, 12, 128);
}

void hkpRagdollConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_ballSocket + 1), info);
}
