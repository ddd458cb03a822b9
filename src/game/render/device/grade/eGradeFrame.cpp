#include "game/render/device/grade/eGradeFrame.h"

#include "game/core/util/CommandQueue.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eView.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/flares/SunGlare.h"
#include "game/render/device/grade/AdVisibility.h"
#include "game/render/device/grade/ColourCubeFilter.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/device/grade/eMotionBlurChain.h"
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

std::atomic<uint32_t> gGradeFrames{0};
// The sun glare's measured visibility of the last frame drawn (the lens flare's fade).
std::atomic<float> gSunVisibility{0.0f};
std::atomic<uint32_t> gBlurChainsRecorded{0};
std::atomic<uint32_t> gBlurChainsDrawn{0};
std::atomic<uint32_t> gBloomsDrawn{0};
bool gStarted = false;
bool gCubesLoaded = false;

// The glare's quads through the simple draw (render thread).
void GlareQuadToSimpleDraw(const SunGlareQuad& q, eTextureInfo* texture, bool)
{
    ePoly poly;
    for (int i = 0; i < 4; ++i) {
        poly.corners[i][0] = q.corners[i].x;
        poly.corners[i][1] = q.corners[i].y;
        poly.corners[i][2] = q.corners[i].z;
        poly.corners[i][3] = 1.0f;
        for (int c = 0; c < 4; ++c)
            poly.colours[i][c] = q.colours[i][c];
    }
    cSimpleDraw::DrawPolyNow(&poly, texture);
}

struct GradeRecord {
    CommandRecord head;
    bVector4 sunPosition;
    // The first treatment's cube blend list as the frame was recorded, heaviest first (the blend
    // takes no more than its first kColourCubeMaxBlend entries); blendCount < 0: no blend.
    ColourCubeBlendEntry blend[kColourCubeMaxBlend];
    int32_t blendCount;
    // The first treatment's bloom as the frame was recorded (bloom: the full path draws one).
    float bloomThreshold;
    float bloomScale;
    float bloomSigma;
    uint8_t fullPath;
    uint8_t widescreen;
    uint8_t hasSun;
    uint8_t bloom;
    uint8_t padding[8];
};

// The texture holding the frame's scene for the treatment, which draws into the back buffer
// (record 0, which has no texture to read): the scene target's (record 1, the composition's copy
// of the back buffer), or, when that target is a surface only, the screen-sized target's (record
// 7) after the scene target is copied into it.
host::d3d9::IDirect3DTexture9* SceneTexture()
{
    if (gRenderTargets[1].texture != nullptr)
        return gRenderTargets[1].texture;
    const eRenderTarget& screen = gRenderTargets[7];
    if (gD3DDevice == nullptr || gRenderTargets[1].surface == nullptr || screen.surface == nullptr ||
        screen.texture == nullptr)
        return nullptr;
    gD3DDevice->StretchRect(gRenderTargets[1].surface, nullptr, screen.surface, nullptr, host::d3d9::D3DTEXF_NONE);
    return screen.texture;
}

// Render thread: the cube blend of the first treatment, the sky pass's glare and flare of view 1,
// the treatment pass, then the ad queries of the frame two blocks back.
void ExecuteGrade(CommandRecord* record)
{
    const GradeRecord* r = reinterpret_cast<const GradeRecord*>(record);
    ColourCubeFilterPC& filter = eGetColourCubeFilter();
    if (r->blendCount >= 0 && filter.IsLoaded())
        filter.Blend(r->blend, r->blendCount);
    const eView* view = eGetView(1);
    SunGlareObject& glare = eSunGlareObjects()[0];
    eGetSunGlareInputs().widescreen = r->widescreen != 0;
    if (r->hasSun)
        eGetSunGlareInputs().sunPosition = r->sunPosition;
    DrawSunGlare(view, &glare);
    gSunVisibility.store(glare.visibility, std::memory_order_relaxed);
    host::d3d9::IDirect3DTexture9* scene = SceneTexture();
    // The bloom: the scene's bright parts, down-scaled and blurred by the screen effect, for the
    // full path to add over the picture. The down-scale and the blur leave the depth surface unset;
    // the treatment's target record sets the back buffer's again.
    host::d3d9::IDirect3DTexture9* bloom = nullptr;
    if (r->fullPath && r->bloom) {
        bloom = eGetScreenEffect().RenderBloom(scene, r->bloomThreshold, r->bloomScale, r->bloomSigma);
        if (bloom != nullptr)
            gBloomsDrawn.fetch_add(1, std::memory_order_relaxed);
    }
    eRunVisualTreatmentPass(scene, gRenderTargets[0].surface, nullptr, r->fullPath != 0, bloom);
    if (bloom != nullptr && gRenderTargets[0].surface != nullptr && gD3DDevice != nullptr)
        gD3DDevice->SetDepthStencilSurface(gRenderTargets[0].depth);
    eGetAdQueryManager().Collect();
    gGradeFrames.fetch_add(1, std::memory_order_relaxed);
}

