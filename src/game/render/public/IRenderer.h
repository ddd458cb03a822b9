#pragma once
// What the rest of the game asks of the Direct3D renderer: the per-frame rendering and the render
// thread, deferred releases, the shader and effect libraries, the render globals and their visual
// treatments (screen filters, flashes and overlays), and the renderer's part of the game flow.
// Reached through Seam<IRenderer>; the methods below are the do-nothing default used while no
// renderer is installed (option values answer 0, nothing is pending).
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

struct bMatrix4;
struct bVector3;
struct bVector4;

// A particle effect of the renderer, made from an emitter definition; it may die on its own, which
// its destroy callback reports.
class IParticleEffect {
public:
    virtual ~IParticleEffect() = default;
    using DestroyCallback = void (*)(void* user);
    virtual void SetDestroyCallback(DestroyCallback callback, void* user) = 0;
    virtual bool IsEmitting() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The effect's placement; without a streak the previous placement is forgotten.
    virtual void Place(const bMatrix4& matrix, bool streak) = 0;
    virtual void SetVelocity(const bVector3& velocity) = 0;
    virtual void SetIntensity(float intensity) = 0;
    virtual void Advance(float dt) = 0;
    // One-shots: the sender's 16-byte value, and every emitter on.
    virtual void SetUserValue(const bVector4& value) = 0;
    virtual void EnableAllEmitters() = 0;
    // The holder lets go (a one-shot lives on until it ends by itself).
    virtual void Release() = 0;
};

class IRenderer {
public:
    static constexpr const char* kSubsystem = "renderer";
    virtual ~IRenderer() = default;

    // A particle effect from the emitter definition named by `emitterKey` with the kind flags
    // (0x800000 continuous, 0x400000 one-shot); null when there is none.
    virtual IParticleEffect* CreateParticleEffect(uint32_t emitterKey, uint32_t flags)
    {
        (void)emitterKey, (void)flags;
        return nullptr;
    }

    // What the renderer did in the run, one line for the run's report ("" when nothing).
    virtual std::string DescribeRun() { return std::string(); }
    // The run's last frame has gone: the renderer takes the figures DescribeRun gives once the
    // render thread has finished the pass in flight, before it is told to quit (the pass it runs
    // on the quit comes or not by how the two threads meet, so it stays out of the figures).
    virtual void TakeRunFigures() {}

    // ---- per frame and the render thread ----
    // D3DEngine::ServiceDeferredReleases: releases the resources whose release was deferred.
    virtual void ServiceDeferredReleases() {}
    // RenderFrame: counts the frame, builds it and hands it to the render thread.
    virtual void RenderFrame() {}
    // RenderWorld::Update.
    virtual void UpdateRenderWorld(float dt) { (void)dt; }
    // eWaitForRenderThread.
    virtual void WaitForRenderThread(int32_t mode) { (void)mode; }
    // True while the render thread still has commands to run.
    virtual bool HasPendingRenderCommands() { return false; }
    // Lets the renderer begin its next command buffer.
    virtual void BeginNextCommandBuffer() {}

    // ---- the front end ----
    // SetShowroomRenderMode: the look the front end's car is drawn in, 1 the customisation look
    // the paint, vinyl and parts screens show it in, 0 the normal look.
    virtual void SetShowroomRenderMode(int32_t mode) { (void)mode; }

    // ---- start-up ----
    // The render globals made, the renderer list reserved, the renderer scales reset, the render
    // engine started (the start-up sequence's steps, in that order).
    virtual void CreateRenderGlobals() {}
    virtual void ReserveRendererList() {}
    virtual void ResetRendererScales() {}
    virtual void StartRenderEngine() {}
    // The shader library: prepared before the effect libraries load; the display's shader
    // capability (3 or 2; 0 without a display); one library file loaded from a path.
    virtual void PrepareShaderLibrary() {}
    virtual int32_t GetShaderCapability() { return 0; }
    virtual bool LoadEffectLibrary(const char* path) { (void)path; return false; }
    // The 24 render words that ResetRenderSlots clears; null when the renderer keeps none.
    virtual uint32_t* GetRenderSlots() { return nullptr; }
    // Constructs the render-globals object in `storage` (224 bytes).
    virtual void ConstructRenderGlobals(void* storage) { (void)storage; }
    // The renderer's set-up that needs the global bundles.
    virtual void PostGlobalChunkInit() {}
    // Looks a shader pass up and keeps it in the render globals.
    virtual void StoreLetterBoxPass(const char* shader, const char* pass) { (void)shader, (void)pass; }

    // ---- the game flow ----
    virtual void GameplayLoaded() {}
    virtual void EnterRace() {}
    virtual void RaceEnded() {}
    virtual void ReleaseRaceRenderObjects() {}
    virtual void ReleaseRegionData() {}
    virtual void FreeRenderStore() {}
    virtual void ClearRenderFlag() {}
    // The renderer option that decides whether prop group 0x80000 stays enabled.
    virtual int32_t PropDetailOption() { return 0; }

    // ---- visual treatments (1 the first, player one's view; 2 the second) ----
    // Resets the first visual treatment and, for a mode of 0 or above, sets its mode.
    virtual void ResetVisualTreatment(int32_t mode) { (void)mode; }
    // Blends the cop-camera filter towards `target` (at once when `instant`).
    virtual void BlendCopFilter(int treatment, float target, bool instant)
    {
        (void)treatment, (void)target, (void)instant;
    }
    // Blends the overlay filter towards `target`; `mode` as the treatment defines, `duration` in
    // seconds (0 for the treatment's own speed).
    virtual void BlendOverlay(int treatment, float target, int mode, float duration)
    {
        (void)treatment, (void)target, (void)mode, (void)duration;
    }
    // Blends effect `effect` towards `target`.
    virtual void BlendEffect(int treatment, int effect, float target, bool instant)
    {
        (void)treatment, (void)effect, (void)target, (void)instant;
    }
    // Starts a white flash `seconds` long; 0 takes the treatment's default length.
    virtual void StartFlash(int treatment, float seconds) { (void)treatment, (void)seconds; }
    // A value of the render environment settings.
    virtual void SetEnvironmentSetting(int index, float value) { (void)index, (void)value; }
    // The crash treatment switch: on records the current frame time as its start, off clears it.
    virtual void EnableCrashTreatment(int treatment, bool on) { (void)treatment, (void)on; }
    // Whether the player is evading a pursuit (its cool-down), handed to the first treatment every
    // gameplay tick; and what it was last told (false when nothing keeps it).
    virtual void SetVisualTreatmentEvading(bool evading) { (void)evading; }
    virtual bool IsVisualTreatmentEvading() { return false; }
};
