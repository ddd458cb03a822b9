// The views' part of the program's frame.
#include "game/render/device/views/eViewFrame.h"

#include "game/camera/public/ICameras.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/frame/eFrameRecords.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eShadowMapMesh.h"
#include "game/render/device/views/eShadowMapTarget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

std::vector<int> gDrawList;
uint32_t gFramesUpdated = 0;
uint32_t gShadowPasses = 0;
// Draws the device was handed for the cars of the cascades (render thread), and the draw count
// when the cascade being drawn began.
std::atomic<uint32_t> gCascadeCarDraws{0};
uint32_t gCascadeDrawsAtBegin = 0;

struct ShadowPassRecord {
    CommandRecord head;
    int32_t cascades;
    uint8_t padding[12];
};

// Nothing stands between the sun and a texel of the shadow map until a caster is drawn into it:
// the cleared depth is the farthest.
constexpr uint32_t kShadowMapClearColour = 0xFFFFFFFFu;

void ExecuteShadowPass(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const ShadowPassRecord*>(record);
    eRenderTarget& target = gRenderTargets[kShadowMapTargetId];
    if (target.surface == nullptr || gD3DDevice == nullptr)
        return;
    // The whole target (every cascade's square) cleared, then the shadow meshes of each cascade.
    SetRenderTarget(&target, false, 0);
    gD3DDevice->Clear(0, nullptr, host::d3d9::D3DCLEAR_TARGET | host::d3d9::D3DCLEAR_ZBUFFER | host::d3d9::D3DCLEAR_STENCIL,
                      kShadowMapClearColour, 1.0f, 0);
    eDrawShadowCascades(r->cascades);
}

struct ShadowCascadeRecord {
    CommandRecord head;
    int32_t cascade;
    uint8_t padding[12];
};

// The cascade's target and viewport again, for the casters of the render sort drawn after it.
void ExecuteShadowCascadeBegin(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const ShadowCascadeRecord*>(record);
    if (gRenderTargets[kShadowMapTargetId].surface == nullptr)
        return;
    SetRenderTarget(&gRenderTargets[kShadowMapTargetId], false, 0);
    eBeginShadowCascade(r->cascade);
    gCascadeDrawsAtBegin = eGetDrawStats().drawn;
}

// After the cascade's car layer: the draws it handed the device.
void ExecuteShadowCascadeCars(CommandRecord*)
{
    if (gRenderTargets[kShadowMapTargetId].surface == nullptr)
        return;
    gCascadeCarDraws.fetch_add(eGetDrawStats().drawn - gCascadeDrawsAtBegin, std::memory_order_relaxed);
}

// The frame goes on in the main target.
void ExecuteShadowPassEnd(CommandRecord*)
{
    if (gRenderTargets[kShadowMapTargetId].surface != nullptr && gRenderTargets[0].surface != nullptr)
        SetRenderTarget(&gRenderTargets[0], false, 0);
}

} // namespace

void eUpdateRenderViewsForFrame()
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    eRenderViewSettings& s = eGetRenderViewSettings();
    s.smokeBuffers = display.HasSmokeBuffers();
    s.worldShadows = std::clamp(display.GetOption(14), 0, 3);
    s.roadReflections = display.GetOption(6);
    s.carEffects = display.GetOption(7);
    // The renderer keeps its simple-shadow switch in display option 18, otherwise unused and never
    // saved: with it on, the cascade and depth views give their draws only the world and
    // world-view-projection matrices.
    eMaterialSwitches& switches = eGetMaterialSwitches();
    switches.simpleShadowPath = display.GetOption(kSimpleShadowPathOption) != 0;
    // The frame's draws see the game clock (the ocean's animation frame runs on it) and whether an
    // in-game cinematic plays (every distance fade is then full, so no car fades out of a shot).
    switches.gameClock = GetWorldClockSeconds();
    switches.cinematicPlaying = Seam<ICameras>::Get().PlayingScene() != nullptr;
    const VideoOptions record = display.Record();
    const int32_t width = record.At(kVoWidth), height = record.At(kVoHeight);
    s.displayAspect = width > 0 && height > 0 ? float(width) / float(height) : display.GetDesktopAspect();
    // The cascades look the way the sunlight travels: away from the sun the sun state points at.
    const bVector4& toSun = GetSunInfo().direction;
    ShadowCascades::SetSunDirection(bVector3{-toSun.x, -toSun.y, -toSun.z});
    // The shadow-map views follow the world-shadow level.
    for (int n = 0; n < ShadowCascades::kCascades; ++n)
        eGetView(EVIEW_SHADOWMAP10 + n)->SetEnabled(n < s.worldShadows);
    static bool wired = false;
    if (!wired) {
        wired = true;
        RenderViews::WireStartup();
    }
    RenderViews::UpdateFrame();
    RenderViews::Snapshot();
    RenderViews::BuildDrawList(&gDrawList);
    ++gFramesUpdated;
}

const std::vector<int>& eFrameDrawList()
{
    return gDrawList;
}

bool eRecordShadowPass()
{
    const int cascades = ShadowCascades::CascadeCount();
    if (cascades <= 0)
        return false;
    ShadowPassRecord r{};
    r.cascades = cascades;
    if (!eAddFrameRecord(&r.head, ExecuteShadowPass, sizeof r))
        return false;
    ++gShadowPasses;
    return true;
}

bool eRecordShadowCascadeBegin(int cascade)
{
    ShadowCascadeRecord r{};
    r.cascade = cascade;
    return eAddFrameRecord(&r.head, ExecuteShadowCascadeBegin, sizeof r);
}

bool eRecordShadowCascadeCarsEnd()
{
    ShadowCascadeRecord r{};
    return eAddFrameRecord(&r.head, ExecuteShadowCascadeCars, sizeof r);
}

uint32_t eShadowCascadeCarDraws()
{
    return gCascadeCarDraws.load(std::memory_order_relaxed);
}

bool eRecordShadowPassEnd()
{
    ShadowCascadeRecord r{};
    return eAddFrameRecord(&r.head, ExecuteShadowPassEnd, sizeof r);
}

std::string eDescribeViews()
{
    const eGamma* gamma = eGamma::Get();
    char text[480];
    std::snprintf(text, sizeof text,
                  "views: %u frame update(s), view mode %d, %zu view(s) drawn in the last frame, %d shadow "
                  "cascade(s) (%u shadow pass(es) recorded, %u car draw(s) into them), %u depth-texture pass(es) "
                  "(%u draw(s) into them), %d shadow mesh(es), gamma %.2f (%u ramp(s) sent)",
                  gFramesUpdated, RenderViews::CurrentMode(), gDrawList.size(), ShadowCascades::CascadeCount(),
                  gShadowPasses, eShadowCascadeCarDraws(), eDepthTexturePassesRun(), eDepthTextureDraws(),
                  eGetShadowMeshList().Count(),
                  gamma != nullptr ? double(gamma->Gamma()) : 0.0,
                  eGamma::RampsSent());
    return text;
}
