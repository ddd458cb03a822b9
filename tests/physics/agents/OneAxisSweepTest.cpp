/*
 * Checks a sweep along x that reports the overlapping pairs of two box lists, and the two sorts
 * that go with it. Each input list is copied, sorted by minimum x and closed with padding entries
 * before the sweep reads it. Hand-made cases fix the touching and empty inputs, and random lists
 * are compared with a test of every pair. The same lists are swept again with little or no output
 * room to check the count of skipped pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "physics/agents/stream/hkpOneAxisSweep.h"

namespace {
using Box = hkpOneAxisSweepAabbInt;

Box box(uint32_t key, uint32_t x0, uint32_t y0, uint32_t z0, uint32_t x1, uint32_t y1, uint32_t z1)
{
    return Box{{x0, y0, z0}, key, {x1, y1, z1}, 0};
}

// A list sorted and padded as the sweep wants it.
std::vector<Box> prepared(std::vector<Box> boxes)
{
    const int n = int(boxes.size());
    // The padding entries are appended after the n real ones. The sort range ends at n - 1, so it
    // must not reach them, and the padding is written only once the real boxes are in order.
    boxes.resize(size_t(n) + OneAxisSweep::NUM_PADDING);
    // The sort takes an inclusive last index; lists of zero or one box are already in order and
    // skip it.
    if (n > 1) {
        OneAxisSweep::sortAabbs(boxes.data(), 0, n - 1);
    }
    OneAxisSweep::writePadding(boxes.data() + n);
    return boxes;
}

std::vector<std::pair<uint32_t, uint32_t>> sweep(const std::vector<Box>& a, const std::vector<Box>& b, int maxPairs,
                                                 uint32_t& skipped)
{
    const auto pa = prepared(a), pb = prepared(b);
    // At least one element is allocated, so the output pointer refers to real storage even when
    // maxPairs is 0.
    std::vector<hkpOneAxisSweepKeyPair> out(size_t(std::max(maxPairs, 1)));
    // The counts are those of the unpadded inputs; the padding lies behind them and is not counted
    // as boxes.
    const int n =
        OneAxisSweep::collide(pa.data(), int(a.size()), pb.data(), int(b.size()), out.data(), maxPairs, skipped);
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (int i = 0; i < n; ++i) {
        r.emplace_back(out[size_t(i)].m_keyA, out[size_t(i)].m_keyB);
    }
    return r;
}
} // namespace

TEST(OneAxisSweep, EdgeCases)
{
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    // Touching in y or z counts as overlap: maximum 10 against minimum 10 gives a pair, minimum 11
    // does not. With equal minimum x the pair must still come out once, with A's key first.
    struct Case {
        const char* what;
        std::vector<Box> a, b;
        P want;
    } cases[] = {
        {"one overlapping pair, A's key first", {box(1, 0, 0, 0, 10, 10, 10)}, {box(2, 5, 5, 5, 15, 15, 15)}, {{1, 2}}},
        {"equal min x: A starts first", {box(1, 5, 0, 0, 10, 10, 10)}, {box(2, 5, 0, 0, 10, 10, 10)}, {{1, 2}}},
        {"touching in y", {box(1, 0, 0, 0, 10, 10, 10)}, {box(2, 5, 10, 0, 15, 20, 10)}, {{1, 2}}},
        {"touching in z", {box(1, 0, 0, 0, 10, 10, 10)}, {box(2, 5, 0, 10, 15, 10, 20)}, {{1, 2}}},
        {"apart in y", {box(1, 0, 0, 0, 10, 10, 10)}, {box(2, 5, 11, 0, 15, 20, 10)}, {}},
        {"apart in x", {box(1, 0, 0, 0, 10, 10, 10)}, {box(2, 11, 0, 0, 15, 10, 10)}, {}},
        {"empty A", {}, {box(2, 5, 5, 5, 15, 15, 15)}, {}},
        {"empty B", {box(1, 0, 0, 0, 10, 10, 10)}, {}, {}},
        {"both empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t skipped = 0;
        EXPECT_EQ(sweep(c.a, c.b, 16, skipped), c.want);
        EXPECT_EQ(skipped, 0u);
    }
}

TEST(OneAxisSweep, RandomListsMatchBruteForceAndOverflowIsCounted)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<Box> a, b;
        const int na = int(rng() % 40), nb = int(rng() % 40);
        auto randomBox = [&](uint32_t key) {
            uint32_t lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                // The maximum is the minimum plus 0 to 199, so a box is never inverted but may
                // have zero width.
                lo[k] = rng() % 1000;
                hi[k] = lo[k] + rng() % 200;
            }
            return box(key, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        };
        for (int i = 0; i < na; ++i) {
            a.push_back(randomBox(uint32_t(i)));
        }
        for (int i = 0; i < nb; ++i) {
            // B's keys start at 1000 and A's stay below 40, so a pair reported with its keys
            // swapped cannot match an expected one.
            b.push_back(randomBox(uint32_t(1000 + i)));
        }
        // brute force (x strictly overlapping: a box starting exactly at the other's end is
        // left to either choice, so such pairs are excluded from the comparison)
        std::set<std::pair<uint32_t, uint32_t>> want, boundary;
        for (const Box& p : a) {
            for (const Box& q : b) {
                bool yz = true;
                for (int k = 1; k < 3; ++k) {
                    yz = yz && p.m_min[k] <= q.m_max[k] && q.m_min[k] <= p.m_max[k];
                }
                // Strict on both sides, unlike the y and z test above, which accepts equality. A
                // box ending at x = 10 and one starting at 10 therefore fall into the boundary
                // set.
                const bool x = p.m_min[0] < q.m_max[0] && q.m_min[0] < p.m_max[0];
                const bool xTouch = p.m_min[0] == q.m_max[0] || q.m_min[0] == p.m_max[0];
                if (yz && x) {
                    want.insert({p.m_key, q.m_key});
                } else if (yz && xTouch) {
                    boundary.insert({p.m_key, q.m_key});
                }
            }
        }
        uint32_t skipped = 0;
        // Each list holds at most 39 boxes, so there are at most 39 * 39 = 1521 pairs and 4000
        // slots cannot overflow.
        const auto got = sweep(a, b, 4000, skipped);
        std::set<std::pair<uint32_t, uint32_t>> gotSet(got.begin(), got.end());
        // A set drops duplicates, so equal sizes prove that no pair was reported twice.
        ASSERT_EQ(gotSet.size(), got.size()) << "each pair once";
        for (const auto& p : boundary) {
            // A pair is put in either want or boundary, so this erasure cannot hide a wanted pair.
            gotSet.erase(p);
        }
        ASSERT_EQ(gotSet, want) << "round " << round;
        EXPECT_EQ(skipped, 0u);

        // no room: every pair counted, none written
        uint32_t skippedAll = 0;
        EXPECT_TRUE(sweep(a, b, 0, skippedAll).empty());
        // The total includes boundary pairs, since it is compared with the sweep's own full result
        // and not with the brute-force set.
        EXPECT_EQ(skippedAll, uint32_t(got.size()));
        // partial room: the rest counted
        if (got.size() > 3) {
            uint32_t skippedSome = 0;
            EXPECT_EQ(sweep(a, b, 3, skippedSome).size(), 3u);
            EXPECT_EQ(skippedSome, uint32_t(got.size() - 3));
        }
    }
}

TEST(OneAxisSweep, SortsAreInPlaceAndOrdered)
{
    std::mt19937 rng(9);
    std::vector<Box> boxes;
    for (uint32_t i = 0; i < 200; ++i) {
        // 200 boxes share 50 possible values of minimum x, so equal sort keys are certain and the
        // sort has to cope with them.
        boxes.push_back(box(i, rng() % 50, 0, 0, 0, 0, 0)); // many equal keys
    }
    OneAxisSweep::sortAabbs(boxes.data(), 0, int(boxes.size()) - 1);
    EXPECT_TRUE(
        std::is_sorted(boxes.begin(), boxes.end(), [](const Box& x, const Box& y) { return x.m_min[0] < y.m_min[0]; }));
    std::set<uint32_t> keys;
    for (const Box& b : boxes) {
        keys.insert(b.m_key);
    }
    // The order check looks at minimum x alone. Finding 200 distinct keys also shows that no entry
    // was lost or overwritten by another during the swaps.
    EXPECT_EQ(keys.size(), 200u) << "entries moved whole";

    std::vector<hkpOneAxisSweepKeyPair> pairs;
    for (int i = 0; i < 300; ++i) {
        // There are only 100 different pairs for 300 entries, so whole duplicates occur as well as
        // ties in the first key that the second must settle.
        pairs.push_back({uint32_t(rng() % 10), uint32_t(rng() % 10)});
    }
    OneAxisSweep::sortKeyPairs(pairs.data(), 0, int(pairs.size()) - 1);
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
        return x.m_keyA < y.m_keyA || (x.m_keyA == y.m_keyA && x.m_keyB < y.m_keyB);
    }));
}
