// The UI-runtime host: made once over the runtime's core with the game's interface, movie
// packages read through the file system, the screens' movie calls, preloads, update on the main
// loop and render on another thread, input, the curtain, the colour control and the full-screen
// movie query.
#include "FrameworkHostSupport.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/mox/ActionAssembler.h"
#include "demo/DemoFont.h"
#include "demo/DemoFrontEndArt.h"
#include "demo/DemoMovies.h"
#include "formats/mox/MovieImageWriter.h"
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
#include "host/DebugOutput.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLayoutRequest.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/script/MoxMath.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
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

// A movie package damaged inside (an intact archive holding a garbled image, or bytes changed
// anywhere) is named on standard error with its file and what is wrong, its level stays empty,
// the runtime reports nothing, and the next screen pushed loads as before.
TEST_F(FrameworkHost, ADamagedMovieIsNamedAndItsScreenGoesOnWithoutIt)
{
    struct Sink {
        std::string text;
        static void Take(const char* t, void* self) { static_cast<Sink*>(self)->text += t; }
    };
    const std::vector<uint8_t> title = [] {
        for (const nrtools::DemoFile& f : nrtools::DemoFrontEndFiles())
            if (f.path == "FRONTEND\\UI\\Title.BIG")
                return f.bytes;
        return std::vector<uint8_t>{};
    }();
    ASSERT_FALSE(title.empty());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* said;
    };
    std::vector<Case> cases;
    {
        // Well-formed archives whose image is noise: with no movie header at all it is refused
        // before the runtime sees it; under the header of a real movie the runtime reads and
        // refuses it.
        std::mt19937 noise(7);
        nrtools::MovieImage garbled;
        garbled.image.resize(600);
        for (uint8_t& b : garbled.image)
            b = uint8_t(noise());
        garbled.constants.resize(64);
        for (uint8_t& b : garbled.constants)
            b = uint8_t(noise());
        cases.push_back({"garbled image", nrtools::WriteMoviePackage(garbled),
                         "is damaged (its movie image is not one the UI runtime reads)"});
        const nrtools::MovieImage real = nrtools::WriteMovieImage(nrtools::DemoMenuMovieDescription());
        std::copy(real.image.begin(), real.image.begin() + 16, garbled.image.begin());
        cases.push_back({"garbled image under a real header", nrtools::WriteMoviePackage(garbled),
                         "is damaged (the UI runtime refused its movie image)"});
    }
    // One byte changed in the directory's tail, the image, the constants and the check value.
    for (size_t at : {size_t(40), title.size() / 3, title.size() / 2, title.size() - 20, title.size() - 2}) {
        std::vector<uint8_t> flipped = title;
        flipped[at] ^= 0x5A;
        cases.push_back({"one byte changed", flipped, nullptr});
    }
    {
        // A hand-made archive without the check value.
        std::vector<uint8_t> cut = title;
        cut.resize(cut.size() - 4);
        cases.push_back({"no check value", cut, nullptr});
    }
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    FE::IScreenMovie& movie = FE::ScreenMovie();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(i));
        // A fresh name each time: the runtime keeps a file it has seen.
        const std::string name = "TitleDamaged" + std::to_string(i);
        WriteGameFile("FRONTEND\\UI\\" + name + ".BIG", c.bytes);
        Sink sink;
        host::SetDebugOutputSink(&Sink::Take, &sink);
        const uint32_t asserts = host->AssertionCount();
        const char* push[2] = {name.c_str(), "602"};
        bool undefined = false;
        ASSERT_TRUE(movie.Call("_level0", "gblPushScreen", 2, push, nullptr, 0, &undefined));
        for (int frame = 0; frame < 6; ++frame)
            host->Update();
        host::SetDebugOutputSink(nullptr, nullptr);
        const std::string lead = "nightrun: UI movie package \"" + name + "\" cannot be loaded: FRONTEND\\UI\\" + name +
                                 ".BIG is damaged";
        const size_t at = sink.text.find(lead);
        ASSERT_NE(at, std::string::npos) << sink.text;
        EXPECT_NE(sink.text.find("; its screen shows without it\n", at), std::string::npos) << sink.text;
        if (c.said != nullptr) {
            EXPECT_NE(sink.text.find(c.said, at), std::string::npos) << sink.text;
        }
        EXPECT_EQ(host->AssertionCount(), asserts) << "the runtime read none of it: " << sink.text;
        EXPECT_NE(Variable("OVERLAY_602.ready"), "true");
        const char* pop[1] = {"602"};
        movie.Call("_level0", "gblPopScreen", 1, pop, nullptr, 0, &undefined);
        host->Update();
    }
    // The intact movie still loads into the level.
    const char* push[2] = {"Title", "602"};
    bool undefined = false;
    ASSERT_TRUE(movie.Call("_level0", "gblPushScreen", 2, push, nullptr, 0, &undefined));
    for (int frame = 0; frame < 6; ++frame)
        host->Update();
    EXPECT_EQ(Variable("OVERLAY_602.ready"), "true");
    const char* pop[1] = {"602"};
    movie.Call("_level0", "gblPopScreen", 1, pop, nullptr, 0, &undefined);
    host->Update();
}

