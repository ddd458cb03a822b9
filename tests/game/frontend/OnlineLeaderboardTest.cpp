// The online leaderboard flow: the login child first when logged out, the textures read before
// the screen (a failed read exits with code 2), the board kind of each type and the statistic of
// each filter, a rank request on every change, the received ranks on the screen and the error
// notice, paging that stops at the last event row, an exit asked for while the screen is still
// being built (carried out on the next update after it is), ranks arriving after the flow began
// to leave, the profile of the selected player and the world map's hook.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FELeaderboardScreen.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/online/FEOnlineLeaderboard.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/online/ConnectionSys.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using FE::FELeaderboardScreen;
using FE::FEOnlineLeaderboardStateManager;
using Olb = FEOnlineLeaderboardStateManager;

// A connection whose login state the test sets by hand: managerState 0 is logged out, and 5 after
// LogIn is logged in. Putting it back to 0 is enough to play a dropped connection.
class OlbClient final : public IOnlineConnectionClient {
public:
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return managerState; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
    int32_t managerState = 0;
};

// Bundle reads wait until the test finishes them (or finish at once).
class OlbContent final : public FE::IWorldMapContent {
public:
    // Notes the name, then either answers before returning or keeps the callback for Finish. There
    // is room for one waiting read: a second one overwrites the first, so a test that needs both
    // must copy the first pair out.
    void ReadBundle(const char* name, int32_t, Done done, uintptr_t context) override
    {
        reads.push_back(name);
        // Here the callback runs inside ReadBundle, so the flow has its result before its own call
        // to read has returned.
        if (finishAtOnce) {
            done(context, code);
            return;
        }
        pendingDone = done;
        pendingContext = context;
    }
    bool BundleOpen(const char*) override { return false; }
    void WaitForBundle(const char*) override {}
    void Finish(int32_t result)
    {
        // The stored callback is cleared before it is called. A read started from within the
        // callback can then store its own without being wiped, and a second Finish does nothing.
        Done done = pendingDone;
        pendingDone = nullptr;
        if (done != nullptr)
            done(pendingContext, result);
    }
    std::vector<std::string> reads;
    bool finishAtOnce = true;
    int32_t code = 0;
    Done pendingDone = nullptr;
    uintptr_t pendingContext = 0;
};

class OlbEvents final : public FE::ILeaderboardEvents {
public:
    std::vector<Event> Events() override { return events; }
    int32_t BestValue(uint32_t) override { return 0; }
    std::string EventName(uint32_t) override { return "event"; }
    int32_t Mode() override { return mode; }
    // Three events that share the second value 1. Given a current LeaderboardDescriptor that
    // starts with 1, BuildRows makes three rows of them, numbered 0 to 2, which the paging test
    // depends on.
    std::vector<Event> events = {{0x201, 1, false, false}, {0x202, 1, false, false}, {0x203, 1, false, false}};
    int32_t mode = 0;
};

// The exit codes the flow under test left its parent with.
std::vector<int32_t> gOlbExits;

// The parent the flow under test is pushed on (the root owns it).
class OlbParent final : public FEStateManager {
public:
    // Adds to a list instead of keeping the last code, so a test can also check that the flow left
    // exactly once.
    void OnChildExited(int32_t exitCode) override { gOlbExits.push_back(exitCode); }
};

class OnlineLeaderboardFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterGarageScreens();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        FE::SetWorldMapContent(&content);
        // The setter hands back the source that was installed before, which TearDown puts back.
        previousEvents = FE::SetLeaderboardEvents(&events);
        gOlbExits.clear();
        // Handed to the root, which owns it from the push on, so the fixture never deletes it.
        parent = new OlbParent();
        FEManager::GetOrCreate().PushChildManager(parent, 0);
    }
    void TearDown() override
    {
        // The root goes first, so the flows are taken down while the connection, the content and
        // the events they use are still installed.
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FE::SetLeaderboardEvents(previousEvents);
        FE::SetWorldMapContent(nullptr);
        ConnectionSys::Destroy();
        FrameworkFixture::TearDown();
    }
    void LogIn()
    {
        ConnectionSys::Get()->Connect();
        ConnectionSys::Get()->CompleteLogin(false);
        client.managerState = 5;
        ASSERT_TRUE(IsOnlineLoggedIn());
    }
    // Steps through the root and not the flow, so children that have exited are also removed and
    // their parents told.
    void Run(int n) { Frames(FEManager::GetOrCreate(), n); }
    Olb* StartFlow(int32_t type, uint32_t data = 0)
    {
        auto* flow = static_cast<Olb*>(FE::CreateOnlineLeaderboardStateManager(type, data));
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The push starts the flow at once: tests read its state or its bundle read
        // straight afterwards, with no Run between.
        EXPECT_TRUE(parent->PushChildManager(flow, 0));
        return flow;
    }
    // Logged in, the screen up and its first request answered with an error (no ranking service
    // runs here), the notice dismissed.
    Olb* Browsing(int32_t type, uint32_t data = 0)
    {
        // Login has to come before the flow starts, or the flow would open its login child first.
        // On return one request has already been sent, so tests compare RequestsSent with a saved
        // number and not with zero.
        LogIn();
        Olb* flow = StartFlow(type, data);
        Run(4);
        EXPECT_EQ(flow->GetState(), Olb::kRankError);
        EXPECT_TRUE(FEDialogAnswer(0));
        Run(3);
        EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
        return flow;
    }
    // Counts the recorded movie calls of one method. The leading dot and the opening bracket make
    // the name match whole: "UpdateScreen" is found in "x.UpdateScreen(" but not in
    // "x.UpdateScreenNow(" or "x.DoUpdateScreen(".
    int Calls(const std::string& name) const
    {
        int n = 0;
        for (const std::string& c : movie.calls)
            if (c.size() > name.size() && c.find("." + name + "(") != std::string::npos)
                ++n;
        return n;
    }

    OlbClient client;
    OlbContent content;
    OlbEvents events;
    FE::ILeaderboardEvents* previousEvents = nullptr;
    // Not owned here; it is valid until the root is destroyed in TearDown.
    OlbParent* parent = nullptr;
};

TEST(OnlineLeaderboardTables, TheTypeSelectsTheBoardKind)
{
    const struct {
        // Type 6 has no board kind and gives -1, yet a flow of that type still runs, as the idle
        // exit test shows.
        int32_t type, kind;
    } cases[] = {{0, 0}, {3, 1}, {4, 2}, {6, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FE::LeaderboardBoardKind(c.type), c.kind) << "type " << c.type;
}

TEST(OnlineLeaderboardTables, TheFilterModeAndBitGiveTheCategory)
{
    // In mode 2 a single bit n from 0 to 7 gives 23 + n: bit value 16 is n = 4, so category 27.
    // Mode 1 counts down instead, with 1, 2 and 4 giving 33, 32 and 31. What fits neither falls
    // back to 22: no bit, two bits at once (3), a bit out of range (256 in mode 2, 8 in mode 1) or
    // another mode.
    const struct {
        int32_t mode;
        uint32_t bit;
        int32_t category;
    } cases[] = {
        {2, 1, 23},  {2, 2, 24},  {2, 4, 25}, {2, 8, 26}, {2, 16, 27}, {2, 32, 28}, {2, 64, 29},
        {2, 128, 30}, {2, 3, 22}, {2, 256, 22}, {2, 0, 22}, {1, 1, 33}, {1, 2, 32}, {1, 4, 31},
        {1, 8, 22},  {1, 16, 22}, {0, 1, 22}, {0, 4, 22}, {3, 1, 22},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FE::LeaderboardCategory(c.mode, c.bit), c.category) << "mode " << c.mode << " bit " << c.bit;
}

TEST_F(OnlineLeaderboardFixture, LoggedOutTheLoginFlowRunsFirstAndItsFailureExitsWithCode1)
{
    Olb* flow = StartFlow(0);
    EXPECT_EQ(flow->GetState(), Olb::kLogin);
    ASSERT_NE(dynamic_cast<FEPCOnlineLoginStateManager*>(flow->GetChild()), nullptr);
    // Neither the textures nor the screen are asked for while the login is still open.
    EXPECT_TRUE(content.reads.empty());
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FELeaderboardScreen::kScreenId), nullptr);
    // The login flow gives up without logging in.
    FEStateManager* login = flow->GetChild();
    // The same exit code 0 is used in the test of a successful login. What the flow goes by is
    // whether the player is logged in when the child leaves, not the code the child leaves with.
    login->Exit(0);
    Run(2);
    ASSERT_EQ(gOlbExits.size(), 1u);
    EXPECT_EQ(gOlbExits[0], 1);
    EXPECT_EQ(Olb::Get(), nullptr);
}

