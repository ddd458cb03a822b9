// The GameManager hosting a game against our loopback lobby: the creation in the lobby and the
// activation with its reset tag, the creation errors and the second hosted game reported at the
// next idle, the retry after 'ingm', the bracketed lobby updates and the removal of the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

namespace {

using vornserver::Frame;

// Takes the place of the connection manager's login state. Entering it moves straight on to the
// lobby connection, so no login step runs in these tests. A test that needs a logged-in user has
// to set one by hand, as the one calling SetLocalUser does.
class GmhLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override { m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr); }
};

// CGAM is answered with lobby 7, game 12 and the game's keys, unless its NAME asks for 'ingm'
// ("busy": the first time; "stuck": always) or for another error ("refused"). RGAM by type succeeds;
// EGAM is accepted and followed by the grant.
vornserver::Answer GmhLobbyAnswer(const Frame& request)
{
    // The count outlives a single test because it is static, so its parity is used and not its
    // value. Hosting "busy" once takes two creations: count 0 is refused with 'ingm', count 1 is
    // accepted, and the count is even again for the next game of that name. The name is compared
    // first, so games with other names do not advance it.
    static int busyCount = 0;
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("CGAM")) {
        const std::string name = request.Field("NAME");
        if (name == "refused") {
            a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("nrom")));
        } else if ((name == "busy" && busyCount++ % 2 == 0) || name == "stuck") {
            a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("ingm")));
        } else {
            a.frames.push_back(
                vornserver::LobbyReply(request, "LIN=7\nFGF=55\nNKSX=t5u\nBWDSTI=z9uk5h\nKFIB=ai-22\nQXGL=K\n"));
        }
        return a;
    }
    // Only a removal that names a TYPE is answered here. The removal of a known game, which
    // carries LID and GID, falls through to the default answer at the end.
    if (request.kind == vornserver::Kind("RGAM") && request.HasField("TYPE")) {
        a.frames.push_back(vornserver::LobbyReply(request, ""));
        return a;
    }
    // A dequeue is refused whatever the entry, which lets the queue test see that the refused
    // entry keeps its place.
    if (request.kind == vornserver::Kind("DQEG")) {
        a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("gmst")));
        return a;
    }
    if (request.kind == vornserver::Kind("EGAM")) {
        // The host's own entry: accepted, then granted with its player id and ticket.
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=12\n"));
        // The grant is a push of its own, sent right behind the reply to EGAM. Its key k3y2
        // differs from the k3y of the creation, so a test can tell which of the two the game ended
        // up with, and PID=3 becomes the host's player id.
        a.frames.push_back(vornserver::LobbyPush("EGEG", "LID=7\nGID=12\nPID=3\nEKEY=k3y2\nTICKET=t-3\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

// The same, but every RGAM by type fails.
vornserver::Answer GmhLobbyRemoveFails(const Frame& request)
{
    // Other requests go on to GmhLobbyAnswer, so "stuck" still gets its 'ingm' from CGAM, and that
    // is what makes the manager try the removal refused here.
    if (request.kind == vornserver::Kind("RGAM") && request.HasField("TYPE")) {
        vornserver::Answer a;
        a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("misc")));
        return a;
    }
    return GmhLobbyAnswer(request);
}

// Turns each callback into one line of text, so a test can compare the whole sequence with a list
// and notice an extra, missing or misplaced call. Tests clear the list between steps and use a
// non-empty list as the sign that the awaited callback has come.
struct GmhListener : Vorn::GameManagerListener {
    std::vector<std::string> calls;
    // The game of the latest hosting result, null when the hosting failed. The pointer is borrowed
    // and is not reset when the game is removed later.
    Vorn::GameManagerHostedGame* lastGame = nullptr;
    void OnHostedGameResult(Vorn::GameManagerHostedGame* g, int32_t e) override
    {
        calls.push_back(std::string("hosted ") + (g != nullptr ? "game" : "none") + " " + std::to_string(e));
        lastGame = g;
    }
    void OnGameRemoved() override { calls.push_back("removed"); }
    void OnGameStarted() override { calls.push_back("started"); }
    void OnGameEnded() override { calls.push_back("ended"); }
    void OnReclaim() override { calls.push_back("reclaim"); }
    void OnQueueEntered(const Vorn::GmQueueEntry* e, const Vorn::AttributeCollection*, const int64_t* members,
                        int count) override
    {
        calls.push_back("entered " + std::to_string(e->pid) + " at " + std::to_string(e->index) + " group " +
                        std::to_string(count) + (count > 0 ? " first " + std::to_string(members[0]) : ""));
    }
    void OnQueueLeft(const Vorn::GmQueueEntry* e) override { calls.push_back("left " + std::to_string(e->pid)); }
    void OnDequeueResult(const Vorn::GmQueueEntry* e, int32_t r) override
    {
        // The entry is null when there was nothing to dequeue, so this callback has to check it
        // before reading the player id; the other queue callbacks read theirs directly.
        calls.push_back("dequeue " + (e != nullptr ? std::to_string(e->pid) + " at " + std::to_string(e->index) : "none") +
                        " " + std::to_string(r));
    }
    void OnQueueKickResult(const Vorn::GmQueueEntry* e, int32_t r) override
    {
        calls.push_back("kick " + std::to_string(e->pid) + " " + std::to_string(r));
    }
    // Off unless a test asks for it: the slot reports would otherwise end the waits for a first
    // call too early and add lines to the exact lists the tests compare.
    bool recordFreeSlots = false;
    void OnFreeSlotsChanged(int32_t n) override
    {
        if (recordFreeSlots)
            calls.push_back("free " + std::to_string(n));
    }
    void OnQueueStatus(Vorn::GameManagerHostedGame* g) override
    {
        calls.push_back("queue " + std::to_string(g->GetQueuePosition()) + " of " + std::to_string(g->GetQueueLength()));
    }
};

// Runs the library against an account server and a lobby server on the loopback address. A test
// calls GoOnline first, hosts games through Manager(), and lets time pass with IdleUntil or
// Vorn::Idle, since most results are only delivered while the library idles. What the lobby was
// sent is then read back with Requests.
struct GmhFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> account;
    std::unique_ptr<vornserver::LobbyServer> lobby;
    GmhListener listener;
    // Members are initialised in the order of their declaration, so this must stay below runtime,
    // which it reads. It holds the number of live blocks before the library is initialised, and
    // TearDown expects to come back to exactly that number.
    size_t blocksAtStart = runtime.LiveBlocks();

    // Looks the manager up anew on each call and gives null while there is no service hub, so
    // nothing stale is kept across Init and Shutdown.
    Vorn::GameManager* Manager()
    {
        Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
        return hub != nullptr ? static_cast<Vorn::GameManager*>(hub->GetManager(Vorn::ServiceHubImpl::kGameManager))
                              : nullptr;
    }
    // Brings the library to the online state with the given lobby script and returns false at the
    // first step that fails. The servers are created first because their ports go into the title
    // parameters, and the game manager is registered before Init. The listener is added last, so
    // it hears only what happens once the connection is online.
    bool GoOnline(vornserver::Script script = &GmhLobbyAnswer)
    {
        account = std::make_unique<vornserver::AccountServer>();
        lobby = std::make_unique<vornserver::LobbyServer>(std::move(script));
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", account->Port());
        tp->GetServerInfo().SetCorvelHostOverride("127.0.0.1", lobby->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        tp->GetServiceRegistrar().RegisterGameManager();
        if (Vorn::Init(tp) != 0)
            return false;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        // The replacement has to be installed between Init, after which the connection manager is
        // fetched, and Connect, which starts the walk through the states. Installed later, the
        // connection could already have entered the ordinary login.
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<GmhLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        Vorn::LoginInfo info;
        info.skipPingSites = 1;
        info.skipFirewallDetection = 1;
        std::strcpy(info.token, "x");
        cm->Connect(info);
        if (!IdleUntil([cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }))
            return false;
        if (Manager() == nullptr)
            return false;
        Manager()->AddListener(&listener);
        return true;
    }
    // Pumps Vorn::Idle until the condition holds or the limit, in milliseconds, runs out. The
    // condition is tested between idles, so more than one callback may have arrived by the time
    // this returns.
    bool IdleUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    // The lobby requests of the given kinds received so far, in order.
    std::vector<Frame> Requests(std::initializer_list<const char*> kinds)
    {
        std::vector<Frame> out;
        // Going through the frames in the outer loop keeps the order of arrival even when several
        // kinds are asked for, which the order checks rely on. A kind is four characters packed
        // with the first in the highest byte: "CGAM" becomes 0x4347414D. The cast to uint8_t keeps
        // a negative char from spreading its sign into the higher bytes.
        for (const Frame& f : lobby->Received())
            for (const char* k : kinds)
                if (f.kind == (uint32_t(uint8_t(k[0])) << 24 | uint32_t(uint8_t(k[1])) << 16 |
                               uint32_t(uint8_t(k[2])) << 8 | uint32_t(uint8_t(k[3]))))
                    out.push_back(f);
        return out;
    }
    // Unpacks the kind back into its four letters and adds the START field where there is one. An
    // update bracket therefore reads "UBRA 1" when it opens and "UBRA 0" when it closes.
    static std::string Describe(const Frame& f)
    {
        const char name[5] = {char(f.kind >> 24), char(f.kind >> 16), char(f.kind >> 8), char(f.kind), 0};
        std::string s = name;
        if (f.HasField("START"))
            s += " " + f.Field("START");
        return s;
    }
    // The common starting point: four participants (type 0), two observers (type 1) and a host
    // that does not play. Without a reserved host the game needs no EGAM entry of its own, so
    // tests that want one switch SetReserveHost on.
    static Vorn::HostedGameSetup Setup(const char* name)
    {
        Vorn::HostedGameSetup s;
        s.SetName(name);
        s.SetReserveHost(false);
        s.SetCapacity(0, 4);
        s.SetCapacity(1, 2);
        return s;
    }
    // The library is shut down while both servers still exist, and only then are the servers
    // destroyed. The block count comes last, since blocks held by the library are returned during
    // Shutdown. This also runs after a failed assertion in the test body, so a test cut short is
    // checked for leaks as well.
    void TearDown() override
    {
        Vorn::Shutdown();
        lobby.reset();
        account.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(GmhFixture, AHostedGameIsCreatedInTheLobbyAndActivatedWithItsResetTag)
{
    ASSERT_TRUE(GoOnline());
    Vorn::HostedGameSetup setup = Setup("Night race");
    setup.GetAttributes()->SetString("track", "docks");
    setup.SetResetTag("rt-1");
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(setup);
    ASSERT_NE(nullptr, game);
    // HostGame returns before the lobby has been heard, so the game can be used at once but is
    // still being created. Its ids, key and secret come with the CGAM reply during the idles
    // below.
    EXPECT_EQ(Vorn::GameManagerHostedGame::kCreating, game->GetState());
    EXPECT_EQ(nullptr, Manager()->GetHostedGame()) << "not active before the lobby answered";
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted game 0"}), listener.calls);
    EXPECT_EQ(game, listener.lastGame);
    EXPECT_EQ(game, Manager()->GetHostedGame());
    EXPECT_EQ(game, Manager()->GetCurrentGame());
    EXPECT_EQ(game, Manager()->FindGame(7, 12));
    EXPECT_EQ(Vorn::GameManagerHostedGame::kActive, game->GetState());
    EXPECT_STREQ("ug-12", game->GetUgid());
    EXPECT_STREQ("s3cr3t", game->GetSecret());
    EXPECT_STREQ("k3y", game->GetEncryptionKey());
    EXPECT_FALSE(game->GetBaseAttributes()->Changed()) << "the creation carried the attributes";
    EXPECT_STREQ("docks", game->GetBaseAttributes()->GetValue("track"));

    // Two bracketed updates make four UBRA frames. Waiting for the fourth means that the closing
    // frame of the second update has arrived, so the updates read below are complete.
    ASSERT_TRUE(IdleUntil([&] { return Requests({"UBRA"}).size() == 4; }));
    const std::vector<Frame> create = Requests({"CGAM"});
    ASSERT_EQ(1u, create.size());
    EXPECT_EQ("Night race", create[0].Field("NAME"));
    EXPECT_EQ("4", create[0].Field("MAX-PLAYERS"));
    // The two capacities travel under different names: type 0 as MAX-PLAYERS and type 1 as
    // B-maxObservers. A title's own base attribute gets the prefix B-U-, so "track" becomes
    // B-U-track.
    EXPECT_EQ("2", create[0].Field("B-maxObservers"));
    EXPECT_EQ("docks", create[0].Field("B-U-track"));
    EXPECT_EQ("", create[0].Field("RT")) << "the reset tag is not part of the creation";
    std::vector<std::string> order;
    std::vector<Frame> updates = Requests({"UBRA", "UGAM"});
    for (const Frame& f : updates)
        order.push_back(Describe(f));
    EXPECT_EQ((std::vector<std::string>{"UBRA 1", "UGAM", "UBRA 0", "UBRA 1", "UGAM", "UBRA 0"}), order);
    ASSERT_EQ(6u, updates.size());
    EXPECT_EQ("4", updates[1].Field("MAX-PLAYERS"));
    EXPECT_EQ("rt-1", updates[4].Field("RT"));
    EXPECT_EQ("Night race", updates[4].Field("NAME")) << "the reset-tag update keeps the name";
    EXPECT_EQ("O", updates[4].Field("JOIN"));
}

TEST_F(GmhFixture, ASecondHostedGameReportsMinus618AtTheNextIdleAndLeavesTheFirstAlone)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameManagerHostedGame* first = Manager()->HostGame(Setup("first"));
    // The first game must be active before the second is tried, so that the refusal below can be
    // checked against a working game.
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    listener.calls.clear();
    Vorn::GameManagerHostedGame* second = Manager()->HostGame(Setup("second"));
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // The refused game counts as one of the manager's games until its error has been reported. The
    // next idle delivers -618 with a null game and takes the count back to 1, so the pointer in
    // second is not used after that.
    EXPECT_EQ(2, Manager()->GetGameCount());
    EXPECT_TRUE(listener.calls.empty()) << "reported at the next idle, not at once";
    Vorn::Idle();
    EXPECT_EQ((std::vector<std::string>{"hosted none -618"}), listener.calls);
    EXPECT_EQ(1, Manager()->GetGameCount());
    EXPECT_EQ(first, Manager()->GetHostedGame());
    EXPECT_EQ(Vorn::GameManagerHostedGame::kActive, first->GetState());
    EXPECT_EQ(1u, Requests({"CGAM"}).size()) << "the second game never reaches the lobby";
}

// Each row breaks one rule of the setup: an empty name, no participant slots, or too many slots in
// total. In the last row participants and observers are added together, 30 + 4 = 34, which exceeds
// 32.
TEST_F(GmhFixture, CreationErrorsAreReportedAtTheNextIdleWithoutALobbyRequest)
{
    ASSERT_TRUE(GoOnline());
    struct {
        const char* name;
        int32_t participants;
        int32_t observers;
        int32_t error;
    } const cases[] = {
        {"", 4, 2, Vorn::kGmSetupEmptyName},
        {"none", 0, 4, Vorn::kGmSetupParticipantsZero},
        {"crowd", 30, 4, Vorn::kGmSetupOverCapacity}, // the title's MaxGamePlayers is 32
    };
    for (const auto& c : cases) {
        listener.calls.clear();
        Vorn::HostedGameSetup s = Setup(c.name);
        s.SetCapacity(0, c.participants);
        s.SetCapacity(1, c.observers);
        Vorn::GameManagerHostedGame* game = Manager()->HostGame(s);
        ASSERT_NE(nullptr, game);
        // The error can be read from the returned game at once, but only until the next idle: that
        // one reports the code with a null game and the manager then holds no game. These checks
        // must therefore stay ahead of Vorn::Idle.
        EXPECT_EQ(Vorn::GameManagerHostedGame::kRequestFailed, game->GetErrorState()) << c.name;
        EXPECT_EQ(c.error, game->GetErrorCode()) << c.name;
        EXPECT_TRUE(game->IsHost());
        Vorn::Idle();
        EXPECT_EQ((std::vector<std::string>{"hosted none " + std::to_string(c.error)}), listener.calls) << c.name;
        EXPECT_EQ(0, Manager()->GetGameCount());
    }
    EXPECT_TRUE(Requests({"CGAM"}).empty());
}

TEST_F(GmhFixture, AnIngmReplyRemovesTheOldGameByTypeAndCreatesAgain)
{
    ASSERT_TRUE(GoOnline());
    // The first CGAM gets 'ingm', the removal by type succeeds, and the second CGAM is accepted.
    // The listener hears a single result with error 0, so the retry shows only in the lobby's list
    // of requests.
    Manager()->HostGame(Setup("busy"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted game 0"}), listener.calls);
    std::vector<std::string> order;
    for (const Frame& f : Requests({"CGAM", "RGAM"}))
        order.push_back(Describe(f));
    EXPECT_EQ((std::vector<std::string>{"CGAM", "RGAM", "CGAM"}), order);
    EXPECT_EQ("G", Requests({"RGAM"})[0].Field("TYPE")) << "the removal names the game type";
}

TEST_F(GmhFixture, AFailedRemovalByTypeEndsTheCreationWithItsCode)
{
    ASSERT_TRUE(GoOnline(&GmhLobbyRemoveFails));
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("stuck"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted none -601"}), listener.calls) << "'misc' maps to -601";
    EXPECT_EQ(0, Manager()->GetGameCount());
    // The listener gets the mapped number and the manager keeps the lobby's own four-letter code,
    // so both forms of the same failure can be read.
    EXPECT_EQ(vornserver::LobbyCode("misc"), uint32_t(Manager()->GetLastError())) << "the raw code is kept";
    (void)game;

    listener.calls.clear();
    // The failed game does not block the manager from hosting again. This creation is refused with
    // 'nrom', which ends it directly, without the removal and retry that 'ingm' leads to.
    Manager()->HostGame(Setup("refused"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted none -602"}), listener.calls) << "'nrom' maps to -602";
}

TEST_F(GmhFixture, UpdatesAreBracketedAndCarryOnlyWhatChanged)
{
    ASSERT_TRUE(GoOnline());
    Vorn::HostedGameSetup setup = Setup("Night race");
    setup.GetAttributes()->SetString("track", "docks");
    setup.GetAttributes()->SetString("laps", "3");
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    // Marks where the updates under test begin. Frames up to here belong to the login and the
    // creation and are cut off or skipped by index below.
    const size_t before = lobby->Received().size();

    // This call must send nothing. If it did, its frames would come first and the list of four
    // below would not match.
    game->UpdateLobbyGame(); // nothing changed
    game->GetBaseAttributes()->SetString("laps", "5");
    game->GetDetailedAttributes()->SetString("weather", "rain");
    game->UpdateLobbyGame();
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 4; }));
    std::vector<Frame> got = lobby->Received();
    got.erase(got.begin(), got.begin() + std::ptrdiff_t(before));
    std::vector<std::string> order;
    for (const Frame& f : got)
        order.push_back(Describe(f));
    // One bracket holds both kinds of change: UGAM carries the base attributes and UGDE the
    // detailed ones. The name and JOIN go along in UGAM although neither changed, while an
    // unchanged attribute such as "track" is left out.
    EXPECT_EQ((std::vector<std::string>{"UBRA 1", "UGAM", "UGDE", "UBRA 0"}), order);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ("5", got[1].Field("B-U-laps"));
    EXPECT_FALSE(got[1].HasField("B-U-track")) << "only the changed attribute";
    EXPECT_EQ("Night race", got[1].Field("NAME"));
    EXPECT_EQ("O", got[1].Field("JOIN"));
    EXPECT_EQ("rain", got[2].Field("D-weather"));
    EXPECT_EQ("12", got[0].Field("GID"));

    game->SetName("Renamed");
    game->UpdateLobbyGame();
    game->UpdateLobbyGame(); // the name was sent: nothing more
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 7; }));
    got = lobby->Received();
    // The rename adds three frames to the earlier four: the opening UBRA at before + 4, UGAM at
    // before + 5 and the closing UBRA at before + 6. There is no UGDE this time because no
    // detailed attribute changed, and the exact count also shows nothing from the second call.
    ASSERT_EQ(before + 7, got.size());
    EXPECT_EQ("Renamed", got[before + 5].Field("NAME"));
    EXPECT_FALSE(got[before + 5].HasField("B-U-laps"));
}

TEST_F(GmhFixture, ClosingAGameRemovesItFromTheLobbyAndDropsItAtTheNextIdle)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("Night race"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    listener.calls.clear();
    game->CloseGame();
    // The game stops being the hosted one as soon as CloseGame returns. The callback and the drop
    // from the manager's count follow at the next idle, and the RGAM may reach the lobby later
    // still, hence the separate wait for it.
    EXPECT_EQ(nullptr, Manager()->GetHostedGame());
    Vorn::Idle();
    EXPECT_EQ((std::vector<std::string>{"removed"}), listener.calls);
    EXPECT_EQ(0, Manager()->GetGameCount());
    ASSERT_TRUE(IdleUntil([&] { return !Requests({"RGAM"}).empty(); }));
    const Frame removal = Requests({"RGAM"})[0];
    EXPECT_EQ("7", removal.Field("LID"));
    EXPECT_EQ("12", removal.Field("GID"));
    // No idle follows, so this game is still being created when TearDown shuts the library down,
    // and the block count there covers that case too.
    EXPECT_NE(nullptr, Manager()->HostGame(Setup("again"))) << "a new game may be hosted";
}

TEST_F(GmhFixture, PushesReachTheirGameAndPushesForNoGameAreLoggedAndIgnored)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("Night race"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    listener.calls.clear();
    runtime.log.Clear();

    // The third argument is the transaction id that the log line below shows as TID 41. Game 99
    // does not exist, so this push must leave only the log line and no "reclaim" call.
    lobby->Send(vornserver::LobbyPush("RCLM", "LID=7\nGID=99\n", 41));
    lobby->Send(vornserver::LobbyPush("HACK", "LID=7\nGID=12\n"));
    lobby->Send(vornserver::LobbyPush("QLEN", "LID=7\nGID=12\nQPOS=2\nQLEN=5\n"));
    lobby->Send(vornserver::LobbyPush("RCLM", "LID=7\nGID=12\n"));
    // Two callbacks are expected from four pushes: QLEN and the RCLM for game 12. HACK calls no
    // listener but is answered with a HACK frame to the lobby, which travels the other way, so the
    // wait covers both directions.
    ASSERT_TRUE(IdleUntil([&] { return listener.calls.size() == 2 && !Requests({"HACK"}).empty(); }));
    EXPECT_EQ((std::vector<std::string>{"queue 2 of 5", "reclaim"}), listener.calls);
    EXPECT_NE(std::string::npos, runtime.log.text.find("TID 41 (LR=7, GR=99): Game not found in GameManager!"));
    const Frame ack = Requests({"HACK"})[0];
    EXPECT_EQ("7", ack.Field("LID"));
    EXPECT_EQ("12", ack.Field("GID"));

    listener.calls.clear();
    lobby->Send(vornserver::LobbyPush("GREM", "LID=7\nGID=12\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"removed"}), listener.calls) << "an active game removed from the lobby";
    EXPECT_EQ(0, Manager()->GetGameCount());
    (void)game;
}

TEST_F(GmhFixture, AHostThatPlaysEntersItsOwnGameAndIsConfirmedBeforeActivation)
{
    ASSERT_TRUE(GoOnline());
    Vorn::HostedGameSetup setup = Setup("Night race");
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted game 0"}), listener.calls);
    // Both values come from the EGEG grant that follows the EGAM reply, not from the creation:
    // player id 3, and the key k3y2 in place of k3y.
    EXPECT_EQ(3, game->GetLocalPlayerId());
    EXPECT_STREQ("k3y2", game->GetEncryptionKey());
    std::vector<std::string> order;
    for (const Frame& f : Requests({"CGAM", "EGAM", "PENT"}))
        order.push_back(Describe(f));
    // PENT, the confirmation of the host's entry, can only follow the grant because it carries the
    // player id given there.
    EXPECT_EQ((std::vector<std::string>{"CGAM", "EGAM", "PENT"}), order);
    const std::vector<Frame> enter = Requests({"EGAM"});
    ASSERT_EQ(1u, enter.size());
    EXPECT_EQ("12", enter[0].Field("GID"));
    EXPECT_EQ("6001", enter[0].Field("R-INT-PORT")) << "game type 0";
    EXPECT_EQ("3", Requests({"PENT"})[0].Field("PID"));
    EXPECT_EQ("1", Requests({"CGAM"})[0].Field("RESERVE-HOST"));
}

// The host's own record, made when the lobby confirms its entry, carries the logged-in user's id
// and name: the roster every joining player receives names the host.
TEST_F(GmhFixture, TheHostsOwnRecordCarriesTheLoggedInUsersName)
{
    ASSERT_TRUE(GoOnline());
    auto* users = static_cast<Vorn::UserManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
    ASSERT_NE(users, nullptr);
    users->SetLocalUser("ria", 77);
    Vorn::HostedGameSetup setup = Setup("Night race");
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted game 0"}), listener.calls);
    Vorn::GameManagerPlayer* self = game->GetLocalPlayer();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self, game->GetHostPlayer());
    EXPECT_EQ(3, self->GetPid());
    EXPECT_EQ(77, self->GetUserId());
    EXPECT_STREQ("ria", self->GetName());
}

TEST_F(GmhFixture, TheHostsQueueSendsItsOrderAndADequeueAnsweredGmstKeepsTheEntryFirst)
{
    ASSERT_TRUE(GoOnline());
    Vorn::HostedGameSetup setup = Setup("Night race");
    // With automatic dequeuing off, the entries stay in the queue until the test calls Dequeue,
    // which is what makes their positions predictable.
    setup.SetDisableAutoDequeue(true);
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    ASSERT_TRUE(game->HasQueue());
    EXPECT_FALSE(game->IsMigratable()) << "a game that dequeues by hand cannot migrate";
    // Lets out what may still be pending from the creation before the list is cleared, so the
    // empty-queue check below sees only its own call.
    Vorn::Idle();
    listener.calls.clear();

    // On an empty queue the result is reported from inside Dequeue, with no entry and without
    // waiting for an idle or the lobby.
    game->Dequeue();
    EXPECT_EQ((std::vector<std::string>{"dequeue none -602"}), listener.calls) << "an empty queue asks nobody";
    listener.calls.clear();
    lobby->Send(vornserver::LobbyPush("QENT", "LID=7\nGID=12\nPID=21\nUID=501\nNAME=ria\n"));
    lobby->Send(vornserver::LobbyPush("QENT", "LID=7\nGID=12\nPID=22\nUID=502\nNAME=kai\nR-GROUPID=9\nGROUP=601,602\n"));
    lobby->Send(vornserver::LobbyPush("QENT", "LID=7\nGID=12\nPID=23\nUID=503\nNAME=zed\n"));
    lobby->Send(vornserver::LobbyPush("QLVT", "LID=7\nGID=12\nPID=23\n"));
    // Indexes count from 0 in order of arrival. The GROUP field 601,602 of player 22 is reported
    // as two members with 601 first, and the entries without that field have a group of 0.
    ASSERT_TRUE(IdleUntil([&] { return listener.calls.size() == 4; }));
    EXPECT_EQ((std::vector<std::string>{"entered 21 at 0 group 0", "entered 22 at 1 group 2 first 601",
                                        "entered 23 at 2 group 0", "left 23"}),
              listener.calls);
    // Each of the four changes, three entries and one departure, sends the whole order again, so
    // the last UQUE alone tells the final state.
    ASSERT_TRUE(IdleUntil([&] { return Requests({"UQUE"}).size() == 4; }));
    EXPECT_EQ("21,22", Requests({"UQUE"})[3].Field("QUEUE")) << "the order after the last one left";

    listener.calls.clear();
    game->Dequeue();
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"dequeue 21 at 0 -619"}), listener.calls) << "the game was busy";
    ASSERT_EQ(2, game->GetQueueManager()->Count());
    EXPECT_EQ(21, game->GetQueueManager()->At(0)->pid) << "the entry stays first";
    EXPECT_EQ("21", Requests({"DQEG"})[0].Field("PID"));

    listener.calls.clear();
    // Player 99 is not in the queue: the call returns false, reports nothing and sends no QKCK.
    // For player 22 it returns true at once, and the result with code 0 comes later, leaving only
    // player 21 queued.
    EXPECT_FALSE(game->KickFromQueue(99, 1));
    EXPECT_TRUE(game->KickFromQueue(22, 1));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"kick 22 0"}), listener.calls);
    EXPECT_EQ(1, game->GetQueueManager()->Count());
    EXPECT_EQ("22", Requests({"QKCK"})[0].Field("PID"));
}

