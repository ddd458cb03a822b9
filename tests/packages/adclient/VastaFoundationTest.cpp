#include "packages/adclient/VastaBase.h"
#include "packages/adclient/VastaMemoryManager.h"
#include "packages/adclient/VastaProcess.h"

#include "host/Clock.h"

#include "host/SingleThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace VastaAdClient3;

namespace {

// A manager over a test buffer that is always shut down again.
struct FoundationBuffer {
    std::vector<uint8_t> bytes;
    explicit FoundationBuffer(uint32_t size) : bytes(size) {}
    ~FoundationBuffer()
    {
        if (CVastaMemoryManager::Instance() != nullptr)
            CVastaMemoryManager::Shutdown();
    }
    uint32_t FreeBlockCount(uint32_t* firstSize = nullptr)
    {
        uint32_t offsets[64], sizes[64];
        size_t n = CVastaMemoryManager::Instance()->FreeBlocks(offsets, sizes, 64);
        if (firstSize != nullptr)
            *firstSize = n > 0 ? sizes[0] : 0;
        return uint32_t(n);
    }
};

} // namespace

TEST(VastaMemoryManager, RefusesBuffersBelowTheMinimum)
{
    FoundationBuffer small(65535);
    EXPECT_EQ(VastaSetCustomMemoryBuffer(small.bytes.data(), 65535), 101u);
    EXPECT_EQ(CVastaMemoryManager::Instance(), nullptr);
    FoundationBuffer exact(65536);
    ASSERT_EQ(VastaSetCustomMemoryBuffer(exact.bytes.data(), 65536), 0u);
    uint32_t size = 0;
    EXPECT_EQ(exact.FreeBlockCount(&size), 1u);
    EXPECT_EQ(size, 65520u);
    EXPECT_EQ(CVastaMemoryManager::Instance()->FreeBytes(), 65520u);
    // A second manager is refused while one exists; a missing buffer always.
    EXPECT_EQ(VastaSetCustomMemoryBuffer(exact.bytes.data(), 65536), 101u);
    EXPECT_TRUE(CVastaMemoryManager::Shutdown());
    EXPECT_EQ(VastaSetCustomMemoryBuffer(nullptr, 70000), 101u);
    // The pair is the standard heap again after the shutdown.
    void* p = VastaAlloc(10);
    ASSERT_NE(p, nullptr);
    VastaFree(p);
}

TEST(VastaMemoryManager, BlocksCarryAnEightByteHeaderRoundedToEight)
{
    FoundationBuffer buf(65536);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 65536);
    ASSERT_NE(m, nullptr);
    struct {
        size_t request;
        uint32_t block;
    } cases[] = {{1, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {100, 112}};
    for (auto c : cases) {
        void* p = m->Allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m->BlockSize(p), c.block) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, reinterpret_cast<uintptr_t>(buf.bytes.data()) % 8);
        m->Free(p);
    }
    EXPECT_EQ(m->FreeBytes(), 65520u);
    EXPECT_EQ(buf.FreeBlockCount(), 1u);
}

TEST(VastaMemoryManager, SplitsOnlyWhenTheRemainderCanHoldData)
{
    FoundationBuffer buf(65536);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 65536);
    ASSERT_NE(m, nullptr);
    // A 24-byte hole before a used block, then a 16-byte request: used whole.
    void* hole = m->Allocate(16); // 24-byte block
    void* keep = m->Allocate(1);
    m->Free(hole);
    void* p = m->Allocate(8); // wants 16
    EXPECT_EQ(p, hole);
    EXPECT_EQ(m->BlockSize(p), 24u);
    m->Free(p);
    m->Free(keep);
    // A 32-byte hole serving 16 is split into 16 and 16.
    void* hole32 = m->Allocate(24);
    void* keep2 = m->Allocate(1);
    m->Free(hole32);
    void* q = m->Allocate(8);
    EXPECT_EQ(m->BlockSize(q), 16u);
    void* r = m->Allocate(8);
    EXPECT_EQ(static_cast<uint8_t*>(r), static_cast<uint8_t*>(q) + 16);
    m->Free(q);
    m->Free(r);
    m->Free(keep2);
    EXPECT_EQ(buf.FreeBlockCount(), 1u);
}

