#pragma once
// What the cinematic user channels drive outside the render camera: the visual treatment's lens
// flare, gradient filter and motion blur and the particle emitters (renderer), the sun override,
// car smoke switches and effect-override flag and the world-prop freeze (car render side), the
// front-end overlay packages, and the cut-scene service's event tags, freeze target and heading.
// Reached through Seam<ICEUserTargets>; the methods below are the do-nothing default used while
// those sides have not installed their answers: nothing is drawn differently, no package loads,
// no cut-scene service exists. The game installs its targets at start-up (GameCinematicUserTargets).
#include "game/camera/public/NISInterfaces.h"
#include "game/engine/Seam.h"

#include <cstdint>

// The four car-effect switches (three emitters and, third, the heat haze) and the smoke limit.
struct ICESmokeSettings {
    static constexpr int kHeatSwitch = 2;
    uint8_t switches[4] = {1, 1, 1, 1};
    float limit = 10.0f;
};

// The cut-scene's freeze state the freeze channel writes (the scene keeps it).
using ICEFreezeTarget = NISFreezeState;

class ICEUserTargets {
public:
    static constexpr const char* kSubsystem = "cinematic screen effects";
    virtual ~ICEUserTargets() = default;

    // ---- visual treatment and particles ----
    virtual void SetFlare(float blend, float scale) { (void)blend, (void)scale; }
    // Gradient filter of visual treatment 1: radius x, radius y, intensity, position x, position
    // y, start rgb, end rgb.
    virtual void SetGradientFilter(const float values[11]) { (void)values; }
    virtual void MotionBlurDefaults() {}
    // Override values: scale world, car, rotating, near, far.
    virtual void SetMotionBlurOverride(const float values[5]) { (void)values; }
    virtual void SetMotionBlurType(int type) { (void)type; }
    virtual void SetMotionBlurVelocity(float x, float y, float z) { (void)x, (void)y, (void)z; }
    virtual void KillSmokeEmitters() {}

    // ---- car render side ----
    virtual void SetSunOverride(bool on, float latitude, float sunLongitude, float flareLongitude)
    {
        (void)on, (void)latitude, (void)sunLongitude, (void)flareLongitude;
    }
    virtual ICESmokeSettings GetSmokeSettings() { return ICESmokeSettings{}; }
    virtual void SetSmokeSettings(const ICESmokeSettings& settings) { (void)settings; }
    virtual void ClearEffectOverride() {}
    virtual void FreezeWorldProps(bool frozen) { (void)frozen; }

    // ---- front-end packages ----
    virtual void PushPackage(const char* name, int flags) { (void)name, (void)flags; }
    virtual bool IsPackageLoaded(const char* name) { (void)name; return false; }
    virtual void PopPackage(const char* name) { (void)name; }

    // ---- the cut-scene service ----
    virtual bool HasSceneService() { return false; }
    virtual void HandleEventTag(int32_t tag) { (void)tag; }
    virtual ICEFreezeTarget* GetFreezeTarget() { return nullptr; }
    // The scene's heading as a 16-bit angle (0 without the service).
    virtual uint16_t GetSceneHeading() { return 0; }
};

// The game's targets, installed at start-up (ICEUserTargetsGame.cpp): what a playing take's
// lens-flare, gradient, motion-blur and freeze channels write reaches the renderer and the props.
ICEUserTargets& GameCinematicUserTargets();