// At the end of the program the runtime stops with its movies in: the host, the target and the
// core go, the program's stop step reaches it, and a host made later starts a runtime afresh.
TEST_F(FrameworkHost, TheRuntimeStopsWithItsMoviesInAndAnotherStartsAfter)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    FE::IScreenMovie& movie = FE::ScreenMovie();
    const char* push[2] = {"TreeMenu", "602"};
    bool undefined = false;
    ASSERT_TRUE(movie.Call("_level0", "gblPushScreen", 2, push, nullptr, 0, &undefined));
    for (int frame = 0; frame < 4; ++frame) {
        host->Update();
        host->Render();
    }
    ASSERT_TRUE(MoxManager::RuntimeRunning());
    struct Sink {
        std::string text;
        static void Take(const char* t, void* self) { static_cast<Sink*>(self)->text += t; }
    } said;
    host::SetDebugOutputSink(&Sink::Take, &said);
    FEGetHostFrontEnd().StopUIRuntime();
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(said.text, "nightrun: UI host: the UI runtime is stopped\n") << "no file outlives its list";
    EXPECT_EQ(MoxManager::Get(), nullptr);
    EXPECT_FALSE(MoxManager::RuntimeRunning()) << "the runtime's target and core are gone";
    MoxManager::Shutdown(); // once only: a second stop does nothing

    host = StartHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(MoxManager::RuntimeRunning());
    EXPECT_TRUE(host->HasRootMovie());
    EXPECT_EQ(Variable("pushCount"), "0") << "the root movie loaded afresh";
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

// A held key: the pad input queues its press once, when it goes down, and tells the readers every
// frame how far it is held. The reader gives the held value on every poll until the key is let go
// (before, it gave only the actions seen since its last poll: a held key counted for one poll).
TEST(FrameworkHostInput, AHeldActionCountsOnEveryPollUntilItIsLetGo)
{
    FEAnalogInput analog(0);
    FEAnalogInput other(1);
    struct Case {
        int32_t action;
        float FEAnalogInput::*value;
        float sign;
    };
    const Case cases[] = {
        {FRONTENDACTION_RIGHT, &FEAnalogInput::stickX, 1.0f},
        {FRONTENDACTION_LEFT, &FEAnalogInput::stickX, -1.0f},
        {FRONTENDACTION_UP, &FEAnalogInput::stickY, 1.0f},
        {FRONTENDACTION_DOWN, &FEAnalogInput::stickY, -1.0f},
        {FRONTENDACTION_RRIGHT, &FEAnalogInput::stick2X, 1.0f},
        {FRONTENDACTION_RDOWN, &FEAnalogInput::stick2Y, -1.0f},
        {FRONTENDACTION_LTRIGGER, &FEAnalogInput::leftTrigger, 1.0f},
        {FRONTENDACTION_RTRIGGER, &FEAnalogInput::rightTrigger, 1.0f},
    };
    constexpr int kHeldPolls = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Down: the press, then the held value on each frame the key stays down.
        FEAnalogInput::Feed(0, c.action, 1.0f);
        int counted = 0;
        for (int poll = 0; poll < kHeldPolls; ++poll) {
            FEAnalogInput::Hold(0, c.action, 1.0f);
            analog.Poll();
            other.Poll();
            counted += analog.*c.value == c.sign ? 1 : 0;
            EXPECT_EQ(other.*c.value, 0.0f) << "another pad's reader";
        }
        EXPECT_EQ(counted, kHeldPolls) << "the held key counts on every poll";
        // Let go: nothing from the next poll on.
        FEAnalogInput::Hold(0, c.action, 0.0f);
        for (int poll = 0; poll < 3; ++poll) {
            analog.Poll();
            EXPECT_EQ(analog.*c.value, 0.0f) << "poll " << poll << " after the key was let go";
        }
    }
    // A tap shorter than a poll (down and up before it) still counts once.
    FEAnalogInput::Feed(0, FRONTENDACTION_RIGHT, 1.0f);
    FEAnalogInput::Hold(0, FRONTENDACTION_RIGHT, 0.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 1.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 0.0f);
    // A held half-way stick keeps its value; the input block gives zero while it lasts.
    FEAnalogInput::Hold(0, FRONTENDACTION_LEFT, 0.5f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, -0.5f);
    FEBlockMovieInput();
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 0.0f);
    FEUnblockMovieInput();
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, -0.5f);
    FEAnalogInput::Hold(0, FRONTENDACTION_LEFT, 0.0f);
    analog.Poll();
    EXPECT_FLOAT_EQ(analog.stickX, 0.0f);
}

