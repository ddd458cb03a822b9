#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

using namespace hkpCollideCapsuleUtil;
using hkpCollideTriangleUtil::TriangleEdgeCache;

namespace {
void preset(hkContactPoint* p, float w)
{
    for (int i = 0; i < 3; ++i) {
        p[i].m_position.set(99, 99, 99, 0);
        p[i].m_separatingNormal.set(0, 0, 0, w);
    }
}
bool onSphereOfSegment(const hkVector4& p, const hkVector4* seg, float r)
{
    hkVector4 d, rel;
    d.setSub4(seg[1], seg[0]);
    rel.setSub4(p, seg[0]);
    float t = rel.dot3(d) / d.lengthSquared3();
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    hkVector4 c;
    c.setAddMul4(seg[0], d, t);
    hkVector4 e;
    e.setSub4(p, c);
    return std::fabs(e.length3() - r) < 1e-5f;
}
} // namespace

TEST(CapsuleCapsule, NearlyParallelSideBySideGivesThreePointsOnB)
{
    // B passes under A at about 6 degrees: the closest pair is interior, the start and end pairs
    // project B's start onto A and A's end onto B.
    const hkVector4 a[2] = {{0, 0, 1}, {4, 0, 1}};
    const hkVector4 b[2] = {{0.5f, -0.2f, 0}, {4.5f, 0.2f, 0}};
    hkContactPoint pts[3];
    preset(pts, 0.5f);
    capsuleCapsuleClosestPoints(a, 0.3f, b, 0.4f, pts);
    const hkVector4 onA[3] = {{2.5f, 0, 1}, {0.5f, 0, 1}, {4, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pts[i].m_separatingNormal.isNormalized3());
        // A's surface point lies the distance further along the normal from B's
        hkVector4 pa;
        pa.setAddMul4(pts[i].m_position, pts[i].m_separatingNormal, pts[i].getDistance() + 0.3f);
        EXPECT_NEAR(pa.v[0], onA[i].v[0], 1e-5f);
        EXPECT_NEAR(pa.v[1], onA[i].v[1], 1e-5f);
        EXPECT_NEAR(pa.v[2], onA[i].v[2], 1e-5f);
    }
    // the closest pair's point lies on B's grown surface; an end pair's is B's end point moved
    // by B's radius along the pair's direction
    EXPECT_TRUE(onSphereOfSegment(pts[0].m_position, b, 0.4f));
    EXPECT_NEAR(pts[0].getDistance(), 1 - 0.7f, 1e-6f);
    EXPECT_NEAR(pts[1].getDistance(), std::sqrt(1.04f) - 0.7f, 1e-6f);

    // exactly parallel: the closest pair is taken at A's end, so the end pair is not repeated
    const hkVector4 c[2] = {{1, 0, 0}, {5, 0, 0}};
    preset(pts, 0.5f);
    capsuleCapsuleClosestPoints(a, 0.3f, c, 0.4f, pts);
    EXPECT_NEAR(pts[0].m_position.v[0], 4, 1e-6f);
    EXPECT_NEAR(pts[1].m_position.v[0], 1, 1e-6f);
    EXPECT_EQ(pts[2].getDistance(), 0.5f);
}

TEST(CapsuleCapsule, EndPairsAreAddedOnlyWhileTheAxesAreWithinTheParallelBound)
{
    // B crosses under the middle of A at an angle whose squared sine lies just below or just
    // above 0.2 (the bound det <= 0.2 |dA|^2 |dB|^2): only below it do the end pairs join the
    // closest pair.
    const hkVector4 a[2] = {{0, 0, 1}, {4, 0, 1}};
    for (const float sine2 : {0.05f, 0.19f, 0.21f, 0.5f}) {
        SCOPED_TRACE(sine2);
        const float sn = std::sqrt(sine2), cs = std::sqrt(1.0f - sine2);
        const hkVector4 b[2] = {{2 - 2 * cs, -2 * sn, 0}, {2 + 2 * cs, 2 * sn, 0}};
        hkContactPoint pts[3];
        preset(pts, 5.0f);
        capsuleCapsuleClosestPoints(a, 0.3f, b, 0.4f, pts);
        EXPECT_NEAR(pts[0].getDistance(), 1 - 0.7f, 1e-5f);
        const bool parallel = sine2 < 0.2f;
        EXPECT_EQ(pts[1].getDistance() != 5.0f, parallel);
        EXPECT_EQ(pts[2].getDistance() != 5.0f, parallel);
    }
}

