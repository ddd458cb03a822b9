#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using namespace hkpCollideGeometryUtil;

namespace {
// Triangles found by a brute-force box query (the tree stand-in).
class TriangleSoup : public hkpBvTreeShape, public hkpShapeContainer {
public:
    std::vector<std::unique_ptr<hkpTriangleShape>> tris;
    TriangleSoup() : hkpBvTreeShape(HK_SHAPE_BV_TREE) {}
    void add(const hkVector4& a, const hkVector4& b, const hkVector4& c)
    {
        tris.push_back(std::make_unique<hkpTriangleShape>(a, b, c, 0.0f));
    }
    void queryObb(const hkTransform&, const hkVector4&, float, hkArray<hkpShapeKey>&) const override {}
    int queryAabbIntoBuffer(const hkAabb&, hkpShapeKey*, int) const override { return 0; }
    void queryAabb(const hkAabb& box, hkArray<hkpShapeKey>& hits) const override
    {
        for (size_t i = 0; i < tris.size(); ++i) {
            const hkpTriangleShape& t = *tris[i];
            const hkVector4 v[3] = {t.m_vertexA, t.m_vertexB, t.m_vertexC};
            bool overlap = true;
            for (int k = 0; k < 3; ++k) {
                const float lo = std::fmin(v[0].v[k], std::fmin(v[1].v[k], v[2].v[k]));
                const float hi = std::fmax(v[0].v[k], std::fmax(v[1].v[k], v[2].v[k]));
                overlap = overlap && lo <= box.m_max.v[k] && hi >= box.m_min.v[k];
            }
            if (overlap) {
                hits.pushBack(hkpShapeKey(i));
            }
        }
    }
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    const hkpShapeContainer* getContainer() const override { return this; }
    void getAabb(const hkTransform&, float, hkAabb& out) const override
    {
        out.m_min.setAll(-100);
        out.m_max.setAll(100);
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey k) const override { return k + 1 < tris.size() ? k + 1 : HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey key, void*) const override { return tris[key].get(); }
};

int edgeCode(uint16_t info, int edge)
{
    return (info >> (5 * edge)) & 31;
}
} // namespace

TEST(WeldingAngles, SectorsOfAngles)
{
    struct Case {
        float angle;
        int sector;
    } cases[] = {
        {0.1f, 15}, {-0.1f, 15}, {0.5f, 17}, {-0.5f, 13}, {3.0f, 29}, {-3.1f, 1}, {-3.2f, 0}, {3.2f, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sectorOfAngle(c.angle), c.sector) << c.angle;
    }
    const int flat = sectorOfAngle(0.0f);
    EXPECT_TRUE(flat == 15 || flat == 16);
    EXPECT_EQ(setWeldingEdgeBits(0xFFFF, 1, 3), (0xFFFF & ~(31 << 5)) | (3 << 5));
    EXPECT_EQ(setWeldingEdgeBits(0, 2, 31), 31 << 10);
}

