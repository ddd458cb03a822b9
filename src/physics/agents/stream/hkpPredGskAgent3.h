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
