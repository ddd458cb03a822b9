/*
 * Decides whether a body has stayed near a remembered pose. Two samples with their own thresholds
 * share one test in check(). A body within both limits leaves the sample alone, so slow drift adds
 * up; otherwise the current pose becomes the new reference.
 */
#include "physics/dynamics/entity/hkpRigidBodyDeactivator.h"

#include "physics/dynamics/entity/hkpEntity.h"

hkpSpatialRigidBodyDeactivator::hkpSpatialRigidBodyDeactivator()
{
    // Close to the largest float: the squared distance to an ordinary position overflows to
    // infinity, so the first check fails and records a real pose.
    const float big = hkMath::bitsFloat(0x7F7FFFEEu);
    for (Sample* s : {&m_highFrequencySample, &m_lowFrequencySample}) {
        s->m_refPosition.set(big, big, big, big);
        s->m_refRotation.setIdentity();
    }
    m_radiusSqrd = -1.0f;
    // The four thresholds are 0.01 and 0.005 for high frequency, 0.1 and 0.2 for low.
    m_minHighFrequencyTranslation = hkMath::bitsFloat(0x3C23D70Au);
    m_minHighFrequencyRotation = hkMath::bitsFloat(0x3BA3D70Au);
    m_minLowFrequencyTranslation = hkMath::bitsFloat(0x3DCCCCCDu);
    m_minLowFrequencyRotation = hkMath::bitsFloat(0x3E4CCCCDu);
}

bool hkpSpatialRigidBodyDeactivator::check(Sample& sample, const hkpEntity* entity, float translation, float rotation)
{
    const hkMotionState& ms = entity->getMotion()->m_motionState;
    const hkVector4& p = ms.m_sweptTransform.m_centerOfMass1;
    const hkQuaternion& q = ms.m_sweptTransform.m_rotation1;
    const float r = ms.m_objectRadius;
    hkVector4 d;
    d.setSub4(sample.m_refPosition, p);
    hkVector4 dq;
    dq.setSub4(q.m_vec, sample.m_refRotation.m_vec);
    // Scaling the quaternion difference by the radius makes large bodies more sensitive to
    // turning.
    if (d.lengthSquared3() < translation * translation && r * r * dq.lengthSquared4() < rotation * rotation) {
        return true;
    }
    sample.m_refPosition = p;
    sample.m_refRotation = q;
    return false;
}

bool hkpSpatialRigidBodyDeactivator::shouldDeactivateHighFrequency(const hkpEntity* entity)
{
    return check(m_highFrequencySample, entity, m_minHighFrequencyTranslation, m_minHighFrequencyRotation);
}

bool hkpSpatialRigidBodyDeactivator::shouldDeactivateLowFrequency(const hkpEntity* entity)
{
    return check(m_lowFrequencySample, entity, m_minLowFrequencyTranslation, m_minLowFrequencyRotation);
}
