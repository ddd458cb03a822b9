#pragma once
// The renderer's side of the display configuration (PCDisplayConfig): the Direct3D object, the
// device object D3DEngine, the maximum video options, the adapter and the desktop aspect; the
// device bring-up on the render thread while the main thread waits, the reset after a lost device,
// the shutdown, the main thread's key messages, and the option setters' side effects.
//
// The option words that have an id live in the shell's options record (game/shell/PCDisplayConfig.h,
// which reads and writes them in the host settings store); the few words without an id are kept
// here. Record() gives both as one VideoOptions record in its 132-byte layout.
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eVideoOptions.h"
#include "host/d3d9/DisplaySettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PCDisplayConfig;

// Process-wide flags of the display (exchanged atomically).
enum eDeviceState : int32_t { kDeviceNone = 0, kDeviceRequested = 1, kDeviceReady = 2 };

// The front end's and the on-screen keyboard's part of the key messages; their owners install them
// (null: nothing happens, a character is only counted).
struct eKeyHooks {
    bool (*hasFrontEndManager)() = nullptr;
    void (*sendFrontEndCommand)(int command) = nullptr;
    void (*keyboardCharacter)(char16_t character) = nullptr;
    // 33 page up, 34 page down, 35 end, 36 home.
    void (*keyboardAction)(int virtualKey) = nullptr;
};

class eDisplayConfig final : public eRenderThreadHost {
public:
    explicit eDisplayConfig(PCDisplayConfig& options);
    ~eDisplayConfig() override;
    eDisplayConfig(const eDisplayConfig&) = delete;
    eDisplayConfig& operator=(const eDisplayConfig&) = delete;

    // ---- options ----
    int32_t GetOption(int id) const;
    // Stores the value (id 2 lowered to the card's maximum) and runs the id's side effect.
    void SetOption(int id, int32_t value);
    // The id-4 derivation, and the side effects of ids 25, 27, 26 and 4 (in that order) from a
    // record that replaced the options as a whole.
    void ApplyWorldDetail(int32_t level);
    void ApplyDetailOptions(const VideoOptions& options);
    VideoOptions Record() const;
    void StoreRecord(const VideoOptions& record);
    const VideoOptions* MaxOptions() const { return mMaxOptions.get(); }
    // Builds the maximum record from the card (once, at the first device creation).
    void BuildMaximumOptions();
    bool IsR32FSupported() const;
    bool IsMultiSampleSupported(uint32_t samples) const;
    bool GetMaxAntiAliasLevel(int* level) const;
    int SelectDisplayMode(uint32_t width, uint32_t height, uint32_t refresh);
    int FindDisplayMode(uint32_t width, uint32_t height) const;
    const DisplayMode* GetCurrentMode() const;
    float GetDesktopAspect() const { return mDesktopAspect; }
    float ReadDesktopAspect();
    bool IsWidescreen() const;
    bool UpdateLowDetailFlag();
    // Clears the first-run flag and writes the options to the settings store.
    void SaveOptions();

    // ---- device ----
    // Main thread: asks for the device and waits until it exists or the game quits. 0.
    int32_t RequestDevice();
    // Render thread: the device's creation and everything made with it. 0.
    int32_t InitDevice();
    // A main-thread call only marks the reset as pending (0); on the render thread it resets.
    int32_t ResetDevice() override;
    // Render thread, at a frame's end: a windowed game's back buffer follows its window. A client
    // size the window was given from outside (the player dragged its frame), unchanged since the
    // last frame's end, becomes the options' width and height (within the sizes a setting may hold)
    // and the reset is marked pending; true then. Nothing while a reset is pending already (its
    // options size the window), in full screen or while the window is minimised.
    bool FollowWindowSize();
    void Shutdown() override;

    // ---- the render thread's host ----
    // The display start-up: waits for the request, opens the window, makes the Direct3D object,
    // lists the modes, reads the card and creates the device.
    void Startup() override;
    int32_t TestCooperativeLevel() override;
    void PumpMessages() override;
    void ReadMouse() override;

    // ---- the main thread's frame ----
    // The render step: the key messages, then (while rendering is enabled) the frame, built and
    // handed to the render thread.
    void RenderFrame();
    // Drains the key-event queue in arrival order: key-downs to the shell's key handling,
    // characters (ANSI code page to UTF-16) to the front-end keyboard.
    void ProcessKeyEvents();
    void SetKeyHooks(const eKeyHooks& hooks) { mKeyHooks = hooks; }

