#pragma once
// The zone-driven visual look: which colour-grading look applies where the camera is. The camera's
// zone (of the zone visual-style map) names the look; "default" outside every zone. A jump of the
// camera (more than 10 units since the last call) or a forced update applies the zone's look at
// once; otherwise a change of zone starts a blend toward the new look that advances only while the
// first player's car moves: at its speed / 30 m/s of the full rate, the full rate from 30 m/s up.
#include "game/core/math/bVector.h"

#include <cstdint>

// What the look manager reads of the game and whom it tells; null entries: no camera, no zone, a
// standing car, game time 0, nothing applied.
struct VisualLookHooks {
    bool (*cameraPosition)(bVector3* out) = nullptr;
    // The zone's look name at (x, y) and its blend duration in seconds; null outside every zone.
    const char* (*zoneAt)(float x, float y, float* blendDuration) = nullptr;
    // The first player vehicle's speed in metres per second; false without one.
    bool (*playerSpeed)(float* metresPerSecond) = nullptr;
    float (*gameTime)() = nullptr;
    void (*applyLook)(uint32_t fromLook, uint32_t toLook, float blend) = nullptr;
};

// The attribute class of the zone looks.
constexpr uint32_t kVisualLookZoneClassKey = 0x8C86AD90u;

// The zone source of the program's look: the look name of the zone at (x, y) and its blend
// duration, null outside every zone (the gameplay map of visual-style zones fills it; unset, every
// place is outside).
using VisualLookZoneFn = const char* (*)(float x, float y, float* blendDuration);
void SetVisualLookZoneSource(VisualLookZoneFn zoneAt);
VisualLookZoneFn GetVisualLookZoneSource();
// Hands a look blend to the renderer's treatments: the "from" look as their base look, the "to"
// look as their second look, and the blend between them.
void ApplyVisualLookToTreatments(uint32_t fromLook, uint32_t toLook, float blend);

class VisualLookManager {
public:
    static uint32_t KeyOf(const char* lookName);

    void SetHooks(const VisualLookHooks& hooks) { mHooks = hooks; }
    void Init();
    void Update(bool force);

    uint32_t CurrentLook() const { return mCurrent; }
    uint32_t TargetLook() const { return mTarget; }
    float BlendPosition() const { return mPosition; }
    bool BlendRunning() const { return mRunning; }
    bool Active() const { return mActive; }
    // How many times the look changed: blends started and jumps to another look.
    uint32_t Changes() const { return mChanges; }

private:
    uint32_t LookHere(const bVector3& camera, float* duration) const;
    void Apply(float blend);

    VisualLookHooks mHooks;
    uint32_t mCurrent = 0, mTarget = 0, mBlendFrom = 0;
    float mPosition = 1.0f, mDuration = 1.0f, mLastTime = 0.0f;
    uint32_t mChanges = 0;
    bool mRunning = false, mActive = false, mHavePosition = false;
    bVector3 mLastCamera{};
};
