#pragma once
// The render thread while the renderer is not there yet: it runs the window's message pump and
// presents the frames the main thread hands over on a headless device that only counts them.
//
// The window is the game window (GameWindow.h), a message queue: a close request posted to it sets
// the quit flag through the window procedure; the window can post that request itself after a given number of presented frames,
// so that an unattended run ends by itself. The frame hand-off lets the main thread run at most one
// frame ahead of the render thread (it waits a bounded time for the previous frame to be taken).
#include <cstdint>

class IRenderer;

// The render thread's entry: sets the "render thread started" shell event first, pumps and presents
// until the quit shell event is set, then releases the device, destroys the window and sets the
// "render thread finished" shell event last. The window and device start (and the display options
// are read) only once the main thread asks for them; until then the thread only pumps messages.
uint32_t RenderThreadMain(void* argument);

// The main thread's request for the window and device (the renderer's start-up makes it, after the
// start-up has read the settings the device start takes): asks, then waits, sleeping, until the
// device exists (true) or the game quits or the render thread has ended (false).
bool RequestWindowAndDevice();

// The display options. At the window and device start the options are read from the registry into
// the display configuration's record; on a first run, in safe mode, or when no options are stored
// the chosen preset (0 in safe mode) replaces the record. True when the preset was applied.
bool LoadDisplayOptionsAtDeviceStart();
// The preset the device start takes: 0 in safe mode, else the headless device's choice (1).
int ChooseOptionPreset();
// The record was set by other means (an options screen, a harness): it is stored at the end too.
void MarkDisplayOptionsSet();
// When the render thread ends: the options are written back, but only when they were loaded or
// set (a record nobody filled would overwrite the stored settings with zeros). True when written.
bool StoreDisplayOptionsAtEnd();

// The window posts a close request after this many presented frames (0: never).
void SetCloseAfterFrames(uint32_t frames);
uint32_t GetCloseAfterFrames();
// Reads the host window's own switch "--frames N" (N from 0 to 1,000,000): the window closes itself
// after N presented frames. False, with a message, for a malformed count.
bool ConfigureHostWindow(int argumentCount, char** arguments);
// Posts a close request to the window (any thread).
void PostCloseRequest();

// The renderer object that hands frames to the render thread; installed while the thread runs.
// With a provider installed it is the provider's renderer.
IRenderer& GetRenderHandOff();

// What the headless device did so far.
struct HostDeviceStats {
    uint32_t framesHanded = 0;    // frames the main thread handed over
    uint32_t framesPresented = 0; // frames the render thread presented
    uint32_t messagesPumped = 0;  // window messages dispatched
    uint32_t keepAwakeInputs = 0; // zero-motion mouse inputs the pump sent
    bool mouseReady = false;      // the system mouse was made
    bool deviceReleased = false;
    bool windowDestroyed = false;
};
// With a provider installed, the provider's figures.
HostDeviceStats GetHostDeviceStats();

// The renderer's own render thread, installed by the renderer at program start: the game main
// starts its entry instead of RenderThreadMain, installs its renderer, and registers the main
// thread with it; until one is installed the stand-in above serves.
struct RenderThreadProvider {
    uint32_t (*entry)(void* argument) = nullptr;
    IRenderer* renderer = nullptr;
    void (*registerMainThread)() = nullptr;
    HostDeviceStats (*stats)() = nullptr;
};
void SetRenderThreadProvider(const RenderThreadProvider* provider);
const RenderThreadProvider* GetRenderThreadProvider();
// Back to the start (for tests).
void ResetRenderThreadState();
