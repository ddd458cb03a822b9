#pragma once
// Force feedback on up to two wheels (indexes 0 and 1, the controllers of slots 0 and 1): the
// game's force requests, in percent, become effects on the wheel's device. Each wheel has a force
// set of ten forces, one per kind, each holding one effect that is created on first use, changed
// in place when its parameters change and started when it is not playing. The wheel also owns the
// link to the vendor's profiler, through which the wheel's controller properties are applied.
#include "game/input/ControllerInput.h"
#include "game/input/WheelProfilerLink.h"
#include "host/InputDevices.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace LumatecEZWheelWrapper {

// Force ids.
constexpr int kForceSpring = 0;
constexpr int kForceConstant = 1;
constexpr int kForceDamper = 2;
constexpr int kForceSideCollision = 3;
constexpr int kForceFrontalCollision = 4;
constexpr int kForceDirtRoad = 5;
constexpr int kForceBumpyRoad = 6;
constexpr int kForceSlipperyRoad = 7;
constexpr int kForceSurface = 8;
constexpr int kForceSoftstop = 10;
constexpr int kForceQuerySuspended = 11; // IsPlaying: whether the wheel is suspended

constexpr int32_t kWheelOk = 0;
constexpr int32_t kWheelFail = int32_t(0x80004005u);
constexpr int32_t kWheelPointer = int32_t(0x80004003u);
constexpr int kWheelIndexes = 2;
constexpr int kMicrosoftJoystickType = 1;
constexpr int kGamePadType = 2;
constexpr int kModelNoPeriodic = 7; // the model that plays no road rumble (product 0xC291)

// Clamps v into low..high and maps it linearly onto outLow..outHigh (single precision, truncated).
int32_t Map(float v, float low, float high, float outLow, float outHigh);

// One kind of force and its effect. The cached parameters are the last ones applied.
class Force {
public:
    Force(int id, uint32_t effectType);
    virtual ~Force() = default;
    Force(const Force&) = delete;
    Force& operator=(const Force&) = delete;

    int Id() const { return mId; }
    bool Playing() const { return mPlaying; }
    bool HasEffect() const { return mEffect != nullptr; }
    host::IInputDevice* Device() const { return mDevice; }
    void SetDevice(host::IInputDevice* device) { mDevice = device; }
    // The parameters of the effect's kind, and those last applied.
    host::InputEffectParams& Params() { return mParams; }
    const host::InputEffectParams& Cached() const { return mCached; }

    int32_t Create();
    int32_t Change();
    int32_t Start();
    int32_t Stop();
    int32_t Unload();
    void Release();

    // The two virtual operations of a force; no force uses them.
    virtual int32_t Apply() { return kWheelFail; }
    virtual int32_t Update() { return kWheelFail; }

protected:
    host::IInputDevice* mDevice = nullptr;
    host::IInputEffect* mEffect = nullptr;
    bool mPlaying = false;
    int mId;
    host::InputEffectParams mParams;
    host::InputEffectParams mCached;
};

class LumaConstantForce : public Force {
public:
    LumaConstantForce();
};
class LumaBumpyRoadEffect : public Force {
public:
    LumaBumpyRoadEffect();
};
class LumaDirtRoadEffect : public Force {
public:
    LumaDirtRoadEffect();
};
class LumaSurfaceEffect : public Force {
public:
    LumaSurfaceEffect();
};
class LumaSpringForce : public Force {
public:
    LumaSpringForce();
};
class LumaDamperForce : public Force {
public:
    LumaDamperForce();
};
class LumaSlipperyRoadEffect : public Force {
public:
    LumaSlipperyRoadEffect();
};
class LumaSideCollisionEffect : public Force {
public:
    LumaSideCollisionEffect();
};
class LumaFrontalCollisionEffect : public Force {
public:
    LumaFrontalCollisionEffect();
};
class LumaSoftstopForce : public Force {
public:
    LumaSoftstopForce();
};

// The ten forces of a wheel, and a plain force answered for ids that no force has.
class ForceSet {
public:
    ForceSet();
    Force* Find(int id);
    void SetDevice(host::IInputDevice* device);
    void ReleaseAll();
    std::array<std::unique_ptr<Force>, 10>& Forces() { return mForces; }

private:
    std::array<std::unique_ptr<Force>, 10> mForces;
    Force mNone;
};

class Wheel {
public:
    explicit Wheel(ControllerInput* controllerInput);
    ~Wheel();
    Wheel(const Wheel&) = delete;
    Wheel& operator=(const Wheel&) = delete;

    void Update();

    int32_t PlaySpring(int w, int offset, int saturation, int coefficient);
    int32_t PlayConstant(int w, int magnitude);
    int32_t PlayDamper(int w, int coefficient);
    int32_t PlayFrontalCollision(int w, int magnitude);
    int32_t PlayDirtRoad(int w, int magnitude);
    int32_t PlaySurface(int w, int type, int magnitude, int period);
    int32_t Stop(int w, int id);
    int32_t StopSlipperyRoad(int w);
    bool IsPlaying(int w, int id);
    int32_t Resume(int w);
    int32_t SetProperties(int w, const ControllerProperties& properties);
    void GetProperties(int slot, ControllerProperties* out);
    int32_t SendIndicator(int slot, float current, float start, float end);

    bool IsConnected(int slot) const;
    bool IsOfType(int slot, int type) const;
    bool IsManufacturer(int slot, int kind) const;
    bool IsModel(int slot, int model) const;
    int32_t GetNonLinearValue(int slot, int32_t value) const;
    void GenerateNonLinearValues(int slot, int percent);

    ForceSet* Forces(int w) { return w >= 0 && w < kWheelIndexes ? mForces[w].get() : nullptr; }
    WheelProfilerLink* ProfilerLink() { return mLink.get(); }
    bool PropertiesPending(int w) const { return mPropertiesPending[w] != 0; }
    int64_t LastDeviceChange() const { return mLastDeviceChange.load(); }

    static intptr_t WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    LumaGameController* Controller(int slot) const;
    // The checks every play and re-apply makes: a force set, a controller with force feedback, not
    // suspended.
    bool CanPlay(int w) const;
    int32_t Finish(Force* f, int32_t result);
    int32_t Reapply(int w, int id);
    void RestartEffects();

    int mSuspended[kWheelIndexes] = {};
    int mRestoreDamper[kWheelIndexes] = {};
    int mRestoreSpring[kWheelIndexes] = {};
    int mPaused[kWheelIndexes][9] = {};
    int mPropertiesPending[kWheelIndexes] = {1, 1};
    std::unique_ptr<ForceSet> mForces[kWheelIndexes];
    ControllerInput* mInput = nullptr;
    std::unique_ptr<WheelProfilerLink> mLink;
    host::WindowProcedure mPrevious = nullptr;
    std::atomic<int64_t> mLastDeviceChange{-1};
    bool mRestartDone = false;
    // Frontal collisions close together add up (one series for both wheels).
    uint32_t mSeriesStart = 0;
    int mSeriesMagnitude = 0;
    bool mSeriesOpen = false;
};

} // namespace LumatecEZWheelWrapper
