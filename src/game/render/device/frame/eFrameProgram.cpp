// The render frame program, main-thread side: the frame's wait and timing, the scene's passes and
// the per-view submission and pass program.
#include "game/render/device/frame/eFrameProgram.h"

#include "game/core/util/CommandQueue.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eView.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/eEffectsFrame.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/frame/eFrameRecords.h"
#include "game/render/device/grade/eGradeFrame.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleEffectFrame.h"
#include "game/render/device/sprites/SpriteHooks.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/views/eShadowMapTarget.h"
#include "game/render/device/views/eViewFrame.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

eFrameProgramHooks gHooks;
eFrameProgramSettings gSettings;
eFrameProgramStats gStats;
bool gTraceOn = false;
std::vector<eFrameTraceEntry> gTrace;
float gWorldLightValue = 0.0f;
// The game time the frames were updated with (the global scope's time).
float gRenderWorldTime = 0.0f;
using FrameClock = std::chrono::steady_clock;
FrameClock::time_point gLastFrameStart{};
bool gHaveFrameStart = false;

// The views the frame's pass records point at. The render thread runs a pass as soon as its record
// is written, while this thread goes on recording the frame, and some sort slots are passed more
// than once in a frame (the depth slot for both extra views, the particle slot for each player
// view): so every record gets a view copy of its own, never written again until the render thread
// has drawn the frame. The copies are handed out again from the start of the next frame's build,
// which begins after the wait for the frame before. Blocks of copies are added as needed and kept,
// so an address handed out stays valid.
class PassViewCopies {
public:
    eDrawView* Take()
    {
        const size_t block = mUsed / kBlock;
        if (block == mBlocks.size())
            mBlocks.push_back(std::make_unique<eDrawView[]>(kBlock));
        return &mBlocks[block][mUsed++ % kBlock];
    }
    void StartFrame() { mUsed = 0; }

private:
    static constexpr size_t kBlock = 32;
    std::vector<std::unique_ptr<eDrawView[]>> mBlocks;
    size_t mUsed = 0;
};
PassViewCopies gPassViews;

void Trace(eFrameStep step, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0)
{
    if (gTraceOn)
        gTrace.push_back(eFrameTraceEntry{step, a, b, c, d});
}

int32_t Option(int id)
{
    return GetRenderDisplayConfig().GetOption(id);
}

int32_t GameMode()
{
    return eGetRenderViewSettings().gameState;
}

bool MoviePlaying()
{
    return gHooks.moviePlaying != nullptr && gHooks.moviePlaying();
}

// The sort's current phase for a category, the submission traced.
void Phase(int slot, int phase)
{
    eGetRenderSort().SetCurrent(slot, phase);
}

void Submitted(int slot, int phase, int category)
{
    ++gStats.submissions;
    Trace(eFrameStep::Submit, slot, phase, category);
}

// The 2D screen of the simple deferred renderer, set before each 2D-capable category.
void Set2DScreen()
{
    eGetFrameProgramSettings().wideScreen = GetRenderDisplayConfig().IsWidescreen();
}

// The view of one pass record (a copy of the view as it is now).
const eDrawView* PassView(int viewId)
{
    eDrawView& v = *gPassViews.Take();
    v = eDrawView{};
    if (const eView* view = eGetView(viewId))
        v = view->DrawView();
    v.id = viewId;
    return &v;
}

void RecordBucket(const eDrawView* view, int slot, int kind, uint8_t firstPass, uint8_t sortFlag)
{
    eRecordSortBucketPass(view, slot, kind, firstPass, sortFlag);
    Trace(eFrameStep::SortBucket, slot, kind, firstPass, sortFlag);
}

void RecordMarker(eFrameStep step, int32_t a = 0, int32_t b = 0, int32_t c = 0)
{
    eRecordFrameMarker(step, a, b, c);
    Trace(step, a, b, c);
}

// ---- the scene's passes ----

// Hands the view to the cars' hook of the game mode (every vehicle in the world, else the car
// view callback); false when that hook is missing.
bool DrawCarsThrough(eView* view)
{
    if (GameMode() == 6) {
        if (gHooks.renderAllVehicles == nullptr)
            return false;
        gHooks.renderAllVehicles(view);
        return true;
    }
    if (gHooks.carViewCallback == nullptr)
        return false;
    gHooks.carViewCallback(view, 0, 0);
    return true;
}

