// A seeded random sequence of every broadphase operation over a few hundred boxes, checked after
// each operation against brute-force overlap of the same quantised boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "physics/collide/BroadphaseTestSupport.h"

using namespace collide_test;

namespace {

// Sets the size of the handle, flag and box arrays and the cost of each check: overlapSet goes
// through 300 * 299 / 2 = 44850 pairs.
constexpr int kObjects = 300;

// The reference the sweep is checked against. inside says which objects are in the sweep and
// values holds their quantised boxes; an operation that changes the sweep changes these two in the
// same way and compares the reported pairs with overlapSet. The order of the random draws decides
// the whole sequence, so one more draw anywhere changes the steps after it.
class Model {
public:
    Model(hkp3AxisSweep* bp, uint32_t seed) : bp(bp), rng(seed), handles(kObjects), inside(kObjects, false),
                                               values(kObjects) {}

    float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // The centre of the world box on an axis (0 until a world shift moves the box). Casts start
    // inside the box: a start outside it quantises onto the border.
    float centre(int a) const { return 100.0f - bp->m_offsetLow.v[a]; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    hkAabb randomBox()
    {
        // Centres reach 110 from the middle while the world ends at 100, so some boxes cross the
        // border or lie wholly outside and are pressed onto it: centre 108 with half size 3 covers
        // 105 to 111.
        const float cx = uni(-110, 110) + centre(0), cy = uni(-110, 110) + centre(1), cz = uni(-110, 110) + centre(2);
        const float hx = uni(0.2f, 12), hy = uni(0.2f, 12), hz = uni(0.2f, 12);
        return box(cx - hx, cy - hy, cz - hz, cx + hx, cy + hy, cz + hz);
    }
    hkAabb movedBox(int i)
    {
        hkAabb b;
        bp->getAabb(&handles[size_t(i)], b);
        if (pick(10) == 0) {
            return randomBox(); // a jump
        }
        const float dx = uni(-4, 4), dy = uni(-4, 4), dz = uni(-4, 4);
        // The maximum gets up to 1 more or less than the minimum, so boxes grow and shrink. The
        // smallest are about 0.4 wide and can turn inside out, which is why callers pass the
        // result through ordered.
        return box(b.m_min.v[0] + dx, b.m_min.v[1] + dy, b.m_min.v[2] + dz, b.m_max.v[0] + dx + uni(-1, 1),
                   b.m_max.v[1] + dy + uni(-1, 1), b.m_max.v[2] + dz + uni(-1, 1));
    }
    static hkAabb ordered(hkAabb b)
    {
        for (int a = 0; a < 3; ++a) {
            if (b.m_max.v[a] < b.m_min.v[a]) {
                std::swap(b.m_max.v[a], b.m_min.v[a]);
            }
        }
        return b;
    }
    std::vector<int> members(bool in)
    {
        std::vector<int> r;
        for (int i = 0; i < kObjects; ++i) {
            if (inside[size_t(i)] == in) {
                r.push_back(i);
            }
        }
        return r;
    }
    std::vector<int> pickSome(bool in, int maxCount)
    {
        // Shuffling the pool and cutting it gives distinct objects, between one and maxCount of
        // them but no more than there are. The result is empty only if no object is on the wanted
        // side.
        std::vector<int> pool = members(in);
        std::shuffle(pool.begin(), pool.end(), rng);
        const int n = std::min<int>(int(pool.size()), 1 + pick(maxCount));
        pool.resize(size_t(n));
        return pool;
    }
    // Works only for handles in the model's own array, which is never resized, so the address
    // gives the index.
    int indexOf(const void* h) const { return int(static_cast<const hkpBroadPhaseHandle*>(h) - handles.data()); }

    std::set<PairKey> overlapSet() const
    {
        std::set<PairKey> s;
        for (int i = 0; i < kObjects; ++i) {
            for (int j = i + 1; j < kObjects; ++j) {
                if (inside[size_t(i)] && inside[size_t(j)] && overlaps(values[size_t(i)], values[size_t(j)])) {
                    s.insert(key(&handles[size_t(i)], &handles[size_t(j)]));
                }
            }
        }
        return s;
    }

    // Pairs naming `first` first, exactly the overlaps of it.
    void expectExactPairs(const hkArray<hkpBroadPhasePair>& pairs, const std::set<PairKey>& expected)
    {
        std::set<PairKey> got;
        for (const auto& p : pairs) {
            EXPECT_TRUE(got.insert(key(p.m_a, p.m_b)).second) << "duplicate pair";
        }
        EXPECT_EQ(got, expected);
    }

    void checkStored()
    {
        // The sweep first checks its own structure: null means no problem, otherwise the text
        // describes one. An ASSERT leaves only this function; runSequence then sees the failure
        // and stops.
        const char* problem = bp->checkConsistency();
        ASSERT_EQ(std::string(problem ? problem : ""), "");
        for (int i = 0; i < kObjects; ++i) {
            if (!inside[size_t(i)]) {
                continue;
            }
            const Q16 s = stored(*bp, handles[size_t(i)]);
            for (int a = 0; a < 3; ++a) {
                ASSERT_EQ(s.mn[a], values[size_t(i)].mn[a]) << "object " << i << " axis " << a;
                ASSERT_EQ(s.mx[a], values[size_t(i)].mx[a]) << "object " << i << " axis " << a;
            }
        }
    }

    // --- operations ---
    void addSingle()
    {
        std::vector<int> c = pickSome(false, 1);
        if (c.empty()) {
            return;
        }
        const int i = c[0];
        hkArray<hkpBroadPhasePair> pairs;
        // Half of the adds hand over a float box, half an already quantised one. Both are
        // predicted through the 32-bit form, unlike batch, which uses refQuantize16.
        if (pick(2) == 0) {
            const hkAabb b = randomBox();
            values[size_t(i)] = refFrom32(refQuantize32(*bp, b));
            bp->addObject(&handles[size_t(i)], b, pairs);
        } else {
            const hkAabbUint32 q = refQuantize32(*bp, randomBox());
            values[size_t(i)] = refFrom32(q);
            bp->addObjectQuantized(&handles[size_t(i)], q, pairs);
        }
        // The object must be marked as inside before overlapSet is called, or its pairs would be
        // left out of the expected set.
        inside[size_t(i)] = true;
        std::set<PairKey> expected;
        for (const PairKey& k : overlapSet()) {
            if (k.first == &handles[size_t(i)] || k.second == &handles[size_t(i)]) {
                expected.insert(k);
            }
        }
        for (const auto& p : pairs) {
            EXPECT_EQ(p.m_a, &handles[size_t(i)]);
        }
        expectExactPairs(pairs, expected);
    }

    void removeSingle()
    {
        std::vector<int> c = pickSome(true, 1);
        if (c.empty()) {
            return;
        }
        const int i = c[0];
        // Gathered before the removal, because overlapSet ignores the object once inside is false.
        std::set<PairKey> expected;
        for (const PairKey& k : overlapSet()) {
            if (k.first == &handles[size_t(i)] || k.second == &handles[size_t(i)]) {
                expected.insert(k);
            }
        }
        hkArray<hkpBroadPhasePair> lost;
        bp->removeObject(&handles[size_t(i)], lost);
        inside[size_t(i)] = false;
        expectExactPairs(lost, expected);
    }

    void batch(bool adding)
    {
        std::vector<int> c = pickSome(!adding, 40);
        if (c.empty()) {
            return;
        }
        std::set<int> chosen(c.begin(), c.end());
        const std::set<PairKey> before = overlapSet();
        hkArray<hkpBroadPhaseHandle*> hs;
        hkArray<hkAabb> boxes;
        for (int i : c) {
            hs.pushBack(&handles[size_t(i)]);
            if (adding) {
                const hkAabb b = randomBox();
                boxes.pushBack(b);
                values[size_t(i)] = refQuantize16(*bp, b);
            }
        }
        hkArray<hkpBroadPhasePair> pairs;
        if (adding) {
            bp->addObjectBatch(hs, boxes, pairs);
        } else {
            bp->removeObjectBatch(hs, pairs);
        }
        for (int i : c) {
            inside[size_t(i)] = adding;
        }
        // New pairs are looked up after adding, lost ones in the state before removal. Both
        // branches give a temporary, a copy in the case of before, which the reference keeps alive
        // to the end of the function.
        const std::set<PairKey>& universe = adding ? overlapSet() : before;
        std::set<PairKey> expected;
        for (const PairKey& k : universe) {
            if (chosen.count(indexOf(k.first)) || chosen.count(indexOf(k.second))) {
                expected.insert(k);
            }
        }
        expectExactPairs(pairs, expected);
    }

    void move()
    {
        std::vector<int> c = pickSome(true, 30);
        if (c.empty()) {
            return;
        }
        const std::set<PairKey> before = overlapSet();
        std::vector<hkpBroadPhaseHandle*> hs;
        hkArray<hkpBroadPhasePair> added, lost;
        if (pick(2) == 0) {
            std::vector<hkAabb> boxes;
            for (int i : c) {
                hs.push_back(&handles[size_t(i)]);
                boxes.push_back(ordered(movedBox(i)));
                values[size_t(i)] = refQuantize16(*bp, boxes.back());
            }
            bp->updateAabbs(hs.data(), boxes.data(), int(c.size()), added, lost);
        } else {
            std::vector<hkAabbUint32> boxes;
            for (int i : c) {
                hs.push_back(&handles[size_t(i)]);
                boxes.push_back(refQuantize32(*bp, ordered(movedBox(i))));
                values[size_t(i)] = refFrom32(boxes.back());
            }
            bp->updateQuantizedAabbs(hs.data(), boxes.data(), int(c.size()), added, lost);
        }
        const std::set<PairKey> after = overlapSet();
        // An update may report a pair as added and lost in the same call, so only the difference
        // counts: one of each gives 0, which is right for a pair that overlaps both before and
        // after or neither. A begun overlap must give 1, an ended one -1.
        std::map<PairKey, int> net;
        for (const auto& p : added) {
            net[key(p.m_a, p.m_b)] += 1;
        }
        for (const auto& p : lost) {
            net[key(p.m_a, p.m_b)] -= 1;
        }
        for (const auto& [k, n] : net) {
            const int expected = int(after.count(k)) - int(before.count(k));
            EXPECT_EQ(n, expected) << "pair " << indexOf(k.first) << "-" << indexOf(k.second);
        }
        // The loop above sees only reported pairs. These two start from the reference, where
        // net[k] gives 0 for a pair that was never reported, and so fail on it.
        for (const PairKey& k : after) {
            if (!before.count(k)) {
                EXPECT_EQ(net[k], 1) << "begun overlap not reported";
            }
        }
        for (const PairKey& k : before) {
            if (!after.count(k)) {
                EXPECT_EQ(net[k], -1) << "ended overlap not reported";
            }
        }
    }

    // A shift of the objects or of the world, now and then far enough to pile objects up at a
    // border; world shifts lean back towards the starting origin so the world does not drift away.
    void shift()
    {
        const bool world = pick(2) == 0;
        const float reach = pick(3) == 0 ? 40.0f : 5.0f;
        hkVector4 amount(0, 0, 0, 0);
        for (int a = 0; a < 3; ++a) {
            amount.v[a] = uni(-reach, reach);
            if (world) {
                // offsetLow starts at 100. At 120 the world centre is at -20, and this term adds
                // 10, half of the way back.
                amount.v[a] += 0.5f * (bp->m_offsetLow.v[a] - 100.0f);
            }
        }
        const std::set<PairKey> before = overlapSet();
        hkVector4 effective;
        hkArray<uintptr_t> clamped;
        hkArray<hkpBroadPhasePair> added;
        if (world) {
            bp->shiftWorld(amount, effective, clamped, added);
        } else {
            bp->shiftObjects(amount, effective, clamped, added);
        }
        std::map<const void*, int> expectedClamps, gotClamps;
        for (int a = 0; a < 3; ++a) {
            // the objects moved by the effective shift (its opposite for a world shift)
            const float objectShift = world ? -effective.v[a] : effective.v[a];
            // effective is the shift the sweep really made, which can differ from amount. Turned
            // into quantised units it must be even, so that the lowest bit of each value survives
            // the addition.
            const int q = int(std::lrint(objectShift * bp->m_scale.v[a]));
            ASSERT_EQ(q & 1, 0);
            for (int i = 0; i < kObjects; ++i) {
                if (!inside[size_t(i)]) {
                    continue;
                }
                for (uint16_t* v : {&values[size_t(i)].mn[a], &values[size_t(i)].mx[a]}) {
                    // Values already at the border do not move with the shift and do not count as
                    // clamped.
                    if (*v < 2 || *v > 0xFFFB) {
                        continue;
                    }
                    const int n = *v + q;
                    // n is an int, so leaving the 16-bit range does not wrap. With a value of 5
                    // and q = -8, n is -3 and the value becomes 1; 0xFFF1 with q = 16 gives
                    // 0xFFFD. The lowest bit is kept in both cases, and each clamped end counts
                    // once, so a handle can be expected several times.
                    if (n < 0 || n >= 0xFFFC) {
                        ++expectedClamps[&handles[size_t(i)]];
                        *v = n < 0 ? uint16_t(*v & 1) : uint16_t((*v & 1) | 0xFFFC);
                    } else {
                        *v = uint16_t(n);
                    }
                }
            }
        }
        for (const uintptr_t h : clamped) {
            ++gotClamps[reinterpret_cast<const void*>(h)];
        }
        EXPECT_EQ(gotClamps, expectedClamps);
        std::set<PairKey> expected;
        const std::set<PairKey> after = overlapSet();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(expected, expected.end()));
        // A shift returns added pairs only, so each earlier overlap must still be there; clamping
        // at a border can bring new ones.
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << "a shift ended an overlap";
        expectExactPairs(added, expected);
    }

