// The game browser and lobby manager against our loopback account and lobby servers: the lobby
// login and readiness with its telemetry, lobby and game lists with their pushes, game details
// with players, player counts, error mapping, the lobby's ping and forced disconnect, and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceConnection.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

namespace {

using vornserver::Frame;

class GbLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override { m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr); }
};

vornserver::Answer GbAccountAnswer(const Frame& request)
{
    if (request.Field("TXN") != "GetTelemetryToken")
        return vornserver::DefaultAnswer(request);
    vornserver::Answer a;
    a.frames.push_back(vornserver::ReplyTo(request, "TXN=GetTelemetryToken\ntelemetryToken=MTI3LjAuMC4xLDksZW5VUyxhYmNk\n"));
    return a;
}

uint32_t GbTid(const Frame& request) { return uint32_t(std::stoul("0" + request.Field("TID"))); }

// The lobby's script: two lobbies, a game list of lobby 7 with one game sent twice and a game 3 of
// another lobby, game details for games 5 (AP 0) and 6 (AP 2), 'ngam' for game 9.
vornserver::Answer GbLobbyAnswer(const Frame& request)
{
    using vornserver::LobbyPush;
    using vornserver::LobbyReply;
    vornserver::Answer a;
    const uint32_t tid = GbTid(request);
    if (request.kind == vornserver::Kind("LLST")) {
        if (request.Field("FILTER-MIN-SIZE") == "0") {
            a.frames.push_back(LobbyReply(request, "NUM-LOBBIES=0\n"));
            return a;
        }
        a.frames.push_back(LobbyReply(request, "NUM-LOBBIES=2\n"));
        a.frames.push_back(LobbyPush("LDAT", "LID=99\nNAME=stale\n", tid + 100));
        a.frames.push_back(LobbyPush("LDAT", "LID=7\nNAME=\"Night city\"\nLOCALE=en_US\nMAX-GAMES=50\n", tid));
        a.frames.push_back(LobbyPush("LDAT", "LID=-2\nNAME=lan\n", tid));
        a.frames.push_back(LobbyPush("LDAT", "LID=8\nNAME=extra\n", tid));
        return a;
    }
    if (request.kind == vornserver::Kind("GLST")) {
        a.frames.push_back(LobbyReply(request, "LID=7\nNUM-GAMES=2\n"));
        a.frames.push_back(LobbyPush("GDAT", "LID=7\nGID=1\nN=alpha\nAP=3\nMP=8\nI=10.0.0.1\nP=10000\nB-U-track=docks\n", tid));
        a.frames.push_back(LobbyPush("GDAT", "LID=7\nGID=1\nN=alpha\nAP=3\nMP=8\nI=10.0.0.1\nP=10000\nB-U-track=docks\n", tid));
        a.frames.push_back(LobbyPush("GDAT", "LID=7\nGID=2\nN=beta\nAP=5\nMP=8\nI=10.0.0.2\nP=10000\n", tid));
        return a;
    }
    if (request.kind == vornserver::Kind("GDAT")) {
        const std::string gid = request.Field("GID");
        if (gid == "9") {
            a.frames.push_back(LobbyReply(request, "", vornserver::LobbyCode("ngam")));
            return a;
        }
        const int ap = gid == "6" ? 2 : 0;
        a.frames.push_back(LobbyReply(request, "LID=7\nGID=" + gid + "\nN=detailed\nAP=" + std::to_string(ap) + "\n"));
        a.frames.push_back(LobbyPush("GDET", "LID=7\nGID=" + gid + "\nUGID=ug-" + gid + "\nD-weather=rain\n", tid));
        for (int k = 0; k < ap; ++k)
            a.frames.push_back(LobbyPush("PDAT", "LID=7\nGID=" + gid + "\nPID=" + std::to_string(k + 1) +
                                                     "\nNAME=racer" + std::to_string(k) + "\nUID=4" + std::to_string(k) +
                                                     "\nP-car=coupe\n",
                                         tid));
        return a;
    }
    if (request.kind == vornserver::Kind("PCNT")) {
        a.frames.push_back(LobbyReply(request, "LID=" + request.Field("LID") + "\nCOUNT=42\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

vornserver::Answer GbLobbyRefusesConn(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("CONN"))
        a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("prot")));
    else
        a = vornserver::DefaultLobbyAnswer(request);
    return a;
}

vornserver::Answer GbLobbyHugeTimeout(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("CONN"))
        a.frames.push_back(vornserver::LobbyReply(request, "activityTimeoutSecs=2147483647\n"));
    else
        a = vornserver::DefaultLobbyAnswer(request);
    return a;
}