// The cars of a shadow cascade or an extra view, through the callback the player views use (in the
// world every vehicle render connection, elsewhere the car render's view callback). A cascade's
// view is placed by the sun (its matrices are the cascade's while the cascade is drawn); another
// view only with a camera of its own: without one its matrices are the identity (an eye at the
// world's origin), and the cars drawn through it would land in the frame from there; a depth view
// sees through player 1's camera. False when nothing was called.
bool CallCarViewCallback(eView* view)
{
    if (view == nullptr)
        return false;
    const bool placed = view->IsShadowMapView()     ? view->Enabled()
                        : view->IsDepthTextureView() ? RenderViews::DepthViewPlaced(view)
                                                     : view->HasCamera();
    if (!placed)
        return false;
    return DrawCarsThrough(view);
}

void BuildShadowCascades()
{
    const int cascades = std::clamp(Option(14), 0, 3);
    if (cascades == 0)
        return;
    // The device side of the cascades (the cleared target, the shadow meshes) goes first.
    const bool shadowPass = eRecordShadowPass();
    for (int i = 0; i < cascades; ++i) {
        const int slot = RENDER_VIEW_SHADOW_10 + i;
        eView* view = eGetView(EVIEW_SHADOWMAP10 + i);
        const eDrawView* pass = PassView(EVIEW_SHADOWMAP10 + i);
        RecordMarker(eFrameStep::CascadeBegin, i);
        if (shadowPass)
            eRecordShadowCascadeBegin(i);
        // One shadow layer: the category's submission under its phase, then the sorted draw.
        auto layer = [&](int phase, auto submit, int category) {
            Phase(slot, phase);
            if (view != nullptr && submit())
                Submitted(slot, phase, category);
            eRecordShadowLayer(pass, slot, phase, i);
            Trace(eFrameStep::SortBucket, slot, phase, 0, 1);
        };
        // The cars go into the shadow map only: without its pass they would be drawn over the frame.
        if (gSettings.casterSwitches) {
            layer(RENDER_LAYER_CARS_SHADOW, [&] { return shadowPass && CallCarViewCallback(view); }, kFrameCars);
            if (shadowPass)
                eRecordShadowCascadeCarsEnd();
        }
        layer(RENDER_LAYER_WORLD_SHADOW, [&] {
            if (gHooks.submitScenery == nullptr)
                return false;
            gHooks.submitScenery(view, 512);
            return true;
        }, kFrameScenery);
        if (gSettings.sortCasterFlag)
            layer(RENDER_LAYER_WORLDMODEL_SHADOW, [&] {
                if (gHooks.renderWorldModels == nullptr)
                    return false;
                gHooks.renderWorldModels(view, 0);
                return true;
            }, kFrameWorldModels);
        RecordMarker(eFrameStep::CascadeEnd, i);
        RecordMarker(eFrameStep::Empty);
    }
    if (shadowPass)
        eRecordShadowPassEnd();
}

