/*
 * Checks how managers hand states, children, messages and exit codes to each other, and how the
 * root turns requests into flows, by comparing logs of what ran with the expected order. A
 * FlowProbe writes its hook calls to one shared log, which each test starts empty and often clears
 * again after its setup. Most requests only queue work: a frame runs the screen stack's queue,
 * then the managers' transitions, and Frames also runs the innermost manager's Update, so the
 * number of frames between two checks matters. Recorders for audio, data and music take the place
 * of those layers and have to be removed before they go out of scope.
 */
#include "FrameworkTestSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEFlows.h"
#include "host/Registry.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Global, because a probe also logs from its destructor, when the manager chain deletes it and the
// test may hold no valid pointer any more.
std::vector<std::string> gFlowLog;

void FlowNote(const std::string& s) { gFlowLog.push_back(s); }

// A flow that logs its hooks under its name.
class FlowProbe : public FEStateManager {
public:
    // The second argument is the one message the probe says yes to. The default -1 matches none
    // that these tests send, so such a probe turns every offer down and the search goes on.
    explicit FlowProbe(std::string name, int32_t answers = -1) : mName(std::move(name)), mAnswers(answers) {}
    ~FlowProbe() override { FlowNote(mName + " deleted"); }
    void Start() override { FlowNote(mName + " Start"); }
    // Reading both states inside the hook shows that they have changed by the time it runs:
    // SetState(3) on a new probe logs "0->3".
    void OnStateChanged() override { FlowNote(mName + " OnStateChanged " + std::to_string(GetPreviousState()) + "->" + std::to_string(GetState())); }
    void EnterState() override { FlowNote(mName + " EnterState " + std::to_string(GetState())); }
    void OnBeforeChildStart() override { FlowNote(mName + " OnBeforeChildStart"); }
    void OnChildExited(int32_t code) override { FlowNote(mName + " OnChildExited " + std::to_string(code)); }
    void OnExited() override { FlowNote(mName + " OnExited"); }
    void OnCommand(int32_t code) override { FlowNote(mName + " OnCommand " + std::to_string(code)); }
    void OnPadBack() override { FlowNote(mName + " OnPadBack"); }
    void OnPadAccept() override { FlowNote(mName + " OnPadAccept"); }
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override
    {
        FlowNote(mName + " OnOptionSelected " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    }
    bool HandleMessage(int32_t message) override
    {
        // Logged before the answer, so a refused offer is in the log too and the tests can see who
        // was asked and in what order.
        FlowNote(mName + " HandleMessage " + std::to_string(message));
        return message == mAnswers;
    }
    void Update() override { FlowNote(mName + " Update"); }

private:
    std::string mName;
    int32_t mAnswers;
};

class AudioFlagRecorder : public IAudio {
public:
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        flags.push_back(std::to_string(flag) + (raised ? " set " : " clear ") + (label != nullptr ? label : ""));
    }
    std::vector<std::string> flags;
};

class DataValueRecorder : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { writes.push_back({id, value}); }
    // Pairs of value id and value in the order written, so a test can demand both the right values
    // and no others.
    std::vector<std::pair<int32_t, int32_t>> writes;
};

class FrameworkFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // Cleared after the base setup, so nothing logged up to then, such as the deletion of an
        // older probe, shows up in the test.
        gFlowLog.clear();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
};

} // namespace

TEST_F(FrameworkFlow, SetStateRunsOnStateChangedAndSetStateAndEnterThenEnters)
{
    FlowProbe flow("a");
    // SetState alone does not enter the state, so there is no EnterState 3 in the log;
    // SetStateAndEnter runs the change hook first and then the entry.
    flow.SetState(3);
    flow.SetStateAndEnter(5);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"a OnStateChanged 0->3", "a OnStateChanged 3->5", "a EnterState 5"}));
    EXPECT_EQ(flow.GetPreviousState(), 3);
}

TEST_F(FrameworkFlow, PushChildManagerLinksSetsStateThenStartsTheChild)
{
    FEManager& root = Root();
    auto* child = new FlowProbe("child");
    gFlowLog.clear();
    // The number is the new state of the parent and not of the child: the root goes to 7. The log
    // has only the child's Start because the root is no probe.
    ASSERT_TRUE(root.PushChildManager(child, 7));
    EXPECT_EQ(child->GetParent(), &root);
    EXPECT_EQ(root.GetChild(), child);
    EXPECT_EQ(root.GetState(), 7);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"child Start"}));
    EXPECT_FALSE(root.PushChildManager(nullptr, 1));
}

TEST_F(FrameworkFlow, HooksRunInOrderForAProbeParent)
{
    auto* parent = new FlowProbe("p");
    FEManager& root = Root();
    root.PushChildManager(parent, 1);
    auto* child = new FlowProbe("c");
    gFlowLog.clear();
    parent->PushChildManager(child, 4);
    // The parent is in its new state and has run its own hook before the child starts, so a
    // child's Start can rely on what the parent prepared there.
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"p OnStateChanged 0->4", "p OnBeforeChildStart", "c Start"}));
}