struct GbListener : Vorn::GameBrowserListener {
    std::vector<std::string> calls;
    std::vector<Vorn::GameEntry*> games;
    void OnLobbyList(int32_t e) override { calls.push_back("lobbies " + std::to_string(e)); }
    void OnTotalPlayerCount(int32_t n, int32_t e) override
    {
        calls.push_back("total " + std::to_string(n) + " " + std::to_string(e));
    }
    void OnLobbyPlayerCount(Vorn::GameLobby* l, int32_t e) override
    {
        calls.push_back("lobby count " + std::to_string(l != nullptr ? l->GetPlayerCount() : -1) + " " +
                        std::to_string(e));
    }
    void OnGameList(Vorn::GameLobby* l, int32_t e) override
    {
        calls.push_back("games " + std::to_string(l != nullptr ? l->GetCount() : -1) + " " + std::to_string(e));
    }
    void OnGame(Vorn::GameEntry* g, int32_t e) override
    {
        calls.push_back("game " + std::to_string(g != nullptr ? g->GetGameId() : -1) + " " + std::to_string(e));
    }
    void OnGameDetails(Vorn::GameEntry* g, const Vorn::GameDetailRequest*, int32_t e) override
    {
        calls.push_back("details " + std::to_string(g != nullptr ? g->GetGameId() : -1) + " " + std::to_string(e));
        games.push_back(g);
    }
    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

struct GbTelemetry {
    std::mutex lock;
    std::vector<std::string> records;
};

struct GbFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> account;
    std::unique_ptr<vornserver::LobbyServer> lobby;
    GbListener listener;
    GbTelemetry telemetry;
    size_t blocksAtStart = runtime.LiveBlocks();

    Vorn::GameBrowser* Browser()
    {
        Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
        return hub != nullptr ? static_cast<Vorn::GameBrowser*>(hub->GetManager(Vorn::ServiceHubImpl::kGameBrowser))
                              : nullptr;
    }
    bool Boot(vornserver::Script lobbyScript = &GbLobbyAnswer)
    {
        account = std::make_unique<vornserver::AccountServer>(&GbAccountAnswer);
        lobby = std::make_unique<vornserver::LobbyServer>(std::move(lobbyScript));
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", account->Port());
        tp->GetServerInfo().SetCorvelHostOverride("127.0.0.1", lobby->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        tp->GetServiceRegistrar().RegisterGameManager();
        tp->GetServiceRegistrar().RegisterTelemetryManager();
        Vorn::TelemetryManager::SetRecordObserver(
            [](void* u, uint32_t k, uint32_t e, const char* t) {
                auto* self = static_cast<GbTelemetry*>(u);
                std::lock_guard<std::mutex> g(self->lock);
                char kind[5] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k), 0};
                char event[5] = {char(e >> 24), char(e >> 16), char(e >> 8), char(e), 0};
                self->records.push_back(std::string(kind) + " " + event + " " + (t != nullptr ? t : ""));
            },
            &telemetry);
        if (Vorn::Init(tp) != 0)
            return false;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<GbLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        return true;
    }
    bool GoOnline(vornserver::Script lobbyScript = &GbLobbyAnswer)
    {
        if (!Boot(std::move(lobbyScript)))
            return false;
        Vorn::LoginInfo info;
        info.skipPingSites = 1;
        info.skipFirewallDetection = 1;
        std::strcpy(info.token, "x");
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->Connect(info);
        if (!IdleUntil([cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }))
            return false;
        Browser()->AddListener(&listener);
        return true;
    }
    bool IdleUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    bool HasRecord(const std::string& r)
    {
        std::lock_guard<std::mutex> g(telemetry.lock);
        for (const std::string& x : telemetry.records)
            if (x == r)
                return true;
        return false;
    }
    void TearDown() override
    {
        Vorn::Shutdown();
        Vorn::TelemetryManager::SetRecordObserver(nullptr, nullptr);
        lobby.reset();
        account.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(GbFixture, LoginSendsConnThenUserAndGoesOnline)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    EXPECT_EQ(Vorn::GameBrowser::kReady, b->GetOnlineStatus());
    const std::vector<Frame> got = lobby->Received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(vornserver::Kind("CONN"), got[0].kind);
    EXPECT_EQ(0x40000000u, got[0].code);
    EXPECT_EQ("2", got[0].Field("PROT"));
    EXPECT_EQ("nightrun-pc", got[0].Field("PROD")) << "the client string";
    EXPECT_EQ("1.0", got[0].Field("VERS"));
    EXPECT_EQ("PC", got[0].Field("PLAT"));
    EXPECT_EQ("en_US", got[0].Field("LOCALE"));
    EXPECT_EQ("4.3.4.0.0", got[0].Field("SDKVERSION"));
    EXPECT_EQ(vornserver::Kind("USER"), got[1].kind);
    EXPECT_EQ("NR-SKU", got[1].Field("SKU")) << "the SKU, not the client string";
    EXPECT_TRUE(got[1].HasField("LKEY"));
    EXPECT_EQ(300000u, Vorn::GetServiceHub()->LobbyConnection()->IdleTimeout());
    EXPECT_EQ(0, b->GetFirewallType()) << "no detector: detection counts as finished, type 0";
    EXPECT_TRUE(IdleUntil([&] { return HasRecord("HDWR NNAT unknown") && HasRecord("HDWR UPNP no"); }));
}