// One environment view: pair p, view j of the pair, its content flags.
void BuildEnvironmentView(int pair, int j, uint32_t flags, float worldValue)
{
    (void)worldValue;
    const int index = pair * 2 + j;
    const int slot = RENDER_VIEW_PARABOLOID0_FRONT + index;
    const int viewId = EVIEW_ENVMAP_PARABOLOID0_FRONT + index;
    eView* view = eGetView(viewId);
    const bool enabled = view != nullptr && view->Enabled();
    RecordMarker(eFrameStep::EnvironmentView, index, int32_t(flags), enabled ? 1 : 0);
    if (!enabled)
        return;
    RecordMarker(eFrameStep::Marker, 1);
    RecordMarker(eFrameStep::Marker, 2);
    RecordMarker(eFrameStep::ViewSetup, viewId);
    const eDrawView* pass = PassView(viewId);
    if (!gSettings.sceneEnvironmentSwitch) {
        Phase(slot, RENDER_LAYER_WORLD_ENV);
        if ((flags & 0x40) != 0 && gHooks.submitScenery != nullptr) {
            gHooks.submitScenery(view, (flags & 0x200) != 0 ? 1u : 65u);
            Submitted(slot, RENDER_LAYER_WORLD_ENV, kFrameScenery);
        }
        RecordBucket(pass, slot, RENDER_LAYER_WORLD_ENV, 0, 1);
    }
    Phase(slot, RENDER_LAYER_SKY_ENV);
    if (gHooks.renderSky != nullptr && (flags & 0x6) != 0) {
        if ((flags & 0x2) != 0)
            gHooks.renderSky(view, 1, 1);
        else
            gHooks.renderSky(view, 3, 0);
        Submitted(slot, RENDER_LAYER_SKY_ENV, kFrameSky);
    }
    RecordBucket(pass, slot, RENDER_LAYER_SKY_ENV, 0, 1);
    RecordMarker(eFrameStep::ViewClose, 1);
    RecordMarker(eFrameStep::ViewClose, 2);
    RecordMarker(eFrameStep::StateUpdate);
}

void BuildEnvironmentPasses()
{
    const int32_t mode = GameMode();
    if (mode != 6 && mode != 3)
        return;
    static constexpr uint32_t kPairFlags[3] = {0x4A, 0x342, 0x2};
    for (int pair = (mode == 3 ? 1 : 0); pair < 3; ++pair) {
        uint32_t flags = kPairFlags[pair];
        if (mode == 3 && (flags & 0x8) != 0)
            flags |= 0x10;
        const float world = (pair == 1 && mode != 3) ? 0.015f : 1.0f;
        for (int j = 0; j < 2; ++j)
            BuildEnvironmentView(pair, j, (pair == 0 && j == 1) ? 0u : flags, world);
    }
    // Game mode 3 adds one environment view of the same kind (the plane view).
    if (mode == 3)
        BuildEnvironmentView(3, 0, kPairFlags[2], 1.0f);
}

void BuildExtraViewPass(int extra)
{
    // Without the depth texture the depth views' draws would land in the frame: nothing is drawn.
    if (!eDepthTextureReady())
        return;
    const int slot = RENDER_VIEW_DEPTH;
    eDisplayConfig& display = GetRenderDisplayConfig();
    const int32_t option12 = display.GetOption(12);
    display.SetOption(12, 0);
    eView* view = eGetView(extra == 0 ? EVIEW_DEPTHTEXTURE : EVIEW_DEPTHTEXTURE_TRANSPARENT);
    const eDrawView* pass = PassView(view != nullptr ? view->GetId() : EVIEW_DEPTHTEXTURE);
    // The passes draw into the depth texture, and back to the main target after them.
    eRecordDepthTextureBegin(extra == 0);
    if (gSettings.sortExtraView1 && (GameMode() == 6 || gHooks.showroomExists == nullptr || !gHooks.showroomExists())) {
        Phase(slot, RENDER_LAYER_WORLD_ZPREPASS);
        if (view != nullptr)
            view->SetPassScale(extra == 1 ? 1.005f : 0.995f);
        if (extra == 0 && view != nullptr) {
            if (gHooks.submitScenery != nullptr) {
                gHooks.submitScenery(view, 32);
                Submitted(slot, RENDER_LAYER_WORLD_ZPREPASS, kFrameScenery);
            }
            if (gHooks.renderWorldModels != nullptr) {
                gHooks.renderWorldModels(view, 0);
                Submitted(slot, RENDER_LAYER_WORLD_ZPREPASS, kFrameWorldModels);
            }
        }
        RecordBucket(pass, slot, RENDER_LAYER_WORLD_ZPREPASS, uint8_t(extra), extra == 0 ? 1 : 0);
    }
    if (gSettings.sortExtraView2) {
        Phase(slot, RENDER_LAYER_CARSZPREP);
        if (CallCarViewCallback(view))
            Submitted(slot, RENDER_LAYER_CARSZPREP, kFrameCars);
        RecordBucket(pass, slot, RENDER_LAYER_CARSZPREP, uint8_t(extra), extra == 0 ? 1 : 0);
    }
    eRecordDepthTextureEnd(extra == 0);
    display.SetOption(12, option12);
}

