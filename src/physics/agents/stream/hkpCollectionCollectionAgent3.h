#pragma once
// The stream agent of a pair whose two shapes both have children (collections, trees, or one of
// each). Its data is a pair track: one entry per (child of A, child of B). Each step the candidate
// child pairs come from integer boxes of the children (one side from the tree query when there
// is a tree), a one-axis sweep of the two box lists and a sort of the key pairs; the pair track
// then creates, keeps or destroys the child entries and collides the live ones.
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/agents/stream/hkpAgent3.h"
#include "physics/agents/stream/hkpOneAxisSweep.h"

class hkAabb;
class hkpShapeContainer;

namespace hkpCollectionCollectionAgent3 {
enum : int { MAX_PAIRS = 4095, PAIR_BLOCK = 4098 };

// A world coordinate in the broadphase's integer space, clamped to 0 .. 2147352576 and rounded.
uint32_t convertToInt(float v, float offset, float scale);
// A world box in integer coordinates (key not written).
void convertAabb(const hkAabb& box, const hkpAabb32Info& info, hkpOneAxisSweepAabbInt& out);
// A child's box grown to cover the body's rotation over the step (set of the root's motion).
void calcSweptAabb(const hkAabb& box, const hkpCollideGeometryUtil::hkpSweptTransformSet& set, hkAabb& out);
// Integer boxes of the listed children, in the order of the keys.
void convertHitList(const hkpAgent3ProcessInput& in, const hkpShapeContainer* container, const hkpCdBody& body,
                    const uint32_t* keys, int count, hkpOneAxisSweepAabbInt* list);
// Integer boxes of every enabled child of one side (or the root collidable's cached child boxes),
// sorted by min x; returns their number.
int buildChildAabbList(const hkpCdBody& body, const hkpShapeContainer* container, hkpOneAxisSweepAabbInt* list,
                       const hkpProcessCollisionInput& input);
// Which side is enumerated when both shapes are trees (true: A).
bool enumerateAWhenBothTrees(const hkpCdBody& bodyA, const hkpCdBody& bodyB);

hkpCollisionDispatcher::Agent3Funcs getFuncs();
// (BV tree, BV tree), then sharing that record (collection, BV tree), (BV tree, collection) and
// (collection, collection); marks the mid-phase stream agents registered.
void registerAgent3(hkpCollisionDispatcher* dispatcher);
} // namespace hkpCollectionCollectionAgent3