TEST_F(GmhFixture, ReservedPlayersTakeFreeSlotsAndTheChangeIsReportedAtTheNextIdle)
{
    ASSERT_TRUE(GoOnline());
    // Must be set before HostGame, since the first slot report can already come while the game is
    // being created.
    listener.recordFreeSlots = true;
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("Night race"));
    ASSERT_TRUE(IdleUntil([&] { return listener.calls.size() >= 2; }));
    // The lobby's answer may come before or after the first idle: the two reports in either order.
    std::vector<std::string> first = listener.calls;
    std::sort(first.begin(), first.end());
    EXPECT_EQ((std::vector<std::string>{"free 4", "hosted game 0"}), first)
        << "the first idle reports the slots of the game being created";
    listener.calls.clear();
    lobby->Send(vornserver::LobbyPush("RSRQ", "LID=7\nGID=12\nRESERVE=31,32,31\nCANCEL=40\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    // Four participant slots less players 31 and 32 leave two; the second 31 takes no further
    // slot. Cancelling player 40, who was never reserved, gives none back. The observer slots are
    // not part of this number.
    EXPECT_EQ((std::vector<std::string>{"free 2"}), listener.calls) << "two players reserved, the repeat once";
    EXPECT_TRUE(game->ReservedPids().Contains(31));
    listener.calls.clear();
    // This list is separated by a semicolon where the one above used commas, and both players are
    // still released, which brings the free slots back to 4.
    lobby->Send(vornserver::LobbyPush("RSCL", "LID=7\nGID=12\nCANCEL=31;32\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"free 4"}), listener.calls);
    EXPECT_EQ(0u, game->ReservedPids().Size());
}

} // namespace

TEST_F(GmhFixture, PropertySettersRefreshTheLobbyOnlyWhereTheyChangeItsRecordAndPlayStartsAndEnds)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("Night race"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    listener.calls.clear();
    // Each refresh of the lobby's record is three frames: UBRA 1, UGAM, UBRA 0. The waits below
    // therefore look for 3, 6 and 9 frames after this mark, for the admission mode, the start and
    // the end.
    const size_t before = lobby->Received().size();

    // None of these touches the lobby's record: unchanged values, and join in progress before play.
    game->SetRanked(false);
    game->SetPrivacy(0);
    game->SetPresenceJoinable(true);
    game->SetFlags(0x08);
    game->SetJoinInProgress(false);
    EXPECT_EQ(0x08, game->GetFlags());
    EXPECT_FALSE(game->GetJoinInProgress());
    game->SetAdmissionMode(2);
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 3; }));
    game->StartGame();
    EXPECT_TRUE(game->IsStarted());
    EXPECT_TRUE(listener.calls.empty()) << "the start is heard at the next idle, after StartGame returned";
    game->StartGame();
    // The frames and the "started" callback arrive independently, so both are awaited before the
    // game is ended. The second StartGame above adds neither frames nor a callback, only a line in
    // the log.
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 6 && !listener.calls.empty(); }));
    game->EndGame();
    EXPECT_FALSE(game->IsStarted());
    game->EndGame();
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 9; }));
    // The wait stops as soon as the ninth frame is there. These further idles give a surplus frame
    // or callback the chance to show up before the lists are compared.
    for (int k = 0; k < 20; ++k)
        Vorn::Idle();

    std::vector<Frame> got = lobby->Received();
    got.erase(got.begin(), got.begin() + std::ptrdiff_t(before));
    std::vector<std::string> order;
    for (const Frame& f : got)
        order.push_back(Describe(f) + (f.HasField("JOIN") ? " " + f.Field("JOIN") : ""));
    EXPECT_EQ((std::vector<std::string>{"UBRA 1", "UGAM W", "UBRA 0", "UBRA 1", "UGAM W", "UBRA 0", "UBRA 1",
                                        "UGAM W", "UBRA 0"}),
              order)
        << "admission mode, the start and the end (no join in progress) refresh the record";
    EXPECT_EQ((std::vector<std::string>{"started", "ended"}), listener.calls);
    const std::string& log = runtime.log.text;
    EXPECT_NE(std::string::npos, log.find("GM: GameManagerHostedGame::StartGame() game starting...\n"));
    EXPECT_NE(std::string::npos, log.find("GM: GameManagerHostedGame::StartGame() ignored; game is already in progress...\n"));
    EXPECT_NE(std::string::npos, log.find("GM: GameManagerHostedGame::EndGame() game ending...\n"));
    EXPECT_NE(std::string::npos, log.find("GM: GameManagerHostedGame::EndGame() ignored; game is not in progress...\n"));
}