// The player views the frame draws, with their sort slots.
struct PlayerView {
    eView* view;
    int slot;
};

std::vector<PlayerView> FramePlayerViews()
{
    std::vector<PlayerView> out;
    for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2)}) {
        eView* view = eGetView(id);
        if (view != nullptr && view->Enabled())
            out.push_back(PlayerView{view, id == EVIEW_PLAYER1 ? int(RENDER_VIEW_MAIN_PLAYER_1) : int(RENDER_VIEW_MAIN_PLAYER_2)});
    }
    return out;
}

// The world sections, the world models and the cars of a view, under its sort slot (the player's
// views and the rear-view mirror's submit them alike).
void SubmitScenery(eView* view, int slot)
{
    if (gHooks.submitScenery != nullptr) {
        gHooks.submitScenery(view, 0);
        Submitted(slot, RENDER_LAYER_WORLD, kFrameScenery);
    }
}

void SubmitWorldModels(eView* view, int slot)
{
    if (gHooks.renderWorldModels != nullptr) {
        gHooks.renderWorldModels(view, 0);
        Submitted(slot, RENDER_LAYER_WORLDMODELS, kFrameWorldModels);
    }
}

void SubmitCars(eView* view, int slot)
{
    if (DrawCarsThrough(view))
        Submitted(slot, RENDER_LAYER_CARS, kFrameCars);
}

void SubmitPlayerView(const PlayerView& pv)
{
    eView* view = pv.view;
    const int slot = pv.slot;
    RecordMarker(eFrameStep::Marker, 10 + slot);
    Phase(slot, RENDER_LAYER_SKY);
    if (gHooks.renderSky != nullptr) {
        gHooks.renderSky(view, 1, 1);
        Submitted(slot, RENDER_LAYER_SKY, kFrameSky);
    }
    if (gHooks.showroomExists != nullptr && gHooks.showroomExists() && GameMode() != 6 && gHooks.drawShowroom != nullptr) {
        gHooks.drawShowroom(view);
        Submitted(slot, RENDER_LAYER_SKY, kFrameShowroom);
    }
    Phase(slot, RENDER_LAYER_WORLD);
    SubmitScenery(view, slot);
    cRenderSort& sort = eGetRenderSort();
    if (gHooks.drawSkidMarks != nullptr) {
        gHooks.drawSkidMarks(view);
        Submitted(slot, RENDER_LAYER_SKIDS, kFrameSkids);
    }
    sort.SetCurrent(slot, RENDER_LAYER_SKIDS);
    sort.AddItem(RENDER_LAYER_SKIDS, uint32_t(eGetSkidList(0).CurrentSlot()), 4);
    sort.AddItem(RENDER_LAYER_SCRAPES, uint32_t(eGetSkidList(1).CurrentSlot()), 6);
    Phase(slot, RENDER_LAYER_WORLDMODELS);
    Set2DScreen();
    SubmitWorldModels(view, slot);
    sort.AddItem(RENDER_LAYER_WORLDMODELS_MISC, RENDER_LAYER_WORLDMODELS_MISC, 8);
    Phase(slot, RENDER_LAYER_CARS);
    Set2DScreen();
    SubmitCars(view, slot);
    sort.AddItem(RENDER_LAYER_CARS_AMBIENT_SHADOW, RENDER_LAYER_CARS_AMBIENT_SHADOW, 1);
    Phase(slot, RENDER_LAYER_GPS);
    Set2DScreen();
    if (gHooks.viewDraw != nullptr) {
        gHooks.viewDraw(view);
        Submitted(slot, RENDER_LAYER_GPS, kFrameViewDraw);
    }
    // Transparent effects and particles.
    Phase(RENDER_VIEW_PARTICLES, RENDER_LAYER_PARTICLES);
    Set2DScreen();
    if (gHooks.submitEmitters != nullptr) {
        gHooks.submitEmitters(view);
        Submitted(RENDER_VIEW_PARTICLES, RENDER_LAYER_PARTICLES, kFrameEmitters);
    }
}

