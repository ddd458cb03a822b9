#include "game/core/string/bSharedStringPool.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SharedStringPool, SameStringSharesOneEntry)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(65536));
    const char* a = pool.Allocate("GLOBAL\\ATTRIBUTES.BIN");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "GLOBAL\\ATTRIBUTES.BIN");
    std::string copy = "GLOBAL\\ATTRIBUTES.BIN"; // equal text at another address
    const char* b = pool.Allocate(copy.c_str());
    EXPECT_EQ(a, b);
    EXPECT_EQ(pool.References(a), 2);
    EXPECT_EQ(pool.StringsInUse(), 1);
    EXPECT_EQ(pool.BytesInUse(), (21 + 14) / 8 * 8);

    pool.Free(a);
    EXPECT_EQ(pool.References(a), 1);
    EXPECT_STREQ(a, "GLOBAL\\ATTRIBUTES.BIN");
    pool.Free(a);
    EXPECT_EQ(pool.References(a), 0);
    EXPECT_EQ(pool.StringsInUse(), 0);
    EXPECT_EQ(pool.BytesInUse(), 0);
    EXPECT_EQ(pool.PeakStringsInUse(), 1);
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, EntrySizesInUnits)
{
    struct Case {
        int length;
        int bytes;
    } const cases[] = {{0, 8}, {1, 8}, {2, 16}, {9, 16}, {10, 24}, {17, 24}, {18, 32}};
    for (const auto& c : cases) {
        bSharedStringPool pool;
        ASSERT_TRUE(pool.Init(1024));
        const std::string s(static_cast<std::size_t>(c.length), 'x');
        ASSERT_NE(pool.Allocate(s.c_str()), nullptr);
        EXPECT_EQ(pool.BytesInUse(), c.bytes) << "length " << c.length;
    }
}

TEST(SharedStringPool, NoBlockOrNullGivesNull)
{
    bSharedStringPool pool;
    EXPECT_EQ(pool.Allocate("x"), nullptr);
    pool.Free("x");
    EXPECT_FALSE(pool.Init(7)); // no whole unit
    ASSERT_TRUE(pool.Init(15)); // rounded down to one unit
    EXPECT_EQ(pool.BlockBytes(), 8);
    EXPECT_FALSE(pool.Init(64)); // already set up
    EXPECT_EQ(pool.Allocate(nullptr), nullptr);
    EXPECT_NE(pool.Allocate("a"), nullptr);
    EXPECT_EQ(pool.Allocate("b"), nullptr); // full
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, SplitFreeSpaceTooSmallGivesNull)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(4 * 8));
    const char* a = pool.Allocate("a");
    const char* b = pool.Allocate("b");
    const char* c = pool.Allocate("c");
    const char* d = pool.Allocate("d");
    ASSERT_TRUE(a && b && c && d);
    pool.Free(a);
    pool.Free(c); // two free units, not next to each other
    EXPECT_TRUE(pool.Validate());
    EXPECT_EQ(pool.Allocate("xy"), nullptr); // needs two units in one piece
    const char* e = pool.Allocate("e");
    EXPECT_NE(e, nullptr);
    EXPECT_TRUE(pool.Validate());

    // Freeing b merges it with the free unit around it; now two units fit.
    pool.Free(e);
    pool.Free(b);
    EXPECT_TRUE(pool.Validate());
    const char* xyz = pool.Allocate("xyzabcdefghijkl"); // 15 characters: 3 units
    ASSERT_NE(xyz, nullptr);
    EXPECT_STREQ(xyz, "xyzabcdefghijkl");
    EXPECT_STREQ(d, "d");
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, ReferencesSaturateInsteadOfWrapping)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(256));
    const char* first = pool.Allocate("saturated");
    for (int i = 1; i < 70000; ++i) ASSERT_EQ(pool.Allocate("saturated"), first);
    EXPECT_EQ(pool.References(first), bSharedStringPool::kMaxReferences);
    // A wrapped count would reach 0 after 70000 - 65536 frees and free the text under its
    // holders; a saturated one keeps it for good.
    for (int i = 0; i < 70000; ++i) pool.Free(first);
    EXPECT_EQ(pool.References(first), bSharedStringPool::kMaxReferences);
    EXPECT_STREQ(first, "saturated");
    EXPECT_EQ(pool.StringsInUse(), 1);
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, ForeignAndStalePointersAreIgnored)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(512));
    const char* longText = pool.Allocate("a long shared name of forty characters..");
    const char* shortText = pool.Allocate("x");
    ASSERT_TRUE(longText && shortText);
    const int bytes = pool.BytesInUse();

    const char outside[] = "x";
    pool.Free(outside);
    pool.Free(longText + 1);  // inside an entry, not at a text
    pool.Free(longText + 8);  // looks like a text position, but inside the long entry
    pool.Free(longText + 16);
    pool.Free(longText - 6);  // the entry header
    pool.Free(nullptr);
    EXPECT_EQ(pool.BytesInUse(), bytes);
    EXPECT_EQ(pool.References(longText), 1);
    EXPECT_STREQ(longText, "a long shared name of forty characters..");

    pool.Free(shortText);
    pool.Free(shortText); // already free: ignored
    EXPECT_EQ(pool.References(longText), 1);
    EXPECT_EQ(pool.StringsInUse(), 1);
    EXPECT_TRUE(pool.Validate());
}