TEST_F(FrameworkFlow, ExitHandsTheCodeToTheParentAndTheChildIsDeleted)
{
    struct Case {
        bool withCode;
        int32_t code;
        int32_t expected;
    };
    // The second case calls Exit without an argument, and the parent must then hear -1, meaning
    // that no code was given.
    for (const Case& c : {Case{true, 5, 5}, Case{false, 0, -1}}) {
        FEManager::Destroy();
        auto* parent = new FlowProbe("p");
        FEManager& root = Root();
        root.PushChildManager(parent, 1);
        auto* child = new FlowProbe("c");
        parent->PushChildManager(child, 2);
        gFlowLog.clear();
        if (c.withCode)
            child->Exit(c.code);
        else
            child->Exit();
        EXPECT_EQ(child->GetStatus(), FEStateManager::kStatusExitToParent);
        EXPECT_TRUE(gFlowLog.empty()); // the exit waits for the frame's transitions
        root.FrameUpdate();
        // The child is already deleted when the parent hears the code, so a parent's OnChildExited
        // must work from the code alone and not from a pointer it kept to the child.
        EXPECT_EQ(gFlowLog, (std::vector<std::string>{"c OnExited", "c deleted", "p OnChildExited " + std::to_string(c.expected)}));
        EXPECT_EQ(parent->GetChild(), nullptr);
    }
}

TEST_F(FrameworkFlow, ExitWithAScreenWaitsUntilTheScreenHasGone)
{
    FEManager& root = Root();
    auto* child = new FlowProbe("c");
    root.PushChildManager(child, 1);
    child->PushScreenWithState(39, 2, -1);
    root.FrameUpdate(); // PUSH
    ASSERT_EQ(FEScreenManager::Get().Depth(), 1);
    gFlowLog.clear();
    child->Exit(3);
    // A child with a screen gets the waiting status, where one without a screen goes straight to
    // kStatusExitToParent. The leave and the pop take a frame each, and the child must stay linked
    // for the first.
    EXPECT_EQ(child->GetStatus(), FEStateManager::kStatusExitWithLeave);
    root.FrameUpdate(); // LEAVE
    EXPECT_EQ(root.GetChild(), child);
    root.FrameUpdate(); // POP, then the exit
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().log, (std::vector<std::string>{"PUSH 39", "LEAVE 39", "POP 39"}));
}

TEST_F(FrameworkFlow, DispatchMessageOffersOwnThenEachActiveChildUntilOneIsTrue)
{
    auto* a = new FlowProbe("a");
    auto* b = new FlowProbe("b", 9);
    auto* c = new FlowProbe("c", 9);
    FEManager& root = Root();
    root.PushChildManager(a, 1);
    a->PushChildManager(b, 1);
    b->PushChildManager(c, 1);
    gFlowLog.clear();
    // Both b and c would say yes to 9. The offer goes down from the top and stops at b, so c does
    // not appear in the log; message 4 is refused by all three.
    EXPECT_TRUE(root.DispatchMessage(9));
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"a HandleMessage 9", "b HandleMessage 9"}));
    gFlowLog.clear();
    EXPECT_FALSE(root.DispatchMessage(4));
    EXPECT_EQ(gFlowLog.size(), 3u);
}

TEST_F(FrameworkFlow, SendCommandReachesTheDeepestAndPadBackWaitsForTheKeyboard)
{
    auto* a = new FlowProbe("a");
    auto* b = new FlowProbe("b");
    FEManager& root = Root();
    root.PushChildManager(a, 1);
    a->PushChildManager(b, 1);
    gFlowLog.clear();
    root.SendCommand(FEStateManager::kCommandEsc);
    root.HandleButtonPress(FEStateManager::kButtonBack);
    // With the keyboard active the back button is swallowed while accept still gets through, so
    // the log has one OnPadBack for two presses. The keyboard is shared, hence the Cancel
    // afterwards.
    FE::FEKeyboard::Get().Activate(0, 0, 8);
    root.HandleButtonPress(FEStateManager::kButtonBack);
    root.HandleButtonPress(FEStateManager::kButtonAccept);
    FE::FEKeyboard::Get().Cancel();
    // This button arrives as an option selection: the two arguments pass through as 4 and 5, and
    // 14 follows as the third value.
    root.HandleButtonPress(FEStateManager::kButtonTreeRight, 4, 5);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"b OnCommand 11", "b OnPadBack", "b OnPadAccept", "b OnOptionSelected 4,5,14"}));
}

TEST_F(FrameworkFlow, LeaveScreenToStateAppliesAfterThePopAndReenterEntersAgain)
{
    FEManager& root = Root();
    auto* flow = new FlowProbe("f");
    root.PushChildManager(flow, 1);
    flow->PushScreenWithState(39, 2, -1);
    root.FrameUpdate();
    gFlowLog.clear();
    flow->LeaveScreenToState(6, 0);
    EXPECT_TRUE(flow->HasPendingState());
    root.FrameUpdate();
    // Only the leave has run so far. The new state waits for the pop, so the manager stays in the
    // state that belongs to the screen still showing.
    EXPECT_EQ(flow->GetState(), 2);
    root.FrameUpdate();
    EXPECT_EQ(flow->GetState(), 6);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"f OnStateChanged 2->6"}));

    flow->PushScreenWithState(39, 7, -1);
    root.FrameUpdate();
    gFlowLog.clear();
    flow->LeaveScreenAndReenter(8, 0);
    EXPECT_EQ(flow->GetStatus(), FEStateManager::kStatusReenter);
    Frames(root, 2);
    // Two frames give two updates. In the second one the pop lets the transition run first, so
    // state 8 is set and entered before that frame's Update. The log above has no updates because
    // FrameUpdate does not run them.
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"f Update", "f OnStateChanged 7->8", "f EnterState 8", "f Update"}));
}

