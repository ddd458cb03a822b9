#include "game/render/device/eRenderThread.h"

#include "game/core/debug/bTicker.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderHooks.h"
#include "host/DebugOutput.h"
#include "host/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

alignas(16) uint8_t gFrameStorage[kRenderQueueBytes];
alignas(16) uint8_t gResourceStorage[kRenderQueueBytes];
CommandQueue gFrameQueue;
CommandQueue gResourceQueue;
std::atomic<int32_t> gFrameFlag{0};

// The two threads' waits block instead of spinning (a spinning waiter takes a core from the work it
// waits for, the software rasteriser's threads among it). The flag changes under gWakeLock, so a
// waiter that tested the flag under the lock cannot miss the change; the render thread's wait for a
// frame's next record announces itself in gRenderWaitsForRecords (the main thread adds records far
// too often to take the lock for each).
std::mutex gWakeLock;
std::condition_variable gMainWake;   // the render thread cleared the flag or ended
std::condition_variable gRenderWake; // the main thread set the flag, added a record or closed a queue
std::atomic<bool> gRenderWaitsForRecords{false};
// A waiter tests again at least this often: only a bound, every change that matters is signalled.
constexpr auto kWaitBound = std::chrono::milliseconds(20);
// The render thread's wait for records first tests this many times without blocking (tens of
// microseconds): the next record usually follows that soon.
constexpr int kRecordSpins = 1024;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

eRenderThreadHost gNullHost;
std::atomic<eRenderThreadHost*> gHost{&gNullHost};
std::atomic<bool (*)()> gMoviePlaying{nullptr};
std::atomic<bool (*)()> gOcclusionQueries{nullptr};

// {render thread, main thread} and each thread's own handle.
std::atomic<host::ThreadHandle> gThreadTable[2] = {nullptr, nullptr};
thread_local host::ThreadHandle tCurrentThread = nullptr;

std::atomic<uint32_t> gPasses{0};
std::atomic<uint32_t> gDiscardedPasses{0};
std::atomic<uint32_t> gFramesKicked{0};
std::atomic<uint32_t> gForcedHandOffs{0};
std::atomic<uint32_t> gLastPassMs{0};

eRenderThreadHost& Host()
{
    return *gHost.load(std::memory_order_acquire);
}

// A queue the main thread may reset: no storage, or closed with every record run.
bool IsFinished(const CommandQueue& queue)
{
    return queue.BufferSize() == 0 || queue.IsDrained();
}

void ResetFrameQueue()
{
    gFrameQueue.SetBuffer(gFrameStorage, kRenderQueueBytes);
}

void ResetResourceQueueIfFinished()
{
    if (IsFinished(gResourceQueue))
        gResourceQueue.SetBuffer(gResourceStorage, kRenderQueueBytes);
}

// Blocks while the frame flag is set. Gives up once the render thread has ended: nothing would
// ever clear the flag.
void WaitWhileFrameFlagSet()
{
    if (gFrameFlag.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<std::mutex> lock(gWakeLock);
    while (gFrameFlag.load(std::memory_order_acquire) != 0) {
        if (IsShellEventSignalled(kShellEventRenderFinished))
            return;
        gMainWake.wait_for(lock, kWaitBound);
    }
}

void SetFrameFlag()
{
    {
        std::lock_guard<std::mutex> guard(gWakeLock);
        gFrameFlag.store(1, std::memory_order_release);
    }
    gRenderWake.notify_one();
}

// The render thread: the pass is over.
void ClearFrameFlag()
{
    {
        std::lock_guard<std::mutex> guard(gWakeLock);
        gFrameFlag.store(0, std::memory_order_release);
    }
    gMainWake.notify_all();
}

// The main thread after it published a record or closed a queue: wakes the render thread when it
// waits for one. The fence pairs with the one in WaitForRecords: either the waiter sees the new
// count, or this sees the waiter.
void WakeRenderThreadForRecords()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!gRenderWaitsForRecords.load(std::memory_order_relaxed))
        return;
    { std::lock_guard<std::mutex> guard(gWakeLock); }
    gRenderWake.notify_one();
}

// The render thread: blocks until the condition holds; the main thread's wakes end the wait early.
template <class Done>
void BlockUntil(const Done& done)
{
    std::unique_lock<std::mutex> lock(gWakeLock);
    gRenderWaitsForRecords.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!done())
        gRenderWake.wait_for(lock, kWaitBound);
    gRenderWaitsForRecords.store(false, std::memory_order_relaxed);
}

