#include "RenderThreadFixture.h"

#include "game/engine/loop/MainLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <cstring>
#include <vector>

namespace {

// What the test records' executors saw, in order (they run on the render thread).
struct HandOffTrace {
    std::mutex lock;
    std::vector<int> order;
    std::vector<bool> onRenderThread;
    void Add(int id)
    {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(id);
        onRenderThread.push_back(eIsRenderThread());
    }
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return order.size();
    }
};
HandOffTrace* gHandOffTrace = nullptr;

struct HandOffRecord {
    CommandRecord head;
    int id;
    uint8_t padding[12];
};
static_assert(sizeof(HandOffRecord) == 32);

void HandOffExecute(CommandRecord* record)
{
    gHandOffTrace->Add(reinterpret_cast<HandOffRecord*>(record)->id);
}

void AddHandOffRecord(int id)
{
    HandOffRecord r{};
    r.id = id;
    ASSERT_TRUE(eAddFrameRecord(&r.head, HandOffExecute, sizeof r));
}

// Deferred commands that call a numbered function: the number goes through a global, so the
// command's function (no arguments) knows which call it is.
std::atomic<int> gHandOffNextCall{0};
void HandOffDeferredCall()
{
    gHandOffTrace->Add(1000 + gHandOffNextCall.fetch_add(1));
}

class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gHandOffTrace = &trace;
        gHandOffNextCall = 0;
    }
    void TearDown() override { gHandOffTrace = nullptr; }
    HandOffTrace trace;
};

TEST_F(HandOffTest, RecordsRunWhileTheFrameIsStillBeingWritten)
{
    RenderThreadRig rig;
    eBeginFrameKick();
    AddHandOffRecord(1);
    // The frame queue is open: the render thread streams what is already there.
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return trace.Count() == 1; }));
    EXPECT_FALSE(eGetFrameQueue().IsComplete());
    EXPECT_EQ(eGetFrameFlag(), 1);
    AddHandOffRecord(2);
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return trace.Count() == 2; }));
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(trace.onRenderThread[0] && trace.onRenderThread[1]);
    EXPECT_TRUE(eGetFrameQueue().IsDrained());
}

// CPU time a thread has used, in milliseconds.
double HandOffThreadCpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

clockid_t HandOffCpuClockOf(pthread_t thread)
{
    clockid_t clock{};
    EXPECT_EQ(pthread_getcpuclockid(thread, &clock), 0);
    return clock;
}

// How long a waiter is watched, and the CPU time that a blocked waiter stays far below in that
// wall time (it wakes only for a few microseconds now and then) while a spinning one reaches it
// even with a share of a busy core.
constexpr auto kHandOffWatch = std::chrono::milliseconds(500);
constexpr double kHandOffSpinCpuMs = 60.0;

// A frame record that holds the render thread until the test opens the gate (bounded).
std::atomic<bool> gHandOffGateOpen{false};
struct HandOffGateRecord {
    CommandRecord head;
};
void HandOffGateExecute(CommandRecord*)
{
    RenderThreadRig::WaitFor([] { return gHandOffGateOpen.load(); }, 20000);
}

TEST_F(HandOffTest, TheMainThreadBlocksWhileTheRenderThreadDrawsInsteadOfSpinning)
{
    RenderThreadRig rig;
    gHandOffGateOpen = false;
    eBeginFrameKick();
    HandOffGateRecord gate{};
    ASSERT_TRUE(eAddFrameRecord(&gate.head, HandOffGateExecute, sizeof gate));
    AddHandOffRecord(1);
    eEndFrameKick();
    // A watcher opens the gate once the main thread has waited the watch's wall time.
    const clockid_t mainClock = HandOffCpuClockOf(pthread_self());
    const double before = HandOffThreadCpuMs(mainClock);
    std::thread watcher([] {
        std::this_thread::sleep_for(kHandOffWatch);
        gHandOffGateOpen = true;
    });
    eWaitForRenderThread();
    const double used = HandOffThreadCpuMs(mainClock) - before;
    watcher.join();
    EXPECT_EQ(eGetFrameFlag(), 0);
    EXPECT_EQ(trace.Order(), (std::vector<int>{1}));
    EXPECT_LT(used, kHandOffSpinCpuMs) << "the waiting main thread used " << used << " ms of CPU";
}

