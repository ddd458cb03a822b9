// The UI-runtime host: made once over the runtime's core with the game's interface, movie
// packages read through the file system, the screens' movie calls, preloads, update on the main
// loop and render on another thread, input, the curtain, the colour control and the full-screen
// movie query.
#include "FrameworkHostSupport.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/frame/FrameTick.h"
#include "game/frontend/framework/ColourGradientCustomControl.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEHostFrontEnd.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FETimer.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/input/ActionID.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "packages/mox/player/MoxFuncs.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class FrameworkHost : public FrameworkHostRoot {};

struct HostPreloadProbe {
    int calls = 0;
    static void Done(void* self) { ++static_cast<HostPreloadProbe*>(self)->calls; }
};

} // namespace

// First among the tests that make a host (the runtime, made once, stays for the process).
TEST_F(FrameworkHost, UpdatesOnTheMainLoopWhileTheRenderThreadRenders)
{
    // In a fresh process: the runtime is made once a process: this test makes the first.
    if (!testsupport::InFreshProcess())
        return;
    WriteDemoFrontEnd();
    ASSERT_EQ(FontManager::Get().LoadTable(nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48, 26, 22)}).data(),
                                           nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48, 26, 22)}).size()),
              FontManager::LoadResult::Ok);
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    const char* push[2] = {"TreeMenu", "3"};
    bool undefined = false;
    (void)push, (void)undefined; // the root movie alone: a pushed screen's texts would outlive the runtime's stop
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::thread render([&] {
        while (!stop.load()) {
            host->Render();
            renders.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Updates and renders interleave: each update waits for a render after it.
    for (int i = 0; i < 30; ++i) {
        host->Update();
        const int seen = renders.load();
        while (renders.load() == seen)
            std::this_thread::yield();
    }
    stop.store(true);
    render.join();
    host->Update();
    EXPECT_GT(renders.load(), 0);
    EXPECT_GT(FEDrawList::SubmittedQuads() + uint64_t(FEDrawList::LastFrameQuads()), 0u)
        << "the movies' shapes and texts were drawn into the host's list";
    FontManager::Get().Clear();
}

TEST_F(FrameworkHost, MadeOnceItLoadsTheRootMovieWithoutAReport)
{
    // In a fresh process: the root movie stays for the process: its first frame runs only in a fresh one.
    if (!testsupport::InFreshProcess())
        return;
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(MoxManager::Create(), host) << "made once";
    EXPECT_TRUE(host->IsReady());
    EXPECT_TRUE(host->HasRootMovie());
    EXPECT_EQ(host->AssertionCount(), 0u) << "the callback table passes the runtime's start-up checks";
    // The table the auxiliary runtime filled: the stage is ours, the members nobody fills stay null.
    ASSERT_NE(gMoxFuncs.pfnGetStageWidth, nullptr);
    EXPECT_EQ(gMoxFuncs.pfnGetStageWidth(), 640.0f);
    EXPECT_EQ(gMoxFuncs.pfnGetStageHeight(), 480.0f);
    EXPECT_EQ(gMoxFuncs.pfnSendVariables, nullptr);
    EXPECT_EQ(gMoxFuncs.pfnIsGeometryEnabled, nullptr);
    EXPECT_EQ(gMoxFuncs.pfnUndefinedReference, nullptr);
    EXPECT_EQ(gMoxFuncs.pfnCustomSavedInputHandler, nullptr);
    EXPECT_EQ(gMoxFuncs.pfnExternalReferenceNotify, nullptr);
    EXPECT_EQ(Variable("pushCount"), "0") << "the root movie's first frame ran";
    EXPECT_FLOAT_EQ(FEGetUIFrameTime(), 1.0f / 30.0f);
    EXPECT_GT(host->FrameCount(), 0u);
    // Without a fixed time the UI advances by the engine frame's time (it stayed 0 for ever, so no
    // UI timer, fade or delay ever ran out).
    host->SetFixedFrameTime(0.0f);
    const float saved = FrameSeconds;
    FrameSeconds = 0.05f;
    host->Update();
    EXPECT_FLOAT_EQ(FEGetUIFrameTime(), 0.05f);
    EXPECT_FLOAT_EQ(host->FrameTime(), 0.05f);
    FrameSeconds = saved;
    host->SetFixedFrameTime(1.0f / 30.0f);
}

TEST_F(FrameworkHost, ScreensPushIntoTheirLevelsThroughTheRootMovie)
{
    // In a fresh process: counts the root movie's pushes from its first frame.
    if (!testsupport::InFreshProcess())
        return;
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    FE::IScreenMovie& movie = FE::ScreenMovie();
    ASSERT_TRUE(movie.HasRootMovie());
    const char* push[2] = {"Title", "602"};
    bool undefined = true;
    char result[32];
    EXPECT_TRUE(movie.Call("_level0", "gblPushScreen", 2, push, result, sizeof result, &undefined));
    EXPECT_FALSE(undefined);
    EXPECT_STREQ(result, "true");
    EXPECT_EQ(Variable("lastPushed"), "Title");
    EXPECT_EQ(Variable("pushCount"), "1");
    for (int i = 0; i < 4; ++i)
        host->Update();
    EXPECT_EQ(Variable("OVERLAY_602.ready"), "true") << "the host loaded the pushed movie into its level's clip";
    EXPECT_TRUE(movie.Call("_level0.OVERLAY_602.Screen", "FadeFront", 0, nullptr, result, sizeof result, &undefined));
    EXPECT_TRUE(undefined) << "the screen object exists; the function does not";
    EXPECT_FALSE(movie.Call("_level0.OVERLAY_604.Screen", "FadeFront", 0, nullptr, result, sizeof result, &undefined))
        << "no call on a level without a movie";
    EXPECT_TRUE(undefined);
    const char* pop[1] = {"602"};
    EXPECT_TRUE(movie.Call("_level0", "gblPopScreen", 1, pop, nullptr, 0, &undefined));
    host->Update();
    EXPECT_EQ(Variable("lastPopped"), "602");
    EXPECT_NE(Variable("OVERLAY_602.ready"), "true") << "the popped level is gone";

    EXPECT_TRUE(movie.Call("_level0", "noSuchFunction", 0, nullptr, result, sizeof result, &undefined));
    EXPECT_TRUE(undefined) << "an undefined result";
    EXPECT_STREQ(result, "");
    const char* badLevel[2] = {"Title", "../9"};
    movie.Call("_level0", "gblPushScreen", 2, badLevel, nullptr, 0, &undefined);
    host->Update();
    EXPECT_EQ(host->AssertionCount(), 0u);
}

TEST_F(FrameworkHost, PreloadsAnswerOnceThePackageIsInAndRefuseUnsafeNames)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    HostPreloadProbe found, missing, unsafe;
    host->PreloadMovie("TextureLibrary", &HostPreloadProbe::Done, &found, 0);
    host->PreloadMovie("NoSuchMovie", &HostPreloadProbe::Done, &missing, 0);
    WriteGameFile("FRONTEND\\secret.BIG", nrtools::WriteMoviePackage(nrtools::MovieImage{}));
    host->PreloadMovie("..\\secret", &HostPreloadProbe::Done, &unsafe, 0);
    host->Update();
    EXPECT_EQ(found.calls, 0) << "answered at the update after the load";
    host->Update();
    EXPECT_EQ(found.calls, 1);
    EXPECT_EQ(missing.calls, 1) << "a failed preload answers too";
    EXPECT_EQ(unsafe.calls, 1);
    EXPECT_TRUE(host->IsPreloaded("TextureLibrary"));
    EXPECT_FALSE(host->IsPreloaded("NoSuchMovie"));
    EXPECT_FALSE(host->IsPreloaded("..\\secret")) << "a name from data stays inside the movie folder";
    host->Update();
    EXPECT_EQ(found.calls, 1) << "once";
}

TEST(FrameworkHostInput, BlockedInputReachesNoMovieAndSticksAreSigned)
{
    FEUiControllerInput* input = CreateUiControllerInput();
    ASSERT_NE(input, nullptr);
    EXPECT_NE(CreateUiControllerInput()->Generation(), 0u);
    input = FEGetUiControllerInput();
    std::vector<uint32_t> seen;
    auto take = [&](int32_t, uint32_t code, bool) { seen.push_back(code); };
    input->OnAction(0, FRONTENDACTION_ACCEPT, true);
    input->OnAction(0, CAMERAACTION_360, true); // not a front-end button
    FEBlockMovieInput();
    EXPECT_FALSE(FEIsMovieInputUnblocked());
    input->OnAction(0, FRONTENDACTION_CANCEL, true);
    input->Deliver(take);
    EXPECT_TRUE(seen.empty()) << "nothing reaches the movie while blocked";
    input->OnAction(1, FRONTENDACTION_UP, true);
    FEUnblockMovieInput();
    input->OnAction(1, FRONTENDACTION_DOWN, false);
    input->Deliver(take);
    EXPECT_EQ(seen, std::vector<uint32_t>{FE_INPUT_DOWN}) << "input queued while blocked stays away";

    FEAnalogInput analog(0);
    analog.OnAction(FRONTENDACTION_RIGHT, 0.5f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 0.5f) << "+v for FRONTENDACTION_RIGHT";
    analog.OnAction(FRONTENDACTION_LEFT, 0.25f);
    analog.OnAction(FRONTENDACTION_RTRIGGER, 2.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, -0.25f) << "-v for FRONTENDACTION_LEFT";
    EXPECT_FLOAT_EQ(analog.rightTrigger, 1.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 0.0f);
    FEBlockMovieInput();
    analog.OnAction(FRONTENDACTION_UP, 1.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickY, 0.0f);
    FEUnblockMovieInput();
    // The pad input hands its actions to every live reader of the pad, copies included.
    {
        FEAnalogInput other(1);
        FEAnalogInput copy(analog);
        FEAnalogInput::Feed(0, FRONTENDACTION_RIGHT, 0.75f);
        analog.Poll();
        copy.Poll();
        other.Poll();
        EXPECT_FLOAT_EQ(analog.stickX, 0.75f);
        EXPECT_FLOAT_EQ(copy.stickX, 0.75f);
        EXPECT_FLOAT_EQ(other.stickX, 0.0f) << "another pad's reader";
    }
    FEAnalogInput::Feed(0, FRONTENDACTION_LEFT, 1.0f); // the copy has gone: nothing dangles
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, -1.0f);
    FEGetMouseState() = FEMouseState{};
}

