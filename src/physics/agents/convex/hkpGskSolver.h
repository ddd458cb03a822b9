#pragma once
// The GSK closest-feature solver: the closest features (vertex, edge or triangle on each side)
// of two convex shapes, found from their supporting vertices, in A's space with B placed by a
// B-in-A transform. The result is kept between steps in the 12-byte hkpGskVertexCache, naming
// the features by vertex ids, so the next solve starts from them.
//
// Touching or penetrating pairs: with deferPenetration set the solver answers 4 and leaves the
// depth to its caller; otherwise the penetration-depth solver finds the separating direction
// and the features, and the distance comes out negative.
#include <cstdint>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/base/math/hkTransform.h"

class hkpConvexShape;

// Vertex ids travel in w: the id in the low bits ORed with 0x3f000000; two vertices are the same
// when their w bits agree under this mask.
constexpr uint32_t HK_GSK_VERTEX_ID_MASK = 0xc0ffffffu;

struct hkpGskPointOutput {
    hkVector4 m_normalAndDistance; // unit normal from B to A in A's space, w = distance of the cores
    hkVector4 m_pointOnA;
    float m_distance;
    hkVector4 m_pointOnBInB;
    hkVector4 m_normalWorld;
};

struct alignas(16) hkpGskSolver {
    enum Result : int { RESULT_OK = 0, RESULT_PENETRATING = 4 };

    int32_t m_numVerticesA;
    int32_t m_numVerticesB;
    int32_t m_maxVerticesA;
    int32_t m_maxVerticesB;
    int32_t m_deferPenetration;
    int32_t m_cacheChanged;
    hkVector4 m_verticesA[4];      // A's simplex in A's space, id in w
    hkVector4 m_verticesB[4];      // B's simplex in A's space, w = 0
    hkVector4 m_verticesBLocal[4]; // the same in B's space, id in w
    hkVector4 m_separatingVector;  // from B's feature to A's; after solving: unit, w = distance
    hkVector4 m_closestPointOnA;   // from the last segment-segment step
    hkVector4 m_closestDelta;
    float m_closestDistanceSquared;
    hkVector4 m_regionValues;      // x, y, z of the last point-against-triangle test
    int32_t m_lastNumVerticesB;
    int32_t m_blockedSide;         // 8: A does not grow this pass, -8: B does not

    // Prepares the record from a cache (vertices through convertVertexIdsToVertices). A cache
    // with counts outside 1..3 (or more than four vertices together) starts from vertex 0 of
    // each shape instead.
    void init(const hkpGskVertexCache& cache, const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
              int deferPenetration);

    // 0: solved, out = unit normal from B to A in A's space, w = signed distance of the cores
    // (negative when penetrating); 4: touching or penetrating with deferPenetration (out
    // untouched).
    int findClosestFeatures(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA,
                            hkVector4& out);
    // Counts and ids back into the cache: per side one id as is, two the larger first, three
    // rotated so that the largest comes first.
    void exportCache(hkpGskVertexCache& cache) const;
    void getClosestPoint(hkpGskPointOutput& out) const;

    // Which side of the triangle P lies, per edge; 14 inside all three. With store, the
    // separating vector becomes the triangle normal turned towards A (the triangle's first two
    // vertices swap to keep its winding when it turns).
    int checkTriangleRegion(const hkVector4& P, hkVector4* triangle, hkVector4* triangleCopy, bool store);
    // The vertex of the tetrahedron T to drop for the point P (s: +1 for B's, -1 for A's); -1
    // when the point is inside.
    int reduceTetrahedron(const hkVector4& P, const hkVector4* T, float s) const;
    // 0 settled, 1 failed (the edge pierces the triangle), 2 reduced to edge-edge.
    int reduceEdgeTriangle(hkVector4* edge, hkVector4* edgeCopy, int32_t& numEdge, hkVector4* triangle,
                           hkVector4* triangleCopy, int32_t& numTriangle, bool fresh, int side);

    // The penetration-depth solver on the simplex, then the features of its answer.
    void resolvePenetration(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA);
    // Cuts two triangles (or a triangle and an edge) to a vertex-triangle or edge-edge pair.
    void reduceTriangleTriangle();

    // Dispatches feature steps on the current simplex until one settles (true) or fails
    // (false); also the closest-feature step of the GJK ray cast.
    bool featureStep();

private:
    void dropB(int slot);
    void dropA(int slot);
    void pointTriangle(bool pointIsA, int& next);
};

// The closest point of two convex shapes (radii subtracted) through the cache: 0 with
// outNormal (world, w = distance) and outPosition (world, on B's surface) when the distance is
// below tolerance; 1 otherwise.
struct hkpGskInput {
    const hkTransform* m_bInA;
    const hkTransform* m_aToWorld;
    const hkpConvexShape* m_shapeA;
    const hkpConvexShape* m_shapeB;
    float m_tolerance;
};
int hkpCalcGskClosestPoint(const hkpGskInput& input, hkpGskVertexCache& cache, hkVector4& outNormal,
                           hkVector4& outPosition);

// The contact of a settled feature pair (A's vertices, B's in A's space) near a reference normal
// r: outPoint and outNormal (w = distance). Pairs other than vertex, edge and triangle against a
// vertex, vertex-edge and edge-edge leave the outputs untouched.
void gskCalcFeatureContact(const hkVector4* verticesA, const hkVector4* verticesB, int numA, int numB,
                           const hkVector4& referenceNormal, hkVector4& outPoint, hkVector4& outNormal);
