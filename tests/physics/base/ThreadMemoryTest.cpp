/*
 * Drives hkThreadMemory, which keeps freed blocks in rows by size class, over a RecordingMemory
 * that logs what the cache passes down and counts the blocks it has served and not got back. Most
 * tests build a manager and a cache with a cap of 16, allocate and free, then compare row counts
 * with the logged calls. Cached blocks still count as live in the manager, so liveBlocks reads
 * zero only once the cache has been emptied. Tests that install a thread memory for the current
 * thread put the previous instance back at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TestSupport.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/memory/hkThreadMemory.h"

using namespace physics_test;

TEST(ThreadMemory, SizeClassTable)
{
    RecordingMemory main;
    hkThreadMemory mem(&main, 16);
    struct Case {
        int n;
        int row;
        int rowSize;
    };
    // Sizes sit on both sides of the row limits: 320 still fits row 11, while 321 moves to row 12
    // and its 512 bytes. A request for 0 bytes shares the 8-byte row with 1 and 8.
    const Case cases[] = {
        {0, 1, 8},     {1, 1, 8},     {8, 1, 8},     {9, 2, 16},     {33, 4, 48},     {97, 7, 128},
        {257, 11, 320}, {320, 11, 320}, {321, 12, 512}, {512, 12, 512}, {513, 13, 1024}, {1024, 13, 1024},
        {1025, 14, 2048}, {2049, 15, 4096}, {4096, 15, 4096}, {4097, 16, 8192}, {8192, 16, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(mem.getRow(c.n), c.row);
        EXPECT_EQ(mem.getRowSize(c.row), c.rowSize);
    }
    // The entries line up with steps of 1024 bytes in the cases above: 2049 gives (2049 - 1) /
    // 1024 = 2 and row 15, 4097 gives 4 and row 16.
    const int large[] = {13, 14, 15, 15, 16, 16, 16, 16};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mem.getLargeSizeToRow(i), large[i]);
    }
}

TEST(ThreadMemory, RequestsReachTheRightRowOrTheManager)
{
    struct Case {
        int n;
        int expectedBatchSize; // 0: the request goes to allocateChunk
    };
    // 8192 is the largest size a row serves; one byte more goes straight to the manager with its
    // size and tag unchanged.
    const Case cases[] = {{0, 8}, {512, 512}, {513, 1024}, {8192, 8192}, {8193, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        RecordingMemory main;
        hkThreadMemory mem(&main, 16);
        void* p = mem.allocateBlock(c.n, 5);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(main.calls.size(), 1u);
        if (c.expectedBatchSize) {
            EXPECT_EQ(main.calls[0].op, "allocateChunkBatch");
            EXPECT_EQ(main.calls[0].size, c.expectedBatchSize);
            // An empty row is refilled with four blocks at once: one goes to the caller and three
            // stay cached.
            EXPECT_EQ(main.calls[0].count, 4);
            EXPECT_EQ(mem.getRowCount(mem.getRow(c.n)), 3);
        } else {
            EXPECT_EQ(main.calls[0].op, "allocateChunk");
            EXPECT_EQ(main.calls[0].size, 8193);
            EXPECT_EQ(main.calls[0].tag, 5);
        }
        // The free must name the size used for the allocation, because that size decides between a
        // row and the manager.
        mem.deallocateBlock(p, c.n, 5);
        mem.releaseCachedMemory();
        EXPECT_EQ(main.liveBlocks, 0);
    }
}

TEST(ThreadMemory, WithoutCachingEveryBlockGoesToTheManagerWithTagZero)
{
    RecordingMemory main;
    // With a cap of 0 nothing is kept, yet 100 bytes are still rounded up to their row's 128. Both
    // calls carry that rounded size, and the caller's tag 9 is replaced by 0.
    hkThreadMemory mem(&main, 0);
    void* p = mem.allocateBlock(100, 9);
    mem.deallocateBlock(p, 100, 9);
    ASSERT_EQ(main.calls.size(), 2u);
    EXPECT_EQ(main.calls[0].op, "allocateChunk");
    EXPECT_EQ(main.calls[0].size, 128);
    EXPECT_EQ(main.calls[0].tag, 0);
    EXPECT_EQ(main.calls[1].op, "deallocateChunk");
    EXPECT_EQ(main.calls[1].size, 128);
    EXPECT_EQ(main.calls[1].tag, 0);
}

TEST(ThreadMemory, FreeIntoFullRowDrainsToHalfInBatchesOfFour)
{
    RecordingMemory main;
    hkThreadMemory mem(&main, 16);
    void* blocks[17];
    for (void*& b : blocks) {
        b = mem.allocateBlock(40, 0);
    }
    const int row = mem.getRow(40);
    EXPECT_EQ(mem.getRowCount(row), 3); // 5 batches of 4 = 20 blocks, 17 handed out
    // Three blocks are cached already, so thirteen frees bring the row exactly to its cap of 16
    // without a call to the manager.
    for (int i = 0; i < 13; ++i) {
        mem.deallocateBlock(blocks[i], 40, 0);
    }
    ASSERT_EQ(mem.getRowCount(row), 16);
    main.calls.clear();
    // This free finds the row full: two batches of four go back, 16 - 8 = 8 remain, and then the
    // block itself is cached, which makes 9.
    mem.deallocateBlock(blocks[13], 40, 0);
    ASSERT_EQ(main.calls.size(), 2u);
    for (const auto& c : main.calls) {
        EXPECT_EQ(c.op, "deallocateChunkBatch");
        EXPECT_EQ(c.count, 4);
        EXPECT_EQ(c.size, 48);
    }
    EXPECT_EQ(mem.getRowCount(row), 9);
    // Three blocks are still held here. The manager served 20 and got 8 back, so releasing the
    // cache must return the other 9 + 3 = 12.
    for (int i = 14; i < 17; ++i) {
        mem.deallocateBlock(blocks[i], 40, 0);
    }
    mem.releaseCachedMemory();
    EXPECT_EQ(main.liveBlocks, 0);
}

TEST(ThreadMemory, NullBatchEntriesAreNeverCached)
{
    RecordingMemory main;
    // The manager serves two blocks and then fails, so the first batch of four comes back as two
    // blocks and two nulls. One block goes to the caller and the row counts only the other.
    main.failAfter = 2;
    hkThreadMemory mem(&main, 16);
    void* a = mem.allocateBlock(16, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mem.getRowCount(mem.getRow(16)), 1);
    void* b = mem.allocateBlock(16, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mem.allocateBlock(16, 0), nullptr); // the manager is out: null reaches the caller
    EXPECT_EQ(mem.getRowCount(mem.getRow(16)), 0);
    mem.deallocateBlock(a, 16, 0);
    mem.deallocateBlock(b, 16, 0);
    mem.releaseCachedMemory();
    EXPECT_EQ(main.liveBlocks, 0);
}

TEST(ThreadMemory, SizedBlocksCarryTheirHeader)
{
    RecordingMemory main;
    hkThreadMemory mem(&main, 16);
    char* p = static_cast<char*>(mem.allocateSized(20, 7));
    ASSERT_NE(p, nullptr);
    // The header fills the 16 bytes before the returned pointer: a stamp, the size as requested
    // without the header, and the tag.
    const auto* h = reinterpret_cast<const uint32_t*>(p - 16);
    EXPECT_EQ(h[0], 0x2345656u);
    EXPECT_EQ(h[1], 20u);
    EXPECT_EQ(h[2], 7u);
    // 20 bytes plus the 16-byte header make 36, which lands in the 48-byte row.
    const int row = mem.getRow(36);
    EXPECT_EQ(mem.getRowSize(row), 48);
    const int before = mem.getRowCount(row);
    mem.deallocateSized(p); // the stamp is then covered by the row's link word
    EXPECT_EQ(mem.getRowCount(row), before + 1);
    // the block went back on the row it came from: the next allocation takes it again
    EXPECT_EQ(mem.allocateBlock(36, 0), p - 16);
    mem.deallocateBlock(p - 16, 36, 0);
    // Freeing null is accepted, so callers need no check of their own.
    mem.deallocateSized(nullptr);
}

TEST(ThreadMemory, AlignedBlocks)
{
    RecordingMemory main;
    hkThreadMemory mem(&main, 16);
    const int alignments[] = {16, 32, 64, 128};
    for (int a : alignments) {
        SCOPED_TRACE(a);
        char* p = static_cast<char*>(mem.allocateAligned(a, 100, 3));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % a, 0u);
        const auto* h = reinterpret_cast<const uint32_t*>(p - 16);
        EXPECT_EQ(h[0], 0x2345656u);
        // The recorded size is the request plus the alignment, 116 for 16 and 228 for 128, unlike
        // the sized blocks, which record the bare request.
        EXPECT_EQ(h[1], uint32_t(a + 100));
        EXPECT_EQ(h[2], 3u);
        EXPECT_GE(h[3], 16u);
        // Every requested byte is overwritten before the free, which therefore works only if the
        // header lies wholly outside the caller's bytes.
        std::memset(p, 0xAB, 100);
        mem.deallocateAligned(p);
    }
    mem.releaseCachedMemory();
    EXPECT_EQ(main.liveBlocks, 0);
}

TEST(ThreadMemory, StackAreaOnCallerBuffer)
{
    RecordingMemory main;
    hkThreadMemory mem(&main, 16);
    alignas(16) static char buffer[1024 + 16];
    // The start is misaligned on purpose. It is rounded up from buffer + 4 to buffer + 16, while
    // the end stays at buffer + 1004, so 988 of the 1000 bytes are usable.
    mem.setStackArea(buffer + 4, 1000);
    EXPECT_EQ(mem.getStack().current, buffer + 16);
    EXPECT_EQ(mem.getStack().end, buffer + 4 + 1000);
    char* a = static_cast<char*>(mem.allocateStack(64));
    char* b = static_cast<char*>(mem.allocateStack(128));
    EXPECT_EQ(a, buffer + 16);
    EXPECT_EQ(b, buffer + 80);
    // Stack blocks are freed in reverse order of allocation; each free moves the current position
    // back to the freed block.
    mem.deallocateStack(b);
    mem.deallocateStack(a);
    EXPECT_EQ(mem.getStack().current, buffer + 16);
    EXPECT_TRUE(main.calls.empty());
}

TEST(ThreadMemory, StackWithoutAreaReportsOnceAndUsesHeapSegment)
{
    // Declared before the thread memory, so it is destroyed after it and still records reports
    // made during that teardown.
    ScopedErrorHandler errors;
    ScopedThreadMemory tm;
    hkThreadMemory& mem = tm.memory;
    char* p = static_cast<char*>(mem.allocateStack(4000));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].kind, 3);
    EXPECT_EQ(errors.handler.reports[0].id, 0x2BEBBA62);
    EXPECT_EQ(errors.handler.reports[0].line, 301);
    EXPECT_EQ(mem.getStack().segmentStart, p);
    // The segment holds the request plus 1024 bytes, 4000 + 1024 = 5024, which is why the 512
    // bytes asked for below still fit.
    EXPECT_EQ(mem.getStack().end - p, 5024);
    EXPECT_EQ(mem.getStack().current, p + 4000);
    // a second allocation that fits stays in the segment without a report
    char* q = static_cast<char*>(mem.allocateStack(512));
    EXPECT_EQ(q, p + 4000);
    EXPECT_EQ(errors.handler.reports.size(), 1u);
    mem.deallocateStack(q);
    // Freeing the block at the segment's start gives up the segment, and as no area was set before
    // it, all the stack pointers return to null.
    mem.deallocateStack(p);
    EXPECT_EQ(mem.getStack().current, nullptr);
    EXPECT_EQ(mem.getStack().segment, nullptr);
    EXPECT_EQ(mem.getStack().end, nullptr);
    mem.releaseCachedMemory();
    EXPECT_EQ(tm.main.liveBlocks, 0);
}

TEST(ThreadMemory, StackOverflowFromCallerBufferNestsSegments)
{
    ScopedThreadMemory tm;
    hkThreadMemory& mem = tm.memory;
    alignas(16) static char buffer[256];
    mem.setStackArea(buffer, 256);
    char* a = static_cast<char*>(mem.allocateStack(192));
    // Only 256 - 192 = 64 bytes are left in the caller's buffer.
    char* b = static_cast<char*>(mem.allocateStack(128)); // does not fit: heap segment
    EXPECT_EQ(a, buffer);
    EXPECT_NE(b, buffer + 192);
    // Freeing the heap segment's block brings back the caller buffer's position and end, so the
    // older block can then be freed as usual.
    mem.deallocateStack(b);
    EXPECT_EQ(mem.getStack().current, buffer + 192);
    EXPECT_EQ(mem.getStack().end, buffer + 256);
    mem.deallocateStack(a);
    EXPECT_EQ(mem.getStack().current, buffer);
}

TEST(ThreadMemory, ReplaceInstanceCountsReferences)
{
    RecordingMemory main;
    auto* mem = hkSystemNew<hkThreadMemory>(&main, 8);
    ASSERT_NE(mem, nullptr);
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    if (previous) {
        // Holds the previous instance while the slot lets go of it, so that it can be put back
        // below.
        previous->addReference();
    }
    hkThreadMemory::replaceInstance(mem);
    // One reference comes from creation and one from the slot.
    EXPECT_EQ(mem->getReferenceCount(), 2);
    mem->removeReference(); // the slot keeps the object alive
    EXPECT_EQ(hkThreadMemory::getInstancePtr(), mem);
    // Leaves blocks in the cache, so the final replacement has something to return to the manager.
    void* p = mem->allocateBlock(24, 0);
    mem->deallocateBlock(p, 24, 0);
    hkThreadMemory::replaceInstance(previous); // frees mem, returning its cached blocks
    if (previous) {
        previous->removeReference();
    }
    EXPECT_EQ(main.liveBlocks, 0);
}
