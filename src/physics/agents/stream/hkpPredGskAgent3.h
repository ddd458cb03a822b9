#pragma once
// The stream form of the predictive convex agent: the pair's vertex cache and point manifold
// kept inside a TIM entry. Per step it searches a time of impact when the pair may come too
// close within the step, runs the manifold collide step when the pair is near, or only
// re-evaluates its stored points when the pair is a little farther away.
//
// Data: the 12-byte vertex cache, then the point manifold's used bytes (header, points, id
// table); the entry grows and shrinks with the manifold (48 to 112 bytes).
#include <cstddef>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/convex/hkpGskPointManifold.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/stream/hkpAgent3.h"

namespace hkPredGskAgent3 {
enum : uint8_t { FLAG_WELDED = 0x10 };

struct Data {
    hkpGskVertexCache m_cache;
    hkpGskPointManifold m_manifold; // only its used bytes belong to the entry
};
static_assert(sizeof(Data) == 80 && offsetof(Data, m_manifold) == 12, "predictive convex stream data");

// The end of the data for the manifold's current size.
hkpAgentData* getDataEnd(hkpAgentData* data);

hkpAgentData* create(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data);
void destroy(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
             const hkpCollisionDispatcher* dispatcher);
hkpAgentData* cleanup(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner);
void removePoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
void commitPoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
void clearPoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
// The pair's separating normal from its cache (world, w = distance after both radii).
void sepNormal(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data, hkVector4& normalOut);
hkpAgentData* process(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                      hkVector4* separatingNormal, hkpProcessCollisionOutput& output);

hkpCollisionDispatcher::Agent3Funcs getFuncs();
// For (typeA, typeB), predictive.
void registerAgent3(hkpCollisionDispatcher* dispatcher, int typeA, int typeB);
} // namespace hkPredGskAgent3

// The variant for pairs with a cylinder: near a cylinder's rounded side the pair is collided with
// a capsule substitute instead (the cylinder's segment, radius + convex radius + 0.002), each
// cylinder side switching between the two with hysteresis. One record serves both orders; the
// cache's flags say which side is a cylinder (0x01 A, 0x02 B) and which is in capsule mode (0x04
// A, 0x08 B).
namespace hkPredGskCylinderAgent3 {
enum : uint8_t { FLAG_A_CYLINDER = 0x01, FLAG_B_CYLINDER = 0x02, FLAG_A_CAPSULE = 0x04, FLAG_B_CAPSULE = 0x08 };

hkpAgentData* create(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data);
hkpAgentData* process(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                      hkVector4* separatingNormal, hkpProcessCollisionOutput& output);
// A cache's ids of one side (0: A, 1: B) as the capsule substitute's ids.
void convertCacheToCapsule(hkpGskVertexCache& cache, int side);

hkpCollisionDispatcher::Agent3Funcs getFuncs();
// (cylinder, convex) and (convex, cylinder) sharing one record, without body swapping.
void registerAgent3(hkpCollisionDispatcher* dispatcher);
} // namespace hkPredGskCylinderAgent3