TEST_F(FrameworkFlow, LeaveScreenAndStartChildRefusesNullAndWaitsForLeaveAndDelay)
{
    FEManager& root = Root();
    auto* flow = new FlowProbe("f");
    root.PushChildManager(flow, 1);
    flow->PushScreenWithState(39, 2, -1);
    root.FrameUpdate();
    // A null child is refused before anything changes: the state stays 2 and the screen is not
    // asked to leave.
    EXPECT_FALSE(flow->LeaveScreenAndStartChild(nullptr, 3, 0));
    EXPECT_EQ(flow->GetState(), 2);
    auto* child = new FlowProbe("c");
    gFlowLog.clear();
    ASSERT_TRUE(flow->LeaveScreenAndStartChild(child, 3, 2));
    // While it waits, the child knows its parent but the parent does not list it as its child.
    // Messages and commands going down the chain therefore do not reach it yet.
    EXPECT_EQ(child->GetParent(), flow);
    EXPECT_EQ(flow->GetChild(), nullptr);
    root.FrameUpdate(); // LEAVE
    root.FrameUpdate(); // POP; delay 2 -> 1
    root.FrameUpdate(); // 1 -> 0
    // The delay has reached 0, but the frame that counts it down does not start the child as well;
    // that takes one more frame.
    EXPECT_EQ(flow->GetChild(), nullptr);
    root.FrameUpdate();
    EXPECT_EQ(flow->GetChild(), child);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"f OnStateChanged 2->3", "f OnBeforeChildStart", "c Start"}));
}

TEST_F(FrameworkFlow, SwitchScreenPushesAtOnceWhenIdleElseAfterLeaveAndDelay)
{
    FEManager& root = Root();
    auto* flow = new FlowProbe("f");
    root.PushChildManager(flow, 1);
    flow->SwitchScreen(39, 2, 0, 1);
    EXPECT_EQ(flow->GetState(), 2);
    EXPECT_EQ(flow->GetCurrentScreen(), 39);
    // Still being built: the switch leaves the current screen and waits.
    flow->SwitchScreen(40, 3, 1, 0);
    // A waiting switch leaves the state alone until it runs, unlike the immediate one above, which
    // set state 2 in the call.
    EXPECT_EQ(flow->GetState(), 2);
    Frames(root, 1); // PUSH 39, LEAVE 39
    Frames(root, 1); // POP 39; delay 1 -> 0
    EXPECT_EQ(FEScreenManager::Get().FindScreen(40), nullptr);
    Frames(root, 1); // the switch: PushScreenWithState(40, 3)
    EXPECT_EQ(flow->GetState(), 3);
    Frames(root, 1);
    // Screen 39 has popped before 40 is pushed, so the two are at no time on the stack together.
    EXPECT_EQ(FEScreenManager::Get().log,
              (std::vector<std::string>{"PUSH 39", "LEAVE 39", "POP 39", "PUSH 40"}));
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.FadeFront()"));
}

TEST_F(FrameworkFlow, ExitActiveEndsTheChainDeepestFirstAndTheRootStays)
{
    FEManager& root = Root();
    auto* a = new FlowProbe("a");
    auto* b = new FlowProbe("b");
    auto* c = new FlowProbe("c");
    auto* unstarted = new FlowProbe("u");
    root.PushChildManager(a, 1);
    a->PushChildManager(b, 1);
    b->PushChildManager(c, 1);
    // The long delay keeps u waiting, so ending the chain also has to clear away a child that has
    // not started.
    c->LeaveScreenAndStartChild(unstarted, 2, 5);
    gFlowLog.clear();
    b->Exit(4); // the exit code ExitActive hands the root
    b->ExitActive();
    EXPECT_EQ(root.GetChild(), nullptr);
    // OnExited runs from the deepest up, while every manager still exists; the deletions follow
    // from the top down. The waiting u is only deleted, as it had not started, and no manager
    // hears OnChildExited. All this happens inside the call, without a frame.
    const std::vector<std::string> expected = {"c OnExited", "b OnExited", "a OnExited", "a deleted",
                                               "b deleted", "c deleted", "u deleted"};
    EXPECT_EQ(gFlowLog, expected);
}

TEST_F(FrameworkFlow, RootUpdateCountsItsFrameWritesItsMillisecondsToTheSaveManagerAndRunsTheInnermostState)
{
    FEManager& root = Root();
    auto* a = new FlowProbe("a");
    auto* b = new FlowProbe("b");
    root.PushChildManager(a, 1);
    a->PushChildManager(b, 1);
    gFlowLog.clear();
    root.UpdateActiveState();
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"b Update"}));
    const uint32_t frames = root.Frames();
    // The game clock is global, so its value is kept here and put back below; otherwise the jump
    // would carry over into later tests.
    const int32_t ticks = gFrameCounter.gameTimeTicks;
    DataValueRecorder data;
    Seam<IData>::Install(&data);
    root.Update();
    // Each frame's update runs the save manager's through value 12016 with the frame's
    // milliseconds of the game clock (4000 ticks a second): 0 for the first frame, 25 after
    // 100 ticks, and never more than a second.
    gFrameCounter.gameTimeTicks = ticks + 100;
    root.Update();
    // A jump of 240000 ticks is 60 seconds, or 60000 milliseconds, and is written as 1000. The
    // step before was 100 ticks: 100 * 1000 / 4000 is 25.
    gFrameCounter.gameTimeTicks = ticks + 100 + 4000 * 60;
    root.Update();
    Seam<IData>::Install(nullptr);
    gFrameCounter.gameTimeTicks = ticks;
    EXPECT_EQ(root.Frames(), frames + 3);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{12016, 0}, {12016, 25}, {12016, 1000}};
    EXPECT_EQ(data.writes, expected);
}

