#pragma once
// The game's one top-level window, of class "GameFrame", made and pumped by the render thread: its
// window procedure turns a close request into the quit flag, tracks whether the game is in the
// background, pauses the sound state while the window is inactive, passes key messages to the
// display configuration and refuses screen savers and monitor power-down. The pump keeps the
// system awake with a zero-motion mouse input while the game is in front, and blocks on the next
// message instead of spinning while it is in the background.
#include "host/Window.h"

#include <cstdint>

constexpr const char* kGameWindowClass = "GameFrame";
constexpr int32_t kGameWindowOrigin = 100;

// The window (a message queue from the start of the process; created by CreateGameWindow).
host::Window& GetGameWindow();

intptr_t GameWindowProc(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Registers the "GameFrame" class with GameWindowProc (messages posted before the window is created
// reach the procedure too).
void RegisterGameWindowClass();
// Creates, shows and activates the window for a client area of width x height at (100, 100), a
// pop-up window with a caption; in full screen the cursor is hidden. False without a class.
bool CreateGameWindow(int32_t width, int32_t height, bool windowed, const char* title);
// Destroys the window (it posts the quit message).
void DestroyGameWindow();

// One pump of the window's messages (render thread). True when the quit message was seen.
bool PumpWindowMessages();
// Before the window exists: dispatches what waits without blocking (the application counts as
// inactive until its window is in front, so the pump would wait). True when the quit message was
// seen.
bool DispatchPendingMessages();
// Messages the pump dispatched so far.
uint32_t WindowMessagesDispatched();

// 1 while the application is in the background or minimised (it starts so).
bool IsApplicationInactive();
// The pump blocks on the next message while the application is inactive (on at the start).
void SetPauseWhenInactive(bool on);
bool PauseWhenInactive();

// The platform is not of the old consumer family: the pump's keep-awake input is sent only then.
bool IsNot95FamilyOS();

// Back to the start: no class, no window, an empty queue, inactive, pause switch on (for tests and
// the end of a run).
void ResetGameWindow();
