#pragma once
// What events reach of the renderer's presentation services: the visual treatments (screen
// filters, flashes and overlays), the world's rain override, the scene detail level, the light-rig
// tables, running render effects and the scene spotlight. Each service is a global
// instance, null while it does not exist; a caller that finds none does nothing.
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

// One screen treatment (filters blended over the rendered view).
class cVisualTreatmentPC {
public:
    virtual ~cVisualTreatmentPC() = default;
    // Blends the cop-camera filter towards `target` (at once when `instant`).
    virtual void BlendCopFilter(float target, bool instant) = 0;
    // Blends the overlay filter towards `target`; `mode` as the treatment defines, `duration` in
    // seconds (0 for the treatment's own speed).
    virtual void BlendOverlay(float target, int mode, float duration) = 0;
    // Blends effect `effect` towards `target`.
    virtual void BlendEffect(int effect, float target, bool instant) = 0;
    // Starts a white flash; a length of 0 takes the treatment's default length.
    virtual void StartFlash(int length) = 0;
};

// The renderer's globals: the visual treatments by index (0 the first, 1 the second).
class cRenderGlobals : public Targets::GlobalInstance<cRenderGlobals> {
public:
    virtual ~cRenderGlobals() = default;
    virtual cVisualTreatmentPC* GetVisualTreatment(int index) = 0;
};

// The first (index 0) and second (index 1) visual treatment, or null.
inline cVisualTreatmentPC* GetVisualTreatment(int index)
{
    cRenderGlobals* globals = cRenderGlobals::Get();
    return globals != nullptr ? globals->GetVisualTreatment(index) : nullptr;
}

// The world renderer's scene settings.
class WorldRenderSettings : public Targets::GlobalInstance<WorldRenderSettings> {
public:
    virtual ~WorldRenderSettings() = default;
    // Marks the rain override active and stores its value.
    virtual void SetRainOverride(float value) = 0;
    // The scene detail level: 0 to 3, or -1 for the normal level.
    virtual void SetSceneDetail(int level) = 0;
    // Row `row` (0 to 3) of light-rig table `table` (0 to 2): an on flag and six values.
    virtual void SetLightRigRow(int table, int row, bool on, const float values[6]) = 0;
    // The scene spotlight's parameters.
    virtual void SetSceneSpotLight(float value, int32_t mode) = 0;
};

// Running render effects.
class RenderEffects : public Targets::GlobalInstance<RenderEffects> {
public:
    virtual ~RenderEffects() = default;
    // Stops the cars' smoke effects.
    virtual void KillCarSmoke() = 0;
    // Stops every running particle effect.
    virtual void StopAll() = 0;
};