// Strings whose hint slots collide, found by search so the test holds for any hash.
std::vector<std::string> CollidingNames(int count)
{
    std::map<std::uint32_t, std::vector<std::string>> bySlot;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "name%d", i);
        auto& list = bySlot[bStringHash(name) & 0x7FF];
        list.emplace_back(name);
        if (static_cast<int>(list.size()) == count) return list;
    }
}

TEST(SharedStringPool, HashCollisionsStillShare)
{
    const auto names = CollidingNames(3);
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(1024));
    const char* a = pool.Allocate(names[0].c_str());
    const char* b = pool.Allocate(names[1].c_str()); // takes the hint slot from a
    const char* c = pool.Allocate(names[2].c_str());
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.Allocate(names[0].c_str()), a); // found by the scan
    EXPECT_EQ(pool.Allocate(names[1].c_str()), b);
    EXPECT_EQ(pool.StringsInUse(), 3);
    pool.Free(c);
    pool.Free(a);
    pool.Free(a);
    EXPECT_EQ(pool.Allocate(names[1].c_str()), b);
    EXPECT_EQ(pool.References(b), 3);
    EXPECT_TRUE(pool.Validate());
}

// Texts of every length up to 40 and, for each, the texts that differ from it in one byte at any
// position (word boundaries and overlapping tails included) or only in length: each is an entry
// of its own, and an equal copy finds it.
TEST(SharedStringPool, TextsDifferingInOneByteAreDistinct)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(bSharedStringPool::kMaxUnits * bSharedStringPool::kUnitBytes));
    std::map<std::string, const char*> held;
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string base;
        for (std::size_t i = 0; i < length; ++i) base += static_cast<char>('a' + i % 26);
        std::vector<std::string> texts{base};
        for (std::size_t i = 0; i < length; ++i) {
            std::string changed = base;
            changed[i] = static_cast<char>(changed[i] ^ 0x01);
            texts.push_back(changed);
            changed[i] = static_cast<char>(0x80 | (base[i] & 0x7F)); // high bit set
            texts.push_back(changed);
        }
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const char* pooled = pool.Allocate(text.c_str());
            ASSERT_NE(pooled, nullptr);
            EXPECT_EQ(std::string(pooled), text);
            auto [it, added] = held.emplace(text, pooled);
            EXPECT_EQ(pooled, it->second); // found again only when equal
            if (!added) pool.Free(pooled);
        }
    }
    EXPECT_EQ(pool.StringsInUse(), static_cast<int>(held.size()));
    for (const auto& [text, pooled] : held) {
        const std::string copy = text;
        EXPECT_EQ(pool.Allocate(copy.c_str()), pooled) << text;
        EXPECT_EQ(pool.References(pooled), 2) << text;
    }
    EXPECT_TRUE(pool.Validate());
}

// Thousands of texts of one length that differ only in two bytes at one place: among so many, some
// share the index's hash bits whatever the hash, so the pool must tell them apart by their bytes,
// wherever the difference lies (the start, the middle sixteen, the end). Each text gets an entry
// of its own, keeps its bytes, and an equal copy finds that entry again.
TEST(SharedStringPool, TextsSharingHashBitsAreToldApartByEveryByte)
{
    constexpr int kTexts = 2000;
    for (std::size_t length = 2; length <= 40; ++length) {
        for (const std::size_t at : {std::size_t(0), std::size_t(16), length - 2}) {
            if (at + 2 > length) continue;
            SCOPED_TRACE(testing::Message() << "length " << length << ", differing at " << at);
            bSharedStringPool pool;
            ASSERT_TRUE(pool.Init(bSharedStringPool::kMaxUnits * bSharedStringPool::kUnitBytes));
            std::vector<std::string> texts;
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
            for (int k = 0; k < kTexts; ++k) {
                text[at] = static_cast<char>(0x21 + k % 94);
                text[at + 1] = static_cast<char>(0x21 + k / 94);
                texts.push_back(text);
            }
            std::vector<const char*> pooled;
            for (const std::string& t : texts) pooled.push_back(pool.Allocate(t.c_str()));
            ASSERT_EQ(pool.StringsInUse(), kTexts);
            for (int k = 0; k < kTexts; ++k) {
                ASSERT_NE(pooled[k], nullptr);
                EXPECT_EQ(std::string(pooled[k]), texts[k]);
                const std::string copy = texts[k];
                EXPECT_EQ(pool.Allocate(copy.c_str()), pooled[k]);
                EXPECT_EQ(pool.References(pooled[k]), 2);
            }
            EXPECT_TRUE(pool.Validate());
        }
    }
}