    void query()
    {
        const hkAabb q = randomBox();
        const Q16 qv = refQuantize16(*bp, q);
        hkArray<hkpBroadPhasePair> pairs;
        bp->queryAabb(q, pairs);
        std::vector<int> got;
        for (const auto& p : pairs) {
            EXPECT_EQ(p.m_a, nullptr);
            got.push_back(indexOf(p.m_b));
        }
        // Tested before the sort below destroys the order. Strictly rising ids also rule out an
        // object reported twice.
        for (size_t k = 1; k < got.size(); ++k) {
            EXPECT_LT(handles[size_t(got[k - 1])].m_id, handles[size_t(got[k])].m_id) << "node order";
        }
        std::vector<int> expected;
        for (int i = 0; i < kObjects; ++i) {
            if (inside[size_t(i)] && overlaps(values[size_t(i)], qv)) {
                expected.push_back(i);
            }
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);

        std::vector<int> objs = members(true);
        if (!objs.empty()) {
            const int i = objs[size_t(pick(int(objs.size())))];
            hkArray<hkpBroadPhasePair> mine;
            bp->queryObjectOverlaps(&handles[size_t(i)], mine);
            std::set<PairKey> exp;
            for (const PairKey& k : overlapSet()) {
                if (k.first == &handles[size_t(i)] || k.second == &handles[size_t(i)]) {
                    exp.insert(k);
                }
            }
            expectExactPairs(mine, exp);
        }
    }

