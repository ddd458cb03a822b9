// The renderer as the rest of the game reaches it (IRenderer): the device start, the frame handed
// to the render thread, the waits on the render thread and its deferred work. Installed in the
// shell at program start, with the render thread's entry, so that the game main starts the real
// render thread.
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/public/IRenderer.h"
#include "game/render/device/cRenderGlobals.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderPools.h"
#include "game/render/device/eRenderResources.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/effects/eEffectsFrame.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/frame/eRenderStartup.h"
#include "game/render/device/grade/eGradeFrame.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/materials/eMaterialStartup.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleEffectFrame.h"
#include "game/render/device/particles/RendererParticleEffect.h"
#include "game/render/device/sprites/SpriteHooks.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/device/states/eRenderStates.h"
#include "game/render/device/views/eViewFrame.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldServices.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/shell/GameWindow.h"
#include "game/shell/MouseState.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/RenderThread.h"
#include "host/d3d9/NullDevice.h"

#include <cstdio>
#include <string>

namespace {

void EnableRendering()
{
    GetRenderDisplayConfig().SetRenderingEnabled(true);
}

class eRenderer final : public IRenderer {
public:
    void StartRenderEngine() override
    {
        // The render-asset pools, before the first bundle or pack is queued.
        eSetRenderPoolCreators(eRendererPoolCreators());
        eCreateRenderPools();
        // The views' wiring, once: each player view gets its rain object, which the cars' rain
        // flag and the swaying scenery ask about.
        ViewPlat::WirePlayerViewRain();
        eDisplayConfig& display = GetRenderDisplayConfig();
        display.RequestDevice();
        if (display.DeviceState() != kDeviceReady)
            return;
        // The first hand-off: it gives the resource queue its storage; the render side then turns
        // rendering on.
        eSetRenderEngineReady(1);
        eCallOnRenderThread(&EnableRendering);
        eSyncRenderThread();
        // The materials' environment, schemas and paint records (the attribute database is in).
        eStartMaterialServices();
        // The colour cubes, their textures and the lens-flare designs.
        eStartGrade();
    }
    // The paint records are recomputed and the colour cubes loaded once the global render chunks
    // are in.
    void PostGlobalChunkInit() override
    {
        eRefreshMaterialData();
        eFinishRenderStartup();
    }
    void RenderFrame() override { GetRenderDisplayConfig().RenderFrame(); }
    void UpdateRenderWorld(float dt) override { eUpdateRenderWorld(dt); }
    void WaitForRenderThread(int32_t /*mode*/) override { eWaitForRenderThread(); }
    void SetShowroomRenderMode(int32_t mode) override { eSetShowroomRenderMode(mode); }
    // Once the render thread has ended nothing will run: nothing is pending any more.
    bool HasPendingRenderCommands() override
    {
        return !eDeferredWorkDone() && !IsShellEventSignalled(kShellEventRenderFinished);
    }
    void BeginNextCommandBuffer() override { eKickDeferredCommands(); }
    // The state and effect managers, then the hub with the renderer's long-lived services.
    void CreateRenderGlobals() override
    {
        eCreateRenderStateObjects();
        eCreateRenderGlobals();
    }
    // The particle system's smoke-ball meshes come from the region's solids: built once its
    // gameplay has loaded, released with its data.
    // The world's effects (one-shot and continuous) play through the particle manager's effects.
    IParticleEffect* CreateParticleEffect(uint32_t emitterKey, uint32_t flags) override
    {
        return eCreateRendererParticleEffect(emitterKey, flags);
    }
    void GameplayLoaded() override { AcidEffectManager::Get().CreateInstancedMeshes(); }
    void ReleaseRegionData() override { AcidEffectManager::Get().ReleaseInstancedMeshes(); }
    void PrepareShaderLibrary() override { ePrepareRenderStates(); }
    int32_t GetShaderCapability() override { return eRenderShaderCapability(); }
    bool LoadEffectLibrary(const char* path) override { return eLoadEffectLibraryFile(path); }
    // The letterbox bars' pass of the simple-draw effect (the only pass the start-up asks for), with
    // the simple draw's and the screen effect's schemas and effects: on the render thread, which
    // draws with them.
    void StoreLetterBoxPass(const char* /*shader*/, const char* /*pass*/) override
    {
        eCallOnRenderThread(&eInitEffectsOnRenderThread);
    }
    void SetVisualTreatmentEvading(bool evading) override { GetVisualTreatmentState(1).evading = evading; }
    void StartFlash(int treatment, float seconds) override { GetVisualTreatmentState(treatment).StartFlash(seconds); }
    bool IsVisualTreatmentEvading() override { return GetVisualTreatmentState(1).evading; }
    std::string DescribeRun() override;
    void TakeRunFigures() override
    {
        eWaitForRenderThread();
        mPassesAtEnd = eGetHandOffStats().passes;
        mStandInsAtEnd = StandInCalls();
        mTaken = true;
    }

private:
    static uint32_t StandInCalls()
    {
        uint32_t calls = 0;
        for (size_t i = 0; i < size_t(eRenderHook::Count); ++i)
            calls += eStandInCount(eRenderHook(i));
        return calls;
    }
    // The render thread's passes and the stand-ins' calls as the run's last frame left them.
    bool mTaken = false;
    uint32_t mPassesAtEnd = 0, mStandInsAtEnd = 0;
};

std::string eRenderer::DescribeRun()
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    eHandOffStats h = eGetHandOffStats();
    const eDeferredStats d = eGetDeferredStats();
    const eRenderRunStats r = eGetRenderRunStats();
    const D3DEngine* engine = display.Engine();
    uint32_t standIns = StandInCalls();
    if (mTaken)
        h.passes = mPassesAtEnd, standIns = mStandInsAtEnd;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "render thread: %u render step(s) (%u before the device, %u in the background, %u with "
                  "rendering off), %u pass(es) (%u discarded for a lost device), %u frame kick(s), %u forced "
                  "mid-frame hand-off(s), %u lost present(s); %u deferred command(s) queued, %u run; device \"%.120s\" "
                  "(shader level %d, %u mode(s), %u reset(s)); %u call(s) recorded by the stand-ins of other "
                  "render objects",
                  r.renderSteps, r.stepsWithoutDevice, r.stepsInactive, r.stepsRenderingOff, h.passes, h.discardedPasses, h.framesKicked, h.forcedHandOffs, r.framesLost, d.queued, d.executed,
                  display.mAdapterIdentifier.Description[0] != 0 ? display.mAdapterIdentifier.Description : "none",
                  engine->mShaderLevel, uint32_t(engine->mModes.size()), display.ResetsDone(), standIns);
    // What the device layer made, and whether the headless device found any call at fault.
    return std::string(text) + "; " + eDescribeRenderResources() + "; " + eDescribeFrameProgram() + "; " + eDescribeDrawPath() + "; " + eDescribeRenderStates() + "; " + eDescribeViews() + "; " + eDescribeEffects() + "; " + eDescribeGrade() + "; " + eDescribeSprites() + "; " + eDescribeSpriteLists() + "; " + eDescribeParticles() + "; " +
           std::to_string(host::d3d9::NullValidationErrors()) + " device call(s) at fault";
}

