// Random triangle sets through the builder, plain and chunked, against brute force: the code
// lists exactly the built keys; box, oriented-box and sphere queries return a superset of the
// overlapping children; rays and box casts hit what brute force hits first, at the same fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;
using shape_test::Random;

namespace {

// A soup of n triangles in [-50, 50]^3: mostly small, some long slivers, a few large ones.
// Keys are sparse 32-bit values (terminal bases at work) or 0..n-1.
void randomSoup(Random& rnd, int n, bool sparseKeys, KeyedContainer& out)
{
    // Filled only for sparse keys; dense keys are the loop index and cannot repeat.
    std::set<uint32_t> used;
    for (int i = 0; i < n; ++i) {
        uint32_t key = uint32_t(i);
        if (sparseKeys) {
            do {
                // The product stays below 2^32, so the conversion is in range. A float carries 24
                // significant bits, so large products have zero low bits; the xor with the index
                // fills them in. A key already used is drawn again, since two triangles under one
                // key could not be told apart in the queries.
                key = uint32_t(rnd.uniform(0, 1) * 4.0e9f) ^ uint32_t(i * 7919);
            } while (!used.insert(key).second);
        }
        const hkVector4 c(rnd.uniform(-50, 50), rnd.uniform(-50, 50), rnd.uniform(-50, 50));
        // The test for 17 comes first, so i = 0 and i = 85 get size 20, i = 5 gets 6 and i = 1
        // gets 1.5. Only the centre is held to ±50: vertices can reach ±70, the range the rays and
        // casts below draw from.
        const float size = i % 17 == 0 ? 20.0f : i % 5 == 0 ? 6.0f : 1.5f;
        hkVector4 v[3];
        for (hkVector4& p : v) {
            p.set(c.v[0] + rnd.uniform(-size, size), c.v[1] + rnd.uniform(-size, size),
                  c.v[2] + rnd.uniform(-size, size));
        }
        out.addTriangle(key, v[0], v[1], v[2]);
    }
}

// The two members must agree on keys: the checks look up keys reported by the code in the
// triangles.
struct Built {
    KeyedContainer triangles; // under the keys the code reports
    CodeRef code;
};

// Builds the soup; chunked code reports re-indexed keys, so its triangles are re-keyed.
void build(const KeyedContainer& soup, bool chunked, Built& out)
{
    // The assertions that stop this function return from it alone, leaving the result half filled,
    // so the caller has to look for a fatal failure before using it.
    std::vector<hkpMoppCodeReindexedTerminal> reindexed;
    MoppBuildOptions options;
    options.chunked = chunked;
    out.code.code = buildMoppCode(soup.primitives(), options, &reindexed);
    ASSERT_NE(out.code.code, nullptr);
    if (!chunked) {
        out.triangles.children = soup.children;
        EXPECT_TRUE(reindexed.empty());
        return;
    }
    // Equal counts, a lookup by original key and unique new keys together show that no triangle
    // was dropped or given another's key.
    ASSERT_EQ(reindexed.size(), soup.children.size());
    for (const hkpMoppCodeReindexedTerminal& r : reindexed) {
        KeyedContainer::Child c = soup.children.at(r.m_origShapeKey);
        // The key is held twice, in the child and as the map key, and both must change together.
        c.key = r.m_reindexedShapeKey;
        EXPECT_TRUE(out.triangles.children.emplace(r.m_reindexedShapeKey, c).second);
    }
    EXPECT_EQ(out.code->m_data.getSize() % hkpMoppCode::CHUNK_SIZE, 0);
    EXPECT_EQ(out.code->m_data[0], CMD_CHUNK_HEADER);
}

// The size limits the half extents, so 15 gives sides of up to 30. Centres go out to ±60, past the
// triangle centres, so some boxes meet little or nothing.
hkAabb randomBox(Random& rnd, float maxSize)
{
    const hkVector4 c(rnd.uniform(-60, 60), rnd.uniform(-60, 60), rnd.uniform(-60, 60));
    const hkVector4 h(rnd.uniform(0, maxSize), rnd.uniform(0, maxSize), rnd.uniform(0, maxSize));
    return aabb(c.v[0] - h.v[0], c.v[1] - h.v[1], c.v[2] - h.v[2], c.v[0] + h.v[0], c.v[1] + h.v[1],
                c.v[2] + h.v[2]);
}

// Sums the squared gap per axis, with the radius in the fourth component. For a centre at x = 5
// and a box spanning 0 to 3 the gap is 2, adding 4; a radius of 2 still meets it, as touching
// counts. Radius zero works as a point-in-box test.
bool sphereMeetsBox(const hkVector4& s, const hkAabb& b)
{
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = std::max({b.m_min.v[i] - s.v[i], 0.0f, s.v[i] - b.m_max.v[i]});
        d2 += d * d;
    }
    return d2 <= s.v[3] * s.v[3];
}