// A root movie whose key listener writes every key event it hears into its `log` (the handlers
// run with the listener as their scope), as "down|up <Key.getCode()> <Key.getController()>;".
nrtools::MovieDescription KeyLoggingRootMovie()
{
    auto handler = [](const char* name, const char* word) {
        return std::string("Push \"listener\"\nGetVariable\nPush \"") + name + "\"\nDefineFunction \"\", (), E" + name +
               "\nPush \"log\", \"log\"\nGetVariable\nPush \"" + word +
               " \"\nAdd2\nPush 0, \"Key\"\nGetVariable\nPush \"getCode\"\nCallMethod\nAdd2\nPush \" \"\nAdd2\n"
               "Push 0, \"Key\"\nGetVariable\nPush \"getController\"\nCallMethod\nAdd2\nPush \";\"\nAdd2\nSetVariable\nE" +
               name + ":\nSetMember\n";
    };
    nrtools::MovieDescription d;
    d.msPerFrame = 33;
    d.timeline.frames.resize(1);
    std::string error;
    d.timeline.frames[0].controls.push_back(nrtools::MovieControl::DoAction(nrtools::AssembleActions(
        "Push \"listener\", 0, \"Object\"\nNewObject\nSetVariable\nPush \"listener\"\nGetVariable\nPush \"log\", \"\"\nSetMember\n" +
            handler("onKeyDown", "down") + handler("onKeyUp", "up") +
            "Push \"listener\"\nGetVariable\nPush 1, \"Key\"\nGetVariable\nPush \"addListener\"\nCallMethodPop\n"
            "Push \"ready\", true\nSetVariable\nStop\nEnd\n",
        &error)));
    EXPECT_EQ(error, "");
    return d;
}

TEST_F(FrameworkHost, APadTapReachesTheMovieAsPressedThenReleasedOnItsPad)
{
    WriteGameFile("FRONTEND\\UI\\PADROOT.BIG", nrtools::WriteMoviePackage(nrtools::WriteMovieImage(KeyLoggingRootMovie())));
    MoxManager* host = StartHost(20, "PADROOT");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    for (int frame = 0; frame < 20 && Variable("ready") != "true"; ++frame)
        host->Update(); // its first frame plays
    ASSERT_EQ(Variable("ready"), "true");
    FEUnblockMovieInput();
    FEUiControllerInput* input = CreateUiControllerInput();
    struct Case {
        int32_t pad;
        int32_t action;
        const char* heard; // what the listener logs for the tap, in order
    } cases[] = {
        {0, FRONTENDACTION_UP, "down 38 0;up 38 0;"},      // the runtime's up arrow (code 14)
        {0, FRONTENDACTION_DOWN, "down 40 0;up 40 0;"},    // down arrow (15)
        {1, FRONTENDACTION_LEFT, "down 37 1;up 37 1;"},    // left (1), on the second pad
        {3, FRONTENDACTION_RIGHT, "down 39 3;up 39 3;"},   // right (2), on the fourth
        {0, FRONTENDACTION_ACCEPT, "down -1 0;up -1 0;"},  // accept is code 0: no key code of its own
        {2, FRONTENDACTION_CANCEL, "down 8 2;up 8 2;"},    // back reads as Backspace
        {0, FRONTENDACTION_START, "down 27 0;up 27 0;"},   // start reads as Escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        // The tap: its press and its release in one frame's input.
        const std::string before = Variable("listener.log");
        input->OnAction(c.pad, c.action, true);
        input->OnAction(c.pad, c.action, false);
        host->Update();
        host->Update();
        const std::string log = Variable("listener.log");
        ASSERT_EQ(log.compare(0, before.size(), before), 0);
        EXPECT_EQ(log.substr(before.size()), c.heard);
    }
    EXPECT_EQ(host->AssertionCount(), 0u);
}

