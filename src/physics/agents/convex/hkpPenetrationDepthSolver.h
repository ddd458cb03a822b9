#pragma once
// The penetration depth of two overlapping convex shapes: a polytope grown inside the Minkowski
// difference A - B (in A's frame) until the face nearest the origin stops moving outwards. The
// answer is the separating direction from B towards A, the signed distance (negative: depth),
// the point on A, and the three feature vertices of each shape for the closest-feature
// solver's cache. Numerical trouble restarts with a slightly shifted transform; after twenty
// restarts a direction search without a polytope answers instead.
#include <cstdint>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/base/math/hkTransform.h"

class hkpConvexShape;

struct hkpPenetrationDepthResult {
    hkVector4 m_normal;  // unit, from B towards A in A's frame
    hkVector4 m_pointOnA;
    float m_distance;    // signed: negative when penetrating
};

namespace hkpPenetrationDepth {

enum Code : int {
    CODE_CONVERGED = 0, // or touching, answered by the starting stage
    CODE_FALLBACK = 1,  // the direction search answered
    CODE_POOL_LIMIT = 2, // the nearest face when a pool ran out
    CODE_NUMERICAL = 3,  // restart
};

enum : int { MAX_VERTICES = 55, MAX_FACES = 100, MAX_RESTARTS = 20 };

// The shift of the transform's translation at a restart: (r - 0.0001) * 0.0002 with r from a
// 32-bit unsigned hash of the restart count.
float restartOffset(int restarts);

// simplexA/B/W (four slots each): the starting points (A's support, B's in B's frame, their
// difference in A's frame) and their count; overwritten with the final face's three points, or
// with the fallback's one pair. epsilon: convergence distance.
int calcPenetrationDepth(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA,
                         float epsilon, hkVector4* simplexA, hkVector4* simplexB, hkVector4* simplexW,
                         int& simplexCount, hkpPenetrationDepthResult& result);

// The deepest-direction search: the direction d maximising d . (A's support along -d - B's along
// d), refined from the axes by shrinking steps.
void calcPenetrationBySearch(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA,
                             hkVector4* simplexA, hkVector4* simplexB, hkpPenetrationDepthResult& result);

// One shape A against two convex pieces at once (the rewrite of two conflicting contact points of
// a child track): both polytopes grow together until one direction resolves both overlaps; each
// piece's contact is rewritten with that direction (world space, A's transform) and its own
// depth after both radii. 0: both contacts rewritten; 1: fewer than two polytopes could be
// started, or numerical trouble (the contacts are left as they were).
int calcPenetrationDepthPair(const hkTransform& aToWorld, const hkpConvexShape* shapeA,
                             const hkpConvexShape* const* pieces, int numPieces, const hkTransform& bInA,
                             hkContactPoint* contacts);

} // namespace hkpPenetrationDepth