// The stand-in linear cast of a box (the test's half extents, starting at the test's centre)
// against a triangle: the first fraction at which the swept box meets the triangle's box.
hkVector4 g_castStart, g_castHalf;

// Grows the target by the half extents and shifts it by the start, so the box becomes a point
// leaving the origin; then intersects the time spans of the three axes. With a target of 10 to 12,
// half extent 1, start 0 and path 20, the axis spans 9/20 to 13/20 and entry is at 0.45. A box
// that overlaps at the start yields 0; a miss yields 2, beyond any valid fraction.
float sweptBoxFraction(const hkAabb& target, const hkVector4& path)
{
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float lo = target.m_min.v[i] - g_castHalf.v[i] - g_castStart.v[i];
        const float hi = target.m_max.v[i] + g_castHalf.v[i] - g_castStart.v[i];
        // Without movement on this axis a division would be by zero; the axis either overlaps for
        // the whole path or rules the hit out.
        if (path.v[i] == 0.0f) {
            if (lo > 0.0f || hi < 0.0f) {
                return 2.0f;
            }
            continue;
        }
        float a = lo / path.v[i], b = hi / path.v[i];
        // A negative path component makes the far side come first, so the ends are swapped.
        if (a > b) {
            std::swap(a, b);
        }
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1 ? t0 : 2.0f;
}

// The signature has no room for the box's start and extents, so they come from the globals, which
// must be set before each cast. The downcast holds because this is registered for box against
// triangle only.
void standInLinearCast(const hkpCdBody& a, const hkpCdBody& b, const hkpLinearCastCollisionInput& input,
                       hkpCdPointCollector& collector, hkpCdPointCollector*)
{
    const hkpTriangleShape* t = static_cast<const hkpTriangleShape*>(b.m_shape);
    const hkAabb box = MoppBuildPrimitive::fromTriangle(0, t->m_vertexA, t->m_vertexB, t->m_vertexC).box;
    const float f = sweptBoxFraction(box, input.m_path);
    // The strict comparison means a later child at an equal fraction does not replace the earlier
    // one; the miss value 2 fails the first half.
    if (f <= 1.0f && f < collector.m_earlyOutDistance) {
        hkpCdPoint p{};
        // The fraction travels in the fourth component, where the collector reads it; the
        // direction is a filler.
        p.m_contact.m_separatingNormal.set(0, 1, 0, f);
        p.m_cdBodyA = &a;
        p.m_cdBodyB = &b;
        collector.addCdPoint(p);
    }
}

// Overwrites the last hit without comparing. That yields the minimum only because each hit lowers
// the early-out distance and the cast function reports nothing that is not nearer. Body pointers
// are read during the call and not kept.
struct NearestCastCollector : hkpCdPointCollector {
    NearestCastCollector() { m_earlyOutDistance = 1.0f; }
    float fraction = 2.0f;
    uint32_t key = HK_INVALID_SHAPE_KEY;
    int calls = 0;
    void addCdPoint(const hkpCdPoint& p) override
    {
        ++calls;
        fraction = p.m_contact.m_separatingNormal.v[3];
        key = p.m_cdBodyB->m_shapeKey;
        m_earlyOutDistance = fraction;
    }
};

