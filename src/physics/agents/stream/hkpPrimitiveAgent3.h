#pragma once
// The stream agents of the two commonest primitive pairs, kept as entries inside agent tracks:
//   capsule-triangle: a TIM entry with three point slots and the triangle's edge cache (64 bytes);
//   box-box:          a plain entry holding the box pair manifold (80 bytes).
// Their geometry is that of the object agents; the capsule-triangle entry also takes part in the
// pending-point protocol of a track's conflict resolution.
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/primitive/hkpBoxPairManifold.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"
#include "physics/agents/stream/hkpAgent3.h"

namespace hkCapsuleTriangleAgent3 {
// The 32 data bytes of the entry.
struct Data {
    hkContactPointId m_contactPointIds[3];
    uint16_t m_unused0;
    hkpCollideTriangleUtil::TriangleEdgeCache m_edgeCache;
    uint32_t m_unused1;
};
static_assert(sizeof(Data) == 32, "capsule-triangle stream data");

hkpCollisionDispatcher::Agent3Funcs getFuncs();
// (capsule, triangle), with the body-swapped half for (triangle, capsule).
void registerAgent3(hkpCollisionDispatcher* dispatcher);
} // namespace hkCapsuleTriangleAgent3

namespace hkBoxBoxAgent3 {
hkpCollisionDispatcher::Agent3Funcs getFuncs();
void registerAgent3(hkpCollisionDispatcher* dispatcher);
} // namespace hkBoxBoxAgent3