TEST(VastaMemoryManager, AdjacentFreesMergeInEitherOrder)
{
    for (int order = 0; order < 2; ++order) {
        FoundationBuffer buf(65536);
        CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 65536);
        ASSERT_NE(m, nullptr);
        void* a = m->Allocate(40);
        void* b = m->Allocate(40);
        void* c = m->Allocate(40); // keeps a and b apart from the tail
        m->Free(order == 0 ? a : b);
        m->Free(order == 0 ? b : a);
        uint32_t first = 0;
        EXPECT_EQ(buf.FreeBlockCount(&first), 2u);
        EXPECT_EQ(first, 96u);
        m->Free(c);
        EXPECT_EQ(buf.FreeBlockCount(), 1u);
        CVastaMemoryManager::Shutdown();
    }
}

TEST(VastaMemoryManager, RandomChurnKeepsTheBookkeepingExact)
{
    FoundationBuffer buf(1 << 17);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 1 << 17);
    ASSERT_NE(m, nullptr);
    std::mt19937 rng(7);
    std::vector<std::pair<uint8_t*, size_t>> live;
    for (int i = 0; i < 4000; ++i) {
        if (live.empty() || rng() % 3 != 0) {
            size_t n = 1 + rng() % 700;
            uint8_t* p = static_cast<uint8_t*>(m->Allocate(n));
            if (p == nullptr)
                continue;
            std::memset(p, int(n & 0xff), n);
            live.push_back({p, n});
        } else {
            size_t k = rng() % live.size();
            for (size_t j = 0; j < live[k].second; ++j)
                ASSERT_EQ(live[k].first[j], uint8_t(live[k].second & 0xff)); // nothing overwrote it
            m->Free(live[k].first);
            live.erase(live.begin() + long(k));
        }
    }
    uint32_t used = 0;
    for (auto& l : live)
        used += m->BlockSize(l.first);
    // Free blocks hold nothing but their headers.
    uint32_t offsets[512], sizes[512];
    size_t n = m->FreeBlocks(offsets, sizes, 512);
    for (size_t k = 0; k < n; ++k)
        for (uint32_t j = 8; j < sizes[k]; ++j)
            ASSERT_EQ(buf.bytes[offsets[k] + j], 0) << offsets[k] << "+" << j;
    EXPECT_EQ(m->FreeBytes() + used, (1u << 17) - 16u);
    for (auto& l : live)
        m->Free(l.first);
    EXPECT_EQ(buf.FreeBlockCount(), 1u);
    EXPECT_TRUE(CVastaMemoryManager::Shutdown());
}