// The render thread: returns once the queue holds more than `seen` records or is closed.
void WaitForRecords(const CommandQueue& queue, uint32_t seen)
{
    const auto arrived = [&] { return queue.IsComplete() || queue.RecordsAdded() != seen; };
    for (int i = 0; i < kRecordSpins; ++i) {
        if (arrived())
            return;
        CpuRelax();
    }
    BlockUntil(arrived);
}

// Runs a queue as its records arrive until it is closed and fully run (a record is executed as
// soon as the main thread has written it; between records the thread waits for the next).
void RunUntilFinished(CommandQueue& queue)
{
    if (queue.BufferSize() == 0)
        return;
    for (;;) {
        // The closed flag is read before the counts: once closed, the written count is final.
        const bool closed = queue.IsComplete();
        const uint32_t written = queue.RecordsAdded();
        const uint32_t run = queue.RecordsRun();
        if (run != written)
            queue.Run(written - run);
        else if (closed)
            return;
        else
            WaitForRecords(queue, written);
    }
}

// The resource queue cannot take a record: hand what it holds over and go on in a fresh one.
// Called only inside a hand-off on the main thread. The frame queue is closed first (inside a
// frame recording the caller closes it right after the drain anyway and starts a fresh one), so
// the render thread can finish its pass. False when the queue could not be emptied (the device is
// lost): the caller keeps the rest for a later hand-off.
bool ForceResourceHandOff()
{
    if (gResourceQueue.BufferSize() == 0)
        return false;
    gForcedHandOffs.fetch_add(1, std::memory_order_relaxed);
    gFrameQueue.SetComplete(true);
    gResourceQueue.SetComplete(true);
    WakeRenderThreadForRecords();
    if (gFrameFlag.load(std::memory_order_acquire) == 0)
        SetFrameFlag();
    WaitWhileFrameFlagSet();
    if (!IsFinished(gResourceQueue)) {
        host::DebugOutput("eDeferredCommands: the resource queue is full while the device is lost; the rest "
                          "waits for the next hand-off\n");
        return false;
    }
    ResetResourceQueueIfFinished();
    SetFrameFlag();
    return true;
}

} // namespace

eRenderThreadHost* eSetRenderThreadHost(eRenderThreadHost* host)
{
    return gHost.exchange(host != nullptr ? host : &gNullHost, std::memory_order_acq_rel);
}

void eSetMoviePlayingQuery(bool (*query)())
{
    gMoviePlaying.store(query, std::memory_order_release);
}

void eSetOcclusionQueriesQuery(bool (*query)())
{
    gOcclusionQueries.store(query, std::memory_order_release);
}

CommandQueue& eGetFrameQueue()
{
    return gFrameQueue;
}

CommandQueue& eGetResourceQueue()
{
    return gResourceQueue;
}

int32_t eGetFrameFlag()
{
    return gFrameFlag.load(std::memory_order_acquire);
}

void eRegisterMainThread()
{
    if (tCurrentThread == nullptr)
        tCurrentThread = host::DuplicateCurrentThreadHandle();
    gThreadTable[1].store(tCurrentThread, std::memory_order_release);
}

bool eIsRenderThread()
{
    return tCurrentThread != nullptr && tCurrentThread == gThreadTable[0].load(std::memory_order_acquire);
}

bool eRenderThreadRunning()
{
    return gThreadTable[0].load(std::memory_order_acquire) != nullptr &&
           !IsShellEventSignalled(kShellEventRenderFinished);
}

bool eIsMainThread()
{
    return tCurrentThread != nullptr && tCurrentThread == gThreadTable[1].load(std::memory_order_acquire);
}

