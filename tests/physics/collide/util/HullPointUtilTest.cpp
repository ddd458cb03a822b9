#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkHullPointUtil.h"
#include "physics/collide/util/hkHullTopology.h"

using collide_test::ThreadMemoryScope;

namespace {
class HullPointUtil : public ::testing::Test {
protected:
    ThreadMemoryScope memory;
};

void fill(hkArray<hkVector4>& a, std::initializer_list<hkVector4> pts)
{
    a.clear();
    for (const hkVector4& p : pts) {
        a.pushBack(p);
    }
}
} // namespace

TEST_F(HullPointUtil, SortOrdersByXThenYThenZWhateverTheInput)
{
    std::mt19937 rng(3);
    for (int n : {1, 2, 3, 17, 500, 4000}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<hkVector4> v(size_t(n) + 0);
            for (int i = 0; i < n; ++i) {
                // random, already sorted with many equal keys, reversed
                const float x = pattern == 0 ? float(rng() % 7) : float(pattern == 1 ? i / 5 : n - i);
                v[size_t(i)] = hkVector4(x, float(rng() % 3), float(rng() % 5));
            }
            quickSortVectors(v.data(), 0, n - 1, lessXyz);
            for (int i = 1; i < n; ++i) {
                bool r;
                EXPECT_FALSE(lessXyz(r, v[size_t(i)], v[size_t(i - 1)])) << n << " " << pattern << " " << i;
            }
        }
    }
    std::vector<hkHullKeyedRecord> recs(300);
    for (size_t i = 0; i < recs.size(); ++i) {
        recs[i] = {nullptr, nullptr, nullptr, uint32_t(i), float(rng() % 50)};
    }
    quickSortRecords20(recs.data(), 0, int(recs.size()) - 1, lessRecordKey);
    EXPECT_TRUE(std::is_sorted(recs.begin(), recs.end(), [](auto& a, auto& b) { return a.m_key < b.m_key; }));
    std::vector<hkHullKeyedPointer> pairs(64);
    for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = {&pairs[i], -float(i % 9)};
    }
    quickSortPairs(pairs.data(), 0, 63, lessPairKey);
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.m_key < b.m_key; }));
}

TEST_F(HullPointUtil, WeldDropsPointsCloserThanTheTolerance)
{
    hkArray<hkVector4> a;
    fill(a, {hkVector4(0, 0, 0), hkVector4(0.001f, 0, 0), hkVector4(0.01f, 0, 0)});
    int count = -1;
    weldSortedPoints(2e-5f, a, count);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(a.getSize(), 2);
    EXPECT_EQ(a[0].v[0], 0.0f);
    EXPECT_EQ(a[1].v[0], 0.01f);

    // a point near an earlier kept one (not the last) is found by walking back in the x window
    fill(a, {hkVector4(0, 0, 0), hkVector4(0.001f, 5, 0), hkVector4(0.002f, 0, 0), hkVector4(0.5f, 0, 0)});
    weldSortedPoints(2e-5f, a, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(a[2].v[0], 0.5f);
}

TEST_F(HullPointUtil, NormaliseRoundTripKeepsFlatAxesUnscaled)
{
    hkArray<hkVector4> a;
    fill(a, {hkVector4(1, 2, -3), hkVector4(1, 2, 5), hkVector4(1, 2, 1)});
    hkVector4 extent, centre;
    normalizePoints(a, extent, centre);
    EXPECT_EQ(a[0].v[2], -0.5f);
    EXPECT_EQ(a[1].v[2], 0.5f);
    EXPECT_EQ(a[0].v[0], 0.0f); // x extent 0: only moved to the centre
    denormalizePoints(a, extent, centre);
    EXPECT_EQ(a[0].v[0], 1.0f);
    EXPECT_EQ(a[0].v[1], 2.0f);
    EXPECT_EQ(a[1].v[2], 5.0f);
    EXPECT_EQ(a[2].v[2], 1.0f);
}

TEST_F(HullPointUtil, RemoveFlaggedKeepsOnlyZeroW)
{
    hkArray<hkVector4> a;
    fill(a, {hkVector4(1, 0, 0, 0), hkVector4(2, 0, 0, 1), hkVector4(3, 0, 0, 0), hkVector4(4, 0, 0, 2)});
    removeFlaggedPoints(a);
    ASSERT_EQ(a.getSize(), 2);
    EXPECT_EQ(a[0].v[0], 1.0f);
    EXPECT_EQ(a[1].v[0], 3.0f);
}

TEST_F(HullPointUtil, CollinearInteriorPointsAreDropped)
{
    hkArray<hkVector4> a;
    fill(a, {hkVector4(0, 0, 0), hkVector4(2, 2, 2), hkVector4(1, 1, 1), hkVector4(0.5f, 0.5f, 0.5f),
             hkVector4(0, 1, 0)});
    removeCollinearInteriorPoints(a, 0.001f);
    ASSERT_EQ(a.getSize(), 3);
    EXPECT_EQ(a[0].v[0], 0.0f);
    EXPECT_EQ(a[1].v[0], 2.0f);
    EXPECT_EQ(a[2].v[1], 1.0f);
}

TEST_F(HullPointUtil, DegenerateTopologies)
{
    const hkVector4 pts[3] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0)};
    hkHullTopology t;
    t.m_vertices = pts;
    t.makeTriangleHull(0, 1, 2);
    ASSERT_EQ(t.getNumHalfEdges(), 6);
    for (int i = 0; i < 6; ++i) {
        const hkHullHalfEdge& e = t.edge(i);
        EXPECT_EQ(t.edge(e.m_twin).m_twin, i);
        EXPECT_EQ(t.edge(t.edge(e.m_next).m_next).m_next, i);
        // a twin starts where this edge ends
        EXPECT_EQ(t.edge(e.m_twin).m_vertex, t.edge(e.m_next).m_vertex);
    }
    const hkVector4 line[3] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(3, 0, 0)};
    t.m_vertices = line;
    t.makeTriangleHull(0, 1, 2);
    ASSERT_EQ(t.getNumHalfEdges(), 2);
    EXPECT_EQ(t.edge(0).m_vertex, 2); // farthest pair (2, 0)
    EXPECT_EQ(t.edge(1).m_vertex, 0);
    t.makePointHull(1);
    EXPECT_EQ(t.getNumHalfEdges(), 1);

    hkHullTopology big;
    for (int i = 0; i < 200; ++i) {
        big.m_halfEdges.pushBack({uint16_t(i), 0, 0, 0});
    }
    hkHullTopology dst;
    copyHalfEdges(dst, big);
    EXPECT_EQ(dst.getNumHalfEdges(), 200);
    EXPECT_EQ(dst.m_halfEdges.getCapacity(), 200);
    const hkHullHalfEdge* storage = dst.m_halfEdges.begin();
    t.makeSegmentHull(0, 2);
    copyHalfEdges(dst, t);
    EXPECT_EQ(dst.m_halfEdges.begin(), storage); // large enough: kept
    EXPECT_EQ(dst.getNumHalfEdges(), 2);
}
