#pragma once
// Stream agents for pairs whose body B is a shape hierarchy; each entry holds a child track of
// the pairs of A with B's children, so hierarchies of any depth stay inside the stream:
//   list:        every enabled child of an hkpListShape;
//   BV tree:     the children the tree reports near A's box swept over the step;
//   convex list: collided as one hull (the predictive convex agent's data) until A comes close
//                or a point cannot be told to one child, then child by child; while in list mode
//                the hull is tested again every 27th call.
// The child track lives in the entry's data as its native 16-byte record.
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/stream/hkpAgent3.h"

static_assert(sizeof(hkpAgent1nTrack) == 16, "a child track fits the 16 data bytes of an entry");

class hkAabb;

namespace hkListAgent3 {
hkpCollisionDispatcher::Agent3Funcs getFuncs();
void registerAgent3(hkpCollisionDispatcher* dispatcher);
} // namespace hkListAgent3

namespace hkBvTreeAgent3 {
enum : int { MAX_HITS = 4096 };
hkpCollisionDispatcher::Agent3Funcs getFuncs();
void registerAgent3(hkpCollisionDispatcher* dispatcher);
// The keys of B's children near A's box (grown for the step's motion, in B's space), sorted
// ascending and ended by 0xFFFFFFFF; returns their number (at most capacity - 1).
int calcAabbAndQueryTree(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkTransform& bTa,
                         const hkVector4& linearTimInfo, const hkpProcessCollisionInput& input, uint32_t* hits,
                         int capacity);
} // namespace hkBvTreeAgent3

namespace hkConvexListAgent3 {
enum : uint8_t { FLAG_GSK_MODE = 0x20, FLAG_COLLIDED = 0x40 };
enum : int { HULL_TEST_PERIOD = 25 };
hkpCollisionDispatcher::Agent3Funcs getFuncs();
void registerAgent3(hkpCollisionDispatcher* dispatcher);
// The child track of a list-mode entry.
hkpAgent1nTrack* getChildTrack(hkpAgentData* data);
} // namespace hkConvexListAgent3