// Random allocations and frees against a plain model, on a pool small enough to fill up: every
// step keeps the block consistent and every live text intact.
TEST(SharedStringPool, RandomUseKeepsThePoolConsistent)
{
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i) names.push_back("n" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '_'));
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(1536));
    struct Held {
        const char* text;
        int references;
    };
    std::map<std::string, Held> model;
    std::mt19937 random(1234);
    int failures = 0;
    for (int step = 0; step < 6000; ++step) {
        const std::string& name = names[random() % names.size()];
        auto it = model.find(name);
        if (random() % 2 == 0) {
            const char* text = pool.Allocate(name.c_str());
            if (it != model.end()) {
                ASSERT_EQ(text, it->second.text);
                ++it->second.references;
            } else if (text) {
                model[name] = Held{text, 1};
            } else {
                ++failures;
            }
        } else if (it != model.end()) {
            pool.Free(it->second.text);
            if (--it->second.references == 0) model.erase(it);
        }
        ASSERT_TRUE(pool.Validate()) << "step " << step;
        for (const auto& [text, held] : model) {
            ASSERT_STREQ(held.text, text.c_str());
            ASSERT_EQ(pool.References(held.text), held.references);
        }
    }
    EXPECT_GT(failures, 0); // the pool did fill up on the way
    for (auto& [text, held] : model)
        while (held.references-- > 0) pool.Free(held.text);
    EXPECT_EQ(pool.StringsInUse(), 0);
    EXPECT_EQ(pool.BytesInUse(), 0);
    EXPECT_TRUE(pool.Validate());
    // Everything merged back into one free entry: the largest string that fits is accepted.
    const std::string largest(static_cast<std::size_t>(1536 - 7), 'L');
    EXPECT_NE(pool.Allocate(largest.c_str()), nullptr);
}

// Thousands of live names in the largest block: every one stays findable while the lookup
// index grows, and while frees in random order take entries out of it.
TEST(SharedStringPool, ManyNamesStayFoundThroughGrowthAndFrees)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(bSharedStringPool::kMaxUnits * bSharedStringPool::kUnitBytes));
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) names.push_back("TRACKS\\STREAML5RA_" + std::to_string(i) + ".BUN");
    std::vector<const char*> texts;
    for (const auto& n : names) {
        texts.push_back(pool.Allocate(n.c_str()));
        ASSERT_NE(texts.back(), nullptr) << n;
    }
    EXPECT_EQ(pool.StringsInUse(), 6000);
    EXPECT_TRUE(pool.Validate());
    for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(pool.Allocate(names[i].c_str()), texts[i]) << names[i];

    // Drop both references of a random half; the rest keep theirs and stay where they were.
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(99));
    std::vector<bool> freed(names.size(), false);
    for (std::size_t k = 0; k < order.size() / 2; ++k) {
        pool.Free(texts[order[k]]);
        pool.Free(texts[order[k]]);
        freed[order[k]] = true;
    }
    EXPECT_TRUE(pool.Validate());
    EXPECT_EQ(pool.StringsInUse(), 3000);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (freed[i]) continue;
        ASSERT_EQ(pool.References(texts[i]), 2) << names[i];
        ASSERT_EQ(pool.Allocate(names[i].c_str()), texts[i]) << names[i];
    }
    // A freed name comes back as a new entry with one reference.
    const char* again = pool.Allocate(names[order[0]].c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pool.References(again), 1);
    EXPECT_EQ(pool.StringsInUse(), 3001);
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, ThreadsShareThePool)
{
    bSharedStringPool pool;
    ASSERT_TRUE(pool.Init(65536));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 2000; ++i) {
                const std::string name = "shared" + std::to_string(i % 50);
                const char* text = pool.Allocate(name.c_str());
                if (text) pool.Free(text);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(pool.StringsInUse(), 0);
    EXPECT_TRUE(pool.Validate());
}

TEST(SharedStringPool, GlobalPoolEntries)
{
    bInitSharedStrings(65536);
    const char* a = bAllocateSharedString("CARS\\TEXTURES.BIN");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(bAllocateSharedString("CARS\\TEXTURES.BIN"), a);
    EXPECT_EQ(bGetSharedStringPool().BlockBytes(), 65536);
    bFreeSharedString(a);
    bFreeSharedString(a);
    EXPECT_EQ(bGetSharedStringPool().References(a), 0);
    EXPECT_EQ(bAllocateSharedString(nullptr), nullptr);
}

} // namespace