// The cars' ground shadows seen by a view (world-space quads of the immediate quad renderer, each
// batch through that view's camera) over the ground, before the cars (whose glass writes no
// depth) go over them.
void RecordShadowLayer(int viewId)
{
    const int layer = eCarShadowLayer(viewId);
    if (layer < 0)
        return;
    eRecordDeferredLayerPass(layer);
    Trace(eFrameStep::DeferredLayer, layer, viewId);
}

// The rear-view mirror's view: what it sees behind the car, submitted under its own sort slot (the
// sky without the main-view flag, the world sections, the world models and the cars; no skid
// marks, particles or view-draw hook, which belong to the player's view).
PlayerView MirrorView()
{
    return PlayerView{eGetView(EVIEW_PLAYER1_RVM), RENDER_VIEW_RVM};
}

void SubmitMirrorView(const PlayerView& pv)
{
    eView* view = pv.view;
    const int slot = pv.slot;
    RecordMarker(eFrameStep::Marker, 10 + slot);
    Phase(slot, RENDER_LAYER_SKY);
    if (gHooks.renderSky != nullptr) {
        gHooks.renderSky(view, 1, 0);
        Submitted(slot, RENDER_LAYER_SKY, kFrameSky);
    }
    Phase(slot, RENDER_LAYER_WORLD);
    SubmitScenery(view, slot);
    Phase(slot, RENDER_LAYER_WORLDMODELS);
    SubmitWorldModels(view, slot);
    Phase(slot, RENDER_LAYER_CARS);
    SubmitCars(view, slot);
}

// The mirror view's passes, into the mirror's target: the opaque world, world models, cars and the
// sky, then the transparent ones, and back to the main target for the player's view.
void RecordMirrorProgram(const PlayerView& pv)
{
    const eDrawView* pass = PassView(pv.view->GetId());
    eRecordMirrorViewBegin();
    Trace(eFrameStep::MirrorViewBegin, pv.view->GetId());
    for (int kind : {RENDER_LAYER_WORLD, RENDER_LAYER_WORLDMODELS, RENDER_LAYER_CARS, RENDER_LAYER_SKY})
        RecordBucket(pass, pv.slot, kind, 0, 1);
    RecordShadowLayer(pv.view->GetId());
    for (int kind : {RENDER_LAYER_WORLD, RENDER_LAYER_WORLDMODELS, RENDER_LAYER_CARS})
        RecordBucket(pass, pv.slot, kind, 1, 0);
    eRecordMirrorViewEnd();
    Trace(eFrameStep::MirrorViewEnd);
}

void RecordViewProgram(const PlayerView& pv, bool cameraCut)
{
    eView* view = pv.view;
    const int slot = pv.slot;
    const eDrawView* pass = PassView(view->GetId());
    for (int kind : {1, 3, 6, 7, 8, 9})
        RecordBucket(pass, slot, kind, 0, 1);
    const bool blur = Option(10) != 0;
    auto motionBlur = [&](int kind) {
        eRecordMotionBlurRecord(view->GetId(), kind, cameraCut);
        Trace(eFrameStep::MotionBlur, view->GetId(), kind, cameraCut ? 1 : 0);
    };
    if (blur)
        motionBlur(1);
    for (int kind : {11, 0})
        RecordBucket(pass, slot, kind, 0, 1);
    RecordMarker(eFrameStep::TimerStart);
    for (int kind : {1, 8, 9})
        RecordBucket(pass, slot, kind, 1, 0);
    RecordShadowLayer(view->GetId());
    for (int kind : {11, 10})
        RecordBucket(pass, slot, kind, 1, 0);
    RecordMarker(eFrameStep::TimerStop);
    if (gSettings.extraView) {
        RecordMarker(eFrameStep::ExtraViewBegin);
        BuildExtraViewPass(1);
        RecordMarker(eFrameStep::ExtraViewEnd, Option(2));
    }
    if (Option(23) != 0)
        RecordMarker(eFrameStep::EmitterDraw, view->GetId());
    else
        RecordMarker(eFrameStep::EndOfOpaque);
    RecordMarker(eFrameStep::Sun, view->GetId());
    RecordMarker(eFrameStep::Empty);
    if (gHooks.advanceSwayClock != nullptr)
        gHooks.advanceSwayClock(1.0f / 60.0f);
    // Transparent effects: the particle passes of the view.
    RecordMarker(eFrameStep::Marker, 100);
    const eDrawView* particles = PassView(view->GetId());
    if (view->GetId() == EVIEW_PLAYER1)
        eRecordParticlePass();
    RecordBucket(particles, RENDER_VIEW_PARTICLES, RENDER_LAYER_PARTICLES, 0, 1);
    RecordBucket(particles, RENDER_VIEW_PARTICLES, RENDER_LAYER_PARTICLES_MISC, 0, 1);
    eRecordDeferredLayerPass(RENDER_LAYER_PARTICLES_MISC);
    Trace(eFrameStep::DeferredLayer, RENDER_LAYER_PARTICLES_MISC);
    if (gSettings.sprites && view->GetId() == EVIEW_PLAYER1) {
        eRecordSpriteDraw();
        Trace(eFrameStep::Sprites, view->GetId());
    }
    if (blur)
        for (int kind : {8, 2, 4})
            motionBlur(kind);
}