namespace {

// The manager's rules done the plain way over a buffer of its own: first fit by a walk from the
// list's head, a freed block's place by a walk, the same header layout and clearing.
struct VastaPlainFirstFit {
    std::vector<uint8_t> bytes;
    explicit VastaPlainFirstFit(uint32_t size) : bytes(size, 0)
    {
        Put(0, kHeaderFirst);
        Put(4, (size - 16u) & ~7u);
        Put(8, size);
        Put(16, (size - 16u) & ~7u);
    }
    static constexpr uint32_t kHeaderFirst = 16;
    uint32_t Get(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    void Put(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    void Insert(uint32_t offset)
    {
        Put(4, Get(4) + Get(offset));
        uint32_t prev = 0, cur = Get(0);
        while (cur != 0 && cur < offset) {
            prev = cur;
            cur = Get(cur + 4);
        }
        Put(offset + 4, cur);
        Put(prev != 0 ? prev + 4 : 0, offset);
        if (cur != 0 && offset + Get(offset) == cur) {
            const uint32_t merged = Get(offset) + Get(cur), after = Get(cur + 4);
            std::memset(bytes.data() + cur, 0, 8);
            Put(offset, merged);
            Put(offset + 4, after);
        }
        if (prev != 0 && prev + Get(prev) == offset) {
            const uint32_t merged = Get(prev) + Get(offset), after = Get(offset + 4);
            std::memset(bytes.data() + offset, 0, 8);
            Put(prev, merged);
            Put(prev + 4, after);
        }
    }
    // The free list from its head: each block's offset and size.
    std::vector<std::pair<uint32_t, uint32_t>> List() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> list;
        for (uint32_t cur = Get(0); cur != 0 && list.size() < bytes.size() / 16u; cur = Get(cur + 4))
            list.emplace_back(cur, Get(cur));
        return list;
    }
    // The block's offset, 0 when nothing fits.
    uint32_t Allocate(uint32_t n)
    {
        uint32_t b = (n + 15u) & ~7u;
        uint32_t prev = 0, cur = Get(0);
        while (cur != 0 && Get(cur) < b) {
            prev = cur;
            cur = Get(cur + 4);
        }
        if (cur == 0)
            return 0;
        const uint32_t size = Get(cur), next = Get(cur + 4);
        Put(prev != 0 ? prev + 4 : 0, next);
        Put(4, Get(4) - size);
        if (size > b + 8u) {
            Put(cur + b, size - b);
            Put(cur + b + 4, 0);
            Insert(cur + b);
        } else {
            b = size;
        }
        Put(cur, b);
        Put(cur + 4, 0);
        return cur;
    }
    void Free(uint32_t offset)
    {
        const uint32_t size = Get(offset);
        std::memset(bytes.data() + offset, 0, size);
        Put(offset, size);
        Insert(offset);
    }
};

} // namespace

// Random churn, with the buffer filling up and sizes up to 5,000 bytes: every block the manager
// hands out, and its whole buffer after every step, are those of the plain walks.
TEST(VastaMemoryManager, ChurnMatchesThePlainWalksByteForByte)
{
    for (uint32_t size : {65536u, 262144u, 1000000u}) {
        FoundationBuffer buf(size);
        CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), size);
        ASSERT_NE(m, nullptr);
        VastaPlainFirstFit plain(size);
        std::mt19937 rng(size);
        std::vector<uint32_t> live;
        for (int step = 0; step < 5000; ++step) {
            if (live.empty() || rng() % 100 < 55) {
                const uint32_t n = rng() % 4 == 0 ? rng() % 5000 : rng() % 200;
                const uint8_t* p = static_cast<uint8_t*>(m->Allocate(n));
                const uint32_t want = plain.Allocate(n);
                ASSERT_EQ(p ? uint32_t(p - buf.bytes.data()) - 8u : 0u, want) << "step " << step;
                if (p) {
                    live.push_back(want);
                    std::memset(buf.bytes.data() + want + 8, 0x5A, n);
                    std::memset(plain.bytes.data() + want + 8, 0x5A, n);
                }
            } else {
                const size_t i = rng() % live.size();
                m->Free(buf.bytes.data() + live[i] + 8);
                plain.Free(live[i]);
                live.erase(live.begin() + ptrdiff_t(i));
            }
            ASSERT_EQ(0, std::memcmp(buf.bytes.data(), plain.bytes.data(), size)) << "size " << size << " step " << step;
        }
        CVastaMemoryManager::Shutdown();
    }
}

namespace {

uint64_t VmmFold(uint64_t h, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        h = (h ^ ((v >> (8 * k)) & 0xFFu)) * 0x100000001B3ull;
    return h;
}

} // namespace

