#include "game/render/device/eBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

struct BlockAllocSpan {
    int32_t offset;
    int32_t count;
    bool used;
    bool operator==(const BlockAllocSpan& o) const
    {
        return offset == o.offset && count == o.count && used == o.used;
    }
};

std::vector<BlockAllocSpan> BlockAllocSpans(const eBlockAllocator& a)
{
    std::vector<BlockAllocSpan> out;
    a.ForEachBlock([&](int32_t offset, int32_t count, bool used) { out.push_back({offset, count, used}); });
    return out;
}

// The plain interval model: a vector of spans tiling the pool, handled the obvious way.
struct BlockAllocModel {
    std::vector<BlockAllocSpan> spans;

    explicit BlockAllocModel(int32_t total)
    {
        if (total > 0)
            spans.push_back({0, total, false});
    }

    int32_t Allocate(int32_t n)
    {
        if (n <= 0)
            return -1;
        int best = -1;
        for (int i = 0; i < int(spans.size()); ++i) {
            if (spans[i].used || spans[i].count < n)
                continue;
            if (best < 0 || spans[i].count < spans[best].count)
                best = i;
            if (spans[i].count == n)
                break;
        }
        if (best < 0)
            return -1;
        if (spans[best].count == n) {
            spans[best].used = true;
            return spans[best].offset;
        }
        if (int(spans.size()) >= eBlockAllocator::kMaxNodes)
            return -1;
        const int32_t at = spans[best].offset;
        spans[best].offset += n;
        spans[best].count -= n;
        spans.insert(spans.begin() + best, BlockAllocSpan{at, n, true});
        return at;
    }

    bool Release(int32_t offset)
    {
        for (size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].offset != offset || !spans[i].used)
                continue;
            spans[i].used = false;
            if (i > 0 && !spans[i - 1].used) {
                spans[i - 1].count += spans[i].count;
                spans.erase(spans.begin() + long(i));
                --i;
            }
            if (i + 1 < spans.size() && !spans[i + 1].used) {
                spans[i].count += spans[i + 1].count;
                spans.erase(spans.begin() + long(i) + 1);
            }
            return true;
        }
        return false;
    }
};

TEST(eBlockAllocator, MiddleReleaseThenFirstReleaseMerges)
{
    auto a = std::make_unique<eBlockAllocator>();
    a->Init(4, 4000);
    EXPECT_EQ(a->Allocate(100), 0);
    EXPECT_EQ(a->Allocate(50), 100);
    EXPECT_EQ(a->Allocate(100), 150);
    EXPECT_TRUE(a->Release(100));
    EXPECT_EQ(BlockAllocSpans(*a), (std::vector<BlockAllocSpan>{
                                       {0, 100, true}, {100, 50, false}, {150, 100, true}, {250, 750, false}}));
    EXPECT_TRUE(a->Release(0));
    EXPECT_EQ(BlockAllocSpans(*a),
              (std::vector<BlockAllocSpan>{{0, 150, false}, {150, 100, true}, {250, 750, false}}));
    EXPECT_EQ(a->NodeCount(), 3);
}

TEST(eBlockAllocator, ExactFitWinsOverAnEarlierLargerBlock)
{
    auto a = std::make_unique<eBlockAllocator>();
    a->Init(1, 200);
    // Free 60 at 0, used 10 at 60, free 40 at 70, used 90 at 110 (pool full after that).
    ASSERT_EQ(a->Allocate(60), 0);
    ASSERT_EQ(a->Allocate(10), 60);
    ASSERT_EQ(a->Allocate(40), 70);
    ASSERT_EQ(a->Allocate(90), 110);
    ASSERT_TRUE(a->Release(0));
    ASSERT_TRUE(a->Release(70));
    EXPECT_EQ(a->Allocate(40), 70);
    // And a smaller request takes the smallest block that holds it (the 60 block is all that is left).
    EXPECT_EQ(a->Allocate(30), 0);
}