// Lens-flare draw of the frame (main thread): the sun's view's flare elements into the simple
// deferred renderer.
void DrawLensFlare()
{
    if (MoviePlaying() || LoadingMonitor::IsOn())
        return;
    // The sun record gives the view, position and visibility mode when the world installed one;
    // the visibility is the sun glare's measured value.
    eFrameSun sun;
    int viewId = EVIEW_PLAYER1;
    if (gHooks.sun != nullptr && gHooks.sun(&sun)) {
        eSunFlareState& state = eGetSunFlareState();
        state.position = bVector3{sun.position[0], sun.position[1], sun.position[2]};
        state.visibilityMode = sun.queryMode;
        viewId = sun.flareView;
    }
    const eView* main = eGetView(viewId);
    eSetLensFlareSpriteSink(&eDrawLensFlareSprite);
    const int drawn = eRunLensFlareStep(main, eSunGlareVisibility(), main != nullptr ? main->Fade() : 0.0f,
                                        GameMode(), gSettings.wideScreen);
    gStats.flareElements += uint32_t(drawn);
    Trace(eFrameStep::Flare, drawn);
}

void BuildViewPasses(bool cameraCut)
{
    const std::vector<PlayerView> views = FramePlayerViews();
    const bool mirror = eFrameMirrorActive();
    for (const PlayerView& pv : views)
        SubmitPlayerView(pv);
    if (mirror)
        SubmitMirrorView(MirrorView());
    cRenderSort& sort = eGetRenderSort();
    sort.SetCurrent(RENDER_VIEW_POSTPROCESS, RENDER_LAYER_DEBUG);
    sort.AddItem(RENDER_LAYER_DEBUG_MISC, RENDER_LAYER_DEBUG_MISC, 1);
    Phase(RENDER_VIEW_POSTPROCESS, RENDER_LAYER_UNKNOWN);
    if (gSettings.screenIcons) {
        if (gHooks.drawNameLabels != nullptr)
            gHooks.drawNameLabels();
        if (gHooks.drawIcons != nullptr)
            gHooks.drawIcons();
        Submitted(RENDER_VIEW_POSTPROCESS, RENDER_LAYER_UNKNOWN, kFrameLabels);
    }
    Set2DScreen();
    DrawLensFlare();
    if (gHooks.frontEndLayerActive != nullptr && gHooks.frontEndLayerActive() && gHooks.drawFrontEnd != nullptr) {
        gHooks.drawFrontEnd();
        Submitted(RENDER_VIEW_FE, RENDER_LAYER_CARS, kFrameFrontEnd);
    }

    if (mirror)
        RecordMirrorProgram(MirrorView());
    for (const PlayerView& pv : views)
        RecordViewProgram(pv, cameraCut);
    const eDrawView* post = PassView(EVIEW_PLAYER1);
    RecordBucket(post, RENDER_VIEW_POSTPROCESS, RENDER_LAYER_DEBUG, 0, 1);
    RecordBucket(post, RENDER_VIEW_POSTPROCESS, RENDER_LAYER_DEBUG_MISC, 0, 1);
    if (gSettings.preCompose)
        RecordMarker(eFrameStep::PreCompose);
    eRecordComposeFrame(0, gSettings.overlay, mirror);
    Trace(eFrameStep::Compose, 0);
    RecordBucket(nullptr, RENDER_VIEW_POSTPROCESS, RENDER_LAYER_UNKNOWN, 0, 1);
}

