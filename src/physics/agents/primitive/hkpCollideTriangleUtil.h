#pragma once
// Closest points on triangles, with the per-triangle caches that move the divisions and square
// roots out of the per-step path. Pure functions; all positions in one frame of the caller's.
// A triangle is three vertices v0, v1, v2; Q = v0 - v1 and T = v2 - v1 are its edges from v1.
#include "physics/base/math/hkVector4.h"

namespace hkpCollideTriangleUtil {

// |Q|^2 / D, |T|^2 / D, (Q.T) / D and 1 / |Q x T|, with D = |Q|^2 |T|^2 - (Q.T)^2.
struct TriangleBarycentricCache {
    float m_data[4];
};

// The inverse lengths of the edges opposite v0, v1 and v2 (v2 - v1, v0 - v2, v1 - v0), then
// 1 / |n| and |n| for n = (v2 - v1) x (v0 - v2).
struct TriangleEdgeCache {
    float m_invEdgeLen[3];
    float m_invNormalLen;
    float m_normalLen;
};

// The closest point's direction (unit, from the triangle towards the point) and distance.
struct TrianglePointResult {
    hkVector4 m_direction;
    float m_distance;
};

// Results of closestPointOnTriangle.
enum : int {
    HK_TRIANGLE_FACE = 0,
    HK_TRIANGLE_EDGE_OR_VERTEX = 1,
};

// True for a triangle whose caches would not be finite: a zero-length edge, no area, or a
// determinant D that rounds to zero or below with any vertex as v1. Such triangles get no agent.
// The answer does not depend on the order of the vertices; a long thin triangle is valid.
bool isDegenerateTriangle(const hkVector4* vertices);

// The rotation r (0, 1 or 2) for which the order v[r], v[r + 1], v[r + 2] (indices mod 3)
// puts at v1 the corner facing the longest edge: the barycentric cache and solve built there lose
// the least precision (their rounding grows with the product of the two edges at v1). A function
// of the three vertices alone, so one triangle's shape vertices always give the same rotation.
int selectBarycentricRotation(const hkVector4* vertices);
// out[i] = vertices[(i + rotation) mod 3]: the same triangle, same winding.
void rotateTriangle(const hkVector4* vertices, int rotation, hkVector4* out);

// The caches of a triangle that is not degenerate.
void initTriangleBarycentricCache(const hkVector4* vertices, TriangleBarycentricCache& cache);
void initTriangleEdgeCache(const hkVector4* vertices, TriangleEdgeCache& cache);

// The closest point of the two-sided triangle to point. A point that projects up to 0.001 (in
// barycentric units) outside an edge counts as over the face, whose distance is the height
// above the plane. Returns HK_TRIANGLE_FACE or HK_TRIANGLE_EDGE_OR_VERTEX. A point lying exactly
// on an edge or vertex gets the face normal as its direction.
int closestPointOnTriangle(const hkVector4& point, const hkVector4* vertices, const TriangleBarycentricCache& cache,
                           TrianglePointResult& result);

// The barycentric weights of point's projection onto the plane of a, b, c (unclamped). Collinear
// vertices fall back to the longest edge; three coincident vertices give zero weights.
void calcTriangleBarycentric(const hkVector4& point, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                             float weights[3]);

} // namespace hkpCollideTriangleUtil
