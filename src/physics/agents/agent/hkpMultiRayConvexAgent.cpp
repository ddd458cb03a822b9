#include "physics/agents/agent/hkpMultiRayConvexAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/collide/shape/hkpMultiRayShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;

namespace {
const hkpMultiRayShape& shapeOf(const hkpCdBody& a)
{
    return *static_cast<const hkpMultiRayShape*>(a.m_shape);
}

// Casts ray i of A against B in B's space; on a hit fills the point (world position where the
// ray meets B, B's normal, the reach of the ray's end into B as distance).
bool castRay(const hkpCdBody& a, const hkpCdBody& b, const hkTransform& bTa, int i, hkpShapeRayCastOutput& out,
             hkContactPoint& point)
{
    const hkpMultiRayShape& s = shapeOf(a);
    const hkpMultiRayShapeRay& ray = s.m_rays[i];
    hkpShapeRayCastInput in;
    in.m_from.setTransformedPos(bTa, ray.m_start);
    in.m_from.v[3] = 0.0f;
    in.m_to.setTransformedPos(bTa, ray.m_end);
    in.m_to.v[3] = 0.0f;
    if (!b.m_shape->castRay(in, out)) {
        return false;
    }
    const hkTransform& tB = *static_cast<const hkTransform*>(b.m_motion);
    const float t = out.m_hitFraction;
    hkVector4 local;
    local.setInterpolate4(in.m_from, in.m_to, t);
    point.m_position.setTransformedPos(tB, local);
    point.m_position.v[3] = 0.0f;
    hkVector4 n;
    n.setRotatedDir(tB.m_rotation, out.m_normal);
    point.m_separatingNormal.set(n.v[0], n.v[1], n.v[2], (t - 1.0f) * ray.m_start.v[3] + s.m_rayPenetrationDistance);
    return true;
}

void relative(const hkpCdBody& a, const hkpCdBody& b, hkTransform& bTa)
{
    bTa.setMulInverseMul(*static_cast<const hkTransform*>(b.m_motion), *static_cast<const hkTransform*>(a.m_motion));
}
} // namespace

hkpMultiRayConvexAgent::hkpMultiRayConvexAgent(const hkpCdBody& bodyA, const hkpCdBody&,
                                               const hkpCollisionAgentInput&, hkpContactMgr* mgr)
    : hkpIterativeLinearCastAgent(mgr)
{
    const int n = shapeOf(bodyA).m_rays.getSize();
    if (n > 4) {
        m_contactPointIds.reserve(std::max(n, 8));
    }
    m_contactPointIds.setSize(n, HK_INVALID_CONTACT_POINT);
}

hkpCollisionAgent* hkpMultiRayConvexAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpMultiRayConvexAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpMultiRayConvexAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                         const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpMultiRayConvexAgent>>(bodyB, bodyA, input, mgr);
}

void hkpMultiRayConvexAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtmultiRay-cvx");
    hkTransform bTa;
    relative(bodyA, bodyB, bTa);
    const int n = std::min(shapeOf(bodyA).m_rays.getSize(), m_contactPointIds.getSize());
    for (int i = 0; i < n; ++i) {
        hkpShapeRayCastOutput out;
        hkContactPoint point;
        const bool hit = castRay(bodyA, bodyB, bTa, i, out, point);
        hkpPrimitiveAgentUtil::updateSlot(hit, m_contactPointIds[i], point, bodyA, bodyB, input, output,
                                          m_contactMgr);
    }
}

void hkpMultiRayConvexAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput&, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtmultiRay-cvx");
    hkTransform bTa;
    relative(bodyA, bodyB, bTa);
    for (int i = 0; i < shapeOf(bodyA).m_rays.getSize(); ++i) {
        hkpShapeRayCastOutput out;
        hkpCdPoint p{{}, &bodyA, &bodyB};
        if (castRay(bodyA, bodyB, bTa, i, out, p.m_contact)) {
            collector.addCdPoint(p);
        }
    }
}

void hkpMultiRayConvexAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtmultiRay-cnvx-getPen");
    hkTransform bTa;
    relative(bodyA, bodyB, bTa);
    // One output for all rays: a later ray counts only when it hits nearer than every earlier one.
    hkpShapeRayCastOutput out;
    hkContactPoint point;
    for (int i = 0; i < shapeOf(bodyA).m_rays.getSize() && !collector.m_earlyOut; ++i) {
        if (castRay(bodyA, bodyB, bTa, i, out, point)) {
            collector.addCdBodyPair(bodyA, bodyB);
        }
    }
}

void hkpMultiRayConvexAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpMultiRayConvexAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpMultiRayConvexAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    hkpPrimitiveAgentUtil::removeSlots(m_contactPointIds.begin(), m_contactPointIds.getSize(), m_contactMgr,
                                       constraintOwner);
    deleteObject(true);
}

void hkpMultiRayConvexAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricAgentLinearCast<hkpMultiRayConvexAgent>::staticLinearCast;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_CONVEX, HK_SHAPE_MULTI_RAY);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_MULTI_RAY, HK_SHAPE_CONVEX);
}