TEST(CapsuleCapsule, CrossingAndFarCapsules)
{
    const hkVector4 a[2] = {{-1, 0, 1}, {1, 0, 1}};
    const hkVector4 b[2] = {{0, -1, 0}, {0, 1, 0}};
    hkContactPoint pts[3];
    preset(pts, 0.5f);
    capsuleCapsuleClosestPoints(a, 0.3f, b, 0.4f, pts);
    EXPECT_NEAR(pts[0].getDistance(), 0.3f, 1e-6f);
    EXPECT_EQ(pts[1].getDistance(), 0.5f); // untouched
    EXPECT_EQ(pts[2].getDistance(), 0.5f);

    // crossing axes: perpendicular to A's direction, distance -(rA + rB)
    const hkVector4 a0[2] = {{-1, 0, 0}, {1, 0, 0}};
    preset(pts, 0.5f);
    capsuleCapsuleClosestPoints(a0, 0.3f, b, 0.4f, pts);
    EXPECT_FLOAT_EQ(pts[0].getDistance(), -0.7f);
    EXPECT_FLOAT_EQ(pts[0].m_separatingNormal.v[0], 0);
    EXPECT_FLOAT_EQ(std::fabs(pts[0].m_separatingNormal.v[2]), 1);

    // out of range: point 0 gets its normal and distance only
    preset(pts, 0.1f);
    capsuleCapsuleClosestPoints(a, 0.3f, b, 0.4f, pts);
    EXPECT_NEAR(pts[0].getDistance(), 0.3f, 1e-6f);
    EXPECT_EQ(pts[0].m_position.v[0], 99.0f);

    hkContactPoint p;
    p.m_separatingNormal.set(0, 0, 0, 77);
    EXPECT_EQ(capsuleCapsuleClosestPoint(a, 0.3f, b, 0.4f, 0.29f, p), 1);
    EXPECT_EQ(p.getDistance(), 77.0f);
    EXPECT_EQ(capsuleCapsuleClosestPoint(a, 0.3f, b, 0.4f, 0.31f, p), 0);
    EXPECT_NEAR(p.getDistance(), 0.3f, 1e-6f);
    EXPECT_NEAR(p.m_separatingNormal.v[2], 1, 1e-6f);
    EXPECT_NEAR(p.m_position.v[2], 0.4f, 1e-6f);
}

TEST(CapsuleCapsule, ShortAxesStillTakeTheDirectionOfTheGap)
{
    // Interior closest points whose axes are too short for their cross product to pass the
    // length test: the normal is the direction between the points, not an arbitrary
    // perpendicular of A's axis.
    const hkVector4 a[2] = {{-0.01f, 0, 1}, {0.01f, 0.002f, 1}};
    const hkVector4 b[2] = {{0, -0.01f, 0}, {0.0005f, 0.01f, 0}};
    hkContactPoint p;
    ASSERT_EQ(capsuleCapsuleClosestPoint(a, 0.1f, b, 0.1f, 5.0f, p), 0);
    EXPECT_NEAR(p.m_separatingNormal.v[2], 1, 1e-3f);
    EXPECT_NEAR(p.getDistance(), 0.8f, 1e-3f);
}

namespace {
struct Triangle {
    hkVector4 v[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    TriangleEdgeCache cache;
    Triangle() { hkpCollideTriangleUtil::initTriangleEdgeCache(v, cache); }
};
} // namespace

TEST(CapsuleTriangle, LyingFlatGivesAFacePointPerEndPoint)
{
    Triangle t;
    const hkVector4 cap[2] = {{0.5f, 1, 0.5f}, {2, 1, 0.5f}};
    hkContactPoint pts[3];
    capsuleTriangleClosestPoints(cap, 0.25f, t.v, 0.1f, t.cache, 0.5f, 1, pts);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(pts[i].getDistance(), 0.5f - 0.35f, 1e-6f);
        EXPECT_NEAR(pts[i].m_separatingNormal.v[2], 1, 1e-6f);
        EXPECT_NEAR(pts[i].m_position.v[2], 0.1f, 1e-6f);
        EXPECT_NEAR(pts[i].m_position.v[0], cap[i].v[0], 1e-6f);
    }
    EXPECT_EQ(pts[2].getDistance(), hkMath::HK_REAL_MAX);
}

TEST(CapsuleTriangle, APiercingCapsuleYieldsOnlyPointOne)
{
    Triangle t;
    const hkVector4 cap[2] = {{1, 1, 0.2f}, {1.2f, 1.1f, -3}};
    hkContactPoint pts[3];
    capsuleTriangleClosestPoints(cap, 0.25f, t.v, 0.1f, t.cache, 0.5f, 1, pts);
    EXPECT_EQ(hkMath::floatBits(pts[0].getDistance()), 0x7f7fffeeu);
    EXPECT_EQ(hkMath::floatBits(pts[2].getDistance()), 0x7f7fffeeu);
    // the shallow end escapes through the face: depth 0.2 + radii, normal down
    EXPECT_NEAR(pts[1].getDistance(), -0.2f - 0.35f, 1e-5f);
    EXPECT_NEAR(pts[1].m_separatingNormal.v[2], -1, 1e-6f);
    EXPECT_NEAR(pts[1].m_position.v[2], -0.1f, 1e-6f);
}