    // Entry and exit times of a moving interval [lo, hi] + d t against the stored interval
    // [mn + rc, mx + rc) on one axis.
    static void slab(double lo, double hi, double d, double a, double b, double& tin, double& tout)
    {
        // Without movement on the axis the box is either inside all the time or never. The second
        // case returns an entry later than its exit, so the combined interval in bruteSweep comes
        // out empty.
        if (d == 0) {
            const bool in = lo < b && hi >= a;
            tin = in ? -1e30 : 1e30;
            tout = in ? 1e30 : -1e30;
            return;
        }
        // t1 is the time when hi reaches a, t2 when lo reaches b. For lo 0, hi 2, d 10 and a
        // stored interval of 7 to 12 they are 0.5 and 1.2; a negative d reverses their order,
        // hence min and max.
        const double t1 = (a - hi) / d, t2 = (b - lo) / d;
        tin = std::min(t1, t2);
        tout = std::max(t1, t2);
    }

    // Brute-force sweep of a box (lo/hi per axis in quantised units) with displacement d.
    // Returns for each object: 1 certainly touched (with its entry time), 0 certainly not, -1
    // too close to call.
    void bruteSweep(const double lo[3], const double hi[3], const double d[3], std::vector<int>& verdict,
                    std::vector<double>& entry)
    {
        const double rc = bp->m_roundingCorrection;
        const double m = 2e-4;
        verdict.assign(kObjects, 0);
        entry.assign(kObjects, 0);
        for (int i = 0; i < kObjects; ++i) {
            if (!inside[size_t(i)]) {
                continue;
            }
            double tin = -1e30, tout = 1e30;
            bool edge = false;
            for (int a = 0; a < 3; ++a) {
                double t0, t1;
                const double A = values[size_t(i)].mn[a] + rc, B = values[size_t(i)].mx[a] + rc;
                slab(lo[a], hi[a], d[a], A, B, t0, t1);
                // On an axis without movement a bound this close to the other box is decided by
                // rounding, so the object is left undecided.
                if (d[a] == 0 && (std::fabs(lo[a] - B) < 0.01 || std::fabs(hi[a] - A) < 0.01)) {
                    edge = true;
                }
                tin = std::max(tin, t0);
                tout = std::min(tout, t1);
            }
            entry[size_t(i)] = std::max(tin, 0.0);
            // The object is touched if the last entry on the three axes comes before the first
            // exit, within the sweep from 0 to 1. The margin m leaves a band where neither test
            // holds: an entry at 0.9999 with a later exit is not below 0.9998 nor above 1.0002, so
            // the verdict is -1.
            const bool yes = tin < tout - m && tin < 1 - m && tout > m;
            const bool no = tin > tout + m || tin > 1 + m || tout < -m;
            verdict[size_t(i)] = edge ? -1 : yes ? 1 : no ? 0 : -1;
        }
    }

