// The views' part of the program's frame.
#include "game/render/device/views/eViewFrame.h"

#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eShadowMapMesh.h"
#include "game/render/device/views/eShadowMapTarget.h"

#include <algorithm>
#include <cstdio>

namespace {

std::vector<int> gDrawList;
uint32_t gFramesUpdated = 0;
uint32_t gShadowPasses = 0;

struct ShadowPassRecord {
    CommandRecord head;
    int32_t cascades;
    uint8_t padding[12];
};

void ExecuteShadowPass(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const ShadowPassRecord*>(record);
    if (gRenderTargets[kShadowMapTargetId].surface == nullptr)
        return;
    eDrawShadowCascades(r->cascades);
    // The frame goes on in the main target.
    if (gRenderTargets[0].surface != nullptr)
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
    const VideoOptions record = display.Record();
    const int32_t width = record.At(kVoWidth), height = record.At(kVoHeight);
    s.displayAspect = width > 0 && height > 0 ? float(width) / float(height) : display.GetDesktopAspect();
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

std::string eDescribeViews()
{
    const eGamma* gamma = eGamma::Get();
    char text[400];
    std::snprintf(text, sizeof text,
                  "views: %u frame update(s), view mode %d, %zu view(s) drawn in the last frame, %d shadow "
                  "cascade(s) (%u shadow pass(es) recorded), %d shadow mesh(es), gamma %.2f (%u ramp(s) sent)",
                  gFramesUpdated, RenderViews::CurrentMode(), gDrawList.size(), ShadowCascades::CascadeCount(),
                  gShadowPasses, eGetShadowMeshList().Count(), gamma != nullptr ? double(gamma->Gamma()) : 0.0,
                  eGamma::RampsSent());
    return text;
}