TEST_F(FrameworkFlow, PauseKindOffersTheQueriesInOrderAndReportsTwoAsEleven)
{
    struct Case {
        int32_t answers;
        int32_t kind;
    };
    // In each case the probe answers one message. Answering 2 gives kind 11, the others give their
    // own number, and 3 gives 0 because it is not among the queries. IsStateActive asks for the
    // given message directly, so it is true even for 3.
    for (const Case& c : {Case{2, 11}, Case{12, 12}, Case{9, 9}, Case{10, 10}, Case{6, 6}, Case{15, 15}, Case{3, 0}}) {
        FEManager::Destroy();
        FEManager& root = Root();
        root.PushChildManager(new FlowProbe("p", c.answers), 1);
        gFlowLog.clear();
        EXPECT_EQ(root.GetPauseKind(), c.kind) << c.answers;
        EXPECT_TRUE(root.IsStateActive(c.answers));
        EXPECT_EQ(FEGetActiveState(), c.kind);
    }
    // The order of the queries.
    FEManager::Destroy();
    Root().PushChildManager(new FlowProbe("p"), 1);
    gFlowLog.clear();
    EXPECT_EQ(FEManager::Get()->GetPauseKind(), 0);
    // A probe that refuses everything shows the full list. The order decides the result for a flow
    // that answers more than one of these: the earlier query wins.
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"p HandleMessage 11", "p HandleMessage 12", "p HandleMessage 15",
                                                  "p HandleMessage 2", "p HandleMessage 9", "p HandleMessage 6",
                                                  "p HandleMessage 10"}));
}

TEST_F(FrameworkFlow, PauseRequestsMakeTheirFlowsAtOnceOrQueued)
{
    AudioFlagRecorder audio;
    Seam<IAudio>::Install(&audio);
    FEManager& root = Root();
    // 6: the pause flow, at once (no child flow runs).
    root.OnPauseRequest(6, 1, 0, nullptr);
    ASSERT_NE(root.GetChild(), nullptr);
    EXPECT_NE(dynamic_cast<FE::FEPauseStateManager*>(root.GetChild()), nullptr);
    EXPECT_TRUE(FEIsPauseFlowUp());
    EXPECT_EQ(root.GetPauseKind(), 10);
    // Others queue while it runs.
    auto* movieMessage = new FE::FEPlayMovieMessage();
    std::strcpy(movieMessage->movieName, "intro_fmv");
    root.OnPauseRequest(18, 1, 0, movieMessage);
    root.OnPauseRequest(10, 1, 0, nullptr);
    auto* mission = new FE::FEPostMissionFlowMessage();
    std::strcpy(mission->text, "Well done");
    root.OnPauseRequest(11, 1, 0, mission);
    root.OnPauseRequest(7, 0, 8, nullptr);
    root.OnPauseRequest(99, 0, 0, nullptr); // no flow: refused when its turn comes
    // The unknown kind 99 counts as well, because a request is judged only when its turn comes.
    EXPECT_EQ(root.QueuedPauseRequests(), 5);
    root.GetChild()->Exit(0);
    // Runs until the queue is empty and the last flow has gone. The limit of 40 frames turns a
    // flow that does not end into a failed check below and not into an endless test.
    for (int i = 0; i < 40 && (root.QueuedPauseRequests() > 0 || root.GetChild() != nullptr); ++i)
        Frames(root, 1);
    // In the order asked: 18 plays the movie, 10 is the first post-race flow, 11 the post-mission
    // flow and 7 the messenger. Kind 99 leaves no entry and does not hold up the requests around
    // it.
    EXPECT_EQ(FEGetFlowStandInLog().requests,
              (std::vector<std::string>{"movie \"intro_fmv\"", "post-race 0", "post-mission \"Well done\"", "messenger 0"}));
    EXPECT_FALSE(FEIsPauseFlowUp());
    ASSERT_GE(audio.flags.size(), 3u);
    EXPECT_EQ(audio.flags[0], "1 set FEManager::HandlePauseRequest::PAUSE_MENU");
    EXPECT_EQ(audio.flags[1], "1 clear FEManager::HandleUnpauseRequest()");
    EXPECT_EQ(audio.flags[2], "11 clear FEManager::HandleUnpauseRequest()");
    Seam<IAudio>::Install(nullptr);
}

TEST_F(FrameworkFlow, PostRaceRequestsRunInsideThePostRaceBundle)
{
    std::vector<std::string> bundles;
    // The hook is a lambda without captures, so it reaches the local list through this static
    // pointer, which is set anew each time the test runs.
    static std::vector<std::string>* sBundles = nullptr;
    sBundles = &bundles;
    FEBundleStateManager::SetBundleHook([](const char* name, bool load) { sBundles->push_back(std::string(load ? "load " : "unload ") + name); });
    FEManager& root = Root();
    for (uint32_t kind : {10u, 14u, 20u}) {
        root.OnPauseRequest(kind, 1, 0, nullptr);
        auto* bundle = dynamic_cast<FEBundleStateManager*>(root.GetChild());
        ASSERT_NE(bundle, nullptr) << kind;
        EXPECT_STREQ(bundle->Bundle(), "FRONTEND\\POSTRACETEXTURES.BUN");
        for (int i = 0; i < 5 && root.GetChild() != nullptr; ++i)
            Frames(root, 1);
        EXPECT_EQ(root.GetChild(), nullptr);
    }
    // Kinds 10, 14 and 20 reach the post-race flow as 0, 1 and 20. Each one loads and unloads the
    // bundle once, which makes the six entries checked next.
    EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"post-race 0", "post-race 1", "post-race 20"}));
    EXPECT_EQ(bundles.size(), 6u);
    EXPECT_EQ(bundles[0], "load FRONTEND\\POSTRACETEXTURES.BUN");
    EXPECT_EQ(bundles[1], "unload FRONTEND\\POSTRACETEXTURES.BUN");
    // The hook writes to a vector that ends with this test, so it has to go first.
    FEBundleStateManager::SetBundleHook(nullptr);
}