    void checkCast(const RecordingCastCollector& col, const std::vector<int>& verdict,
                   const std::vector<double>& entry, int castIndex)
    {
        // A verdict of 1 demands exactly one report, 0 forbids one, and -1 allows one or none.
        std::vector<int> seen(kObjects, 0);
        double last = -1;
        for (const auto& h : col.hits) {
            const int i = indexOf(h.handle);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, kObjects);
            EXPECT_EQ(h.index, castIndex);
            EXPECT_EQ(seen[size_t(i)]++, 0) << "reported twice";
            EXPECT_NE(verdict[size_t(i)], 0) << "object " << i << " reported but not touched";
            // Hits must come in order of entry time. The tolerance covers near ties, and last
            // keeps the greatest time so far, so small steps back cannot add up.
            EXPECT_GE(entry[size_t(i)], last - 1e-3) << "out of order";
            last = std::max(last, entry[size_t(i)]);
        }
        for (int i = 0; i < kObjects; ++i) {
            if (verdict[size_t(i)] == 1) {
                EXPECT_EQ(seen[size_t(i)], 1) << "object " << i << " touched but not reported";
            }
        }
    }

    void castRays()
    {
        hkpBroadPhase::hkpCastRayInput in;
        in.m_from.set(uni(-95, 95) + centre(0), uni(-95, 95) + centre(1), uni(-95, 95) + centre(2), 0);
        hkVector4 tos[3];
        for (auto& t : tos) {
            t.set(uni(-130, 130) + centre(0), uni(-130, 130) + centre(1), uni(-130, 130) + centre(2), 0);
        }
        if (pick(4) == 0) {
            tos[0].v[1] = in.m_from.v[1]; // parallel to an axis plane
        }
        in.m_numCasts = 3;
        in.m_toBase = tos;
        RecordingCastCollector cols[3];
        bp->castRay(in, cols, int(sizeof(RecordingCastCollector)));
        for (int r = 0; r < 3; ++r) {
            double s0[3], d[3];
            for (int a = 0; a < 3; ++a) {
                const float sf = (bp->m_offsetLow.v[a] + in.m_from.v[a]) * bp->m_scale.v[a];
                s0[a] = sf;
                d[a] = double(float((tos[r].v[a] - in.m_from.v[a]) * bp->m_scale.v[a]));
                // Displacements this small are taken as none, so slab uses its branch without
                // movement and does not divide by a tiny number.
                if (d[a] != 0 && std::fabs(d[a]) < 1e-3) {
                    d[a] = 0;
                }
            }
            std::vector<int> verdict;
            std::vector<double> entry;
            // A ray is a box without size, so the start serves as both lower and upper bound.
            bruteSweep(s0, s0, d, verdict, entry);
            checkCast(cols[r], verdict, entry, r);
        }

        // through a cache of a region: the full cast's reports restricted to the cached objects
        const hkAabb region = randomBox();
        // The caller owns the cache memory, which has to stay alive until the cast through it is
        // done.
        std::vector<char> memory(size_t(bp->getAabbCacheSize()));
        bp->buildAabbCacheForRegion(region, memory.data());
        hkArray<hkpBroadPhasePair> inRegion;
        bp->queryAabb(region, inRegion);
        std::set<const void*> cached;
        for (const auto& p : inRegion) {
            cached.insert(p.m_b);
        }
        // Only the first ray is cast again, so it must be compared with cols[0]: the same hits in
        // the same order, less those outside the region. One collector needs no stride, so 0 is
        // passed.
        in.m_numCasts = 1;
        in.m_aabbCache = reinterpret_cast<const hkp3AxisSweepAabbCache*>(memory.data());
        RecordingCastCollector viaCache;
        bp->castRay(in, &viaCache, 0);
        std::vector<const void*> expected, got;
        for (const auto& h : cols[0].hits) {
            if (cached.count(h.handle)) {
                expected.push_back(h.handle);
            }
        }
        for (const auto& h : viaCache.hits) {
            got.push_back(h.handle);
        }
        EXPECT_EQ(got, expected);
    }