// The motion blur chain of one frame: the blur object's values as the main thread left them.
struct BlurChainRecord {
    CommandRecord head;
    cScreenEffect::BlurChainInput input;
};

// Render thread: the picture the view has drawn so far (the target its passes draw into, the back
// buffer, which the composition copies into the scene target afterwards) is copied into the
// screen-sized blur source, blurred, and composited back into that target.
void ExecuteBlurChain(CommandRecord* record)
{
    cScreenEffect::BlurChainInput in = reinterpret_cast<const BlurChainRecord*>(record)->input;
    const eRenderTarget& view = gCurrentRenderTarget != nullptr && gCurrentRenderTarget->surface != nullptr
                                    ? *gCurrentRenderTarget
                                    : gRenderTargets[0];
    const eRenderTarget& source = gRenderTargets[7];
    if (view.surface == nullptr || source.surface == nullptr || view.surface == source.surface)
        return;
    in.sceneColour = view.surface;
    in.blurSourceSurface = source.surface;
    in.blurSource = source.texture;
    in.viewColour = view.surface;
    in.viewDepth = view.depth;
    in.viewTargetHeight = view.height > 0 ? uint32_t(view.height) : 0u;
    // The chain's targets reset the viewport; the view's later passes draw through the view's own.
    host::d3d9::D3DVIEWPORT9 viewport{};
    const bool hasViewport = gD3DDevice != nullptr && host::d3d9::SUCCEEDED(gD3DDevice->GetViewport(&viewport));
    eGetScreenEffect().RenderBlurChain(in);
    if (hasViewport)
        gD3DDevice->SetViewport(&viewport);
    gBlurChainsDrawn.fetch_add(1, std::memory_order_relaxed);
}

struct GradeRegistration {
    GradeRegistration() { eInstallGrade(); }
} gRegistration;

} // namespace

void eInstallGrade()
{
    eSetRenderHook(eRenderHook::ReleaseGlareQueries, &ReleaseSunGlareQueries);
    eSetRenderHook(eRenderHook::RecreateGlareQueries, &RecreateSunGlareQueryObjects);
    eSetRenderHook(eRenderHook::ReleaseAdQueries, [] { eGetAdQueryManager().ReleaseAll(); });
    eSetRenderHook(eRenderHook::ReregisterAdSurfaces, [] { eGetAdElementList().ReregisterAll(); });
    eSetRenderHook(eRenderHook::AdvanceAdQueryBlock, [] { eGetAdQueryManager().Advance(); });
    eDeviceHooks hooks = eGetDeviceHooks();
    // The device's shutdown: the program ends without tearing the renderer down, so every device
    // object of the grade goes with the device (the cube memory stays).
    hooks.releaseColourCubeTextures = [] {
        eGetColourCubeFilter().ReleaseDeviceTextures();
        ReleaseSunGlareQueries();
        eGetAdQueryManager().ReleaseAll();
    };
    eSetDeviceHooks(hooks);
    eSetSunGlareQuadSink(&GlareQuadToSimpleDraw);
}

void eLoadGradeCubes()
{
    if (!gStarted || gCubesLoaded)
        return;
    gCubesLoaded = true;
    eGetColourCubeFilter().LoadAll();
    eCallOnRenderThread([] { eGetColourCubeFilter().CreateTextures(); });
    eSyncRenderThread();
}