TEST_F(FrameworkFlow, ModeNamesAndControllerPorts)
{
    // Indexed by mode. Modes 0 and 6 have an empty name, and modes 3 and 4 share one.
    const char* names[] = {"", "QRACE", "CAREER", "CSHOP", "CSHOP", "CARLOT", ""};
    for (int32_t mode = 0; mode <= 6; ++mode)
        EXPECT_STREQ(FEManager::ModeName(mode), names[mode]) << mode;
    FEManager& root = Root();
    root.SetControllerPort(2, 7);
    EXPECT_EQ(root.GetControllerPort(2), 7);
    EXPECT_EQ(root.GetControllerPort(9), 0);
    // Message 1: declined outside a career (the gameplay load then makes a quick game).
    EXPECT_FALSE(root.DispatchMessage(1));
    root.SetMode(FEManager::kModeCareer);
    // The same message gets another answer once the mode has changed, so the answer is worked out
    // when asked and not stored.
    EXPECT_TRUE(root.DispatchMessage(1));
}

TEST_F(FrameworkFlow, OpenWorldMapForcedPushesTheMapFlowInItsMode)
{
    FEManager& root = Root();
    EXPECT_TRUE(root.OpenWorldMap(4, true));
    ASSERT_NE(root.GetChild(), nullptr);
    EXPECT_EQ(root.GetState(), FEManager::kStateWorldMap);
    EXPECT_EQ(root.GetPauseKind(), 12);
    EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"world map 4"}));
}

TEST_F(FrameworkFlow, OpenWorldMapDoesNothingWhenThePauseIsRefused)
{
    // In a fresh process: needs no pause flow registered by an earlier test of the process.
    if (!testsupport::InFreshProcess())
        return;
    // Without a data layer the pause is not allowed.
    FEManager& root = Root();
    // A refusal must leave nothing behind: no child under the root and no entry in the log of
    // requested flows. The forced call in the test above opens the map under the same root.
    EXPECT_FALSE(root.OpenWorldMap(2, false));
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_TRUE(FEGetFlowStandInLog().requests.empty());
}

TEST_F(FrameworkFlow, PauseFlowQuitConfirmationEndsWithOneAndMapIsTypeThree)
{
    FEManager& root = Root();
    root.OnPauseRequest(6, 1, 0, nullptr);
    auto* pause = dynamic_cast<FE::FEPauseStateManager*>(root.GetChild());
    ASSERT_NE(pause, nullptr);
    Frames(root, 1);
    EXPECT_EQ(pause->GetFlagByte(), 1) << "raised once its menu screen was built";
    // Picked from the pause menu the map opens with 3, where the test that opens it directly
    // passes 4 and sees 4. It runs as a child of the pause flow, which returns to its menu once
    // the map has ended.
    pause->OnOptionSelected(FE::FEPauseStateManager::kItemMap, 0, 0);
    EXPECT_EQ(FEGetFlowStandInLog().requests.back(), "world map 3");
    Frames(root, 2); // the map stand-in exits
    EXPECT_EQ(pause->GetState(), FE::FEPauseStateManager::kMenu);
    pause->OnOptionSelected(FE::FEPauseStateManager::kItemQuit, 0, 0);
    EXPECT_EQ(pause->GetState(), 23);
    // The confirmation dialog is a queued screen like any other and needs this frame before it can
    // take an answer.
    Frames(root, 1);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_TRUE(FEDialogAnswer(1)); // "COMMON_YES"
    EXPECT_TRUE(pause->quitConfirmed);
    EXPECT_EQ(pause->GetExitCode(), 1);
    // Enough frames for the screens to leave and pop and for the exit code to reach the root,
    // which takes the pause flow away.
    Frames(root, 4);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_TRUE(QuitRequested()) << "with no world map to take it, the confirmed quit ends the program";
}

namespace {
// The music flows the front end steers, as the music's ports receive them ("<port> <value>"): an
// event system is started for the test when none runs, and its queue pumped on Take.
class MusicFlowListener {
public:
    MusicFlowListener()
    {
        // Remembers whether this object started the event system, so the destructor shuts down
        // only what it started and leaves a running one alone.
        mStarted = Pellian::System::Get() == nullptr;
        if (mStarted) {
            EventSys::Config config;
            // The system keeps using this allocator until it shuts down. The destructor's body
            // calls Shutdown before the members are destroyed, so mBlocks lasts long enough.
            config.allocator = &mBlocks;
            for (uint32_t& size : config.queueSize)
                size = 1024;
            config.postOffice = 1;
            EXPECT_TRUE(EventSys::Init(config));
        }
        for (const char* port : {"Quit", "LoadingMusic"})
            mHandlers.push_back(Pellian::Handler::Register(
                Pellian::Handler::ForFunction(&OnMessage, this, MNotifyMusicFlow::kType, 0, true), UCrc32::HashString(port)));
    }
    ~MusicFlowListener()
    {
        for (uint32_t& h : mHandlers)
            Pellian::Handler::Unregister(&h);
        // Pumped after the handlers are off, so what is still queued runs out without calling into
        // an object that is being destroyed.
        for (int i = 0; i < 4; ++i)
            EventSys::Pump(0);
        if (mStarted)
            EventSys::Shutdown();
    }
    std::vector<std::string> Take()
    {
        // Messages are queued and not delivered when sent, so without pumping here the handlers
        // would not have run and the list would be empty.
        for (int i = 0; i < 4; ++i)
            EventSys::Pump(0);
        std::vector<std::string> seen;
        // The swap also empties the member, so each Take gives only what arrived since the one
        // before.
        seen.swap(mSeen);
        return seen;
    }

private:
    static void OnMessage(const Pellian::Message& m, void* user)
    {
        auto* self = static_cast<MusicFlowListener*>(user);
        const char* port = m.port == UCrc32::HashString("Quit") ? "Quit" : m.port == UCrc32::HashString("LoadingMusic") ? "LoadingMusic" : "?";
        // The cast is valid because the handler is registered for MNotifyMusicFlow::kType, so no
        // other message type comes here.
        self->mSeen.push_back(std::string(port) + " " + std::to_string(reinterpret_cast<const MNotifyMusicFlow&>(m).fValue));
    }
    struct HeapBlocks : EventSys::IAllocator {
        void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
        void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
    } mBlocks;
    bool mStarted = false;
    std::vector<uint32_t> mHandlers;
    std::vector<std::string> mSeen;
};
} // namespace