    void castBox()
    {
        hkpBroadPhase::hkpCastAabbInput in;
        // 90 plus a half size of up to 8 keeps the whole starting box inside the world, which ends
        // at 100 from the centre.
        in.m_from.set(uni(-90, 90) + centre(0), uni(-90, 90) + centre(1), uni(-90, 90) + centre(2), 0);
        in.m_to.set(uni(-120, 120) + centre(0), uni(-120, 120) + centre(1), uni(-120, 120) + centre(2), 0);
        in.m_halfExtents.set(uni(0.5f, 8), uni(0.5f, 8), uni(0.5f, 8), 0);
        RecordingCastCollector col;
        bp->castAabb(in, col);
        double lo[3], hi[3], d[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = (in.m_from.v[a] - in.m_halfExtents.v[a] + bp->m_offsetLow.v[a]) * bp->m_scale.v[a];
            hi[a] = (in.m_from.v[a] + in.m_halfExtents.v[a] + bp->m_offsetLow.v[a]) * bp->m_scale.v[a];
            d[a] = double(float((in.m_to.v[a] - in.m_from.v[a]) * bp->m_scale.v[a]));
        }
        std::vector<int> verdict;
        std::vector<double> entry;
        bruteSweep(lo, hi, d, verdict, entry);
        checkCast(col, verdict, entry, 0);
    }

