/*
 * Ties the effects to the program's start-up and to each frame. Start-up registers hooks and
 * loaders first, and the render thread then looks up effects and techniques. In a frame,
 * eBeginEffectsFrame starts the quad renderer's frame and refills the world lights, and
 * eRecordEffectsLayers queues a LayersRecord whose callback, ExecuteLayers, does the drawing later
 * on the render thread. Whatever the callback needs from main-thread data travels inside that
 * record. Two atomic counters carry the drawing totals back to eDescribeEffects.
 */
#include "game/render/device/effects/eEffectsFrame.h"

#include "game/core/util/CommandQueue.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/frame/eFrameRecords.h"
#include "game/render/device/lighting/eLightPacks.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eMaterialServices.h"

#include <atomic>
#include <cstdio>

namespace {

// The world lights' blink timers advance by the frame's share of a 60 Hz step.
constexpr float kFrameTime = 1.0f / 60.0f;

struct LayersRecord {
    // Must stay the first member: ExecuteLayers receives a pointer to this head and casts it back
    // to the whole record.
    CommandRecord head;
    // The mirror's mask, found as the frame is recorded: the texture packs' list belongs to the
    // main thread, which loads and reorders it while the render thread draws.
    host::d3d9::IDirect3DBaseTexture9* mirrorMask;
    uint8_t mirror;
    // Brings the one-byte flag up to eight bytes, the size of a pointer on a 64-bit build.
    uint8_t padding[7];
};

// Written while records execute and read by eDescribeEffects, hence atomic. Relaxed order is
// enough because no other data is published through the counts.
std::atomic<uint32_t> gFramesDrawn{0};
std::atomic<uint32_t> gMirrorsDrawn{0};

void ExecuteLayers(CommandRecord* record)
{
    const auto* rec = reinterpret_cast<const LayersRecord*>(record);
    SimpleDeferredRenderer& r = eGetSimpleDeferredRenderer();
    // A second chance for the lookup: while the index is still negative and bars are wanted, each
    // executed record tries again.
    if (eGetLetterbox().technique < 0 && gLetterboxAmount > 0.0f)
        eInitLetterbox();
    // Layers go in rising index order. The front-end layer is held back for last, and layers
    // already drawn in place are skipped so that they are not drawn twice.
    for (int layer = 0; layer < SimpleDeferredRenderer::kLayers; ++layer)
        if (layer != SimpleDeferredRenderer::kFrontEndLayer && !eDeferredLayerDrawnInPlace(layer))
            r.DrawLayer(nullptr, layer);
    if (rec->mirror != 0 && eDrawRearViewMirror(rec->mirrorMask))
        gMirrorsDrawn.fetch_add(1, std::memory_order_relaxed);
    // Drawn after the mirror and before the front-end layer, so where they overlap the bars go
    // over the mirror and the front end goes over the bars.
    DrawLetterbox(eGetLetterbox());
    // The front end's screens (the pause menu, the map's car choice) cover the mirror.
    if (!eDeferredLayerDrawnInPlace(SimpleDeferredRenderer::kFrontEndLayer))
        r.DrawLayer(nullptr, SimpleDeferredRenderer::kFrontEndLayer);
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
    // The step is fixed, whatever time really passed: 30 calls in one second advance the timers by
    // only half a second.
    UpdateWorldLights(kFrameTime);
}

bool eDrawRearViewMirror(host::d3d9::IDirect3DBaseTexture9* mask)
{
    eFixedEffectObjects* objects = eGetFixedEffectObjects();
    const eRenderTarget& target = gRenderTargets[kMirrorTargetId];
    if (objects == nullptr || target.texture == nullptr)
        return false;
    eRearViewMirrorObject& mirror = objects->rearViewMirror;
    // The schemas are built before the effect libraries load: the effect is found at the first
    // draw that has it.
    if (mirror.technique == nullptr) {
        mirror.effect = FindEffect("rvm");
        mirror.technique = FindTechnique(mirror.effect, "rvm");
    }
    // A technique once found is kept and not searched for again. One without passes ends here,
    // since passes[0] below needs at least one.
    if (mirror.technique == nullptr || mirror.technique->passes.empty())
        return false;
    return eRenderFrontEndRVM(&mirror, mirror.technique->passes[0], target.texture, mask);
}

void eRecordEffectsLayers(bool mirror)
{
    // Zeroing the record leaves the mask null when no mirror is asked for; ExecuteLayers reads the
    // mask only when the mirror flag is set.
    LayersRecord r{};
    r.mirror = mirror ? 1 : 0;
    if (mirror)
        r.mirrorMask = eRearViewMirrorMask();
    eAddFrameRecord(&r.head, ExecuteLayers, sizeof r);
}

std::string eDescribeEffects()
{
    const SimpleDeferredRenderer& r = eGetSimpleDeferredRenderer();
    const eUserDrawStats d = eGetUserDrawStats();
    const eLightPackStats p = eGetLightPackStats();
    // snprintf cuts a longer line to 255 characters and still terminates it.
    char text[256];
    std::snprintf(text, sizeof text,
                  "effects: %u frame(s) of quad layers drawn, %u rear-view mirror(s) drawn, %llu quad(s) queued (%u "
                  "dropped), %llu user-pointer draw(s), %u light pack(s) loaded (%u refused)",
                  gFramesDrawn.load(), gMirrorsDrawn.load(), static_cast<unsigned long long>(r.QuadsAdded()), r.Dropped(),
                  static_cast<unsigned long long>(d.draws), p.loaded, p.refused);
    return text;
}
