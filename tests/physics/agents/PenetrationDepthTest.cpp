#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/convex/hkpPenetrationDepthSolver.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/agents/GeometryReference.h"
#include "physics/agents/PointCloudShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using namespace hkpPenetrationDepth;

namespace {
hkTransform bInAFrameOf(const hkTransform& ta, const hkTransform& tb)
{
    hkTransform t;
    t.setMulInverseMul(ta, tb);
    return t;
}

// The depth of two overlapping boxes by the separating axes, and the axis (from B towards A).
double satDepth(const hkVector4& hA, const hkTransform& ta, const hkVector4& hB, const hkTransform& tb, D3& axis,
                double& secondBest)
{
    std::vector<D3> axes;
    D3 a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = D3(ta.m_rotation.getColumn(i));
        b[i] = D3(tb.m_rotation.getColumn(i));
        axes.push_back(a[i]);
        axes.push_back(b[i]);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const D3 c = a[i].cross(b[j]);
            if (c.len() > 1e-3) axes.push_back(c * (1 / c.len()));
        }
    const D3 d = D3(ta.m_translation) - D3(tb.m_translation);
    double best = 1e300;
    secondBest = 1e300;
    for (const D3& L : axes) {
        double rA = 0, rB = 0;
        for (int i = 0; i < 3; ++i) {
            rA += hA.v[i] * std::fabs(L.dot(a[i]));
            rB += hB.v[i] * std::fabs(L.dot(b[i]));
        }
        const double overlap = rA + rB - std::fabs(L.dot(d));
        if (overlap < best - 1e-9) {
            secondBest = best;
            best = overlap;
            axis = L.dot(d) >= 0 ? L : L * -1.0;
        } else if (overlap < secondBest) {
            secondBest = overlap;
        }
    }
    return best;
}

// A shape whose support is not a number: every polytope start fails.
class BrokenShape : public PointCloudShape {
public:
    BrokenShape() : PointCloudShape({{0, 0, 0}}) {}
    void getSupportingVertex(const hkVector4& d, hkVector4& out) const override
    {
        directions.push_back(d);
        out.set(std::nanf(""), std::nanf(""), std::nanf(""), hkVertexIdToW(0));
    }
    mutable std::vector<hkVector4> directions; // every support query, in order
};
} // namespace

TEST(PenetrationDepth, PenetratingBoxesMatchTheSeparatingAxes)
{
    std::mt19937 rng(174);
    std::uniform_real_distribution<float> u(0.2f, 1.0f);
    int judged = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const hkVector4 hA(u(rng), u(rng), u(rng)), hB(u(rng), u(rng), u(rng));
        hkpBoxShape a(hA, 0.0f), b(hB, 0.0f);
        const hkTransform ta = randomTransform(rng, 0.6f), tb = randomTransform(rng, 0.6f);
        D3 axis;
        double second;
        const double depth = satDepth(hA, ta, hB, tb, axis, second);
        if (depth < 0.01) {
            continue; // separated or barely touching
        }
        ++judged;
        const hkTransform bInA = bInAFrameOf(ta, tb);
        hkpGskVertexCache cache;
        cache.init(&a, &b, bInA);
        hkpGskSolver solver;
        solver.init(cache, &a, &b, 0);
        hkVector4 out;
        ASSERT_EQ(solver.findClosestFeatures(&a, &b, bInA, out), 0) << trial;
        EXPECT_NEAR(out.v[3], -depth, 2e-3) << trial;
        EXPECT_TRUE(out.isNormalized3(1e-4f)) << trial;
        if (second - depth > 0.02) {
            hkVector4 n;
            n.setRotatedDir(ta.m_rotation, out);
            EXPECT_NEAR(n.v[0], axis.x, 1e-2) << trial;
            EXPECT_NEAR(n.v[1], axis.y, 1e-2) << trial;
            EXPECT_NEAR(n.v[2], axis.z, 1e-2) << trial;
        }
        EXPECT_EQ(solver.m_cacheChanged, 1);
        solver.exportCache(cache);
        EXPECT_LE(cache.m_numVerticesA + cache.m_numVerticesB, 4);
        EXPECT_GE(cache.m_numVerticesA, 1);
        EXPECT_GE(cache.m_numVerticesB, 1);
    }
    EXPECT_GT(judged, 100);
}