void BuildMovieFrame()
{
    ++gStats.movieFrames;
    RecordMarker(eFrameStep::Clear, 100);
    if (gHooks.frontEndLayerActive != nullptr && gHooks.frontEndLayerActive() && gHooks.drawFrontEnd != nullptr) {
        Set2DScreen();
        gHooks.drawFrontEnd();
        Submitted(RENDER_VIEW_FE, RENDER_LAYER_CARS, kFrameFrontEnd);
    }
    eRecordComposeFrame(1, false, false);
    Trace(eFrameStep::Compose, 1);
}

void BuildScene(bool cameraCut)
{
    gPassViews.StartFrame();
    eGetRenderSort().BeginFrame();
    if (cGlobalScope* scope = eGetGlobalScope()) {
        // The world's values, with the renderer's own: the shadow cascades of this frame and the
        // size of the shadow map the shaders look them up in.
        eGlobalFrameSources sources;
        eCollectGlobalFrameSources(&sources);
        ShadowCascades::FillGlobalSources(&sources);
        const eRenderTarget& shadowMap = gRenderTargets[kShadowMapTargetId];
        sources.shadowWidth = shadowMap.inUse ? uint32_t(shadowMap.width) : 0u;
        sources.shadowHeight = shadowMap.inUse ? uint32_t(shadowMap.height) : 0u;
        scope->Update(gRenderWorldTime, sources);
    }
    eRecordFrameBegin();
    Trace(eFrameStep::FrameStart);
    if (!MoviePlaying() && eFrameMirrorActive()) {
        eRecordMirrorStart();
        Trace(eFrameStep::MirrorStart);
    }
    if (MoviePlaying()) {
        BuildMovieFrame();
    } else {
        // The lights, the scenery views and their draw lists.
        eBeginEffectsFrame();
        if (gHooks.buildSceneryViews != nullptr)
            gHooks.buildSceneryViews();
        BuildShadowCascades();
        if (Option(7) != -1)
            BuildEnvironmentPasses();
        if (gSettings.extraView)
            BuildExtraViewPass(0);
        BuildViewPasses(cameraCut);
    }
    eRecordFrameEnd();
    Trace(eFrameStep::FrameEnd);
}

void BuildFrame(bool cameraCut)
{
    if (gHooks.adWantsRender != nullptr && gHooks.adWantsRender() && gHooks.adRender != nullptr)
        gHooks.adRender();
    eBeginFrameKick();
    BuildScene(cameraCut);
    eEndFrameKick();
}

float Ms(FrameClock::duration d)
{
    return std::chrono::duration<float, std::milli>(d).count();
}

} // namespace

eFrameProgramHooks& eGetFrameProgramHooks() { return gHooks; }
eFrameProgramSettings& eGetFrameProgramSettings() { return gSettings; }

void eSetFrameTrace(bool on)
{
    gTraceOn = on;
    gTrace.clear();
}

const std::vector<eFrameTraceEntry>& eFrameTrace() { return gTrace; }

int eCarShadowLayer(int viewId)
{
    // The layers the sort's shadow-map kinds are numbered by hold no quads of their own.
    switch (viewId) {
    case EVIEW_PLAYER1:
        return RENDER_LAYER_CARS_AMBIENT_SHADOW;
    case EVIEW_PLAYER2:
        return RENDER_LAYER_CARS_SHADOW;
    case EVIEW_PLAYER1_RVM:
        return RENDER_LAYER_WORLD_SHADOW;
    default:
        return -1;
    }
}

bool eFrameMirrorActive()
{
    const eView* view = eGetView(EVIEW_PLAYER1_RVM);
    return gSettings.mirror && view != nullptr && view->Enabled() && view->HasCamera();
}