TEST_F(OnlineLeaderboardFixture, ALoginThatSucceedsGoesOnToTheTexturesAndTheScreen)
{
    Olb* flow = StartFlow(4);
    ASSERT_EQ(flow->GetState(), Olb::kLogin);
    // The login is completed before the child exits, because the flow decides on its next step
    // from the login state it finds then.
    LogIn();
    flow->GetChild()->Exit(0);
    Run(4);
    ASSERT_EQ(content.reads.size(), 1u);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    // Type 4 maps to board kind 2, so the type given at creation has survived the login step.
    EXPECT_EQ(screen->BoardKind(), 2);
    EXPECT_EQ(flow->RequestsSent(), 1);
    EXPECT_TRUE(gOlbExits.empty());
}

TEST_F(OnlineLeaderboardFixture, LoggedOutAcceptShowsTheNoticeAndItsAnswerExitsWithCode1)
{
    Olb* flow = Browsing(0);
    // Only the client's state changes; the flow hears nothing of it and finds out when accept
    // checks the login.
    client.managerState = 0; // the connection has dropped
    ASSERT_FALSE(IsOnlineLoggedIn());
    flow->OnPadAccept();
    EXPECT_EQ(flow->GetState(), Olb::kNotLoggedIn);
    EXPECT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(FEDialogCallerValue(), 1);
    Run(2);
    // The notice has to be answered before the flow leaves; the updates before this line do not
    // make it exit.
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(3);
    ASSERT_EQ(gOlbExits.size(), 1u);
    EXPECT_EQ(gOlbExits[0], 1);
}

TEST_F(OnlineLeaderboardFixture, ButtonThreeOpensTheMessengerOverlayAndItsExitReturnsToBrowsing)
{
    Olb* flow = Browsing(0);
    flow->OnPadButton3();
    EXPECT_EQ(flow->GetState(), Olb::kMessenger);
    FEStateManager* overlay = flow->GetChild();
    ASSERT_NE(dynamic_cast<FEBundleStateManager*>(overlay), nullptr);
    // The overlay's parent is the leaderboard flow, so this exit is handled there. It must not
    // reach OlbParent, which is why gOlbExits is expected to stay empty.
    overlay->Exit(0);
    Run(3);
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    EXPECT_EQ(Olb::Get(), flow);
    EXPECT_TRUE(gOlbExits.empty());
}

TEST_F(OnlineLeaderboardFixture, TheTexturesLoadBeforeTheScreenAndAFailedReadExitsWithCode2)
{
    LogIn();
    // Set before the flow starts: when logged in, the flow asks for its bundle during the push
    // itself.
    content.finishAtOnce = false;
    Olb* flow = StartFlow(0);
    ASSERT_EQ(content.reads.size(), 1u);
    EXPECT_EQ(content.reads[0], "FRONTEND\\LEADERBOARDTEXTURES.BUN");
    EXPECT_TRUE(flow->TexturesRequested());
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FELeaderboardScreen::kScreenId), nullptr);
    // A negative result is the failed read. The flow exits with 2 and no screen is made, which
    // keeps this case apart from a failed login or an exit request, both code 1.
    content.Finish(-1);
    Run(2);
    ASSERT_EQ(gOlbExits.size(), 1u);
    EXPECT_EQ(gOlbExits[0], 2);
    EXPECT_EQ(Olb::Get(), nullptr);
}

TEST_F(OnlineLeaderboardFixture, ALateReadOfAGoneFlowReachesNoOne)
{
    LogIn();
    content.finishAtOnce = false;
    Olb* first = StartFlow(0);
    first->OnPadBack(); // no screen yet: ignored
    EXPECT_FALSE(first->IsExiting());
    const OlbContent::Done firstDone = content.pendingDone;
    const uintptr_t firstContext = content.pendingContext;
    ASSERT_NE(firstDone, nullptr);
    // With no screen change under way the request is not deferred, so the flow can leave while its
    // read is still open.
    first->OnExitRequest();
    Run(2);
    ASSERT_EQ(Olb::Get(), nullptr);
    ASSERT_EQ(gOlbExits.size(), 1u);
    EXPECT_EQ(gOlbExits[0], 1);
    StartFlow(3);
    ASSERT_EQ(content.reads.size(), 2u);
    // The first flow's read finishes now: the second flow waits for its own.
    firstDone(firstContext, 0);
    // The late result was a success, so if it were taken for the second flow's own read the screen
    // would appear within these updates.
    Run(2);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FELeaderboardScreen::kScreenId), nullptr);
    // The pending pair now belongs to the second flow, and only this answer lets its screen come
    // up.
    content.Finish(0);
    Run(3);
    EXPECT_NE(FEScreenManager::Get().FindScreen(FELeaderboardScreen::kScreenId), nullptr);
}