TEST_F(GmhFixture, CapacityChangesWithinTheLimitsResizeTheLobbysRecordAndTheOthersAreIgnored)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameManagerHostedGame* game = Manager()->HostGame(Setup("Night race"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    const size_t before = lobby->Received().size();
    const int32_t maxPlayers = Vorn::TitleParameters::Instance()->GetGameManagerParameters().GetMaxGamePlayers();
    // The rows build on each other, since a change that is accepted stays in force for the next.
    // With a limit of 32, asking for 31 participants fails while there are 2 observers (33 in
    // all), but 32 succeeds once the fourth row has taken the observers to 0. Reordering the rows
    // would change the expected values.
    struct {
        int type;
        int32_t count;
        int32_t participants, observers; // afterwards
    } cases[] = {
        {0, 0, 4, 2},              // no game without participant slots
        {0, 4, 4, 2},              // unchanged
        {0, maxPlayers - 1, 4, 2}, // with the 2 observers beyond MaxGamePlayers
        {1, 0, 4, 0},              // no observers joined: accepted
        {0, maxPlayers, maxPlayers, 0},
        {2, 3, maxPlayers, 0},     // no such type
    };
    for (const auto& c : cases) {
        game->SetCapacity(c.type, c.count);
        // The new capacities can be read as soon as SetCapacity returns, before the lobby has been
        // told, and a change that is ignored leaves both numbers as they were.
        EXPECT_EQ(c.participants, game->GetCapacity(0)) << c.type << " " << c.count;
        EXPECT_EQ(c.observers, game->GetCapacity(1)) << c.type << " " << c.count;
    }
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 6; }));
    for (int k = 0; k < 20; ++k)
        Vorn::Idle();
    std::vector<Frame> got = lobby->Received();
    ASSERT_EQ(before + 6, got.size()) << "two accepted changes, each a bracketed size update";
    // The UGAM is the middle frame of each bracket, so the two updates are at before + 1 and
    // before + 4. The first states both sizes although only the observers changed.
    EXPECT_EQ("4", got[before + 1].Field("MAX-PLAYERS"));
    EXPECT_EQ("0", got[before + 1].Field("B-maxObservers"));
    EXPECT_EQ(std::to_string(maxPlayers), got[before + 4].Field("MAX-PLAYERS"));
}
