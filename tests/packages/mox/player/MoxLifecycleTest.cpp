/*
 * Starts and stops the player in different orders and checks that shared state, queues and memory
 * end as they should. The allocator comes up before the player and goes down after it, since the
 * player's values live in its pools. Between those steps the tests run updates and renders: the
 * update side queues textures and render data, and the render side releases them. Other tests
 * cover start-up parameters, the frame clock, requested garbage collection and the report printed
 * when the allocator stops. RecordingHost supplies the evidence through its asserts, debug lines,
 * calls and count of live blocks.
 */
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using moxtest::RecordingHost;

namespace {

// One size, 65536, serves for the four pool arguments of MoxInitAllocator.
constexpr int32_t kPool = 64 * 1024;

// Records every texture freed (thread-safe: the draw step may run on another thread).
struct TextureLog {
    std::mutex mutex;
    std::vector<uintptr_t> freed;
    // The free hook is a plain function pointer with no context argument, so the log has to be
    // reachable statically. It therefore outlives a test, and tests that use it call Clear first.
    static TextureLog& Get()
    {
        static TextureLog log;
        return log;
    }
    static void Free(void* texture)
    {
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().freed.push_back(reinterpret_cast<uintptr_t>(texture));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex);
        freed.clear();
    }
};

// Makes distinct handles that are never dereferenced: 1 gives 16 and 2 gives 32. Zero would give a
// null pointer, so the callers count from 1.
void* FakeTextureHandle(uintptr_t n) { return reinterpret_cast<void*>(n * 16); }

// The player must stop first, because its shutdown still returns values to the pools that the
// second call takes down.
void FullStop()
{
    MoxShutdown();
    MoxShutdownAllocator();
}

} // namespace

TEST(MoxLifecycle, StartStopInBothOrdersAndStartAgainReturnsEveryBlock)
{
    RecordingHost host;
    // Order 0 stops the update side first and order 1 the render side first. The end state must be
    // the same.
    for (int order = 0; order < 2; ++order) {
        MoxInitAllocator(kPool, kPool, kPool, kPool);
        MoxStartup(nullptr, true);
        EXPECT_TRUE(gbUpdateInitialized);
        EXPECT_TRUE(gbRenderInitialized);
        EXPECT_TRUE(MoxSharedStateExists());
        EXPECT_NE(MoxValue::GetUndefined(), nullptr);
        if (order == 0) {
            MoxShutdownUpdate();
            // One side is still running and needs the shared values, so they go only with the
            // second shutdown.
            EXPECT_TRUE(MoxSharedStateExists());
            MoxShutdownRender();
        } else {
            MoxShutdownRender();
            MoxShutdownUpdate();
        }
        EXPECT_FALSE(MoxSharedStateExists());
        EXPECT_FALSE(gbUpdateInitialized);
        EXPECT_FALSE(gbRenderInitialized);
        EXPECT_EQ(MoxValue::GetUndefined(), nullptr);
        MoxShutdownAllocator();
        // Checked inside the loop, so the second start also begins with no blocks left over from
        // the first.
        EXPECT_EQ(host.LiveBlocks(), 0u) << "order " << order;
    }
    host.TakeDebugLines();
}

TEST(MoxLifecycle, RenderShutdownFirstKeepsSharedStateUntilUpdateShutdown)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, false);
    MoxShutdownRender();
    EXPECT_TRUE(MoxSharedStateExists());
    EXPECT_TRUE(gbUpdateInitialized);
    // The update side still runs with its shared values.
    MoxUpdate(16, 0xFFFFFFFFu);
    EXPECT_NE(MoxValue::GetUndefined(), nullptr);
    MoxShutdownUpdate();
    EXPECT_FALSE(MoxSharedStateExists());
    EXPECT_EQ(MoxValue::GetUndefined(), nullptr);
    EXPECT_EQ(gMoxTearingDown, 1) << "the teardown flag stays set after the update side stops";
    MoxShutdownAllocator();
    EXPECT_EQ(host.LiveBlocks(), 0u);
    host.TakeDebugLines();
}