// Seeded churns over slots (a free slot gets a block, a full one gives its block back, now and
// then freed twice or at an address inside a free block): the offset of every block handed out
// (0 for a refusal), and after every step the free bytes, the free blocks' count and each one's
// offset and size (and every 500 steps the whole buffer), folded into one hash a case. The cases keep from a few to hundreds of free
// blocks, and the smaller buffers fill up and refuse requests.
TEST(VastaMemoryManager, SeededChurnsHandOutTheRecordedBlocks)
{
    struct Case {
        uint32_t bufferSize, slots, smallMax, largeMax, seed;
        uint64_t hash;
    } cases[] = {
        {1u << 18, 64, 520, 520, 36108, 0x3FBDC5914B252D99ull},
        {1u << 18, 200, 200, 5000, 11, 0x98E50362D9B28697ull},
        {65536, 600, 200, 2000, 12, 0x55712A5F52060B4Dull},
        {65536 + 40, 2000, 24, 1000, 13, 0xF0B287C8FD18B272ull},
    };
    for (const Case& c : cases) {
        FoundationBuffer buf(c.bufferSize);
        CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), c.bufferSize);
        ASSERT_NE(m, nullptr);
        std::mt19937 rng(c.seed);
        std::vector<uint8_t*> slots(c.slots, nullptr);
        std::vector<uint32_t> offsets(4096), sizes(4096);
        uint64_t h = 0xCBF29CE484222325ull;
        size_t most = 0, refused = 0;
        for (int step = 0; step < 20000; ++step) {
            uint8_t*& slot = slots[rng() % c.slots];
            if (slot == nullptr) {
                const uint32_t n = rng() % 8 == 0 ? rng() % (c.largeMax + 1) : rng() % (c.smallMax + 1);
                slot = static_cast<uint8_t*>(m->Allocate(n));
                h = VmmFold(h, slot != nullptr ? uint32_t(slot - buf.bytes.data()) : 0u);
                refused += slot == nullptr;
            } else {
                const uint32_t size = m->BlockSize(slot);
                m->Free(slot);
                switch (rng() % 16) {
                case 0: m->Free(slot); break;
                case 1: m->Free(slot + 8u * (rng() % (size / 8u))); break;
                default: break;
                }
                slot = nullptr;
            }
            const size_t n = m->FreeBlocks(offsets.data(), sizes.data(), offsets.size());
            most = std::max(most, n);
            h = VmmFold(VmmFold(h, m->FreeBytes()), uint32_t(n));
            for (size_t k = 0; k < n; ++k)
                h = VmmFold(VmmFold(h, offsets[k]), sizes[k]);
            if (step % 500 == 499)
                for (uint8_t byte : buf.bytes)
                    h = (h ^ byte) * 0x100000001B3ull;
        }
        // The cases reach what they are for: many free blocks, and a full buffer.
        EXPECT_GE(most, c.slots < 100 ? 20u : 50u);
        EXPECT_EQ(refused > 0, c.bufferSize < (1u << 18));
        EXPECT_EQ(h, c.hash) << "buffer " << c.bufferSize << ", " << c.slots << " slots";
        for (uint8_t* p : slots)
            m->Free(p);
        EXPECT_EQ(buf.FreeBlockCount(), 1u);
        EXPECT_TRUE(CVastaMemoryManager::Shutdown());
    }
}

// The buffer filled with the smallest blocks and every other one freed holds the most free blocks
// it can (every free block apart from the next by one used block): the first fits, the frees that
// merge from either side and the allocations that take every free block again are those of the
// plain walks, byte for byte, and it all comes back as one block.
TEST(VastaMemoryManager, TheMostFreeBlocksTheBufferHoldsMatchThePlainWalks)
{
    for (uint32_t size : {65536u, 65536u + 40u}) {
        FoundationBuffer buf(size);
        CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), size);
        ASSERT_NE(m, nullptr);
        VastaPlainFirstFit plain(size);
        std::vector<uint32_t> blocks;
        for (;;) {
            const uint8_t* p = static_cast<uint8_t*>(m->Allocate(1));
            const uint32_t want = plain.Allocate(1);
            ASSERT_EQ(p ? uint32_t(p - buf.bytes.data()) - 8u : 0u, want);
            if (p == nullptr)
                break;
            blocks.push_back(want);
        }
        ASSERT_GE(blocks.size(), 4095u);
        const auto same = [&] { return std::memcmp(buf.bytes.data(), plain.bytes.data(), size) == 0; };
        for (size_t k = 0; k < blocks.size(); k += 2) {
            m->Free(buf.bytes.data() + blocks[k] + 8);
            plain.Free(blocks[k]);
        }
        ASSERT_TRUE(same());
        uint32_t offsets[4096], sizes[4096];
        ASSERT_EQ(m->FreeBlocks(offsets, sizes, 4096), (blocks.size() + 1) / 2);
        // A larger request passes every small free block by; then the smallest fill them again in
        // address order.
        const uint8_t* big = static_cast<uint8_t*>(m->Allocate(30));
        ASSERT_EQ(big, nullptr) << "the buffer has no room left beyond its 16-byte blocks";
        ASSERT_EQ(plain.Allocate(30), 0u);
        for (size_t k = 0; k < blocks.size(); k += 2) {
            const uint8_t* p = static_cast<uint8_t*>(m->Allocate(3));
            ASSERT_EQ(p, buf.bytes.data() + blocks[k] + 8);
            ASSERT_EQ(plain.Allocate(3), blocks[k]);
        }
        ASSERT_TRUE(same());
        // Freed from both ends towards the middle: each free merges with a neighbour on one side,
        // then on both.
        for (size_t lo = 0, hi = blocks.size() - 1; lo <= hi; ++lo, --hi) {
            for (size_t k : {lo, hi}) {
                m->Free(buf.bytes.data() + blocks[k] + 8);
                plain.Free(blocks[k]);
                if (lo == hi)
                    break;
            }
            ASSERT_TRUE(same()) << lo;
            if (hi == 0)
                break;
        }
        EXPECT_EQ(buf.FreeBlockCount(), 1u);
        EXPECT_TRUE(CVastaMemoryManager::Shutdown());
    }
}

