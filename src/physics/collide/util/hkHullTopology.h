#pragma once
// The records the convex-hull code shares: the hull output (vertices and index triangles), the
// settings of one build with their tolerances, and the half-edge topology of a hull under
// construction.
//
// While a build runs, the fourth component of every working point is a flag: 0 active, 1
// removed, 2 referenced by the topology (only inside the compaction).
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"

struct hkHullTriangle {
    int32_t m_a;
    int32_t m_b;
    int32_t m_c;
};
static_assert(sizeof(hkHullTriangle) == 12, "three indices");

struct hkHullGeometry {
    hkArray<hkVector4> m_vertices;
    hkArray<hkHullTriangle> m_triangles;
};

struct hkHullBuildConfig {
    bool m_removeRedundantPoints = false;
    bool m_normalizeInput = false;
    bool m_robustMode = false;
    float m_weldTolerance = 2e-5f;          // squared distance below which sorted points weld
    float m_collinearTolerance = 4e-6f;
    float m_flatVertexTolerance = 1e-6f;
    float m_planeWeldTolerance = 1e-5f;
    float m_containmentTolerance = 0.05f;   // how far a point may lie outside a face plane
    float m_oppositeFaceTolerance = 1e-6f;
    float m_reserved0 = 1e-6f;              // kept for layout; read by no operation
    float m_wrapAngleTolerance = 1e-8f;
    float m_reserved1 = 1e-6f;
    float m_reserved2 = 1e-4f;
    float m_reserved3 = 1e-5f;
    float m_wrapTieTolerance = 2e-5f;
};

// One directed edge of a hull. Faces are the cycles of m_next; m_twin is the opposite edge.
struct hkHullHalfEdge {
    uint16_t m_vertex;
    uint16_t m_twin;
    uint16_t m_next;
    uint16_t m_mark;
};
static_assert(sizeof(hkHullHalfEdge) == 8, "four 16-bit fields");

// The half-edges of a hull over a point array it does not own. Indices are 16 bits, so a hull
// has at most 65,535 points and 65,535 half-edges.
//
// Degenerate hulls: one point is one half-edge {p, twin 0, next 0}; a segment p-q is two,
// {p, 1, 1} and {q, 0, 0}; a triangle i0 < i1 < i2 is six forming both of its sides.
struct hkHullTopology {
    static constexpr int MAX_INDEX = 0xFFFF;

    hkHullTopology() = default;
    hkHullTopology(const hkHullTopology&) = delete;
    hkHullTopology& operator=(const hkHullTopology&) = delete;

    int getNumHalfEdges() const { return m_halfEdges.getSize(); }
    const hkHullHalfEdge& edge(int i) const { return m_halfEdges[i]; }
    hkHullHalfEdge& edge(int i) { return m_halfEdges[i]; }
    // The point a half-edge starts at.
    const hkVector4& point(int halfEdge) const { return m_vertices[m_halfEdges[halfEdge].m_vertex]; }

    void makePointHull(int p);
    void makeSegmentHull(int p, int q);
    // The two sides of a triangle, or the segment between the farthest pair when the points are
    // collinear.
    void makeTriangleHull(int i0, int i1, int i2);

    const hkVector4* m_vertices = nullptr;
    hkInplaceArray<hkHullHalfEdge, 128> m_halfEdges;
};

// dst = src; dst's storage grows to exactly the source count when it is too small.
void copyHalfEdges(hkHullTopology& dst, const hkHullTopology& src);