uint32_t eRenderThreadProc(void* /*argument*/)
{
    if (tCurrentThread == nullptr)
        tCurrentThread = host::DuplicateCurrentThreadHandle();
    gThreadTable[0].store(tCurrentThread, std::memory_order_release);
    // Started once it is known as the render thread: a waiter for the start finds it running.
    SignalShellEvent(kShellEventRenderStarted);
    eRenderThreadHost& host = Host();
    host.Startup();
    bool firstWait = true;
    while (!IsShellEventSignalled(kShellEventQuit)) {
        // The idle wait blocks until the main thread hands a pass over; the window's messages are
        // pumped at most once a millisecond meanwhile (a pump also sends the keep-awake input).
        // With fixed frames the pumps follow the frames, not the wall clock: once before the
        // first pass, and for each later wait once at the end of the pass before it, before the
        // pass is handed back (a quit pass, which no frame asked for, pumps nothing). A run then
        // pumps, and counts its keep-awake inputs, the same however long its frames take to build
        // and whenever the quit comes.
        const bool framePaced = GetMainLoopFixedFrameMs() > 0.0f;
        if (framePaced && firstWait)
            host.PumpMessages();
        firstWait = false;
        uint32_t lastPump = bGetTicker();
        bool pumped = framePaced;
        while (gFrameFlag.load(std::memory_order_acquire) == 0) {
            if (IsShellEventSignalled(kShellEventQuit))
                break;
            if (!pumped || (!framePaced && bGetTickerElapsed(lastPump) >= 1.0f)) {
                host.PumpMessages();
                lastPump = bGetTicker();
                pumped = true;
            }
            // Woken at once by the hand-off; otherwise the next pump is due in a millisecond.
            std::unique_lock<std::mutex> lock(gWakeLock);
            if (gFrameFlag.load(std::memory_order_acquire) == 0)
                gRenderWake.wait_for(lock, std::chrono::milliseconds(1));
        }
        const bool handedOver = gFrameFlag.load(std::memory_order_acquire) != 0;
        const uint32_t ticker = bGetTicker();
        int32_t hr = host.TestCooperativeLevel();
        if (hr == kRenderDeviceNotReset)
            hr = host.ResetDevice();
        if (hr < 0) {
            // The frame is discarded once the main thread has finished writing it; the deferred
            // commands wait in the resource queue for a pass with a usable device.
            if (gFrameQueue.BufferSize() != 0) {
                while (!gFrameQueue.IsComplete())
                    WaitForRecords(gFrameQueue, gFrameQueue.RecordsAdded());
                gFrameQueue.SkipAll();
            }
            eCallRenderHook(eRenderHook::DiscardSortBuckets);
            gDiscardedPasses.fetch_add(1, std::memory_order_relaxed);
        } else {
            if (!framePaced || handedOver)
                host.PumpMessages();
            eCallRenderHook(eRenderHook::ClearInstanceCount);
            eCallRenderHook(eRenderHook::FlushBufferUploads);
            RunUntilFinished(gFrameQueue);
            RunUntilFinished(gResourceQueue);
            host.ReadMouse();
        }
        if (framePaced && handedOver)
            host.PumpMessages();
        gPasses.fetch_add(1, std::memory_order_relaxed);
        gLastPassMs.store(uint32_t(bGetTickerElapsed(ticker)), std::memory_order_relaxed);
        ClearFrameFlag();
    }
    host.Shutdown();
    gThreadTable[0].store(nullptr, std::memory_order_release);
    host::CloseThreadHandle(tCurrentThread);
    tCurrentThread = nullptr;
    SignalShellEvent(kShellEventRenderFinished);
    { std::lock_guard<std::mutex> guard(gWakeLock); }
    gMainWake.notify_all();
    return 0;
}

void eSyncRenderThread()
{
    const bool closedAtEntry = gFrameQueue.IsComplete();
    if (closedAtEntry) {
        WaitWhileFrameFlagSet();
        ResetResourceQueueIfFinished();
    }
    SetFrameFlag();
    eDrainDeferredCommands();
    gFrameQueue.SetComplete(true);
    WakeRenderThreadForRecords();
    WaitWhileFrameFlagSet();
    if (!closedAtEntry) {
        // Called inside a frame recording: the render thread has run the first part of the frame and
        // every deferred command; the rest of the frame streams from a fresh queue.
        ResetResourceQueueIfFinished();
        ResetFrameQueue();
        SetFrameFlag();
    }
}

void eKickRenderPass()
{
    if (gFrameFlag.load(std::memory_order_acquire) != 0)
        return;
    ResetResourceQueueIfFinished();
    SetFrameFlag();
    eDrainDeferredCommands();
    WakeRenderThreadForRecords();
}

void eKickDeferredCommands()
{
    if (GetMainLoopFixedFrameMs() > 0.0f) {
        // Whether the render thread is still busy with the frame before is the machine's speed:
        // outside a recording (whose frame the render thread finishes only once it is closed) the
        // kick waits for it. A pass with nothing to run would count only how often the kick came.
        if (gFrameQueue.IsComplete())
            WaitWhileFrameFlagSet();
        if (eDeferredCommandCount() == 0)
            return;
    }
    eKickRenderPass();
}

void eWaitForRenderThread()
{
    WaitWhileFrameFlagSet();
}

void eRenderThreadWaitUntil(bool (*done)(void*), void* context)
{
    if (done(context))
        return;
    BlockUntil([&] { return done(context); });
}

