#pragma once
// The UI-runtime host: the game's side of the movie runtime. Made once, it hands the runtime the
// game interface (assertions reported while play goes on, debug output, a 640 x 480 stage, the
// memory framework's allocators of kinds 0 and 2), starts the runtime's core (whose callback table
// the auxiliary runtime fills), gives it the factories of movie packages (archives read through
// the file system), textures and geometry (the renderer's immediate drawing) and strings (the font
// manager), and drives one animation target: the root movie at "_level0", into which screens and
// overlays load on their levels.
//
// Update runs on the main loop: it feeds the input, advances the runtime by the game clock's
// frame time and runs the curtain, the sound triggers and the preload callbacks. Render runs on
// the render thread; the two never run at the same time (one lock).
#include <cstdint>

namespace Qv::moxaux::runtime {
class IAnimationTarget;
}

// Completion of a movie preload; the context is the caller's.
using FEPreloadCallback = void (*)(void* context);

class MoxManager {
public:
    static constexpr float kStageWidth = 640.0f;
    static constexpr float kStageHeight = 480.0f;
    // The root movie's package name and the folder of every movie package.
    static constexpr const char* kRootMovie = "ROOT";
    static constexpr const char* kMovieFolder = "FRONTEND\\UI\\";

    // Makes the host once; later calls return it. Null when the runtime cannot start. The root
    // movie is the package of that name (tests name a missing one).
    static MoxManager* Create(const char* rootMovie = kRootMovie);
    static MoxManager* Get();
    // Drops the host; the runtime stays for a host made again (tests).
    static void Destroy();
    // Drops the host and stops the runtime: its movies, its target and its core go (the end of
    // the program, once the render thread no longer draws the UI). A later Create starts a new one.
    static void Shutdown();
    // True from the first Create until Shutdown: the runtime's core and target exist.
    static bool RuntimeRunning();

    // Per frame, on the main loop.
    void Update();
    // Per frame, on the render thread.
    void Render();
    // True once the root movie is in (or its load failed: the front end then runs without it).
    bool IsReady() const { return mReady; }
    // True when the root movie is in.
    bool HasRootMovie() const;
    // UI frames updated so far.
    uint32_t FrameCount() const { return mFrames; }
    // Number of assertion reports the runtime made since this host was made (play goes on).
    uint32_t AssertionCount() const;

    // The root movie's target (null before Create).
    Qv::moxaux::runtime::IAnimationTarget* GetTarget() const { return mpTarget; }

    // Loads a movie package into a level path ("_level602"); the movie comes in at a later update.
    void LoadMovieInto(const char* movie, const char* targetPath);
    void UnloadMovieFrom(const char* targetPath);
    // Calls the script function `name` of the object at `objectPath` with `count` texts; the
    // result's text (cut to `size`) goes to `result` when given. False when the call was refused
    // or the result is undefined.
    bool CallFunction(const char* objectPath, const char* name, char* result, uint32_t size, int32_t count,
                      const char* const* texts);
    // The frame count of the movie on a level (0 when the level holds none).
    int32_t LevelFrameCount(int32_t level);
    // A script variable's text ("" when undefined); false when undefined.
    bool GetVariable(const char* path, char* out, uint32_t size);

    // Preloads a movie package (name, callback, stage): the callback runs at the update after the
    // package is in (also when it is missing: the load then failed and the host says so).
    void PreloadMovie(const char* name, FEPreloadCallback callback, void* context, int32_t stage = 0);
    // True when the named package was preloaded successfully.
    bool IsPreloaded(const char* name) const;

    // Called after a successful device reset while the movie layer exists: the host's textures
    // are made again at their next draw.
    void OnDeviceReset();
    uint32_t DeviceResetCount() const { return mDeviceResets; }

    // The elapsed time of the last UI frame in seconds.
    float FrameTime() const { return mFrameTime; }

    // The fixed frame time tests and the fixed-frame run use (0: the game clock's frame time).
    void SetFixedFrameTime(float seconds) { mFixedFrameTime = seconds; }

    struct Impl;

private:
    MoxManager() = default;
    ~MoxManager();
    // Keeps a counted handle of a movie's file until the host stops (caller holds the lock).
    void Hold(const char* movie);
    // Names every package whose movie the runtime refused since the last update (caller holds
    // the lock).
    void CheckMoviesTaken();

    Impl* mpImpl = nullptr;
    Qv::moxaux::runtime::IAnimationTarget* mpTarget = nullptr;
    bool mReady = false;
    char mRoot[64] = {};
    uint32_t mFrames = 0;
    uint32_t mDeviceResets = 0;
    uint32_t mAssertBase = 0;
    float mFrameTime = 0.0f;
    float mFixedFrameTime = 0.0f;
    uint32_t mRenderWaitsGivenUp = 0;
};

// Seconds per UI frame (0 before the host's first update).
float FEGetUIFrameTime();
// The global front-end mode value (photo mode sets 1 while it exists) and the second view mode
// (render view 2 in photo mode).
int32_t FEGetFrontEndModeValue();
void FESetFrontEndModeValue(int32_t value);
int32_t FEGetSecondViewMode();
void FESetSecondViewMode(int32_t mode);

// The movie-layer reset notification: the device layer calls it after a successful reset.
void FENotifyMovieLayerReset();

// Installs (or removes) the screens' movie calls over this host (done by Create and Destroy).
void FEInstallHostScreenMovie(bool on);

// PreloadMovie as the boot stages call it.
void PreloadMovie(const char* name, FEPreloadCallback callback, void* context, int32_t stage);