TEST(PenetrationDepth, TouchingStartAnswersAtOnce)
{
    // A's support towards B's centre reaches B's centre exactly: the first point is the origin.
    hkpSphereShape a(0.5f), b(0.5f);
    hkVector4 sA[4], sB[4], sW[4];
    int count = 0;
    hkpPenetrationDepthResult r;
    EXPECT_EQ(calcPenetrationDepth(&a, &b, translation(0, 0, 0), 0.0001f, sA, sB, sW, count, r), CODE_CONVERGED);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.m_distance, 0.0f);
    EXPECT_TRUE(r.m_normal.isNormalized3());
}

TEST(PenetrationDepth, APolytopeStopsAtThePoolLimit)
{
    // A dense round cloud against a point at its centre: the polytope keeps finding new vertices
    // further out, so the pools (100 faces hold a closed polytope of at most 52 vertices, below
    // the 55 vertex slots) end the search with the nearest face.
    std::mt19937 rng(55);
    std::normal_distribution<float> g(0, 1);
    std::vector<hkVector4> pts;
    for (int i = 0; i < 3000; ++i) {
        hkVector4 p(g(rng), g(rng), g(rng));
        p.normalize3();
        pts.push_back(p);
    }
    PointCloudShape a(pts);
    hkpSphereShape b(0.0f);
    hkVector4 sA[4], sB[4], sW[4];
    int count = 0;
    hkpPenetrationDepthResult r;
    const hkTransform bInA = translation(0.01f, 0.02f, 0.03f);
    EXPECT_EQ(calcPenetrationDepth(&a, &b, bInA, 1e-6f, sA, sB, sW, count, r), CODE_POOL_LIMIT);
    EXPECT_EQ(count, 3);
    EXPECT_LT(r.m_distance, -0.9f);
    EXPECT_GT(r.m_distance, -1.0f);
    EXPECT_TRUE(r.m_normal.isNormalized3(1e-4f));
}

TEST(PenetrationDepth, TwentyFailedRestartsEndInTheSearch)
{
    BrokenShape a;
    hkpBoxShape b(hkVector4(1, 1, 1), 0.0f);
    hkVector4 sA[4], sB[4], sW[4];
    int count = 0;
    hkpPenetrationDepthResult r;
    EXPECT_EQ(calcPenetrationDepth(&a, &b, translation(0, 0, 0), 0.0001f, sA, sB, sW, count, r), CODE_FALLBACK);
    EXPECT_EQ(count, 1);
    // From the third try on, each start looks along the translation the restarts have shifted
    // (all four components by the same offset): one such direction per restart from the third
    // (the second shift alone is too short to steer the start) up to the nineteenth; the
    // twentieth gives up. The shifts follow the formula in unsigned 32-bit arithmetic.
    std::vector<float> starts;
    for (const hkVector4& d : a.directions) {
        if (d.v[0] == d.v[1] && d.v[1] == d.v[2] && d.v[0] != 0.0f) {
            starts.push_back(d.v[0]);
        }
    }
    std::vector<float> expected;
    float shift = 0.0f;
    for (uint32_t k = 2; k < 20; ++k) {
        const uint32_t h = (12345u - k * 1043968403u) & 0x7FFFFFFFu;
        shift += (float(double(h) / 2147483648.0) - 0.0001f) * 0.0002f;
        if (k >= 3) {
            expected.push_back(-shift);
        }
    }
    ASSERT_EQ(starts.size(), expected.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_NEAR(starts[i], expected[i], 1e-9f) << "restart " << i + 3;
    }

    // the search alone on two unit boxes, one shifted by 0.5 along y: depth 1.5 along y
    hkpBoxShape c(hkVector4(1, 1, 1), 0.0f);
    hkVector4 oa[4], ob[4];
    calcPenetrationBySearch(&c, &b, translation(0, -0.5f, 0), oa, ob, r);
    EXPECT_NEAR(r.m_distance, -1.5f, 1e-3f);
    EXPECT_NEAR(r.m_normal.v[1], 1.0f, 1e-3f);
}