void eStartGrade()
{
    if (gStarted)
        return;
    gStarted = true;
    // The cubes' textures are made now and filled when the cubes load (with the global chunks).
    eCallOnRenderThread([] {
        eGetColourCubeFilter().CreateTextures();
        RecreateSunGlareQueries();
    });
    eSyncRenderThread();
    LensFlare& flare = eGetLensFlare();
    flare.LoadDesigns();
    flare.enabled = 1;
    // The frame program counts the pixels of every ad board the players' views draw with an
    // occlusion query, so the ad measure takes those counts where the device has the queries and
    // the boards' screen areas where it has none.
    const bool queries = GetRenderDisplayConfig().OcclusionQueriesAvailable();
    eGetAdMeasureSettings().occlusionQueries = queries;
    eGetAdQueryManager().enabled = queries ? 1 : 0;
}

float eSunGlareVisibility()
{
    return gSunVisibility.load(std::memory_order_relaxed);
}

bool eRecordMotionBlurChain(const eView* view, uint32_t cameraKind)
{
    if (view == nullptr || eGetMotionBlur().UpdateMotionBlur(view, cameraKind) == 0)
        return false;
    BlurChainRecord chain{};
    chain.input = eMotionBlurChainInput(eGetMotionBlur());
    if (!eAddFrameRecord(&chain.head, ExecuteBlurChain, sizeof chain))
        return false;
    gBlurChainsRecorded.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void eRecordGradeFrame()
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    // The screen the ad measure clamps to: the window's size when windowed, else the mode's.
    IGAMeasureSettings& ads = eGetAdMeasureSettings();
    if (display.mWindowed) {
        ads.screenWidth = float(display.GetOption(20));
        ads.screenHeight = float(display.GetOption(21));
    } else if (const DisplayMode* mode = display.GetCurrentMode()) {
        ads.screenWidth = float(mode->width);
        ads.screenHeight = float(mode->height);
    }
    // The advertising manager's frame: the view size for its measurements, its package's tick.
    Seam<IGAManager>::Get().Update(int32_t(ads.screenWidth), int32_t(ads.screenHeight));
    GradeRecord r{};
    // The glare reads the lighting environment's sun position (taken here, drawn with the frame).
    if (const eLightingEnvironment* lighting = eGetLightingEnvironment()) {
        r.sunPosition = lighting->sunPosition;
        r.hasSun = 1;
    }
    r.fullPath = display.GetOption(9) != 0 ? 1 : 0;
    r.widescreen = display.IsWidescreen() ? 1 : 0;
    // The looks' blend is the game thread's to change while the render thread draws: the record
    // carries the frame's list, so the frame drawn blends what the frame recorded.
    r.blendCount = -1;
    if (const cVisualTreatmentPC* treatment = GetVisualTreatment(1)) {
        const std::vector<ColourCubeBlendEntry> list = treatment->BuildCubeBlendList();
        r.blendCount = int32_t(std::min<size_t>(list.size(), kColourCubeMaxBlend));
        std::copy(list.begin(), list.begin() + r.blendCount, r.blend);
        r.bloom = treatment->HasBloom() ? 1 : 0;
        r.bloomThreshold = treatment->bloomThreshold;
        r.bloomScale = treatment->bloomScale;
        r.bloomSigma = treatment->bloomSigma;
    }
    eAddFrameRecord(&r.head, ExecuteGrade, sizeof r);
}

std::string eDescribeGrade()
{
    const ColourCubeFilterPC& filter = eGetColourCubeFilter();
    const cVisualTreatmentPC* t = GetVisualTreatment(1);
    const SunGlareStats& g = eGetSunGlareStats();
    const AdVisibilityStats& a = eGetAdVisibilityStats();
    char text[640];
    std::snprintf(text, sizeof text,
                  "grade: %u frame(s) graded, colour cubes %s (%u of 10 missing), %u blend job(s), %u full (%u "
                  "drawn, %u over the bloom) and %u simple treatment draw(s) (last \"%s\"), %u bloom(s) (%u screen-effect pass(es) missing), %u glare quer(ies) and %u glare(s), "
                  "%u ad quer(ies) begun and %u collected; motion blur chain %u time(s) recorded, %u drawn",
                  gGradeFrames.load(), filter.IsLoaded() ? "loaded" : "not loaded", filter.MissingCubes(),
                  filter.JobBlends(), t->FullDraws(), t->FullQuadsDrawn(), t->BloomedDraws(), t->SimpleDraws(), t->LastSimpleTechnique(), gBloomsDrawn.load(),
                  eGetScreenEffect().PassesMissing(), g.queriesIssued,
                  g.glaresDrawn, a.queriesBegun, a.collected, gBlurChainsRecorded.load(),
                  gBlurChainsDrawn.load());
    return text;
}
