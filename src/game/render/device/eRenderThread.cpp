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

namespace {

alignas(16) uint8_t gFrameStorage[kRenderQueueBytes];
alignas(16) uint8_t gResourceStorage[kRenderQueueBytes];
CommandQueue gFrameQueue;
CommandQueue gResourceQueue;
std::atomic<int32_t> gFrameFlag{0};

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

// Gives up once the render thread has ended: nothing would ever clear the flag.
void SpinWhileFrameFlagSet()
{
    while (gFrameFlag.load(std::memory_order_acquire) != 0) {
        if (IsShellEventSignalled(kShellEventRenderFinished))
            return;
        host::SleepMs(0);
    }
}

void SetFrameFlag()
{
    gFrameFlag.store(1, std::memory_order_release);
}

// Runs a queue as its records arrive until it is closed and fully run (busy spin: a record is
// executed as soon as the main thread has written it).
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
    if (gFrameFlag.load(std::memory_order_acquire) == 0)
        SetFrameFlag();
    SpinWhileFrameFlagSet();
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
    SignalShellEvent(kShellEventRenderStarted);
    if (tCurrentThread == nullptr)
        tCurrentThread = host::DuplicateCurrentThreadHandle();
    gThreadTable[0].store(tCurrentThread, std::memory_order_release);
    eRenderThreadHost& host = Host();
    host.Startup();
    while (!IsShellEventSignalled(kShellEventQuit)) {
        // The idle wait yields between its tests; the window's messages are pumped at most once a
        // millisecond (a pump also sends the keep-awake input, which a spin would send without end).
        uint32_t lastPump = bGetTicker();
        const uint32_t idleFrom = lastPump;
        bool pumped = false;
        // In a paced run (the loop holds each frame to its period) the next frame is most of a
        // period away: after a millisecond of yielding the wait sleeps a millisecond between its
        // tests, so the idle render thread keeps no core busy while the main thread waits too.
        const bool paced = GetMainLoopFramePeriodMs() > 0.0f;
        while (gFrameFlag.load(std::memory_order_acquire) == 0) {
            if (IsShellEventSignalled(kShellEventQuit))
                break;
            if (!pumped || bGetTickerElapsed(lastPump) >= 1.0f) {
                host.PumpMessages();
                lastPump = bGetTicker();
                pumped = true;
            }
            host::SleepMs(paced && bGetTickerElapsed(idleFrom) >= 1.0f ? 1 : 0);
        }
        const uint32_t ticker = bGetTicker();
        int32_t hr = host.TestCooperativeLevel();
        if (hr == kRenderDeviceNotReset)
            hr = host.ResetDevice();
        if (hr < 0) {
            // The frame is discarded once the main thread has finished writing it; the deferred
            // commands wait in the resource queue for a pass with a usable device.
            if (gFrameQueue.BufferSize() != 0) {
                while (!gFrameQueue.IsComplete())
                    ;
                gFrameQueue.SkipAll();
            }
            eCallRenderHook(eRenderHook::DiscardSortBuckets);
            gDiscardedPasses.fetch_add(1, std::memory_order_relaxed);
        } else {
            host.PumpMessages();
            eCallRenderHook(eRenderHook::ClearInstanceCount);
            eCallRenderHook(eRenderHook::FlushBufferUploads);
            RunUntilFinished(gFrameQueue);
            RunUntilFinished(gResourceQueue);
            host.ReadMouse();
        }
        gPasses.fetch_add(1, std::memory_order_relaxed);
        gFrameFlag.store(0, std::memory_order_release);
        gLastPassMs.store(uint32_t(bGetTickerElapsed(ticker)), std::memory_order_relaxed);
    }
    host.Shutdown();
    gThreadTable[0].store(nullptr, std::memory_order_release);
    host::CloseThreadHandle(tCurrentThread);
    tCurrentThread = nullptr;
    SignalShellEvent(kShellEventRenderFinished);
    return 0;
}

void eSyncRenderThread()
{
    const bool closedAtEntry = gFrameQueue.IsComplete();
    if (closedAtEntry) {
        SpinWhileFrameFlagSet();
        ResetResourceQueueIfFinished();
    }
    SetFrameFlag();
    eDrainDeferredCommands();
    gFrameQueue.SetComplete(true);
    SpinWhileFrameFlagSet();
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
}

void eKickDeferredCommands()
{
    if (GetMainLoopFixedFrameMs() > 0.0f) {
        // Whether the render thread is still busy with the frame before is the machine's speed:
        // outside a recording (whose frame the render thread finishes only once it is closed) the
        // kick waits for it. A pass with nothing to run would count only how often the kick came.
        if (gFrameQueue.IsComplete())
            SpinWhileFrameFlagSet();
        if (eDeferredCommandCount() == 0)
            return;
    }
    eKickRenderPass();
}

void eWaitForRenderThread()
{
    SpinWhileFrameFlagSet();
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
    SpinWhileFrameFlagSet();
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
    return queue.Add(record, executor, size);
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
    return queue.Add(record, executor, size);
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
