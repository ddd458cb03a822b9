#pragma once
// The render thread and the frame hand-off. The main thread records each frame into the frame
// queue while the render thread executes it; deferred resource commands go into the resource queue,
// which the render thread runs after the frame's records. The frame flag is the only hand-over
// signal: 1 = work handed over and not finished, 0 = the render thread is idle; the main thread sets
// it to 1, only the render thread sets it to 0. The queues are single-producer/single-consumer
// (CommandQueue publishes its counts and closed flag with release stores). Neither thread spins
// while it waits for the other: each wait blocks until the other thread signals the change.
//
// Neither queue is ever written past its end: a frame record that does not fit forces a mid-frame
// hand-off (what was recorded so far and the deferred commands are executed, the rest of the frame
// goes into a fresh queue); deferred commands that do not fit hand the resource queue over and go on
// in a fresh one, or, while the device is lost and the queue cannot be emptied, stay queued.
#include "game/core/util/CommandQueue.h"

#include <cstdint>

// Storage of each queue.
constexpr uint32_t kRenderQueueBytes = 0x40000;

// Result codes of the device that the pass tests.
constexpr int32_t kRenderDeviceLost = int32_t(0x88760868);
constexpr int32_t kRenderDeviceNotReset = int32_t(0x88760869);

// What the render thread asks of the display; the display configuration installs the program's,
// tests install their own. (The pass's calls into the rest of the renderer, the instance count, the
// buffer uploads and the render sort, are render hooks.)
class eRenderThreadHost {
public:
    virtual ~eRenderThreadHost() = default;
    // The display start-up on the render thread (waits for the window, creates the device).
    virtual void Startup() {}
    // TestCooperativeLevel, and the device reset when it answers "not reset".
    virtual int32_t TestCooperativeLevel() { return 0; }
    virtual int32_t ResetDevice() { return 0; }
    virtual void PumpMessages() {}
    virtual void ReadMouse() {}
    // After the loop: the display shutdown.
    virtual void Shutdown() {}
};
// Installs the host (null: a host that does nothing); returns the previous one.
eRenderThreadHost* eSetRenderThreadHost(eRenderThreadHost* host);

// What the frame kick asks before it advances the rings: whether a full-screen movie plays, and
// whether occlusion queries are available (null: no movie, no queries). The rings themselves are
// render hooks (eRenderHooks.h).
void eSetMoviePlayingQuery(bool (*query)());
void eSetOcclusionQueriesQuery(bool (*query)());

CommandQueue& eGetFrameQueue();
CommandQueue& eGetResourceQueue();
int32_t eGetFrameFlag();

// Thread identity: the render thread fills entry 0 at its start, the main thread entry 1.
void eRegisterMainThread();
bool eIsRenderThread();
bool eIsMainThread();
// The render thread has started and not ended yet.
bool eRenderThreadRunning();
// Index of the renderer globals that exist twice: 0 on the render thread, 1 on the main thread.
inline int eThreadSlot() { return eIsMainThread() ? 1 : 0; }

// The render thread's entry; returns 0.
uint32_t eRenderThreadProc(void* argument);

// Hands all queued deferred commands over and returns when they have run (inside a frame
// recording: with everything recorded so far; the rest of the frame goes into a fresh queue).
void eSyncRenderThread();
// When the render thread is idle, hands the deferred commands over without waiting. In a
// fixed-frame run (the main loop's fixed frame time set) the passes must not depend on the
// machine's speed, so there a kick outside a frame's recording first waits for the render thread's
// pass to end, and a kick with nothing to hand over runs no pass.
void eKickDeferredCommands();
// When the render thread is idle, starts a pass (with the deferred commands, if any) without
// waiting: the start-up's kicks that let the render thread bring the device up.
void eKickRenderPass();
// Blocks while the frame flag is 1 (woken by the render thread at the end of its pass).
void eWaitForRenderThread();
// The render thread's other waits on the main thread (a device reset waits for the frame being
// built): blocks until done(context) holds, tested under the wake lock, so done() may read only
// atomics. The main thread's records and closed queues wake it, and eWakeRenderThreadWaiter()
// after any other change a waiter may test; it tests again at least every 20 ms.
void eRenderThreadWaitUntil(bool (*done)(void*), void* context);
void eWakeRenderThreadWaiter();
// No deferred command waits and the resource queue is storage-less or closed and fully run.
bool eDeferredWorkDone();
// Moves every deferred command into the resource queue and closes it.
void eDrainDeferredCommands();
void eAdvanceFrameRings();

// The frame kick around a frame's recording: Begin waits for the previous frame, resets the
// queues, advances the rings and sets the frame flag; End closes the frame queue and drains.
void eBeginFrameKick();
void eEndFrameKick();

// Adds a record to the frame queue (a storage-less queue runs it at once). A record that does
// not fit forces a mid-frame hand-off first. False (with a message) only for a record larger than
// the whole queue or smaller than its head.
bool eAddFrameRecord(CommandRecord* record, CommandRecord::Callback executor, uint32_t size);
// Adds a deferred command's record to the resource queue (the drain's commands call it). False
// when it cannot go in now (the command stays queued for the next hand-off).
bool eAddResourceRecord(CommandRecord* record, CommandRecord::Callback executor, uint32_t size);

// What the hand-off did so far.
struct eHandOffStats {
    uint32_t passes = 0;          // render passes run
    uint32_t discardedPasses = 0; // passes whose frame was discarded (device lost)
    uint32_t framesKicked = 0;    // frame kicks
    uint32_t forcedHandOffs = 0;  // mid-frame hand-offs for a full queue
    uint32_t lastPassMs = 0;
};
eHandOffStats eGetHandOffStats();

// Back to the constructed state (storage-less, closed queues; flag 0; no host; for tests).
void eResetHandOff();