TEST(MoxLifecycle, RegisterArraySizeMustBeAtLeastFour)
{
    struct Case {
        int32_t size;
        bool reported;
    };
    // 3 and 4 sit on either side of the limit, and 0 shows that an unset size is reported as well.
    for (const Case c : {Case{3, true}, Case{4, false}, Case{0, true}, Case{128, false}}) {
        RecordingHost host;
        MoxInitAllocator(kPool, kPool, kPool, kPool);
        MoxInitParmsT parms;
        parms.iRegArraySize = c.size;
        MoxInitialize(&parms, false);
        const std::vector<std::string> asserts = host.TakeAsserts();
        if (c.reported)
            EXPECT_EQ(asserts, std::vector<std::string>{"Register Array Size must be at least 4. Flash regularly uses these"});
        else
            EXPECT_TRUE(asserts.empty()) << c.size;
        // A size that is too small is reported but not raised: 3 is still 3 afterwards.
        EXPECT_EQ(MoxGetInitParms().iRegArraySize, c.size);
        MoxShutdownUpdate();
        MoxShutdownAllocator();
        EXPECT_EQ(host.LiveBlocks(), 0u);
        host.TakeDebugLines();
    }
}

TEST(MoxLifecycle, NullRecordUsesTheDefaults)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    // MoxInitialize starts only the update side, so MoxShutdownUpdate is enough to undo it.
    MoxInitialize(nullptr, false);
    const MoxInitParmsT& p = MoxGetInitParms();
    EXPECT_EQ(p.iButtonSetSize, 512);
    EXPECT_EQ(p.iMaxNewMovieClips, 384);
    EXPECT_EQ(p.iStackSize, 384);
    EXPECT_EQ(p.iReleaseAtEndSize, 256);
    EXPECT_EQ(p.iStringPoolSize, 1024);
    EXPECT_EQ(p.iZombieListSize, 8);
    EXPECT_EQ(p.bSkipCallOption, 0);
    MoxShutdownUpdate();
    MoxShutdownAllocator();
    host.TakeDebugLines();
}

TEST(MoxLifecycle, UpdateWithNothingOnLevelZeroStepsTheClockByOne)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    const uint32_t start = MoxGetFrameClock();
    MoxUpdate(16, 0xFFFFFFFFu);
    MoxUpdate(1000, 0xFFFFFFFFu);
    MoxUpdate(0, 0xFFFFFFFFu);
    // The clock counts updates and not time: deltas of 16, 1000 and 0 add 3 in total.
    EXPECT_EQ(MoxGetFrameClock(), start + 3);
    // Temporaries made between updates are finalised by the update's drain.
    MoxInteger::Create(7);
    ASSERT_EQ(gpMoxReleaseAtEnd->GetNumValues(), 1);
    MoxUpdate(16, 0xFFFFFFFFu);
    EXPECT_EQ(gpMoxReleaseAtEnd->GetNumValues(), 0);
    // A delta of 65536 is reported and the update still runs.
    MoxUpdate(0x10000, 0xFFFFFFFFu);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nDeltaTime < 0x10000"});
    // Three updates, then the one that drained and the one that was reported, make 5.
    EXPECT_EQ(MoxGetFrameClock(), start + 5);
    FullStop();
    EXPECT_EQ(host.LiveBlocks(), 0u);
    host.TakeDebugLines();
}

TEST(MoxLifecycle, RenderFreesEachQueuedTextureExactlyOnceAndEmptiesTheQueue)
{
    RecordingHost host;
    gMoxFuncs.pfnFreeTexture = &TextureLog::Free;
    TextureLog::Get().Clear();
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    // More than the queue's first capacity: the queue grows instead of dropping any.
    const uintptr_t count = 1500;
    for (uintptr_t i = 1; i <= count; ++i)
        MoxQueueTextureFree(FakeTextureHandle(i));
    EXPECT_EQ(MoxGetQueuedTextureCount(), int32_t(count));
    EXPECT_TRUE(TextureLog::Get().freed.empty()) << "the update side never frees textures";
    MoxRender(0, 0xFFFFFFFFu);
    EXPECT_EQ(MoxGetQueuedTextureCount(), 0);
    // The second render finds the queue empty. If it freed something again, the size check below
    // would fail.
    MoxRender(0, 0xFFFFFFFFu);
    std::vector<uintptr_t> freed = TextureLog::Get().freed;
    ASSERT_EQ(freed.size(), count);
    // Textures are freed in the order they were queued, so freed[0] is the handle made from 1.
    for (uintptr_t i = 0; i < count; ++i)
        EXPECT_EQ(freed[i], reinterpret_cast<uintptr_t>(FakeTextureHandle(i + 1)));
    // Textures still queued at render shutdown are freed there.
    MoxQueueTextureFree(FakeTextureHandle(9999));
    FullStop();
    EXPECT_EQ(TextureLog::Get().freed.size(), count + 1);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    host.TakeDebugLines();
}