// A host made for another root movie than the last one's: the screens it pushes reach the new
// root, not the old one still on level 0 while the new one loads.
TEST_F(FrameworkHost, AHostForAnotherRootMovieCallsTheNewRoot)
{
    WriteGameFile("FRONTEND\\UI\\PADROOT.BIG", nrtools::WriteMoviePackage(nrtools::WriteMovieImage(KeyLoggingRootMovie())));
    MoxManager* host = StartHost(20, "PADROOT");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    MoxManager::Destroy();

    WriteDemoFrontEnd();
    host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    const char* push[2] = {"Title", "602"};
    bool undefined = true;
    ASSERT_TRUE(FE::ScreenMovie().Call("_level0", "gblPushScreen", 2, push, nullptr, 0, &undefined));
    EXPECT_FALSE(undefined) << "the demo root's screen function answers";
    for (int frame = 0; frame < 6; ++frame)
        host->Update();
    EXPECT_EQ(Variable("OVERLAY_602.ready"), "true") << "the screen's movie came in and ran its first frame";
    EXPECT_EQ(host->AssertionCount(), 0u);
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
    // In a fresh process: the front end's services install their render and frame hooks once a
    // process, and another test may have made that first call and changed the hooks since.
    if (!testsupport::InFreshProcess())
        return;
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

namespace {

// A movie of text fields, each in its own colour (the text character's 0xRRGGBB, or the one its
// script writes) and under its own colour transform; field i shows the letter 'A' + i.
struct TintedField {
    const char* what;
    uint32_t colour;        // the text character's
    uint32_t scriptColour;  // written to textColor by the movie's script, 0 for none
    uint32_t multiply, add; // the placement's colour transform
    uint32_t drawn;         // the colour of the glyphs drawn, ARGB
};

nrtools::MovieDescription TintedFieldsMovie(const std::vector<TintedField>& fields)
{
    nrtools::MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(2 + fields.size());
    d.characters[1].type = 3;
    d.characters[1].fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    d.timeline.frames.resize(1);
    std::string script;
    for (size_t i = 0; i < fields.size(); ++i) {
        nrtools::MovieCharacter& t = d.characters[2 + i];
        t.type = 2;
        t.fontId = 1;
        t.colour = fields[i].colour;
        t.height = 16.0f;
        t.initialText = std::string(1, char('A' + i));
        nrtools::MoviePlace p;
        p.flags = 0x02u | 0x04u | 0x08u | 0x20u; // character, matrix, colour transform, name
        p.depth = uint32_t(1 + i);
        p.characterId = int32_t(2 + i);
        p.matrix = {1, 0, 0, 1, 40.0f * float(i), 100.0f};
        p.multiplyColour = fields[i].multiply;
        p.addColour = fields[i].add;
        p.name = "field" + std::to_string(i);
        d.timeline.frames[0].controls.push_back(nrtools::MovieControl::Place(p));
        if (fields[i].scriptColour != 0)
            script += "Push \"field" + std::to_string(i) + "\"\nGetVariable\nPush \"textColor\", " +
                      std::to_string(fields[i].scriptColour) + "\nSetMember\n";
    }
    std::string error;
    d.timeline.frames[0].controls.push_back(
        nrtools::MovieControl::DoAction(nrtools::AssembleActions(script + "Push \"ready\", true\nSetVariable\nStop\nEnd\n", &error)));
    EXPECT_EQ(error, "");
    return d;
}

} // namespace

// A text field draws in its own colour through its colour transform: the glyphs the draw list
// receives carry the colour a person sees (ARGB there), whatever order the runtime's colour
// words keep their channels in.
TEST_F(FrameworkHost, ATextFieldDrawsInItsOwnColourThroughItsColourTransform)
{
    // A transform's packed word from its channels (multiply or add).
    auto word = [](int r, int g, int b, int a) {
        MoxColourRecord c;
        c.SetChannel(0, int32_t(a));
        c.SetChannel(1, int32_t(r));
        c.SetChannel(2, int32_t(g));
        c.SetChannel(3, int32_t(b));
        return c.GetWord();
    };
    const uint32_t identity = word(255, 255, 255, 255), none = word(0, 0, 0, 0);
    const std::vector<TintedField> fields = {
        {"a red field", 0xFF0000u, 0, identity, none, 0xFFFF0000u},
        {"a blue field", 0x0000FFu, 0, identity, none, 0xFF0000FFu},
        {"a white field under a transform that keeps only red", 0xFFFFFFu, 0, word(255, 0, 0, 255), none, 0xFFFF0000u},
        {"a blue field with red added", 0x0000FFu, 0, identity, word(255, 0, 0, 0), 0xFFFF00FFu},
        {"a white field its script turns green", 0xFFFFFFu, 0x00FF00u, identity, none, 0xFF00FF00u},
        {"an orange field at half its alpha", 0xFF8000u, 0, word(255, 255, 255, 128), none, 0x80FF8000u},
    };
    WriteGameFile("FRONTEND\\UI\\TINTROOT.BIG", nrtools::WriteMoviePackage(nrtools::WriteMovieImage(TintedFieldsMovie(fields))));
    MoxManager* host = StartHost(20, "TINTROOT");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    for (int frame = 0; frame < 20 && Variable("ready") != "true"; ++frame)
        host->Update();
    ASSERT_EQ(Variable("ready"), "true");
    const std::vector<uint8_t> fonts = nrtools::WriteFontTable({nrtools::DemoFont()});
    ASSERT_EQ(FontManager::Get().LoadTable(fonts.data(), fonts.size()), FontManager::LoadResult::Ok);
    host->Update();
    FEDrawList::Reset();
    host->Render();
    const std::vector<FEDrawQuad> quads = FEDrawList::EndedQuads();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TintedField& f = fields[i];
        int glyphs = 0;
        for (const FEDrawQuad& q : quads) {
            if (q.code != uint32_t('A' + i))
                continue;
            ++glyphs;
            EXPECT_EQ(q.colour, f.drawn) << f.what << std::hex << ": drawn 0x" << q.colour << ", wanted 0x" << f.drawn;
            EXPECT_NEAR(q.corner[0], 40.0f * float(i), 8.0f) << f.what;
        }
        EXPECT_GE(glyphs, 1) << f.what;
    }
    EXPECT_EQ(host->AssertionCount(), 0u);
    FEDrawList::Reset();
    FontManager::Get().Clear();
}