TEST_F(HandOffTest, TheRenderThreadBlocksWhileIdleAndBetweenAFramesRecords)
{
    RenderThreadRig rig;
    const clockid_t renderClock = HandOffCpuClockOf(rig.thread.native_handle());
    eSyncRenderThread();
    // Idle: no pass handed over.
    double before = HandOffThreadCpuMs(renderClock);
    const int pumps = rig.host.pumps.load();
    std::this_thread::sleep_for(kHandOffWatch);
    const double idle = HandOffThreadCpuMs(renderClock) - before;
    EXPECT_GT(rig.host.pumps.load(), pumps); // the window is still pumped while idle
    // Inside a frame: the first record ran, the next one is long in coming.
    eBeginFrameKick();
    AddHandOffRecord(1);
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return trace.Count() == 1; }));
    before = HandOffThreadCpuMs(renderClock);
    std::this_thread::sleep_for(kHandOffWatch);
    const double betweenRecords = HandOffThreadCpuMs(renderClock) - before;
    AddHandOffRecord(2);
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return trace.Count() == 2; }));
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 2}));
    EXPECT_LT(idle, kHandOffSpinCpuMs) << "the idle render thread used " << idle << " ms of CPU";
    EXPECT_LT(betweenRecords, kHandOffSpinCpuMs)
        << "the render thread waiting for a record used " << betweenRecords << " ms of CPU";
}

// With fixed frames the idle render thread pumps the window once a pass, not once a millisecond:
// a run's pumps (and the keep-awake inputs they send) are the same however long its frames take.
TEST_F(HandOffTest, WithFixedFramesTheIdleWaitPumpsOnceAPassHoweverLongItLasts)
{
    struct FixedFrames {
        FixedFrames() { SetMainLoopFixedFrameMs(1000.0f / 60.0f); }
        ~FixedFrames() { SetMainLoopFixedFrameMs(0.0f); }
    } fixedFrames; // set before the render thread starts, as the program sets it
    RenderThreadRig rig;
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return rig.host.pumps.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.host.pumps.load(), 1) << "the idle wait pumped on the wall clock";
    for (int pass = 0; pass < 3; ++pass) {
        eBeginFrameKick();
        AddHandOffRecord(pass);
        eEndFrameKick();
        eWaitForRenderThread();
    }
    // Each pass pumps once, and once more for the idle wait after it, before it is handed back.
    EXPECT_EQ(rig.host.pumps.load(), 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.host.pumps.load(), 7);
    EXPECT_EQ(trace.Order(), (std::vector<int>{0, 1, 2}));
    // The quit pass, which no frame asked for, pumps nothing: the count does not depend on
    // whether the quit found the render thread waiting.
    rig.Stop();
    EXPECT_EQ(rig.host.pumps.load(), 7);
}

TEST_F(HandOffTest, RecordHeadHoldsTheExecutorAndSizeArgumentsFollowAt16)
{
    RenderThreadRig rig(false); // no render thread: the records stay in the queue
    eGetFrameQueue().SetBuffer(nullptr, 0);
    alignas(16) static uint8_t storage[256];
    CommandQueue& queue = eGetFrameQueue();
    queue.SetBuffer(storage, sizeof storage);
    HandOffRecord r{};
    r.id = 0x12345678;
    ASSERT_TRUE(eAddFrameRecord(&r.head, HandOffExecute, 20)); // 20 bytes: rounded up to 32
    CommandRecord::Callback stored = nullptr;
    std::memcpy(&stored, storage, sizeof stored);
    uint32_t size = 0;
    std::memcpy(&size, storage + 8, 4);
    int32_t argument = 0;
    std::memcpy(&argument, storage + 16, 4);
    EXPECT_EQ(stored, &HandOffExecute);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(argument, 0x12345678);
    EXPECT_EQ(queue.BytesUsed(), 32u);
    queue.SetBuffer(nullptr, 0);
    queue.SetComplete(true);
}

TEST_F(HandOffTest, SyncCalledWhileAFrameIsRecordedSplitsTheFrame)
{
    RenderThreadRig rig;
    eBeginFrameKick();
    AddHandOffRecord(1);
    AddHandOffRecord(2);
    eCallOnRenderThread(&HandOffDeferredCall);
    eSyncRenderThread();
    // On return the first part of the frame and the deferred command have run.
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 2, 1000}));
    // The rest of the frame goes into a fresh, open frame queue that the render thread streams.
    EXPECT_EQ(eGetFrameQueue().RecordsAdded(), 0u);
    EXPECT_FALSE(eGetFrameQueue().IsComplete());
    EXPECT_EQ(eGetFrameFlag(), 1);
    AddHandOffRecord(3);
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 2, 1000, 3}));
}

