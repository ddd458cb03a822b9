// The float-box machines (plane sets and spheres, with contained subtrees listed whole) and the
// find-all machine.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collide/mopp/hkpMoppFindAllVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppUsingFloatAabbVirtualMachine.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;
using Planes = hkpMoppUsingFloatAabbVirtualMachine::Planes;

namespace {

// x in [10, 20) left, [30, 40) right (both bounded), terminals 0 and 1; a diagonal node below
// the right child puts terminals 2 and 3 behind it.
CodeRef sample()
{
    MoppAssembler a;
    // Each split emits its left child straight after itself and names the right child by label, so
    // both labels must exist before the code they will mark; bind then places them.
    const auto right = a.newLabel(), diagRight = a.newLabel();
    a.split(CMD_SPLIT_X, 20, 30, right);
    a.bound(0, 10, 20);
    a.terminal(0);
    a.bind(right);
    a.bound(0, 30, 40);
    // The base applies to the terminals that follow on this branch: the ones written as 0 and 2
    // report keys 0 + 1 = 1 and 2 + 1 = 3. The left child comes before it and keeps key 0, so the
    // keys are 0, 1 and 3, with no key 2.
    a.addTerminalBase(8, 1);
    a.split(CMD_SPLIT_XY, 200, 10, diagRight);
    a.terminal(0);
    a.bind(diagRight);
    a.terminal(2);
    return CodeRef(a.makeCode(unitGrid()));
}

// A point p has the value n . p + d, and negative is inside. With (1, 0, 0, -25), x = 20 gives -5
// (inside) and x = 30 gives 5 (outside).
hkVector4 plane(float nx, float ny, float nz, float d) { return hkVector4(nx, ny, nz, d); }

} // namespace

TEST(MoppFindAllVirtualMachine, AllFirstAndLast)
{
    MoppScope scope;
    CodeRef code = sample();
    hkArray<uint32_t> all;
    getAllKeysOnce(code, all);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()), (std::vector<uint32_t>{0, 1, 3}));
    // The machine is built on the guard, so the guard is declared first and outlives it;
    // guard.begin() is where both walks start.
    hkpMopp::WalkGuard guard(code, false);
    hkpMoppFindAllVirtualMachine m(guard);
    hkArray<uint32_t> first, last;
    m.getFirstKey(first, {}, guard.begin());
    m.getLastKey(last, {}, guard.begin());
    EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.end()), std::vector<uint32_t>{0});
    EXPECT_EQ(std::vector<uint32_t>(last.begin(), last.end()), std::vector<uint32_t>{3});
    // a single terminal is both its first and its last key
    CodeRef single(makeMoppCode({CMD_TERMINAL_8, 77}, unitGrid()));
    hkpMopp::WalkGuard g2(single, false);
    hkpMoppFindAllVirtualMachine m2(g2);
    // One array takes both results: {77, 77} shows that the second call appends and does not clear
    // what the first one left.
    hkArray<uint32_t> both;
    m2.getFirstKey(both, {}, g2.begin());
    m2.getLastKey(both, {}, g2.begin());
    EXPECT_EQ(std::vector<uint32_t>(both.begin(), both.end()), (std::vector<uint32_t>{77, 77}));
    EXPECT_TRUE(scope.errors.reports.empty());
}

