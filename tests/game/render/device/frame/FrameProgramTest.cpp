#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/frame/eRenderStartup.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/core/math/bMatrix.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/device/grade/eGradeFrame.h"
#include "game/render/device/sprites/XSpriteList.h"

#include "../RenderThreadFixture.h"
#include "tests/game/render/device/draw/DrawTestRig.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eView.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/frame/eFrameRecords.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::d3d9::CreateNullDirect3D;
using host::d3d9::DefaultNullScript;

// The program's display (the renderer's global one) over a null device at 640 x 480, a render
// thread that runs the frames, and the program's hooks recording what each category was asked.
class FrameProgramRig {
public:
    FrameProgramRig()
    {
        eResetFrameProgram();
        d3d = CreateNullDirect3D(DefaultNullScript());
        eDisplayConfig& display = GetRenderDisplayConfig();
        display.StoreRecord(DefaultVideoOptions());
        display.mWindowed = 1;
        display.Engine()->mWindowed = 1;
        display.mWindow = &window;
        display.Engine()->mWindow = &window;
        display.UseDirect3D(d3d);
        EXPECT_TRUE(display.InitDisplayModes());
        EXPECT_GE(display.SelectDisplayMode(640, 480, 60), 0);
        EXPECT_EQ(display.InitDevice(), 0);
        // The frame targets as the program's device set-up makes them: with smoke buffers the
        // depth texture the extra views draw into.
        CreateFrameTargets();
        display.SetRenderingEnabled(true);
        saved = eGetRenderViewSettings();
        eGetRenderViewSettings().gameState = 6;
        for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2)})
            eGetView(id)->SetEnabled(id == EVIEW_PLAYER1);
        sCategories.clear();
        eFrameProgramHooks& h = eGetFrameProgramHooks();
        h.renderSky = [](eView* v, int pass, int main) { Note('k', v, pass * 10 + main); };
        h.submitScenery = [](eView* v, uint32_t flags) { Note('s', v, int(flags)); };
        h.renderWorldModels = [](eView* v, uint32_t) { Note('m', v, eGetRenderSort().CurrentLayer()); };
        h.carViewCallback = [](eView* v, int, int) { Note('c', v, eGetRenderSort().CurrentLayer()); };
        h.renderAllVehicles = [](eView* v) { Note('v', v, 0); };
        h.drawSkidMarks = [](eView* v) { Note('d', v, 0); };
        eSetFrameTrace(true);
    }
    ~FrameProgramRig()
    {
        eWaitForRenderFrame();
        eSetFrameTrace(false);
        eResetFrameProgram();
        eGetRenderViewSettings() = saved;
        for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2)})
            eGetView(id)->SetEnabled(false);
        eDisplayConfig& display = GetRenderDisplayConfig();
        display.SetRenderingEnabled(false);
        ReleaseAllRenderTargets();
        if (gD3DDevice != nullptr)
            display.Shutdown();
        display.UseDirect3D(nullptr);
        d3d->Release();
    }

    struct Call {
        char what;
        int view;
        int value;
    };
    static void Note(char what, eView* v, int value) { sCategories.push_back(Call{what, v ? v->GetId() : -1, value}); }
    static inline std::vector<Call> sCategories;

    static std::vector<eFrameTraceEntry> Steps(eFrameStep step)
    {
        std::vector<eFrameTraceEntry> out;
        for (const eFrameTraceEntry& e : eFrameTrace())
            if (e.step == step)
                out.push_back(e);
        return out;
    }
    static bool Has(eFrameStep step) { return !Steps(step).empty(); }

    RenderThreadRig thread;
    host::Window window;
    host::d3d9::IDirect3D9* d3d = nullptr;
    eRenderViewSettings saved;
};