TEST(CapsuleTriangle, BesideAnEdgeTheQueryTakesTheClosestEdgePoint)
{
    Triangle t;
    // both end points outside edge 2 (v0 -> v1, y = 0), the capsule crossing below it
    const hkVector4 cap[2] = {{1, -1, 0.5f}, {3, -0.5f, -0.5f}};
    hkContactPoint pts[3];
    capsuleTriangleClosestPoints(cap, 0.25f, t.v, 0.1f, t.cache, 5.0f, 0, pts);
    EXPECT_EQ(pts[1].getDistance(), hkMath::HK_REAL_MAX);
    EXPECT_EQ(pts[2].getDistance(), hkMath::HK_REAL_MAX);
    // closest: the axis point (2.6, -0.6, -0.3) against the edge point (2.6, 0, 0)
    const float len = std::sqrt(0.45f);
    EXPECT_NEAR(pts[0].getDistance(), len - 0.35f, 1e-5f);
    EXPECT_NEAR(pts[0].m_separatingNormal.v[1], -0.6f / len, 1e-5f);
    EXPECT_NEAR(pts[0].m_separatingNormal.v[2], -0.3f / len, 1e-5f);
    EXPECT_NEAR(pts[0].m_position.v[0], 2.6f, 1e-5f);
    EXPECT_NEAR(pts[0].m_position.v[1], -0.1f * 0.6f / len, 1e-5f);

    // in edge mode, a capsule nearly along the edge keeps the end pairs too
    const hkVector4 along[2] = {{0.5f, -0.5f, -0.2f}, {3.5f, -0.5f, 0.2f}};
    capsuleTriangleClosestPoints(along, 0.25f, t.v, 0.1f, t.cache, 0.5f, 1, pts);
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        if (pts[i].getDistance() < 0.5f) {
            ++found;
            EXPECT_NEAR(pts[i].getDistance(), (i == 0 ? 0.5f : std::sqrt(0.29f)) - 0.35f, 1e-5f);
            EXPECT_LT(pts[i].m_separatingNormal.v[1], -0.9f);
        }
    }
    EXPECT_EQ(found, 3);
}