namespace {

// A movie of shape pairs: pair i's first shape is a bar `width` x 20 in `first`, its second a
// shape in `second` (colour 0 of its fill) whose fill is as tall as the first's or not, its
// unused second colour the first's or its own; each pair stands on its own row.
struct ShapePair {
    const char* what;
    bool sameHeight;
    bool sameSecondColour;
    // The second shape stands in a clip of its own, scaled across to this percentage by the
    // movie's script (0: placed as the first is).
    int clipScale = 0;
};

constexpr uint32_t kPairFirstColour = 0xFF203040u, kPairSecondColour = 0xFFF08020u;

nrtools::MovieDescription ShapePairsMovie(const std::vector<ShapePair>& pairs)
{
    nrtools::MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(1 + 3 * pairs.size());
    d.timeline.frames.resize(1);
    std::string script;
    for (size_t i = 0; i < pairs.size(); ++i) {
        nrtools::MovieShapeFill first;
        first.colour[0] = first.colour[1] = kPairFirstColour;
        first.rect[2] = 200.0f, first.rect[3] = 20.0f;
        nrtools::MovieShapeFill second = first;
        second.colour[0] = kPairSecondColour;
        if (!pairs[i].sameSecondColour)
            second.colour[1] = kPairSecondColour;
        if (!pairs[i].sameHeight)
            second.rect[1] = 2.0f, second.rect[3] = 16.0f;
        const int32_t firstId = int32_t(1 + 3 * i), secondId = firstId + 1, clipId = firstId + 2;
        d.characters[size_t(firstId)] = nrtools::DemoShapeCharacter({first});
        d.characters[size_t(secondId)] = nrtools::DemoShapeCharacter({second});
        auto place = [&](uint32_t depth, int32_t character, float x, float y, const std::string& name) {
            nrtools::MoviePlace p;
            p.flags = 0x02u | 0x04u | 0x20u; // character, matrix, name
            p.depth = depth;
            p.characterId = character;
            p.matrix = {1, 0, 0, 1, x, y};
            p.name = name;
            return nrtools::MovieControl::Place(p);
        };
        const float rowY = 40.0f * float(i + 1);
        auto& controls = d.timeline.frames[0].controls;
        controls.push_back(place(uint32_t(1 + 2 * i), firstId, 20.0f, rowY, "first" + std::to_string(i)));
        if (pairs[i].clipScale == 0) {
            controls.push_back(place(uint32_t(2 + 2 * i), secondId, 20.0f, rowY, "second" + std::to_string(i)));
            continue;
        }
        nrtools::MovieCharacter& clip = d.characters[size_t(clipId)];
        clip.type = 5;
        clip.timeline.frames.resize(1);
        clip.timeline.frames[0].controls.push_back(place(1, secondId, 0.0f, 0.0f, "fill"));
        const std::string name = "clip" + std::to_string(i);
        controls.push_back(place(uint32_t(2 + 2 * i), clipId, 20.0f, rowY, name));
        script += "Push \"" + name + "\"\nGetVariable\nPush \"_xscale\", " + std::to_string(pairs[i].clipScale) + "\nSetMember\n";
    }
    std::string error;
    d.timeline.frames[0].controls.push_back(nrtools::MovieControl::DoAction(
        nrtools::AssembleActions(script + "Push \"ready\", true\nSetVariable\nStop\nEnd\n", &error)));
    EXPECT_EQ(error, "");
    return d;
}

} // namespace

