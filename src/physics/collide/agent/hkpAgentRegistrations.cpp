/*
 * Wraps the static registration function of each agent class in a free function that takes just
 * the dispatcher, apart from one that also takes two shape types. The wrappers keep no state and
 * impose no order; the order comes from hkpAgentRegisterUtil, which calls them without including
 * the agent headers. A call reaches the dispatcher only through the agent class, so the shape
 * pairs an agent covers are decided there. Functions ending in Agent3 forward to a registerAgent3
 * entry point.
 */
#include "physics/collide/agent/hkpCollisionDispatcher.h"

#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpBvAgent.h"
#include "physics/agents/agent/hkpBvTreeAgent.h"
#include "physics/agents/agent/hkpBvTreeStreamAgent.h"
#include "physics/agents/agent/hkpConvexListAgent.h"
#include "physics/agents/agent/hkpHeightFieldAgent.h"
#include "physics/agents/agent/hkpListAgent.h"
#include "physics/agents/agent/hkpMultiRayConvexAgent.h"
#include "physics/agents/agent/hkpMultiSphereAgent.h"
#include "physics/agents/agent/hkpPhantomAgent.h"
#include "physics/agents/agent/hkpShapeCollectionAgent.h"
#include "physics/agents/agent/hkpTransformAgent.h"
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

void registerBvAgent(hkpCollisionDispatcher* d)
{
    hkpBvAgent::registerAgent(d);
}

void registerMultiSphereAgent(hkpCollisionDispatcher* d)
{
    hkpMultiSphereAgent::registerAgent(d);
}

void registerBvTreeAgent(hkpCollisionDispatcher* d)
{
    hkpBvTreeAgent::registerAgent(d);
}

void registerMoppAgent(hkpCollisionDispatcher* d)
{
    hkpMoppAgent::registerAgent(d);
}

void registerBvTreeStreamAgent(hkpCollisionDispatcher* d)
{
    hkpBvTreeStreamAgent::registerAgent(d);
}

// Goes to the tree stream agent's own MOPP entry point, not to hkpMoppAgent, which
// registerMoppAgent uses. The two are separate registrations, and registerBvTreeAgents makes both,
// this one later.
void registerMoppStreamAgent(hkpCollisionDispatcher* d)
{
    hkpBvTreeStreamAgent::registerMoppAgent(d);
}

// The third tree registration after the plain and stream ones; it comes last among the tree
// agents, while checks are still off.
void registerBvTreeAgent3(hkpCollisionDispatcher* d)
{
    hkBvTreeAgent3::registerAgent3(d);
}

// registerAllAgents calls this with the dispatcher's checks off, as it does for
// registerCollectionCollectionAgent3; a new caller has to make that choice itself, since the
// wrapper does not touch the setting.
void registerShapeCollectionAgent(hkpCollisionDispatcher* d)
{
    hkpShapeCollectionAgent::registerAgent(d);
}

void registerListAgent(hkpCollisionDispatcher* d)
{
    hkpListAgent::registerAgent(d);
}

void registerConvexListAgent(hkpCollisionDispatcher* d)
{
    hkpConvexListAgent::registerAgent(d);
}

// Registers a different class from registerConvexListAgent, so changing one of them leaves the
// other as it is. The same split holds for the list, box-box and capsule-triangle pairs of
// wrappers.
void registerConvexListAgent3(hkpCollisionDispatcher* d)
{
    hkConvexListAgent3::registerAgent3(d);
}

void registerHeightFieldAgent(hkpCollisionDispatcher* d)
{
    hkpHeightFieldAgent::registerAgent(d);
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
    hkpTransformAgent::registerAgent(d);
}

void registerPhantomAgent(hkpCollisionDispatcher* d)
{
    hkpPhantomAgent::registerAgent(d);
}

void registerPredGskfAgent(hkpCollisionDispatcher* d)
{
    hkpPredGskfAgent::registerAgent(d);
}

// The one wrapper whose shape types are chosen by the caller: registerConvexAgents passes
// HK_SHAPE_CONVEX twice. The types are handed on in the given order.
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

// Uses the second entry point of the same class as registerSphereTriangleAgent;
// registerConvexAgents calls this variant.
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
    hkpMultiRayConvexAgent::registerAgent(d);
}

// Third entry point of hkpBvTreeStreamAgent used here, beside the plain and MOPP ones. It is
// registered at the very end of registerConvexAgents, far from the other tree agents and with
// checks on.
void registerBvTreeStreamMultiRayAgent(hkpCollisionDispatcher* d)
{
    hkpBvTreeStreamAgent::registerMultiRayAgent(d);
}
} // namespace hkpAgentRegistrations