namespace {
// The capsule pair routine written lane by lane with the vector class's scalar operations: the
// packed routine must give the same points to the bit.
namespace capsulePairLanes {
constexpr float kEps = 1.1920929e-07f;

void setPoint(hkContactPoint& p, const hkVector4& onA, const hkVector4& normal, float radiusB, float dist, float rSum)
{
    p.m_position.setAddMul4(onA, normal, radiusB - dist);
    p.m_separatingNormal = normal;
    p.m_separatingNormal.v[3] = dist - rSum;
}

void endPairPoint(const hkVector4& A0, const hkVector4& dA, float a, const hkVector4& B0, const hkVector4& dB, float b,
                  float radiusB, float rSum, const hkVector4& fallbackNormal, hkContactPoint& slot)
{
    hkVector4 ba, ab;
    ba.setSub4(B0, A0);
    ab.setSub4(A0, B0);
    const float pa = ba.dot3(dA);
    const float pb = ab.dot3(dB);
    hkVector4 onA, onB;
    if (pb <= 0.0f) {
        if (pa > a) {
            return;
        }
        onB = B0;
        if (pa > 0.0f) {
            onA.setAddMul4(A0, dA, pa / a);
        } else {
            onA = A0;
        }
    } else {
        if (pb > b || pa > a) {
            return;
        }
        if (pa > 0.0f && pa * pa / a < pb * pb / b) {
            onA.setAddMul4(A0, dA, pa / a);
            onB = B0;
        } else {
            onA = A0;
            onB.setAddMul4(B0, dB, pb / b);
        }
    }
    hkVector4 diff;
    diff.setSub4(onA, onB);
    const float len2 = diff.lengthSquared3();
    const float reach = slot.m_separatingNormal.v[3] + rSum;
    if (!(len2 < reach * reach)) {
        return;
    }
    const float len = std::sqrt(len2);
    hkVector4 normal;
    if (len2 <= kEps) {
        normal = fallbackNormal;
    } else {
        normal.setMul4(1.0f / len, diff);
    }
    setPoint(slot, onA, normal, radiusB, len, rSum);
}

void closestPoints(const hkVector4* segA, float radiusA, const hkVector4* segB, float radiusB, hkContactPoint* points)
{
    hkVector4 A0 = segA[0], A1 = segA[1];
    const hkVector4& B0 = segB[0];
    const hkVector4& B1 = segB[1];
    hkVector4 dA, dB;
    dA.setSub4(A1, A0);
    dB.setSub4(B1, B0);
    float c = dA.dot3(dB);
    if (c < 0.0f) {
        std::swap(A0, A1);
        dA.setNeg4(dA);
        c = -c;
    }
    hkVector4 w;
    w.setSub4(B0, A0);
    const float a = dA.lengthSquared3();
    const float b = dB.lengthSquared3();
    const float det = std::fabs(a * b - c * c);
    const float dAw = dA.dot3(w);
    const float dBw = dB.dot3(w);
    const float sNum = b * dAw - c * dBw;
    float s;
    int flags;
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
    hkVector4 pA, pB, diff;
    pA.setAddMul4(A0, dA, s);
    pB.setAddMul4(B0, dB, t);
    diff.setSub4(pA, pB);
    const float rSum = radiusA + radiusB;
    float reach = points[0].m_separatingNormal.v[3] + rSum;
    if (reach < kEps) {
        reach = kEps;
    }
    const float len2 = diff.lengthSquared3();
    if (len2 >= reach * reach) {
        const float len = std::sqrt(len2);
        points[0].m_separatingNormal.setMul4(1.0f / len, diff);
        points[0].m_separatingNormal.v[3] = len - rSum;
        return;
    }
    hkVector4 normal;
    float len;
    if (len2 >= kEps) {
        len = std::sqrt(len2);
        normal.setMul4(1.0f / len, diff);
    } else {
        len = 0.0f;
        calcPerpendicular(dA, normal);
    }
    setPoint(points[0], pA, normal, radiusB, len, rSum);
    if (det > 0.2f * a * b) {
        return;
    }
    if (!(flags & (hkLineSegmentUtil::FLAG_P_START | hkLineSegmentUtil::FLAG_Q_START))) {
        endPairPoint(A0, dA, a, B0, dB, b, radiusB, rSum, points[0].m_separatingNormal, points[1]);
    }
    if (!(flags & (hkLineSegmentUtil::FLAG_P_END | hkLineSegmentUtil::FLAG_Q_END))) {
        hkVector4 rdA, rdB;
        rdA.setNeg4(dA);
        rdB.setNeg4(dB);
        endPairPoint(A1, rdA, a, B1, rdB, b, radiusB, rSum, points[0].m_separatingNormal, points[2]);
    }
}
} // namespace capsulePairLanes

struct CapsulePairRng {
    uint32_t s;
    float next(float lo, float hi)
    {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(s >> 8) * (1.0f / 16777216.0f);
    }
};
} // namespace

TEST(CapsuleCapsule, PointsMatchTheLaneByLaneFormulaToTheBit)
{
    // Crossing, skew, nearly parallel (same and opposite ways), touching and apart pairs, with
    // nonzero w lanes in the inputs: every byte of the three points, found or left as preset.
    CapsulePairRng rng{12345u};
    int found[3] = {0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        const int kind = i % 4;
        hkVector4 a[2], b[2];
        const float ax = rng.next(-2, 2), ay = rng.next(-2, 2), az = rng.next(-0.5f, 1.0f);
        const float turn = kind == 0 ? rng.next(-3.2f, 3.2f) : rng.next(-0.05f, 0.05f) + (kind == 2 ? 3.14159f : 0.0f);
        const float half = rng.next(0.0f, 2.0f);
        a[0].set(ax - half * std::cos(turn), ay - half * std::sin(turn), az, rng.next(-1, 1));
        a[1].set(ax + half * std::cos(turn), ay + half * std::sin(turn), az + rng.next(-0.1f, 0.1f), rng.next(-1, 1));
        b[0].set(-1.5f, 0, 0, kind == 3 ? rng.next(-1, 1) : 0.0f);
        b[1].set(1.5f, rng.next(-0.1f, 0.1f), 0, 0);
        if (kind == 3) {
            b[1] = b[0]; // a point of a capsule
        }
        const float ra = rng.next(0.05f, 0.6f), rb = rng.next(0.05f, 0.6f);
        hkContactPoint packed[3], lanes[3];
        preset(packed, rng.next(0.0f, 0.3f));
        lanes[0] = packed[0];
        lanes[1] = packed[1];
        lanes[2] = packed[2];
        capsuleCapsuleClosestPoints(a, ra, b, rb, packed);
        capsulePairLanes::closestPoints(a, ra, b, rb, lanes);
        ASSERT_EQ(0, std::memcmp(packed, lanes, sizeof packed)) << "pair " << i;
        for (int k = 0; k < 3; ++k) {
            found[k] += packed[k].m_position.v[0] != 99.0f;
        }
    }
    // The cases reach every slot.
    EXPECT_GT(found[0], 1000);
    EXPECT_GT(found[1], 100);
    EXPECT_GT(found[2], 100);
}