TEST(PenetrationDepth, RestartOffsetsAreComputedInUnsigned32Bits)
{
    // restarts = 2: 12345 - 2 * 1043968403 wraps to 2207042835; its low 31 bits are 59559187
    EXPECT_NEAR(restartOffset(2), (59559187.0 / 2147483648.0 - 0.0001) * 0.0002, 1e-10);
    // Counts whose value keeps bit 30: 3 (1163074432, no wrap) and 5 (3370104922 wraps; its low
    // 31 bits are 1222621274).
    EXPECT_NEAR(restartOffset(3), (1163074432.0 / 2147483648.0 - 0.0001) * 0.0002, 1e-10);
    EXPECT_NEAR(restartOffset(5), (1222621274.0 / 2147483648.0 - 0.0001) * 0.0002, 1e-10);
    for (int i = 2; i < MAX_RESTARTS; ++i) {
        const float o = restartOffset(i);
        EXPECT_GE(o, -0.0001f * 0.0002f);
        EXPECT_LE(o, 0.0002f);
    }
}

namespace {
std::vector<hkVector4> boxCorners(float x0, float x1, float y0, float y1, float z0, float z1)
{
    std::vector<hkVector4> c;
    for (int i = 0; i < 8; ++i) {
        c.emplace_back(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    }
    return c;
}
} // namespace

TEST(PenetrationDepth, ThePairEntryRewritesBothContactsWithOneDirection)
{
    hkpBoxShape a(hkVector4(1, 1, 1), 0.0f);
    PointCloudShape p1(boxCorners(-1, 0, -0.5f, 0.5f, 0.9f, 1.9f), 0.0f);
    PointCloudShape p2(boxCorners(0, 1, -0.5f, 0.5f, 0.8f, 1.8f), 0.0f);
    const hkpConvexShape* pieces[2] = {&p1, &p2};
    hkContactPoint contacts[2];
    const hkTransform aToWorld = translation(10, 0, 0);
    ASSERT_EQ(calcPenetrationDepthPair(aToWorld, &a, pieces, 2, translation(0, 0, 0), contacts), 0);
    for (const hkContactPoint& c : contacts) {
        EXPECT_NEAR(c.m_separatingNormal.v[2], -1.0f, 1e-4f);
        EXPECT_NEAR(c.getDistance(), -0.2f, 1e-3f); // the depth that resolves both overlaps
        EXPECT_GT(c.m_position.v[0], 8.9f);          // in world space
    }

    // a piece that only touches is answered by its starting stage: no pair, contacts untouched
    PointCloudShape touching({{1, 1, 1}}, 0.0f);
    const hkpConvexShape* pieces2[2] = {&touching, &p2};
    contacts[0].m_separatingNormal.set(0, 0, 0, 77);
    EXPECT_EQ(calcPenetrationDepthPair(aToWorld, &a, pieces2, 2, translation(0, 0, 0), contacts), 1);
    EXPECT_EQ(contacts[0].getDistance(), 77.0f);
}

TEST(PenetrationDepth, NearbyConvexPairsGiveFiniteResultsColdAndWarm)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<hkVector4> pa, pb;
        const int na = 1 + int(rng() % 7), nb = 1 + int(rng() % 7);
        for (int i = 0; i < na; ++i) pa.emplace_back(u(rng), u(rng), u(rng));
        for (int i = 0; i < nb; ++i) pb.emplace_back(u(rng), u(rng), u(rng));
        PointCloudShape a(pa), b(pb);
        const hkTransform ta = randomTransform(rng, 0.3f), tb = randomTransform(rng, 0.3f);
        const hkTransform bInA = bInAFrameOf(ta, tb);
        hkpGskVertexCache cache;
        cache.init(&a, &b, bInA);
        for (int pass = 0; pass < 2; ++pass) { // cold, then warm from the exported cache
            hkpGskSolver solver;
            solver.init(cache, &a, &b, 0);
            hkVector4 out;
            ASSERT_EQ(solver.findClosestFeatures(&a, &b, bInA, out), 0) << trial;
            ASSERT_TRUE(out.isOk4()) << trial;
            EXPECT_TRUE(out.isNormalized3(1e-3f) || out.lengthSquared3() == 0.0f) << trial;
            if (solver.m_cacheChanged) {
                solver.exportCache(cache);
            }
            ASSERT_GE(cache.m_numVerticesA, 1);
            ASSERT_GE(cache.m_numVerticesB, 1);
            ASSERT_LE(cache.m_numVerticesA + cache.m_numVerticesB, 4) << trial;
        }
    }
}

