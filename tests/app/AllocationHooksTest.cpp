// The program's global allocation hooks: every new and delete of this test program goes through
// the allocation front end and the memory framework.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryPool.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sizes and pointers the compiler cannot see through, for requests it would warn about.
size_t Opaque(size_t size)
{
    // A volatile read has to happen at run time, so the compiler must treat the returned size as
    // unknown even when the caller passes a constant.
    volatile size_t v = size;
    return v;
}
void* Opaque(void* pointer)
{
    // Here volatile qualifies the pointer itself, not what it points to; that is what hides where
    // the address came from.
    void* volatile v = pointer;
    return v;
}

// The body starts nothing itself: allocations made before it runs, such as GoogleTest's own while
// registering tests, must already have brought the framework up.
TEST(AllocationHooks, TheFirstAllocationStartedTheFramework)
{
    EXPECT_TRUE(IsMemoryFrameworkStarted());
    EXPECT_NE(GetWorldStreamingBlock(), nullptr);
}

TEST(AllocationHooks, NewAndDeleteGoThroughTheFramework)
{
    // 512 and 513 sit on either side of the small-block limit: the first is still served by
    // SKD_SBA, the second already by SKD_PP.
    struct Case {
        size_t size;
        const char* allocator;
    } cases[] = {{1, "SKD_SBA"}, {100, "SKD_SBA"}, {512, "SKD_SBA"}, {513, "SKD_PP"}, {1 << 20, "SKD_PP"}};
    for (const Case& c : cases) {
        char* p = new char[c.size];
        std::memset(p, 0x3C, c.size);
        EXPECT_STREQ(MemoryFramework::FindAllocatorName(p), c.allocator) << c.size;
        // A block may be larger than the request, so the reported size is only bounded from below.
        EXPECT_GE(GetSizeByAddress(p), c.size);
        delete[] p;
    }
    // Zero-size requests must still yield distinct addresses. Both blocks stay live during the
    // comparison, because freeing the first could let the second reuse its address.
    int* zero = static_cast<int*>(::operator new(0));
    int* other = static_cast<int*>(::operator new(0));
    EXPECT_NE(zero, other);
    ::operator delete(zero);
    ::operator delete(other);
    ::operator delete(nullptr);
}

TEST(AllocationHooks, LibraryContainersLiveInTheFramework)
{
    std::map<std::string, std::vector<int>> table;
    // Lengths cycle through 0 to 49, so key 1234 holds 1234 % 50 = 34 elements and every fiftieth
    // vector is empty.
    for (int i = 0; i < 2000; ++i)
        table["key number " + std::to_string(i)].assign(static_cast<size_t>(i % 50), i);
    EXPECT_EQ(table.size(), 2000u);
    EXPECT_EQ(table["key number 1234"].size(), 34u);
    // make_shared normally puts the string object and its reference counts in one block, so get()
    // points inside that block and the lookup has to resolve an interior address.
    auto shared = std::make_shared<std::string>(300, 'x');
    EXPECT_NE(std::string(MemoryFramework::FindAllocatorName(shared.get())), "'Unknown allocator'");
    table.clear();
}

// Plain new serves any object of ordinary alignment that fits the block: 16 bytes from a size of
// 16 up (also for sizes the small-block heap's classes would place at 8), and below that the
// largest power of two not above the size.
TEST(AllocationHooks, PlainNewIsAlignedForAnyObjectThatFits)
{
    struct Case {
        size_t size;
        size_t alignment;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {7, 4}, {8, 8}, {12, 8}, {16, 16}, {24, 16}, {40, 16},
                 {72, 16}, {200, 16}, {504, 16}, {512, 16}, {520, 16}, {1000, 16}};
    for (const Case& c : cases) {
        std::vector<void*> blocks;
        // The blocks of one size are all kept until its checks are done, so each check sees a
        // different address instead of one aligned block handed out again.
        for (int i = 0; i < 8; ++i) {
            void* p = ::operator new(Opaque(c.size));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.size;
            blocks.push_back(p);
            void* many = ::operator new[](Opaque(c.size));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(many) % c.alignment, 0u) << c.size;
            blocks.push_back(many);
        }
        for (void* p : blocks)
            ::operator delete(p);
    }
    struct alignas(16) Quad {
        float lanes[4];
    };
    struct Record {
        void* table;
        int value;
        char tag[12];
    };
    // 8 + 4 + 12 bytes make 24 with a natural alignment of 8, so the 16 checked below comes from
    // the size rule, not from the type.
    static_assert(sizeof(Record) == 24 && alignof(Record) == 8);
    std::vector<std::unique_ptr<Quad>> quads;
    std::vector<std::unique_ptr<Record>> records;
    for (int i = 0; i < 16; ++i) {
        quads.push_back(std::make_unique<Quad>());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(quads.back().get()) % 16, 0u);
        records.push_back(std::make_unique<Record>());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records.back().get()) % 16, 0u);
    }
}

