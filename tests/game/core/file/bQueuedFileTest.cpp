// The file layer's side of the queued-file loader.
#include "game/core/file/bQueuedFile.h"

#include "game/core/memory/SlotPool.h"

#include <gtest/gtest.h>

namespace {

TEST(QueuedFiles, ReadCompletionCountsOrFinishes)
{
    bQueuedFileLoaderState& s = bGetQueuedFileLoaderState();
    // The loader state is one global object, so it is reset first; counts left by other tests
    // would spoil the checks.
    s = bQueuedFileLoaderState{};
    bQueuedFileStatus counted{10, 1, 0};
    bQueuedFileStatus plain{10, 0, 1};
    // The second field decides the path: nonzero only raises countedReadsDone, zero sets the state
    // to done. The two calls for counted give 2, and plain leaves that number alone.
    bQueuedFileReadDone(&counted);
    bQueuedFileReadDone(&counted);
    EXPECT_EQ(s.countedReadsDone, 2);
    EXPECT_EQ(counted.state, 0) << "a counted read is only counted";
    bQueuedFileReadDone(&plain);
    EXPECT_EQ(plain.state, bQueuedFileStatus::kStateDone);
    EXPECT_EQ(s.countedReadsDone, 2);
    bQueuedFileReadDone(nullptr);
}

TEST(QueuedFiles, OrderPendingAndMinimumPriority)
{
    bQueuedFileStatus high{9000, 0, 0}, low{100, 0, 0}, same{9000, 0, 0};
    EXPECT_TRUE(bQueuedFileOrder(&high, &low));
    EXPECT_FALSE(bQueuedFileOrder(&low, &high));
    EXPECT_TRUE(bQueuedFileOrder(&high, &same)) << "at least: equal priorities keep their order";

    bQueuedFileLoaderState& s = bGetQueuedFileLoaderState();
    s = bQueuedFileLoaderState{};
    EXPECT_FALSE(bQueuedFilesPending());
    // Queued records or a busy loader are each enough to count as pending, so both are tried
    // alone.
    s.queued = 1;
    EXPECT_TRUE(bQueuedFilesPending());
    s.queued = 0;
    s.busy = true;
    EXPECT_TRUE(bQueuedFilesPending());
    bSetQueuedFileMinPriority(500);
    EXPECT_EQ(s.minPriority, 500);
    // Resets the global state again, so the busy flag and the minimum priority of 500 do not reach
    // later tests.
    s = bQueuedFileLoaderState{};
}

TEST(QueuedFiles, RecordsComeFromOnePoolOf250Slots)
{
    SlotPool* pool = bCreateQueuedFilePool();
    ASSERT_NE(pool, nullptr);
    // A second call returns the existing pool, so creating it twice is harmless to records already
    // handed out.
    EXPECT_EQ(bCreateQueuedFilePool(), pool);
    EXPECT_STREQ(pool->name, "QueuedFileSlotPool");
    EXPECT_EQ(pool->totalSlots, 250);
    EXPECT_GE(pool->slotSize, 72);
    void* a = pool->Malloc();
    ASSERT_NE(a, nullptr);
    const int used = pool->inUse;
    bFreeQueuedFile(a);
    EXPECT_EQ(pool->inUse, used - 1);
}

} // namespace
