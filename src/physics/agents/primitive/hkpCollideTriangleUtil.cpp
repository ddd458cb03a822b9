#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

#include <cmath>

#include "physics/agents/primitive/hkLineSegmentUtil.h"

namespace hkpCollideTriangleUtil {

namespace {
bool isUsable(float x)
{
    return x > 0.0f && std::isfinite(x) && std::isfinite(1.0f / x) && std::isfinite(1.0f / std::sqrt(x));
}
} // namespace

bool isDegenerateTriangle(const hkVector4* v)
{
    // Every vertex in turn as the corner v1 the caches are built from, so that the answer
    // depends on the triangle only, whatever order its vertices come in (a mirrored order
    // computes the same values with the signs of the cross product and nothing else changed).
    // A long thin triangle is valid; only one whose caches would not be finite is not.
    for (int k = 0; k < 3; ++k) {
        const hkVector4& a = v[(k + 2) % 3];
        const hkVector4& b = v[k];
        const hkVector4& c = v[(k + 1) % 3];
        hkVector4 Q, T, n;
        Q.setSub4(a, b);
        T.setSub4(c, b);
        n.setCross(Q, T);
        // A zero-length edge (or a vertex that is not finite), no area, or a determinant D that
        // rounds to zero or below: the caches would not be finite (or not positive).
        const float qq = Q.lengthSquared3(), tt = T.lengthSquared3(), nn = n.lengthSquared3();
        const float qt = Q.dot3(T);
        const float d = qq * tt - qt * qt;
        if (!isUsable(qq) || !isUsable(tt) || !isUsable(nn) || !isUsable(d) || !std::isfinite(qq / d) ||
            !std::isfinite(tt / d) || !std::isfinite(qt / d)) {
            return true;
        }
    }
    return false;
}

int selectBarycentricRotation(const hkVector4* v)
{
    hkVector4 e[3];
    e[0].setSub4(v[2], v[1]); // facing v0
    e[1].setSub4(v[0], v[2]); // facing v1
    e[2].setSub4(v[1], v[0]); // facing v2
    int k = 0;
    float longest = e[0].lengthSquared3();
    for (int i = 1; i < 3; ++i) {
        const float l = e[i].lengthSquared3();
        if (l > longest) {
            longest = l;
            k = i;
        }
    }
    return (k + 2) % 3; // v[(1 + r) mod 3] = v[k]
}

void rotateTriangle(const hkVector4* v, int rotation, hkVector4* out)
{
    const hkVector4 a = v[rotation % 3], b = v[(rotation + 1) % 3], c = v[(rotation + 2) % 3];
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

void initTriangleBarycentricCache(const hkVector4* v, TriangleBarycentricCache& cache)
{
    hkVector4 Q, T;
    Q.setSub4(v[0], v[1]);
    T.setSub4(v[2], v[1]);
    const float qq = Q.lengthSquared3();
    const float tt = T.lengthSquared3();
    const float qt = Q.dot3(T);
    const float invD = 1.0f / (qq * tt - qt * qt);
    hkVector4 n;
    n.setCross(Q, T);
    cache.m_data[0] = qq * invD;
    cache.m_data[1] = tt * invD;
    cache.m_data[2] = qt * invD;
    cache.m_data[3] = 1.0f / std::sqrt(n.lengthSquared3());
}

void initTriangleEdgeCache(const hkVector4* v, TriangleEdgeCache& cache)
{
    hkVector4 e0, e1, e2;
    e0.setSub4(v[2], v[1]);
    e1.setSub4(v[0], v[2]);
    e2.setSub4(v[1], v[0]);
    cache.m_invEdgeLen[0] = 1.0f / std::sqrt(e0.lengthSquared3());
    cache.m_invEdgeLen[1] = 1.0f / std::sqrt(e1.lengthSquared3());
    cache.m_invEdgeLen[2] = 1.0f / std::sqrt(e2.lengthSquared3());
    hkVector4 n;
    n.setCross(e0, e1);
    const float nn = n.lengthSquared3();
    cache.m_invNormalLen = 1.0f / std::sqrt(nn);
    cache.m_normalLen = nn * cache.m_invNormalLen;
}

namespace {
// Edge (or vertex) selection by region code: codes 6, 10, 12 name one edge (k < 0), codes 8,
// 4, 2 a vertex whose two edges are both tried (k = the vertex). Codes 0 and 14 do not reach
// the table (14 is the face; 0 needs weights that are not numbers), nor do odd codes.
constexpr int kRegionTable[16] = {-1, -1, 2, -1, 1, -1, -8, -1, 0, -1, -7, -1, -6, -1, -1, -1};
constexpr int kVertexTable[5] = {2, 0, 1, 2, 0};
} // namespace

int closestPointOnTriangle(const hkVector4& P, const hkVector4* v, const TriangleBarycentricCache& cache,
                           TrianglePointResult& result)
{
    hkVector4 Q, T, R;
    Q.setSub4(v[0], v[1]);
    T.setSub4(v[2], v[1]);
    R.setSub4(v[1], P);
    const float rt = R.dot3(T);
    const float qr = Q.dot3(R);
    const float a = cache.m_data[2] * rt - cache.m_data[1] * qr; // weight of v0
    const float b = cache.m_data[2] * qr - cache.m_data[0] * rt; // weight of v2

    const int code = 8 * int(a + 0.001f > 0.0f) + 4 * int(1.001f - a - b > 0.0f) + 2 * int(b + 0.001f > 0.0f);

    hkVector4 n;
    n.setCross(Q, T);
    n.mul4(cache.m_data[3]);
    n.v[3] = 0.0f;

    if (code == 14) {
        const float h = n.dot3(R);
        if (h > 0.0f) {
            result.m_direction.setNeg4(n);
            result.m_distance = h;
        } else {
            result.m_direction = n;
            result.m_distance = -h;
        }
        result.m_direction.v[3] = 0.0f;
        return HK_TRIANGLE_FACE;
    }

    int k = kRegionTable[code];
    if (code == 0) {
        k = 1; // weights that are not numbers: any vertex region keeps the result defined
    }
    hkVector4 X;
    if (k < 0) {
        hkLineSegmentUtil::closestPointOnSegment(P, v[kVertexTable[k + 10]], v[kVertexTable[k + 8]], X);
    } else {
        hkVector4 X0, X1;
        hkLineSegmentUtil::closestPointOnSegment(P, v[k], v[kVertexTable[k + 2]], X0);
        hkLineSegmentUtil::closestPointOnSegment(P, v[kVertexTable[k]], v[k], X1);
        hkVector4 d0, d1;
        d0.setSub4(P, X0);
        d1.setSub4(P, X1);
        X = d1.lengthSquared3() <= d0.lengthSquared3() ? X1 : X0; // ties go to the second edge
    }
    hkVector4 diff;
    diff.setSub4(P, X);
    const float len2 = diff.lengthSquared3();
    const float len = std::sqrt(len2);
    if (len > 0.0f) {
        result.m_direction.setMul4(1.0f / len, diff);
        result.m_distance = len;
    } else {
        // On the edge or vertex itself: no direction follows from the points; the face normal is
        // a unit direction that separates the point from the triangle's face.
        result.m_direction = n;
        result.m_distance = 0.0f;
    }
    return HK_TRIANGLE_EDGE_OR_VERTEX;
}

void calcTriangleBarycentric(const hkVector4& P, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                             float w[3])
{
    hkVector4 AB, CB, AC;
    AB.setSub4(a, b);
    CB.setSub4(c, b);
    AC.setSub4(a, c);
    const float tAB = AB.lengthSquared3();
    const float hCB = CB.lengthSquared3();
    const float wAC = AC.lengthSquared3();
    const float u = AB.dot3(CB);
    const float det = tAB * hCB - u * u;
    if (det > 0.0f) {
        hkVector4 bp;
        bp.setSub4(b, P);
        const float e = CB.dot3(bp);
        const float m = AB.dot3(bp);
        const float invDet = 1.0f / det;
        w[0] = (u * e - hCB * m) * invDet;
        w[2] = (u * m - tAB * e) * invDet;
        w[1] = 1.0f - w[0] - w[2];
        return;
    }
    // Collinear or coincident vertices: the longest edge.
    if ((hCB > tAB && hCB <= wAC) || (hCB <= tAB && tAB <= wAC)) {
        if (wAC > 0.0f) {
            hkVector4 cp;
            cp.setSub4(P, c);
            w[0] = cp.dot3(AC) / wAC;
            w[2] = 1.0f - w[0];
        } else {
            w[0] = 0.0f;
            w[2] = 0.0f;
        }
        w[1] = 0.0f;
    } else if (hCB > tAB) {
        hkVector4 bp;
        bp.setSub4(P, b);
        w[0] = 0.0f;
        w[2] = bp.dot3(CB) / hCB;
        w[1] = 1.0f - w[2];
    } else {
        hkVector4 bp;
        bp.setSub4(P, b);
        w[0] = bp.dot3(AB) / tAB;
        w[1] = 1.0f - w[0];
        w[2] = 0.0f;
    }
}

} // namespace hkpCollideTriangleUtil
