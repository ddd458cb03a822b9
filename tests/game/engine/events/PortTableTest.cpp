#include "EventTestSupport.h"

#include "game/engine/events/PortTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace eventtest;
using Pellian::PortMessage;
using Pellian::PortTable;

namespace {

PortMessage* Value(uint64_t key)
{
    // Distinct fake pointers; the table never dereferences its values.
    return reinterpret_cast<PortMessage*>(uintptr_t(key * 16 + 0x1000));
}

uint32_t LongestDistance(const PortTable& table)
{
    uint32_t longest = 0;
    for (uint32_t i = 0; i < table.Capacity(); ++i) {
        const PortTable::Entry& e = table.EntryAt(i);
        if (!e.used)
            continue;
        uint32_t home = table.HomeOf(uint64_t(e.keyLow) | (uint64_t(e.keyHigh) << 32));
        uint32_t d = (i + table.Capacity() - home) % table.Capacity();
        longest = std::max(longest, d);
    }
    return longest;
}

class PortTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.Init(&allocator)); }
    void TearDown() override
    {
        table.Release();
        EXPECT_TRUE(allocator.live.empty());
    }
    CheckingAllocator allocator;
    PortTable table;
};

} // namespace

TEST_F(PortTableTest, StartsEmptyWithItsFirstSize)
{
    EXPECT_EQ(table.Capacity(), 383u);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.LongestProbe(), 0u);
    EXPECT_EQ(allocator.LiveBytes("Pellian::System::TablePolicy"), 383 * sizeof(PortTable::Entry));
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_FALSE(table.Insert(0, Value(0))); // key 0 is never stored
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_FALSE(table.Remove(5));
}

TEST_F(PortTableTest, AFullTableGrowsInsteadOfFailing)
{
    // Keys 1..383 each have their own home, so the table fills with no probing at all; the next key
    // must still go in.
    for (uint64_t k = 1; k <= 383; ++k)
        ASSERT_TRUE(table.Insert(k, Value(k)));
    EXPECT_EQ(table.Count(), 383u);
    EXPECT_EQ(table.Capacity(), 383u);
    EXPECT_TRUE(table.Insert(384, Value(384)));
    EXPECT_GT(table.Capacity(), 383u);
    EXPECT_EQ(table.Count(), 384u);
    for (uint64_t k = 1; k <= 384; ++k)
        ASSERT_EQ(table.Find(k), Value(k)) << k;
    EXPECT_TRUE(table.CheckConsistency());
    // Only the current array is held.
    EXPECT_EQ(allocator.LiveBytes("Pellian::System::TablePolicy"), table.Capacity() * sizeof(PortTable::Entry));
}

TEST_F(PortTableTest, KeysSharingAHomeMakeTheTableGrowUntilNoneIsFarther32)
{
    // 100 keys whose low words are all equal modulo 383 pile up on one home.
    for (uint64_t i = 0; i < 100; ++i) {
        uint64_t key = 5 + i * 383;
        ASSERT_TRUE(table.Insert(key, Value(key)));
        ASSERT_LE(table.LongestProbe(), 65u) << "after " << i + 1 << " keys";
    }
    EXPECT_GT(table.Capacity(), 383u);
    EXPECT_LE(LongestDistance(table), 32u);
    for (uint64_t i = 0; i < 100; ++i)
        EXPECT_EQ(table.Find(5 + i * 383), Value(5 + i * 383));
    EXPECT_TRUE(table.CheckConsistency());
}

TEST_F(PortTableTest, KeysWithTheSameLowWordStayFindableWithoutEndlessRebuilds)
{
    DiagnosticCapture diagnostics;
    // Equal low words share their home at every size; growth cannot help, lookups must still work.
    for (uint64_t hi = 1; hi <= 40; ++hi)
        ASSERT_TRUE(table.Insert((hi << 32) | 77, Value(hi)));
    unsigned allocationsBefore = allocator.allocations;
    ASSERT_TRUE(table.Insert((41ull << 32) | 77, Value(41)));
    EXPECT_LE(allocator.allocations - allocationsBefore, 1u) << "rebuilt again for a distance already accepted";
    for (uint64_t hi = 1; hi <= 41; ++hi)
        EXPECT_EQ(table.Find((hi << 32) | 77), Value(hi));
    EXPECT_TRUE(table.CheckConsistency());
    for (uint64_t hi = 1; hi <= 41; hi += 2)
        EXPECT_TRUE(table.Remove((hi << 32) | 77));
    for (uint64_t hi = 2; hi <= 41; hi += 2)
        EXPECT_EQ(table.Find((hi << 32) | 77), Value(hi));
    EXPECT_TRUE(table.CheckConsistency());
}

