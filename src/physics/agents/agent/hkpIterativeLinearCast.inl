#pragma once
// The iterative linear cast shared by the agent's own cast and the static cast.
#include "physics/base/math/hkTransform.h"

template <class ClosestPoints>
void hkpIterativeLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                            hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector, bool ownForm,
                            ClosestPoints&& closestPoints)
{
    // Closest points with the tolerance raised by the path length.
    hkpCollisionAgentInput in = input;
    in.m_tolerance = input.m_tolerance + input.m_cachedPathLength;

    hkpSimpleClosestContactCollector closest;
    closestPoints(bodyA, in, closest);
    if (!closest.m_hasHit) {
        return;
    }
    const float d = closest.m_hitPoint.getDistance();
    hkpCdPoint candidate{closest.m_hitPoint, &bodyA, &bodyB};
    if (d < input.m_tolerance && startCollector) {
        startCollector->addCdPoint(candidate);
    }
    const hkVector4& path = input.m_path;
    const float e = path.dot3(closest.m_hitPoint.m_separatingNormal);
    const float f = d + e;
    if (f > 0.0f || e + input.m_maxExtraPenetration >= 0.0f) {
        return;
    }
    const hkpCollisionAgentConfig defaults;
    const hkpCollisionAgentConfig& config = input.m_config ? *input.m_config : defaults;
    if (d <= config.m_iterativeLinearCastEarlyOutDistance) {
        if (d > 0.0f) {
            const float fraction = d / (d - f);
            if (castCollector.m_earlyOutDistance < fraction) {
                return;
            }
            candidate.m_contact.setDistance(ownForm ? fraction : 0.0f);
        } else {
            candidate.m_contact.setDistance(0.0f);
        }
        castCollector.addCdPoint(candidate);
        return;
    }

    float fraction = d / (d - f);
    const hkTransform& transformA = *static_cast<const hkTransform*>(bodyA.m_motion);
    hkTransform moved = transformA;
    hkpCdBody movedA;
    movedA.m_shape = bodyA.m_shape;
    movedA.m_shapeKey = 0xFFFFFFFFu;
    movedA.m_motion = &moved;
    movedA.m_parent = &bodyA;
    for (int i = 0; i < config.m_iterativeLinearCastMaxIterations; ++i) {
        moved.m_translation.setAddMul4(transformA.m_translation, path, fraction);
        hkpSimpleClosestContactCollector step;
        closestPoints(movedA, in, step);
        if (!step.m_hasHit) {
            return;
        }
        const float dist = step.m_hitPoint.getDistance();
        float t = path.dot3(step.m_hitPoint.m_separatingNormal);
        if (t >= 0.0f) {
            return; // moving apart
        }
        t = -t;
        if (t < dist + fraction * t) {
            return; // the rest of the path cannot close the gap
        }
        fraction += dist / t;
        if (castCollector.m_earlyOutDistance < fraction) {
            return;
        }
        candidate.m_contact = step.m_hitPoint;
        candidate.m_contact.setDistance(fraction);
        if (dist <= config.m_iterativeLinearCastEarlyOutDistance) {
            break;
        }
    }
    castCollector.addCdPoint(candidate);
}