TEST_F(OnlineLeaderboardFixture, TheScreenGetsTheBoardKindAndTheFirstRequestFailsToTheNotice)
{
    LogIn();
    Olb* flow = StartFlow(3);
    // Busy straight after the push, because the change to the new screen has begun and is not
    // finished.
    EXPECT_TRUE(flow->IsBusy());
    Run(4);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->BoardKind(), 1);
    EXPECT_EQ(flow->RequestsSent(), 1);
    // No ranking service runs here: the request fails at once, after the loading message.
    EXPECT_EQ(flow->GetState(), Olb::kRankError);
    // One request shows the loading message once. Hiding is checked as at least once, so further
    // hide calls are allowed.
    EXPECT_EQ(Calls("ShowLoadingMessage"), 1);
    EXPECT_GE(Calls("HideLoadingMessage"), 1);
    EXPECT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_FALSE(screen->HasRanks());
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(3);
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    // The same screen object is still there: the notice was shown over it and dismissing it did
    // not rebuild it.
    EXPECT_EQ(FELeaderboardScreen::Get(), screen);
}

TEST_F(OnlineLeaderboardFixture, ReceivedRanksGoToTheScreenAndOnlyTheFlowsOwnRequestCounts)
{
    Olb* flow = Browsing(0);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->HasRanks());
    // The wait for ranks; the service answers.
    flow->SetState(Olb::kWaiting);
    // Browsing has already caused such calls, so the checks below compare with these saved counts.
    const int updates = Calls("UpdateScreen");
    const int hides = Calls("HideLoadingMessage");
    // The flow knows its own request by its address, which is why the very object it holds is
    // passed back. Request() gives a const reference while the callback takes a plain pointer,
    // hence the cast.
    flow->OnRankReady(const_cast<RVarRankRequest*>(&flow->Request()));
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    EXPECT_TRUE(screen->HasRanks());
    // An empty answer still counts as received: HasRanks is true with no rows, which is different
    // from the state before any answer.
    EXPECT_TRUE(screen->Ranks().empty());
    EXPECT_EQ(Calls("UpdateScreen"), updates + 1);
    EXPECT_EQ(Calls("HideLoadingMessage"), hides + 1);
    // Another request's answers are not this flow's.
    RVarRankRequest other;
    // The answer above ended the wait, so it is set up again; a foreign request must leave this
    // state as it is.
    flow->SetState(Olb::kWaiting);
    flow->OnRankReady(&other);
    flow->OnRankFailed(&other, 5);
    EXPECT_EQ(flow->GetState(), Olb::kWaiting);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    // A failure clears the ranks shown.
    flow->OnRankFailed(const_cast<RVarRankRequest*>(&flow->Request()), 5);
    EXPECT_EQ(flow->GetState(), Olb::kRankError);
    // The empty result stored earlier goes too, which puts the screen back to having received
    // nothing.
    EXPECT_FALSE(screen->HasRanks());
    EXPECT_NE(FEDialogScreenActive(), nullptr);
}