TEST_F(PortTableTest, RemovalKeepsEveryOtherKeyFindableAndDistancesExact)
{
    struct Case {
        const char* what;
        uint32_t seed;
        uint64_t keySpan; // small spans collide and wrap around the end of the table
        int steps;
    };
    const Case cases[] = {
        {"dense collisions", 1, 600, 4000},
        {"near the end of the table", 2, 1200, 4000},
        {"sparse", 3, 1ull << 40, 3000},
        {"heavy churn", 4, 400, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(table.Init(&allocator));
        std::mt19937_64 rng(c.seed);
        std::map<uint64_t, PortMessage*> model;
        for (int step = 0; step < c.steps; ++step) {
            uint64_t key = 1 + rng() % c.keySpan;
            if (c.keySpan < 2000)
                key = key * 383 / 7 + (rng() % 3); // many keys share a home
            if (key == 0)
                continue;
            if (rng() % 3 != 0) {
                ASSERT_TRUE(table.Insert(key, Value(key)));
                model.emplace(key, Value(key));
            } else {
                bool present = model.erase(key) != 0;
                ASSERT_EQ(table.Remove(key), present);
            }
            if (step % 97 == 0) {
                ASSERT_TRUE(table.CheckConsistency()) << "step " << step;
                ASSERT_EQ(table.Count(), model.size());
            }
        }
        ASSERT_TRUE(table.CheckConsistency());
        for (const auto& [key, value] : model)
            ASSERT_EQ(table.Find(key), value) << key;
        // Empty it completely: every distance goes back to 0.
        for (const auto& [key, value] : model)
            ASSERT_TRUE(table.Remove(key));
        EXPECT_EQ(table.Count(), 0u);
        EXPECT_EQ(table.LongestProbe(), 0u);
        EXPECT_TRUE(table.CheckConsistency());
    }
}

TEST_F(PortTableTest, RemovalPullsFartherKeysBackTowardsTheirHome)
{
    // Home 10 holds 4 keys at 10..13; removing the first brings the farthest into its place.
    const uint64_t keys[] = {10, 10 + 383, 10 + 2 * 383, 10 + 3 * 383};
    for (uint64_t k : keys)
        ASSERT_TRUE(table.Insert(k, Value(k)));
    EXPECT_EQ(table.EntryAt(10).homeProbe, 3u);
    EXPECT_EQ(table.LongestProbe(), 6u);
    ASSERT_TRUE(table.Remove(keys[0]));
    EXPECT_EQ(table.EntryAt(10).homeProbe, 2u);
    EXPECT_EQ(table.LongestProbe(), 4u);
    EXPECT_FALSE(table.EntryAt(13).used);
    EXPECT_EQ(table.Find(keys[3]), Value(keys[3]));
    EXPECT_TRUE(table.CheckConsistency());
}

TEST_F(PortTableTest, ProbesWrapAroundTheEnd)
{
    const uint64_t keys[] = {382, 382 + 383, 382 + 2 * 383};
    for (uint64_t k : keys)
        ASSERT_TRUE(table.Insert(k, Value(k)));
    EXPECT_TRUE(table.EntryAt(0).used);
    EXPECT_TRUE(table.EntryAt(1).used);
    EXPECT_EQ(table.EntryAt(382).homeProbe, 2u);
    ASSERT_TRUE(table.Remove(keys[1]));
    EXPECT_EQ(table.Find(keys[2]), Value(keys[2]));
    EXPECT_EQ(table.EntryAt(382).homeProbe, 1u);
    EXPECT_TRUE(table.CheckConsistency());
}
