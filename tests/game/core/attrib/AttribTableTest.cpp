// Attribute tables: open addressing with per-slot probe lengths, growth by the 25 % rule,
// removal with chain repair; object tables; the handler tree.
#include "game/core/attrib/Node.h"
#include "game/core/attrib/ObjectTable.h"
#include "game/core/attrib/TypeDesc.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace Attrib;
using attribtest::AttribFixture;

namespace {

class AttribTableTest : public AttribFixture {};

TEST_F(AttribTableTest, GrowsByAQuarterToAMultipleOfFour)
{
    struct Case {
        uint16_t slots;
        uint32_t grown;
    } cases[] = {{0, 1}, {1, 4}, {4, 8}, {8, 12}, {12, 16}, {100, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(NodeTable::GrowSize(c.slots), c.grown) << c.slots;
        // A full table of that size grows on the next insertion.
        NodeTable t;
        t.Init(c.slots, 0);
        for (uint32_t i = 0; i < c.slots; ++i)
            ASSERT_TRUE(t.Add(1000 + i, 1, i, 0, true));
        EXPECT_EQ(t.mNumSlots, c.slots);
        ASSERT_TRUE(t.Add(5000, 1, 7, 0, true));
        EXPECT_EQ(t.mNumSlots, c.grown) << c.slots;
        EXPECT_EQ(t.mNumEntries, c.slots + 1u);
        for (uint32_t i = 0; i < c.slots; ++i)
            ASSERT_NE(t.Find(1000 + i), nullptr);
        EXPECT_EQ(t.Find(5000)->mData, 7u);
        EXPECT_TRUE(t.CheckInvariants());
        t.Free();
    }
}

TEST_F(AttribTableTest, HomeSlotIsTheRotatedKeyModuloTheSlotCount)
{
    struct Case {
        uint32_t key;
        uint8_t rotation;
        uint16_t slots;
    } cases[] = {{0x80000001u, 1, 7}, {0x12345678u, 0, 13}, {0xF0000000u, 4, 10}, {0xDEADBEEFu, 31, 64}};
    for (const Case& c : cases) {
        NodeTable t;
        t.Init(c.slots, c.rotation);
        ASSERT_TRUE(t.Add(c.key, 0, 0, 0, true));
        const uint32_t rotated = c.rotation ? (c.key << c.rotation) | (c.key >> (32 - c.rotation)) : c.key;
        EXPECT_EQ(t.Find(c.key) - t.mTable, long(rotated % c.slots)) << std::hex << c.key;
        t.Free();
    }
}

TEST_F(AttribTableTest, EmptySlotsPointAtThemselvesAndDuplicatesAreRefused)
{
    NodeTable t;
    t.Init(8, 0);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(t.mTable[i].mKey, 0u);
        EXPECT_EQ(t.mTable[i].mFlags, 0u);
        EXPECT_EQ(t.mTable[i].mData, reinterpret_cast<uintptr_t>(&t.mTable[i]));
    }
    EXPECT_TRUE(t.Add(42, 1, 5, kNodeInline, true));
    EXPECT_FALSE(t.Add(42, 1, 6, kNodeInline, true));
    EXPECT_EQ(t.Find(42)->mFlags, kNodeInline | kNodeInUse);
    EXPECT_EQ(t.Find(42)->mData, 5u);
    EXPECT_EQ(t.Find(43), nullptr);
    t.Free();
}

TEST_F(AttribTableTest, RemovingFromTheMiddleOfAChainKeepsEveryKeyAndShrinksTheProbe)
{
    // Seven keys sharing home slot 3 of 32 (no rotation): one chain of probe length 6.
    NodeTable t;
    t.Init(32, 0);
    std::vector<uint32_t> chain;
    for (uint32_t i = 1; i <= 7; ++i)
        chain.push_back(i * 32 + 3);
    for (uint32_t k : chain)
        ASSERT_TRUE(t.Add(k, 0, k, 0, true));
    ASSERT_TRUE(t.Add(32 * 9 + 12, 0, 1, 0, true)); // a neighbour chain after it
    EXPECT_EQ(t.mTable[3].mMax, 6);
    EXPECT_EQ(t.mMaxProbe, 6);
    ASSERT_TRUE(t.Remove(chain[2]));
    EXPECT_EQ(t.Find(chain[2]), nullptr);
    for (uint32_t k : chain) {
        if (k != chain[2]) {
            EXPECT_NE(t.Find(k), nullptr) << k;
        }
    }
    EXPECT_NE(t.Find(32 * 9 + 12), nullptr);
    EXPECT_EQ(t.mTable[3].mMax, 5);
    EXPECT_EQ(t.mMaxProbe, 5);
    EXPECT_TRUE(t.CheckInvariants());
    // The tail moved into the hole: inserting a present key still meets it before a free slot.
    EXPECT_FALSE(t.Add(chain[6], 0, 0, 0, true));
    t.Free();
}

TEST_F(AttribTableTest, AKeyBehindAHoleLeftByRemovalIsStillRefusedOnInsertion)
{
    // Home 3 holds keys at 3 and 4; home 4's keys were pushed to 5 and 6. Removing the key at 4
    // (the far end of home 3's chain) moves nothing and leaves slot 4 empty.
    NodeTable t;
    t.Init(32, 0);
    const uint32_t a = 32 + 3, b = 64 + 3, c = 32 + 4, d = 64 + 4;
    for (uint32_t k : {a, b, c, d})
        ASSERT_TRUE(t.Add(k, 0, k, 0, true));
    ASSERT_TRUE(t.Remove(b));
    EXPECT_FALSE(t.Add(c, 0, 0, 0, true));
    EXPECT_FALSE(t.Add(d, 0, 0, 0, true));
    EXPECT_EQ(t.mNumEntries, 3);
    EXPECT_TRUE(t.CheckInvariants());
    t.Free();
}

TEST_F(AttribTableTest, RandomInsertAndRemoveKeepTheTableConsistent)
{
    for (uint8_t rotation : {0, 5}) {
        std::mt19937 rng(1234 + rotation);
        NodeTable t;
        t.Init(16, rotation);
        std::set<uint32_t> present;
        for (int step = 0; step < 3000; ++step) {
            // Keys from a small range collide often.
            const uint32_t key = 1 + rng() % 200;
            if (rng() % 3 == 0 && !present.empty()) {
                auto it = present.begin();
                std::advance(it, rng() % present.size());
                ASSERT_TRUE(t.Remove(*it));
                present.erase(it);
            } else {
                const bool added = t.Add(key, 0, key, 0, false);
                ASSERT_EQ(added, present.insert(key).second) << "step " << step;
            }
            ASSERT_TRUE(t.CheckInvariants()) << "step " << step;
        }
        for (uint32_t k = 1; k <= 200; ++k)
            ASSERT_EQ(t.Find(k) != nullptr, present.count(k) == 1) << k;
        t.Free();
    }
}

TEST_F(AttribTableTest, ObjectTablesGrowWhenFullAndRemoveWithRepair)
{
    ObjectTable t(96);
    t.Init(4);
    int objects[20];
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(t.Add(100 + i * 4, &objects[i]));
    EXPECT_GE(t.GetNumSlots(), 20u);
    EXPECT_FALSE(t.Add(100, &objects[0]));
    for (uint32_t i = 0; i < 20; i += 2)
        ASSERT_TRUE(t.Remove(100 + i * 4));
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(t.Find(100 + i * 4), i % 2 ? &objects[i] : nullptr);
    for (uint32_t i = 0; i < t.GetNumSlots(); ++i) {
        if (!t.Used(i)) {
            EXPECT_EQ(t.Entries()[i].value, &t.Entries()[i]);
        }
    }
    t.Free();
}

TEST_F(AttribTableTest, LookupsFollowARunPastTheTableEndAndStopAtItsLength)
{
    // Eight slots, no rotation: three keys of home 7 lie at 7, 0 and 1, a key of home 0 at 2.
    const uint32_t home7[] = {8 + 7, 16 + 7, 24 + 7};
    const uint32_t home0 = 32, absent7 = 40 + 7, absent0 = 48;
    NodeTable nodes;
    nodes.Init(8, 0);
    ObjectTable objects(96);
    objects.Init(8);
    int values[4];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(nodes.Add(home7[i], 0, uint32_t(i), 0, true));
        ASSERT_TRUE(objects.Add(home7[i], &values[i]));
    }
    ASSERT_TRUE(nodes.Add(home0, 0, 3, 0, true));
    ASSERT_TRUE(objects.Add(home0, &values[3]));
    struct Case {
        uint32_t key;
        int slot; // -1: absent
    } cases[] = {{home7[0], 7}, {home7[1], 0}, {home7[2], 1}, {home0, 2}, {absent7, -1}, {absent0, -1}};
    for (const Case& c : cases) {
        const Node* n = nodes.Find(c.key);
        EXPECT_EQ(n ? int(n - nodes.mTable) : -1, c.slot) << c.key;
        EXPECT_EQ(objects.SlotOf(c.key), c.slot) << c.key;
        EXPECT_EQ(objects.Find(c.key), c.slot < 0 ? nullptr : objects.ValueAt(c.slot)) << c.key;
    }
    // A recorded run longer than the object table (never written by the table itself) ends after
    // one lap instead of circling.
    objects.SetProbe(7, 1000);
    EXPECT_EQ(objects.SlotOf(absent7), -1);
    EXPECT_EQ(objects.SlotOf(home0), 2);
    nodes.Free();
    objects.Free();
}