void eWakeRenderThreadWaiter()
{
    WakeRenderThreadForRecords();
}

bool eDeferredWorkDone()
{
    return eDeferredCommandCount() == 0 && IsFinished(gResourceQueue);
}

void eAdvanceFrameRings()
{
    bool (*moviePlaying)() = gMoviePlaying.load(std::memory_order_acquire);
    if (moviePlaying == nullptr || !moviePlaying()) {
        eCallRenderHook(eRenderHook::SpriteBeginFrame);
        eCallRenderHook(eRenderHook::AdvanceImmediateRing);
        eCallRenderHook(eRenderHook::AdvanceInstancedMeshes);
    }
    eCallRenderHook(eRenderHook::AdvanceSpriteLists);
    eCallRenderHook(eRenderHook::AdManagerUpdate);
    bool (*queries)() = gOcclusionQueries.load(std::memory_order_acquire);
    if (queries != nullptr && queries())
        eCallRenderHook(eRenderHook::AdvanceAdQueryBlock);
}

void eBeginFrameKick()
{
    WaitWhileFrameFlagSet();
    // The render thread is done with the older half of the frame memory: the main thread fills it
    // next while the render thread draws this frame from the half filled until now.
    eFrameMallocBuffer::Swap();
    ResetResourceQueueIfFinished();
    ResetFrameQueue();
    eAdvanceFrameRings();
    gFramesKicked.fetch_add(1, std::memory_order_relaxed);
    SetFrameFlag();
}

void eEndFrameKick()
{
    gFrameQueue.SetComplete(true);
    eDrainDeferredCommands();
    WakeRenderThreadForRecords();
}

bool eAddFrameRecord(CommandRecord* record, CommandRecord::Callback executor, uint32_t size)
{
    if (record == nullptr || executor == nullptr || size < sizeof(CommandRecord) || size > kRenderQueueBytes) {
        host::DebugOutput("eRenderThread: a frame record of an impossible size is refused\n");
        return false;
    }
    CommandQueue& queue = gFrameQueue;
    const uint32_t rounded = (size + 15u) & ~15u;
    if (queue.BufferSize() != 0 && !queue.IsComplete() && queue.BytesUsed() + uint64_t(rounded) > queue.BufferSize()) {
        // The frame does not fit: what is recorded so far goes now, the rest follows in a fresh queue.
        gForcedHandOffs.fetch_add(1, std::memory_order_relaxed);
        eSyncRenderThread();
    }
    const bool added = queue.Add(record, executor, size);
    WakeRenderThreadForRecords();
    return added;
}

bool eAddResourceRecord(CommandRecord* record, CommandRecord::Callback executor, uint32_t size)
{
    if (record == nullptr || executor == nullptr || size < sizeof(CommandRecord) || size > kRenderQueueBytes) {
        host::DebugOutput("eDeferredCommands: a command record of an impossible size is refused\n");
        return false;
    }
    CommandQueue& queue = gResourceQueue;
    const uint32_t rounded = (size + 15u) & ~15u;
    if (queue.BufferSize() != 0 && queue.BytesUsed() + uint64_t(rounded) > queue.BufferSize() &&
        !ForceResourceHandOff())
        return false;
    const bool added = queue.Add(record, executor, size);
    WakeRenderThreadForRecords();
    return added;
}

eHandOffStats eGetHandOffStats()
{
    eHandOffStats s;
    s.passes = gPasses.load(std::memory_order_relaxed);
    s.discardedPasses = gDiscardedPasses.load(std::memory_order_relaxed);
    s.framesKicked = gFramesKicked.load(std::memory_order_relaxed);
    s.forcedHandOffs = gForcedHandOffs.load(std::memory_order_relaxed);
    s.lastPassMs = gLastPassMs.load(std::memory_order_relaxed);
    return s;
}

void eResetHandOff()
{
    gFrameQueue.SetBuffer(nullptr, 0);
    gFrameQueue.SetComplete(true);
    gResourceQueue.SetBuffer(nullptr, 0);
    gResourceQueue.SetComplete(true);
    gFrameFlag.store(0, std::memory_order_release);
    eSetRenderThreadHost(nullptr);
    eSetMoviePlayingQuery(nullptr);
    eSetOcclusionQueriesQuery(nullptr);
    gPasses = 0;
    gDiscardedPasses = 0;
    gFramesKicked = 0;
    gForcedHandOffs = 0;
    gLastPassMs = 0;
}