// The closest features of a table of overlapping pairs (boxes, point clouds) to the bit: the
// separating direction and depth of every pair hash to the pinned value, so a faster polytope
// gives the same answers.
TEST(PenetrationDepth, OverlappingPairsGiveThePinnedAnswersToTheBit)
{
    struct Case {
        const char* name;
        uint32_t seed;
        bool boxes;
        uint64_t expected;
    };
    const Case cases[] = {
        {"boxes", 31, true, 0x64ef4b862bf51a50ull},
        {"point clouds", 32, false, 0x704d2a3bd1c15772ull},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<float> u(0.2f, 1.0f), p(-1.0f, 1.0f);
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](const hkVector4& v) {
            for (int i = 0; i < 4; ++i) {
                uint32_t bits;
                std::memcpy(&bits, &v.v[i], sizeof(bits));
                for (int k = 0; k < 4; ++k) {
                    h = (h ^ ((bits >> (8 * k)) & 0xFFu)) * 1099511628211ull;
                }
            }
        };
        int penetrating = 0;
        for (int trial = 0; trial < 300; ++trial) {
            std::unique_ptr<hkpConvexShape> a, b;
            if (c.boxes) {
                a = std::make_unique<hkpBoxShape>(drawVector3(u, rng), 0.0f);
                b = std::make_unique<hkpBoxShape>(drawVector3(u, rng), 0.0f);
            } else {
                std::vector<hkVector4> pa, pb;
                for (int i = 0; i < 12; ++i) pa.push_back(drawVector3(p, rng));
                for (int i = 0; i < 12; ++i) pb.push_back(drawVector3(p, rng));
                a = std::make_unique<PointCloudShape>(pa);
                b = std::make_unique<PointCloudShape>(pb);
            }
            const hkTransform ta = randomTransform(rng, 0.5f), tb = randomTransform(rng, 0.5f);
            const hkTransform bInA = bInAFrameOf(ta, tb);
            hkpGskVertexCache cache;
            cache.init(a.get(), b.get(), bInA);
            hkpGskSolver solver;
            solver.init(cache, a.get(), b.get(), 0);
            hkVector4 out;
            ASSERT_EQ(solver.findClosestFeatures(a.get(), b.get(), bInA, out), 0) << trial;
            mix(out);
            penetrating += out.v[3] < 0.0f ? 1 : 0;
        }
        EXPECT_GT(penetrating, 100) << c.name;
        EXPECT_EQ(h, c.expected) << c.name;
    }
}

namespace {
// A box whose type reads as a plain convex shape: the depth solver reaches its corners through
// its supporting-vertex call instead of the inline corner it takes on boxes.
struct OpaqueBox : hkpBoxShape {
    explicit OpaqueBox(const hkVector4& halfExtents) : hkpBoxShape(halfExtents, 0.0f) { m_type = HK_SHAPE_CONVEX; }
};
} // namespace