TEST(FrameProgram, AViewRecordsItsPassesInOrderAndEndsWithTheCompose)
{
    FrameProgramRig rig;
    eRenderFrame();
    const std::vector<eFrameTraceEntry>& trace = eFrameTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().step, eFrameStep::FrameStart);
    EXPECT_EQ(trace.back().step, eFrameStep::FrameEnd);
    // The player view's bucket passes: opaque (0, 1) in the fixed order, then the transparent ones.
    std::vector<std::vector<int>> passes;
    for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::SortBucket))
        if (e.a == RENDER_VIEW_MAIN_PLAYER_1)
            passes.push_back({e.b, e.c, e.d});
    const std::vector<std::vector<int>> expected{{1, 0, 1}, {3, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1}, {9, 0, 1},
                                                 {11, 0, 1}, {0, 0, 1}, {1, 1, 0}, {8, 1, 0}, {9, 1, 0}, {11, 1, 0},
                                                 {10, 1, 0}};
    EXPECT_EQ(passes, expected);
    // The timer brackets the transparent passes, the compose comes after every view pass.
    auto at = [&](eFrameStep s) {
        return std::find_if(trace.begin(), trace.end(), [s](const eFrameTraceEntry& e) { return e.step == s; }) - trace.begin();
    };
    EXPECT_LT(at(eFrameStep::TimerStart), at(eFrameStep::TimerStop));
    EXPECT_LT(at(eFrameStep::TimerStop), at(eFrameStep::Compose));
    // Submissions: sky, scenery, skid marks, world models under phase 8, the cars of game mode 6.
    std::string order;
    for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories)
        if (c.view == EVIEW_PLAYER1)
            order += c.what;
    EXPECT_NE(order.find("ksdmv"), std::string::npos) << order;
    eWaitForRenderFrame();
    EXPECT_GE(eGetFrameProgramStats().composes, 1u);
    EXPECT_GE(eGetFrameProgramStats().bucketPasses, expected.size());
}

TEST(FrameProgram, ALostDeviceSkipsTheFrameAfterTheTiming)
{
    FrameProgramRig rig;
    GetRenderDisplayConfig().SetRenderingEnabled(false);
    eRenderFrame();
    EXPECT_TRUE(eFrameTrace().empty());
    EXPECT_EQ(eGetFrameProgramStats().framesSkipped, 1u);
    EXPECT_EQ(eGetFrameProgramStats().framesBuilt, 0u);
}

TEST(FrameProgram, AFrameWithoutAReadyDeviceIsSkippedWhileRenderingIsOn)
{
    FrameProgramRig rig;
    eDisplayConfig& display = GetRenderDisplayConfig();
    ReleaseAllRenderTargets(); // the device's shutdown releases its targets first
    display.Shutdown();        // the device is gone; the rendering switch stays on
    display.SetRenderingEnabled(true);
    ASSERT_NE(display.DeviceState(), int32_t(kDeviceReady));
    eRenderFrame();
    EXPECT_TRUE(eFrameTrace().empty());
    EXPECT_EQ(eGetFrameProgramStats().framesSkipped, 1u);
    EXPECT_EQ(eGetFrameProgramStats().framesBuilt, 0u);
}

TEST(FrameProgram, AMovieFrameRecordsOnlyClearFrontEndAndCompose)
{
    FrameProgramRig rig;
    eGetFrameProgramHooks().moviePlaying = [] { return true; };
    eGetFrameProgramHooks().frontEndLayerActive = [] { return true; };
    eGetFrameProgramHooks().drawFrontEnd = [] { FrameProgramRig::Note('f', nullptr, 0); };
    eRenderFrame();
    std::vector<eFrameStep> steps;
    for (const eFrameTraceEntry& e : eFrameTrace())
        steps.push_back(e.step);
    const std::vector<eFrameStep> expected{eFrameStep::FrameStart, eFrameStep::Clear, eFrameStep::Submit,
                                           eFrameStep::Compose, eFrameStep::FrameEnd};
    EXPECT_EQ(steps, expected);
    ASSERT_EQ(FrameProgramRig::sCategories.size(), 1u);
    EXPECT_EQ(FrameProgramRig::sCategories[0].what, 'f');
    EXPECT_EQ(FrameProgramRig::Steps(eFrameStep::Compose)[0].a, 1); // the movie flag
}

