#pragma once
// The link to the wheel vendor's gaming software: its profiler runs a hidden router window
// ("Lumatec Wingman Internal Message Router") that owns ten controller properties per wheel
// product (force enable, gains, rotation range, ...). The link asks the router for a product's
// block (WM_COPYDATA 1202, answered with a 1202 to the game window) and pushes the game's desired
// block (1203) whenever the router's differs in the compared properties. At construction it starts
// the profiler in the background when the software (version 5.3 or later) is installed and its
// router is not running.
//
// The game window is subclassed; its hook runs on the thread that pumps the window and shares the
// received blocks, the pending requests and the flags with the main thread under a mutex.
#include "host/Window.h"

#include <array>
#include <cstdint>

namespace LumatecEZWheelWrapper {

constexpr int kProfilerPropertyCount = 10;
using ControllerProperties = std::array<int32_t, kProfilerPropertyCount>;

constexpr int32_t kProfilerOk = 0;
constexpr int32_t kProfilerAccessDenied = int32_t(0x80070005u);
constexpr int32_t kProfilerNotImplemented = int32_t(0x80004001u);
constexpr int32_t kProfilerFail = int32_t(0x80004005u);
constexpr int32_t kProfilerInvalidArgument = int32_t(0x80070057u);

constexpr uintptr_t kProfilerRequestProperties = 1202;
constexpr uintptr_t kProfilerApplyProperties = 1203;
constexpr uint32_t kProfilerRequestSize = 52;
constexpr uint32_t kProfilerApplySize = 56;
constexpr const char* kProfilerRouterClass = "Lumatec Wingman Internal Message Router";
constexpr const char* kProfilerRegistryPath = "Software\\Lumatec\\Gaming Software";
constexpr const char* kProfilerRegistryValue = "Profiler";

struct ProfilerVersion {
    uint16_t major = 0, minor = 0, build = 0;
    bool AtLeast(uint16_t wantMajor, uint16_t wantMinor) const
    {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
};

class WheelProfilerLink {
public:
    explicit WheelProfilerLink(host::Window* gameWindow);
    ~WheelProfilerLink();
    WheelProfilerLink(const WheelProfilerLink&) = delete;
    WheelProfilerLink& operator=(const WheelProfilerLink&) = delete;

    // 0; kProfilerAccessDenied while the product's last request is unanswered; kProfilerNotImplemented
    // below version 5.3; kProfilerFail without a router window.
    int32_t RequestProperties(uint32_t product);
    // Every frame per connected wheel.
    void UpdateForProduct(uint32_t product);
    // The game's desired block: kProfilerInvalidArgument for a value out of its range,
    // kProfilerFail below version 5.3, else 0.
    int32_t SetProperties(uint32_t product, const ControllerProperties& properties);
    // The router's block for the product when one was received, else the defaults.
    void GetProperties(uint32_t product, ControllerProperties* out) const;

    // The "Profiler" path from the registry and its file version; kProfilerFail (version 0.0.0)
    // when either cannot be read.
    static int32_t ReadProfilerVersion(ProfilerVersion* out);
    // Major, minor, build and revision of a program file; false when it has none.
    static bool GetFileVersion(const char* path, uint16_t out[4]);
    // Starts the profiler with "/noui": 0, or kProfilerFail.
    static int32_t LaunchProfiler();

    static ControllerProperties Defaults(const ProfilerVersion& version);
    const ControllerProperties& Desired() const { return mDesired; }
    const ProfilerVersion& Version() const { return mVersion; }
    bool Launched() const { return mLaunched; }

    // The subclassing procedure of the game window (public for tests).
    static intptr_t WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    bool SendBlock(host::Window* router, uintptr_t kind, uint32_t product, const ControllerProperties& block);

    host::Window* mGameWindow;
    host::Window* mRouter = nullptr;
    ControllerProperties mBase{};
    ControllerProperties mDesired{};
    ProfilerVersion mVersion;
    bool mLaunched = false;
    host::WindowProcedure mPrevious = nullptr;
};

} // namespace LumatecEZWheelWrapper