// From 1 to 40 free blocks (besides the rest of the area), groups of six 16-byte blocks whose
// first is free: in every group in turn, frees that merge with the free block before, with none,
// with the free block after, and with both (twice), then a request only the merged group (or the
// rest of the area) holds and the smallest request, each at that group's place among the free
// blocks. The buffer matches the plain walks byte for byte after every step, and the manager's
// list of free blocks is theirs.
TEST(VastaMemoryManager, EveryPlaceAmongFewFreeBlocksMatchesThePlainWalks)
{
    constexpr uint32_t kSize = 65536;
    for (uint32_t count = 1; count <= 40; ++count) {
        for (uint32_t t = 0; t < count; ++t) {
            FoundationBuffer buf(kSize);
            CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), kSize);
            ASSERT_NE(m, nullptr);
            VastaPlainFirstFit plain(kSize);
            std::vector<uint32_t> blocks;
            for (uint32_t k = 0; k < 6 * count; ++k) {
                const uint8_t* p = static_cast<uint8_t*>(m->Allocate(8));
                ASSERT_NE(p, nullptr);
                blocks.push_back(uint32_t(p - buf.bytes.data()) - 8u);
                ASSERT_EQ(plain.Allocate(8), blocks.back());
            }
            const auto free = [&](uint32_t k) {
                m->Free(buf.bytes.data() + blocks[k] + 8);
                plain.Free(blocks[k]);
            };
            // The manager's own account of its free blocks is the plain list too.
            const auto sameList = [&] {
                std::vector<uint32_t> offsets(64), sizes(64);
                const size_t n = m->FreeBlocks(offsets.data(), sizes.data(), offsets.size());
                std::vector<std::pair<uint32_t, uint32_t>> list;
                for (size_t k = 0; k < n; ++k)
                    list.emplace_back(offsets[k], sizes[k]);
                return list == plain.List();
            };
            for (uint32_t g = 0; g < count; ++g)
                free(6 * g);
            ASSERT_EQ(buf.FreeBlockCount(), count + 1);
            for (uint32_t k : {6 * t + 1, 6 * t + 3, 6 * t + 5, 6 * t + 2, 6 * t + 4}) {
                free(k);
                ASSERT_EQ(0, std::memcmp(buf.bytes.data(), plain.bytes.data(), kSize))
                    << count << " free blocks, group " << t << ", block " << k;
                ASSERT_TRUE(sameList()) << count << " free blocks, group " << t << ", block " << k;
            }
            // The group is one 96-byte free block now, joined by the next group's 16 bytes.
            for (uint32_t n : {104u, 8u}) {
                const uint8_t* p = static_cast<uint8_t*>(m->Allocate(n));
                ASSERT_EQ(p != nullptr ? uint32_t(p - buf.bytes.data()) - 8u : 0u, plain.Allocate(n));
                ASSERT_EQ(0, std::memcmp(buf.bytes.data(), plain.bytes.data(), kSize))
                    << count << " free blocks, group " << t << ", request " << n;
                ASSERT_TRUE(sameList()) << count << " free blocks, group " << t << ", request " << n;
            }
        }
    }
}

// The manager is made while the process has one thread; threads started afterwards churn it at
// once, each writing a pattern of its own into its blocks and checking it before the free. A call
// that left out the lock once threads ran would hand two threads the same block or lose a free
// block: a pattern would be overwritten or the bytes would not all come back. It runs in a process
// of its own (earlier tests of this program may have started threads), and says what went wrong
// on its error stream; 0 when all went well.
int VmmChurnFromThreadsStartedLater()
{
    FoundationBuffer buf(1 << 18);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 1 << 18);
    if (m == nullptr)
        return 2;
#ifdef NR_HOST_KNOWS_SINGLE_THREADED
    // Otherwise the lock-free path this test is for was never taken.
    if (!host::ProcessHasOneThread()) {
        std::fprintf(stderr, "the process already runs other threads\n");
        return 7;
    }
