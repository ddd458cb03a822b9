#pragma once
// The game's main function and its loop. Main refuses to run beside another product's executables,
// brings everything up, builds the boot stage and runs the stage sequencer once, then loops: whenever
// more than 0.25 ms have passed on the ticker it runs one frame of that length (at most 32,000 ms);
// when the frame is not due yet it waits on the host clock for the time left instead of polling
// the ticker, so an idle loop keeps no core busy. When the quit flag is set it stops the render
// thread (a bounded wait: a
// render thread that never answers is reported and the process still ends) and the few services
// that need it, and returns 0.
#include <cstdint>
#include <string>
#include <vector>

namespace GameFlow {
class Stage;
}

constexpr float kMinFrameMs = 0.25f;
constexpr float kMaxFrameMs = 32000.0f;
// How long the shutdown waits for the render thread to finish.
constexpr uint32_t kRenderThreadFinishTimeoutMs = 10000;

// The other product's executable names: two or more processes of either make Main end at once.
extern const char* const kOtherProductExecutables[2];

int Main();

// One test of the loop: runs a frame and returns true when more than 0.25 ms passed since the last
// frame ticker (and at least the frame period, when one is set).
bool MainLoopPass();
// When no frame is due: waits through the host clock (host::WaitUntilNanoseconds) until more than
// 0.25 ms (or the frame period) will have passed since the last frame ticker; returns at once when
// that is so already.
void WaitForNextFrame();
// Passes until the quit flag is set, waiting for the next frame after every pass that ran none.
void RunMainLoop();
// Ends the loop at a frame boundary once the frame counter has reached `frames` (0: no limit): the
// loop sets the quit flag itself after that frame, so two runs stop at the same frame.
void SetMainLoopFrameLimit(uint32_t frames);
// Gives every frame `ms` milliseconds of game time whatever the ticker measured (0, the default:
// the measured time). The loop still runs a frame only when more than 0.25 ms passed, but what the
// game simulates in a frame no longer depends on the machine's speed.
void SetMainLoopFixedFrameMs(float ms);
float GetMainLoopFixedFrameMs();
// The shortest frame the loop runs, in milliseconds (0, the default: any frame of more than
// 0.25 ms). A real-time run with no display to present to sets it to a display's frame period:
// the loop then runs a frame once that much time has passed and waits on the host clock for the
// rest, instead of drawing thousands of frames a second on a core of its own. Frames that come
// later than the period (a busy machine) run at once and measure their whole time as always.
void SetMainLoopFramePeriodMs(float ms);
float GetMainLoopFramePeriodMs();
// Called after every frame the loop runs with the wall time the frame took, in nanoseconds (null,
// the default: nothing is measured). The shell's frame-time report uses it.
using MainLoopFrameObserver = void (*)(uint64_t wallNanoseconds);
void SetMainLoopFrameObserver(MainLoopFrameObserver observer);
// The last frame ticker (0 at start, so the first frame measures from the ticker's origin).
uint32_t GetLastFrameTicker();
void SetLastFrameTicker(uint32_t ticker);
// The boot flow sets the last frame ticker to now when it launches the game.
void ResetMainLoopTicker();

// After the loop: sets the quit shell event, waits (at most `timeoutMs`) for the render thread to
// finish, then stops the motion seat and the advertising object and shuts the file layer down.
// False when the render thread did not finish in time (reported; the shutdown goes on).
bool ShutdownAfterLoop(uint32_t timeoutMs = kRenderThreadFinishTimeoutMs);

// The boot stage Main builds (it queues itself in the global sequencer). Without a factory Main
// builds a small boot stage that schedules the game frame's main events.
using BootStageFactory = GameFlow::Stage* (*)();
void SetBootStageFactory(BootStageFactory factory);

// Work done at shutdown by subsystems outside the loop (the motion seat's stop, close and delete).
using ShutdownStep = void (*)();
void SetMotionSeatShutdown(ShutdownStep step);

// True when more than `count` running processes have the executable `name` (compared ignoring
// case, after the last '\' or '/'), over four snapshots 1 s apart; a snapshot that cannot be taken
// answers false.
bool IsProcessRunning(const char* name, int count);
// The process snapshot (executable paths of the running processes) and the pause between
// snapshots; null restores the system's.
using ProcessSnapshotSource = bool (*)(std::vector<std::string>* executables);
using SleepFunction = void (*)(uint32_t milliseconds);
void SetProcessSnapshotSource(ProcessSnapshotSource source);
void SetProcessCheckSleep(SleepFunction sleep);

// The immediate exit used by Main and the game main: flushes the standard streams and ends the
// process with `status` without running static destructors or returning to the start-up code.
[[noreturn]] void ImmediateExit(int status);