TEST(FrameProgram, MotionBlurRecordsFollowDisplayOptionTen)
{
    for (int option : {0, 1}) {
        FrameProgramRig rig;
        GetRenderDisplayConfig().SetOption(10, option);
        eRenderFrame();
        std::vector<int> kinds;
        for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::MotionBlur))
            kinds.push_back(e.b);
        EXPECT_EQ(kinds, option ? std::vector<int>({1, 8, 2, 4}) : std::vector<int>()) << option;
    }
}

// The chains of motion blur the frames recorded (and the render thread drew), as the run reports them.
std::pair<unsigned, unsigned> FrameBlurChains()
{
    const std::string line = eDescribeGrade();
    const size_t at = line.find("motion blur chain ");
    unsigned recorded = 0, drawn = 0;
    if (at != std::string::npos)
        std::sscanf(line.c_str() + at, "motion blur chain %u time(s) recorded, %u drawn", &recorded, &drawn);
    return {recorded, drawn};
}

// The camera of the player's car driving at 40 m/s (about 90 mph) straight ahead.
class FrameBlurMover : public eCameraMover {
public:
    FrameBlurMover()
    {
        bIdentityMatrix(&camera.matrix);
        camera.velocity = bVector3{0.0f, 0.0f, 40.0f};
        camera.fieldOfView = 0x3000;
    }
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
};

// With display option 10 on, the blur object's camera-kind mask chooses which of the view's blur
// records draw: the default mask (8) draws the one after the transparent passes, a cinematic's
// "World" type (1) the one before them, the mask 0 none; a camera cut draws none. The kind of the
// camera mover (the driving camera is 1) does not choose.
TEST(FrameProgram, TheBlurObjectsMaskChoosesTheBlurRecordThatDraws)
{
    struct Case {
        uint32_t mask;
        bool cut;
        unsigned chains;
        uint32_t kind; // the kind the blur object last drew for
    };
    const Case cases[] = {{8, false, 1, 8}, {1, false, 1, 1}, {0, false, 0, 0}, {8, true, 0, 0}};
    for (const Case& c : cases) {
        FrameProgramRig rig;
        GetRenderDisplayConfig().SetOption(10, 1);
        FrameBlurMover mover;
        eView* view = eGetView(EVIEW_PLAYER1);
        view->SetCameraMover(&mover);
        MotionBlur& blur = eGetMotionBlur();
        blur.SetDefaultMotionBlur();
        blur.cameraKindMask = c.mask;
        blur.lastCameraKind = 0;
        if (c.cut)
            eGetFrameProgramHooks().isCameraCut = [] { return true; };
        const auto before = FrameBlurChains();
        eRenderFrame();
        eWaitForRenderFrame();
        const auto after = FrameBlurChains();
        EXPECT_EQ(after.first - before.first, c.chains) << "mask " << c.mask << " cut " << c.cut;
        if (c.chains > 0) {
            EXPECT_EQ(blur.lastCameraKind, c.kind) << c.mask;
            // Driving straight ahead at 40 m/s: a blur out of the middle of the picture.
            EXPECT_GT(blur.opacity, 0.9f);
            EXPECT_LT(blur.cornerOffsets[0], 0.0f);
            EXPECT_GT(blur.cornerOffsets[2], 0.0f);
        }
        view->SetCameraMover(nullptr);
        blur.SetDefaultMotionBlur();
    }
}