TEST_F(HandOffTest, ALostDeviceDiscardsEveryFrameAndKeepsTheDeferredCommands)
{
    RenderThreadRig rig;
    rig.host.Script({kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost});
    for (int frame = 0; frame < 3; ++frame) {
        eBeginFrameKick();
        AddHandOffRecord(frame);
        eCallOnRenderThread(&HandOffDeferredCall);
        eEndFrameKick();
        eWaitForRenderThread();
        // Nothing ran; the resource queue was never reset, so its records pile up.
        EXPECT_EQ(trace.Count(), 0u);
        EXPECT_EQ(eGetResourceQueue().RecordsAdded(), uint32_t(frame + 1));
        EXPECT_EQ(eGetResourceQueue().RecordsRun(), 0u);
        EXPECT_EQ(eGetFrameQueue().RecordsRun(), eGetFrameQueue().RecordsAdded()); // counted as run
    }
    EXPECT_EQ(eStandInCount(eRenderHook::DiscardSortBuckets), 3u);
    EXPECT_EQ(eGetHandOffStats().discardedPasses, 3u);
    EXPECT_FALSE(eDeferredWorkDone());
    // The first pass with a usable device runs the new frame, then every waiting command in order.
    eBeginFrameKick();
    AddHandOffRecord(7);
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(trace.Order(), (std::vector<int>{7, 1000, 1001, 1002}));
    EXPECT_TRUE(eDeferredWorkDone());
}

TEST_F(HandOffTest, DeviceNotResetIsResetInTheSamePass)
{
    RenderThreadRig rig;
    rig.host.Script({kRenderDeviceNotReset});
    eBeginFrameKick();
    AddHandOffRecord(5);
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(rig.host.resets.load(), 1);
    EXPECT_EQ(trace.Order(), (std::vector<int>{5}));
}

// A fake pool: blocks handed out one after the other.
std::atomic<int32_t> gHandOffNextBlock{0};
std::atomic<int> gHandOffUploads{0};
int32_t HandOffAllocateVertexBlock(uint32_t stride, uint32_t byteSize, int32_t* offset)
{
    *offset = gHandOffNextBlock.fetch_add(int32_t(byteSize / stride));
    return 3;
}
void HandOffQueueUpload(int32_t, int32_t, const void*, uint32_t)
{
    gHandOffUploads.fetch_add(1);
}

TEST_F(HandOffTest, VertexBlockOutputsStayMinusOneUntilTheRenderThreadRanTheCommand)
{
    RenderThreadRig rig;
    gHandOffNextBlock = 64;
    gHandOffUploads = 0;
    eBufferBlockHooks hooks;
    hooks.allocateVertexBlock = HandOffAllocateVertexBlock;
    hooks.queueUpload = HandOffQueueUpload;
    eSetBufferBlockHooks(hooks);
    int32_t key = 99, offset = 99;
    std::atomic<int32_t> pending{1};
    static const uint8_t vertices[96] = {};
    eCreateVertexBlock(&key, &offset, 32, sizeof vertices, vertices, &pending);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(eDeferredCommandCount(), 1u);
    // A frame later: recorded while queued, still not run until the hand-off.
    eBeginFrameKick();
    EXPECT_EQ(key, -1);
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(key, 3);
    EXPECT_EQ(offset, 64);
    EXPECT_EQ(pending.load(), 0);
    EXPECT_EQ(gHandOffUploads.load(), 1);
    eSetBufferBlockHooks(eBufferBlockHooks{});
}

TEST_F(HandOffTest, BeforeTheFirstHandOffADrainedCommandRunsAtOnceOnTheMainThread)
{
    RenderThreadRig rig(false);
    EXPECT_TRUE(eDeferredWorkDone());
    eCallOnRenderThread(&HandOffDeferredCall);
    EXPECT_FALSE(eDeferredWorkDone());
    eDrainDeferredCommands();
    ASSERT_EQ(trace.Order(), (std::vector<int>{1000}));
    EXPECT_FALSE(trace.onRenderThread[0]);
    EXPECT_TRUE(eDeferredWorkDone());
}

TEST_F(HandOffTest, KickWhileAFrameRendersDoesNothingTheCommandsGoWithTheNextHandOff)
{
    RenderThreadRig rig;
    eBeginFrameKick();
    AddHandOffRecord(1);
    eCallOnRenderThread(&HandOffDeferredCall);
    eKickDeferredCommands(); // busy: nothing happens
    EXPECT_EQ(eDeferredCommandCount(), 1u);
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 1000}));
    // Idle: the kick hands over without waiting, and the deferred work ends done.
    eCallOnRenderThread(&HandOffDeferredCall);
    eKickDeferredCommands();
    EXPECT_EQ(eDeferredCommandCount(), 0u);
    ASSERT_TRUE(RenderThreadRig::WaitFor([] { return eDeferredWorkDone(); }));
    EXPECT_EQ(trace.Order(), (std::vector<int>{1, 1000, 1001}));
}

