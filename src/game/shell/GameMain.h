#pragma once
// The game main: owns what lives for the whole process. It refuses a second instance (the lock
// "SKD Nightrun", seen by every process of the user), creates the four shell events, starts the
// render thread, runs the game's main function on the calling thread and then ends the process at
// once with its result, without tearing any subsystem down.
#include "host/Thread.h"

#include <cstdint>
#include <string>

struct FrameCounters;

constexpr const char* kSingleInstanceName = "SKD Nightrun";

// 1 when "-safemode" was on the command line.
extern int32_t gSafeMode;

// Runs the game and ends the process; returns only when a shell event cannot be created.
void GameMain(int argumentCount, char** arguments);

// Hides the console window the program was started from; a headless host has none.
void HideConsoleWindow();

// The render thread and the main thread's own handle, kept for the life of the process.
host::ThreadHandle GetRenderThread();
host::ThreadHandle GetMainThreadHandle();
// True on the thread that runs the game main.
bool IsMainThread();

// The game's main function GameMain runs (the engine's Main unless a test replaces it).
using GameMainFunction = int (*)();
void SetGameMainFunction(GameMainFunction function);

// The run report's frame line: the frames run, their game time and quantised ticks of 1/3600 s, and
// the frame clock's count of 1/60 s ticks (which counts at least one a frame).
std::string DescribeFrameCounts(const FrameCounters& counters, uint64_t quantisedTicks);

// The run report's window line: the game window, the messages its pump dispatched and the
// keep-awake inputs it sent, whether the application ended in front, and the system mouse.
std::string DescribeWindow();