TEST(FrameProgram, EnvironmentPassesByGameMode)
{
    struct Case {
        int gameMode;
        std::vector<int> views; // environment views recorded (pair x 2 + view)
    };
    const Case cases[] = {{6, {0, 1, 2, 3, 4, 5}}, {3, {2, 3, 4, 5, 6}}, {4, {}}, {1, {}}};
    for (const Case& c : cases) {
        FrameProgramRig rig;
        eGetRenderViewSettings().gameState = c.gameMode;
        GetRenderDisplayConfig().SetOption(7, 1);
        eRenderFrame();
        std::vector<int> views;
        for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::EnvironmentView))
            views.push_back(e.a);
        EXPECT_EQ(views, c.views) << "game mode " << c.gameMode;
        // View 1 of pair 0 has no content; in game mode 3 the pair flags gain 0x10 where they have 0x8.
        for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::EnvironmentView)) {
            if (e.a == 1) {
                EXPECT_EQ(e.b, 0);
            } else if (e.a == 0) {
                EXPECT_EQ(e.b, 0x4A);
            } else if (e.a == 2) {
                EXPECT_EQ(e.b, 0x342);
            }
        }
    }
}

TEST(FrameProgram, TheFirstExtraViewSubmitsWorldAndModelsTheSecondNone)
{
    FrameProgramRig rig;
    eGetView(EVIEW_DEPTHTEXTURE)->SetEnabled(true);
    eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->SetEnabled(true);
    eRenderFrame();
    int depthScenery = 0, depthModels = 0, transparentScenery = 0;
    for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories) {
        if (c.view == EVIEW_DEPTHTEXTURE && c.what == 's' && c.value == 32)
            ++depthScenery;
        if (c.view == EVIEW_DEPTHTEXTURE && c.what == 'm' && c.value == RENDER_LAYER_WORLD_ZPREPASS)
            ++depthModels;
        if (c.view == EVIEW_DEPTHTEXTURE_TRANSPARENT && (c.what == 's' || c.what == 'm'))
            ++transparentScenery;
    }
    EXPECT_EQ(depthScenery, 1);
    EXPECT_EQ(depthModels, 1);
    EXPECT_EQ(transparentScenery, 0);
    EXPECT_FLOAT_EQ(eGetView(EVIEW_DEPTHTEXTURE)->PassScale(), 0.995f);
    EXPECT_FLOAT_EQ(eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->PassScale(), 1.005f);
    eGetView(EVIEW_DEPTHTEXTURE)->SetEnabled(false);
    eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->SetEnabled(false);
}

// A camera mover standing at a place of its own (not the world's origin).
struct PlacedMover final : eCameraMover {
    PlacedMover()
    {
        bIdentityMatrix(&camera.matrix);
        camera.matrix.v3 = bVector4{-30.0f, 4.0f, -2.0f, 1.0f};
        camera.fieldOfView = 16384;
    }
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
};