// Draws from the same generator as the soups, so adding or removing a draw shifts the random input
// of what follows. The dense flag turns on the minimum hit counts, which a handful of triangles
// could not be expected to reach.
void checkQueries(const Built& b, bool chunked, Random& rnd, bool dense)
{
    const hkpMoppCode* code = b.code;
    // Compared with a sorted list below without being sorted itself, so the children must iterate
    // in ascending key order.
    std::vector<uint32_t> built;
    for (const auto& [key, c] : b.triangles.children) {
        built.push_back(key);
    }
    // every built key exactly once for a box around everything
    hkArray<uint32_t> all;
    collectKeysInAabbOnce(code, aabb(-1e4f, -1e4f, -1e4f, 1e4f, 1e4f, 1e4f), all);
    EXPECT_EQ(sorted(all), built);

    // Totals over all 150 queries, compared after the loop. The bound leaves four extra children
    // per query, 600 in all, so that soups with hardly any overlap still pass. A tree of 2000
    // triangles that pruned nothing would report 300,000.
    size_t reported = 0, overlapping = 0;
    for (int q = 0; q < 150; ++q) {
        const hkAabb box = randomBox(rnd, q % 3 == 0 ? 15.0f : 2.0f);
        hkArray<uint32_t> keys;
        collectKeysInAabbOnce(code, box, keys);
        const std::vector<uint32_t> found = sorted(keys);
        bool any = false;
        // Only lost children fail here: the code may report extra ones, whose number the totals
        // limit.
        for (const auto& [key, c] : b.triangles.children) {
            if (boxesOverlap(box, b.triangles.boxOf(key))) {
                any = true;
                ++overlapping;
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), key)) << "box query " << q << " lost " << key;
            }
        }
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()); // no key twice
        reported += found.size();
        if (!chunked) {
            // the early-exit form says yes whenever a child overlaps
            hkVector4 centre, half;
            centre.setAdd4(box.m_min, box.m_max);
            centre.mul4(0.5f);
            half.setSub4(box.m_max, box.m_min);
            half.mul4(0.5f);
            // Checked in one direction only, as a yes without an overlapping child is allowed.
            if (any) {
                EXPECT_TRUE(hitsAnyTerminalOnce(code, hkTransform(hkQuaternion(hkVector4(0, 0, 1), 0.0f), centre), half, 0.0f));
            }
        }
    }
    // the tree prunes: small boxes get few children beyond the overlapping ones
    EXPECT_LT(reported, overlapping * 2 + 150 * 4);

    for (int q = 0; q < 60; ++q) {
        const hkTransform t(hkQuaternion(hkVector4(rnd.uniform(-1, 1), rnd.uniform(-1, 1), 1), rnd.uniform(0, 3)),
                            hkVector4(rnd.uniform(-50, 50), rnd.uniform(-50, 50), rnd.uniform(-50, 50)));
        const hkVector4 half(rnd.uniform(0.1f, 5), rnd.uniform(0.1f, 5), rnd.uniform(0.1f, 5));
        // The yardstick is the axis-aligned box around the oriented one, so a child that meets
        // just an empty corner of it must be reported too. Both calls need the same 0.25 radius
        // for the comparison to hold.
        hkAabb enclosing;
        hkpMoppObbVirtualMachine::calcAabbOfObb(t, half, 0.25f, enclosing);
        hkArray<uint32_t> keys;
        collectKeysInObbOnce(code, t, half, 0.25f, keys);
        const std::vector<uint32_t> found = sorted(keys);
        for (const auto& [key, c] : b.triangles.children) {
            if (boxesOverlap(enclosing, b.triangles.boxOf(key))) {
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), key)) << "oriented box " << q;
            }
        }
    }

    if (!chunked) {
        for (int q = 0; q < 100; ++q) {
            // Every tenth sphere has radius zero and acts as a point query.
            const hkVector4 s(rnd.uniform(-55, 55), rnd.uniform(-55, 55), rnd.uniform(-55, 55),
                              q % 10 == 0 ? 0.0f : rnd.uniform(0, 12));
            hkArray<uint32_t> keys;
            collectKeysInSphereOnce(code, s, keys);
            const std::vector<uint32_t> found = sorted(keys);
            for (const auto& [key, c] : b.triangles.children) {
                if (sphereMeetsBox(s, b.triangles.boxOf(key))) {
                    ASSERT_TRUE(std::binary_search(found.begin(), found.end(), key)) << "sphere " << q;
                }
            }
        }
    }

    // rays: the nearest hit of the machine is brute force's nearest hit
    int hits = 0;
    for (int q = 0; q < 150; ++q) {
        hkVector4 from(rnd.uniform(-70, 70), rnd.uniform(-70, 70), rnd.uniform(-70, 70));
        hkVector4 to(rnd.uniform(-70, 70), rnd.uniform(-70, 70), rnd.uniform(-70, 70));
        // Rays 0, 7 and 14 run along x, y and z, giving directions with two components of exactly
        // zero.
        if (q % 7 == 0) {
            to = from;
            to.v[q % 3] += 100.0f; // along an axis
        }
        const hkpShapeRayCastInput in = shape_test::ray(from, to);
        hkpShapeRayCastOutput viaCode, brute;
        hkpMoppLongRayVirtualMachine machine;
        const bool a = machine.castRay(&b.triangles, code, in, viaCode);
        const bool c = b.triangles.castRay(in, brute);
        ASSERT_EQ(a, c) << "ray " << q;
        if (a) {
            ++hits;
            EXPECT_EQ(viaCode.m_hitFraction, brute.m_hitFraction) << "ray " << q;
            // The key is not compared with brute force's, because two triangles may be hit at the
            // same fraction. Casting against the reported triangle alone, with a fresh output,
            // shows that it really is a nearest one.
            const uint32_t key = viaCode.m_shapeKeys[0];
            hkpShapeRayCastOutput alone;
            alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
            ASSERT_TRUE(b.triangles.getChildShape(key, buffer)->castRay(in, alone));
            EXPECT_EQ(alone.m_hitFraction, brute.m_hitFraction);
        }
    }
    // Keeps the loop from passing merely because nearly all rays missed.
    if (dense) {
        EXPECT_GT(hits, 10);
    }

    // box casts through the MOPP shape, with the dispatcher's (stand-in) linear cast
    hkpCollisionDispatcher dispatcher;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_linearCastFunc = &standInLinearCast;
    dispatcher.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_TRIANGLE);
    hkpMoppBvTreeShape shape(&b.triangles, b.code);
    int castHits = 0;
    for (int q = 0; q < 60; ++q) {
        g_castStart.set(rnd.uniform(-70, 70), rnd.uniform(-70, 70), rnd.uniform(-70, 70));
        g_castHalf.set(rnd.uniform(0.05f, 4), rnd.uniform(0.05f, 4), rnd.uniform(0.05f, 4));
        hkVector4 end(rnd.uniform(-70, 70), rnd.uniform(-70, 70), rnd.uniform(-70, 70));
        // Copying the start leaves the other two path components exactly zero, which reaches the
        // no-movement branch of the swept test.
        if (q % 5 == 0) {
            end = g_castStart;
            end.v[q % 3] += 120.0f;
        }
        hkpBoxShape box(g_castHalf, 0.0f);
        hkpCdBody bodyA(&box, nullptr), bodyB(&shape, nullptr);
        hkpLinearCastCollisionInput input;
        input.m_dispatcher = &dispatcher;
        input.m_path.setSub4(end, g_castStart);
        hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
        cast.m_from = g_castStart;
        cast.m_to = end;
        cast.m_halfExtents = g_castHalf;
        cast.m_collisionInput = &input;
        cast.m_bodyA = &bodyA;
        cast.m_bodyB = &bodyB;
        // A new collector for each cast, since its early-out distance shrinks with hits and would
        // hide farther hits of the next cast.
        NearestCastCollector collector;
        hkpMoppAabbCastVirtualMachine machine;
        machine.aabbCast(cast, collector, nullptr);
        float best = 2.0f;
        for (const auto& [key, c] : b.triangles.children) {
            best = std::min(best, sweptBoxFraction(b.triangles.boxOf(key), input.m_path));
        }
        if (best <= 1.0f) {
            ++castHits;
            EXPECT_EQ(collector.fraction, best) << "cast " << q;
            // Tied children may be reported in either order, so the key is judged by its fraction.
            EXPECT_EQ(sweptBoxFraction(b.triangles.boxOf(collector.key), input.m_path), best);
        } else {
            EXPECT_EQ(collector.calls, 0);
        }
    }
    if (dense) {
        EXPECT_GT(castHits, 5);
    }
}

} // namespace

