#pragma once
// The agent registration's view of the collision dispatcher (the dispatcher itself is the
// narrow phase's) and the per-agent registration routines it calls.
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

// The narrow phase's per-agent registration routines (each enters one agent's pairs).
namespace hkpAgentRegistrations {
void registerBvAgent(hkpCollisionDispatcher* d);
void registerMultiSphereAgent(hkpCollisionDispatcher* d);
void registerBvTreeAgent(hkpCollisionDispatcher* d);
void registerMoppAgent(hkpCollisionDispatcher* d);
void registerBvTreeStreamAgent(hkpCollisionDispatcher* d);
void registerMoppStreamAgent(hkpCollisionDispatcher* d);
void registerBvTreeAgent3(hkpCollisionDispatcher* d);
void registerShapeCollectionAgent(hkpCollisionDispatcher* d);
void registerListAgent(hkpCollisionDispatcher* d);
void registerConvexListAgent(hkpCollisionDispatcher* d);
void registerConvexListAgent3(hkpCollisionDispatcher* d);
void registerHeightFieldAgent(hkpCollisionDispatcher* d);
void registerListAgent3(hkpCollisionDispatcher* d);
void registerCollectionCollectionAgent3(hkpCollisionDispatcher* d);
void registerTransformAgent(hkpCollisionDispatcher* d);
void registerPhantomAgent(hkpCollisionDispatcher* d);
void registerPredGskfAgent(hkpCollisionDispatcher* d);
void registerPredGskAgent3(hkpCollisionDispatcher* d, int typeA, int typeB);
void registerPredGskCylinderAgent3(hkpCollisionDispatcher* d);
void registerBoxBoxAgent(hkpCollisionDispatcher* d);
void registerBoxBoxAgent3(hkpCollisionDispatcher* d);
void registerSphereSphereAgent(hkpCollisionDispatcher* d);
void registerSphereCapsuleAgent(hkpCollisionDispatcher* d);
void registerSphereTriangleAgent(hkpCollisionDispatcher* d);
// The agent tables only: the stream tables keep the stream agent registered for the pair.
void registerSphereTriangleAgent2(hkpCollisionDispatcher* d);
void registerSphereBoxAgent(hkpCollisionDispatcher* d);
void registerCapsuleCapsuleAgent(hkpCollisionDispatcher* d);
void registerCapsuleTriangleAgent(hkpCollisionDispatcher* d);
void registerCapsuleTriangleAgent3(hkpCollisionDispatcher* d);
void registerMultiSphereTriangleAgent(hkpCollisionDispatcher* d);
void registerMultiRayConvexAgent(hkpCollisionDispatcher* d);
void registerBvTreeStreamMultiRayAgent(hkpCollisionDispatcher* d);
} // namespace hkpAgentRegistrations