TEST_F(OnlineLeaderboardFixture, PagingPastTheLastPageChangesNothingAndSendsNoRequest)
{
    Olb* flow = Browsing(0);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    // Three event rows need a current leaderboard of their race type.
    screen->SetLeaderboards({FE::LeaderboardDescriptor{1, 0, {}}}, 0);
    ASSERT_EQ(screen->BuildRows(), 3);
    // The base for the counts below: two pages forward make sent + 2, the blocked third leaves it
    // there, and one page back makes sent + 3.
    const int32_t sent = flow->RequestsSent();
    flow->OnPadLTrigger(); // before the first page: nothing
    EXPECT_EQ(flow->RequestsSent(), sent);
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    for (int i = 1; i <= 2; ++i) {
        // The request fails within this call, so the notice is up before the next line. It has to
        // be answered before the loop goes round, as paging is meant for the browsing state.
        flow->OnPadRTrigger();
        EXPECT_EQ(screen->CurrentRow(), i);
        EXPECT_EQ(flow->RequestsSent(), sent + i);
        ASSERT_EQ(flow->GetState(), Olb::kRankError);
        ASSERT_TRUE(FEDialogAnswer(0));
        Run(2);
    }
    ASSERT_EQ(flow->GetState(), Olb::kBrowsing);
    flow->OnPadRTrigger();
    // Row 2 is the last of the rows 0 to 2. The trigger leaves the row where it is, and since
    // nothing changed no request goes out and no notice appears.
    EXPECT_EQ(screen->CurrentRow(), 2);
    EXPECT_EQ(flow->RequestsSent(), sent + 2);
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    // Back a page is a change again.
    flow->OnPadLTrigger();
    EXPECT_EQ(screen->CurrentRow(), 1);
    EXPECT_EQ(flow->RequestsSent(), sent + 3);
}

TEST_F(OnlineLeaderboardFixture, BoardsAndFiltersEachAskAgain)
{
    Olb* flow = Browsing(0);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    int32_t sent = flow->RequestsSent();
    flow->OnPadRight(); // no leaderboards on the screen: nothing moves
    EXPECT_EQ(flow->RequestsSent(), sent);
    // Two boards with index 0 current, so one step to the right has somewhere to go and ends on
    // index 1.
    screen->SetLeaderboards({FE::LeaderboardDescriptor{1, 0, {}}, FE::LeaderboardDescriptor{2, 0, {}}}, 0);
    flow->OnPadRight();
    EXPECT_EQ(screen->CurrentIndex(), 1);
    // Raising sent inside the check expects exactly one request per change; a double request would
    // fail here.
    EXPECT_EQ(flow->RequestsSent(), ++sent);
    // The new request has failed as well. Its notice is dismissed so that the next button finds
    // the flow browsing again.
    ASSERT_TRUE(FEDialogAnswer(0));
    Run(2);
    const int sized = Calls("UpdateAutoSizeFilters");
    flow->OnPadButton4();
    EXPECT_EQ(screen->SecondFilter(), 1);
    EXPECT_EQ(flow->RequestsSent(), ++sent);
    // Changing a filter also makes the movie fit its filter labels again.
    EXPECT_GT(Calls("UpdateAutoSizeFilters"), sized);
    ASSERT_TRUE(FEDialogAnswer(0));
    Run(2);
    flow->OnPadStart();
    EXPECT_EQ(screen->ThirdFilter(), 1);
    EXPECT_EQ(flow->RequestsSent(), ++sent);
}

TEST_F(OnlineLeaderboardFixture, AnExitRequestDuringTheScreenChangeWaitsForTheScreen)
{
    LogIn();
    FEScreenManager::Get().moviesReportEnter = true;
    Olb* flow = StartFlow(0);
    EXPECT_TRUE(flow->IsBusy());
    // Asked for during the screen change, the exit is only noted: ExitDeferred turns true while
    // IsExiting stays false. Update and UpdateActiveState are then called apart, and not through
    // Run, so the test can look at the flow between the two.
    flow->OnExitRequest();
    EXPECT_TRUE(flow->ExitDeferred());
    EXPECT_FALSE(flow->IsExiting());
    // Before the screen is built nothing goes.
    flow->Update();
    EXPECT_EQ(Olb::Get(), flow);
    EXPECT_TRUE(gOlbExits.empty());
    // The stack builds the screen (no request goes out for a flow about to leave) ...
    FEManager::GetOrCreate().Update();
    ASSERT_EQ(Olb::Get(), flow);
    ASSERT_NE(FELeaderboardScreen::Get(), nullptr);
    EXPECT_FALSE(flow->IsBusy());
    // The first rank request is normally sent once the screen is up; with an exit waiting it is
    // left out.
    EXPECT_EQ(flow->RequestsSent(), 0);
    EXPECT_FALSE(flow->IsExiting());
    // ... and the next update carries the exit out (code 0).
    FEManager::GetOrCreate().UpdateActiveState();
    ASSERT_EQ(Olb::Get(), flow);
    EXPECT_TRUE(flow->IsExiting());
    Run(3);
    EXPECT_EQ(Olb::Get(), nullptr);
    ASSERT_EQ(gOlbExits.size(), 1u);
    // A deferred exit ends with 0, whereas the same request made while idle ends with 1, as the
    // next test shows.
    EXPECT_EQ(gOlbExits[0], 0);
}