#endif
    void* early = m->Allocate(100); // a call before any thread exists
    if (early == nullptr)
        return 3;
    constexpr int kThreads = 4;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([m, t, &faults] {
            std::mt19937 rng(uint32_t(100 + t));
            std::vector<std::pair<uint8_t*, size_t>> live;
            for (int i = 0; i < 20000; ++i) {
                if (live.size() < 16 && (live.empty() || rng() % 2 == 0)) {
                    const size_t n = 1 + rng() % 300;
                    auto* p = static_cast<uint8_t*>(m->Allocate(n));
                    if (p == nullptr)
                        continue;
                    for (size_t j = 0; j < n; ++j)
                        faults[size_t(t)] += p[j] != 0; // handed out cleared
                    std::memset(p, 0x40 + t, n);
                    live.push_back({p, n});
                } else {
                    const size_t k = rng() % live.size();
                    for (size_t j = 0; j < live[k].second; ++j)
                        faults[size_t(t)] += live[k].first[j] != uint8_t(0x40 + t);
                    m->Free(live[k].first);
                    live.erase(live.begin() + long(k));
                }
            }
            for (auto& l : live)
                m->Free(l.first);
        });
    for (std::thread& th : threads)
        th.join();
    int result = 0;
    for (int t = 0; t < kThreads; ++t)
        if (faults[size_t(t)] != 0) {
            std::fprintf(stderr, "thread %d: %d byte(s) wrong\n", t, faults[size_t(t)]);
            result = 4;
        }
    m->Free(early);
    if (m->FreeBytes() != (1u << 18) - 16u || buf.FreeBlockCount() != 1u) {
        std::fprintf(stderr, "%u byte(s) free in %zu block(s) after the churn\n", unsigned(m->FreeBytes()),
                     size_t(buf.FreeBlockCount()));
        result = 5;
    }
    if (!CVastaMemoryManager::Shutdown())
        result = 6;
    return result;
}

TEST(VastaMemoryManager, ThreadsStartedAfterCreationChurnItSafely)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(VmmChurnFromThreadsStartedLater()), ::testing::ExitedWithCode(0), "");
}

// Freeing a block twice, or an address inside a free block, changes nothing: the free list stays
// whole and the next allocations are served as before.
TEST(VastaMemoryManager, FreeingAFreeBlockAgainChangesNothing)
{
    FoundationBuffer buf(65536);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 65536);
    ASSERT_NE(m, nullptr);
    void* a = m->Allocate(100);
    void* b = m->Allocate(100);
    void* c = m->Allocate(100);
    m->Free(b);
    const std::vector<uint8_t> before = buf.bytes;
    m->Free(b);                             // twice
    m->Free(static_cast<uint8_t*>(b) + 40); // inside the free block
    m->Free(static_cast<uint8_t*>(c) + 1000); // inside the free rest of the buffer
    EXPECT_EQ(0, std::memcmp(before.data(), buf.bytes.data(), before.size()));
    EXPECT_EQ(buf.FreeBlockCount(), 2u);
    EXPECT_EQ(m->Allocate(100), b);
    m->Free(a);
    m->Free(b);
    m->Free(c);
    EXPECT_EQ(buf.FreeBlockCount(), 1u);
    EXPECT_TRUE(CVastaMemoryManager::Shutdown());
}