TEST(FrameworkHostCurtain, ClosesAtOnceHoldsAndOpensOverItsTime)
{
    FETimer::Reset();
    FEFadeCurtain::Close(true);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 1.0f) << "black at once";
    EXPECT_TRUE(FETimer::IsHeld());
    FETimer::Update(5.0f);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 1.0f) << "held until opened";
    FETimer::StartAlternate(2.0f, 0);
    EXPECT_FALSE(FETimer::IsClosed());
    EXPECT_FLOAT_EQ(FETimer::Elapsed(), 5.0f) << "opening keeps the elapsed time";
    FETimer::Update(1.0f);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 0.5f);
    FETimer::Update(1.0f);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 0.0f);
    FETimer::Start(0.0f, 0);
    EXPECT_EQ(FETimer::Elapsed(), 0.0f) << "closing restarts the timer";
    FETimer::Stop();
    FETimer::Update(FETimer::kDefaultOpenSeconds);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 0.0f) << "Stop opens over the default time";
    FETimer::StartAlternate(0.0f, 0);
    EXPECT_FLOAT_EQ(FETimer::Alpha(), 0.0f);
    FETimer::Reset();
}

TEST(FrameworkHostControls, ColourControlFadesAndPreviewKeepsItsRanges)
{
    FE::ColourGradientCustomControl control;
    control.StartFadeIn(2.0f);
    EXPECT_FLOAT_EQ(control.Update(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(control.Update(1.0f), 1.0f);
    EXPECT_FALSE(control.IsFading());
    control.StartFadeOut(4.0f);
    EXPECT_FLOAT_EQ(control.Update(0.125f), 0.5f);
    EXPECT_FLOAT_EQ(control.Update(1.0f), 0.0f);
    ColourWheelPreview p;
    p.hue = 0;
    EXPECT_EQ(p.ToARGB(), 0xFFFF0000u) << "hue 0 at full saturation and brightness is red";
    p.brightness = 0.0f;
    EXPECT_EQ(p.ToARGB(), 0xFF000000u);
    p.hue = 200;
    p.saturation = 7.0f;
    p.Clamp();
    EXPECT_EQ(p.hue, 69);
    EXPECT_FLOAT_EQ(p.saturation, 1.0f);
    control.preview.hue = 0;
    control.StartFadeIn(0.0f);
    EXPECT_EQ(control.DrawColour(), 0xFFFF0000u);
}

TEST(FrameworkHostMovie, FullScreenMoviePlaysInStateFive)
{
    EXPECT_FALSE(MoviePlayerZT::IsMoviePlaying());
    MoviePlayerZT::Play("intro", 3);
    EXPECT_EQ(MoviePlayerZT::GetState(), MoviePlayerZT::kStatePlaying);
    EXPECT_TRUE(MoviePlayerZT::IsMoviePlaying());
    EXPECT_TRUE(FEGetHostFrontEnd().IsFullScreenMoviePlaying());
    EXPECT_STREQ(MoviePlayerZT::CurrentMovie(), "intro");
    MoviePlayerZT::Update();
    MoviePlayerZT::Update();
    EXPECT_TRUE(MoviePlayerZT::IsMoviePlaying());
    MoviePlayerZT::Update();
    EXPECT_FALSE(MoviePlayerZT::IsMoviePlaying());
    MoviePlayerZT::Play("loop", 0);
    for (int i = 0; i < 10; ++i)
        MoviePlayerZT::Update();
    EXPECT_TRUE(MoviePlayerZT::IsMoviePlaying());
    MoviePlayerZT::Stop();
    EXPECT_EQ(MoviePlayerZT::GetState(), 0);
}

TEST_F(FrameworkHost, TheFrameProgramRecordsTheHostsRenderAndResetsReachIt)
{
    WriteDemoFrontEnd();
    FontManager::Get().Clear();
    const std::vector<uint8_t> fonts = nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48, 26, 22)});
    ASSERT_EQ(FontManager::Get().LoadTable(fonts.data(), fonts.size()), FontManager::LoadResult::Ok);
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    FEInitialiseServices();
    eCallRenderHook(eRenderHook::NotifyMovieLayer);
    EXPECT_EQ(host->DeviceResetCount(), 1u);
    eSetRenderHook(eRenderHook::NotifyMovieLayer, nullptr);

    eFrameProgramHooks& hooks = eGetFrameProgramHooks();
    ASSERT_NE(hooks.frontEndLayerActive, nullptr);
    ASSERT_NE(hooks.drawFrontEnd, nullptr);
    EXPECT_TRUE(hooks.frontEndLayerActive()) << "the front-end layer is on while the host runs";
    // Without a frame being handed over the frame queue runs a record at once: the host renders.
    FEDrawList::Reset();
    host->Update();
    hooks.drawFrontEnd();
    EXPECT_GT(FEDrawList::LastFrameQuads(), 0) << "the root movie's title was drawn";
    hooks.frontEndLayerActive = nullptr;
    hooks.drawFrontEnd = nullptr;
    FontManager::Get().Clear();
}