TEST(MoppRoundTrip, BuilderOutputAgainstBruteForce)
{
    MoppScope scope;
    Random rnd(2024);
    // Small counts cover trees with hardly anything to split, and one triangle is built both plain
    // and chunked. The cases share one seeded generator, so reordering them changes their soups.
    struct Case {
        int n;
        bool sparse;
        bool chunked;
    } cases[] = {{1, false, false}, {2, true, false}, {7, true, true},     {300, true, false},
                 {300, false, true}, {2000, true, false}, {2000, false, true}, {1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.sparse ? " sparse" : "") << (c.chunked ? " chunked" : ""));
        KeyedContainer soup;
        randomSoup(rnd, c.n, c.sparse, soup);
        Built b;
        build(soup, c.chunked, b);
        // A fatal assertion in the helper ends only the helper; going on would query missing code
        // or partly re-keyed triangles.
        if (HasFatalFailure()) {
            return;
        }
        checkQueries(b, c.chunked, rnd, c.n >= 300);
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Every triangle of a flat grid (many equal coordinates, zero thickness) is found by the rays
// that cross it straight down.
TEST(MoppRoundTrip, FlatGridRaysHitEveryCell)
{
    MoppScope scope;
    KeyedContainer grid;
    // Keys run in loop order, two per cell, so cell (x, z) owns 2 * (20z + x) and the key after
    // it. The ray checks rely on this order.
    uint32_t key = 0;
    for (int z = 0; z < 20; ++z) {
        for (int x = 0; x < 20; ++x) {
            // Both triangles of a cell wind so that their normals point to +y, towards the start
            // of the rays.
            grid.addTriangle(key++, hkVector4(float(x), 0, float(z)), hkVector4(float(x), 0, float(z + 1)),
                             hkVector4(float(x + 1), 0, float(z)));
            grid.addTriangle(key++, hkVector4(float(x + 1), 0, float(z)), hkVector4(float(x), 0, float(z + 1)),
                             hkVector4(float(x + 1), 0, float(z + 1)));
        }
    }
    CodeRef code(buildMoppCode(grid.primitives()));
    for (int z = 0; z < 20; ++z) {
        for (int x = 0; x < 20; ++x) {
            // At offsets 0.25 and 0.25 the ray is inside the cell's first triangle, whose long
            // edge lies where the offsets sum to 1. For x = 3, z = 2 the expected key is 86. Going
            // from y = 5 to -5 it crosses the plane at fraction 0.5.
            const hkpShapeRayCastInput in =
                shape_test::ray(hkVector4(x + 0.25f, 5, z + 0.25f), hkVector4(x + 0.25f, -5, z + 0.25f));
            hkpShapeRayCastOutput out;
            hkpMoppLongRayVirtualMachine machine;
            ASSERT_TRUE(machine.castRay(&grid, code, in, out)) << x << "," << z;
            EXPECT_EQ(out.m_shapeKeys[0], uint32_t(2 * (z * 20 + x)));
            EXPECT_FLOAT_EQ(out.m_hitFraction, 0.5f);
        }
    }
}
