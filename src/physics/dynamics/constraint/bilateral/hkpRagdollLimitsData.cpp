/*
 * Sets up the twist, cone and plane limits between two bodies as a list of four atoms, starting
 * with the two local rotations. Either space setter writes only those rotations, so limit angles
 * already chosen are kept. The cone's stabilisation angle needs storage behind the solver results,
 * which ties its offset to the runtime size.
 */
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"

#include <cstring>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

using namespace hkpBilateralSetup;

namespace {
// The cone's stabilisation angle sits behind the three results (16 bytes from the cone's own).
constexpr uint8_t CONE_STABILIZATION_OFFSET = 16;
} // namespace

hkpRagdollLimitsData::hkpRagdollLimitsData()
{
    std::memset(static_cast<void*>(&m_atoms), 0, sizeof(m_atoms));
    m_atoms.m_rotations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS;
    // A cleared matrix is not a rotation, so the frames start as identity.
    m_atoms.m_rotations.m_rotationA.setIdentity();
    m_atoms.m_rotations.m_rotationB.setIdentity();
    setRagdollLimitDefaults(m_atoms.m_twistLimit, m_atoms.m_coneLimit, m_atoms.m_planesLimit,
                               CONE_STABILIZATION_OFFSET);
}

hkpRagdollLimitsData::hkpRagdollLimitsData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f)
{
    // The stabilisation offset depends on this build's runtime layout: a stored one is redone.
    if (m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0) {
        // A stored zero is left alone because it means stabilisation was switched off.
        m_atoms.m_coneLimit.m_memOffsetToAngleOffset = CONE_STABILIZATION_OFFSET;
    }
}

void hkpRagdollLimitsData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                           const hkVector4& twistAxis, const hkVector4& planeAxis)
{
    const hkVector4 t = normalized(twistAxis);
    const hkVector4 p = normalized(planeAxis);
    hkRotation world;
    // The axes must be perpendicular, since they are normalised but not straightened. Both bodies
    // receive this same world basis, so the joint's current pose becomes its zero pose.
    world.setCols(t, p, cross(t, p));
    // Only orientation matters here: there is no pivot to convert.
    setBasisInto(m_atoms.m_rotations.m_rotationA, bodyA, world);
    setBasisInto(m_atoms.m_rotations.m_rotationB, bodyB, world);
}

void hkpRagdollLimitsData::setInBodySpace(const hkVector4& planeA, const hkVector4& planeB, const hkVector4& twistA,
                                          const hkVector4& twistB)
{
    setBasis(m_atoms.m_rotations.m_rotationA, normalized(twistA), normalized(planeA));
    setBasis(m_atoms.m_rotations.m_rotationB, normalized(twistB), normalized(planeB));
}

void hkpRagdollLimitsData::setConeLimitStabilization(bool enable)
{
    // The offset doubles as the switch, zero being off.
    m_atoms.m_coneLimit.m_memOffsetToAngleOffset = enable ? CONE_STABILIZATION_OFFSET : 0;
}

bool hkpRagdollLimitsData::isValid() const
{
    return ragdollLimitsValid(m_atoms.m_rotations.m_rotationA, m_atoms.m_rotations.m_rotationB,
                                    m_atoms.m_twistLimit, m_atoms.m_coneLimit, m_atoms.m_planesLimit);
}

void hkpRagdollLimitsData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // Three 8-byte results fill 24 bytes. The cone's is the second, at byte 8, so its angle lies
    // at 8 + 16 = 24 and ends at 28. The block is reported even when wantRuntime is false.
    runtimeAlways(info, 3, 28);
}

void hkpRagdollLimitsData::getConstraintInfo(ConstraintInfo& info) const
{
    // m_planesLimit has to stay the last atom, as the list length is measured to its end.
    hkpCollectAtomInfo(&m_atoms, listLength(&m_atoms, &m_atoms.m_planesLimit + 1), info);
}