TEST_F(GbFixture, TheLobbysActivityTimeoutIsClampedNeverWrapped)
{
    ASSERT_TRUE(GoOnline(&GbLobbyHugeTimeout));
    EXPECT_EQ(uint32_t(INT32_MAX), Vorn::GetServiceHub()->LobbyConnection()->IdleTimeout());
}

TEST_F(GbFixture, AConnErrorFailsTheLobbyLogin)
{
    ASSERT_TRUE(Boot(&GbLobbyRefusesConn));
    vorntest::RecordingConnectionListener heard;
    Vorn::GetConnMgr()->AddListener(&heard);
    Vorn::LoginInfo info;
    info.skipPingSites = 1;
    info.skipFirewallDetection = 1;
    Vorn::GetConnMgr()->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return Browser() != nullptr && Browser()->GetOnlineStatus() == Vorn::GameBrowser::kFailed; }));
    EXPECT_EQ(Vorn::LobbyErrorCode("prot"), Browser()->GetOnlineError());
    EXPECT_TRUE(IdleUntil([&] { return !heard.calls.empty(); }));
    Vorn::GetConnMgr()->RemoveListener(&heard);
}

TEST_F(GbFixture, AnEmptyLobbyListCompletesAtOnce)
{
    ASSERT_TRUE(GoOnline());
    Browser()->RequestLobbies(false, false, false, false, 0, nullptr, "", "", nullptr, 0, nullptr, 0);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"lobbies 0"}), listener.calls);
    EXPECT_EQ(0, Browser()->GetLobbyCount());
}

TEST_F(GbFixture, LobbyPushesFillTheListAndStalePushesAreIgnored)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    b->RequestLobbies(true, false, false, false, 2, nullptr, "", "", nullptr, 0, nullptr, 0);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    IdleUntil([] { return false; }, 100); // the extra push arrives and changes nothing
    EXPECT_EQ((std::vector<std::string>{"lobbies 0"}), listener.calls);
    ASSERT_EQ(2, b->GetLobbyCount());
    EXPECT_STREQ("Night city", b->GetLobby(0)->GetName());
    EXPECT_EQ(50, b->GetLobby(0)->GetMaxGames());
    EXPECT_TRUE(b->GetLobby(0)->IsOnlineLobby());
    EXPECT_FALSE(b->FindLobby(-2)->IsOnlineLobby());
    EXPECT_EQ(nullptr, b->FindLobby(8));
    EXPECT_EQ(nullptr, b->GetLobby(2));
}

TEST_F(GbFixture, AGameListCountsAGamePushedTwiceOnce)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    b->RequestLobbies(true, false, false, false, 2, nullptr, "", "", nullptr, 0, nullptr, 0);
    ASSERT_TRUE(IdleUntil([&] { return b->GetLobbyCount() == 2; }));
    listener.calls.clear();
    Vorn::GameLobby* city = b->FindLobby(7);
    city->RequestGames(false, true, false, false, 0, nullptr, "", "", nullptr, 0, nullptr, 0, 25, 0);
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("games 2 0") == 1; }));
    EXPECT_EQ((std::vector<std::string>{"game 1 0", "game 1 0", "game 2 0", "games 2 0"}), listener.calls);
    EXPECT_EQ(2, city->GetCount());
    Vorn::GameEntry* alpha = city->FindGame(1);
    ASSERT_NE(nullptr, alpha);
    EXPECT_STREQ("docks", alpha->GetAttribute("track"));
    EXPECT_EQ(nullptr, alpha->GetAttribute("weather"));
    EXPECT_EQ(0, alpha->GetMaxCount(2));
    EXPECT_EQ(0, alpha->GetCount(-1));
    EXPECT_EQ(Vorn::GameEntry::kPingUnknown, alpha->GetPing());
    const std::vector<Frame> got = lobby->Received();
    EXPECT_EQ("G", got.back().Field("TYPE"));
    EXPECT_FALSE(got.back().HasField("GID")) << "no start game";
    // Sorting: the fullest first, then by name.
    Vorn::BrowserSortKey keys[2];
    keys[0].kind = 3;
    keys[0].ascending = 0;
    keys[1].kind = 0;
    keys[1].ascending = 1;
    city->SortGamesByKeys(2, keys);
    EXPECT_EQ(2, city->GetGame(0)->GetGameId());
    Vorn::BrowserSortKey byMissing;
    byMissing.kind = 7;
    byMissing.attribute = "nothing";
    city->SortGamesByKeys(1, &byMissing);
    EXPECT_EQ(2, city->GetGame(0)->GetGameId()) << "an attribute no game has leaves the order";
    city->ClearGames();
    EXPECT_EQ(0, b->GameCount()) << "the last reference gone, the entries went too";
}

