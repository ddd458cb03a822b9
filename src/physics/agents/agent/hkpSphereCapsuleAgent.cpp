#include "physics/agents/agent/hkpSphereCapsuleAgent.h"

#include <cmath>

#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace hkpPrimitiveAgentUtil;

namespace {
struct Pair {
    hkVector4 cs;  // sphere centre
    hkVector4 d;   // cs minus the closest axis point
    hkVector4 axis; // b - a
    float s;       // |d|^2
    float rs, rc;
};

Pair setUp(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    const auto* capsule = static_cast<const hkpCapsuleShape*>(bodyB.m_shape);
    Pair p;
    p.cs = transformOf(bodyA).m_translation;
    const hkVector4 a = toWorld(bodyB, capsule->m_vertexA);
    const hkVector4 b = toWorld(bodyB, capsule->m_vertexB);
    hkVector4 onAxis;
    hkLineSegmentUtil::closestPointOnSegment(p.cs, a, b, onAxis);
    p.d.setSub4(p.cs, onAxis);
    p.d.v[3] = 0.0f;
    p.axis.setSub4(b, a);
    p.s = p.d.lengthSquared3();
    p.rs = static_cast<const hkpConvexShape*>(bodyA.m_shape)->getRadius();
    p.rc = capsule->getRadius();
    return p;
}

bool calcPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, float tolerance, hkContactPoint& point)
{
    const Pair p = setUp(bodyA, bodyB);
    const float bound = tolerance + p.rs + p.rc;
    if (!(p.s < bound * bound)) {
        return false;
    }
    hkVector4 n;
    float len;
    if (p.s > 0.0f) {
        len = std::sqrt(p.s);
        n.setMul4(1.0f / len, p.d);
    } else {
        // The centre on the axis: perpendicular to it.
        len = 0.0f;
        hkpCollideCapsuleUtil::calcPerpendicular(p.axis, n);
    }
    n.v[3] = 0.0f;
    point.m_position.setAddMul4(p.cs, n, p.rc - len);
    point.m_separatingNormal = n;
    point.m_separatingNormal.v[3] = len - (p.rs + p.rc);
    return true;
}
} // namespace

hkpCollisionAgent* hkpSphereCapsuleAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                 hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSphereCapsuleAgent>(mgr);
}

hkpCollisionAgent* hkpSphereCapsuleAgent::createSwapped(const hkpCdBody&, const hkpCdBody&,
                                                        const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpSphereCapsuleAgent>>(mgr);
}

int hkpSphereCapsuleAgent::calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkContactPoint& point)
{
    return calcPoint(bodyA, bodyB, input.m_tolerance, point) ? 1 : 0;
}

void hkpSphereCapsuleAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtSphereCapsule");
    const Pair p = setUp(bodyA, bodyB);
    const float r = p.rs + p.rc;
    if (p.s < r * r) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpSphereCapsuleAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtSphereCapsule");
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (calcPoint(bodyA, bodyB, input.m_tolerance, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpSphereCapsuleAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpSphereCapsuleAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpSphereCapsuleAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                    const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtSphereCapsule");
    hkContactPoint point;
    const bool inRange = calcPoint(bodyA, bodyB, input.m_tolerance, point);
    updateSlot(inRange, m_contactPointId, point, bodyA, bodyB, input, output, m_contactMgr);
}

void hkpSphereCapsuleAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    removeSlots(&m_contactPointId, 1, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpSphereCapsuleAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpSphereCapsuleAgent>(dispatcher, HK_SHAPE_SPHERE, HK_SHAPE_CAPSULE, true);
}