TEST(MoppUsingFloatAabbVirtualMachine, PlaneSets)
{
    MoppScope scope;
    CodeRef code = sample();
    hkpMoppUsingFloatAabbVirtualMachine m;
    // no planes: everything is contained, as one range in the ranges form
    hkArray<uint32_t> keys, contained;
    ASSERT_EQ(m.queryPlanes(code, Planes{}, keys, contained), HK_SUCCESS);
    EXPECT_EQ(keys.getSize(), 0);
    EXPECT_EQ(sorted(contained), (std::vector<uint32_t>{0, 1, 3}));
    hkArray<uint32_t> ranges;
    keys.clear();
    // A range is a pair of first and last key. {0, 3} stands for the keys 0, 1 and 3, so a range
    // does not promise that every number between its ends is a key.
    ASSERT_EQ(m.queryPlanesRanges(code, Planes{}, keys, ranges), HK_SUCCESS);
    EXPECT_EQ(std::vector<uint32_t>(ranges.begin(), ranges.end()), (std::vector<uint32_t>{0, 3}));

    // x < 25: the left child (bounded to [10, 20]) lies inside, the right outside
    const hkVector4 below25 = plane(1, 0, 0, -25);
    keys.clear();
    contained.clear();
    // Left box: 20 - 25 = -5 at its largest, so all of it is inside. Right box: 30 - 25 = 5 at its
    // smallest, so all of it is outside and neither key 1 nor key 3 appears.
    ASSERT_EQ(m.queryPlanes(code, Planes{1, &below25}, keys, contained), HK_SUCCESS);
    EXPECT_EQ(keys.getSize(), 0);
    EXPECT_EQ(std::vector<uint32_t>(contained.begin(), contained.end()), std::vector<uint32_t>{0});

    // x < 20 touches the left child's box from the inside: partial, its key comes singly
    const hkVector4 below20 = plane(1, 0, 0, -20);
    keys.clear();
    contained.clear();
    // The largest value over the left box is 20 - 20 = 0, and containment needs a value strictly
    // below zero. The smallest is 10 - 20 = -10, so the box is not rejected either.
    ASSERT_EQ(m.queryPlanes(code, Planes{1, &below20}, keys, contained), HK_SUCCESS);
    EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()), std::vector<uint32_t>{0});
    EXPECT_EQ(contained.getSize(), 0);

    // x > 5: both children inside, the right one classified (and listed) first
    const hkVector4 above5 = plane(-1, 0, 0, 5);
    keys.clear();
    contained.clear();
    ASSERT_EQ(m.queryPlanes(code, Planes{1, &above5}, keys, contained), HK_SUCCESS);
    // Compared unsorted on purpose, since the order is part of the check: the right subtree gives
    // 1 and 3 before the left one gives 0.
    EXPECT_EQ(std::vector<uint32_t>(contained.begin(), contained.end()), (std::vector<uint32_t>{1, 3, 0}));

    // five planes: two groups, the second holding the fifth plane four times
    const hkVector4 five[5] = {plane(1, 0, 0, -100), plane(0, 1, 0, -100), plane(0, 0, 1, -100),
                               plane(-1, 0, 0, -100), plane(0, -1, 0, 3)};
    keys.clear();
    contained.clear();
    ASSERT_EQ(m.queryPlanes(code, Planes{5, five}, keys, contained), HK_SUCCESS);
    ASSERT_EQ(m.getNumPlaneGroups(), 2);
    for (int i = 0; i < 4; ++i) {
        // A group stores its four planes by component: four x, then four y, z and w, so plane i
        // has its y at 4 + i and its w at 12 + i.
        EXPECT_EQ(m.getPlaneGroup(1)[4 + i], -1.0f);  // y components
        // For the fifth plane 2 * (3 + 0) = 6, as the grid offset adds nothing here.
        EXPECT_EQ(m.getPlaneGroup(1)[12 + i], 6.0f); // w' = 2 (d + n . offset)
    }
    float dots[4];
    hkpMoppUsingFloatAabbVirtualMachine::dot4Planes(m.getPlaneGroup(0), hkVector4(1, 2, 3), dots);
    // Only the normals enter the products. With w included, the first plane would give 1 - 200 =
    // -199 instead of 1.
    EXPECT_EQ(std::vector<float>(dots, dots + 4), (std::vector<float>{1, 2, 3, -1}));

    // more planes than the machine holds are refused
    std::vector<hkVector4> many(33, plane(1, 0, 0, 0));
    EXPECT_EQ(m.queryPlanes(code, Planes{33, many.data()}, keys, contained), HK_FAILURE);
    EXPECT_EQ(m.queryPlanes(code, Planes{-1, many.data()}, keys, contained), HK_FAILURE);
    // 32 is the largest count accepted; 33 and negative counts fail.
    EXPECT_EQ(m.queryPlanes(code, Planes{32, many.data()}, keys, contained), HK_SUCCESS);
}

TEST(MoppUsingFloatAabbVirtualMachine, Spheres)
{
    MoppScope scope;
    CodeRef code = sample();
    hkpMoppUsingFloatAabbVirtualMachine m;
    hkArray<uint32_t> keys, contained;
    m.querySphere(code, hkVector4(128, 128, 128, 1000), keys, contained); // encloses the root
    EXPECT_EQ(keys.getSize(), 0);
    EXPECT_EQ(sorted(contained), (std::vector<uint32_t>{0, 1, 3}));
    keys.clear();
    contained.clear();
    // x = 15 lies in the left slab's x range, so it is y = 300 that keeps this sphere away.
    m.querySphere(code, hkVector4(15, 300, 0, 1), keys, contained); // far from both
    EXPECT_EQ(keys.getSize() + contained.getSize(), 0);
    keys.clear();
    // The sphere spans x from 5 to 25, so it meets the left slab but not the right one, which
    // starts at 30. The slab reaches far beyond radius 10 in y and z, so it is only partly covered
    // and key 0 comes singly.
    m.querySphereRanges(code, hkVector4(15, 128, 128, 10), keys, contained); // in the left slab
    EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()), std::vector<uint32_t>{0});
}

