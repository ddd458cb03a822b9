// The screens' natives: a movie's call on the "FEScreen" command object queues its input, which
// the root manager runs on the active flows at its next frame.
#include "FrameworkHostSupport.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"

#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NativesProbeFlow : public FEStateManager {
public:
    void OnPadAccept() override { seen.push_back("accept"); }
    void OnPadBack() override { seen.push_back("back"); }
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override
    {
        seen.push_back("option " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    }
    void OnCommand(int32_t code) override { seen.push_back("command " + std::to_string(code)); }
    void OnDialogButton(int32_t button) override { seen.push_back("dialog " + std::to_string(button)); }
    void OnEnterComplete() override { seen.push_back("entered " + std::to_string(GetState())); }
    std::vector<std::string> seen;
};

// A native that calls back into the movies while the runtime runs it: it presses Accept through
// the screen natives and reads a variable, as a screen's native that updates its movie does.
int gReentryCalls = 0;
std::string gReentryVariable;
MoxValue* ReentryNative(MoxValue*, int32_t)
{
    ++gReentryCalls;
    MoxManager* host = MoxManager::Get();
    host->CallFunction("_level0", "FEScreen.PadAccept", nullptr, 0, 0, nullptr);
    char text[64] = "";
    host->GetVariable("FEScreen", text, sizeof text);
    gReentryVariable = text;
    return MoxValue::GetUndefined();
}

class ReentryCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "NativeReentry"; }
    void RegisterCommands() override { SetMember("CallBack", MoxNativeFunction::Create(&ReentryNative)); }
};

// A screen's command object whose one native counts the movie's calls.
int gProbeCalls = 0;
MoxValue* ProbeNative(MoxValue*, int32_t)
{
    ++gProbeCalls;
    return MoxValue::GetUndefined();
}

class ProbeCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "CmdRestartProbe"; }
    void RegisterCommands() override { SetMember("Call", MoxNativeFunction::Create(&ProbeNative)); }
};

class FrameworkScreenNatives : public FrameworkHostRoot {
protected:
    void TearDown() override
    {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().moviesReportEnter = false;
        FEScreenInput::Clear();
        FrameworkHostRoot::TearDown();
    }
};

} // namespace

TEST_F(FrameworkScreenNatives, MovieCallsQueueInputThatTheRootRunsOnTheFlows)
{
    // In a fresh process: reads the root movie's variables from its first frame (it stays for the process).
    if (!testsupport::InFreshProcess())
        return;
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    const uint32_t reportsBefore = host->AssertionCount();
    ASSERT_TRUE(FERegisterScreenCommands());
    ASSERT_TRUE(FERegisterScreenCommands()); // once
    FEManager& root = FEManager::GetOrCreate();
    auto* flow = new NativesProbeFlow();
    root.PushChildManager(flow, 0);
    FEScreenInput::Clear();

    const char* option[3] = {"72", "1", "2"};
    const char* command[1] = {"11"};
    host->CallFunction("_level0", "FEScreen.PadAccept", nullptr, 0, 0, nullptr);
    host->CallFunction("_level0", "FEScreen.OptionSelected", nullptr, 0, 3, option);
    host->CallFunction("_level0", "FEScreen.SendCommand", nullptr, 0, 1, command);
    host->CallFunction("_level0", "FEScreen.PadBack", nullptr, 0, 0, nullptr);
    EXPECT_EQ(FEScreenInput::Pending(), 4);
    EXPECT_TRUE(flow->seen.empty()); // nothing runs inside the script call
    root.FrameUpdate();
    EXPECT_EQ(flow->seen, (std::vector<std::string>{"accept", "option 72,1,2", "command 11", "back"}));

    // The dialog's answer.
    FEDialogTwoButtons(0x417B2601, 1);
    root.FrameUpdate();
    const char* yes[1] = {"1"};
    host->CallFunction("_level0", "FEScreen.DialogButton", nullptr, 0, 1, yes);
    root.FrameUpdate();
    EXPECT_EQ(flow->seen.back(), "dialog 1");
    EXPECT_EQ(host->AssertionCount(), reportsBefore); // the natives and their calls report nothing
}