eRenderer gRenderer;

void RegisterMainThread()
{
    eRegisterMainThread();
}

HostDeviceStats RendererStats()
{
    const eRenderRunStats run = eGetRenderRunStats();
    eDisplayConfig& display = GetRenderDisplayConfig();
    HostDeviceStats s;
    s.framesHanded = run.framesHanded;
    s.framesPresented = run.framesPresented;
    s.messagesPumped = WindowMessagesDispatched();
    s.keepAwakeInputs = GetGameWindow().MouseInputsSent();
    s.mouseReady = display.MouseReady();
    s.deviceReleased = display.DeviceState() == kDeviceNone && gD3DDevice == nullptr;
    s.windowDestroyed = !GetGameWindow().IsCreated() && s.deviceReleased;
    return s;
}

namespace {

// The program's render thread hosts the display; at its end, once the display has shut down and
// the device is gone, the state and effect managers go too.
class ProgramRenderHost final : public eRenderThreadHost {
public:
    explicit ProgramRenderHost(eDisplayConfig& display) : mDisplay(display) {}
    void Startup() override { mDisplay.Startup(); }
    int32_t TestCooperativeLevel() override { return mDisplay.TestCooperativeLevel(); }
    int32_t ResetDevice() override { return mDisplay.ResetDevice(); }
    void PumpMessages() override { mDisplay.PumpMessages(); }
    void ReadMouse() override { mDisplay.ReadMouse(); }
    void Shutdown() override
    {
        mDisplay.Shutdown();
        eDestroyRenderStateObjects();
    }

private:
    eDisplayConfig& mDisplay;
};

} // namespace

uint32_t RenderThreadEntry(void* argument)
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    static ProgramRenderHost host(display);
    eSetRenderThreadHost(&host);
    eSetOcclusionQueriesQuery([] { return GetRenderDisplayConfig().OcclusionQueriesAvailable(); });
    eSetMoviePlayingQuery([] { return Seam<IFrontEnd>::Get().IsFullScreenMoviePlaying(); });
    eSetRenderHook(eRenderHook::RestoreStateManager, &eRestoreRenderStatesAfterReset);
    eInstallSpriteHooks();
    eInstallSpriteListHooks();
    // A frame discarded for a lost device leaves no items in the sort.
    eSetRenderHook(eRenderHook::DiscardSortBuckets, [] { eGetRenderSort().ClearBuckets(); });
    eSetRenderHook(eRenderHook::FlushBufferUploads, [] {
        if (eD3DBufferManager* manager = eGetBufferManager())
            manager->FlushUploads();
    });
    return eRenderThreadProc(argument);
}

const RenderThreadProvider kProvider{&RenderThreadEntry, &gRenderer, &RegisterMainThread, &RendererStats};

// Installed before the game main runs.
struct eRendererRegistration {
    eRendererRegistration()
    {
        SetRenderThreadProvider(&kProvider);
        eInstallEffects();
        eInstallParticles();
        eInstallSolidPackHooks();
        eInstallTexturePackHooks();
        PCDisplayConfig::SetOptionSetter([](int id, int32_t value) { GetRenderDisplayConfig().SetOption(id, value); });
    }
} gRegistration;

} // namespace