TEST_F(OnlineLeaderboardFixture, AnExitRequestWhileIdleExitsAtOnceWithCode1)
{
    // A type without a board kind still reaches browsing, and the second argument is kept
    // unchanged for Data().
    Olb* flow = Browsing(6, 0x1234);
    EXPECT_EQ(FELeaderboardScreen::Get()->BoardKind(), -1);
    EXPECT_EQ(flow->Data(), 0x1234u);
    flow->OnExitRequest();
    EXPECT_TRUE(flow->IsExiting());
    Run(3);
    ASSERT_EQ(gOlbExits.size(), 1u);
    EXPECT_EQ(gOlbExits[0], 1);
}

TEST_F(OnlineLeaderboardFixture, RankResultsAfterTheFlowBeganExitingAreIgnored)
{
    Olb* flow = Browsing(0);
    flow->SetState(Olb::kWaiting);
    // Leaving begins here, but the flow object stays alive until the stack is updated, so late
    // callbacks can still reach it.
    flow->OnPadBack();
    ASSERT_TRUE(flow->IsExiting());
    const size_t dialogs = FEScreenManager::Get().log.size();
    flow->OnRankReady(const_cast<RVarRankRequest*>(&flow->Request()));
    EXPECT_EQ(flow->GetState(), Olb::kWaiting);
    // Passes if the screen is already gone or if it is still there without ranks, as both mean
    // that the late answer was not stored.
    EXPECT_FALSE(FELeaderboardScreen::Get() != nullptr && FELeaderboardScreen::Get()->HasRanks());
    flow->OnRankFailed(const_cast<RVarRankRequest*>(&flow->Request()), 7);
    EXPECT_EQ(flow->GetState(), Olb::kWaiting);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    EXPECT_GE(FEScreenManager::Get().log.size(), dialogs);
    Run(3);
    ASSERT_EQ(gOlbExits.size(), 1u);
    // Going back from the screen exits with 0, unlike an exit request made while idle.
    EXPECT_EQ(gOlbExits[0], 0);
}

TEST_F(OnlineLeaderboardFixture, AcceptOnARowOpensThatPlayersProfile)
{
    Olb* flow = Browsing(0);
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    ASSERT_NE(screen, nullptr);
    FE::LeaderboardRank ann;
    ann.name = "ann";
    ann.rank = 4;
    ann.userId = 77;
    // Ann is second in the list, at index 1; the entry before her is a default one, so picking the
    // wrong row would show in the name and the id.
    screen->StoreRanks({FE::LeaderboardRank{}, ann});
    // No selection: accept does nothing.
    flow->OnPadAccept();
    EXPECT_EQ(flow->GetChild(), nullptr);
    // Sets what the movie answers to this call, keyed by the screen's path and the method name.
    // The answer is text: "1" is read as index 1, which is ann.
    movie.results[std::string(screen->GetScreenPath()) + ".GetCurSelection"] = "1";
    flow->OnPadAccept();
    auto* profile = dynamic_cast<FE::FEPlayerProfileStateManager*>(flow->GetChild());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->UserId(), 77);
    EXPECT_STREQ(profile->PlayerName(), "ann");
    // Opening the profile adds a child but does not change the flow's own state, so there is
    // nothing to restore when the profile closes.
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
    // A selection beyond the ranks goes back to browsing.
    delete profile;
    // Index 5 with two ranks stored is out of range, so no profile may be made. The first profile
    // was deleted beforehand so that a null child proves this.
    movie.results[std::string(screen->GetScreenPath()) + ".GetCurSelection"] = "5";
    flow->OnPadAccept();
    EXPECT_EQ(flow->GetChild(), nullptr);
    EXPECT_EQ(flow->GetState(), Olb::kBrowsing);
}