// The extra (depth-texture) views see through the first player's camera: they draw that view's
// scene into the depth texture, so with a camera on player 1 the car view callback gets the first
// depth view with player 1's view-projection. Without a camera on player 1 their matrices are the
// identity, and a car drawn through them would be drawn from the world's origin (the front end's
// showroom car covered the whole picture that way): they get no cars then. The shadow cascades are
// placed by the sun: each enabled cascade hands its view to the callback under the cars' shadow
// layer, its view-projection the cascade's matrix, so the cars land in the shadow map where the
// cascade sees them. The player view's cars are drawn as before.
TEST(FrameProgram, TheCascadesPassTheirCarsAndTheDepthViewSeesThroughThePlayersCamera)
{
    PlacedMover player;
    for (bool playerCamera : {false, true}) {
        FrameProgramRig rig;
        eGetRenderViewSettings().gameState = 3;
        GetRenderDisplayConfig().SetOption(14, 3);
        if (playerCamera)
            eGetView(EVIEW_PLAYER1)->AttachCameraMover(&player);
        eRenderFrame();
        EXPECT_TRUE(eGetView(EVIEW_DEPTHTEXTURE)->Enabled()) << "the display configuration has smoke buffers";
        std::vector<int> carViews;
        for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories) {
            if (c.what != 'c')
                continue;
            carViews.push_back(c.view);
            if (c.view >= EVIEW_SHADOWMAP10 && c.view <= EVIEW_SHADOWMAP12) {
                EXPECT_EQ(c.value, int(RENDER_LAYER_CARS_SHADOW)) << "cascade view " << c.view;
            }
            if (c.view == EVIEW_DEPTHTEXTURE || c.view == EVIEW_DEPTHTEXTURE_TRANSPARENT) {
                EXPECT_EQ(c.value, int(RENDER_LAYER_CARSZPREP));
            }
        }
        std::sort(carViews.begin(), carViews.end());
        std::vector<int> expected = {int(EVIEW_PLAYER1), int(EVIEW_SHADOWMAP10), int(EVIEW_SHADOWMAP11),
                                     int(EVIEW_SHADOWMAP12)};
        // Both depth views draw the cars, the second one's transparent parts.
        if (playerCamera)
            expected.insert(expected.begin() + 1, {int(EVIEW_DEPTHTEXTURE), int(EVIEW_DEPTHTEXTURE_TRANSPARENT)});
        EXPECT_EQ(carViews, expected) << (playerCamera ? "player 1 has a camera" : "player 1 has no camera");
        if (playerCamera) {
            const bMatrix4& depth = eGetView(EVIEW_DEPTHTEXTURE)->Matrices().viewProjection;
            const bMatrix4& seen = eGetView(EVIEW_PLAYER1)->Matrices().viewProjection;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(depth.At(r, c), seen.At(r, c)) << "row " << r << " column " << c;
            EXPECT_EQ(eGetView(EVIEW_DEPTHTEXTURE)->DrawView().id, int(EVIEW_DEPTHTEXTURE));
            EXPECT_NEAR(eGetView(EVIEW_DEPTHTEXTURE)->DrawView().eye.x, 30.0f, 1e-4f);
        }
        for (int i = 0; i < 3; ++i) {
            const bMatrix4& vp = eGetView(EVIEW_SHADOWMAP10 + i)->Matrices().viewProjection;
            const bMatrix4& cascade = ShadowCascades::CascadeMatrix(i);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(vp.At(r, c), cascade.At(r, c), 1e-5f) << "cascade " << i << " row " << r << " column " << c;
        }
        // The cascades still submit their world sections.
        int cascadeScenery = 0;
        for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories)
            cascadeScenery += c.what == 's' && c.value == 512 && c.view >= EVIEW_SHADOWMAP10 && c.view <= EVIEW_SHADOWMAP12 ? 1 : 0;
        EXPECT_EQ(cascadeScenery, 3);
        eWaitForRenderFrame();
        if (playerCamera)
            eGetView(EVIEW_PLAYER1)->DetachCameraMover(&player);
        eGetView(EVIEW_DEPTHTEXTURE)->SetEnabled(false);
        eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->SetEnabled(false);
        GetRenderDisplayConfig().SetOption(14, 0);
    }
}

// Without smoke buffers the depth views are off and no depth texture is made: the extra-view
// passes hand nothing to anyone and no record selects the depth texture.
TEST(FrameProgram, WithoutSmokeBuffersTheDepthViewsDrawNothing)
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    const uint8_t smoke = display.mSmokeBuffers;
    display.mSmokeBuffers = 0;
    {
        PlacedMover player;
        FrameProgramRig rig;
        eGetView(EVIEW_PLAYER1)->AttachCameraMover(&player);
        EXPECT_FALSE(eDepthTextureReady());
        eRenderFrame();
        EXPECT_FALSE(eGetView(EVIEW_DEPTHTEXTURE)->Enabled());
        EXPECT_FALSE(eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->Enabled());
        for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories)
            EXPECT_TRUE(c.view != EVIEW_DEPTHTEXTURE && c.view != EVIEW_DEPTHTEXTURE_TRANSPARENT)
                << c.what << " was asked for depth view " << c.view;
        for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::SortBucket))
            EXPECT_NE(e.a, int(RENDER_VIEW_DEPTH));
        eWaitForRenderFrame();
        eGetView(EVIEW_PLAYER1)->DetachCameraMover(&player);
    }
    display.mSmokeBuffers = smoke;
}