TEST(AttribHandlerTree, IsSearchedAsAnImplicitBinaryTree)
{
    // 33 entries like the program's table: sorted keys laid out so entry i has its children at
    // 2i + 1 and 2i + 2.
    std::vector<TypeHandlerEntry> sorted, tree(33);
    std::vector<ITypeHandler*> handlers;
    struct Dummy : ITypeHandler {
        Dummy() : ITypeHandler(0) {}
        void Construct(void*, int) const override {}
        void Destruct(void*) const override {}
        void Copy(void*, const void*) const override {}
        void Clean(void*) const override {}
    };
    std::vector<Dummy> dummies(33);
    for (uint32_t i = 0; i < 33; ++i)
        sorted.push_back({0x10000000u + i * 0x01000000u, &dummies[i]});
    BuildHandlerTree(sorted.data(), sorted.size(), tree.data());
    for (size_t i = 0; i < tree.size(); ++i) {
        if (2 * i + 1 < tree.size()) {
            EXPECT_LT(tree[2 * i + 1].key, tree[i].key);
        }
        if (2 * i + 2 < tree.size()) {
            EXPECT_GT(tree[2 * i + 2].key, tree[i].key);
        }
    }
    for (const TypeHandlerEntry& e : sorted)
        EXPECT_EQ(SearchHandlerTree(tree.data(), tree.size(), e.key), e.handler);
    for (uint32_t missing : {0u, 0x10000001u, 0x30800000u, 0xFFFFFFFFu})
        EXPECT_EQ(SearchHandlerTree(tree.data(), tree.size(), missing), nullptr);

    const ITypeHandler* ref = FindTypeHandler(attribtest::Key("Attrib::RefSpec"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFlags(), 0x0E);
    EXPECT_EQ(FindTypeHandler(attribtest::Key("float")), nullptr);
}

} // namespace
