#include "game/render/device/effects/eEffectsFrame.h"

#include "game/core/util/CommandQueue.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/frame/eFrameRecords.h"
#include "game/render/device/lighting/eLightPacks.h"
#include "game/render/device/lighting/eObjectLighting.h"

#include <atomic>
#include <cstdio>

namespace {

// The world lights' blink timers advance by the frame's share of a 60 Hz step.
constexpr float kFrameTime = 1.0f / 60.0f;

struct LayersRecord {
    CommandRecord head;
    uint8_t padding[16];
};

std::atomic<uint32_t> gFramesDrawn{0};

void ExecuteLayers(CommandRecord*)
{
    SimpleDeferredRenderer& r = eGetSimpleDeferredRenderer();
    if (eGetLetterbox().technique < 0 && gLetterboxAmount > 0.0f)
        eInitLetterbox();
    for (int layer = 0; layer < SimpleDeferredRenderer::kLayers; ++layer)
        if (!eDeferredLayerDrawnInPlace(layer))
            r.DrawLayer(nullptr, layer);
    DrawLetterbox(eGetLetterbox());
    gFramesDrawn.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void eInstallEffects()
{
    eInstallScreenEffects();
    eRegisterLightPackLoaders();
    InitWorldLights();
}

void eInitEffectsOnRenderThread()
{
    eInitLetterbox();
    eGetSimpleDraw().Init();
    eGetScreenEffect().Init();
}

void eReleaseEffectsDeviceObjects()
{
    eGetScreenEffect().ReleaseTargets();
}

void eBeginEffectsFrame()
{
    eGetSimpleDeferredRenderer().BeginFrame();
    UpdateWorldLights(kFrameTime);
}

void eRecordEffectsLayers()
{
    LayersRecord r{};
    eAddFrameRecord(&r.head, ExecuteLayers, sizeof r);
}

std::string eDescribeEffects()
{
    const SimpleDeferredRenderer& r = eGetSimpleDeferredRenderer();
    const eUserDrawStats d = eGetUserDrawStats();
    const eLightPackStats p = eGetLightPackStats();
    char text[256];
    std::snprintf(text, sizeof text,
                  "effects: %u frame(s) of quad layers drawn, %llu quad(s) queued (%u dropped), %llu user-pointer "
                  "draw(s), %u light pack(s) loaded (%u refused)",
                  gFramesDrawn.load(), static_cast<unsigned long long>(r.QuadsAdded()), r.Dropped(),
                  static_cast<unsigned long long>(d.draws), p.loaded, p.refused);
    return text;
}
