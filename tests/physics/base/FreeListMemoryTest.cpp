/*
 * The tests drive hkFreeListMemory through its public calls and compare the outcome with
 * hand-computed sizes, counters and small models. Requests up to 511 bytes are expected from
 * fixed-size free lists, those from 512 bytes up from the large block allocator, and runtime
 * blocks from a bounded table of their own. Single-threaded checks come first; the later tests let
 * threads contend for the manager's section. Several tests note the large allocator's used bytes
 * as a baseline, free what they took, then collect garbage or take statistics and expect that
 * baseline again. Worker threads report through fields of an argument struct, which the main
 * thread checks with the gtest macros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "physics/base/container/hkAlgorithm.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkThread.h"

using namespace physics_test;

namespace {

// A manager on its own block server, so that counters and limits start fresh in each test. The
// member order matters: memory is built from the address of server, and since members are
// destroyed in reverse order the server outlives the manager that uses it.
struct Fixture {
    explicit Fixture(int64_t minPage = 0) : server(minPage), memory(&server) {}
    hkSystemMemoryBlockServer server;
    hkFreeListMemory memory;
};

// Counts the two callbacks separately, so a test can tell that a refused request triggered both of
// them, and how often.
struct AppListener : hkLimitedMemoryListener {
    int cannot = 0, failed = 0;
    void cannotAllocate(hkMemory*, int) override { ++cannot; }
    void allocationFailed(hkMemory*, int) override { ++failed; }
};

} // namespace

TEST(Algorithm, QuickSortPointersByAddress)
{
    std::mt19937 rng(7);
    // Empty, single, tiny and larger arrays, with sizes on both sides of a power of two: 257 is
    // one more than 256.
    const int sizes[] = {0, 1, 2, 3, 10, 257};
    for (int n : sizes) {
        std::vector<void*> v(n);
        for (void*& p : v) {
            // The shift by 33 puts part of the value above the low 32 bits, so a comparison that
            // cut addresses to 32 bits would sort wrongly. With 1 << 33 | 5 and 0 << 33 | 900, the
            // low halves say 5 comes first, while the full addresses say 900 does.
            p = reinterpret_cast<void*>(uintptr_t(rng() % 50) << 33 | uintptr_t(rng() % 1000));
        }
        std::vector<void*> expected = v;
        std::sort(expected.begin(), expected.end(),
                  [](void* a, void* b) { return uintptr_t(a) < uintptr_t(b); });
        // Both bounds are inclusive indices, so an empty array has no valid range to pass: n = 0
        // would give an upper bound of -1.
        if (n >= 1) {
            hkAlgorithm::quickSortPointers(v.data(), 0, n - 1, hkAlgorithm::lessAddress);
        }
        EXPECT_EQ(v, expected) << n;
    }
    // a sub-range leaves the rest alone
    void* a[] = {reinterpret_cast<void*>(9), reinterpret_cast<void*>(5), reinterpret_cast<void*>(3),
                 reinterpret_cast<void*>(1)};
    // Sorts the indices 1 to 3 of {9, 5, 3, 1}, which gives {9, 1, 3, 5}. The 9 in front is the
    // largest value, so it would move if the lower bound were ignored.
    hkAlgorithm::quickSortPointers(a, 1, 3, hkAlgorithm::lessAddress);
    EXPECT_EQ(a[0], reinterpret_cast<void*>(9));
    EXPECT_EQ(a[1], reinterpret_cast<void*>(1));
    EXPECT_EQ(a[3], reinterpret_cast<void*>(5));
}

TEST(FreeListMemory, NineteenListsAndTheirIndex)
{
    Fixture f;
    ASSERT_EQ(f.memory.getNumFreeLists(), 19);
    // A set drops duplicates, so equality with the 19 expected values below also proves that no
    // two lists share an element size.
    std::set<int> sizes;
    for (int i = 0; i < 19; ++i) {
        sizes.insert(f.memory.getFreeList(i)->elementSize);
    }
    std::set<int> expected = {8, 16, 32, 48, 512};
    // Steps of 32 from 64 to 480 give 14 sizes, which with the five listed above make 19.
    for (int s = 64; s <= 480; s += 32) {
        expected.insert(s);
    }
    EXPECT_EQ(sizes, expected);
    struct Case {
        int request;
        int elementSize;
        int align;
    };
    // The requests sit at or next to the borders between lists. A request of 0 is valid and gets
    // an 8-byte element, but 1 already goes to the 16-byte list. 65 is one past 64 and moves up to
    // 96, while 96 fits exactly. 481 is one past the 480 list and lands in the 512 list, the one
    // here with 128-byte alignment.
    const Case cases[] = {{0, 8, 8},     {1, 16, 16},   {16, 16, 16},  {17, 32, 16},  {40, 48, 16}, {65, 96, 32},
                          {96, 96, 32}, {250, 256, 32}, {481, 512, 128}, {511, 512, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(f.memory.getFreeListForSize(c.request)->elementSize, c.elementSize);
        EXPECT_EQ(f.memory.getFreeListForSize(c.request)->align, c.align);
        EXPECT_EQ(f.memory.getAllocatedSize(c.request), c.elementSize);
        // Takes a real block as well, since the alignment the list states has to hold for the
        // address handed out. The free passes the requested size, not the element size, and must
        // reach the same list through it.
        void* p = f.memory.allocateChunk(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        f.memory.deallocateChunk(p, c.request, 0);
    }
    // Although there is a 512-byte list, a request of exactly 512 is not served from it. It is a
    // large block, whose allocated size here is 16 bytes more than the request.
    EXPECT_EQ(f.memory.getAllocatedSize(512), 528);
}

TEST(FreeListMemory, FiveHundredTwelveBytesGoToLargeBlocks)
{
    Fixture f;
    // The allocator may already have bytes in use before the first chunk, so the test looks at
    // differences rather than absolute values.
    const int64_t before = f.memory.getLargeBlockAllocator().getUsedBytes();
    void* p = f.memory.allocateChunk(512, 0);
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes() - before, 528);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().isValidAlloc(p));
    f.memory.deallocateChunk(p, 512, 0);
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), before);
    // One byte less stays in the lists. The list shows one element in use, which is the total
    // minus the free ones, as the list has no separate counter in this check.
    void* q = f.memory.allocateChunk(511, 0);
    const hkFreeList* list = f.memory.getFreeListForSize(511);
    EXPECT_EQ(list->totalNumElements - list->numFreeElements, 1);
    f.memory.deallocateChunk(q, 511, 0);
}

TEST(FreeListMemory, BatchesAndGarbageCollection)
{
    Fixture f;
    // Taken before the first 48-byte request, so that it excludes the memory the list will get for
    // its elements. The collection at the end has to bring the usage back to this value.
    const int64_t baseline = f.memory.getLargeBlockAllocator().getUsedBytes();
    std::vector<void*> blocks(4000);
    for (size_t i = 0; i < blocks.size(); i += 4) {
        f.memory.allocateChunkBatch(&blocks[i], 4, 48);
    }
    std::set<void*> unique(blocks.begin(), blocks.end());
    EXPECT_EQ(unique.size(), blocks.size());
    EXPECT_EQ(unique.count(nullptr), 0u);
    for (void* p : blocks) {
        // Writes over the full 48 bytes of each block. If elements overlapped or the manager kept
        // data inside a block that is handed out, the isOk call below would have a chance to see
        // the damage.
        std::memset(p, 0x5A, 48);
    }
    const hkFreeList* list = f.memory.getFreeListForSize(48);
    EXPECT_EQ(list->totalNumElements - list->numFreeElements, 4000);
    EXPECT_TRUE(f.memory.isOk());
    hkMemoryStatistics stats;
    f.memory.calculateStatistics(stats);
    // The statistics count the elements handed out, 4000 * 48 = 192000 bytes, and not the whole
    // memory the list holds for them. No limit is set in this fixture, and the total available is
    // then reported as -1.
    EXPECT_EQ(stats.used - (baseline), 4000 * 48);
    EXPECT_EQ(stats.totalAvailable, -1);

    for (size_t i = 0; i < blocks.size(); i += 4) {
        f.memory.deallocateChunkBatch(&blocks[i], 4, 48);
    }
    // Freeing puts the elements back on the list but does not give their memory back; the total
    // falls to 0 with the collection that follows. The list pointer stays usable across it.
    EXPECT_EQ(list->totalNumElements, list->numFreeElements);
    f.memory.garbageCollect();
    EXPECT_EQ(list->totalNumElements, 0);
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), baseline);
    EXPECT_TRUE(f.memory.isOk());
    // the list works again after collection
    void* again = f.memory.allocateChunk(48, 0);
    EXPECT_NE(again, nullptr);
    f.memory.deallocateChunk(again, 48, 0);
}

// A batch take hands back the free blocks of its size, the last freed first, whether they were
// freed one at a time or in batches (a batch frees its blocks in order, skipping null entries),
// and goes on into fresh space, one element after another, once the freed ones run out. Each
// case frees some of twelve taken blocks and then takes batches of the listed counts.
TEST(FreeListMemory, BatchTakesHandBackTheLastFreedBlocksFirst)
{
    struct Free {
        std::vector<int> blocks; // -1 stands for a null entry of a batch
        bool batch;
    };
    struct Case {
        const char* name;
        std::vector<Free> frees;
        std::vector<int> takes;
    };
    // Worked through for the mixed case: the frees leave 4, 6, 1, 10, 2, 3 with 3 on top. The
    // first take of three returns 3, 2, 10. The next take of four returns 1, 6, 4 and one fresh
    // block, and the last one returns four fresh blocks in a row.
    const Case cases[] = {
        {"one batch, taken in one", {{{0, 1, 2, 3}, true}}, {4}},
        {"single frees, taken one by one", {{{5}, false}, {{2}, false}, {{9}, false}}, {1, 1, 1}},
        {"batches with gaps", {{{0, -1, 3}, true}, {{7, 8, -1, 11}, true}}, {4, 4}},
        {"mixed, taken past the freed ones", {{{4, 6}, true}, {{1}, false}, {{10, 2, 3}, true}}, {3, 4, 4}},
        {"nothing freed", {}, {4, 2}},
    };
    constexpr int kSize = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<void*> taken(12);
        for (size_t i = 0; i < taken.size(); i += 4) {
            f.memory.allocateChunkBatch(&taken[i], 4, kSize);
        }
        // Null entries are left out of this model, so the batch {0, -1, 3} adds just 0 and 3, in
        // that order, and a take has to return 3 before 0.
        std::vector<void*> stack; // the blocks a take must hand back, the next one last
        for (const Free& fr : c.frees) {
            std::vector<void*> ptrs;
            for (const int b : fr.blocks) {
                ptrs.push_back(b < 0 ? nullptr : taken[size_t(b)]);
            }
            if (fr.batch) {
                f.memory.deallocateChunkBatch(ptrs.data(), int(ptrs.size()), kSize);
            } else {
                // A single free has one entry in its list of blocks, and the test data gives it a
                // real index rather than -1.
                f.memory.deallocateChunk(ptrs[0], kSize, 0);
            }
            for (void* p : ptrs) {
                if (p) {
                    stack.push_back(p);
                }
            }
        }
        // Holds the twelve blocks from the start, freed or not. By the time this set is consulted
        // the freed ones have been handed out again, so a fresh block may match none of the
        // twelve.
        const std::set<void*> held(taken.begin(), taken.end());
        char* lastFresh = nullptr;
        // The stack and lastFresh carry over from one take to the next, so the order is checked
        // across batch borders too. A single batch may begin with freed blocks and end with fresh
        // ones.
        for (const int count : c.takes) {
            std::vector<void*> out(size_t(count), nullptr);
            f.memory.allocateChunkBatch(out.data(), count, kSize);
            for (void* p : out) {
                ASSERT_NE(p, nullptr);
                if (!stack.empty()) {
                    EXPECT_EQ(p, stack.back());
                    stack.pop_back();
                    continue;
                }
                EXPECT_EQ(held.count(p), 0u) << "a held block handed out again";
                if (lastFresh) {
                    // The first fresh block has no predecessor to compare with. From the second
                    // on, the address must be exactly one element size further.
                    EXPECT_EQ(static_cast<char*>(p), lastFresh + kSize);
                }
                lastFresh = static_cast<char*>(p);
            }
        }
        EXPECT_TRUE(f.memory.isOk());
    }
}

// Long mixed runs of the calls the thread memories make (batch frees of four and of fewer, single
// frees, batch takes of four and of fewer, single takes) against a model of the free list: every
// take hands back the last freed blocks first, whole noted batches, batches taken apart by single
// takes and frees on top of them, and more batches than the manager notes for a list alike.
TEST(FreeListMemory, MixedFreesAndTakesHandBackTheBlocksInListOrder)
{
    struct Case {
        const char* name;
        int size;
        uint32_t seed;
        int steps;
        int batchWeight; // out of 8: how often a step is a batch of four rather than another call
    };
    // The seeds are fixed, so a failing run can be repeated. A weight of 8 makes the test rng() %
    // 8 < 8 true at every step, so the third case asks for four blocks each time, while a weight
    // of 3 leaves five steps in eight to the smaller calls.
    const Case cases[] = {
        {"16-byte blocks (too small to note a batch)", 16, 1, 4000, 6},
        {"32-byte blocks", 32, 2, 4000, 6},
        {"48-byte blocks, mostly batches", 48, 3, 6000, 8},
        {"256-byte blocks, many single calls", 256, 4, 4000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::mt19937 rng(c.seed);
        std::vector<void*> held;  // blocks handed out and not freed
        std::vector<void*> model; // the free list's blocks, the next one to hand back last
        // Takes blocks and moves them from the model to held. The ASSERT macros return from this
        // lambda and not from the test, which is why the loops further down ask for a fatal
        // failure after their calls. A count of 1 goes through the single call, so that both entry
        // points work on the same list.
        auto take = [&](int count) {
            std::vector<void*> out(size_t(count), nullptr);
            if (count == 1) {
                out[0] = f.memory.allocateChunk(c.size, 0);
            } else {
                f.memory.allocateChunkBatch(out.data(), count, c.size);
            }
            for (void* p : out) {
                ASSERT_NE(p, nullptr);
                if (!model.empty()) {
                    ASSERT_EQ(p, model.back());
                    model.pop_back();
                } else {
                    // With the model empty the block must come from elsewhere in the manager, so
                    // its address cannot be predicted. What can be checked is that nobody holds it
                    // at the moment.
                    ASSERT_EQ(std::find(held.begin(), held.end(), p), held.end()) << "a held block handed out again";
                }
                std::memset(p, 0xA5, size_t(c.size)); // the holder writes over the whole block
                held.push_back(p);
            }
        };
        // Frees up to count held blocks and pushes them on the model in the order of the batch, so
        // the last one is expected back first. It may free fewer when held runs out, and nothing
        // at all when held is empty.
        auto free = [&](int count, bool withGap) {
            std::vector<void*> batch;
            for (int k = 0; k < count && !held.empty(); ++k) {
                // mostly one of the last taken (a block taken from a noted batch and freed again
                // alone), else any held block
                const size_t recent = std::min<size_t>(held.size(), 3);
                // Three times in four this picks among the last three entries, otherwise among all
                // of held. The loop condition keeps held non-empty, so recent is at least 1 and
                // neither remainder divides by zero.
                const size_t at = rng() % 4 != 0 ? held.size() - 1 - rng() % recent : rng() % held.size();
                batch.push_back(held[at]);
                // Removes the entry by moving the last one into its place. The order of held does
                // not matter for the checks, unlike that of the model.
                held[at] = held.back();
                held.pop_back();
            }
            if (batch.empty()) {
                return;
            }
            // Needs at least two entries for index 1 to exist. The block that stood there is not
            // freed, so it must not come back from a take, and the model below leaves it out.
            if (withGap && batch.size() > 1) {
                batch[1] = nullptr;
            }
            // A lone block goes half the time through the single call and otherwise through a
            // batch of one, which must leave the list in the same state.
            if (batch.size() == 1 && rng() % 2) {
                f.memory.deallocateChunk(batch[0], c.size, 0);
            } else {
                f.memory.deallocateChunkBatch(batch.data(), int(batch.size()), c.size);
            }
            for (void* p : batch) {
                if (p) {
                    model.push_back(p);
                }
            }
        };
        // The setup takes 4 + 1200 * 4 = 4804 blocks and then frees 400 * 4 = 1600 of them. The
        // random steps thus start with 1600 blocks on the model and 3204 held, enough for both
        // kinds of call.
        take(4);
        for (int i = 0; i < 1200; ++i) { // more batches than the manager notes
            take(4);
        }
        for (int i = 0; i < 400; ++i) {
            free(4, false);
        }
        for (int step = 0; step < c.steps; ++step) {
            const bool batch = int(rng() % 8) < c.batchWeight;
            const bool takes = rng() % 2 == 0;
            if (takes) {
                take(batch ? 4 : 1 + int(rng() % 3));
            } else {
                // Gaps are used with the smaller calls alone, in about a quarter of them. A count
                // of 1 is unaffected by the gap flag.
                free(batch ? 4 : 1 + int(rng() % 3), !batch && rng() % 4 == 0);
            }
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Drains the model, so the blocks deep in the list are checked for order as well. The last
        // take may run past the end of the model and receive up to three other blocks.
        while (!model.empty()) {
            take(4);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        EXPECT_TRUE(f.memory.isOk());
        for (void* p : held) {
            f.memory.deallocateChunk(p, c.size, 0);
        }
    }
}

TEST(FreeListMemory, CollectKeepsPartlyUsedBlocks)
{
    Fixture f;
    std::vector<void*> blocks(300);
    for (void*& p : blocks) {
        p = f.memory.allocateChunk(200, 0);
    }
    // keep every 50th element alive
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Keeps the indices 0, 50, 100, 150, 200 and 250, so six of the 300 elements stay in use.
        // They are spread out, so the collection meets blocks in which some elements are free and
        // others live.
        if (i % 50 != 0) {
            f.memory.deallocateChunk(blocks[i], 200, 0);
        }
    }
    const hkFreeList* list = f.memory.getFreeListForSize(200);
    const int liveBefore = list->totalNumElements - list->numFreeElements;
    f.memory.garbageCollect();
    EXPECT_EQ(list->totalNumElements - list->numFreeElements, liveBefore);
    EXPECT_TRUE(f.memory.isOk());
    // every remaining free element is handed out exactly once, never a live one
    std::set<void*> live;
    for (size_t i = 0; i < blocks.size(); i += 50) {
        live.insert(blocks[i]);
    }
    // Copied before the loop, because each allocation changes the counter in the list. Taking
    // exactly this many elements uses up what the list calls free after the collection.
    const int numFree = list->numFreeElements;
    std::vector<void*> taken(numFree);
    for (void*& p : taken) {
        p = f.memory.allocateChunk(200, 0);
        EXPECT_EQ(live.count(p), 0u);
    }
    // As many distinct addresses as takes: a free element that the collection left linked twice
    // would show up here as a duplicate.
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
}

TEST(FreeListMemory, RuntimeBlocksReuseByBestFit)
{
    // Collects the reports of the manager, so the warnings can be compared by number, position and
    // text instead of just being printed.
    ScopedErrorHandler errors;
    Fixture f;
    void* a = f.memory.allocateRuntimeBlock(100000, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].kind, 1);
    EXPECT_EQ(uint32_t(errors.handler.reports[0].id), 0xAF55ADDEu);
    EXPECT_EQ(errors.handler.reports[0].line, 610);
    EXPECT_EQ(errors.handler.reports[0].text,
              "No runtime block of size 100000 currently available. Allocating new block from unmanaged memory.");
    EXPECT_EQ(errors.handler.reports[0].file, "Memory/Memory/FreeList/hkFreeListMemory");
    ASSERT_EQ(f.memory.getNumRuntimeBlocks(), 1);
    // The new entry is larger than the request. That is why the request for 120000 bytes further
    // down can reuse it after the free, with the same address and without a second report.
    EXPECT_EQ(f.memory.getRuntimeBlock(0).size, 131008);
    EXPECT_FALSE(f.memory.getRuntimeBlock(0).isFree);
    f.memory.deallocateRuntimeBlock(a, 100000, 3);
    EXPECT_TRUE(f.memory.getRuntimeBlock(0).isFree);
    void* b = f.memory.allocateRuntimeBlock(120000, 3);
    EXPECT_EQ(b, a);
    EXPECT_EQ(errors.handler.reports.size(), 1u);

    // best fit: a smaller provided block wins for a small request
    alignas(16) static char provided[20000];
    ASSERT_EQ(f.memory.provideRuntimeBlock(provided, 20000, 3), HK_SUCCESS);
    f.memory.deallocateRuntimeBlock(b, 120000, 3);
    // Two free entries can hold 9000 bytes now, one of 131008 and one of 20000. Taking the first
    // that fits would return the older, larger one; best fit returns the provided buffer.
    EXPECT_EQ(f.memory.allocateRuntimeBlock(9000, 3), provided);

    // unknown block
    void* stray = f.memory.allocateChunk(9000, 0);
    f.memory.deallocateRuntimeBlock(stray, 9000, 0);
    ASSERT_EQ(errors.handler.reports.size(), 2u);
    EXPECT_EQ(uint32_t(errors.handler.reports[1].id), 0xAF55ADDFu);
    EXPECT_EQ(errors.handler.reports[1].line, 651);
    EXPECT_EQ(errors.handler.reports[1].text, "Deallocating unmanaged big block.");

    // small runtime blocks go through the thread memory
    ScopedThreadMemory tm;
    // A request of 100 bytes bypasses the table and shows up as one recorded call in the main
    // thread memory.
    void* small = f.memory.allocateRuntimeBlock(100, 0);
    EXPECT_EQ(tm.main.calls.size(), 1u);
    f.memory.deallocateRuntimeBlock(small, 100, 0);
    // Empties the table although the provided buffer was handed out above and not returned.
    f.memory.freeRuntimeBlocks();
    EXPECT_EQ(f.memory.getNumRuntimeBlocks(), 0);
}

TEST(FreeListMemory, RuntimeTableIsBounded)
{
    ScopedErrorHandler errors;
    Fixture f;
    alignas(16) static char buffer[16];
    for (int i = 0; i < 128; ++i) {
        // The same buffer can be provided repeatedly, as entries are not checked for duplicates.
        // This fills the 128 slots without needing 128 buffers.
        ASSERT_EQ(f.memory.provideRuntimeBlock(buffer, 16, 0), HK_SUCCESS);
    }
    EXPECT_EQ(f.memory.provideRuntimeBlock(buffer, 16, 0), HK_FAILURE);
    EXPECT_EQ(f.memory.preAllocateRuntimeBlock(20000, 0), HK_FAILURE);
    EXPECT_EQ(f.memory.getNumRuntimeBlocks(), 128);
    // No entry of 16 bytes can hold this request and there is no slot for a new one, yet the
    // caller still gets memory. The report differs from that of a table with room. It is also the
    // first one, so the two refused calls above failed without a report.
    void* p = f.memory.allocateRuntimeBlock(50000, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].line, 623);
    EXPECT_EQ(errors.handler.reports[0].text,
              "No runtime block of size 50000 currently available and out of big block memory slots. "
              "Allocating unmanaged memory.");
    EXPECT_EQ(f.memory.getNumRuntimeBlocks(), 128);
    f.memory.deallocateRuntimeBlock(p, 50000, 0); // not in the table: warned and freed as a chunk
    f.memory.freeRuntimeBlocks(); // user-provided blocks are never freed
}

TEST(FreeListMemory, LimitsAndListener)
{
    Fixture f(65536);
    f.memory.setMemoryHardLimit(300000);
    EXPECT_EQ(f.memory.getMemoryHardLimit(), 300000);
    // The soft limit must stay within the hard one. A value above it changes nothing, so the
    // getter still returns the initial 0.
    f.memory.setMemorySoftLimit(400000); // above the hard limit: ignored
    EXPECT_EQ(f.memory.getMemorySoftLimit(), 0);
    f.memory.setMemorySoftLimit(200000);
    EXPECT_EQ(f.memory.getMemorySoftLimit(), 200000);
    EXPECT_TRUE(f.memory.hasMemoryAvailable(1000));
    // 250000 lies between the soft limit of 200000 and the hard limit of 300000, and is already
    // refused.
    EXPECT_FALSE(f.memory.hasMemoryAvailable(250000));

    AppListener listener;
    f.memory.setLimitedMemoryListener(&listener);
    EXPECT_EQ(f.memory.getLimitedMemoryListener(), &listener);
    // Larger than the hard limit itself, so it cannot succeed whatever is in use. The caller gets
    // null after one call of each listener method.
    void* big = f.memory.allocateChunk(500000, 0);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(listener.cannot, 1);
    EXPECT_EQ(listener.failed, 1);
    hkMemoryStatistics stats;
    f.memory.calculateStatistics(stats);
    // With a hard limit, what is still obtainable is the limit minus what the server has given
    // out, plus the part of that which is free. If the server had given out 65536 bytes with 60000
    // of them free, that would be 300000 - 65536 + 60000 = 294464.
    EXPECT_EQ(stats.totalAvailable, 300000 - f.server.getTotalAllocated() + stats.available);
    // The failing allocation must leave the section on its way out too, or the next thread to use
    // the manager would wait forever.
    EXPECT_EQ(f.memory.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
}

TEST(FreeListMemory, IsOkDetectsCorruptionAndReleasesLock)
{
    Fixture f;
    void* a = f.memory.allocateChunk(64, 0);
    void* b = f.memory.allocateChunk(64, 0);
    f.memory.deallocateChunk(a, 64, 0);
    EXPECT_TRUE(f.memory.isOk());
    EXPECT_EQ(f.memory.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    // a misaligned pointer on the free list
    f.memory.deallocateChunk(static_cast<char*>(b) + 8, 64, 0);
    EXPECT_FALSE(f.memory.isOk());
    // The failing check has its own way out of isOk, so the release of the section is tested again
    // for it.
    EXPECT_EQ(f.memory.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    // restore the list head so destruction stays sound
    void* bad = f.memory.allocateChunk(64, 0);
    // The last freed element is handed out first, so one take removes the bad entry. After that b
    // is freed through its proper address.
    EXPECT_EQ(bad, static_cast<char*>(b) + 8);
    f.memory.deallocateChunk(b, 64, 0);
}

TEST(FreeListMemory, WalkMemoryReportsEveryPiece)
{
    Fixture f;
    std::vector<void*> small;
    for (int i = 0; i < 30; ++i) {
        small.push_back(f.memory.allocateChunk(100, 0));
    }
    void* large = f.memory.allocateChunk(5000, 0);
    f.memory.deallocateChunk(small[3], 100, 0);
    // The callback captures nothing, so its state travels through the user pointer. Large blocks
    // arrive with pool 0 and list elements with a pool above 0. Other pieces in pool 0 are passed
    // over by comparing addresses.
    struct Tally {
        std::set<void*> allocated, freed;
        int largeSeen = 0;
        void* large;
    } tally{{}, {}, 0, large};
    ASSERT_EQ(f.memory.walkMemory(
                  [](void* p, int size, bool allocated, int pool, void* user) {
                      auto* t = static_cast<Tally*>(user);
                      if (pool == 0 && p == t->large) {
                          ++t->largeSeen;
                          EXPECT_TRUE(allocated);
                          // The size reported is the allocated one and not the 5000 bytes asked
                          // for.
                          EXPECT_EQ(size, 5024);
                      }
                      // Requests of 100 bytes come from the 128-byte list, so the element size
                      // picks them out of the other lists.
                      if (pool > 0 && size == 128) {
                          (allocated ? t->allocated : t->freed).insert(p);
                      }
                  },
                  &tally),
              HK_SUCCESS);
    EXPECT_EQ(tally.largeSeen, 1);
    EXPECT_EQ(tally.allocated.size(), 29u);
    // Looks for the one freed block instead of checking the size of the set, since the list may
    // hold further free elements that were not handed out yet.
    EXPECT_EQ(tally.freed.count(small[3]), 1u);
    for (size_t i = 0; i < small.size(); ++i) {
        if (i != 3) {
            EXPECT_EQ(tally.allocated.count(small[i]), 1u);
        }
    }
    // A missing callback is reported as a failure rather than walked with.
    EXPECT_EQ(f.memory.walkMemory(nullptr, nullptr), HK_FAILURE);
}

TEST(FreeListMemory, PrintStatisticsText)
{
    // Gathers the pieces of text, so the comparison does not depend on how many write calls the
    // message is split into.
    struct Writer : hkMemoryTextWriter {
        std::string text;
        void write(const char* t) override { text += t; }
    } w;
    Fixture f;
    f.memory.printStatistics(&w);
    EXPECT_EQ(w.text, "printStatistics is not supported on hkFreeListMemory - use hkDebugMemory or hkPoolMemory\n");
}

TEST(FreeListMemory, ThreadMemoriesOfManyThreadsShareOneManager)
{
    Fixture f;
    struct Arg {
        hkFreeListMemory* memory;
        unsigned seed;
        bool ok = true;
    };
    std::vector<Arg> args;
    for (unsigned i = 0; i < 4; ++i) {
        args.push_back({&f.memory, 100 + i});
    }
    std::vector<hkThread> threads(4);
    for (size_t i = 0; i < threads.size(); ++i) {
        // The threads get pointers into args, so the vector must not grow from here on. It was
        // filled before the first start and outlives the joins.
        threads[i].startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                // Each thread has its own thread memory in front of the shared manager, so blocks
                // pass between the threads through the manager alone.
                hkThreadMemory tm(a->memory, 16);
                std::mt19937 rng(a->seed);
                struct Live {
                    unsigned char* p;
                    int n;
                    unsigned char v;
                };
                std::vector<Live> live;
                for (int step = 0; step < 20000; ++step) {
                    if (live.size() < 50 || rng() % 2) {
                        // One request in 16 is drawn from 0 to 11999 bytes, the rest from 0 to
                        // 599, so both list elements and large blocks occur. A size of 0 can come
                        // up as well and must still give a non-null pointer.
                        const int n = int(rng() % (rng() % 16 == 0 ? 12000 : 600));
                        auto* q = static_cast<unsigned char*>(tm.allocateBlock(n, 0));
                        if (!q) {
                            a->ok = false;
                            break;
                        }
                        const auto v = static_cast<unsigned char>(step);
                        std::memset(q, v, size_t(n));
                        live.push_back({q, n, v});
                    } else {
                        const size_t k = rng() % live.size();
                        // Samples every 31st byte for the value written at allocation; for 100
                        // bytes these are 0, 31, 62 and 93. A different value means that the block
                        // was shared with another holder or written by the manager.
                        for (int j = 0; j < live[k].n; j += 31) {
                            if (live[k].p[j] != live[k].v) {
                                a->ok = false;
                            }
                        }
                        tm.deallocateBlock(live[k].p, live[k].n, 0);
                        live[k] = live.back();
                        live.pop_back();
                    }
                }
                for (const Live& l : live) {
                    tm.deallocateBlock(l.p, l.n, 0);
                }
                // Blocks cached by the thread memory still count as in use for the manager.
                // Without this release the collection after the joins could not bring the element
                // totals down to 0.
                tm.releaseCachedMemory();
                return nullptr;
            },
            &args[i]);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    for (const Arg& a : args) {
        EXPECT_TRUE(a.ok);
    }
    EXPECT_TRUE(f.memory.isOk());
    f.memory.garbageCollect();
    for (int i = 0; i < f.memory.getNumFreeLists(); ++i) {
        EXPECT_EQ(f.memory.getFreeList(i)->totalNumElements, 0) << i;
    }
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().checkHeap());
}

TEST(FreeListMemory, LargeChunkFreesDoNotWaitForABusySection)
{
    Fixture f;
    const int64_t baseline = f.memory.getLargeBlockAllocator().getUsedBytes();
    // Both sizes are large chunks, so no free list is involved. The null between them makes the
    // later batch start with an entry to skip.
    void* chunks[3] = {f.memory.allocateChunk(9000, 0), nullptr, f.memory.allocateChunk(600, 0)};
    struct Arg {
        hkFreeListMemory* memory;
        void** chunks;
        std::atomic<bool> done{false};
    } arg{&f.memory, chunks};
    // Held by the main thread until after the join. A free that waited for the section would make
    // the join wait for it as well, and the test would hang instead of failing an expectation.
    f.memory.getLock().enter(); // another thread is inside the manager
    hkThread t;
    t.startThread(
        [](void* p) -> void* {
            auto* a = static_cast<Arg*>(p);
            a->memory->deallocateChunk(a->chunks[0], 9000, 0);
            a->memory->deallocateChunkBatch(a->chunks + 1, 2, 600);
            a->done.store(true);
            return nullptr;
        },
        &arg);
    t.joinThread(); // returns although the section is still held
    EXPECT_TRUE(arg.done.load());
    f.memory.getLock().leave();
    // the next operation under the section frees what was left
    hkMemoryStatistics stats;
    // The chunks may still count as used after the section is left. Taking statistics enters it
    // and gives them back, so the usage is read after this call and not before.
    f.memory.calculateStatistics(stats);
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), baseline);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().checkHeap());
    EXPECT_EQ(f.memory.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
}

TEST(FreeListMemory, LargeAllocationWaitsForABusySectionAndIsServed)
{
    Fixture f;
    struct Arg {
        hkFreeListMemory* memory;
        void* batch[3] = {};
        void* single = nullptr;
        std::atomic<bool> done{false};
    } arg{&f.memory};
    f.memory.getLock().enter();
    hkThread t;
    t.startThread(
        [](void* p) -> void* {
            auto* a = static_cast<Arg*>(p);
            // No large chunk was freed beforehand that the thread could take again, so this
            // request has to enter the section and waits there.
            a->single = a->memory->allocateChunk(20000, 0);
            a->memory->allocateChunkBatch(a->batch, 3, 1024);
            a->done.store(true);
            return nullptr;
        },
        &arg);
    // Gives the thread 20 milliseconds to start and reach the section. Without the pause, done
    // could be false merely because the thread had not run yet.
    struct timespec ts = {0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    EXPECT_FALSE(arg.done.load());
    f.memory.getLock().leave();
    t.joinThread();
    ASSERT_TRUE(arg.done.load());
    ASSERT_NE(arg.single, nullptr);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().isValidAlloc(arg.single));
    // The single chunk and the three of the batch must make four different addresses, so none was
    // served twice once the section became free.
    std::set<void*> distinct = {arg.single};
    for (void* p : arg.batch) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(f.memory.getLargeBlockAllocator().isValidAlloc(p));
        std::memset(p, 0x11, 1024);
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), 4u);
    f.memory.deallocateChunk(arg.single, 20000, 0);
    f.memory.deallocateChunkBatch(arg.batch, 3, 1024);
}

TEST(FreeListMemory, LargeChunksFreedWhileBusyServeTheThreadsNextRequests)
{
    // While another thread holds the section, a thread keeps the large chunks it frees and takes
    // them again for requests they hold (not much larger than asked) without waiting; statistics
    // give every kept chunk back.
    Fixture f;
    const int64_t baseline = f.memory.getLargeBlockAllocator().getUsedBytes();
    struct Arg {
        hkFreeListMemory* memory;
        void* big = nullptr;
        void* rows[4] = {};
        void* again = nullptr;
        void* rowsAgain[4] = {};
        std::atomic<bool> done{false};
    } arg{&f.memory};
    arg.big = f.memory.allocateChunk(9000, 0);
    f.memory.allocateChunkBatch(arg.rows, 4, 2048);
    f.memory.getLock().enter(); // another thread is inside the manager
    hkThread t;
    t.startThread(
        [](void* p) -> void* {
            auto* a = static_cast<Arg*>(p);
            // The frees come first and fill what the thread keeps. The requests after them are
            // then met from it: 8000 bytes fit in the chunk of 9000, and the four rows match
            // exactly. A request that had to enter the section would block here.
            a->memory->deallocateChunk(a->big, 9000, 0);
            a->memory->deallocateChunkBatch(a->rows, 4, 2048);
            a->again = a->memory->allocateChunk(8000, 0);
            a->memory->allocateChunkBatch(a->rowsAgain, 4, 2048);
            a->memory->deallocateChunk(a->again, 8000, 0);
            a->memory->deallocateChunkBatch(a->rowsAgain, 4, 2048);
            a->done.store(true);
            return nullptr;
        },
        &arg);
    t.joinThread(); // returns although the section is still held
    ASSERT_TRUE(arg.done.load());
    EXPECT_EQ(arg.again, arg.big);
    // Compared as sets, because the rows may come back in a different order than they were freed
    // in.
    EXPECT_EQ(std::set<void*>(arg.rows, arg.rows + 4), std::set<void*>(arg.rowsAgain, arg.rowsAgain + 4));
    f.memory.getLock().leave();
    // Threads have met in the section: from now on frees are kept even while it is free.
    void* c = f.memory.allocateChunk(3000, 0);
    const int64_t used = f.memory.getLargeBlockAllocator().getUsedBytes();
    f.memory.deallocateChunk(c, 3000, 0);
    // The unchanged usage shows that the free did not reach the large allocator. The request for
    // 2900 bytes then gets the same chunk, and is freed with its new size of 2900 rather than the
    // former 3000.
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), used);
    EXPECT_EQ(f.memory.allocateChunk(2900, 0), c);
    f.memory.deallocateChunk(c, 2900, 0);
    hkMemoryStatistics stats;
    f.memory.calculateStatistics(stats);
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), baseline);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().checkHeap());
}

TEST(FreeListMemory, KeptChunksOverflowToTheHolderAndComeBackOnCollection)
{
    Fixture f;
    const int64_t baseline = f.memory.getLargeBlockAllocator().getUsedBytes();
    struct Arg {
        hkFreeListMemory* memory;
        std::vector<void*> chunks;
    } arg{&f.memory, {}};
    for (int i = 0; i < 40; ++i) {
        // Sizes run from 600 to 4500 bytes in steps of 100, all of them large chunks. The thread
        // computes the same formula from the index when it frees them, so the two places must
        // agree.
        arg.chunks.push_back(f.memory.allocateChunk(600 + 100 * i, 0));
    }
    void* tooBig = f.memory.allocateChunk(200000, 0);
    f.memory.getLock().enter();
    hkThread t;
    t.startThread(
        [](void* p) -> void* {
            auto* a = static_cast<Arg*>(p);
            for (size_t i = 0; i < a->chunks.size(); ++i) {
                a->memory->deallocateChunk(a->chunks[i], 600 + 100 * int(i), 0);
            }
            return nullptr;
        },
        &arg);
    t.joinThread();
    f.memory.getLock().leave();
    // Freed by the main thread after leaving the section, so the collection has to account for
    // chunks freed by two threads, one of which has already ended.
    f.memory.deallocateChunk(tooBig, 200000, 0);
    f.memory.garbageCollect();
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), baseline);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().checkHeap());
}

TEST(FreeListMemory, ContendedLargeAndSmallTrafficLosesNothing)
{
    // Threads that allocate and free through every path at once, while another one collects
    // garbage and takes statistics: afterwards every byte is back.
    Fixture f;
    const int64_t baseline = f.memory.getLargeBlockAllocator().getUsedBytes();
    struct Arg {
        hkFreeListMemory* memory;
        unsigned seed;
        bool ok = true;
    };
    std::vector<Arg> args;
    for (unsigned i = 0; i < 4; ++i) {
        args.push_back({&f.memory, 7 + i});
    }
    std::atomic<bool> stop{false};
    struct Collector {
        hkFreeListMemory* memory;
        std::atomic<bool>* stop;
        // A plain int is enough: the collector thread counts, and the main thread reads the value
        // after joining it.
        int rounds = 0;
    } collector{&f.memory, &stop};
    hkThread collectorThread;
    collectorThread.startThread(
        [](void* p) -> void* {
            auto* c = static_cast<Collector*>(p);
            while (!c->stop->load()) {
                hkMemoryStatistics stats;
                c->memory->calculateStatistics(stats);
                c->memory->garbageCollect();
                ++c->rounds;
            }
            return nullptr;
        },
        &collector);
    std::vector<hkThread> threads(args.size());
    for (size_t i = 0; i < threads.size(); ++i) {
        threads[i].startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                std::mt19937 rng(a->seed);
                struct Live {
                    unsigned char* p[4];
                    int n;
                    int count;
                };
                std::vector<Live> live;
                for (int step = 0; step < 20000; ++step) {
                    if (live.size() < 40 || rng() % 2) {
                        // A quarter of the sizes lie between 8 and 507 and use the lists; the
                        // others run from 512 to 20511 and use the large allocator. With counts of
                        // 1 to 4, single and batch calls meet on both paths. The calls go straight
                        // to the manager, without a thread memory.
                        const int n = int(rng() % 4 == 0 ? 8 + rng() % 500 : 512 + rng() % 20000);
                        Live l{{}, n, int(1 + rng() % 4)};
                        if (l.count == 1) {
                            l.p[0] = static_cast<unsigned char*>(a->memory->allocateChunk(n, 0));
                        } else {
                            a->memory->allocateChunkBatch(reinterpret_cast<void**>(l.p), l.count, n);
                        }
                        for (int k = 0; k < l.count; ++k) {
                            if (!l.p[k]) {
                                a->ok = false;
                                return nullptr;
                            }
                            std::memset(l.p[k], (step + k) & 0xFF, size_t(n));
                        }
                        live.push_back(l);
                    } else {
                        const size_t k = rng() % live.size();
                        Live& l = live[k];
                        for (int j = 0; j < l.count; ++j) {
                            // The chunk was filled with a single value, so its first and last byte
                            // must still agree. Sizes start at 8, so both positions exist.
                            if (l.p[j][0] != ((l.p[j][l.n - 1]) & 0xFF)) {
                                a->ok = false;
                            }
                        }
                        if (l.count == 1) {
                            a->memory->deallocateChunk(l.p[0], l.n, 0);
                        } else {
                            a->memory->deallocateChunkBatch(reinterpret_cast<void**>(l.p), l.count, l.n);
                        }
                        live[k] = live.back();
                        live.pop_back();
                    }
                }
                for (Live& l : live) {
                    a->memory->deallocateChunkBatch(reinterpret_cast<void**>(l.p), l.count, l.n);
                }
                return nullptr;
            },
            &args[i]);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    // The collector is stopped after the workers have been joined, so collections and statistics
    // run alongside them to the end. It must be joined as well before the checks, which read the
    // lists without holding the section.
    stop.store(true);
    collectorThread.joinThread();
    for (const Arg& a : args) {
        EXPECT_TRUE(a.ok);
    }
    EXPECT_GT(collector.rounds, 0);
    EXPECT_TRUE(f.memory.isOk());
    f.memory.garbageCollect();
    for (int i = 0; i < f.memory.getNumFreeLists(); ++i) {
        EXPECT_EQ(f.memory.getFreeList(i)->totalNumElements, 0) << i;
    }
    EXPECT_EQ(f.memory.getLargeBlockAllocator().getUsedBytes(), baseline);
    EXPECT_TRUE(f.memory.getLargeBlockAllocator().checkHeap());
    EXPECT_EQ(f.memory.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
}
