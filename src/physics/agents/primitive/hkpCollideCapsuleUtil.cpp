/*
 * Computes contact points for capsule pairs and capsule-triangle pairs, treating each capsule as
 * an axis segment with a radius. The closest points of bare segments or faces are found first,
 * then setPoint, edgePoint or facePoint shift the result to the second shape's grown surface and
 * put the gap in the normal's w. That w also serves as input: it holds the distance a new
 * candidate must beat, so slots need a value there before a search starts. The triangle routine
 * classifies both axis ends against the three edges and the plane, then picks one of four paths:
 * piercing, per-end points, edges as capsules, or nearest edge.
 */
#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"

#include <cmath>

#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/base/math/hkMathSse.h"

namespace hkpCollideCapsuleUtil {

namespace {
// Mostly compared with squared lengths, so two axes closer than about 3.5e-4 count as touching and
// get a substitute normal.
constexpr float kEps = 1.1920929e-07f;
constexpr float kEdgeEps = 1.4210855e-14f;

// The pair routine works on packed lanes: each operation is the scalar one of every lane (sums
// of products in the same order), so the points are the same to the bit, and vectors written
// whole are read back whole.
using hkMathSse::dot3;
using hkMathSse::load;
using hkMathSse::store;
inline __m128 addMul(__m128 a, __m128 b, float s) { return _mm_add_ps(a, _mm_mul_ps(b, _mm_set1_ps(s))); }
inline __m128 neg(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }

// Stepping back from onA by dist reaches the point on B's axis, and radiusB forward again reaches
// B's surface. With dist 3, radiusB 1 and rSum 2 the position lies 2 from onA towards B and w is
// 1.
void setPoint(hkContactPoint& p, const hkVector4& onA, const hkVector4& normal, float radiusB, float dist,
              float rSum)
{
    p.m_position.setAddMul4(onA, normal, radiusB - dist);
    p.m_separatingNormal = normal;
    p.m_separatingNormal.v[3] = dist - rSum;
}

void setPoint(hkContactPoint& p, __m128 onA, __m128 normal, float radiusB, float dist, float rSum)
{
    store(p.m_position, addMul(onA, normal, radiusB - dist));
    store(p.m_separatingNormal, hkMathSse::withW(normal, dist - rSum));
}

// One end pair of nearly parallel segments: A0 (direction dA, |dA|^2 = a) and B0 (dB, b). The
// nearer end projected onto the other segment, when that projection stays on it.
void endPairPoint(__m128 A0, __m128 dA, float a, __m128 B0, __m128 dB, float b, float radiusB, float rSum,
                  __m128 fallbackNormal, hkContactPoint& slot)
{
    // pa / a and pb / b are the fractions at which each start projects onto the other segment.
    // They are divided out only where pa or pb is positive and at most a or b, which also keeps
    // zero-length segments away from the division.
    const float pa = dot3(_mm_sub_ps(B0, A0), dA);
    const float pb = dot3(_mm_sub_ps(A0, B0), dB);
    __m128 onA, onB;
    // A0 projects at or before the start of B, so B0 is the end to keep. It is projected onto A,
    // or paired with A0 when it falls before A's start too.
    if (pb <= 0.0f) {
        if (pa > a) {
            return;
        }
        onB = B0;
        onA = pa > 0.0f ? addMul(A0, dA, pa / a) : A0;
    } else {
        if (pb > b || pa > a) {
            return;
        }
        // Both starts project forward onto the other segment. pa * pa / a and pb * pb / b are the
        // squared distances slid along each axis, and the shorter slide is taken.
        if (pa > 0.0f && pa * pa / a < pb * pb / b) {
            onA = addMul(A0, dA, pa / a);
            onB = B0;
        } else {
            onA = A0;
            onB = addMul(B0, dB, pb / b);
        }
    }
    const __m128 diff = _mm_sub_ps(onA, onB);
    const float len2 = dot3(diff, diff);
    // The slot's w is the largest surface gap still wanted; adding rSum turns it into an axis
    // distance that can be compared with len2. A slot filled earlier is therefore replaced only by
    // a nearer pair.
    const float reach = slot.m_separatingNormal.v[3] + rSum;
    if (!(len2 < reach * reach)) {
        return;
    }
    const float len = std::sqrt(len2);
    const __m128 normal = len2 <= kEps ? fallbackNormal : _mm_mul_ps(_mm_set1_ps(1.0f / len), diff);
    setPoint(slot, onA, normal, radiusB, len, rSum);
}
} // namespace

void calcPerpendicular(const hkVector4& d, hkVector4& out)
{
    const float ax = std::fabs(d.v[0]);
    const float ay = std::fabs(d.v[1]);
    const float az = std::fabs(d.v[2]);
    // i is the larger of x and y, and j ends up as the other component that is not the smallest,
    // so the smallest one is dropped. For d = (1, 2, 3), i = 1 and j = 2 give (0, 3, -2), whose
    // dot product with d is 6 - 6 = 0. Dropping the smallest keeps the length well away from zero.
    int i = ax <= ay ? 1 : 0;
    int j = 2;
    if (az < (ax < ay ? ax : ay)) {
        j = ay < ax ? 1 : 0;
    }
    out.setZero4();
    out.v[i] = d.v[j];
    out.v[j] = -d.v[i];
    if (out.lengthSquared3() > 0.0f) {
        out.normalize3();
    } else {
        out.set(1.0f, 0.0f, 0.0f, 0.0f); // a zero-length axis: any unit direction separates
    }
}

void capsuleCapsuleClosestPoints(const hkVector4* segA, float radiusA, const hkVector4* segB, float radiusB,
                                 hkContactPoint* points)
{
    __m128 A0 = load(segA[0]);
    __m128 A1 = load(segA[1]);
    const __m128 B0 = load(segB[0]);
    const __m128 B1 = load(segB[1]);
    __m128 dA = _mm_sub_ps(A1, A0);
    const __m128 dB = _mm_sub_ps(B1, B0);
    float c = dot3(dA, dB);
    // endPairPoint pairs start with start and end with end, which needs c >= 0. Only A is turned
    // round, so from here the P flags and s refer to the turned segment, not to the caller's
    // order.
    if (c < 0.0f) {
        // Both segments run the same way from here on.
        const __m128 t = A0;
        A0 = A1;
        A1 = t;
        dA = neg(dA);
        c = -c;
    }
    const __m128 w = _mm_sub_ps(B0, A0);
    const float a = dot3(dA, dA);
    const float b = dot3(dB, dB);
    // Equals a * b times the squared sine of the angle between the axes, so it falls to zero for
    // parallel or zero-length segments.
    const float det = std::fabs(a * b - c * c);
    const float dAw = dot3(dA, w);
    const float dBw = dot3(dB, w);
    const float sNum = b * dAw - c * dBw;

    float s;
    int flags;
    // s is first solved as if B were an infinite line. Parallel axes with sNum = det = 0 land here
    // and start from s = 1; the later steps on t and s then correct that choice.
    if (sNum >= det) {
        s = 1.0f;
        flags = hkLineSegmentUtil::FLAG_P_END;
    } else if (sNum <= 0.0f) {
        s = 0.0f;
        flags = hkLineSegmentUtil::FLAG_P_START;
    } else if (det <= (std::fabs(a * b) + c * c) * 9.536743e-07f) {
        s = 1.0f;
        flags = hkLineSegmentUtil::FLAG_P_END;
    } else {
        s = sNum / det;
        flags = 0;
    }
    // Best t for the chosen s. The division by b is reached only when 0 < tNum < b, so b cannot be
    // zero there. Clamping t replaces the P flag, because s is about to be solved again.
    const float tNum = s * c - dBw;
    float t;
    bool clamped = true;
    if (tNum >= b) {
        t = 1.0f;
        flags = hkLineSegmentUtil::FLAG_Q_END;
    } else if (tNum <= 0.0f) {
        t = 0.0f;
        flags = hkLineSegmentUtil::FLAG_Q_START;
    } else {
        t = tNum / b;
        clamped = false;
    }
    // With t fixed at an end of B, s must be projected again. Take A from (0,0,0) to (4,0,0) and B
    // from (1,1,0) to (3,1,0): s starts at 1, tNum = 6 exceeds b = 4, so t = 1; then s2 = 12 with
    // a = 16 gives s = 0.75, the point (3,0,0) facing (3,1,0).
    if (clamped) {
        const float s2 = t * c + dAw;
        if (s2 <= 0.0f) {
            s = 0.0f;
            flags |= hkLineSegmentUtil::FLAG_P_START;
        } else if (s2 >= a) {
            s = 1.0f;
            flags |= hkLineSegmentUtil::FLAG_P_END;
        } else {
            s = s2 / a;
        }
    }

    const __m128 pA = addMul(A0, dA, s);
    const __m128 pB = addMul(B0, dB, t);
    const __m128 diff = _mm_sub_ps(pA, pB);
    const float rSum = radiusA + radiusB;
    float reach = points[0].m_separatingNormal.v[3] + rSum;
    // The floor keeps reach * reach above zero, so coincident axes go on to the contact code and
    // the early exit never divides by a zero length.
    if (reach < kEps) {
        reach = kEps;
    }
    const float len2 = dot3(diff, diff);
    // Out of range: the position and the two other slots stay as they were. The w written here is
    // what capsuleTriangleClosestPoints compares when it tries several edges.
    if (len2 >= reach * reach) {
        const float len = std::sqrt(len2);
        store(points[0].m_separatingNormal, hkMathSse::withW(_mm_mul_ps(_mm_set1_ps(1.0f / len), diff), len - rSum));
        return;
    }

    __m128 normal;
    float len;
    if (len2 >= kEps) {
        len = std::sqrt(len2);
        normal = _mm_mul_ps(_mm_set1_ps(1.0f / len), diff);
    } else {
        // Crossing axes: no direction follows from the points.
        len = 0.0f;
        hkVector4 axis, perpendicular;
        store(axis, dA);
        calcPerpendicular(axis, perpendicular);
        normal = load(perpendicular);
    }
    setPoint(points[0], pA, normal, radiusB, len, rSum);

    // The limit is a squared sine of 0.2, an angle of about 27 degrees. Zero-length segments have
    // det = 0 and go on to the end pairs.
    if (det > 0.2f * a * b) {
        return; // not nearly parallel: one point holds the pair
    }
    const __m128 fallback = load(points[0].m_separatingNormal);
    // A closest point already at a start makes the start pair redundant, and the same holds for
    // the ends below. In the example at the second solve for s only the Q end is flagged, so the
    // start pair adds (1,0,0) facing (1,1,0).
    if (!(flags & (hkLineSegmentUtil::FLAG_P_START | hkLineSegmentUtil::FLAG_Q_START))) {
        endPairPoint(A0, dA, a, B0, dB, b, radiusB, rSum, fallback, points[1]);
    }
    if (!(flags & (hkLineSegmentUtil::FLAG_P_END | hkLineSegmentUtil::FLAG_Q_END))) {
        // Starting from the far ends with both directions negated lets the same routine handle the
        // end pair.
        endPairPoint(A1, neg(dA), a, B1, neg(dB), b, radiusB, rSum, fallback, points[2]);
    }
}

int capsuleCapsuleClosestPoint(const hkVector4* segA, float radiusA, const hkVector4* segB, float radiusB,
                               float tolerance, hkContactPoint& point)
{
    hkVector4 dA, dB;
    dA.setSub4(segA[1], segA[0]);
    dB.setSub4(segB[1], segB[0]);
    hkVector4 out[3];
    // As used below, out[0] is the point on A, out[1] the difference from B's point to A's, and
    // out[2].v[0] the squared distance.
    const int flags = hkLineSegmentUtil::closestPointsBetweenSegments(segA[0], dA, segB[0], dB, out);
    const float len2 = out[2].v[0];
    const float rSum = radiusA + radiusB;
    const float bound = rSum + tolerance;
    if (len2 > bound * bound) {
        return 1;
    }
    const float len = std::sqrt(len2);
    hkVector4 n;
    bool have = false;
    // The cross product still gives a direction when the axes nearly touch and the difference of
    // the points is too short to be reliable. Its sign is arbitrary, hence the check against
    // out[1].
    if (flags == 0) {
        // Both points interior: the common perpendicular of the axes, turned towards A.
        n.setCross(dA, dB);
        if (n.lengthSquared3() > kEps) {
            if (n.dot3(out[1]) < 0.0f) {
                n.set(-n.v[0], -n.v[1], -n.v[2], -0.0f);
            }
            have = true;
        }
    }
    if (!have) {
        // An end point, or axes too short for their cross product to give a direction: the
        // difference of the points while it has a length.
        if (len2 > 0.0f) {
            n = out[1];
        } else {
            calcPerpendicular(dA, n);
        }
    }
    n.normalize3();
    setPoint(point, out[0], n, radiusB, len, rSum);
    return 0;
}

namespace {
// Edge k lies opposite vertex k: edge 0 runs V[1] to V[2], edge 1 V[2] to V[0], edge 2 V[0] to
// V[1]. The masks and the cache's edge lengths use the same numbering.
struct TriangleFrame {
    hkVector4 start[3]; // edge k runs from start[k] along dir[k]
    hkVector4 dir[3];
    hkVector4 normal;   // unit
    hkVector4 edgeNormal[3]; // in plane, outward
};

// The axis (P0, d) against edge k: a candidate for slot.
void edgePoint(const TriangleFrame& f, int k, const hkVector4& P0, const hkVector4& d, float triangleRadius,
               float rSum, int skipFlag, hkContactPoint& slot)
{
    hkVector4 out[3];
    const int flags = hkLineSegmentUtil::closestPointsBetweenSegments(P0, d, f.start[k], f.dir[k], out);
    // Lets the caller refuse a result at one end of the axis, so that each end's slot gets only
    // points that belong to it.
    if (flags & skipFlag) {
        return;
    }
    const float len2 = out[2].v[0];
    const float reach = rSum + slot.m_separatingNormal.v[3];
    if (!(len2 < reach * reach)) {
        return;
    }
    hkVector4 cross;
    cross.setCross(d, f.dir[k]);
    hkVector4 normal;
    // The cross product is preferred for interior points, then the difference of the points, then
    // the cross product for touching ends. The edge's outward normal remains for touching parallel
    // lines, where neither has a length.
    if (flags == 0 && cross.lengthSquared3() > kEdgeEps) {
        normal = cross;
    } else if (len2 > kEdgeEps) {
        normal = out[1];
    } else if (cross.lengthSquared3() > kEdgeEps) {
        normal = cross;
    } else {
        normal = f.edgeNormal[k];
    }
    normal.normalize3();
    normal.v[3] = 0.0f;
    // A cross product may point either way. Turning it until dist is not negative makes the normal
    // run from the triangle to the capsule.
    float dist = normal.dot3(out[1]);
    if (dist < 0.0f) {
        normal.setNeg4(normal);
        dist = -dist;
    }
    slot.m_position.setAddMul4(out[0], normal, triangleRadius - dist);
    slot.m_separatingNormal = normal;
    slot.m_separatingNormal.v[3] = dist - rSum;
}

void facePoint(const hkVector4& P, float h, const hkVector4& n, float triangleRadius, float rSum, hkContactPoint& slot)
{
    if (h >= 0.0f) {
        slot.m_position.setAddMul4(P, n, triangleRadius - h);
        slot.m_separatingNormal = n;
        slot.m_separatingNormal.v[3] = h - rSum;
    } else {
        slot.m_position.setAddMul4(P, n, -triangleRadius - h);
        slot.m_separatingNormal.setNeg4(n);
        slot.m_separatingNormal.v[3] = -h - rSum;
    }
}
} // namespace

void capsuleTriangleClosestPoints(const hkVector4* capsule, float capsuleRadius, const hkVector4* V,
                                  float triangleRadius, const hkpCollideTriangleUtil::TriangleEdgeCache& cache,
                                  float tolerance, int edgeMode, hkContactPoint* points)
{
    TriangleFrame f;
    f.start[0] = V[1];
    f.start[1] = V[2];
    f.start[2] = V[0];
    f.dir[0].setSub4(V[2], V[1]);
    f.dir[1].setSub4(V[0], V[2]);
    f.dir[2].setSub4(V[1], V[0]);
    f.normal.setCross(f.dir[0], f.dir[1]);
    f.normal.mul4(cache.m_invNormalLen);
    f.normal.v[3] = 0.0f;
    for (int k = 0; k < 3; ++k) {
        hkVector4 e;
        e.setMul4(cache.m_invEdgeLen[k], f.dir[k]);
        f.edgeNormal[k].setCross(e, f.normal);
    }

    const hkVector4* P = capsule;
    float dk[2][3];
    float h[2];
    for (int i = 0; i < 2; ++i) {
        hkVector4 r;
        r.setSub4(P[i], V[0]);
        // Edges 1 and 2 pass through V[0], so the dot product alone is their signed distance. Edge
        // 0 does not, and the height of V[0] over it is subtracted: for legs 3 and 4 the cross
        // length is 12 and the edge 5, so V[0] itself gets -2.4.
        dk[i][0] = r.dot3(f.edgeNormal[0]) - cache.m_invEdgeLen[0] * cache.m_normalLen;
        dk[i][1] = r.dot3(f.edgeNormal[1]);
        dk[i][2] = r.dot3(f.edgeNormal[2]);
        h[i] = r.dot3(f.normal);
    }

    const float rSum = capsuleRadius + triangleRadius;
    const float reach = rSum + tolerance;
    for (int k = 0; k < 3; ++k) {
        points[k].m_separatingNormal.v[3] = hkMath::HK_REAL_MAX;
    }

    int outside[2], inside[2];
    for (int i = 0; i < 2; ++i) {
        // Bits 8, 4 and 2 stand for edges 0, 1 and 2, and bit 1 for the plane. In the inside mask
        // bit 1 means below the plane. Distances vary linearly along the axis, so a bit set for
        // both ends holds for the whole axis.
        outside[i] = 8 * int(dk[i][0] > reach) + 4 * int(dk[i][1] > reach) + 2 * int(dk[i][2] > reach) +
                     int(h[i] > reach);
        inside[i] = 8 * int(dk[i][0] < 0.0f) + 4 * int(dk[i][1] < 0.0f) + 2 * int(dk[i][2] < 0.0f) + int(h[i] < 0.0f);
    }
    if ((outside[0] & outside[1]) != 0 || (h[0] < -reach && h[1] < -reach)) {
        return;
    }
    static const int kEdgeBit[3] = {8, 4, 2};

    // The axis crosses the plane: when inside all three edges, the escape of least depth.
    if ((inside[0] ^ inside[1]) & 1) {
        // One h is negative and the other is not, so the divisor cannot be zero. h = 1 and -3 give
        // t = 0.25, and the edge distances are blended at that same fraction.
        const float t = h[0] / (h[0] - h[1]);
        bool pierces = true;
        for (int k = 0; k < 3; ++k) {
            pierces = pierces && ((1.0f - t) * dk[0][k] + t * dk[1][k] < 0.0f);
        }
        if (pierces) {
            hkContactPoint& p = points[1];
            // The search now runs the other way: all candidates are negative and the largest, the
            // shallowest escape, wins. A piercing axis fills only points[1]; the two other slots
            // keep HK_REAL_MAX.
            p.m_separatingNormal.v[3] = -hkMath::HK_REAL_MAX;
            for (int i = 0; i < 2; ++i) {
                if ((inside[i] & 14) != 14) {
                    continue;
                }
                const float depth = -std::fabs(h[i]) - rSum;
                if (depth > p.m_separatingNormal.v[3]) {
                    // The end is pushed back through the plane, so the normal is opposite to the
                    // one facePoint would choose. With h = 0.2 and -1 and rSum = 0.3 the depths
                    // are -0.5 and -1.3, and the first end wins.
                    if (h[i] >= 0.0f) {
                        p.m_position.setAddMul4(P[i], f.normal, -triangleRadius - h[i]);
                        p.m_separatingNormal.setNeg4(f.normal);
                    } else {
                        p.m_position.setAddMul4(P[i], f.normal, triangleRadius - h[i]);
                        p.m_separatingNormal = f.normal;
                    }
                    p.m_separatingNormal.v[3] = depth;
                }
            }
            const float Dh = h[1] - h[0];
            hkVector4 axis;
            axis.setSub4(P[1], P[0]);
            for (int k = 0; k < 3; ++k) {
                const float Dk = dk[1][k] - dk[0][k];
                // Seen along edge k, the axis is a line in (edge distance, height) with the edge
                // at the origin. q is the squared distance from the origin to that line and u the
                // nearest place on the axis. From (-1, 1) to (-1, -1) this gives q = 1 and u =
                // 0.5. Dh is not zero here, so denom is positive.
                const float denom = Dk * Dk + Dh * Dh;
                const float c = h[0] * Dk - dk[0][k] * Dh;
                const float q = c * c / denom;
                const float u = -(dk[0][k] * Dk + Dh * h[0]) / denom;
                const float lim = p.m_separatingNormal.v[3] + rSum;
                if (q < lim * lim && u > -0.0001f && u < 1.0001f) {
                    hkVector4 normal;
                    // Perpendicular to both the axis and the edge. The factor of the edge normal
                    // is positive, so the capsule is always pushed outward over the edge.
                    normal.setMul4(std::fabs(Dh), f.edgeNormal[k]);
                    normal.addMul4(Dh > 0.0f ? -Dk : Dk, f.normal);
                    normal.normalize3();
                    normal.v[3] = 0.0f;
                    hkVector4 Q;
                    Q.setAddMul4(P[0], axis, u);
                    const float sq = std::sqrt(q);
                    p.m_position.setAddMul4(Q, normal, triangleRadius + sq);
                    p.m_separatingNormal = normal;
                    p.m_separatingNormal.v[3] = -sq - rSum;
                }
            }
            if (p.m_separatingNormal.v[3] == -hkMath::HK_REAL_MAX) {
                // No candidate survived rounding: leave through the face from the shallower end.
                const int i = std::fabs(h[0]) <= std::fabs(h[1]) ? 0 : 1;
                if (h[i] >= 0.0f) {
                    p.m_position.setAddMul4(P[i], f.normal, -triangleRadius - h[i]);
                    p.m_separatingNormal.setNeg4(f.normal);
                } else {
                    p.m_position.setAddMul4(P[i], f.normal, triangleRadius - h[i]);
                    p.m_separatingNormal = f.normal;
                }
                p.m_separatingNormal.v[3] = -std::fabs(h[i]) - rSum;
            }
            return;
        }
    }

    hkVector4 d;
    d.setSub4(P[1], P[0]);

    if (((inside[0] | inside[1]) & 14) == 14) {
        // Every edge has an end point inside it: one point per end point.
        for (int i = 0; i < 2; ++i) {
            if ((inside[i] & 14) == 14) {
                facePoint(P[i], h[i], f.normal, triangleRadius, rSum, points[i]);
                continue;
            }
            // A result at the other end of the axis is left to that end's own slot.
            const int skip = i == 0 ? hkLineSegmentUtil::FLAG_P_END : hkLineSegmentUtil::FLAG_P_START;
            for (int k = 0; k < 3; ++k) {
                if (!(inside[i] & kEdgeBit[k])) {
                    edgePoint(f, k, P[0], d, triangleRadius, rSum, skip, points[i]);
                }
            }
        }
        return;
    }

    if (edgeMode) {
        // Each edge both end points lie outside of, as a capsule of the triangle's radius.
        for (int k = 0; k < 3; ++k) {
            // capsuleCapsuleClosestPoints reads its limits from these w values, so tolerance
            // replaces HK_REAL_MAX, and a slot that receives nothing ends with w = tolerance.
            points[k].m_separatingNormal.v[3] = tolerance;
        }
        // Each call may overwrite points[0] even when the edge is out of range, so the best result
        // so far is kept aside and put back. points[1] and points[2] need no copy, since
        // endPairPoint replaces them only with something nearer.
        hkContactPoint kept = points[0];
        for (int k = 0; k < 3; ++k) {
            if ((inside[0] | inside[1]) & kEdgeBit[k]) {
                continue;
            }
            hkVector4 edge[2];
            edge[0] = f.start[k];
            edge[1].setAdd4(f.start[k], f.dir[k]);
            capsuleCapsuleClosestPoints(P, capsuleRadius, edge, triangleRadius, points);
            if (points[0].m_separatingNormal.v[3] < kept.m_separatingNormal.v[3]) {
                kept = points[0];
            } else {
                points[0] = kept;
            }
        }
        return;
    }

    for (int k = 0; k < 3; ++k) {
        // An axis wholly on the inner side of an edge cannot have its nearest triangle point in
        // that edge's interior. The remaining edges compete for points[0].
        if ((inside[0] & inside[1]) & kEdgeBit[k]) {
            continue;
        }
        edgePoint(f, k, P[0], d, triangleRadius, rSum, 0, points[0]);
    }
}

} // namespace hkpCollideCapsuleUtil