// Box pairs give the same bits whether the depth solver takes the boxes' corners inline or
// through the shapes: its code, its answer (normal, point, depth) and the simplex it hands back,
// over overlapping, touching and separated pairs, started cold and from the closest-feature
// search's simplex.
TEST(PenetrationDepth, BoxCornersTakenInlineGiveTheShapesOwnAnswers)
{
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> u(0.2f, 1.0f);
    int penetrating = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const hkVector4 hA = drawVector3(u, rng), hB = drawVector3(u, rng);
        const hkpBoxShape boxA(hA, 0.0f), boxB(hB, 0.0f);
        const OpaqueBox opaqueA(hA), opaqueB(hB);
        hkTransform ta = randomTransform(rng, trial % 2 ? 0.5f : 2.0f), tb = randomTransform(rng, 0.5f);
        if (trial % 3 == 2) {
            // Boxes square to each other: directions with zero (and minus zero) lanes.
            ta.m_rotation.setIdentity();
            tb.m_rotation.setIdentity();
        }
        const hkTransform bInA = bInAFrameOf(ta, tb);

        // Odd trials start from the search's simplex, as the closest-feature search hands it over.
        hkVector4 startA[4] = {}, startB[4] = {}, startW[4] = {};
        int startCount = 0;
        if (trial % 2) {
            hkpGskVertexCache cache;
            cache.init(&boxA, &boxB, bInA);
            hkpGskSolver solver;
            solver.init(cache, &boxA, &boxB, 1);
            hkVector4 out;
            solver.findClosestFeatures(&boxA, &boxB, bInA, out);
            for (int i = 0; i < solver.m_numVerticesA + solver.m_numVerticesB && i < 4; ++i) {
                const int a = i < solver.m_numVerticesA ? i : 0;
                const int b = i < solver.m_numVerticesA ? 0 : i - solver.m_numVerticesA;
                startA[i] = solver.m_verticesA[a];
                startB[i] = solver.m_verticesBLocal[b];
                startW[i] = hkMathSse::sub3(solver.m_verticesA[a], solver.m_verticesB[b]);
                startCount = i + 1;
            }
        }
        hkVector4 sA[2][4], sB[2][4], sW[2][4];
        int count[2] = {startCount, startCount};
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 4; ++i) {
                sA[k][i] = startA[i];
                sB[k][i] = startB[i];
                sW[k][i] = startW[i];
            }
        }
        hkpPenetrationDepthResult r[2] = {};
        const int codeInlined = calcPenetrationDepth(&boxA, &boxB, bInA, 0.0001f, sA[0], sB[0], sW[0], count[0], r[0]);
        const int codeCalled =
            calcPenetrationDepth(&opaqueA, &opaqueB, bInA, 0.0001f, sA[1], sB[1], sW[1], count[1], r[1]);
        ASSERT_EQ(codeInlined, codeCalled) << trial;
        ASSERT_EQ(count[0], count[1]) << trial;
        ASSERT_EQ(0, std::memcmp(&r[0].m_normal, &r[1].m_normal, sizeof(hkVector4))) << "normal, trial " << trial;
        ASSERT_EQ(0, std::memcmp(&r[0].m_pointOnA, &r[1].m_pointOnA, sizeof(hkVector4))) << "point, trial " << trial;
        ASSERT_EQ(0, std::memcmp(&r[0].m_distance, &r[1].m_distance, sizeof(float))) << "depth, trial " << trial;
        for (int i = 0; i < count[0] && i < 4; ++i) {
            ASSERT_EQ(0, std::memcmp(&sA[0][i], &sA[1][i], sizeof(hkVector4))) << "simplex A, trial " << trial;
            ASSERT_EQ(0, std::memcmp(&sB[0][i], &sB[1][i], sizeof(hkVector4))) << "simplex B, trial " << trial;
            ASSERT_EQ(0, std::memcmp(&sW[0][i], &sW[1][i], sizeof(hkVector4))) << "simplex, trial " << trial;
        }
        penetrating += r[0].m_distance < 0.0f ? 1 : 0;
    }
    EXPECT_GT(penetrating, 100);
}
