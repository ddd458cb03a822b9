/*
 * Finds contacts between two capsules by moving their axis segments into world space and measuring
 * segment against segment. The stepping path computes three points and passes each to its own
 * contact slot, while the closest point query computes one, and the penetration query only
 * compares a squared distance with the radii. Contact ids are the only state kept between steps;
 * geometry is read afresh from the bodies on each call. A point counts as in range only when its
 * distance is strictly below the tolerance.
 */
#include "physics/agents/agent/hkpCapsuleCapsuleAgent.h"

#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/shape/hkpCapsuleShape.h"

using namespace hkpPrimitiveAgentUtil;

namespace {
// A capsule's two axis end points in world space, plus its radius. It is a snapshot of the body's
// transform, so it is built anew for each query.
struct WorldCapsule {
    hkVector4 seg[2];
    float radius;
    explicit WorldCapsule(const hkpCdBody& body)
    {
        const auto* c = static_cast<const hkpCapsuleShape*>(body.m_shape);
        seg[0] = toWorld(body, c->m_vertexA);
        seg[1] = toWorld(body, c->m_vertexB);
        radius = c->getRadius();
    }
};
} // namespace

hkpCollisionAgent* hkpCapsuleCapsuleAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                  hkpContactMgr* mgr)
{
    return hkCreateObject<hkpCapsuleCapsuleAgent>(mgr);
}

void hkpCapsuleCapsuleAgent::calcContactPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkContactPoint* points)
{
    const WorldCapsule a(bodyA), b(bodyB);
    // Written whole: the routine reads the normals back as vectors.
    const __m128 unset = _mm_set_ps(input.m_tolerance, 0.0f, 0.0f, 0.0f);
    // The tolerance sits in the fourth component, where the distance is kept, because _mm_set_ps
    // takes its arguments from the highest lane down. A point that the routine does not write then
    // fails the range test: with a tolerance of 0.1, 0.1 < 0.1 is false.
    for (int i = 0; i < 3; ++i) {
        hkMathSse::store(points[i].m_position, _mm_setzero_ps());
        hkMathSse::store(points[i].m_separatingNormal, unset);
    }
    hkpCollideCapsuleUtil::capsuleCapsuleClosestPoints(a.seg, a.radius, b.seg, b.radius, points);
}

int hkpCapsuleCapsuleAgent::calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkContactPoint& point)
{
    const WorldCapsule a(bodyA), b(bodyB);
    return hkpCollideCapsuleUtil::capsuleCapsuleClosestPoint(a.seg, a.radius, b.seg, b.radius, input.m_tolerance,
                                                             point);
}

void hkpCapsuleCapsuleAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtCapsCaps");
    const WorldCapsule a(bodyA), b(bodyB);
    hkVector4 dA, dB, out[3];
    // The segment routine takes a start point and the full vector to the end point, not a unit
    // direction.
    dA.setSub4(a.seg[1], a.seg[0]);
    dB.setSub4(b.seg[1], b.seg[0]);
    hkLineSegmentUtil::closestPointsBetweenSegments(a.seg[0], dA, b.seg[0], dB, out);
    const float r = a.radius + b.radius;
    // out[2] carries the squared distance between the axes, so comparing it with the squared
    // radius sum avoids a square root. Radii 0.5 and 0.25 give a bound of 0.5625; axes 0.7 apart
    // give 0.49 and are reported. Capsules that exactly touch are not.
    if (out[2].v[0] < r * r) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpCapsuleCapsuleAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input,
                                                    hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtCapsCaps");
    hkpCdPoint p{{}, &bodyA, &bodyB};
    // The routine keeps a pair exactly at the bound; a point exactly at the tolerance is out of
    // range here as in collide.
    if (calcClosestPoint(bodyA, bodyB, input, p.m_contact) == 0 && p.m_contact.getDistance() < input.m_tolerance) {
        collector.addCdPoint(p);
    }
}

void hkpCapsuleCapsuleAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    // The agent holds nothing that would speed up this query, so the member form simply shares the
    // static one.
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpCapsuleCapsuleAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpCapsuleCapsuleAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtCapsCaps");
    hkContactPoint points[3];
    calcContactPoints(bodyA, bodyB, input, points);
    // Slot k always goes with point k, so an id keeps its meaning from step to step. Points out of
    // range are passed on too, with inRange false, rather than skipped, so that updateSlot also
    // hears about contacts that have ended.
    for (int k = 0; k < 3; ++k) {
        const bool inRange = points[k].getDistance() < input.m_tolerance;
        updateSlot(inRange, m_contactPointIds[k], points[k], bodyA, bodyB, input, output, m_contactMgr);
    }
}

void hkpCapsuleCapsuleAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The contact points must be given back before the object that stores their ids is deleted.
    removeSlots(m_contactPointIds, 3, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpCapsuleCapsuleAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFuncs<hkpCapsuleCapsuleAgent>(f);
    // Both shape types are the same, so a single entry covers the pair and no swapped agent is
    // needed.
    dispatcher->registerCollisionAgent(f, HK_SHAPE_CAPSULE, HK_SHAPE_CAPSULE);
}