TEST(eBlockAllocator, The2001stLiveBlockCannotBeAllocated)
{
    auto a = std::make_unique<eBlockAllocator>();
    a->Init(2, 2 * 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(a->Allocate(1), i);
    EXPECT_EQ(a->NodeCount(), 2000);
    EXPECT_EQ(a->Allocate(1), -1);

    // In a larger pool the store runs out first: 1,999 live blocks and the free rest use every
    // node, so a request that needs a split is refused while room remains.
    auto b = std::make_unique<eBlockAllocator>();
    b->Init(1, 100000);
    for (int i = 0; i < 1999; ++i)
        ASSERT_EQ(b->Allocate(3), 3 * i);
    EXPECT_EQ(b->NodeCount(), 2000);
    EXPECT_EQ(b->Allocate(3), -1);
    EXPECT_EQ(b->Allocate(100000 - 3 * 1999), 3 * 1999); // an exact fit needs no node
    EXPECT_EQ(b->Allocate(1), -1);
}

TEST(eBlockAllocator, RefusesWhatCannotBeServed)
{
    auto a = std::make_unique<eBlockAllocator>();
    a->Init(32, 320);
    EXPECT_EQ(a->Allocate(0), -1);
    EXPECT_EQ(a->Allocate(-5), -1);
    EXPECT_EQ(a->Allocate(11), -1);
    EXPECT_EQ(a->Allocate(10), 0);
    EXPECT_FALSE(a->Release(5));
    EXPECT_TRUE(a->Release(0));
    EXPECT_FALSE(a->Release(0)); // a second release changes nothing
    EXPECT_EQ(BlockAllocSpans(*a), (std::vector<BlockAllocSpan>{{0, 10, false}}));

    auto empty = std::make_unique<eBlockAllocator>();
    empty->Init(32, 16); // less than one element
    EXPECT_EQ(empty->Allocate(1), -1);
}

// The decisive check: seeded random allocations and releases, compared after every step with the
// plain interval model (best fit, merges, the 2,000-node limit) and with the tiling invariants.
TEST(eBlockAllocator, RandomChurnMatchesIntervalModel)
{
    // Seed 99 asks for up to 4,000 elements, so the free blocks spread over many size bins.
    for (uint32_t seed : {1u, 7u, 12345u, 99u}) {
        const int32_t total = seed == 7u ? 6000 : seed == 99u ? 2000000 : 120000; // a small pool runs out of room, a large one of nodes
        auto a = std::make_unique<eBlockAllocator>();
        a->Init(4, uint32_t(total) * 4);
        BlockAllocModel model(total);
        std::mt19937 rng(seed);
        std::vector<int32_t> live;
        bool sawNodeLimit = false;
        bool sawExactFit = false;
        std::vector<BlockAllocSpan> spans;
        spans.reserve(eBlockAllocator::kMaxNodes);
        for (int step = 0; step < 9000; ++step) {
            const uint32_t r = rng();
            const bool allocate = live.empty() || (r % 100) < (step % 3000 < 2000 ? 85u : 20u);
            if (allocate) {
                const int32_t n = int32_t(1 + (rng() % ((r & 1) ? 8u : seed == 99u ? 4000u : 200u)));
                const int nodesBefore = a->NodeCount();
                const int32_t got = a->Allocate(n);
                const int32_t want = model.Allocate(n);
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step << " n " << n;
                if (got >= 0) {
                    live.push_back(got);
                    sawExactFit |= a->NodeCount() == nodesBefore;
                } else if (nodesBefore == eBlockAllocator::kMaxNodes) {
                    sawNodeLimit = true;
                }
            } else {
                const size_t pick = rng() % live.size();
                const int32_t offset = live[pick];
                live[pick] = live.back();
                live.pop_back();
                ASSERT_TRUE(a->Release(offset));
                ASSERT_TRUE(model.Release(offset));
            }
            spans.clear();
            a->ForEachBlock([&](int32_t offset, int32_t count, bool used) { spans.push_back({offset, count, used}); });
            ASSERT_EQ(spans, model.spans) << "seed " << seed << " step " << step;
            ASSERT_EQ(a->NodeCount(), int(spans.size()));
        }
        // The model itself keeps the pool tiled with no two free neighbours.
        int32_t at = 0;
        for (size_t i = 0; i < model.spans.size(); ++i) {
            ASSERT_EQ(model.spans[i].offset, at);
            ASSERT_GT(model.spans[i].count, 0);
            if (i > 0) {
                ASSERT_FALSE(!model.spans[i].used && !model.spans[i - 1].used) << "unmerged free neighbours";
            }
            at += model.spans[i].count;
        }
        ASSERT_EQ(at, total);
        EXPECT_TRUE(sawExactFit) << seed;
        if (seed != 7u) {
            EXPECT_TRUE(sawNodeLimit) << seed;
        }
    }
}

} // namespace
