#include "physics/collide/agent/hkpCollisionDispatcher.h"

#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpCapsuleCapsuleAgent.h"
#include "physics/agents/agent/hkpCapsuleTriangleAgent.h"
#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/agent/hkpMultiSphereTriangleAgent.h"
#include "physics/agents/agent/hkpSphereBoxAgent.h"
#include "physics/agents/agent/hkpSphereCapsuleAgent.h"
#include "physics/agents/agent/hkpSphereSphereAgent.h"
#include "physics/agents/agent/hkpSphereTriangleAgent.h"
#include "physics/agents/stream/hkpCollectionCollectionAgent3.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/agents/stream/hkpPrimitiveAgent3.h"

// ---------------------------------------------------------------- per-agent registrations

namespace hkpAgentRegistrations {
namespace {
constexpr int ANY = HK_SHAPE_ALL;

// Until an agent's own functions are built, its pairs are served by the null agent's functions
// with the agent's flags: the pairs are entered in the registration's order (which decides who
// serves a pair) and collide nothing. The names say which agent each registration stands for.
hkpCollisionDispatcher::AgentFuncs funcs(bool flipped, bool predictive)
{
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = hkpNullAgent::createNullAgent;
    f.m_getPenetrationsFunc = hkpNullAgent::staticGetPenetrations;
    f.m_getClosestPointsFunc = hkpNullAgent::staticGetClosestPoints;
    f.m_linearCastFunc = hkpNullAgent::staticLinearCast;
    f.m_isFlipped = flipped ? 1 : 0;
    f.m_isPredictive = predictive ? 1 : 0;
    return f;
}

void reg(hkpCollisionDispatcher* d, const char* /*agent*/, int a, int b, bool flipped, bool predictive)
{
    d->registerCollisionAgent(funcs(flipped, predictive), a, b);
}

} // namespace

void registerBvAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvAgent", ANY, HK_SHAPE_BV, true, true);
    reg(d, "hkpBvAgent", HK_SHAPE_BV, ANY, false, true);
}

void registerMultiSphereAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpMultiSphereAgent", ANY, HK_SHAPE_MULTI_SPHERE, true, true);
    reg(d, "hkpMultiSphereAgent", HK_SHAPE_MULTI_SPHERE, ANY, false, true);
}

void registerBvTreeAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeAgent", HK_SHAPE_BV_TREE, ANY, true, true);
    reg(d, "hkpBvTreeAgent", ANY, HK_SHAPE_BV_TREE, false, true);
    reg(d, "hkpBvTreeAgent(bvtree-bvtree)", HK_SHAPE_BV_TREE, HK_SHAPE_BV_TREE, false, true);
}

void registerMoppAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeAgent(mopp linear cast)", HK_SHAPE_MOPP, ANY, true, false);
    reg(d, "hkpBvTreeAgent(mopp linear cast)", ANY, HK_SHAPE_MOPP, false, false);
    reg(d, "hkpMoppAgent", HK_SHAPE_MOPP, HK_SHAPE_MOPP, false, true);
}

void registerBvTreeStreamAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent", HK_SHAPE_BV_TREE, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpBvTreeStreamAgent", HK_SHAPE_CONVEX, HK_SHAPE_BV_TREE, false, true);
}

void registerMoppStreamAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent(mopp linear cast)", HK_SHAPE_MOPP, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpBvTreeStreamAgent(mopp linear cast)", HK_SHAPE_CONVEX, HK_SHAPE_MOPP, false, true);
    reg(d, "hkpMoppAgent", HK_SHAPE_MOPP, HK_SHAPE_MOPP, false, true);
}

void registerBvTreeAgent3(hkpCollisionDispatcher* d)
{
    hkBvTreeAgent3::registerAgent3(d);
}

void registerShapeCollectionAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpShapeCollectionAgent", ANY, HK_SHAPE_COLLECTION, true, true);
    reg(d, "hkpShapeCollectionAgent", HK_SHAPE_COLLECTION, ANY, false, true);
}

void registerListAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpListAgent", HK_SHAPE_LIST, ANY, true, true);
    reg(d, "hkpListAgent", ANY, HK_SHAPE_LIST, false, true);
}

void registerConvexListAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX, HK_SHAPE_CONVEX_LIST, false, true);
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX_LIST, false, true);
}

void registerConvexListAgent3(hkpCollisionDispatcher* d)
{
    hkConvexListAgent3::registerAgent3(d);
}

void registerHeightFieldAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpHeightFieldAgent", HK_SHAPE_HEIGHT_FIELD, HK_SHAPE_SPHERE_REP, true, true);
    reg(d, "hkpHeightFieldAgent", HK_SHAPE_SPHERE_REP, HK_SHAPE_HEIGHT_FIELD, false, true);
}

void registerListAgent3(hkpCollisionDispatcher* d)
{
    hkListAgent3::registerAgent3(d);
}

void registerCollectionCollectionAgent3(hkpCollisionDispatcher* d)
{
    hkpCollectionCollectionAgent3::registerAgent3(d);
}

void registerTransformAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpTransformAgent", ANY, HK_SHAPE_TRANSFORM, true, true);
    reg(d, "hkpTransformAgent", HK_SHAPE_TRANSFORM, ANY, false, true);
}

void registerPhantomAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpPhantomAgent", HK_SHAPE_PHANTOM_CALLBACK, ANY, false, true);
    reg(d, "hkpPhantomAgent", ANY, HK_SHAPE_PHANTOM_CALLBACK, false, true);
}

void registerPredGskfAgent(hkpCollisionDispatcher* d)
{
    hkpPredGskfAgent::registerAgent(d);
}

void registerPredGskAgent3(hkpCollisionDispatcher* d, int typeA, int typeB)
{
    hkPredGskAgent3::registerAgent3(d, typeA, typeB);
}

void registerPredGskCylinderAgent3(hkpCollisionDispatcher* d)
{
    hkPredGskCylinderAgent3::registerAgent3(d);
}

void registerBoxBoxAgent(hkpCollisionDispatcher* d)
{
    hkpBoxBoxAgent::registerAgent(d);
}

void registerBoxBoxAgent3(hkpCollisionDispatcher* d)
{
    hkBoxBoxAgent3::registerAgent3(d);
}

void registerSphereSphereAgent(hkpCollisionDispatcher* d)
{
    hkpSphereSphereAgent::registerAgent(d);
}

void registerSphereCapsuleAgent(hkpCollisionDispatcher* d)
{
    hkpSphereCapsuleAgent::registerAgent(d);
}

void registerSphereTriangleAgent(hkpCollisionDispatcher* d)
{
    hkpSphereTriangleAgent::registerAgent(d);
}

void registerSphereTriangleAgent2(hkpCollisionDispatcher* d)
{
    hkpSphereTriangleAgent::registerAgent2(d);
}

void registerSphereBoxAgent(hkpCollisionDispatcher* d)
{
    hkpSphereBoxAgent::registerAgent(d);
}

void registerCapsuleCapsuleAgent(hkpCollisionDispatcher* d)
{
    hkpCapsuleCapsuleAgent::registerAgent(d);
}

void registerCapsuleTriangleAgent(hkpCollisionDispatcher* d)
{
    hkpCapsuleTriangleAgent::registerAgent(d);
}

void registerCapsuleTriangleAgent3(hkpCollisionDispatcher* d)
{
    hkCapsuleTriangleAgent3::registerAgent3(d);
}

void registerMultiSphereTriangleAgent(hkpCollisionDispatcher* d)
{
    hkpMultiSphereTriangleAgent::registerAgent(d);
}

void registerMultiRayConvexAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpMultiRayConvexAgent", HK_SHAPE_CONVEX, HK_SHAPE_MULTI_RAY, true, true);
    reg(d, "hkpMultiRayConvexAgent", HK_SHAPE_MULTI_RAY, HK_SHAPE_CONVEX, false, true);
}

void registerBvTreeStreamMultiRayAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent(multi-ray)", HK_SHAPE_BV_TREE, HK_SHAPE_MULTI_RAY, true, true);
    reg(d, "hkpBvTreeStreamAgent(multi-ray)", HK_SHAPE_MULTI_RAY, HK_SHAPE_BV_TREE, false, true);
}
} // namespace hkpAgentRegistrations