// The pause menu's quit, once confirmed, tells the music "Quit" (0); a quit answered no tells it
// nothing. Leaving the front end for a race tells it "LoadingMusic" (1).
TEST_F(FrameworkFlow, QuitAndTheRaceLoadTellTheMusicTheirFlows)
{
    MusicFlowListener music;
    // The answer "no" goes first, so a message sent merely for opening the question, or for either
    // answer, would be caught before the "yes" run.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        FEManager::Destroy();
        FEManager& root = Root();
        root.OnPauseRequest(6, 1, 0, nullptr);
        auto* pause = dynamic_cast<FE::FEPauseStateManager*>(root.GetChild());
        ASSERT_NE(pause, nullptr);
        Frames(root, 1);
        pause->OnOptionSelected(FE::FEPauseStateManager::kItemQuit, 0, 0);
        Frames(root, 1);
        ASSERT_NE(FEDialogScreenActive(), nullptr);
        EXPECT_TRUE(music.Take().empty()) << "asking is not quitting";
        EXPECT_TRUE(FEDialogAnswer(yes ? 1 : 0));
        EXPECT_EQ(music.Take(), yes ? std::vector<std::string>{"Quit 0"} : std::vector<std::string>{});
        Frames(root, 4);
    }
    // The confirmed quit set a flag for the whole process; it is lowered so that no later test
    // finds it raised.
    SetQuitRequested(false);
    FEManager::Destroy();
    FEManager& root = Root();
    root.StartRaceLoad();
    EXPECT_EQ(music.Take(), std::vector<std::string>{"LoadingMusic 1"});
}

TEST_F(FrameworkFlow, BootFlowRunsTheSaveOperationsThenTheTitleAnswersNine)
{
    FEManager& root = Root();
    // A static switch shared by the process. It has to be off here, or the test could not count on
    // the boot flow starting with the automatic load.
    FEBootFlowStateManager::skipAutoLoad = false;
    root.StartFrontEnd();
    auto* boot = dynamic_cast<FEBootFlowStateManager*>(root.GetChild());
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->GetState(), FEBootFlowStateManager::kAutoLoad);
    ASSERT_NE(dynamic_cast<FEMemcardStateManager*>(boot->GetChild()), nullptr);
    EXPECT_EQ(static_cast<FEMemcardStateManager*>(boot->GetChild())->Operation(), 1);
    EXPECT_TRUE(FEIsMemcardBusy());
    // No save manager here: each operation ends at its first update; its exit reaches the boot
    // flow at the next frame's transitions.
    Frames(root, 2);
    EXPECT_EQ(boot->GetState(), FEBootFlowStateManager::kStartupCheck);
    auto* check = dynamic_cast<FEMemcardStateManager*>(boot->GetChild());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->Operation(), 0);
    Frames(root, 1);
    EXPECT_EQ(boot->GetState(), FEBootFlowStateManager::kTitle);
    EXPECT_EQ(boot->GetChild(), nullptr);
    EXPECT_FALSE(FEIsMemcardBusy());
    EXPECT_EQ(root.GetPauseKind(), 9);
    // The title's own number of frames, with a few to spare for its screen to leave and pop and
    // for the main menu to be pushed.
    Frames(root, FEBootFlowStateManager::kTitleFrames + 6);
    EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
    EXPECT_NE(FEScreenManager::Get().FindScreen(39), nullptr);
}

TEST_F(FrameworkFlow, OptionsItemsStartTheirSaveOperations)
{
    struct Case {
        int32_t item;
        int32_t operation;
    };
    for (const Case& c : {Case{72, 1}, Case{73, 4}, Case{74, 5}}) {
        FEManager::Destroy();
        FEManager& root = Root();
        auto* options = new FEOptionsStateManager();
        root.PushChildManager(options, 1);
        options->OnOptionSelected(c.item, 0, 0);
        auto* op = dynamic_cast<FEMemcardStateManager*>(options->GetChild());
        ASSERT_NE(op, nullptr) << c.item;
        EXPECT_EQ(op->Operation(), c.operation);
    }
    // These counters run on for the whole process, so the test compares against their values now
    // and not against fixed numbers.
    const int32_t applied = FEOptions::AppliedCount();
    const int32_t saved = PCControllerSettings::SavedCount();
    FEManager::Destroy();
    auto* options = new FEOptionsStateManager();
    Root().PushChildManager(options, 1);
    options->changed = true;
    // Applying stores the display options in the registry: a store in a folder of the test's own,
    // so another run of this program beside it never writes the same file.
    const std::string folder = testsupport::MakeTestFolder("frontend-options-registry");
    ASSERT_FALSE(folder.empty());
    const std::string store = (std::filesystem::path(folder) / "registry").string();
    host::registry::SetStoreFile(store);
    options->OnPadAccept();
    host::registry::SetStoreFile("");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(FEOptions::AppliedCount(), applied + 1);
    options->OnPadAccept(); // nothing changed since
    EXPECT_EQ(FEOptions::AppliedCount(), applied + 1);
    // Picking the controls item changes what the next accept does: it stores the controller
    // settings. The display options were applied once and are not applied again by the accept
    // before it.
    options->OnOptionSelected(FEOptionsStateManager::kItemControls, 0, 0);
    options->OnPadAccept();
    EXPECT_EQ(PCControllerSettings::SavedCount(), saved + 1);
}