TEST(FrameProgram, TheVirtualScreenFollowsTheDisplayAspect)
{
    FrameProgramRig rig;
    eRenderFrame();
    // 640 x 480 is 4:3.
    EXPECT_FLOAT_EQ(eFrameScreenWidth(), 960.0f);
    eGetFrameProgramSettings().wideScreen = true;
    EXPECT_FLOAT_EQ(eFrameScreenWidth(), 1280.0f);
}

TEST(FrameProgram, TheWorldLightValueBlendsTowardTheMeasuredSun)
{
    eResetFrameProgram();
    eGetFrameProgramHooks().sun = [](eFrameSun* s) {
        s->queryMode = 1;
        s->measured = 1.0f;
        s->blendRate = 0.5f;
        return true;
    };
    eUpdateRenderWorld(0.5f); // k = 0.25
    EXPECT_FLOAT_EQ(eFrameWorldLightValue(), 0.25f);
    eUpdateRenderWorld(0.5f);
    EXPECT_FLOAT_EQ(eFrameWorldLightValue(), 0.4375f);
    eGetFrameProgramHooks().sun = [](eFrameSun* s) {
        s->queryMode = 0;
        s->measured = 1.0f;
        s->blendRate = 0.5f;
        return true;
    };
    eUpdateRenderWorld(0.5f); // target 0 outside query mode 1
    EXPECT_FLOAT_EQ(eFrameWorldLightValue(), 0.4375f * 0.75f);
    eResetFrameProgram();
}

TEST(FrameProgram, TheStartUpsDeviceWaitEndsAtOnceWithAReadyDevice)
{
    FrameProgramRig rig;
    const eRenderStartupStats before = eGetRenderStartupStats();
    const uint32_t kicks = eGetHandOffStats().framesKicked;
    eFinishRenderStartup();
    const eRenderStartupStats after = eGetRenderStartupStats();
    EXPECT_EQ(after.framesKicked, before.framesKicked);
    EXPECT_EQ(eGetHandOffStats().framesKicked, kicks);
    // The render-thread hook-up ran once: the lens flare is ready.
    EXPECT_EQ(after.hookUps, before.hookUps + 1);
    EXPECT_EQ(eGetLensFlare().enabled, 1);
    EXPECT_TRUE(eGetSparkList().Enabled());
    // The global lists go back to unset for the other tests.
    for (XSpriteList* list : {&eGetSparkList(), &eGetFlareList(), &eGetSkidList(0), &eGetSkidList(1)})
        list->Release();
    // Their device buffers go before the device.
    eSyncRenderThread();
}

} // namespace