// A caller that writes into a block it has freed overwrites the free list's links and sizes in
// the buffer; the manager keeps its own account of the free blocks, so the next allocation still
// takes the first fit (and writes the links again) instead of following a link out of the buffer.
// A forged "block" inside a used one whose size reaches into a free block is not freed.
TEST(VastaMemoryManager, WritesIntoFreeBlocksAndForgedBlocksDoNotMisleadIt)
{
    FoundationBuffer buf(65536);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buf.bytes.data(), 65536);
    ASSERT_NE(m, nullptr);
    uint8_t* a = static_cast<uint8_t*>(m->Allocate(100));
    uint8_t* b = static_cast<uint8_t*>(m->Allocate(100));
    uint8_t* c = static_cast<uint8_t*>(m->Allocate(100));
    m->Free(b);
    const std::vector<uint8_t> freed = buf.bytes;
    const uint32_t scribble[2] = {8u, 0x7FFFFFF8u}; // a tiny size and a link far past the buffer
    std::memcpy(b - 8, scribble, sizeof(scribble));
    EXPECT_EQ(m->Allocate(100), b);
    m->Free(b);
    EXPECT_EQ(0, std::memcmp(freed.data(), buf.bytes.data(), freed.size()));
    // A header forged inside a, reaching 200 bytes on into b's free block.
    const uint32_t forged[2] = {200u, 0u};
    std::memcpy(a + 16, forged, sizeof(forged));
    const std::vector<uint8_t> before = buf.bytes;
    m->Free(a + 24);
    EXPECT_EQ(0, std::memcmp(before.data(), buf.bytes.data(), before.size()));
    EXPECT_EQ(m->FreeBytes(), 65520u - 224u);
    m->Free(a);
    m->Free(c);
    EXPECT_EQ(buf.FreeBlockCount(), 1u);
    EXPECT_TRUE(CVastaMemoryManager::Shutdown());
}

TEST(VastaMemoryManager, ShutdownReportsBlocksStillInUseAndOutsideFreesAreIgnored)
{
    FoundationBuffer buf(65536);
    ASSERT_EQ(VastaSetCustomMemoryBuffer(buf.bytes.data(), 65536), 0u);
    void* p = VastaAlloc(100);
    ASSERT_NE(p, nullptr);
    int outside = 0;
    VastaFree(&outside); // not in the buffer: nothing happens
    EXPECT_EQ(CVastaMemoryManager::Instance()->FreeBytes(), 65520u - 112u);
    EXPECT_FALSE(CVastaMemoryManager::Shutdown());
    EXPECT_EQ(buf.bytes[100], 0);
}

TEST(VastaMemoryManager, SettingsAreRefusedWhileAClientExists)
{
    FoundationBuffer buf(65536);
    Process().clientExists = true;
    EXPECT_EQ(VastaSetCustomMemoryBuffer(buf.bytes.data(), 65536), 201u);
    EXPECT_EQ(VastaSetCustomMemoryFunctions(nullptr, nullptr), 201u);
    Process().clientExists = false;
    EXPECT_EQ(CVastaMemoryManager::Instance(), nullptr);
}

TEST(VastaFoundation, NamesCompareIgnoringCaseButNotLength)
{
    EXPECT_TRUE(VastaNameEquals("ADS_BBS_01_D", "ads_bbs_01_d"));
    EXPECT_FALSE(VastaNameEquals("RK3", "RK3 "));
    EXPECT_FALSE(VastaNameEquals(nullptr, nullptr));
    EXPECT_FALSE(VastaNameEquals("RK3", nullptr));
    EXPECT_FALSE(VastaTextValid(""));
    EXPECT_TRUE(VastaTextValid("x"));
}

TEST(VastaFoundation, BaseObjectNameAndErrors)
{
    CVastaBaseObject unnamed("");
    EXPECT_STREQ(unnamed.GetName(), "Invalid BaseObject Name");
    EXPECT_EQ(unnamed.GetState(), 1);
    EXPECT_EQ(unnamed.SetError(303), 303u);
    EXPECT_EQ(unnamed.GetLastError(), 303u);
}

TEST(VastaFoundation, ClockReadsTheBasePlusElapsedTicks)
{
    host::UseManualClock(5'000'000'000ull);
    CVastaTime t;
    t.SetBase(123456789ull);
    EXPECT_EQ(t.Now(), 123456789ull);
    host::AdvanceManualClock(1'000'000'000ull);
    EXPECT_EQ(t.Now(), 123456789ull + 1000u);
    host::SetClockSource(nullptr);
}

TEST(VastaFoundation, ListRemovesUnderTheCursor)
{
    VastaList<int> list;
    int a = 1, b = 2, c = 3;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.First();
    list.Next();
    EXPECT_EQ(list.Current(), &b);
    list.Remove(list.Find(&b));
    EXPECT_EQ(list.Current(), &c);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(0), &a);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Current(), nullptr);
}

TEST(VastaFoundation, DateTextHasTheMillisecondForm)
{
    char text[64];
    size_t n = VastaDateText(1234567890123ull, text, sizeof text);
    ASSERT_EQ(n, 23u);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[19], ',');
    EXPECT_STREQ(text + 20, "123");
}