TEST_F(FrameworkFlow, MemcardRequestOnTheRootPushesOperationTwo)
{
    FEManager& root = Root();
    root.OnMemcardRequest();
    auto* op = dynamic_cast<FEMemcardStateManager*>(root.GetChild());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->Operation(), 2);
    EXPECT_EQ(FEMemcardStateManager::Active(), op);
    FEManager::Destroy();
    // The pointer to the active operation must be cleared when its manager is destroyed together
    // with the root, or the busy check would follow a dangling pointer.
    EXPECT_EQ(FEMemcardStateManager::Active(), nullptr);
    EXPECT_FALSE(FEIsMemcardBusy());
}

// A typed name that names a found save (without case) is that save, confirmed with the load
// question; another valid one is a new profile, confirmed with the create question; "yes" ends the
// screen's flow with the choice for the save operation. A name that cannot be a save's is refused.
TEST_F(FrameworkFlow, SaveSelectComparesTypedNamesAndChoosesLoadOrCreate)
{
    // The first row reads: "alice" leads to the load question and, after "yes", picks entry 0
    // under the save's own spelling, "Alice". In the rows that end in kNoName the last three
    // fields are not looked at.
    struct Case {
        const char* typed;
        int32_t state;      // after typing
        int32_t entry;      // the picked save after "yes" (-1: none)
        bool newName;       // a new profile after "yes"
        const char* chosen;
    };
    const Case cases[] = {
        {"alice", FEMemcardPCSaveSelectStateManager::kConfirmLoad, 0, false, "Alice"},
        {"carol", FEMemcardPCSaveSelectStateManager::kConfirmLoad, 1, false, "Carol"},
        {"Bob", FEMemcardPCSaveSelectStateManager::kConfirmCreate, -1, true, "Bob"},
        {"ABCDEFGHIJKLMNOPQRSTU", FEMemcardPCSaveSelectStateManager::kConfirmCreate, -1, true, "ABCDEFGHIJKLMNOP"},
        {"../etc", FEMemcardPCSaveSelectStateManager::kNoName, -1, false, ""},
        {"", FEMemcardPCSaveSelectStateManager::kNoName, -1, false, ""},
    };
    for (const Case& c : cases) {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        auto* select = new FEMemcardPCSaveSelectStateManager({"Alice", "Carol"});
        FEManager& root = Root();
        root.PushChildManager(select, 1);
        Frames(root, 1);
        select->TypeName(c.typed);
        EXPECT_EQ(select->GetState(), c.state) << c.typed;
        Frames(root, 1);
        ASSERT_NE(FEDialogScreenActive(), nullptr);
        const int32_t buttons = FEDialogScreenActive()->Config().buttonCount;
        EXPECT_EQ(buttons, c.state == FEMemcardPCSaveSelectStateManager::kNoName ? 1 : 2);
        // The last button fits both dialogs: index 1, "yes", when there are two, and index 0 when
        // a refused name shows only its message.
        FEDialogAnswer(buttons - 1);
        const bool chose = c.state != FEMemcardPCSaveSelectStateManager::kNoName;
        EXPECT_EQ(select->GetExitCode(), chose ? 1 : FEStateManager::kNoExitCode) << c.typed;
        // A refused name returns to the list and sets no exit code, so the player can type
        // another. The 21 letters of the long name are not refused but cut to the first 16, A to
        // P.
        EXPECT_EQ(select->GetState(), chose ? FEMemcardPCSaveSelectStateManager::kRunning : FEMemcardPCSaveSelectStateManager::kList)
            << c.typed;
        if (chose) {
            EXPECT_EQ(select->ChosenEntry(), c.entry) << c.typed;
            EXPECT_EQ(select->NewName(), c.newName) << c.typed;
            EXPECT_EQ(select->Chosen(), c.chosen);
        }
    }
}

TEST_F(FrameworkFlow, ExitAfterNewGameStartsCareerWithoutMapOrShowroom)
{
    FEManager& root = Root();
    auto* flow = new FlowProbe("f");
    root.PushChildManager(flow, 1);
    flow->PushScreenWithState(39, 2, -1);
    Frames(root, 1);
    DataValueRecorder data;
    // The recorder is in place only around the one call, so the single expected write, value 6007
    // set to 1, is all that call does to the data.
    Seam<IData>::Install(&data);
    flow->ExitAfterNewGame();
    Seam<IData>::Install(nullptr);
    EXPECT_EQ(data.writes, (std::vector<std::pair<int32_t, int32_t>>{{6007, 1}}));
    EXPECT_EQ(root.GetMode(), FEManager::kModeCareer);
    EXPECT_TRUE(FEScreenManager::Get().inputFlag);
    EXPECT_EQ(flow->GetExitCode(), 1);
    Frames(root, 3);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(39), nullptr);

    static int sMapCalls = 0;
    sMapCalls = 0;
    // This hook reports that it took the start over, as the count is above 0 after each call. The
    // exit must then leave the mode alone, which is why quick race is still set at the end.
    FEGetFlowHooks().worldMapCareerStart = [] { return ++sMapCalls > 0; };
    auto* again = new FlowProbe("g");
    root.SetMode(FEManager::kModeQuickRace);
    root.PushChildManager(again, 1);
    again->ExitAfterNewGame();
    EXPECT_EQ(sMapCalls, 1);
    EXPECT_EQ(root.GetMode(), FEManager::kModeQuickRace);
}