// The mover the mirror tests put on the mirror view.
class FrameMirrorMover : public eCameraMover {
public:
    int GetType() const override { return 7; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
};

// With the mirror view on (its camera attached, the view drawn this frame) the frame clears the
// mirror's target at its start, the mirror view's categories are submitted into its own sort slot
// (the sky without the main-view flag) and its passes run between the mirror's begin and end,
// before the player view's; with the view off none of it is recorded.
TEST(FrameProgram, TheMirrorViewDrawsIntoItsSlotBeforeThePlayerView)
{
    FrameProgramRig rig;
    FrameMirrorMover mover;
    eView* mirror = eGetView(EVIEW_PLAYER1_RVM);
    for (bool on : {false, true}) {
        // The view mode with the mirror turns the mirror view on.
        mirror->SetCameraMover(on ? &mover : nullptr);
        eGetRenderViewSettings().overrideMode = on ? 2 : 0;
        FrameProgramRig::sCategories.clear();
        eRenderFrame();
        EXPECT_EQ(eFrameMirrorActive(), on);
        const std::vector<eFrameTraceEntry>& trace = eFrameTrace();
        auto at = [&](eFrameStep s) {
            return std::find_if(trace.begin(), trace.end(), [s](const eFrameTraceEntry& e) { return e.step == s; }) -
                   trace.begin();
        };
        std::vector<std::vector<int>> mirrorPasses;
        for (const eFrameTraceEntry& e : FrameProgramRig::Steps(eFrameStep::SortBucket))
            if (e.a == RENDER_VIEW_RVM)
                mirrorPasses.push_back({e.b, e.c, e.d});
        std::vector<int> skies;
        for (const FrameProgramRig::Call& c : FrameProgramRig::sCategories)
            if (c.what == 'k' && c.view == EVIEW_PLAYER1_RVM)
                skies.push_back(c.value);
        if (!on) {
            EXPECT_FALSE(FrameProgramRig::Has(eFrameStep::MirrorStart));
            EXPECT_FALSE(FrameProgramRig::Has(eFrameStep::MirrorViewBegin));
            EXPECT_TRUE(mirrorPasses.empty());
            EXPECT_TRUE(skies.empty());
            continue;
        }
        EXPECT_LT(at(eFrameStep::FrameStart), at(eFrameStep::MirrorStart));
        const std::vector<std::vector<int>> expected{{1, 0, 1}, {8, 0, 1}, {11, 0, 1}, {0, 0, 1},
                                                     {1, 1, 0}, {8, 1, 0}, {11, 1, 0}};
        EXPECT_EQ(mirrorPasses, expected);
        EXPECT_EQ(skies, std::vector<int>{10});
        // The mirror's passes lie between its begin and end, all before the player view's first;
        // between its opaque and its transparent passes it draws the cars' shadows it sees.
        const auto begin = at(eFrameStep::MirrorViewBegin), end = at(eFrameStep::MirrorViewEnd);
        ASSERT_LT(begin, end);
        std::vector<std::vector<int>> inside;
        for (auto i = begin + 1; i < end; ++i) {
            const eFrameTraceEntry& e = trace[size_t(i)];
            if (e.step == eFrameStep::DeferredLayer)
                inside.push_back({-1, e.a, e.b});
            else if (e.step == eFrameStep::SortBucket)
                inside.push_back({e.a, e.b, e.c});
        }
        const std::vector<std::vector<int>> inOrder{{RENDER_VIEW_RVM, 1, 0}, {RENDER_VIEW_RVM, 8, 0}, {RENDER_VIEW_RVM, 11, 0},
                                                    {RENDER_VIEW_RVM, 0, 0}, {-1, eCarShadowLayer(EVIEW_PLAYER1_RVM), EVIEW_PLAYER1_RVM},
                                                    {RENDER_VIEW_RVM, 1, 1}, {RENDER_VIEW_RVM, 8, 1}, {RENDER_VIEW_RVM, 11, 1}};
        EXPECT_EQ(inside, inOrder);
        const auto firstPlayerPass = std::find_if(trace.begin(), trace.end(), [](const eFrameTraceEntry& e) {
            return e.step == eFrameStep::SortBucket && e.a == RENDER_VIEW_MAIN_PLAYER_1;
        }) - trace.begin();
        EXPECT_LT(end, firstPlayerPass);
        EXPECT_LT(end, at(eFrameStep::Compose));
    }
    mirror->SetCameraMover(nullptr);
    mirror->SetEnabled(false);
    eGetRenderViewSettings().overrideMode = 0;
}

namespace {

// Each player's view and the mirror draw the cars' ground shadows they see from a layer of their
// own, in their own pass: the two players' views of a split screen each after their opaque passes
// and before their transparent car pass; the reflection and other views draw none.
TEST(FrameProgram, EachPlayersViewDrawsItsOwnCarShadowLayerInItsPass)
{
    std::vector<int> layers;
    for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2), int(EVIEW_PLAYER1_RVM)}) {
        const int layer = eCarShadowLayer(id);
        ASSERT_GE(layer, 0) << id;
        EXPECT_EQ(std::count(layers.begin(), layers.end(), layer), 0) << "two views share a shadow layer";
        layers.push_back(layer);
    }
    for (int id : {int(EVIEW_PLAYER1_REFLECTION), int(EVIEW_PLAYER2_REFLECTION), 21, 31})
        EXPECT_EQ(eCarShadowLayer(id), -1) << id;

    FrameProgramRig rig;
    eGetRenderViewSettings().overrideMode = 3; // two players
    eRenderFrame();
    const std::vector<eFrameTraceEntry>& trace = eFrameTrace();
    for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2)}) {
        const int slot = id == EVIEW_PLAYER1 ? int(RENDER_VIEW_MAIN_PLAYER_1) : int(RENDER_VIEW_MAIN_PLAYER_2);
        // Where the view's shadow layer is drawn among its passes: after its last opaque pass and
        // its transparent world, before its transparent cars.
        std::vector<std::vector<int>> steps;
        for (const eFrameTraceEntry& e : trace)
            if (e.step == eFrameStep::DeferredLayer && e.b == id)
                steps.push_back({-1, e.a});
            else if (e.step == eFrameStep::SortBucket && e.a == slot && e.c == 1)
                steps.push_back({e.b, e.c});
        const std::vector<std::vector<int>> expected{{1, 1}, {8, 1}, {9, 1}, {-1, eCarShadowLayer(id)}, {11, 1}, {10, 1}};
        EXPECT_EQ(steps, expected) << "view " << id;
    }
    eGetRenderViewSettings().overrideMode = 0;
}