TEST(MoxLifecycle, RenderDataQueuedIsReleasedOnTheRenderSide)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    // Drops the calls made during start-up, so that what is taken later comes from this test's own
    // steps.
    host.TakeCalls();
    // The addresses serve only as two distinct non-null pointers. The recorded call holds the name
    // and not the argument.
    int a = 0, b = 0;
    MoxQueueRenderDataFree(&a);
    MoxQueueRenderDataFree(&b);
    EXPECT_TRUE(host.TakeCalls().empty());
    MoxRender(0, 0xFFFFFFFFu);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"ReleaseRenderData", "ReleaseRenderData"}));
    EXPECT_EQ(MoxGetQueuedRenderDataCount(), 0);
    FullStop();
    host.TakeDebugLines();
}

TEST(MoxLifecycle, RenderOnASecondThreadDuringUpdates)
{
    RecordingHost host;
    gMoxFuncs.pfnFreeTexture = &TextureLog::Free;
    // Replaces the recording hook with one that does nothing, so that a release on the render
    // thread does not write to the host's call log.
    gMoxFuncs.pfnReleaseRenderData = [](void*) {};
    TextureLog::Get().Clear();
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done.load())
            MoxRender(0, 0xFFFFFFFFu);
        // The loop may see the flag right after a render that missed the last textures. The flag
        // is set once queueing has ended, so this extra render picks up the remainder.
        MoxRender(0, 0xFFFFFFFFu);
    });
    const uintptr_t count = 3000;
    for (uintptr_t i = 1; i <= count; ++i) {
        MoxQueueTextureFree(FakeTextureHandle(i));
        // Updates run on this thread after every tenth texture, 300 in total, while the other
        // thread renders.
        if (i % 10 == 0)
            MoxUpdate(16, 0xFFFFFFFFu);
    }
    done = true;
    // After the join nothing else writes to the log, so it can be read below without taking its
    // mutex.
    render.join();
    std::set<uintptr_t> unique(TextureLog::Get().freed.begin(), TextureLog::Get().freed.end());
    // The total shows that no texture was lost, and the number of distinct handles shows that none
    // was freed twice.
    EXPECT_EQ(TextureLog::Get().freed.size(), count);
    EXPECT_EQ(unique.size(), count);
    FullStop();
    EXPECT_EQ(host.LiveBlocks(), 0u);
    host.TakeDebugLines();
}

TEST(MoxLifecycle, AllocatorReportListsOnlySummaryLinesAfterCleanShutdown)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    MoxShutdown();
    host.TakeDebugLines();
    MoxShutdownAllocator();
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "--+-Mox NonGC Items Pool Shutdown\n");
    // rfind with position 0 is a prefix test. The number after the prefix is left open.
    EXPECT_EQ(lines[1].rfind("  +- Items In Free Lists:0x", 0), 0u);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("Still Allocated"), std::string::npos) << l;
        EXPECT_EQ(l.find("!Warning!"), std::string::npos) << l;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--+-Mox Garbage Collected Items Pool Shutdown\n"), lines.end());
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(MoxLifecycle, ShutdownCleansValuesStillHeldAndCycles)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    // Three objects somebody still holds, two of them holding each other.
    MoxObject* a = new MoxObject();
    MoxObject* b = new MoxObject();
    // These references are never released, so the objects can go only if the shutdown cleans
    // values whatever their count.
    a->AddRef();
    b->AddRef();
    a->GetNativeHash()->Set("b", b);
    b->GetNativeHash()->Set("a", a);
    (new MoxObject())->AddRef();
    MoxShutdown();
    const std::vector<std::string> shutdown = host.TakeDebugLines();
    EXPECT_NE(std::find_if(shutdown.begin(), shutdown.end(),
                           [](const std::string& l) { return l.rfind("Mox-GC-CleanAll------------- Cleaned ", 0) == 0; }),
              shutdown.end());
    MoxShutdownAllocator();
    for (const std::string& l : host.TakeDebugLines())
        EXPECT_EQ(l.find("Still Allocated"), std::string::npos) << l;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

