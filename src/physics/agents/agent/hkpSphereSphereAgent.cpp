#include "physics/agents/agent/hkpSphereSphereAgent.h"

#include <cmath>

#include "physics/collide/shape/hkpSphereShape.h"

using namespace hkpPrimitiveAgentUtil;

namespace {
float radiusOf(const hkpCdBody& body)
{
    return static_cast<const hkpConvexShape*>(body.m_shape)->getRadius();
}
} // namespace

hkpCollisionAgent* hkpSphereSphereAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSphereSphereAgent>(mgr);
}

bool hkpSphereSphereAgent::calcPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, float tolerance,
                                     hkContactPoint& point)
{
    const hkVector4& cA = transformOf(bodyA).m_translation;
    const hkVector4& cB = transformOf(bodyB).m_translation;
    const float rA = radiusOf(bodyA);
    const float rB = radiusOf(bodyB);
    hkVector4 d;
    d.setSub4(cA, cB);
    const float s = d.lengthSquared3();
    const float bound = rA + rB + tolerance;
    if (!(s < bound * bound)) {
        return false;
    }
    hkVector4 n;
    float distance;
    if (s > 0.0f) {
        const float len = std::sqrt(s);
        n.setMul4(1.0f / len, d);
        distance = len - (rA + rB);
    } else {
        n.set(1.0f, 0.0f, 0.0f, 0.0f);
        distance = -(rA + rB);
    }
    n.v[3] = 0.0f;
    point.m_position.setAddMul4(cB, n, rB);
    point.m_separatingNormal = n;
    point.m_separatingNormal.v[3] = distance;
    return true;
}

void hkpSphereSphereAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtSphereSphere");
    hkVector4 d;
    d.setSub4(transformOf(bodyA).m_translation, transformOf(bodyB).m_translation);
    const float r = radiusOf(bodyA) + radiusOf(bodyB);
    if (d.lengthSquared3() < r * r) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpSphereSphereAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtSphereSphere");
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (calcPoint(bodyA, bodyB, input.m_tolerance, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpSphereSphereAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpSphereSphereAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpSphereSphereAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                   const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtSphereSphere");
    hkContactPoint point;
    const bool inRange = calcPoint(bodyA, bodyB, input.m_tolerance, point);
    updateSlot(inRange, m_contactPointId, point, bodyA, bodyB, input, output, m_contactMgr);
}

void hkpSphereSphereAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    removeSlots(&m_contactPointId, 1, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpSphereSphereAgent::initAgentFuncs(hkpCollisionDispatcher::AgentFuncs& f)
{
    hkpPrimitiveAgentUtil::initAgentFuncs<hkpSphereSphereAgent>(f);
}

void hkpSphereSphereAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFuncs(f);
    dispatcher->registerCollisionAgent(f, HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
}

void hkpSphereSphereAgent::registerAgent2(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFuncs(f);
    dispatcher->registerCollisionAgent2(f, HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
}