TEST_F(GbFixture, DetailsCompleteOnGdetOrOnTheLastPlayer)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    b->RequestGameDetails(7, 5);
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("details 5 0") == 1; }));
    Vorn::GameEntry* five = listener.games.back();
    EXPECT_TRUE(five->HasDetails());
    EXPECT_STREQ("ug-5", five->GetUgid());
    EXPECT_STREQ("rain", five->GetDetailAttribute("weather"));
    b->RequestGameDetails(7, 6);
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("details 6 0") == 1; }));
    Vorn::GameEntry* six = listener.games.back();
    ASSERT_EQ(2, six->GetPlayerCount()) << "completed on the second player";
    EXPECT_STREQ("racer1", six->GetPlayer(1)->GetName());
    EXPECT_EQ(41, six->GetPlayer(1)->GetUserId());
    EXPECT_STREQ("coupe", six->FindPlayer(1)->GetAttribute("car"));
    EXPECT_EQ(nullptr, six->GetPlayer(2));
    six->ReleaseDetails();
    EXPECT_FALSE(six->HasDetails());
    EXPECT_EQ(0, six->GetPlayerCount());
    b->ReleaseGames();
    b->ReleaseGames();
    EXPECT_EQ(0, b->GameCount());
}

TEST_F(GbFixture, ErrorsReachListenersMapped)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    b->RequestGameDetails(7, 9);
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("details -1 -303") == 1; }));
    EXPECT_EQ(1u, listener.Count("game -1 -303"));
    EXPECT_EQ(Vorn::LobbyErrorCode("ngam"), b->GetLastError());
    EXPECT_TRUE(IdleUntil([&] { return HasRecord("BRWR EVNZ -303"); }));
    // The "any" request never reaches the lobby: -103 at the next idle, -602 for the listeners.
    const size_t sent = lobby->Received().size();
    b->RequestGameDetailsAny(5);
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("details -1 -602") == 1; }));
    EXPECT_EQ(-103, b->GetLastError());
    EXPECT_EQ(sent, lobby->Received().size());
}

TEST_F(GbFixture, PlayerCountsAndTheLobbysPing)
{
    ASSERT_TRUE(GoOnline());
    Vorn::GameBrowser* b = Browser();
    b->RequestTotalPlayerCount();
    ASSERT_TRUE(IdleUntil([&] { return listener.Count("total 42 0") == 1; }));
    EXPECT_EQ(42, b->GetTotalPlayerCount());
    EXPECT_EQ("-1", lobby->Received().back().Field("LID"));
    const size_t before = lobby->Received().size();
    lobby->Send(vornserver::LobbyPush("PING", ""));
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() > before; }));
    EXPECT_EQ(vornserver::Kind("PING"), lobby->Received().back().kind) << "answered";
}

TEST_F(GbFixture, AForcedDisconnectEndsTheConnection)
{
    ASSERT_TRUE(GoOnline());
    vorntest::RecordingConnectionListener heard;
    Vorn::GetConnMgr()->AddListener(&heard);
    lobby->Send(vornserver::LobbyPush("DISC", ""));
    ASSERT_TRUE(IdleUntil([&] { return Vorn::GetConnMgr()->GetStatus() != Vorn::ConnMgr::kOnline; }));
    EXPECT_TRUE(IdleUntil([&] {
        for (const std::string& c : heard.calls)
            if (c.find("-208") != std::string::npos)
                return true;
        return false;
    }));
    Vorn::GetConnMgr()->RemoveListener(&heard);
}

} // namespace