TEST(WeldingAngles, TriangleWeldingInfoFromNeighbours)
{
    collide_test::ThreadMemoryScope tm;
    // triangle 0 with a neighbour over edge 0 (v0-v1) folded by +/-fold, and one over edge 2
    // (v2-v0) in its plane; edge 1 has none
    for (const float fold : {0.5f, -0.5f}) {
        SCOPED_TRACE(fold);
        TriangleSoup soup;
        const hkVector4 v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
        soup.add(v0, v1, v2);
        soup.add(v1, v0, hkVector4(0.5f, -std::cos(fold), std::sin(fold)));
        soup.add(v2, hkVector4(-1, 0.5f, 0), v0);
        const uint16_t info = calcTriangleWeldingInfo(&soup, &soup, 0);
        EXPECT_EQ(edgeCode(info, 1), 0) << "no neighbour";
        const int flat = edgeCode(info, 2);
        EXPECT_TRUE(flat == 15 || flat == 16) << flat;
        // folded up (towards the triangle's normal side) is the negative angle
        EXPECT_EQ(edgeCode(info, 0), fold > 0 ? 13 : 17);
        EXPECT_EQ(info >> 15, 0);

        // the quad's angle has the fold's size
        EdgeQuad quad;
        int map[3];
        const hkVector4 t[3] = {v0, v1, v2};
        const hkVector4 n[3] = {v1, v0, hkVector4(0.5f, -std::cos(fold), std::sin(fold))};
        ASSERT_EQ(buildEdgeQuad(t, n, 0, quad, map), 4);
        EXPECT_EQ(map[0], 1);
        EXPECT_EQ(map[1], 0);
        EXPECT_EQ(map[2], -1);
        float s, c;
        EXPECT_NEAR(std::fabs(calcEdgeAngle(quad, s, c)), 0.5f, 0.01f);
    }
    // a lone triangle and a degenerate one get 0
    TriangleSoup lone;
    lone.add(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
    lone.add(hkVector4(5, 0, 0), hkVector4(6, 0, 0), hkVector4(7, 0, 0)); // degenerate, apart
    EXPECT_EQ(calcTriangleWeldingInfo(&lone, &lone, 0), 0);
    EXPECT_EQ(calcTriangleWeldingInfo(&lone, &lone, 1), 0);
}

TEST(WeldingAngles, NormalsDegeneracyAndPointBoxes)
{
    hkVector4 n;
    calcTriangleNormal(hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(2, 3, 0), n);
    EXPECT_FLOAT_EQ(n.v[2], 1.0f);
    calcTriangleNormal(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), n);
    EXPECT_EQ(n.lengthSquared3(), 0.0f);
    EXPECT_FALSE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), 1e-7f));
    EXPECT_TRUE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 1e-5f, 0), 1e-7f));
    EXPECT_TRUE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0.0f));
    const float pts[] = {1, 2, 3, 9, -1, 5, 0, 4, -2, 7};
    hkVector4 lo, hi;
    calcAabbOfPoints(pts, 3, 12, lo, hi);
    EXPECT_EQ(lo.v[0], 0.0f);
    EXPECT_EQ(lo.v[1], -1.0f);
    EXPECT_EQ(lo.v[2], -2.0f);
    EXPECT_EQ(hi.v[0], 9.0f);
    EXPECT_EQ(hi.v[1], 4.0f);
    EXPECT_EQ(hi.v[2], 5.0f);
    EXPECT_EQ(hi.v[3], 0.0f);
}

TEST(SweptTransformSet, TransformsCoverTheStepsRotation)
{
    struct Case {
        float angle;
        float invDt;
        int count;
        float factor; // of the first transform
        float firstFraction;
    } cases[] = {
        {0.3f, 60.0f, 0, 0.0f, 0.0f}, // no time step: nothing (invDt 0 below)
        {0.3f, 60.0f, 1, 1.0f / (1.0f - 0.045f), 0.0f},
        {0.6f, 60.0f, 1, 1.0f / (1.0f - 0.045f), 0.5f}, // factor 1 / (1 - 0.36 / 8) = the same
        {1.0f, 60.0f, 2, 1.0824f, 0.0f},
        {3.0f, 60.0f, 4, 1.0824f, 0.0f},
        {6.0f, 60.0f, 4, 1.0824f, 0.0f}, // more than pi: cut at four
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.angle);
        hkMotionState m;
        m.initMotionState(hkVector4(1, 2, 3), hkQuaternion(0, 0, 0, 1));
        m.m_sweptTransform.m_centerOfMass0.set(0, 0, 0, 5.0f);
        m.m_sweptTransform.m_centerOfMass1.set(4, 0, 0, i == 0 ? 0.0f : c.invDt);
        m.m_sweptTransform.m_rotation0 = hkQuaternion(0, 0, 0, 1);
        m.m_sweptTransform.m_rotation1 = hkQuaternion(hkVector4(0, 0, 1), c.angle);
        m.m_deltaAngle.set(0, 0, c.angle, c.angle);
        hkpSweptTransformSet set;
        calcSweptTransformSet(m, set);
        EXPECT_EQ(set.m_numTransforms, c.count);
        EXPECT_EQ(set.m_motionState, &m);
        EXPECT_EQ(set.m_startTransform.m_translation.v[3], 5.0f);
        if (c.count == 0) {
            continue;
        }
        EXPECT_NEAR(set.m_transforms[0].m_translation.v[3], c.factor, 1e-6f);
        if (c.angle <= 0.3926991f) {
            EXPECT_EQ(set.m_transforms[0].m_translation.v[0], 0.0f) << "the start transform";
        } else if (c.angle <= 0.7853982f) {
            EXPECT_NEAR(set.m_transforms[0].m_translation.v[0], 2.0f, 1e-3f) << "half way";
        } else {
            const float n = (c.angle + 0.3926991f) / 0.3926991f;
            EXPECT_NEAR(set.m_transforms[0].m_translation.v[0], 4.0f / n, 1e-3f);
        }
    }
}