    // ---- flags ----
    void SetRenderingEnabled(bool on) { mRenderingEnabled.exchange(on ? 1 : 0); }
    bool IsRenderingEnabled() const { return mRenderingEnabled.load() != 0; }
    // The main thread around a frame's building; the end wakes a reset waiting for it.
    void SetBuildingFrame(bool on);
    bool IsBuildingFrame() const { return mBuildingFrame.load() != 0; }
    int32_t DeviceState() const { return mDeviceState.load(); }
    bool HasSmokeBuffers() const { return mSmokeBuffers != 0; }
    bool OcclusionQueriesAvailable() const { return mOcclusionQueries != 0; }
    void SetTitle(const std::string& title) { mTitle = title; }

    // For tests and the program's start-up: a Direct3D object made by the caller (the display
    // start-up makes its own otherwise), the window and the windowed flag.
    void UseDirect3D(host::d3d9::IDirect3D9* d3d);
    // Reads the card's capabilities and identifier, lists its modes and the desktop aspect. With no
    // usable mode: the debug line "No compatible resolution/back buffer format found! Exiting.",
    // the quit event and the quit request; false.
    bool InitDisplayModes();
    // Appends the X8R8G8B8 modes of the 15 listed sizes that pass the device type check to `list`
    // and orders it largest first.
    void BuildDisplayModeList(std::vector<DisplayMode>& list);

    D3DEngine* Engine() { return mEngine.get(); }
    host::d3d9::IDirect3D9* Direct3D() { return mD3D; }
    host::d3d9::IDirect3DTexture9* WhiteTexture() { return mWhiteTexture; }
    int32_t LastCooperativeLevel() const { return mLastCooperativeLevel; }
    bool MouseReady() const { return mMouseReady; }
    // Resets run on the render thread so far.
    uint32_t ResetsDone() const { return mResetsDone.load(); }

    // The key flags of the key handler.
    bool controlPressed = false;
    bool qPressed = false;
    bool tPressed = false;
    bool keyFlagSwitch = false;
    uint32_t charactersTyped = 0;
    char16_t lastCharacter = 0;

    std::string mTitle;
    host::d3d9::IDirect3D9* mD3D = nullptr;
    std::unique_ptr<D3DEngine> mEngine;
    host::d3d9::HWND mWindow = nullptr;
    int32_t mWindowed = 0;
    int32_t mMultiGpuConfigured = 0;
    std::unique_ptr<VideoOptions> mMaxOptions;
    uint32_t mAdapter = 0;
    host::d3d9::D3DADAPTER_IDENTIFIER9 mAdapterIdentifier{};
    host::d3d9::STICKYKEYS mSavedStickyKeys{};
    host::d3d9::TOGGLEKEYS mSavedToggleKeys{};
    host::d3d9::FILTERKEYS mSavedFilterKeys{};
    float mDesktopAspect = 4.0f / 3.0f;
    uint8_t mOcclusionQueries = 0;
    std::atomic<int32_t> mResetPending{0};
    uint8_t mSmokeBuffers = 1;

private:
    // The window takes the size of the current options (the display mode's in full screen), and
    // that client size is the device's.
    void SizeWindowToOptions();
    void ReleaseDefaultPool();
    void CreateDeviceResources(bool reset);

    PCDisplayConfig& mShell;
    VideoOptions mUnnamedWords; // the record's words without an option id
    host::d3d9::IDirect3DTexture9* mWhiteTexture = nullptr;
    eKeyHooks mKeyHooks;
    int32_t mLastCooperativeLevel = 0;
    bool mOwnsD3D = false;
    bool mMouseReady = false;
    std::atomic<uint32_t> mResetsDone{0};
    // The window's client size the device was made or reset for, and the one the last frame's end saw.
    int32_t mDeviceClientWidth = 0, mDeviceClientHeight = 0;
    int32_t mSeenClientWidth = 0, mSeenClientHeight = 0;
    std::atomic<int32_t> mRenderingEnabled{0};
    std::atomic<int32_t> mBuildingFrame{0};
    std::atomic<int32_t> mDeviceState{kDeviceNone};
};

// The renderer's display configuration (made with the shell's configuration at first use).
eDisplayConfig& GetRenderDisplayConfig();

// What the frame recording stand-in and the hand-off did (the run's report).
struct eRenderRunStats {
    uint32_t framesHanded = 0;
    uint32_t framesPresented = 0;
    uint32_t framesLost = 0;
    uint32_t renderSteps = 0;        // RenderFrame calls
    uint32_t stepsWithoutDevice = 0; // ... before the device was ready (or after the quit)
    uint32_t stepsInactive = 0;      // ... while the application was in the background
    uint32_t stepsRenderingOff = 0;  // ... while rendering was off (a reset, the start)
};
eRenderRunStats eGetRenderRunStats();
void eResetRenderRunStats();
// The frame's first and last records: the scene begin with the clear, and the scene end with the
// present (and a reset the main thread asked for).
void eRecordFrameBegin();
void eRecordFrameEnd();
