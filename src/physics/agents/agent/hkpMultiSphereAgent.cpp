#include "physics/agents/agent/hkpMultiSphereAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using hkpHierarchyAgentUtil::childBody;

namespace {
const hkpMultiSphereShape& shapeOf(const hkpCdBody& a)
{
    return *static_cast<const hkpMultiSphereShape*>(a.m_shape);
}

// The offset of sphere i from A's origin in world space.
hkVector4 offsetOf(const hkpCdBody& a, int i)
{
    hkVector4 o;
    o.setRotatedDir(static_cast<const hkTransform*>(a.m_motion)->m_rotation, shapeOf(a).getSpheres()[i]);
    return o;
}

// A's transform moved to sphere i (queries).
void movedTransform(const hkpCdBody& a, int i, hkTransform& out)
{
    out = *static_cast<const hkTransform*>(a.m_motion);
    const hkVector4 o = offsetOf(a, i);
    for (int k = 0; k < 3; ++k) {
        out.m_translation.v[k] += o.v[k];
    }
}

// A's motion state moved to sphere i, swept centre of mass included (creation and collide).
void movedMotion(const hkpCdBody& a, int i, hkMotionState& out)
{
    out = *static_cast<const hkMotionState*>(a.m_motion);
    const hkVector4 o = offsetOf(a, i);
    for (int k = 0; k < 3; ++k) {
        out.m_transform.m_translation.v[k] += o.v[k];
        out.m_sweptTransform.m_centerOfMass0.v[k] += o.v[k];
        out.m_sweptTransform.m_centerOfMass1.v[k] += o.v[k];
    }
}

const hkpCollisionDispatcher::AgentFuncs& sphereFuncs(const hkpCdBody& b, const hkpCollisionAgentInput& input)
{
    return input.getDispatcher()->getAgent2Func(HK_SHAPE_SPHERE, b.m_shape->getType(), false);
}
} // namespace

hkpMultiSphereAgent::hkpMultiSphereAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
    : hkpShapeCollectionAgent(mgr)
{
    const hkpMultiSphereShape& s = shapeOf(bodyA);
    const int n = std::clamp(s.getNumSpheres(), 0, int(hkpMultiSphereShape::MAX_SPHERES));
    if (n > 4) {
        m_childAgents.reserve(std::max(n, 8));
    }
    hkpSphereShape sphere(0.0f);
    for (int i = 0; i < n; ++i) {
        sphere.setRadius(s.getSpheres()[i].v[3]);
        hkMotionState motion;
        movedMotion(bodyA, i, motion);
        const hkpCdBody child = childBody(&sphere, uint32_t(i), &motion, &bodyA);
        m_childAgents.pushBack({uint32_t(i), input.getDispatcher()->getNewCollisionAgent(child, bodyB, input, mgr)});
    }
}

hkpCollisionAgent* hkpMultiSphereAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpMultiSphereAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpMultiSphereAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                      const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgent<hkpMultiSphereAgent>>(bodyB, bodyA, input, mgr);
}

namespace {
// Calls f(childBody) for each sphere of the shape with a translation-only move; f returns false
// to stop.
template <class F>
void forSpheres(const hkpCdBody& a, F&& f)
{
    const hkpMultiSphereShape& s = shapeOf(a);
    const int n = std::clamp(s.getNumSpheres(), 0, int(hkpMultiSphereShape::MAX_SPHERES));
    hkpSphereShape sphere(0.0f);
    for (int i = 0; i < n; ++i) {
        sphere.setRadius(s.getSpheres()[i].v[3]);
        hkTransform t;
        movedTransform(a, i, t);
        const hkpCdBody child = childBody(&sphere, uint32_t(i), &t, &a);
        if (!f(child)) {
            return;
        }
    }
}
} // namespace

void hkpMultiSphereAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    forSpheres(bodyA, [&](const hkpCdBody& child) {
        sphereFuncs(bodyB, input).m_getPenetrationsFunc(child, bodyB, input, collector);
        return !collector.m_earlyOut;
    });
}

void hkpMultiSphereAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    forSpheres(bodyA, [&](const hkpCdBody& child) {
        sphereFuncs(bodyB, input).m_getClosestPointsFunc(child, bodyB, input, collector);
        return true;
    });
}

void hkpMultiSphereAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpLinearCastCollisionInput& input,
                                           hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    forSpheres(bodyA, [&](const hkpCdBody& child) {
        sphereFuncs(bodyB, input).m_linearCastFunc(child, bodyB, input, castCollector, startCollector);
        return true;
    });
}

void hkpMultiSphereAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    hkpSphereShape sphere(0.0f);
    for (int e = 0; e < m_childAgents.getSize(); ++e) {
        const int i = int(m_childAgents[e].m_key);
        sphere.setRadius(shapeOf(bodyA).getSpheres()[i].v[3]);
        hkTransform t;
        movedTransform(bodyA, i, t);
        m_childAgents[e].m_agent->getPenetrations(childBody(&sphere, uint32_t(i), &t, &bodyA), bodyB, input,
                                                  collector);
        if (collector.m_earlyOut) {
            break;
        }
    }
}

void hkpMultiSphereAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkpSphereShape sphere(0.0f);
    for (int e = 0; e < m_childAgents.getSize(); ++e) {
        const int i = int(m_childAgents[e].m_key);
        sphere.setRadius(shapeOf(bodyA).getSpheres()[i].v[3]);
        hkTransform t;
        movedTransform(bodyA, i, t);
        m_childAgents[e].m_agent->getClosestPoints(childBody(&sphere, uint32_t(i), &t, &bodyA), bodyB, input,
                                                   collector);
    }
}

void hkpMultiSphereAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                     hkpCdPointCollector* startCollector)
{
    hkpSphereShape sphere(0.0f);
    for (int e = m_childAgents.getSize() - 1; e >= 0; --e) {
        const int i = int(m_childAgents[e].m_key);
        sphere.setRadius(shapeOf(bodyA).getSpheres()[i].v[3]);
        hkTransform t;
        movedTransform(bodyA, i, t);
        m_childAgents[e].m_agent->linearCast(childBody(&sphere, uint32_t(i), &t, &bodyA), bodyB, input,
                                             castCollector, startCollector);
    }
}

void hkpMultiSphereAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    hkpSphereShape sphere(0.0f);
    for (int e = 0; e < m_childAgents.getSize(); ++e) {
        const int i = int(m_childAgents[e].m_key);
        sphere.setRadius(shapeOf(bodyA).getSpheres()[i].v[3]);
        hkMotionState motion;
        movedMotion(bodyA, i, motion);
        m_childAgents[e].m_agent->collide(childBody(&sphere, uint32_t(i), &motion, &bodyA), bodyB, input, output);
    }
}

void hkpMultiSphereAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_ALL, HK_SHAPE_MULTI_SPHERE);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_MULTI_SPHERE, HK_SHAPE_ALL);
}
