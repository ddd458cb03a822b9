/*
 * Exercises a three-axis sweep-and-prune broadphase by placing boxes and checking the reported
 * pairs, the stored 16-bit endpoints and the marker lists, with checkConsistency as a recurring
 * check of the structure. The earlier tests use world-space boxes whose answers can be worked out
 * by hand. The shift and marker tests further down place objects at exact quantised values and
 * compare the broadphase with a brute-force pass over the stored values. Each test owns its sweep
 * through SweepScope, so no broadphase state passes from one test to the next. Objects are
 * identified by the address of their handle, so a handle must not move in memory while it is
 * inserted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "physics/base/thread/hkCriticalSection.h"
#include "physics/collide/BroadphaseTestSupport.h"

using namespace collide_test;

namespace {
// Copying the bytes gives the exact bit pattern without breaking the aliasing rules, as a pointer
// cast would.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Owns one broadphase together with the thread memory it is created under. Members are built in
// declaration order, so tm exists before makeSweep runs. The destructor body drops the reference
// before tm is destroyed, so swapping the two members would break construction.
struct SweepScope {
    explicit SweepScope(int markers = 0, float lo = -100, float hi = 100) : bp(makeSweep(lo, hi, markers)) {}
    ~SweepScope() { bp->removeReference(); }
    ThreadMemoryScope tm;
    hkp3AxisSweep* bp;
};
} // namespace

TEST(AxisSweep, MarkerCountsAndTheRoundingCorrection)
{
    // k is the base-two logarithm of the wanted count, rounded down, and 2^k - 1 markers result.
    // Wanting 5 gives k = 2 and 3 markers, 8 gives k = 3 and 7 markers, while 0 and 1 both give
    // none.
    struct Case {
        int wanted, k, markers;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {5, 2, 3}, {8, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        SweepScope s(c.wanted);
        EXPECT_EQ(s.bp->m_markerShiftBits, c.k);
        EXPECT_EQ(s.bp->m_numMarkers, c.markers);
        EXPECT_EQ(s.bp->getObjectCount(), c.markers);
        // Each marker puts a minimum and a maximum endpoint on x, beside the two sentinel
        // endpoints: 3 markers give 2 + 2 * 3 = 8 entries. The other axes carry no marker
        // endpoints, so y stays at 2.
        EXPECT_EQ(s.bp->m_axis[0].getSize(), 2 + 2 * c.markers);
        EXPECT_EQ(s.bp->m_axis[1].getSize(), 2);
        EXPECT_EQ(s.bp->m_axis[2][1].m_value, 0xFFFD);
        // Compared as a bit pattern, so even a change in the last bit of the constant fails.
        EXPECT_EQ(bitsOf(s.bp->m_roundingCorrection), 0xBB800400u);
        EXPECT_EQ(s.bp->checkConsistency(), nullptr);
    }
    SweepScope five(5);
    // Markers split the 16-bit range evenly: with k = 2 the step is 0x10000 >> 2 = 0x4000.
    EXPECT_EQ(five.bp->m_markers[0].m_value, 0x4000);
    EXPECT_EQ(five.bp->m_markers[1].m_value, 0x8000);
    EXPECT_EQ(five.bp->m_markers[2].m_value, 0xC000);
}

TEST(AxisSweep, QuantisationAtTheWorldBorders)
{
    SweepScope s;
    hkpBroadPhaseHandle atMin, beyond;
    hkArray<hkpBroadPhasePair> pairs;
    hkArray<hkpBroadPhaseHandle*> handles;
    hkArray<hkAabb> boxes;
    handles.pushBack(&atMin);
    handles.pushBack(&beyond);
    // A box of zero size on the lower corner still gets a non-empty interval. Minima are stored
    // even and maxima odd, so it becomes 0..1 and its minimum sorts before its own maximum.
    boxes.pushBack(box(-100, -100, -100, -100, -100, -100));
    // This box lies wholly outside the world. It is accepted and clamped to the last even and odd
    // values, 0xFFFC and 0xFFFD, rather than refused.
    boxes.pushBack(box(150, 150, 150, 160, 160, 160));
    s.bp->addObjectBatch(handles, boxes, pairs);
    const Q16 a = stored(*s.bp, atMin);
    const Q16 b = stored(*s.bp, beyond);
    EXPECT_EQ(a.mn[0], 0);
    EXPECT_EQ(a.mx[0], 1);
    EXPECT_EQ(b.mn[2], 0xFFFC);
    EXPECT_EQ(b.mx[2], 0xFFFD);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);

    hkVector4 wmin, wmax;
    s.bp->getWorldExtents(wmin, wmax);
    EXPECT_NEAR(wmin.v[0], -100, 1e-4);
    EXPECT_NEAR(wmax.v[1], 100, 1e-3);
}

TEST(AxisSweep, TouchingBoxesOverlap)
{
    SweepScope s;
    hkpBroadPhaseHandle h1, h2;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&h1, box(0, 0, 0, 10, 10, 10), pairs);
    // Both boxes have the coordinate 10 on x. The minimum is stored even and the maximum odd, so
    // the second box's minimum does not pass the first one's maximum and the pair counts as
    // overlapping.
    s.bp->addObject(&h2, box(10, 0, 0, 20, 10, 10), pairs);
    ASSERT_EQ(pairs.getSize(), 1);
    // The object being added comes first in the pair, the one already present second.
    EXPECT_EQ(pairs[0].m_a, &h2);
    EXPECT_EQ(pairs[0].m_b, &h1);
    // a query box touching at one coordinate reports it too
    hkArray<hkpBroadPhasePair> q;
    s.bp->queryAabb(box(-5, 0, 0, 0, 1, 1), q);
    ASSERT_EQ(q.getSize(), 1);
    // A box query has no object of its own, so m_a is null and the object found is in m_b.
    EXPECT_EQ(q[0].m_a, nullptr);
    EXPECT_EQ(q[0].m_b, &h1);
}

TEST(AxisSweep, IdenticalBoxesSortInsideEachOther)
{
    SweepScope s;
    hkpBroadPhaseHandle h1, h2;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&h1, box(1, 1, 1, 5, 5, 5), pairs);
    s.bp->addObject(&h2, box(1, 1, 1, 5, 5, 5), pairs);
    ASSERT_EQ(pairs.getSize(), 1);
    EXPECT_EQ(pairs[0].m_a, &h2);
    // m_id is an index into m_nodes, so the node is looked up again through the handle rather than
    // kept across later inserts or removals.
    const hkp3AxisSweepNode& n1 = s.bp->m_nodes[int(h1.m_id)];
    const hkp3AxisSweepNode& n2 = s.bp->m_nodes[int(h2.m_id)];
    // Equal values leave the order to the insertion: the later object opens after the earlier one
    // and closes before it. It nests inside on each axis, which is what makes the two overlap in
    // endpoint order.
    for (int a = 0; a < 3; ++a) {
        EXPECT_GT(n2.pos(a, 0), n1.pos(a, 0));
        EXPECT_LT(n2.pos(a, 1), n1.pos(a, 1));
    }
}

TEST(AxisSweep, AJumpOverAnotherIsInBothLists)
{
    SweepScope s;
    hkpBroadPhaseHandle h1, h2;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&h1, box(0, 0, 0, 1, 1, 1), pairs);
    s.bp->addObject(&h2, box(-50, 0, 0, -40, 1, 1), pairs);
    EXPECT_EQ(pairs.getSize(), 0);
    hkpBroadPhaseHandle* moved[] = {&h2};
    // The move goes from x -50..-40 to 40..50, across the object at 0..1. The two overlap neither
    // before nor after, yet the pair turns up in both added and lost, so a caller who wants the
    // net change must cancel pairs found in both.
    hkAabb to = box(40, 0, 0, 50, 1, 1);
    hkArray<hkpBroadPhasePair> added, lost;
    s.bp->updateAabbs(moved, &to, 1, added, lost);
    ASSERT_EQ(added.getSize(), 1);
    ASSERT_EQ(lost.getSize(), 1);
    EXPECT_EQ(added[0].m_a, &h2);
    EXPECT_EQ(lost[0].m_b, &h1);

    // the same box again reports nothing
    hkArray<hkpBroadPhasePair> a2, l2;
    s.bp->updateAabbs(moved, &to, 1, a2, l2);
    EXPECT_EQ(a2.getSize() + l2.getSize(), 0);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
}

TEST(AxisSweep, RemovingMovesTheLastNodeIntoTheSlot)
{
    SweepScope s;
    hkpBroadPhaseHandle h[3];
    hkArray<hkpBroadPhasePair> pairs;
    for (int i = 0; i < 3; ++i) {
        // Box i spans i to i + 1.5 on x, so neighbours overlap but the first and third do not:
        // 0..1.5 ends before 2..3.5 begins.
        s.bp->addObject(&h[i], box(float(i), 0, 0, float(i) + 1.5f, 1, 1), pairs);
    }
    hkArray<hkpBroadPhasePair> lost;
    // The node removed here is already the last one, so no other object changes its id. Ids start
    // at 1 because node 0 holds the sentinel.
    s.bp->removeObject(&h[2], lost);
    EXPECT_EQ(h[0].m_id, 1u);
    EXPECT_EQ(h[1].m_id, 2u);
    ASSERT_EQ(lost.getSize(), 1);
    EXPECT_EQ(lost[0].m_b, &h[1]);
    // The hole at slot 1 is filled by the last node, so h[1] goes from id 2 to id 1. An id read
    // before a removal may therefore name another object afterwards.
    s.bp->removeObject(&h[0], lost);
    EXPECT_EQ(h[1].m_id, 1u);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
    EXPECT_EQ(s.bp->getObjectCount(), 1);
}

TEST(AxisSweep, MarkerListsFollowInsertMoveAndRemove)
{
    SweepScope s(5); // markers at x values 0x4000, 0x8000, 0xC000: world x -50, 0, 50
    hkpBroadPhaseHandle h;
    hkArray<hkpBroadPhasePair> pairs, lost;
    s.bp->addObject(&h, box(-1, 0, 0, 1, 1, 1), pairs);
    // The box -1..1 contains x = 0, where the middle marker sits, so that marker lists it and the
    // marker at -50 does not.
    EXPECT_EQ(s.bp->m_markers[1].m_overlappingObjects.getSize(), 1);
    EXPECT_EQ(s.bp->m_markers[0].m_overlappingObjects.getSize(), 0);
    hkpBroadPhaseHandle* moved[] = {&h};
    // The new box covers -50 but not 0, so the update has to take the object off one marker's list
    // and put it on another's.
    hkAabb to = box(-60, 0, 0, -40, 1, 1);
    s.bp->updateAabbs(moved, &to, 1, pairs, lost);
    EXPECT_EQ(s.bp->m_markers[0].m_overlappingObjects.getSize(), 1);
    EXPECT_EQ(s.bp->m_markers[1].m_overlappingObjects.getSize(), 0);
    EXPECT_EQ(pairs.getSize() + lost.getSize(), 0); // markers are never pairs
    s.bp->removeObject(&h, lost);
    EXPECT_EQ(s.bp->m_markers[0].m_overlappingObjects.getSize(), 0);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
}

TEST(AxisSweep, BatchEdgeCases)
{
    SweepScope s(8);
    hkpBroadPhaseHandle old1, old2, n1, n2;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&old1, box(0, 0, 0, 10, 10, 10), pairs);
    s.bp->addObject(&old2, box(5, 5, 5, 15, 15, 15), pairs);
    // old1 and old2 overlap each other, so their pair is dropped here to leave just what the batch
    // reports.
    pairs.clear();

    hkArray<hkpBroadPhaseHandle*> handles;
    hkArray<hkAabb> boxes;
    handles.pushBack(&n1);
    s.bp->addObjectBatch(handles, boxes, pairs); // no boxes: nothing happens
    // The object count includes the markers: 2 objects plus the 7 markers that a wanted count of 8
    // gives.
    EXPECT_EQ(s.bp->getObjectCount(), 2 + 7);

    handles.pushBack(&n2);
    boxes.pushBack(box(20, 0, 0, 30, 1, 1));  // n1 overlaps n2 only
    boxes.pushBack(box(-100, 0, 0, 25, 1, 1)); // n2 opens first on x, overlaps old1 and n1
    s.bp->addObjectBatch(handles, boxes, pairs);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
    std::set<PairKey> got;
    for (const auto& p : pairs) {
        // The insert fails on a key already present, so a pair reported twice is caught even if
        // its members come in the other order.
        EXPECT_TRUE(got.insert(key(p.m_a, p.m_b)).second);
    }
    EXPECT_EQ(got, (std::set<PairKey>{key(&n2, &n1), key(&n2, &old1)}));
    for (const auto& p : pairs) {
        if (key(p.m_a, p.m_b) == key(&n1, &n2)) {
            EXPECT_EQ(p.m_a, &n2); // the one whose minimum comes first
        }
    }

    hkArray<hkpBroadPhasePair> lost;
    hkArray<hkpBroadPhaseHandle*> all;
    all.pushBack(&old1);
    all.pushBack(&old2);
    all.pushBack(&n1);
    all.pushBack(&n2);
    s.bp->removeObjectBatch(all, lost);
    // All four objects leave together, and each pair is still reported once: old1 with old2, old1
    // with n2, and n1 with n2.
    EXPECT_EQ(lost.getSize(), 3);
    EXPECT_EQ(s.bp->getObjectCount(), 7);
    // Only the endpoints of the 7 markers, 2 * 7 = 14, and the two sentinel endpoints are left on
    // x.
    EXPECT_EQ(s.bp->m_axis[0].getSize(), 2 + 14);
    EXPECT_EQ(s.bp->m_axis[1].getSize(), 2);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
}

TEST(AxisSweep, SortNodesKeepsThePairs)
{
    SweepScope s(4);
    hkpBroadPhaseHandle h[6];
    hkArray<hkpBroadPhasePair> pairs;
    const float xs[] = {50, -20, 30, -80, 0, 10};
    for (int i = 0; i < 6; ++i) {
        s.bp->addObject(&h[i], box(xs[i], 0, 0, xs[i] + 25, 1, 1), pairs);
    }
    auto overlapsOf = [&](hkpBroadPhaseHandle* x) {
        hkArray<hkpBroadPhasePair> out;
        s.bp->queryObjectOverlaps(x, out);
        std::set<const void*> r;
        for (const auto& p : out) {
            // Overlaps are recorded by handle address and not by node id, because sortNodes
            // renumbers the nodes and ids from before and after cannot be compared.
            r.insert(p.m_b);
        }
        return r;
    };
    std::vector<std::set<const void*>> before;
    for (auto& x : h) {
        before.push_back(overlapsOf(&x));
    }
    s.bp->sortNodes();
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);
    EXPECT_EQ(h[3].m_id, 1u); // smallest x first (no marker below -80)
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(overlapsOf(&h[i]), before[size_t(i)]);
    }
}

TEST(AxisSweep, CachesHoldSortedEndpoints)
{
    SweepScope s;
    hkpCollidable c[3];
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&c[0].m_broadPhaseHandle, box(10, 10, 10, 20, 20, 20), pairs);
    s.bp->addObject(&c[1].m_broadPhaseHandle, box(-20, -20, -20, -10, -10, -10), pairs);
    s.bp->addObject(&c[2].m_broadPhaseHandle, box(0, 0, 0, 1, 1, 1), pairs);
    // The cache is built in place in memory the caller supplies, so the buffer must have at least
    // the size the broadphase asks for and must outlive each cast that uses the cache.
    std::vector<char> memory(size_t(s.bp->getAabbCacheSize()));
    hkArray<hkpCollidable*> list;
    list.pushBack(&c[0]);
    list.pushBack(&c[1]);
    s.bp->buildAabbCacheForObjects(list, memory.data());
    const auto* cache = reinterpret_cast<const hkp3AxisSweepAabbCache*>(memory.data());
    for (const auto& axis : cache->m_axis) {
        // Two listed objects give four endpoints, plus one border entry at each end: 2 + 2 * 2 =
        // 6. The third object is in the broadphase but not in the list, so it adds nothing.
        ASSERT_EQ(axis.getSize(), 6);
        EXPECT_EQ(axis[0].m_value, 0);
        EXPECT_EQ(axis[5].m_value, 0xFFFC);
        for (int i = 2; i < 5; ++i) {
            EXPECT_LE(axis[i - 1].m_value, axis[i].m_value);
        }
    }
    // a ray through all three reports only the cached two, nearest first
    RecordingCastCollector col;
    hkpBroadPhase::hkpCastRayInput in;
    in.m_from.set(-50, -50, -50, 0);
    hkVector4 to(50, 50, 50, 0);
    in.m_toBase = &to;
    in.m_aabbCache = cache;
    s.bp->castRay(in, &col, 0);
    ASSERT_EQ(col.hits.size(), 2u);
    EXPECT_EQ(col.hits[0].handle, &c[1].m_broadPhaseHandle);
    EXPECT_EQ(col.hits[1].handle, &c[0].m_broadPhaseHandle);

    // Rebuilding into the same buffer replaces the old contents, which the cache pointer then
    // sees. The region -5..15 meets the boxes at 10..20 and 0..1 but not the one at -20..-10, so
    // there are again two objects and 6 entries.
    s.bp->buildAabbCacheForRegion(box(-5, -5, -5, 15, 15, 15), memory.data());
    EXPECT_EQ(cache->m_axis[0].getSize(), 6);
}

TEST(AxisSweep, RayCastEdgeCases)
{
    SweepScope s;
    hkpBroadPhaseHandle inside, first, second;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&inside, box(-5, -5, -5, 5, 5, 5), pairs);
    s.bp->addObject(&first, box(10, -1, -1, 12, 1, 1), pairs);
    s.bp->addObject(&second, box(20, -1, -1, 22, 1, 1), pairs);

    // two rays from inside an object: it is reported before any walk, once per ray
    RecordingCastCollector cols[2];
    hkVector4 tos[2] = {hkVector4(50, 0.1f, 0.2f, 0), hkVector4(0.1f, 50, 0.2f, 0)};
    hkpBroadPhase::hkpCastRayInput in;
    in.m_from.set(0, 0, 0, 0);
    in.m_numCasts = 2;
    in.m_toBase = tos;
    // The last argument is the byte step from one ray's collector to the next, so ray 1 reports
    // into cols[1]. The calls with a single ray pass 0.
    s.bp->castRay(in, cols, int(sizeof(RecordingCastCollector)));
    ASSERT_EQ(cols[0].hits.size(), 3u);
    EXPECT_EQ(cols[0].hits[0].handle, &inside);
    EXPECT_EQ(cols[0].hits[1].handle, &first);
    EXPECT_EQ(cols[0].hits[2].handle, &second);
    EXPECT_EQ(cols[0].hits[2].index, 0);
    ASSERT_EQ(cols[1].hits.size(), 1u);
    // The index of a hit is the number of the ray that made it.
    EXPECT_EQ(cols[1].hits[0].index, 1);

    // an early-out of 0 at the first object stops the walk
    RecordingCastCollector stop;
    stop.answer = 0.0f;
    in.m_numCasts = 1;
    hkVector4 far(60, 0.1f, 0.2f, 0);
    // Starting at x = 7 leaves the first box, which ends at 5, behind the ray. The next test case
    // reuses this start point and the count of one cast.
    in.m_from.set(7, 0, 0, 0);
    in.m_toBase = &far;
    s.bp->castRay(in, &stop, 0);
    ASSERT_EQ(stop.hits.size(), 1u);
    EXPECT_EQ(stop.hits[0].handle, &first);

    // an axis-parallel ray leaving the world stops at the border
    RecordingCastCollector out;
    hkVector4 beyond(500, 0, 0, 0);
    in.m_toBase = &beyond;
    s.bp->castRay(in, &out, 0);
    // The objects at 10..12 and 20..22 are both hit although the end point, 500, lies far outside
    // the world, which ends at 100.
    EXPECT_EQ(out.hits.size(), 2u);

    // a box cast whose start overlaps an object reports it first
    RecordingCastCollector boxCol;
    hkpBroadPhase::hkpCastAabbInput bin;
    bin.m_from.set(6, 0, 0, 0);
    bin.m_to.set(30, 0, 0, 0);
    // The box starts at 6 - 1.5 = 4.5 on x, so it already overlaps the object that reaches to 5,
    // although its centre is outside.
    bin.m_halfExtents.set(1.5f, 0.5f, 0.5f, 0);
    s.bp->castAabb(bin, boxCol);
    ASSERT_EQ(boxCol.hits.size(), 3u);
    EXPECT_EQ(boxCol.hits[0].handle, &inside);
    EXPECT_EQ(boxCol.hits[1].handle, &first);
    EXPECT_EQ(boxCol.hits[2].handle, &second);
}

TEST(AxisSweep, ShiftingClampsAtTheBorderAndKeepsParity)
{
    SweepScope s;
    hkpBroadPhaseHandle h, far;
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObject(&h, box(80, 0, 0, 95, 1, 1), pairs);
    s.bp->addObject(&far, box(-50, 0, 0, -40, 1, 1), pairs);
    hkArray<uintptr_t> clamped;
    hkArray<hkpBroadPhasePair> piled;
    hkVector4 eff;
    // The maximum would go from 95 to 105 and is clamped at the border, while the minimum goes to
    // 90 and is not. One clamped endpoint gives one entry in clamped.
    s.bp->shiftObjects(hkVector4(10, 0, 0, 0), eff, clamped, piled);
    ASSERT_EQ(clamped.getSize(), 1);
    EXPECT_EQ(clamped[0], reinterpret_cast<uintptr_t>(&h));
    const Q16 q = stored(*s.bp, h);
    EXPECT_EQ(q.mx[0], 0xFFFD);
    // The minimum must stay even after the shift, since parity tells a minimum from a maximum.
    EXPECT_EQ(q.mn[0] & 1, 0);
    // The shift is applied in whole quantised units, so the effective shift can differ a little
    // from the request. One unit is 200 / 65532, about 0.003, so the tolerance allows about three.
    EXPECT_NEAR(eff.v[0], 10, 0.01);
    EXPECT_EQ(s.bp->checkConsistency(), nullptr);

    hkVector4 before, after, dummy;
    s.bp->getWorldExtents(before, dummy);
    hkArray<uintptr_t> clamped2;
    s.bp->shiftWorld(hkVector4(5, 0, 0, 0), eff, clamped2, piled);
    s.bp->getWorldExtents(after, dummy);
    // The extents are compared with the effective shift and not with the requested 5, because the
    // former is what was applied.
    EXPECT_NEAR(after.v[0] - before.v[0], eff.v[0], 1e-3);
}

namespace {
// What checkConsistency finds wrong, or "".
std::string problems(const hkp3AxisSweep& bp)
{
    // A null result means that nothing is wrong. Returning text lets a failed comparison print the
    // problem itself.
    const char* p = bp.checkConsistency();
    return p ? p : "";
}

// Adds an object whose stored values are exactly v (minima even, maxima odd) on every axis.
void addAt(hkp3AxisSweep& bp, hkpBroadPhaseHandle& h, const Q16& v, hkArray<hkpBroadPhasePair>& pairs)
{
    // Works in the 32-bit quantised form, so no float rounding can move the object off the wanted
    // value. Shifting up by 15 puts the value where the broadphase takes its 16 bits from, and the
    // odd bit of a maximum is taken off first because storing puts it back: 0x8005 is passed as
    // 0x8004 << 15 = 0x40020000.
    hkAabbUint32 b{};
    for (int a = 0; a < 3; ++a) {
        b.m_min[a] = uint32_t(v.mn[a]) << 15;
        b.m_max[a] = uint32_t(v.mx[a] - 1) << 15;
    }
    bp.addObjectQuantized(&h, b, pairs);
}

// The value an endpoint takes in a shift by q quantised units: the border values stay, the rest
// move and clamp at the borders keeping their parity.
uint16_t shiftedValue(uint16_t v, int q)
{
    // Endpoints with the values 0, 1, 0xFFFC and 0xFFFD are at a border already and do not move,
    // even when the shift points inwards.
    if (v < 2 || v > 0xFFFB) {
        return v;
    }
    const int n = v + q;
    // The sum is an int, so it can leave the 16-bit range without wrapping. With q = -20 the value
    // 11 gives -9 and becomes 1, while 4 gives -16 and becomes 0. With q = 12 the value 0xFFF3
    // gives 0xFFFF and becomes 0xFFFD. The parity holds only for an even q, as in the cases below.
    return n < 0 ? uint16_t(v & 1) : n >= 0xFFFC ? uint16_t((v & 1) | 0xFFFC) : uint16_t(n);
}

// Every overlapping pair of the objects, by their stored values.
std::set<PairKey> bruteForcePairs(const hkp3AxisSweep& bp, const std::vector<hkpBroadPhaseHandle>& hs)
{
    // Works from the stored values and not from endpoint positions or marker lists, so an error in
    // the sorted structure does not carry over into the expected answer.
    std::set<PairKey> r;
    for (size_t i = 0; i < hs.size(); ++i) {
        for (size_t j = i + 1; j < hs.size(); ++j) {
            if (overlaps(stored(bp, hs[i]), stored(bp, hs[j]))) {
                r.insert(key(&hs[i], &hs[j]));
            }
        }
    }
    return r;
}

// The pairs the broadphase itself finds, object by object.
std::set<PairKey> broadphasePairs(const hkp3AxisSweep& bp, std::vector<hkpBroadPhaseHandle>& hs)
{
    // A pair is met once from each of its two objects, and the set folds the two into one.
    std::set<PairKey> r;
    for (auto& h : hs) {
        hkArray<hkpBroadPhasePair> out;
        bp.queryObjectOverlaps(&h, out);
        for (const auto& p : out) {
            r.insert(key(p.m_a, p.m_b));
        }
    }
    return r;
}

struct ShiftCase {
    const char* name;
    int markers;
    int q[3]; // the shift in quantised units per axis
    std::vector<Q16> objects;
};

// In the first case the second object goes from 8..21 to 0..13 while the first stays at 0..1, so a
// minimum of 0 has to be sorted before a maximum of 1 and a pair begins. In the fourth, the
// maximum 0xFFF7 + 8 = 0xFFFF clamps to 0xFFFD and must pass the minimum 0xFFFC that was already
// there. In the two-axis case the first object clamps at both ends on x and on y, which makes four
// clamped endpoints.
const ShiftCase kShiftCases[] = {
    // the minimum of the second object lands exactly on the border, after the first one's maximum
    {"low border, a minimum shifted onto it",
     0,
     {-8, 0, 0},
     {{{0, 100, 100}, {1, 201, 201}}, {{8, 100, 100}, {21, 201, 201}}}},
    {"low border, objects clamped past it",
     0,
     {-20, 0, 0},
     {{{4, 100, 100}, {11, 201, 201}},
      {{14, 100, 100}, {31, 201, 201}},
      {{40, 100, 100}, {61, 201, 201}},
      {{2, 300, 100}, {3, 401, 201}}}},
    {"high border, objects clamped past it and one already there",
     0,
     {12, 0, 0},
     {{{0xFFF0, 100, 100}, {0xFFF3, 201, 201}},
      {{0xFFF6, 100, 100}, {0xFFF9, 201, 201}},
      {{0xFFFC, 150, 100}, {0xFFFD, 161, 201}},
      {{0xFF00, 100, 100}, {0xFF11, 201, 201}}}},
    {"high border, a maximum clamped after a minimum already there",
     0,
     {8, 0, 0},
     {{{0xFFF0, 100, 100}, {0xFFF7, 201, 201}}, {{0xFFFC, 100, 100}, {0xFFFD, 201, 201}}}},
    {"both borders on two axes at once",
     0,
     {-16, 16, 0},
     {{{2, 0xFFF0, 100}, {5, 0xFFF3, 201}},
      {{8, 0xFFF6, 100}, {11, 0xFFF9, 201}},
      {{30, 0xFFE0, 100}, {41, 0xFFE9, 201}}}},
    // the first object leaves marker 0, the second passes it onto the border, the third moves
    // from marker 1 to marker 0
    {"objects shifted past markers, which stay",
     5,
     {-0x4008, 0, 0},
     {{{0x3FF0, 100, 100}, {0x4011, 201, 201}},
      {{0x4002, 300, 100}, {0x4005, 401, 201}},
      {{0x7FF0, 100, 100}, {0x8011, 201, 201}},
      {{0x100, 100, 100}, {0x201, 201, 201}}}},
};
} // namespace

TEST(AxisSweep, ShiftPastEitherBorderKeepsTheAxesSortedAndThePairsRight)
{
    for (const ShiftCase& c : kShiftCases) {
        for (const bool throughWorld : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughWorld ? " (world shift)" : " (object shift)"));
            SweepScope s(c.markers);
            // Sized once and not grown later, because the broadphase refers to the handles by
            // address.
            std::vector<hkpBroadPhaseHandle> hs(c.objects.size());
            hkArray<hkpBroadPhasePair> pairs;
            for (size_t i = 0; i < hs.size(); ++i) {
                addAt(*s.bp, hs[i], c.objects[i], pairs);
                const Q16 got = stored(*s.bp, hs[i]);
                // The expectations below are computed from c.objects, so the test stops at once if
                // an object was not stored at exactly those values.
                ASSERT_EQ(std::memcmp(&got, &c.objects[i], sizeof(Q16)), 0) << "object " << i << " placed";
            }
            ASSERT_EQ(problems(*s.bp), "");
            const std::set<PairKey> before = bruteForcePairs(*s.bp, hs);

            hkVector4 shift(0, 0, 0, 0), effective;
            for (int a = 0; a < 3; ++a) {
                // m_scale turns world units into quantised units, so dividing by it gives the
                // world shift that amounts to q units.
                shift.v[a] = float(c.q[a]) / s.bp->m_scale.v[a];
            }
            hkArray<uintptr_t> clamped;
            hkArray<hkpBroadPhasePair> added;
            if (throughWorld) {
                hkVector4 negated;
                // Moving the world one way moves the stored values the other way, so the negated
                // shift must give the same result as shiftObjects.
                negated.setNeg4(shift);
                s.bp->shiftWorld(negated, effective, clamped, added);
            } else {
                s.bp->shiftObjects(shift, effective, clamped, added);
            }

            EXPECT_EQ(problems(*s.bp), "");
            // Clamps are counted per endpoint and not per object: one object can appear up to six
            // times, twice for each axis.
            std::map<uintptr_t, int> expectedClamps, gotClamps;
            for (size_t i = 0; i < hs.size(); ++i) {
                const Q16 now = stored(*s.bp, hs[i]);
                for (int a = 0; a < 3; ++a) {
                    const uint16_t v[2] = {c.objects[i].mn[a], c.objects[i].mx[a]};
                    const uint16_t w[2] = {now.mn[a], now.mx[a]};
                    for (int e = 0; e < 2; ++e) {
                        EXPECT_EQ(w[e], shiftedValue(v[e], c.q[a])) << "object " << i << " axis " << a;
                        const int n = v[e] + c.q[a];
                        // Endpoints that were at a border from the start are not counted as
                        // clamped, even though they do not follow the shift.
                        if (v[e] >= 2 && v[e] <= 0xFFFB && (n < 0 || n >= 0xFFFC)) {
                            ++expectedClamps[reinterpret_cast<uintptr_t>(&hs[i])];
                        }
                    }
                }
            }
            for (const uintptr_t h : clamped) {
                ++gotClamps[h];
            }
            EXPECT_EQ(gotClamps, expectedClamps);

            const std::set<PairKey> after = bruteForcePairs(*s.bp, hs);
            // Without a new overlap the case would not exercise the reordering at the border at
            // all.
            EXPECT_NE(after, before) << "the case should pile objects up";
            EXPECT_EQ(broadphasePairs(*s.bp, hs), after);
            // the pairs that began are reported once each, and none that existed
            std::set<PairKey> reported;
            for (const auto& p : added) {
                EXPECT_TRUE(reported.insert(key(p.m_a, p.m_b)).second) << "reported twice";
                EXPECT_EQ(before.count(key(p.m_a, p.m_b)), 0u) << "reported but overlapped before";
            }
            // No pair ends in these cases, so the earlier pairs together with the reported ones
            // must make up the final set. A missing report shows up here.
            reported.insert(before.begin(), before.end());
            EXPECT_EQ(reported, after);

            // the structure stays usable: removing every object reports exactly its overlaps
            for (size_t i = 0; i < hs.size(); ++i) {
                std::set<PairKey> expected;
                // The objects before i have been removed already, so only the later ones can still
                // be reported as lost.
                for (size_t j = i + 1; j < hs.size(); ++j) {
                    if (overlaps(stored(*s.bp, hs[i]), stored(*s.bp, hs[j]))) {
                        expected.insert(key(&hs[i], &hs[j]));
                    }
                }
                hkArray<hkpBroadPhasePair> lost;
                s.bp->removeObject(&hs[i], lost);
                std::set<PairKey> got;
                for (const auto& p : lost) {
                    got.insert(key(p.m_a, p.m_b));
                }
                EXPECT_EQ(got, expected) << "removing object " << i;
                EXPECT_EQ(problems(*s.bp), "");
            }
        }
    }
}

namespace {
// A world coordinate on an axis that quantises to exactly v, as a minimum or as a maximum.
float coordinateOf(const hkp3AxisSweep& bp, int axis, uint16_t v, bool isMax)
{
    // The search starts from the default world extent of SweepScope, so it fits only a sweep built
    // with those borders.
    float lo = -100, hi = 100;
    // Bisection that keeps the quantised value of lo below v and moves hi down to the first
    // coordinate that reaches v. It relies on the quantised value never falling as the coordinate
    // grows. Sixty halvings are more than a float can resolve, so lo and hi end up as close as
    // they can get.
    for (int i = 0; i < 60; ++i) {
        const float mid = 0.5f * (lo + hi);
        (isMax ? bp.quantizeMax(axis, mid) : bp.quantizeMin(axis, mid)) < v ? lo = mid : hi = mid;
    }
    return hi;
}
// Needed where the broadphase takes only world-space boxes, as in batch insertion and box queries.
// It gives a box that quantises back to v.
hkAabb boxOf(const hkp3AxisSweep& bp, const Q16& v)
{
    hkAabb b;
    for (int a = 0; a < 3; ++a) {
        b.m_min.v[a] = coordinateOf(bp, a, v.mn[a], false);
        b.m_max.v[a] = coordinateOf(bp, a, v.mx[a], true);
    }
    b.m_min.v[3] = b.m_max.v[3] = 0;
    return b;
}

// The four ways for an object to reach a marker's value. They differ in which side of the marker's
// minimum the object's own minimum ends up on.
enum class Arrival { SingleInsert, BatchInsert, MoveFromLeft, MoveFromRight };
} // namespace

// An object whose minimum has exactly a marker's value sorts after the marker's minimum when
// inserted singly or moved in from the right, and before it when batch-inserted or moved in from
// the left. The nearest marker at or below the value then lies after the object's minimum; scans
// and queries must start from the marker before it.
TEST(AxisSweep, ObjectsAtAMarkersValueAreFoundHoweverTheyArrived)
{
    const Arrival arrivals[] = {Arrival::SingleInsert, Arrival::BatchInsert, Arrival::MoveFromLeft,
                                Arrival::MoveFromRight};
    for (const Arrival arrival : arrivals) {
        SCOPED_TRACE(int(arrival));
        SweepScope s(5); // markers at x values 0x4000, 0x8000, 0xC000
        const std::vector<Q16> neighbours = {
            {{0x7F00, 100, 100}, {0x8001, 201, 201}}, // ends at the marker's maximum value
            {{0x7000, 100, 100}, {0x9001, 201, 201}}, // straddles the marker
            {{0x8000, 100, 100}, {0x8101, 201, 201}}, // also starts at the marker's value
            {{0x8002, 100, 100}, {0x8011, 201, 201}}, // starts just after the marker
            {{0x4000, 100, 100}, {0x7FFF, 201, 201}}, // starts at marker 0, ends before marker 1
            {{0x8000, 300, 100}, {0x8001, 401, 201}}, // at the marker, apart on y
        };
        // The extra last element is the target. Allocating it along with the others keeps the
        // reference t and the handle addresses valid.
        std::vector<hkpBroadPhaseHandle> hs(neighbours.size() + 1);
        hkpBroadPhaseHandle& t = hs.back();
        hkArray<hkpBroadPhasePair> pairs, lost;
        for (size_t i = 0; i < neighbours.size(); ++i) {
            addAt(*s.bp, hs[i], neighbours[i], pairs);
        }
        const Q16 target = {{0x8000, 150, 150}, {0x8005, 161, 161}};
        hkAabbUint32 target32{};
        for (int a = 0; a < 3; ++a) {
            target32.m_min[a] = uint32_t(target.mn[a]) << 15;
            target32.m_max[a] = uint32_t(target.mx[a] - 1) << 15;
        }
        hkpBroadPhaseHandle* moved[] = {&t};
        hkArray<hkpBroadPhasePair> added;
        switch (arrival) {
        case Arrival::SingleInsert:
            s.bp->addObjectQuantized(&t, target32, added);
            break;
        case Arrival::BatchInsert: {
            hkArray<hkpBroadPhaseHandle*> one;
            hkArray<hkAabb> boxes;
            one.pushBack(&t);
            boxes.pushBack(boxOf(*s.bp, target));
            s.bp->addObjectBatch(one, boxes, added);
            break;
        }
        case Arrival::MoveFromLeft:
        case Arrival::MoveFromRight: {
            const uint16_t from = arrival == Arrival::MoveFromLeft ? 0x6000 : 0xA000;
            // The starting place is to the left or right of the marker at 0x8000, so the update
            // has to carry the target's minimum towards it from that side.
            addAt(*s.bp, t, {{from, 150, 150}, {uint16_t(from + 5), 161, 161}}, added);
            // At 0x6000 the target overlaps the neighbour spanning 0x4000..0x7FFF, and that pair
            // must not be counted among those the move reports.
            added.clear();
            s.bp->updateQuantizedAabbs(moved, &target32, 1, added, lost);
            break;
        }
        }
        const Q16 placed = stored(*s.bp, t);
        ASSERT_EQ(std::memcmp(&placed, &target, sizeof(Q16)), 0);
        ASSERT_EQ(problems(*s.bp), "");
        // Both minima have the value 0x8000, so only their positions on the axis can tell the
        // order. Checking it proves that each arrival really produced the arrangement it stands
        // for.
        const int markerMin = s.bp->m_nodes[s.bp->m_markers[1].m_nodeIndex].m_pos[hkp3AxisSweepNode::MIN_X];
        const bool before = arrival == Arrival::BatchInsert || arrival == Arrival::MoveFromLeft;
        EXPECT_EQ(s.bp->m_nodes[int(t.m_id)].m_pos[hkp3AxisSweepNode::MIN_X] < markerMin, before);

        // every object's own overlaps, and the target's as reported on arrival
        const std::set<PairKey> all = bruteForcePairs(*s.bp, hs);
        EXPECT_EQ(broadphasePairs(*s.bp, hs), all);
        std::set<PairKey> withTarget, arrived;
        for (const PairKey& k : all) {
            if (k.first == &t || k.second == &t) {
                withTarget.insert(k);
            }
        }
        for (const auto& p : added) {
            arrived.insert(key(p.m_a, p.m_b));
        }
        // The target spans 0x8000..0x8005 and meets the first four neighbours. The fifth ends at
        // 0x7FFF, and the last one is at 300..401 on y, away from 150..161.
        EXPECT_EQ(withTarget.size(), 4u);
        EXPECT_EQ(arrived, withTarget);

        // a box query starting exactly at the marker's value
        const Q16 qv = {{0x8000, 0, 0}, {0x8003, 0xFFFD, 0xFFFD}};
        const hkAabb query = boxOf(*s.bp, qv);
        const Q16 quantised = refQuantize16(*s.bp, query);
        // Confirms that the float box lands exactly on the marker's value. A query starting one
        // step away would begin its scan under other conditions.
        ASSERT_EQ(std::memcmp(&quantised, &qv, sizeof(Q16)), 0);
        hkArray<hkpBroadPhasePair> found;
        s.bp->queryAabb(query, found);
        std::set<const void*> got, expected;
        for (const auto& p : found) {
            got.insert(p.m_b);
        }
        for (const auto& h : hs) {
            // The query covers the whole range on y and z, so the neighbour set apart on y is
            // expected here, although it never pairs with the target.
            if (overlaps(stored(*s.bp, h), qv)) {
                expected.insert(&h);
            }
        }
        EXPECT_EQ(got, expected);

        // leaving reports the same overlaps and takes the target out of the marker's list
        hkArray<hkpBroadPhasePair> left;
        s.bp->removeObject(&t, left);
        std::set<PairKey> leftKeys;
        for (const auto& p : left) {
            leftKeys.insert(key(p.m_a, p.m_b));
        }
        EXPECT_EQ(leftKeys, withTarget);
        EXPECT_EQ(problems(*s.bp), "");
    }
}

TEST(AxisSweep, LockingCreatesOneSection)
{
    SweepScope s;
    s.bp->enableLocking(4000);
    hkCriticalSection* cs = s.bp->getCriticalSection();
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(s.bp->m_multiThreadCheck.isCheckingEnabled());
    // A value planted by hand: if the second enableLocking set the checker up again, the 3 would
    // not survive.
    s.bp->m_multiThreadCheck.m_markCount = 3;
    s.bp->enableLocking(4000);
    EXPECT_EQ(s.bp->getCriticalSection(), cs);
    EXPECT_EQ(s.bp->m_multiThreadCheck.m_markCount, 3);
    s.bp->lock();
    s.bp->unlock();
    // The owner id reads as all ones when no thread holds the section.
    EXPECT_EQ(cs->getOwnerThreadId(), ~uint64_t(0));
}

TEST(AxisSweep, RefusesObjectsBeyondItsPositions)
{
    SweepScope s;
    std::vector<hkpBroadPhaseHandle> handles(16384);
    hkArray<hkpBroadPhaseHandle*> hs;
    hkArray<hkAabb> boxes;
    for (auto& h : handles) {
        hs.pushBack(&h);
        boxes.pushBack(box(0, 0, 0, 1, 1, 1));
    }
    hkArray<hkpBroadPhasePair> pairs;
    s.bp->addObjectBatch(hs, boxes, pairs); // 2 + 32768 entries would not fit
    // The batch is refused as a whole: not even the objects that would have fitted are added, and
    // there is one error report for the call rather than one per object.
    EXPECT_EQ(s.bp->getObjectCount(), 0);
    EXPECT_EQ(s.tm.errors.reports.size(), 1u);
}

TEST(AxisSweep, StoredBoxesDecodeWithinOneQuantum)
{
    SweepScope s(3);
    hkpBroadPhaseHandle h1, h2;
    hkArray<hkpBroadPhasePair> pairs;
    const hkAabb b1 = box(-12.3f, 4.5f, 0.25f, -2.1f, 9.75f, 60.5f);
    s.bp->addObject(&h1, b1, pairs);
    s.bp->addObject(&h2, box(30, 30, 30, 31, 31, 31), pairs);
    // One stored unit in world space, about 0.003, as the 200 units of the world are spread over
    // 65532 steps.
    const float quantum = 200.0f / 65532.0f;
    hkAabb out;
    s.bp->getAabb(&h1, out);
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(out.m_min.v[a], b1.m_min.v[a] + 1e-4f);
        // Rounding goes outwards, so the decoded box contains the given one apart from float
        // error. Minima are kept even and can fall by almost two units, and the bound for maxima
        // is one unit wider.
        EXPECT_GE(out.m_min.v[a], b1.m_min.v[a] - 2 * quantum);
        EXPECT_GE(out.m_max.v[a], b1.m_max.v[a] - 1e-4f);
        EXPECT_LE(out.m_max.v[a], b1.m_max.v[a] + 3 * quantum);
    }
    hkArray<hkAabb> all;
    s.bp->getAllAabbs(all);
    // Wanting 3 markers gives one, and it does not appear in this list.
    ASSERT_EQ(all.getSize(), 3); // the sentinel, then the two objects in node order
    EXPECT_NEAR(all[0].m_min.v[0], -100, 1e-3);
    EXPECT_NEAR(all[0].m_max.v[0], 100, 0.01);
    EXPECT_EQ(all[1].m_min.v[1], out.m_min.v[1]);

    RecordingCastCollector col;
    s.bp->queryAabbWithCollector(box(25, 25, 25, 35, 35, 35), col);
    ASSERT_EQ(col.hits.size(), 1u);
    EXPECT_EQ(col.hits[0].handle, &h2);
    EXPECT_EQ(col.hits[0].index, 0);
}