TEST_F(OnlineLeaderboardFixture, TheWorldMapsHookMakesTheFlowAndMessageThreeIsTaken)
{
    FEGetFlowHooks().createLeaderboard = &FE::CreateOnlineLeaderboardStateManager;
    FEStateManager* made = FEGetFlowHooks().createLeaderboard(6, 0xABCD);
    auto* flow = dynamic_cast<Olb*>(made);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetType(), 6);
    EXPECT_EQ(flow->Data(), 0xABCDu);
    // Creating the flow is enough to make it the current one; it has not been pushed on any
    // manager.
    EXPECT_EQ(Olb::Get(), flow);
    EXPECT_TRUE(flow->HandleMessage(3));
    EXPECT_FALSE(flow->HandleMessage(4));
    // As it was never pushed, no manager owns it and the test deletes it. Deleting it also clears
    // the current flow.
    delete made;
    EXPECT_EQ(Olb::Get(), nullptr);
}

// ---- the screen's natives (their values live in the UI runtime) ----

class OlbHeld {
public:
    // Holds a reference to a script value for as long as a scope lasts, so the value stays alive
    // while its members are read. Null is accepted and then nothing is counted.
    explicit OlbHeld(MoxValue* v) : value(v)
    {
        if (value != nullptr)
            value->AddRef();
    }
    ~OlbHeld()
    {
        if (value != nullptr)
            value->Release();
    }
    // A copy would release the same reference a second time without having added one, so copying
    // is ruled out.
    OlbHeld(const OlbHeld&) = delete;
    OlbHeld& operator=(const OlbHeld&) = delete;
    MoxValue* value;
};

// Uses the host root and not the leaderboard fixture: script values need a started UI host, and
// the screen is tested here alone, without a flow, login or events.
class OnlineLeaderboardNatives : public FrameworkHostRoot {};

TEST_F(OnlineLeaderboardNatives, RetrieveDataGivesTheStoredRanksAndUpdateLabelsTheFilters)
{
    WriteDemoFrontEnd();
    ASSERT_NE(StartHost(), nullptr);
    FELeaderboardScreen screen(FELeaderboardScreen::kScreenId, FELeaderboardScreen::kMovie);
    // Before any ranks are stored the data is the undefined value itself, compared by pointer, and
    // not an object with an empty list.
    EXPECT_EQ(screen.RankData(), MoxValue::GetUndefined());
    FE::LeaderboardRank leader;
    leader.name = "lead";
    leader.rank = 1;
    leader.score = 99.5f;
    FE::LeaderboardRank me;
    me.name = "me";
    me.rank = 40;
    me.text = "1:02.3";
    // The order is kept: leader becomes row 0 and me row 1. One has a score and the other a ready
    // text, and the checks below read the text back unchanged.
    screen.StoreRanks({leader, me});
    {
        // The inner block releases the data before ClearRanks is called further down.
        OlbHeld data(screen.RankData());
        MoxValue* rows = MoxValueHelper::GetMember(data.value, "rows");
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(MoxArrayGetLength(rows), 2);
        int32_t rank = 0;
        char text[64] = {};
        EXPECT_TRUE(MoxValueHelper::GetMemberInt(MoxArrayGetAt(rows, 1), "rank", &rank));
        EXPECT_EQ(rank, 40);
        EXPECT_TRUE(MoxValueHelper::GetMemberString(MoxArrayGetAt(rows, 1), "text", text, sizeof text));
        EXPECT_STREQ(text, "1:02.3");
        EXPECT_TRUE(MoxValueHelper::GetMemberString(MoxArrayGetAt(rows, 0), "name", text, sizeof text));
        EXPECT_STREQ(text, "lead");
    }
    {
        OlbHeld labels(screen.Labels());
        MoxValue* items = MoxValueHelper::GetMember(labels.value, "labels");
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(MoxArrayGetLength(items), 2);
        char text[64] = {};
        EXPECT_TRUE(MoxValueHelper::GetMemberString(MoxArrayGetAt(items, 0), "text", text, sizeof text));
        // Checks the leading mark of the first label and leaves the rest of its text open.
        EXPECT_EQ(text[0], '^');
    }
    screen.ClearRanks();
    // Clearing brings back the undefined value of the start, so a cleared screen and a fresh one
    // look the same to the movie.
    EXPECT_EQ(screen.RankData(), MoxValue::GetUndefined());
}

} // namespace