TEST_F(FrameworkFlow, SubStateChangePlaysTheMovieInScreenFiftyEight)
{
    FEManager& root = Root();
    auto* flow = new FlowProbe("f");
    root.PushChildManager(flow, 1);
    gFlowLog.clear();
    flow->ChangeSubState("INTRO", 4, 1);
    EXPECT_EQ(flow->GetSubState(), 1);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"f OnStateChanged 0->4"}));
    // Found before any frame has run, because the lookup also sees screens whose push is still
    // queued.
    FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(58);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->GetMovie(), "INTRO");
    Frames(root, 1);
    flow->ChangeSubState("OUTRO", 5, 0);
    // The second movie plays in the same screen object, whose name and start count change; no
    // further screen is pushed, and the depth is still 1 after the third call.
    EXPECT_EQ(FEScreenManager::Get().FindScreen(58), screen);
    EXPECT_STREQ(screen->GetMovie(), "OUTRO");
    EXPECT_EQ(screen->GetMovieStarts(), 1);
    flow->ChangeSubState("", 6, 0);
    EXPECT_EQ(flow->GetState(), 6);
    EXPECT_EQ(FEScreenManager::Get().Depth(), 1);
}

TEST_F(FrameworkFlow, FlagByteSetterStoresAndAnswers)
{
    FlowProbe flow("f");
    EXPECT_EQ(flow.SetFlagByte(3), 3);
    EXPECT_EQ(flow.GetFlagByte(), 3);
}

TEST_F(FrameworkFlow, ARequestWhileTheFrontEndRunsSwitchesToItsFlow)
{
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    FEManager& root = Root();
    auto* menu = new FlowProbe("menu");
    root.PushChildManager(menu, 0);
    gFlowLog.clear();
    // Straight to the flow: the running one goes (the front end holds no game pause).
    root.HandlePauseRequest(6, 1, 0, nullptr);
    // Replaced at once: the running flow is deleted without its OnExited. The test that follows
    // shows the other way, where a flow already on its way out completes its exit first.
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"menu deleted"}));
    EXPECT_NE(dynamic_cast<FE::FEPauseStateManager*>(root.GetChild()), nullptr);
    EXPECT_FALSE(root.GamePaused());
    // The game phase is global and would change how later tests' requests are handled if it stayed
    // on the front end.
    GameFlowState::SetPhase(0);
}

// A request that comes while the running flow is on its way out waits for it: the flow finishes its
// exit (its own exit steps run) and then the request's flow starts.
TEST_F(FrameworkFlow, ARequestWhileTheRunningFlowExitsWaitsForTheExit)
{
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    FEManager& root = Root();
    auto* menu = new FlowProbe("menu");
    root.PushChildManager(menu, 0);
    EXPECT_FALSE(root.HasActiveChild());
    menu->Exit(3);
    // In the front end a running flow does not count as active, so a request may replace it; once
    // it is exiting it does count, and that is what makes the request wait.
    EXPECT_TRUE(root.HasActiveChild());
    gFlowLog.clear();
    // True means that the request was accepted, even though it is only queued: the old flow is
    // still the root's child and has logged nothing.
    EXPECT_TRUE(root.HandlePauseRequest(6, 1, 0, nullptr));
    EXPECT_TRUE(gFlowLog.empty());
    EXPECT_EQ(root.GetChild(), menu);
    for (int i = 0; i < 10 && dynamic_cast<FE::FEPauseStateManager*>(root.GetChild()) == nullptr; ++i)
        Frames(root, 1);
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"menu OnExited", "menu deleted"}));
    EXPECT_NE(dynamic_cast<FE::FEPauseStateManager*>(root.GetChild()), nullptr);
    EXPECT_EQ(root.QueuedPauseRequests(), 0);
    GameFlowState::SetPhase(0);
}

TEST_F(FrameworkFlow, QueuedFlowsStartByKeyInTurn)
{
    FEManager& root = Root();
    root.QueueFlow(0x1234ABCDu, 1, 1, 0);
    root.QueueFlow(0x00000007u, 1, 1, 0);
    // The first flow started at once because nothing was running, so only the second one is in the
    // queue.
    EXPECT_EQ(root.QueuedPauseRequests(), 1);
    Frames(root, 4);
    EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"flow 0x1234ABCD", "flow 0x00000007"}));
    static uint32_t sKey = 0;
    FEGetFlowHooks().createKeyedFlow = [](uint32_t key) -> FEStateManager* {
        sKey = key;
        return FECreateStandInFlow("registered");
    };
    root.QueueFlow(0x55u, 1, 1, 0);
    // With no flow running, the hook is asked for the key within the call; no frame is needed.
    EXPECT_EQ(sKey, 0x55u);
}

TEST_F(FrameworkFlow, SaveSelectEscLeavesWithoutAnOperation)
{
    FEManager& root = Root();
    auto* select = new FEMemcardPCSaveSelectStateManager({"Alice"});
    root.PushChildManager(select, 0);
    Frames(root, 1);
    EXPECT_NE(FEScreenManager::Get().FindScreen(FEScreenIds::kPCSaveSelect), nullptr);
    select->PickEntry(5); // no such entry: nothing happens
    EXPECT_EQ(select->GetState(), FEMemcardPCSaveSelectStateManager::kList);
    root.SendCommand(FEStateManager::kCommandEsc);
    // Leaving with Esc ends with 0, while a confirmed choice ends with 1. The flow that started
    // this screen can tell from the code whether there is a save to work on.
    EXPECT_EQ(select->GetExitCode(), 0);
    Frames(root, 3);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().Depth(), 0);
}