TEST_F(FrameworkScreenNatives, TheMoviesEnterCompleteEntersThePushedScreenOnce)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(FERegisterScreenCommands());
    FEScreenManager& screens = FEScreenManager::Get();
    screens.moviesReportEnter = true; // a host whose movies play their enter transitions
    FEManager& root = FEManager::GetOrCreate();
    auto* flow = new NativesProbeFlow();
    root.PushChildManager(flow, 0);
    FEScreenInput::Clear();
    flow->PushScreenWithState(3, 6, -1);
    root.FrameUpdate();
    root.FrameUpdate();
    ASSERT_NE(screens.FindScreen(3), nullptr);
    EXPECT_TRUE(flow->seen.empty()); // pushed, but its transition has not ended
    EXPECT_EQ(screens.Entering(), 1);

    host->CallFunction("_level0", "FEScreen.EnterComplete", nullptr, 0, 0, nullptr);
    EXPECT_EQ(FEScreenInput::Pending(), 1);
    EXPECT_TRUE(flow->seen.empty()); // nothing runs inside the script call
    root.FrameUpdate();
    EXPECT_EQ(flow->seen, (std::vector<std::string>{"entered 6"}));
    // A second report has no screen left to enter.
    host->CallFunction("_level0", "FEScreen.EnterComplete", nullptr, 0, 0, nullptr);
    root.FrameUpdate();
    root.FrameUpdate();
    EXPECT_EQ(flow->seen.size(), 1u);
}

TEST(FrameworkScreenInputQueue, IsBoundedAndRunsInOrder)
{
    FEScreenInput::Clear();
    for (int32_t i = 0; i < FEScreenInput::kCapacity; ++i)
        EXPECT_TRUE(FEScreenInput::Queue(FEScreenInput::kCommand, i));
    EXPECT_FALSE(FEScreenInput::Queue(FEScreenInput::kCommand, 99)); // full: dropped with a report
    struct Commands : FEStateManager {
        void OnCommand(int32_t code) override { codes.push_back(code); }
        std::vector<int32_t> codes;
    } flow;
    FEScreenInput::Run(flow);
    ASSERT_EQ(flow.codes.size(), size_t(FEScreenInput::kCapacity));
    EXPECT_EQ(flow.codes.front(), 0);
    EXPECT_EQ(flow.codes.back(), FEScreenInput::kCapacity - 1);
    EXPECT_EQ(FEScreenInput::Pending(), 0);
}

TEST_F(FrameworkScreenNatives, ANativeMayCallBackIntoTheMoviesWhileTheRuntimeRunsIt)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(FERegisterScreenCommands());
    char text[64] = "";
    if (!host->GetVariable("NativeReentry", text, sizeof text) || std::string(text) == "undefined") {
        ReentryCommands* commands = new ReentryCommands();
        commands->AddRef();
        MoxRegisterGlobalExtObject(commands);
    }
    FEScreenInput::Clear();
    gReentryCalls = 0;
    host->CallFunction("_level0", "NativeReentry.CallBack", nullptr, 0, 0, nullptr);
    EXPECT_EQ(gReentryCalls, 1);
    EXPECT_EQ(FEScreenInput::Pending(), 1); // the nested call reached the screen natives
    EXPECT_NE(gReentryVariable, "");
    FEScreenInput::Clear();
}

// A screen's natives are there for its movie in a runtime started again: a host made after the
// runtime stopped may sit at the address of the freed one, so the registration asks the runtime
// itself whether it has the object, and its movie still calls the natives.
TEST_F(FrameworkScreenNatives, AScreensNativesAreMadeAgainForARuntimeStartedAgain)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(FE::RegisterScreenCommands<ProbeCommands>("CmdRestartProbe"));
    gProbeCalls = 0;
    host->CallFunction("_level0", "CmdRestartProbe.Call", nullptr, 0, 0, nullptr);
    EXPECT_EQ(gProbeCalls, 1);

    // The runtime stops, and its objects with it; the next host starts a new one.
    MoxManager::Shutdown();
    host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    char text[64] = "";
    EXPECT_TRUE(!host->GetVariable("CmdRestartProbe", text, sizeof text) || std::string(text) == "undefined") << text;
    ASSERT_TRUE(FE::RegisterScreenCommands<ProbeCommands>("CmdRestartProbe"));
    host->CallFunction("_level0", "CmdRestartProbe.Call", nullptr, 0, 0, nullptr);
    EXPECT_EQ(gProbeCalls, 2) << "the movie's call reaches the native in the new runtime";
    // Asked again, the runtime that has the object keeps it: one object, one call per call.
    ASSERT_TRUE(FE::RegisterScreenCommands<ProbeCommands>("CmdRestartProbe"));
    host->CallFunction("_level0", "CmdRestartProbe.Call", nullptr, 0, 0, nullptr);
    EXPECT_EQ(gProbeCalls, 3);
}