// Built code: the find-all machine returns exactly the built keys; plane and sphere queries
// return every child they may reach, and list as contained only children wholly inside.
TEST(MoppUsingFloatAabbVirtualMachine, RoundTripWithBuiltCode)
{
    MoppScope scope;
    shape_test::Random rnd(99);
    KeyedContainer soup;
    for (uint32_t i = 0; i < 800; ++i) {
        const hkVector4 c(rnd.uniform(-40, 40), rnd.uniform(-40, 40), rnd.uniform(-40, 40));
        soup.addTriangle(i * 3 + 100000, c, hkVector4(c.v[0] + rnd.uniform(0, 2), c.v[1], c.v[2] + 1),
                         hkVector4(c.v[0], c.v[1] + rnd.uniform(0, 2), c.v[2]));
    }
    CodeRef code(buildMoppCode(soup.primitives()));
    hkArray<uint32_t> all;
    getAllKeysOnce(code, all);
    std::vector<uint32_t> built;
    for (const auto& [key, c] : soup.children) {
        built.push_back(key);
    }
    // Only the walked keys are sorted here, so the match also relies on children iterating in
    // ascending key order.
    EXPECT_EQ(sorted(all), built);

    hkpMoppUsingFloatAabbVirtualMachine m;
    for (int q = 0; q < 40; ++q) {
        // One to six planes, so rounds with five or six also exercise a second, partly padded
        // group.
        const int n = 1 + q % 6;
        std::vector<hkVector4> planes;
        const hkVector4 centre(rnd.uniform(-30, 30), rnd.uniform(-30, 30), rnd.uniform(-30, 30));
        for (int i = 0; i < n; ++i) {
            hkVector4 nrm(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
            nrm.normalize3();
            // At the centre each plane's value is minus the random distance, at most about -2, so
            // the centre is inside all planes and the region is never empty.
            planes.push_back(hkVector4(nrm.v[0], nrm.v[1], nrm.v[2], -nrm.dot3(centre) - rnd.uniform(2, 25)));
        }
        hkArray<uint32_t> keys, contained;
        ASSERT_EQ(m.queryPlanes(code, Planes{n, planes.data()}, keys, contained), HK_SUCCESS);
        std::vector<uint32_t> found = sorted(keys);
        const std::vector<uint32_t> inside = sorted(contained);
        found.insert(found.end(), inside.begin(), inside.end());
        // A child may be reported singly or as part of a contained subtree, and both count as
        // found. Two sorted runs joined are not sorted as a whole, which binary_search needs.
        std::sort(found.begin(), found.end());
        for (const auto& [key, c] : soup.children) {
            const hkAabb b = soup.boxOf(key);
            bool rejected = false, within = true;
            for (const hkVector4& p : planes) {
                // lo and hi become the smallest and largest plane value over the box. For plane
                // (-1, 0, 0, 5) and x in [10, 20] the products are -10 and -20, giving lo = -15
                // and hi = -5; taking min and max per axis handles negative normals.
                float lo = p.v[3], hi = p.v[3];
                for (int i = 0; i < 3; ++i) {
                    lo += std::min(p.v[i] * b.m_min.v[i], p.v[i] * b.m_max.v[i]);
                    hi += std::max(p.v[i] * b.m_min.v[i], p.v[i] * b.m_max.v[i]);
                }
                rejected = rejected || lo >= 0.0f;
                within = within && hi < 0.0f;
            }
            const bool listed = std::binary_search(found.begin(), found.end(), key);
            // A one-way check: a child that no single plane rejects must be listed, while an extra
            // key in the singles is allowed.
            if (!rejected) {
                ASSERT_TRUE(listed) << "planes " << q << " lost " << key;
            }
            // Contained keys are held to the stricter rule, because a caller may take them without
            // a test of its own: the child's box must be inside every plane.
            if (std::binary_search(inside.begin(), inside.end(), key)) {
                EXPECT_TRUE(within) << "planes " << q << ": " << key << " listed as contained";
            }
        }
    }
    for (int q = 0; q < 40; ++q) {
        const hkVector4 s(rnd.uniform(-40, 40), rnd.uniform(-40, 40), rnd.uniform(-40, 40), rnd.uniform(0, 30));
        hkArray<uint32_t> keys, contained;
        m.querySphere(code, s, keys, contained);
        std::vector<uint32_t> found = sorted(keys);
        const std::vector<uint32_t> inside = sorted(contained);
        found.insert(found.end(), inside.begin(), inside.end());
        std::sort(found.begin(), found.end());
        for (const auto& [key, c] : soup.children) {
            const hkAabb b = soup.boxOf(key);
            float nearest = 0, farthest = 0;
            for (int i = 0; i < 3; ++i) {
                // d is the gap from the centre to the box on this axis, zero when the centre lies
                // within it; f is the distance to the farther face. For [10, 20] and a centre at
                // 25, d = 5 and f = 15.
                const float d = std::max({b.m_min.v[i] - s.v[i], 0.0f, s.v[i] - b.m_max.v[i]});
                const float f = std::max(std::fabs(b.m_min.v[i] - s.v[i]), std::fabs(b.m_max.v[i] - s.v[i]));
                nearest += d * d;
                farthest += f * f;
            }
            // Squared distances are compared with the squared radius; a box that the sphere just
            // touches must be listed too.
            if (nearest <= s.v[3] * s.v[3]) {
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), key)) << "sphere " << q;
            }
            if (std::binary_search(inside.begin(), inside.end(), key)) {
                // The farthest corner must lie within the sphere; the factor leaves room for float
                // rounding, for example 100.01 instead of 100 at radius 10.
                EXPECT_LT(farthest, s.v[3] * s.v[3] * 1.0001f) << "sphere " << q;
            }
        }
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}