    // Not owned: runSequence creates the sweep and releases it after the model is gone.
    hkp3AxisSweep* bp;
    std::mt19937 rng;
    std::vector<hkpBroadPhaseHandle> handles;
    std::vector<bool> inside;
    std::vector<Q16> values;
};

// withShifts adds world and object shifts to the mix of operations.
void runSequence(int markers, uint32_t seed, int steps, bool withShifts = false)
{
    // Declared before the sweep and still alive when that is released at the end; it also collects
    // the reports checked there.
    ThreadMemoryScope tm;
    hkp3AxisSweep* bp = makeSweep(-100, 100, markers);
    {
        Model model(bp, seed);
        for (int step = 0; step < steps; ++step) {
            const int op = model.pick(withShifts ? 22 : 20);
            SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(op));
            // Out of 20 numbers, 3 add, 3 remove, 1 adds and 2 remove in batches, 5 move, 1 sorts
            // and 5 query or cast. Shifts use 20 and 21 and are tested first, as the last branch
            // takes whatever is left.
            if (op >= 20) {
                model.shift();
            } else if (op < 3) {
                model.addSingle();
            } else if (op < 6) {
                model.removeSingle();
            } else if (op < 7) {
                model.batch(true);
            } else if (op < 9) {
                model.batch(false);
            } else if (op < 14) {
                model.move();
            } else if (op < 15) {
                bp->sortNodes();
            } else if (op < 17) {
                model.query();
            } else if (op < 19) {
                model.castRays();
            } else {
                model.castBox();
            }
            model.checkStored();
            // Once sweep and model differ, later steps could fail for that reason alone; the trace
            // names the step and operation where it began.
            if (::testing::Test::HasFailure()) {
                break;
            }
        }
    }
    EXPECT_EQ(tm.errors.reports.size(), 0u);
    bp->removeReference();
}

} // namespace

TEST(AxisSweepRandom, MatchesBruteForceWithoutMarkers)
{
    runSequence(0, 12345u, 1500);
}

TEST(AxisSweepRandom, MatchesBruteForceWithMarkers)
{
    runSequence(8, 777u, 1500);
}

TEST(AxisSweepRandom, MatchesBruteForceThroughShifts)
{
    // Each call builds its own sweep and model, so the two runs share no state.
    runSequence(0, 4242u, 1500, true);
    runSequence(8, 99u, 1500, true);
}