// Two shapes of one size in a movie each draw their own fills: a second shape over the first,
// as large as it and differing only in its fill's first colour, draws in that colour (it drew
// nothing of its own until both its height and its unused second colour differed).
TEST_F(FrameworkHost, EachShapeOfAMovieDrawsItsOwnFillsWhateverItsSize)
{
    const std::vector<ShapePair> pairs = {
        {"of the same size and second colour", true, true},
        {"of the same size, its own second colour", true, false},
        {"lower, of the same second colour", false, true},
        {"lower, its own second colour", false, false},
        {"in a clip at full scale, of the same size and second colour", true, true, 100},
        {"in a clip at 40 %, of the same size and second colour", true, true, 40},
        {"in a clip at 40 %, lower, its own second colour", false, false, 40},
    };
    WriteGameFile("FRONTEND\\UI\\SHAPEROOT.BIG", nrtools::WriteMoviePackage(ShapePairsMovie(pairs)));
    MoxManager* host = StartHost(20, "SHAPEROOT");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    for (int frame = 0; frame < 20 && Variable("ready") != "true"; ++frame)
        host->Update();
    ASSERT_EQ(Variable("ready"), "true");
    host->Update();
    FEDrawList::Reset();
    host->Render();
    const std::vector<FEDrawQuad> quads = FEDrawList::EndedQuads();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const float rowY = 40.0f * float(i + 1);
        int firsts = 0, seconds = 0;
        size_t firstAt = 0, secondAt = 0;
        for (size_t k = 0; k < quads.size(); ++k) {
            const FEDrawQuad& q = quads[k];
            if (std::fabs(q.corner[1] - rowY) > 3.0f)
                continue;
            const uint32_t c = q.shaded ? q.cornerColours[0] : q.colour;
            if (c == kPairFirstColour) {
                ++firsts;
                firstAt = k;
            }
            if (c == kPairSecondColour) {
                ++seconds;
                secondAt = k;
                // As wide as its clip's scale makes it.
                const float scale = pairs[i].clipScale == 0 ? 1.0f : float(pairs[i].clipScale) / 100.0f;
                EXPECT_NEAR(q.right[0], 200.0f * scale, 0.5f) << pairs[i].what;
            }
        }
        EXPECT_EQ(firsts, 1) << pairs[i].what;
        EXPECT_EQ(seconds, 1) << pairs[i].what;
        EXPECT_GT(secondAt, firstAt) << pairs[i].what << ": the second over the first";
    }
    EXPECT_EQ(host->AssertionCount(), 0u);
    FEDrawList::Reset();
}
