/*
 * Builds the hulls of one, two or three points as half-edge records and copies such records
 * between topologies. Each builder replaces the whole edge list.
 */
#include "physics/collide/util/hkHullTopology.h"

#include "physics/base/math/hkMath.h"

// m_vertices is left alone, so dst keeps its own point array; validateHull relies on this to read
// the same edges over normalised vertices.
void copyHalfEdges(hkHullTopology& dst, const hkHullTopology& src)
{
    const int n = src.m_halfEdges.getSize();
    if (dst.m_halfEdges.getCapacity() < n) {
        if (dst.m_halfEdges.reserveExactly(n) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    dst.m_halfEdges.setSize(n);
    for (int i = 0; i < n; ++i) {
        dst.m_halfEdges[i] = src.m_halfEdges[i];
    }
}

void hkHullTopology::makePointHull(int p)
{
    m_halfEdges.clear();
    m_halfEdges.pushBack({uint16_t(p), 0, 0, 0});
}

void hkHullTopology::makeSegmentHull(int p, int q)
{
    m_halfEdges.clear();
    m_halfEdges.pushBack({uint16_t(p), 1, 1, 0});
    m_halfEdges.pushBack({uint16_t(q), 0, 0, 0});
}

void hkHullTopology::makeTriangleHull(int i0, int i1, int i2)
{
    const hkVector4& p0 = m_vertices[i0];
    const hkVector4& p1 = m_vertices[i1];
    const hkVector4& p2 = m_vertices[i2];
    hkVector4 d1, d2, d3;
    d1.setSub4(p1, p0);
    d2.setSub4(p2, p1);
    d3.setSub4(p0, p2);
    const float A = d1.lengthSquared4();
    const float D = d2.lengthSquared4();
    const float E = d3.lengthSquared4();
    hkVector4 u1(0, 0, 0, 0), u2(0, 0, 0, 0);
    const float l1 = d1.lengthSquared3();
    const float l2 = d2.lengthSquared3();
    // A zero-length edge keeps a zero direction, avoiding a division by zero.
    if (l1 > 0.0f) {
        u1.setMul4(1.0f / hkMath::sqrt(l1), d1);
    }
    if (l2 > 0.0f) {
        u2.setMul4(1.0f / hkMath::sqrt(l2), d2);
    }
    hkVector4 du;
    du.setSub4(u2, u1);
    if (du.lengthSquared3() < 1e-6f) {
        float m = E >= D ? E : D;
        m = A > m ? A : m;
        m_halfEdges.clear();
        // Exact comparison works because m is a copy of A, D or E: squared lengths 1, 4 and 9 pick
        // i2-i0.
        if (m == A) {
            makeSegmentHull(i0, i1);
        } else if (m == D) {
            makeSegmentHull(i1, i2);
        } else {
            makeSegmentHull(i2, i0);
        }
        return;
    }
    m_halfEdges.clear();
    // Half-edges 0, 2, 4 run i0, i1, i2; 1, 5, 3 form the reverse side, with twins 0-1, 2-3 and
    // 4-5.
    m_halfEdges.pushBack({uint16_t(i0), 1, 2, 0});
    m_halfEdges.pushBack({uint16_t(i1), 0, 5, 0});
    m_halfEdges.pushBack({uint16_t(i1), 3, 4, 0});
    m_halfEdges.pushBack({uint16_t(i2), 2, 1, 0});
    m_halfEdges.pushBack({uint16_t(i2), 5, 0, 0});
    m_halfEdges.pushBack({uint16_t(i0), 4, 3, 0});
}