TEST(AllocationHooks, OverAlignedTypesAreAligned)
{
    // An alignment this large selects the aligned forms of new and delete. The size is padded from
    // 300 to 384, a multiple of 128, which keeps later array elements aligned too.
    struct alignas(128) Wide {
        char bytes[300];
    };
    auto* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    delete w;
    auto* many = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(many) % 128, 0u);
    delete[] many;
}

TEST(AllocationHooks, TheGameFormsCarryFlagsAndCategories)
{
    // A char array needs no alignment of its own, so the 128 can only be due to the flag argument.
    auto* aligned = new (0x2000) char[40];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    delete[] aligned;
    // The category decides the allocator: this request is above 512 bytes, yet it lands in the
    // audio allocator and not in SKD_PP.
    char* audio = new ("src\\audio\\Bank.cpp", gMemoryCategoryTable.Audio) char[4000];
    EXPECT_STREQ(MemoryFramework::FindAllocatorName(audio), "SKDAudio_PP");
    delete[] audio;
    void* both = ::operator new(4000, "name", gMemoryCategoryTable.Audio, 0x1000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(both) % 64, 0u);
    ::operator delete(both, "name");
}

TEST(AllocationHooks, DeleteReturnsAMemoryPoolsBlocksToThatPool)
{
    // The pool hands out pieces of this buffer, so the vector must outlive the pool.
    std::vector<unsigned char> memory(32 * 1024);
    bInitMemoryPool(20, memory.data(), memory.size(), "HookPool");
    bPoolOverride record;
    bMakeMemoryPoolOverride(20, &record);
    bSetPoolOverride(20, &record);
    auto* numbers = new (20) int[100];
    EXPECT_TRUE(bIsInPool(20, numbers));
    bMemoryPoolStats stats{};
    bGetMemoryPoolStats(20, &stats);
    EXPECT_EQ(stats.liveAllocations, 1);
    // delete[] is given no pool number, so the owner has to be found from the address; the live
    // count falling from 1 to 0 shows the block went back to pool 20.
    delete[] numbers;
    bGetMemoryPoolStats(20, &stats);
    EXPECT_EQ(stats.liveAllocations, 0);
    // The override is removed while its record is still in scope, and the pool is closed before
    // its buffer is destroyed. The checks above are non-fatal, so this cleanup runs even if one
    // fails.
    bSetPoolOverride(20, nullptr);
    bCloseMemoryPool(20);
}

TEST(AllocationHooks, ThreadsAllocateAtTheSameTime)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts and never resized; each thread writes only its own element,
    // so no lock is needed.
    std::vector<int> sums(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &sums] {
            for (int i = 0; i < 5000; ++i) {
                // Lengths run from 16 to 915, so the threads compete for blocks on both sides of
                // the 512-byte limit.
                auto text = std::make_unique<std::string>(static_cast<size_t>(16 + (i * 7 + t) % 900), 'a');
                auto numbers = std::make_unique<std::vector<int>>(static_cast<size_t>(i % 64), t);
                sums[static_cast<size_t>(t)] += static_cast<int>(text->size() % 3 + numbers->size() % 2);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int sum : sums)
        EXPECT_GT(sum, 0);
}

TEST(AllocationHooks, NothrowNewOfAnImpossibleSizeReturnsNull)
{
    void* p = ::operator new(Opaque(~size_t(0) - 64), std::nothrow);
    EXPECT_EQ(p, nullptr);
    // At the largest size_t, adding even one byte for a header or rounding would wrap to a tiny
    // size, so the request must be refused, not wrapped.
    EXPECT_EQ(bMalloc(~size_t(0), 0, 0), nullptr);
}

TEST(AllocationHooksDeathTest, PlainNewOfAnImpossibleSizeStops)
{
    // The statement runs in a child process that must exit with code 3; throwing std::bad_alloc
    // would fail the test. The outer delete merely consumes the result and is not expected to be
    // reached.
    EXPECT_EXIT(::operator delete(::operator new(Opaque(~size_t(0) - 64))), ::testing::ExitedWithCode(3),
                "out of memory allocating");
}

TEST(AllocationHooksDeathTest, DeletingAForeignPointerStops)
{
    // A stack address belongs to no allocator, so delete must end the child process with the
    // message instead of returning.
    int onTheStack = 0;
    EXPECT_EXIT(::operator delete(Opaque(&onTheStack)), ::testing::ExitedWithCode(3),
                "does not belong to any of the managed allocators!");
}

} // namespace