// Notes the view id each draw of the frame was bound for (on the render thread).
class FramePassViewMaterial final : public cHVFXMaterial {
public:
    explicit FramePassViewMaterial(const cEffect* effect) : cHVFXMaterial(effect) {}
    bool SetDrawParameters(cParameterScope*, const eDrawView* view, const bMatrix4*, const eLocalLight*, const eMeshEntry*,
                           const bMatrix4*, uint32_t, uint8_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        views.push_back(view != nullptr ? view->id : -1);
        return true;
    }
    std::mutex lock;
    std::vector<int> views;
};

// The render thread runs each pass as soon as its record is written, while this thread records
// the rest of the frame; a render thread that falls behind (a slow device) runs a pass after later
// passes of the same sort slot were recorded. Each pass still draws with the view it was recorded
// with: with two players, both views' particles go into the one particle slot, which each view's
// pass draws through its own camera. Here the render thread is held until the whole frame is
// recorded (it waits on its host for the pass to start), then runs it: the first player's particle
// pass draws both particles with the first player's view, the second player's pass with the
// second's (a view record shared by the slot's passes drew all four with the second's).
TEST(FrameProgram, APassDrawsWithItsOwnViewHoweverLateTheRenderThreadRunsIt)
{
    FrameProgramRig rig;
    drawtest::DrawRig draw;
    drawtest::TestEffect fx(draw.device.device, 1, false);
    FramePassViewMaterial material(&fx.effect);
    static std::unique_ptr<eDrawSolid> sSolid;
    sSolid = draw.MakeSolid(1, 32, 1);
    sSolid->materials = {&material};
    sSolid->entries[0].effect = &fx.effect;
    eGetRenderViewSettings().overrideMode = 3; // two players
    eGetFrameProgramHooks().submitEmitters = [](eView*) { drawtest::SubmitEntry(*sSolid, 0, 0); };
    eWaitForRenderFrame();
    {
        std::lock_guard<std::mutex> hold(rig.thread.host.lock);
        eBuildRenderFrame();
    }
    eWaitForRenderFrame();
    EXPECT_EQ(material.views, (std::vector<int>{EVIEW_PLAYER1, EVIEW_PLAYER1, EVIEW_PLAYER2, EVIEW_PLAYER2}));
    eGetRenderViewSettings().overrideMode = 0;
    eGetFrameProgramHooks().submitEmitters = nullptr;
    sSolid.reset();
}

} // namespace