TEST_F(HandOffTest, AFrameLargerThanItsQueueIsHandedOverMidFrameNeverWrittenPastTheEnd)
{
    RenderThreadRig rig;
    constexpr int kRecords = 3 * int(kRenderQueueBytes / sizeof(HandOffRecord)) + 5; // three queues' worth
    eBeginFrameKick();
    uint32_t highest = 0;
    for (int i = 0; i < kRecords; ++i) {
        AddHandOffRecord(i);
        highest = std::max(highest, eGetFrameQueue().BytesUsed());
    }
    eEndFrameKick();
    eWaitForRenderThread();
    EXPECT_LE(highest, kRenderQueueBytes);
    EXPECT_GE(eGetHandOffStats().forcedHandOffs, 3u);
    const std::vector<int> order = trace.Order();
    ASSERT_EQ(order.size(), size_t(kRecords));
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(order[size_t(i)], i);
}

TEST_F(HandOffTest, DeferredCommandsBeyondTheResourceQueueGoInFurtherHandOffs)
{
    RenderThreadRig rig;
    constexpr int kCommands = 20000; // 32-byte records: more than twice the queue
    for (int i = 0; i < kCommands; ++i)
        eCallOnRenderThread(&HandOffDeferredCall);
    eSyncRenderThread();
    EXPECT_EQ(eDeferredCommandCount(), 0u);
    EXPECT_LE(eGetResourceQueue().BytesUsed(), kRenderQueueBytes);
    const std::vector<int> order = trace.Order();
    ASSERT_EQ(order.size(), size_t(kCommands));
    for (int i = 0; i < kCommands; ++i)
        ASSERT_EQ(order[size_t(i)], 1000 + i);
}

TEST_F(HandOffTest, AFullResourceQueueOnALostDeviceKeepsTheRestQueued)
{
    RenderThreadRig rig;
    rig.host.Script({kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost});
    constexpr int kCommands = 10000;
    for (int i = 0; i < kCommands; ++i)
        eCallOnRenderThread(&HandOffDeferredCall);
    eSyncRenderThread();
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_GT(eDeferredCommandCount(), 0u); // what did not fit waits on the list
    EXPECT_LE(eGetResourceQueue().BytesUsed(), kRenderQueueBytes);
    // Once the device is usable every command runs, in the order queued.
    while (eDeferredCommandCount() > 0 || !eDeferredWorkDone())
        eSyncRenderThread();
    const std::vector<int> order = trace.Order();
    ASSERT_EQ(order.size(), size_t(kCommands));
    for (int i = 0; i < kCommands; ++i)
        ASSERT_EQ(order[size_t(i)], 1000 + i);
}

TEST_F(HandOffTest, QuitWhileIdleMakesOnePassShutsDownAndSignalsFinished)
{
    RenderThreadRig rig;
    eSyncRenderThread(); // the start-up's first hand-off
    // Idle: the idle wait has pumped the window since that pass.
    const int pumps = rig.host.pumps.load();
    ASSERT_TRUE(RenderThreadRig::WaitFor([&] { return rig.host.pumps.load() > pumps; }));
    const uint32_t passes = eGetHandOffStats().passes;
    rig.Stop();
    EXPECT_EQ(eGetHandOffStats().passes, passes + 1);
    EXPECT_EQ(rig.host.startups.load(), 1);
    EXPECT_EQ(rig.host.shutdowns.load(), 1);
    EXPECT_TRUE(IsShellEventSignalled(kShellEventRenderFinished));
    EXPECT_TRUE(IsShellEventSignalled(kShellEventRenderStarted));
}

TEST_F(HandOffTest, TheFrameKickAdvancesTheRingsInOrder)
{
    RenderThreadRig rig(false);
    static bool sMovie, sQueries;
    sMovie = false; // set here, not only at the first run: the test may be repeated
    sQueries = true;
    eSetMoviePlayingQuery([] { return sMovie; });
    eSetOcclusionQueriesQuery([] { return sQueries; });
    eAdvanceFrameRings();
    sMovie = true;
    sQueries = false;
    eAdvanceFrameRings();
    using H = eRenderHook;
    EXPECT_EQ(eStandInCalls(), (std::vector<H>{H::SpriteBeginFrame, H::AdvanceImmediateRing, H::AdvanceInstancedMeshes,
                                                H::AdvanceSpriteLists, H::AdManagerUpdate, H::AdvanceAdQueryBlock,
                                                H::AdvanceSpriteLists, H::AdManagerUpdate}));
}

TEST_F(HandOffTest, ThreadSlotsTellTheTwoThreadsApart)
{
    RenderThreadRig rig;
    EXPECT_TRUE(eIsMainThread());
    EXPECT_FALSE(eIsRenderThread());
    EXPECT_EQ(eThreadSlot(), 1);
    static std::atomic<int> sSlot{-1};
    eCallOnRenderThread([] { sSlot = eThreadSlot() + (eIsRenderThread() ? 10 : 0); });
    eSyncRenderThread();
    EXPECT_EQ(sSlot.load(), 10);
}

} // namespace
