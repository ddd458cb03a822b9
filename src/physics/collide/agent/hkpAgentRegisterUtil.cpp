/*
 * Runs the registration functions in the order the dispatcher's tables depend on, switching the
 * dispatcher's checks off around some groups. registerAllAgents is the entry point, and the other
 * functions are its stages, each working on the dispatcher passed in. Moving a call can change
 * which agent ends up handling a pair.
 */
#include "physics/collide/agent/hkpAgentRegisterUtil.h"

#include "physics/collide/agent/hkpCollisionDispatcher.h"

using namespace hkpAgentRegistrations;

void hkpAgentRegisterUtil::registerAllAgents(hkpCollisionDispatcher* d)
{
    registerAlternateShapeTypes(d);
    registerBvAgent(d);
    registerMultiSphereAgent(d);
    registerBvTreeAgents(d);
    // Checks are off for this one call only; registerBvTreeAgents has already switched them back
    // on by itself.
    d->setEnableChecks(false);
    registerShapeCollectionAgent(d);
    d->setEnableChecks(true);
    registerListAgents(d);
    d->setEnableChecks(false);
    registerCollectionCollectionAgent3(d);
    d->setEnableChecks(true);
    registerTransformAgent(d);
    registerPhantomAgent(d);
    registerConvexAgents(d);
}

void hkpAgentRegisterUtil::registerAlternateShapeTypes(hkpCollisionDispatcher* d)
{
    // Each row gives a type and the broader type it may also be treated as. HK_SHAPE_CONVEX stands
    // on both sides: spheres and boxes map to it, and it maps to HK_SHAPE_SPHERE_REP in turn.
    static const int pairs[][2] = {
        {HK_SHAPE_SPHERE, HK_SHAPE_CONVEX},
        {HK_SHAPE_TRIANGLE, HK_SHAPE_CONVEX},
        {HK_SHAPE_BOX, HK_SHAPE_CONVEX},
        {HK_SHAPE_CAPSULE, HK_SHAPE_CONVEX},
        {HK_SHAPE_CYLINDER, HK_SHAPE_CONVEX},
        {HK_SHAPE_CONVEX_VERTICES, HK_SHAPE_CONVEX},
        {HK_SHAPE_CONVEX_TRANSLATE, HK_SHAPE_CONVEX},
        {HK_SHAPE_CONVEX_TRANSFORM, HK_SHAPE_CONVEX},
        {HK_SHAPE_CONVEX_PIECE, HK_SHAPE_CONVEX},
        {HK_SHAPE_TRIANGLE_COLLECTION, HK_SHAPE_COLLECTION},
        {HK_SHAPE_LIST, HK_SHAPE_COLLECTION},
        {HK_SHAPE_EXTENDED_MESH, HK_SHAPE_COLLECTION},
        {HK_SHAPE_MOPP, HK_SHAPE_BV_TREE},
        {HK_SHAPE_CONVEX, HK_SHAPE_SPHERE_REP},
        {HK_SHAPE_PLANE, HK_SHAPE_HEIGHT_FIELD},
        {HK_SHAPE_SAMPLED_HEIGHT_FIELD, HK_SHAPE_HEIGHT_FIELD},
    };
    for (const auto& p : pairs) {
        d->registerAlternateShapeType(p[0], p[1]);
    }
}

void hkpAgentRegisterUtil::registerBvTreeAgents(hkpCollisionDispatcher* d)
{
    d->setEnableChecks(false);
    registerBvTreeAgent(d);
    registerMoppAgent(d);
    registerBvTreeStreamAgent(d);
    registerMoppStreamAgent(d);
    registerBvTreeAgent3(d);
    // Sets the checks on rather than restoring their earlier state, so a caller that had them off
    // finds them on afterwards.
    d->setEnableChecks(true);
}

void hkpAgentRegisterUtil::registerListAgents(hkpCollisionDispatcher* d)
{
    registerListAgent(d);
    registerConvexListAgent(d);
    registerConvexListAgent3(d);
    registerHeightFieldAgent(d);
    registerListAgent3(d);
}

void hkpAgentRegisterUtil::registerConvexAgents(hkpCollisionDispatcher* d)
{
    registerPredGskfAgent(d);
    // The general convex pair goes in before the cylinder, box and capsule agents below, so that
    // these can replace it for their own pairs.
    registerPredGskAgent3(d, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
    registerPredGskCylinderAgent3(d);
    registerBoxBoxAgent(d);
    registerBoxBoxAgent3(d);
    registerSphereSphereAgent(d);
    registerSphereCapsuleAgent(d);
    registerSphereTriangleAgent2(d);
    registerSphereBoxAgent(d);
    registerCapsuleCapsuleAgent(d);
    registerCapsuleTriangleAgent(d);
    registerCapsuleTriangleAgent3(d);
    registerMultiSphereTriangleAgent(d);
    registerMultiRayConvexAgent(d);
    registerBvTreeStreamMultiRayAgent(d);
}