float eFrameScreenWidth() { return gSettings.wideScreen ? 1280.0f : 960.0f; }
float eFrameWorldLightValue() { return gWorldLightValue; }

void eRenderFrame()
{
    eWaitForRenderFrame();
    eBuildRenderFrame();
}

void eWaitForRenderFrame()
{
    // The sound is kept going once while the render thread works.
    const FrameClock::time_point waitStart = FrameClock::now();
    if (eGetFrameFlag() == 1 && gHooks.updateSound != nullptr)
        gHooks.updateSound(1.0f);
    // The hand-off's wait (it also ends when the render thread has ended).
    eWaitForRenderThread();
    gStats.lastWaitMs = Ms(FrameClock::now() - waitStart);
}

void eBuildRenderFrame()
{
    const FrameClock::time_point start = FrameClock::now();
    gStats.lastPeriodMs = gHaveFrameStart ? Ms(start - gLastFrameStart) : 0.0f;
    gLastFrameStart = start;
    gHaveFrameStart = true;
    if (gTraceOn)
        gTrace.clear();

    if (gHooks.prepareCarsForFrame != nullptr)
        gHooks.prepareCarsForFrame();
    eUpdateRenderViewsForFrame();
    eDisplayConfig& display = GetRenderDisplayConfig();
    if (display.DeviceState() != kDeviceReady || !display.IsRenderingEnabled()) {
        ++gStats.framesSkipped;
        return;
    }
    gSettings.wideScreen = display.IsWidescreen();
    display.SetBuildingFrame(true);
    if (gHooks.beginCameraCut != nullptr)
        gHooks.beginCameraCut();
    const bool cameraCut = gHooks.isCameraCut != nullptr && gHooks.isCameraCut();
    BuildFrame(cameraCut);
    if (gHooks.endCameraCut != nullptr)
        gHooks.endCameraCut();
    display.SetBuildingFrame(false);
    ++gStats.framesBuilt;
    gStats.lastBuildMs = Ms(FrameClock::now() - start);
}

void eUpdateRenderWorld(float dt)
{
    gRenderWorldTime += dt;
    if (gHooks.updateWorldConnections != nullptr)
        gHooks.updateWorldConnections(dt);
    if (gHooks.updateCarRender != nullptr)
        gHooks.updateCarRender(dt);
    // The world light value follows the sun's measured visibility.
    eFrameSun sun;
    if (gHooks.sun != nullptr)
        gHooks.sun(&sun);
    const float target = sun.queryMode == 1 ? sun.measured : 0.0f;
    const float k = sun.blendRate * dt;
    gWorldLightValue = (1.0f - k) * gWorldLightValue + k * target;
    eUpdateParticlesFrame(dt);
    if (gHooks.updateVisualTreatments != nullptr)
        gHooks.updateVisualTreatments(dt);
    if (gHooks.updateLate != nullptr)
        gHooks.updateLate(dt);
}

eFrameProgramStats eGetFrameProgramStats()
{
    eFrameProgramStats s = gStats;
    s.bucketPasses = eSortBucketPassesRun();
    s.composes = eComposesRun();
    return s;
}

std::string eDescribeFrameProgram()
{
    const eFrameProgramStats s = eGetFrameProgramStats();
    char text[320];
    std::snprintf(text, sizeof text,
                  "frame program: %u frame(s) built (%u skipped before the device, %u movie frame(s)), %u "
                  "submission(s), %u sort-bucket pass(es) and %u compose(s) run, %u flare element(s) drawn",
                  s.framesBuilt, s.framesSkipped, s.movieFrames, s.submissions, s.bucketPasses, s.composes,
                  s.flareElements);
    return text;
}

void eResetFrameProgram()
{
    gHooks = eFrameProgramHooks{};
    gSettings = eFrameProgramSettings{};
    gStats = eFrameProgramStats{};
    gTrace.clear();
    gTraceOn = false;
    gPassViews.StartFrame();
    gWorldLightValue = 0.0f;
    gRenderWorldTime = 0.0f;
    gHaveFrameStart = false;
    eResetFrameRecordCounts();
}