// A collection asked for just before a shutdown does not carry over into the next start-up.
TEST(MoxLifecycle, ACollectionRequestedBeforeShutdownDoesNotRunAfterTheNextStartup)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    // The request is left pending on purpose: no update runs before the shutdown to use it up.
    MoxRequestGarbageCollection();
    MoxShutdown();
    MoxShutdownAllocator();

    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    EXPECT_FALSE(MoxGarbageCollectionRequested());
    MoxObject* a = new MoxObject();
    MoxObject* b = new MoxObject();
    // The two objects hold each other and nothing else holds them, so counting alone would never
    // free them.
    a->GetNativeHash()->Set("b", b);
    b->GetNativeHash()->Set("a", a);
    host.TakeDebugLines();
    MoxUpdate(16, 1);
    // A collection prints a line, so an empty log is the proof that none ran.
    EXPECT_TRUE(host.TakeDebugLines().empty()) << "the first update collected unasked";
    MoxRequestGarbageCollection();
    MoxUpdate(16, 1);
    // The count of 2 also shows that the pair was still alive after the first update.
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"Mox-GC---------------------- Sweeping of 2 objects\n"});
    MoxShutdown();
    MoxShutdownAllocator();
}

TEST(MoxLifecycle, RequestedCollectionRunsAtTheNextUpdate)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    MoxObject* a = new MoxObject();
    MoxObject* b = new MoxObject();
    a->GetNativeHash()->Set("b", b);
    b->GetNativeHash()->Set("a", a);
    MoxUpdate(16, 1);
    host.TakeDebugLines();
    MoxRequestGarbageCollection();
    MoxUpdate(16, 1);
    // The update uses up the request, so the update after the next one must print nothing.
    EXPECT_FALSE(MoxGarbageCollectionRequested());
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"Mox-GC---------------------- Sweeping of 2 objects\n"});
    MoxUpdate(16, 1);
    EXPECT_TRUE(host.TakeDebugLines().empty());
    MoxShutdown();
    MoxShutdownAllocator();
}

TEST(MoxLifecycle, AllocatorReportListsValuesStillAlive)
{
    RecordingHost host;
    MoxInitAllocator(kPool, kPool, kPool, kPool);
    MoxStartup(nullptr, true);
    // The update side's shutdown cleans every value it had: three objects made after it, while
    // the render side still keeps the shared state, are what the report lists.
    MoxShutdownUpdate();
    // Each object takes a reference that is never given back, so it is still allocated when the
    // report is written.
    for (int i = 0; i < 3; ++i)
        (new MoxObject())->AddRef();
    MoxShutdownRender();
    host.TakeDebugLines();
    MoxShutdownAllocator();
    const std::vector<std::string> lines = host.TakeDebugLines();
    int listed = 0;
    std::string total;
    for (const std::string& l : lines) {
        if (l.find("MoxValue Still Allocated!") != std::string::npos) {
            ++listed;
            // The report names the kind of value in hex, and the three objects must show the same
            // type number.
            EXPECT_NE(l.find("Type:0x13"), std::string::npos) << l;
        }
        if (l.find("Total Items Allocated") != std::string::npos)
            total = l;
    }
    EXPECT_EQ(listed, 3);
    // The total is printed in hex and must agree with the three entries listed one by one.
    EXPECT_EQ(total, "  +- Total Items Allocated    :0x3   <-- !Warning! Shutting down with items allocated!!!\n");
    // The pools go back to the host even though items in them were still allocated.
    EXPECT_EQ(host.LiveBlocks(), 0u);
}
