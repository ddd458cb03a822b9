#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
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
            quickSortVectors(v.data(), 0, n - 1);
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

// The radix path of the point sort leaves every array exactly as the quicksort does, byte for
// byte: distinct clouds (also with a few equal x, signed zeros told apart by y, negative and
// positive x), and clouds whose order the quicksort alone fixes (equal points, points equal in
// x, y and z with another w, +0 beside -0 with the same y and z, NaN, long runs of one x).
TEST_F(HullPointUtil, PointSortGivesTheQuicksortsBytes)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n : {2, 255, 256, 257, 1000, 6000}) {
        for (int kind = 0; kind < 9; ++kind) {
            std::vector<hkVector4> v(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const float x = u(rng), y = u(rng), z = u(rng);
                v[size_t(i)] = hkVector4(x, y, z, float(i % 3));
            }
            const int k = n / 2;
            switch (kind) {
            case 1: // a few equal x with other y and z
                for (int i = 0; i + 7 < n; i += 37) {
                    v[size_t(i + 7)].v[0] = v[size_t(i)].v[0];
                }
                break;
            case 2: // +0 and -0 in x, ordered by y
                v[0].v[0] = 0.0f;
                v[size_t(k)].v[0] = -0.0f;
                v[size_t(n - 1)].v[0] = 0.0f;
                break;
            case 3: // a point twice
                v[size_t(k)] = v[1];
                break;
            case 4: // equal in x, y and z, another w
                v[size_t(k)] = v[1];
                v[size_t(k)].v[3] = 7.0f;
                break;
            case 5: // +0 and -0 with the same y and z
                v[1].v[0] = 0.0f;
                v[size_t(k)] = v[1];
                v[size_t(k)].v[0] = -0.0f;
                break;
            case 6: // NaN
                v[size_t(k)].v[0] = std::numeric_limits<float>::quiet_NaN();
                break;
            case 7: // a long run of one x
                for (int i = 0; i < n; i += 2) {
                    v[size_t(i)].v[0] = 0.25f;
                }
                break;
            case 8: // already sorted, then reversed
                quickSortVectors(v.data(), 0, n - 1);
                std::reverse(v.begin(), v.end());
                break;
            default:
                break;
            }
            std::vector<hkVector4> expected = v;
            quickSortVectors(expected.data(), 0, n - 1);
            sortPointsXyz(v.data(), n);
            EXPECT_EQ(std::memcmp(v.data(), expected.data(), sizeof(hkVector4) * size_t(n)), 0)
                << "n " << n << " kind " << kind;
        }
    }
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

// The weld keeps the same points as a plain walk back over the kept points, one at a time, on
// sorted clouds of every length round the four-at-a-time steps: far apart, in tight clusters,
// with exact duplicates, points on the window's edge, a NaN coordinate and an infinite one, and
// tolerances up to ten times the window's squared width; and on clouds whose x does not ascend
// (a NaN x, clusters met again later), where a walk may not stop at the first point too far in x.
TEST_F(HullPointUtil, WeldKeepsWhatThePlainWalkKeeps)
{
    auto plainWeld = [](float t, std::vector<hkVector4> p) {
        auto d2 = [](const hkVector4& a, const hkVector4& b) {
            const float x = a.v[0] - b.v[0], y = a.v[1] - b.v[1], z = a.v[2] - b.v[2];
            return x * x + y * y + z * z;
        };
        std::vector<hkVector4> kept;
        size_t i = 0;
        while (i < p.size()) {
            const hkVector4 q = p[i];
            int match = -1;
            for (int j = int(kept.size()) - 1; j >= 0 && kept[size_t(j)].v[0] >= q.v[0] - 0.01f; --j) {
                if (d2(kept[size_t(j)], q) < t) {
                    match = j;
                    break;
                }
            }
            ++i;
            if (match >= 0) {
                while (i < p.size() && d2(kept[size_t(match)], p[i]) < t) {
                    ++i;
                }
            } else {
                kept.push_back(q);
            }
        }
        return kept;
    };
    std::mt19937 rng(11);
    for (int kind = 0; kind < 6; ++kind) {
        for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 301, 2000}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " n " << n);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            std::vector<hkVector4> c;
            for (int k = 0; k < n; ++k) {
                const float x = u(rng), y = u(rng), z = u(rng);
                if (kind == 0) { // spread out
                    c.push_back(hkVector4(x, y, z));
                } else if (kind == 1) { // clusters a few thousandths wide, along x
                    c.push_back(hkVector4(float(k / 6) * 0.004f + 0.002f * x, 0.002f * y, 0.002f * z));
                } else if (kind == 2) { // exact duplicates, and points at 0.01 whose window starts at 0
                    c.push_back(hkVector4(k % 2 ? 0.01f : 0.0f, 0.1f * float(k / 2 % 40), k % 3 ? 0.0f : 0.004f));
                } else if (kind == 3) { // a NaN or an infinity here and there in a narrow band
                    hkVector4 p(0.02f * x, 0.01f * y, z);
                    if (k % 17 == 5) {
                        p.v[1] = std::numeric_limits<float>::quiet_NaN();
                    } else if (k % 23 == 7) {
                        p.v[2] = std::numeric_limits<float>::infinity();
                    }
                    c.push_back(p);
                } else if (kind == 4) { // ascending x but for a NaN x here and there (not sorted)
                    hkVector4 p(float(k) * 0.0005f, 0.002f * y, 0.002f * z);
                    if (k % 19 == 3) {
                        p.v[0] = std::numeric_limits<float>::quiet_NaN();
                    }
                    c.push_back(p);
                } else { // the clusters above in no order: x does not ascend (not sorted)
                    c.push_back(hkVector4(float(k / 6 % 9) * 0.004f + 0.002f * x, 0.002f * y, 0.002f * z));
                }
            }
            if (kind < 4) {
                std::sort(c.begin(), c.end(), [](const hkVector4& a, const hkVector4& b) {
                    bool r = false;
                    return lessXyz(r, a, b);
                });
            }
            for (const float t : {2e-5f, 4e-6f, 1e-4f, 1e-3f}) {
                const std::vector<hkVector4> expected = plainWeld(t, c);
                hkArray<hkVector4> a;
                for (const hkVector4& p : c) {
                    a.pushBack(p);
                }
                int count = -1;
                weldSortedPoints(t, a, count);
                ASSERT_EQ(count, int(expected.size()));
                ASSERT_EQ(a.getSize(), count);
                for (int k = 0; k < count; ++k) {
                    EXPECT_EQ(std::memcmp(a[k].v, expected[size_t(k)].v, sizeof(float) * 3), 0) << k;
                }
                // finite sorted points once welded weld to themselves (the hull build welds its
                // welded points only once on that account)
                if (kind <= 2) {
                    int again = -1;
                    weldSortedPoints(t, a, again);
                    ASSERT_EQ(again, count);
                    for (int k = 0; k < count; ++k) {
                        EXPECT_EQ(std::memcmp(a[k].v, expected[size_t(k)].v, sizeof(float) * 3), 0) << k;
                    }
                }
            }
        }
    }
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
