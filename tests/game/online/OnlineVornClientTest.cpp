// The online layer over the online-service client: the client's set-up for this game, the connect
// request, a login through ConnectionSys against our loopback account and lobby servers (the
// logged-in step builds the monitor, the active-game manager, the room and the game finder; a
// logout ends in state 12), and the decisive loopback-lobby test: two game instances in processes
// of their own log in to our lobby server, one hosts, the other finds the game in its lobby's
// listing and joins it through the host, and over the game links they agree on the room, the
// grid, the start and the result (the car data crossing in fragments). Also: a game the lobby
// removes is terminated for the player, and a game joined by accepting an invitation is kept when
// the logged-in connection then fails.
#include "game/engine/Seam.h"
#include "game/engine/services/GamePause.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/ConnectionSys.h"
#include "game/online/InvitationManager.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineGameFinder.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "online/PlayNowConfigWriter.h"
#include "vorn/VornAccountServer.h"
#include "tests/support/FreshProcess.h"
#include "vorn/VornLobbyServer.h"

#include <gtest/gtest.h>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vornserver::Frame;

// The user the stand-in login names (its id picks the name).
int64_t gOvcLocalUid = 0;

// Stands in for the account login: names the local user and goes on to the lobby login.
class OvcLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override
    {
        if (auto* users = static_cast<Vorn::UserManager*>(
                Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager)))
            users->SetLocalUser(gOvcLocalUid == 900 ? "host" : "racer", gOvcLocalUid);
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

// Runs the online layer's frame until `done` holds; false after `limitMs` of real time. The
// millisecond pause only paces the loop: every wait ends on its condition.
bool OvcFramesUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Seam<IOnline>::Get().UpdateOnline();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The client set up against our servers, started, with the stand-in login; false when it did not
// start.
bool OvcStart(uint16_t accountPort, uint16_t lobbyPort, uint16_t gamePort, int64_t uid)
{
    OnlineClientSettings settings;
    std::strcpy(settings.accountHost, "127.0.0.1");
    settings.accountPort = accountPort;
    std::strcpy(settings.lobbyHost, "127.0.0.1");
    settings.lobbyPort = lobbyPort;
    settings.secureStreamDisabled = true;
    settings.skipNetworkProbes = true;
    settings.gameListenPort = gamePort;
    // The client's log on the error stream when asked for (a failing run's diagnosis).
    if (std::getenv("NR_ONLINE_CLIENT_LOG") != nullptr)
        settings.debugOutput = [](const char* text) { std::fputs(text, stderr); };
    SetOnlineClientSettings(settings);
    Seam<IOnline>::Get().InitOnline();
    if (!StartOnlineConnection())
        return false;
    gOvcLocalUid = uid;
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<OvcLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
    return true;
}

void OvcStop()
{
    StopOnlineConnection();
    // The login made the messenger; the online services that would destroy it with them were not
    // started here, so it goes with the client (a later test starts offline, without one).
    DestroyQvMessenger();
    SetOnlineClientSettings(OnlineClientSettings());
}

TEST(OnlineVornClient, TheSetUpNamesTheGameItsServicesAndTheGameManagersLimits)
{
    ASSERT_TRUE(OnlineClientSetup());
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Instance();
    EXPECT_EQ(tp->GetTitleInfo().GetSKU(), "America");
    EXPECT_EQ(tp->GetTitleInfo().GetClientVersion(), "1.0");
    EXPECT_EQ(tp->GetServerInfo().GetClientString(), "skdrk3-pc");
    EXPECT_EQ(tp->GetServerInfo().GetVornPort(), 18940);
    EXPECT_EQ(tp->GetServerInfo().GetEnvironment(), 1);
    // The ten services in their order, each on the list the library keeps it on.
    std::vector<std::string> names;
    for (int list = 0; list < 2; ++list)
        for (const auto* e = tp->GetServiceRegistrar().Head(Vorn::ServiceRegistrar::List(list)); e != nullptr;
             e = Vorn::ServiceRegistrar::Next(e))
            names.emplace_back(e->Name());
    const std::vector<std::string> expected = {
        "AchievementManager", "TelemetryManager", "Core Services (Chunk, Account, UserManager)", "GameManager",
        "AssociationManager", "PresenceManager", "BlobService", "FeedbackService", "RankingService",
        "HttpFileService", "ExtensibleMessageService",
    };
    EXPECT_EQ(names, expected);
    const Vorn::GameManagerParameters& gm = tp->GetGameManagerParameters();
    EXPECT_EQ(gm.GetNetworkQueueIncomingLength(), 64);
    EXPECT_EQ(gm.GetNetworkQueueOutgoingLength(), 64);
    EXPECT_EQ(gm.GetExtraA(), 1042);
    const auto base = gm.GetAttribLimits(Vorn::GameManagerParameters::kGameBase);
    const auto player = gm.GetAttribLimits(Vorn::GameManagerParameters::kPlayer);
    EXPECT_EQ(base.maxAttribCount, 15);
    EXPECT_EQ(base.maxKeyLen, 32);
    EXPECT_EQ(base.maxValueLen, 64);
    EXPECT_EQ(player.maxAttribCount, 2);
    EXPECT_EQ(player.maxKeyLen, 32);
    EXPECT_EQ(player.maxValueLen, 64);
    EXPECT_TRUE(tp->GetServerInfo().GetVornHostOverride().empty()) << "no override without a setting";
    Vorn::TitleParameters::Destroy();
}

TEST(OnlineVornClient, TheConnectRequestCarriesTheKindTextsFlagsAndLocale)
{
    Vorn::LoginInfo info;
    std::string login(1100, 'L');
    BuildOnlineConnectRequest(0, login.c_str(), "persona-with-a-name-much-longer-than-32", &info);
    EXPECT_EQ(info.loginType, 0);
    EXPECT_EQ(info.option, 0);
    EXPECT_EQ(std::strlen(info.token), sizeof(info.token) - 1) << "the login text is cut to its field";
    EXPECT_EQ(std::strlen(info.personaName), sizeof(info.personaName) - 1);
    EXPECT_EQ(info.skipPingSites, ::geteuid() != 0 ? 1 : 0) << "the not-administrator flag";
    EXPECT_EQ(info.skipFirewallDetection, 0);
    EXPECT_STREQ(info.locale, "en_US");
    BuildOnlineConnectRequest(2, nullptr, nullptr, &info);
    EXPECT_EQ(info.loginType, 2);
    EXPECT_STREQ(info.token, "");
    EXPECT_STREQ(info.personaName, "");

    const struct {
        int32_t language;
        bool loaded;
        const char* locale;
    } cases[] = {
        {0, true, "en_US"}, {1, true, "fr_FR"}, {2, true, "de"},   {4, true, "es"},    {5, true, "es"},
        {11, true, "ko"},   {12, true, "zh_TW"}, {13, true, "zh_CN"}, {19, true, "no"}, {20, true, "en_US"},
        {-1, true, "en_US"}, {3, false, "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(OnlineLocaleForLanguage(c.language, c.loaded), c.locale) << c.language;
}

TEST(OnlineVornClient, ALoginThroughConnectionSysBuildsTheSessionAndALogoutEndsInStateTwelve)
{
    struct StatusNotifier : IConsoleConnectionNotifier {
        std::vector<int32_t> told;
        void OnConnectionStatus(int32_t status) override { told.push_back(status); }
    } notifier;
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OvcStart(account.Port(), lobby.Port(), 0, 901));
    ASSERT_NE(ConnectionSys::Get(), nullptr);
    EXPECT_EQ(ConnectionSys::Get()->GetState(), ConnectionSys::kStarted);
    EXPECT_FALSE(StartOnlineConnection()) << "one client at a time";
    EXPECT_FALSE(IsOnlineLoggedIn());

    // The client started the network: the first frame finds it running.
    Seam<IOnline>::Get().UpdateOnline();
    EXPECT_EQ(NetworkAvailabilityStatus(), 2);
    EXPECT_EQ(notifier.told, std::vector<int32_t>{2});

    ConnectionSys::Get()->Connect();
    EXPECT_EQ(ConnectionSys::Get()->GetState(), ConnectionSys::kConnecting);
    const bool loggedIn = OvcFramesUntil([] { return IsOnlineLoggedIn(); });
    EXPECT_TRUE(loggedIn);
    if (loggedIn) {
        EXPECT_EQ(ConnectionSys::Get()->GetState(), ConnectionSys::kLoggedIn);
        EXPECT_NE(OnlineMonitor::Get(), nullptr);
        EXPECT_NE(OnlineActiveGameManager::Get(), nullptr);
        ASSERT_NE(OnlineGameRoom::Get(), nullptr);
        EXPECT_STREQ(OnlineGameRoom::Get()->localPlayerName, "racer") << "the room speaks for the persona";
        EXPECT_NE(OnlineGameFinder::Get(), nullptr);
        EXPECT_NE(GetVornGameManager(), nullptr);
        EXPECT_EQ(GetVornPeerGame(), nullptr) << "no game yet";
        EXPECT_TRUE(Seam<IOnline>::Get().IsOnlineLoggedIn());
        EXPECT_STREQ(Seam<IOnline>::Get().LocalUserName(), "racer");
        EXPECT_EQ(Seam<IOnline>::Get().LocalUserId(), 901u);
        EXPECT_TRUE(Seam<IOnline>::Get().HasServiceHub());

        EXPECT_FALSE(IsOnlineNotLoggedIn());
        LogoutIfConnected();
        EXPECT_EQ(OnlineMonitor::Get(), nullptr) << "the disconnected callback ran first";
        EXPECT_EQ(OnlineActiveGameManager::Get(), nullptr);
        EXPECT_TRUE(OvcFramesUntil([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }))
            << "state " << ConnectionSys::Get()->GetState();
        EXPECT_FALSE(IsOnlineLoggedIn());
    }
    OvcStop();
    EXPECT_EQ(notifier.told, (std::vector<int32_t>{2, 0})) << "the network stopped with the client, told once each";
    EXPECT_EQ(ConnectionSys::Get(), nullptr);
    EXPECT_EQ(Vorn::GetConnMgr(), nullptr);
    EXPECT_FALSE(Vorn::TitleParameters::Exists());
    EXPECT_STREQ(Seam<IOnline>::Get().LocalUserName(), "");
    EXPECT_EQ(Seam<IOnline>::Get().LocalUserId(), 0u);
    EXPECT_FALSE(Seam<IOnline>::Get().HasServiceHub());
}

// A quick match over the client's PlayNow: our account service answers each search start and
// then reports no match, so the search for an existing game falls back to creating one, whose
// search ends without a match too.
TEST(OnlineVornClient, AQuickMatchSearchesThroughPlayNowAndFallsBackToCreating)
{
    struct Starts {
        std::mutex lock;
        std::vector<std::string> bodies;
    } starts;
    vornserver::AccountServer account([&starts](const vornserver::Frame& request) {
        if (request.kind != vornserver::Kind("pnow") || request.Field("TXN") != "Start")
            return vornserver::DefaultAnswer(request);
        int64_t id = 0;
        {
            std::lock_guard<std::mutex> hold(starts.lock);
            starts.bodies.push_back(request.body);
            id = 700 + int64_t(starts.bodies.size());
        }
        vornserver::Answer a;
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=Start\nid.id=" + std::to_string(id) + "\n"));
        a.frames.push_back(vornserver::Push(
            "pnow", "TXN=Status\nid.id=" + std::to_string(id) + "\nid.partition=\"" +
                        request.Field("partition.partition") +
                        "\"\nsessionState=COMPLETE\nprops.{resultType}=NOMATCH\n"));
        return a;
    });
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OvcStart(account.Port(), lobby.Port(), 0, 901));
    ConnectionSys::Get()->Connect();
    ASSERT_TRUE(OvcFramesUntil([] { return IsOnlineLoggedIn(); }));
    ASSERT_NE(OnlineMatchmakingManager::Get(), nullptr) << "made at login";
    // The test has no disc: the configuration the demo content ships.
    OnlineMatchmakingManager::Destroy();
    const std::string config = nrtools::WritePlayNowConfig(nrtools::DemoPlayNowConfig());
    ASSERT_TRUE(OnlineMatchmakingManager::Create(&GetVornMatchmakingClient(), config.c_str()));
    struct Heard : OnlineMatchmakingEventListener {
        std::vector<std::string> said;
        void OnSearchResult(int32_t result) override { said.push_back("result " + std::to_string(result)); }
        void OnSearchWaiting() override { said.emplace_back("waiting"); }
    } heard;
    ASSERT_TRUE(SetMatchmakingListener(&heard));
    OnlineMatchmakingManager::Get()->StartQuickMatch(1);
    EXPECT_TRUE(OvcFramesUntil([&] { return heard.said.size() >= 2; }, 20000));
    EXPECT_EQ(heard.said, (std::vector<std::string>{"waiting", "result 3"}));
    EXPECT_EQ(OnlineMatchmakingManager::Get()->GetState(), OnlineMatchmakingManager::kIdle);
    {
        std::lock_guard<std::mutex> hold(starts.lock);
        ASSERT_EQ(starts.bodies.size(), 2u);
        char session[64];
        OnlineMatchmakingManager::FormatSession(session, int(sizeof(session)));
        EXPECT_NE(starts.bodies[0].find(session), std::string::npos) << starts.bodies[0];
        EXPECT_NE(starts.bodies[1].find(session), std::string::npos);
        EXPECT_NE(starts.bodies[0], starts.bodies[1]) << "the second search creates a game";
    }
    ClearMatchmakingListener(&heard);
    OvcStop();
    EXPECT_EQ(OnlineMatchmakingManager::Get(), nullptr);
}

TEST(OnlineVornClient, AClientThatCannotStartLeavesNoConnectionSystem)
{
    // ConnectionSys exists already: the client is not started a second time and nothing is left
    // behind by the attempt.
    struct IdleClient : IOnlineConnectionClient {
        void Idle() override {}
        bool HasConnectionManager() override { return false; }
        int32_t ConnectionManagerState() override { return 0; }
        void Connect(int32_t, const char*, const char*) override {}
        void Disconnect(int32_t, const char*) override {}
        void Continue() override {}
    } other;
    ASSERT_TRUE(ConnectionSys::Create(&other));
    EXPECT_FALSE(StartOnlineConnection());
    EXPECT_EQ(Vorn::GetConnMgr(), nullptr);
    EXPECT_EQ(ConnectionSys::Get()->Client(), &other);
    ConnectionSys::Destroy();
}

// ---- two game instances over our lobby ----

constexpr int32_t kOlbLobby = 7;
constexpr int32_t kOlbGame = 20;
constexpr int32_t kOlbHostPid = 5;
constexpr int32_t kOlbRacerPid = 6;
constexpr int64_t kOlbHostUid = 900;
constexpr int64_t kOlbRacerUid = 901;
constexpr uint32_t kOlbRoomState = 3;
constexpr float kOlbStartTime = 12.5f;

uint16_t gOlbHostPort = 0;

uint16_t OlbFreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The host's lobby: its game is (7, 20); its own entry is granted as player 5.
vornserver::Answer OlbHostLobby(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("CGAM")) {
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=20\nEKEY=sk\nSECRET=s2\nUGID=ug-20\nJOIN=O\n"));
        return a;
    }
    if (request.kind == vornserver::Kind("EGAM")) {
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=20\n"));
        a.frames.push_back(vornserver::LobbyPush("EGEG", "LID=7\nGID=20\nPID=5\nEKEY=sk\nTICKET=t-5\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

// The lobby removes the game the player hosts and plays in: the online game is terminated. The
// player is out of it (no current game, no peer game, no active game), the front end hears once
// that the online game was interrupted, and the monitor keeps -1, a game terminated here, where a
// game the host removed the player from keeps the host's reason.
TEST(OnlineVornClient, AGameTheLobbyRemovesIsLeftAndTheMonitorHearsItWasTerminated)
{
    struct Interruptions : IOnlineConnectionListener {
        int told = 0;
        void OnConnectionInterrupted() override { ++told; }
    } interruptions;
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby(&OlbHostLobby);
    ASSERT_TRUE(OvcStart(account.Port(), lobby.Port(), 0, kOlbHostUid));
    ConnectionSys::Get()->Connect();
    const bool loggedIn = OvcFramesUntil([] { return IsOnlineLoggedIn(); });
    EXPECT_TRUE(loggedIn);
    Vorn::GameManager* gm = GetVornGameManager();
    if (loggedIn && gm != nullptr) {
        Vorn::HostedGameSetup setup;
        setup.SetName("Night race");
        setup.SetReserveHost(true);
        setup.SetCapacity(0, 4);
        Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
        const bool playing = OvcFramesUntil(
            [&] { return gm->GetCurrentGame() == game && OnlineActiveGameManager::HasActiveGame(); });
        EXPECT_TRUE(playing) << "the hosted game became the player's game";
        if (playing) {
            EXPECT_NE(GetVornPeerGame(), nullptr);
            SetOnlineConnectionListener(&interruptions);
            lobby.Send(vornserver::LobbyPush("GREM", "LID=7\nGID=20\n"));
            EXPECT_TRUE(OvcFramesUntil([] { return GetActiveGame() == nullptr; }));
            EXPECT_EQ(gm->GetCurrentGame(), nullptr);
            EXPECT_EQ(GetVornPeerGame(), nullptr);
            EXPECT_FALSE(OnlineActiveGameManager::HasActiveGame());
            EXPECT_EQ(interruptions.told, 1);
            ASSERT_NE(OnlineMonitor::Get(), nullptr);
            EXPECT_EQ(OnlineMonitor::Get()->LastGameEndReason(), -1);
            ClearOnlineConnectionListener(&interruptions);
        }
    }
    OvcStop();
}

// The racer's lobby: one lobby holding the host's game, and the entry into it granted as player 6
// with the host at its game port.
vornserver::Answer OlbRacerLobby(const Frame& request)
{
    vornserver::Answer a;
    // A lobby request carries its transaction id in the body; pushes answering it repeat it.
    const std::string tidText = request.Field("TID");
    const uint32_t tid = tidText.empty() ? 0u : uint32_t(std::strtoul(tidText.c_str(), nullptr, 10));
    const std::string port = std::to_string(gOlbHostPort);
    if (request.kind == vornserver::Kind("LLST")) {
        a.frames.push_back(vornserver::LobbyReply(request, "NUM-LOBBIES=1\n"));
        a.frames.push_back(vornserver::LobbyPush("LDAT", "LID=7\nNAME=\"Night city\"\nMAX-GAMES=50\n", tid));
        return a;
    }
    if (request.kind == vornserver::Kind("GLST")) {
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nNUM-GAMES=1\n"));
        a.frames.push_back(vornserver::LobbyPush(
            "GDAT", "LID=7\nGID=20\nN=\"Night race\"\nAP=1\nMP=4\nHUID=900\nI=127.0.0.1\nP=" + port + "\n", tid));
        return a;
    }
    if (request.kind == vornserver::Kind("EGAM")) {
        const std::string ids = "LID=7\nGID=" + request.Field("GID") + "\n";
        a.frames.push_back(vornserver::LobbyReply(request, ids));
        a.frames.push_back(vornserver::LobbyPush("EGEG", ids + "PID=6\nHUID=900\nEKEY=sk\nTICKET=t-6\nI=127.0.0.1\nP=" +
                                                             port + "\nINT-IP=127.0.0.1\nINT-PORT=" + port + "\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

uint8_t OlbPattern(size_t i) { return uint8_t(i * 13 + 5); }

// What one instance saw.
struct OlbRecord {
    int32_t racerId = -1;
    std::string states;
    std::string grid;
    float start = -1.0f;
    std::string finished;
    int carData = 0;
    bool exited = false;
};
OlbRecord gOlb;

void OlbListener(IOnlineMessage& message, int32_t)
{
    switch (message.GetTypeId()) {
    case OLMSGType_GameRoomInitInfo:
        gOlb.racerId = int32_t(static_cast<OLMSG_GameRoomInitInfo&>(message).racerId);
        break;
    case OLMSGType_RoomStateChanged:
        gOlb.states += std::to_string(OnlineGameRoom::Get()->stateManager.GetState()) + ",";
        break;
    case OLMSGType_StartingGrid: {
        auto& grid = static_cast<OLMSG_StartingGrid&>(message);
        for (uint32_t i = 0; i < grid.count; ++i)
            gOlb.grid += std::to_string(grid.entries[i].racerId) + ":" + std::to_string(grid.entries[i].value) + ",";
        break;
    }
    case OLMSGType_StartRace:
        gOlb.start = static_cast<OLMSG_StartRace&>(message).startTime;
        break;
    case OLMSGType_RacerFinished: {
        auto& finished = static_cast<OLMSG_RacerFinished&>(message);
        gOlb.finished += std::to_string(finished.racerKey) + ":" + std::to_string(int(finished.result.score)) + ",";
        break;
    }
    case OLMSGType_PlayerCarData: {
        auto& car = static_cast<OLMSG_PlayerCarData&>(message);
        bool same = car.racerKey == 2;
        for (size_t i = 0; same && i < sizeof(car.customization.bytes); ++i)
            same = car.customization.bytes[i] == OlbPattern(i);
        gOlb.carData += same ? 1 : 0;
        break;
    }
    case OLMSGType_ExitEvent:
        gOlb.exited = true;
        break;
    default:
        break;
    }
}

std::string OlbText()
{
    return std::to_string(gOlb.racerId) + "|" + gOlb.states + "|" + gOlb.grid + "|" + std::to_string(gOlb.start) +
           "|" + gOlb.finished + "|" + std::to_string(gOlb.carData) + "|" + std::to_string(gOlb.exited);
}

bool OlbReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool OlbHasPlayer(int32_t pid)
{
    ActiveGame* game = GetActiveGame();
    return game != nullptr && game->FindPlayerById(pid) != nullptr;
}

// The hosting instance: hosts game (7, 20), is told by its lobby of player 6 (the other process,
// whose game port and user id come through the pipe), sends the room set-up, the room state, the
// grid and the start, waits for the racer's car data and finish, ends the event and waits until the
// racer has left. 0, or the step that failed.
int OlbRunHost(uint16_t hostPort, int commandFd, int reportFd)
{
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby(&OlbHostLobby);
    if (!OvcStart(account.Port(), lobby.Port(), hostPort, kOlbHostUid))
        return 10;
    SetOnlineRaceMessageListener(&OlbListener);
    ConnectionSys::Get()->Connect();
    if (!OvcFramesUntil([] { return IsOnlineLoggedIn(); }))
        return 11;
    Vorn::GameManager* gm = GetVornGameManager();
    if (gm == nullptr || gm->GetGamePort() != hostPort)
        return 12;
    Vorn::HostedGameSetup setup;
    setup.SetName("Night race");
    setup.SetReserveHost(true);
    setup.SetCapacity(0, 4);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!OvcFramesUntil([&] { return gm->GetHostedGame() == game && OnlineActiveGameManager::HasActiveGame(); }))
        return 13;
    uint32_t said[2] = {};
    if (!OvcFramesUntil([&] { return OlbReadable(commandFd); }) ||
        ::read(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 14;
    const std::string port = std::to_string(said[0]);
    lobby.Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=" + std::to_string(said[1]) +
                                                 "\nNAME=racer\nTICKET=t-6\nIP=127.0.0.1\nPORT=" + port +
                                                 "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
    if (!OvcFramesUntil([] { return OlbHasPlayer(kOlbRacerPid); }))
        return 20;

    // The room: the racer's set-up, the state, the grid and the start, reliably and in order.
    OLMSG_GameRoomInitInfo* init = NewOnlineMessage<OLMSG_GameRoomInitInfo>();
    OLMSG_RoomStateChanged* state = NewOnlineMessage<OLMSG_RoomStateChanged>();
    OLMSG_StartingGrid* grid = NewOnlineMessage<OLMSG_StartingGrid>();
    OLMSG_StartRace* start = NewOnlineMessage<OLMSG_StartRace>();
    if (init == nullptr || state == nullptr || grid == nullptr || start == nullptr)
        return 21;
    init->fingerprint = GetOnlineBuildFingerprint();
    init->racerId = 2;
    init->carStateInterval = 0.026f;
    state->value = kOlbRoomState;
    grid->count = 2;
    grid->entries[0] = {1, 1};
    grid->entries[1] = {2, 0};
    start->startTime = kOlbStartTime;
    QueueOutgoingOnlineMessage(init);
    QueueOutgoingOnlineMessage(state);
    QueueOutgoingOnlineMessage(grid);
    QueueOutgoingOnlineMessage(start);
    // The host keeps the same room itself.
    OnlineGameRoom::Get()->OnRoomStateChanged(kOlbRoomState);
    gOlb.racerId = 1;
    gOlb.states = std::to_string(OnlineGameRoom::Get()->stateManager.GetState()) + ",";
    gOlb.grid = "1:1,2:0,";
    gOlb.start = kOlbStartTime;

    if (!OvcFramesUntil([] { return !gOlb.finished.empty() && gOlb.carData > 0; }))
        return 30;
    QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_ExitEvent>());
    if (!OvcFramesUntil([] { return !OlbHasPlayer(kOlbRacerPid); }))
        return 40;
    const std::string text = OlbText();
    if (::write(reportFd, text.data(), text.size()) != ssize_t(text.size()))
        return 41;
    OvcStop();
    return 0;
}

// The racing instance: finds the host's game in its lobby's listing, joins it, takes the room,
// sends its car data and its finish, and leaves once the event ends. 0, or the step that failed.
int OlbRunRacer(int hostPortFd, int commandFd, int reportFd)
{
    uint16_t hostPort = 0;
    pollfd p{hostPortFd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0 || ::read(hostPortFd, &hostPort, sizeof(hostPort)) != ssize_t(sizeof(hostPort)))
        return 10;
    gOlbHostPort = hostPort;
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby(&OlbRacerLobby);
    if (!OvcStart(account.Port(), lobby.Port(), 0, kOlbRacerUid))
        return 11;
    SetOnlineRaceMessageListener(&OlbListener);
    ConnectionSys::Get()->Connect();
    if (!OvcFramesUntil([] { return IsOnlineLoggedIn(); }))
        return 12;
    Vorn::GameManager* gm = GetVornGameManager();
    const uint32_t said[2] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, uint32_t(kOlbRacerUid)};
    if (gm == nullptr || ::write(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 13;

    // Find the game: the lobbies, then the first lobby's games.
    auto* browser = static_cast<Vorn::GameBrowser*>(
        Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kGameBrowser));
    struct Found : Vorn::GameBrowserListener {
        bool lobbies = false;
        Vorn::GameLobby* listed = nullptr;
        void OnLobbyList(int32_t error) override { lobbies = error == 0; }
        void OnGameList(Vorn::GameLobby* lobby, int32_t error) override { listed = error == 0 ? lobby : nullptr; }
    } found;
    if (browser == nullptr)
        return 20;
    browser->AddListener(&found);
    browser->RequestLobbies(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    if (!OvcFramesUntil([&] { return found.lobbies; }) || browser->GetLobbyCount() != 1)
        return 21;
    browser->GetLobby(0)->RequestGames(false, true, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                       0, 10, 0);
    if (!OvcFramesUntil([&] { return found.listed != nullptr; }))
        return 22;
    const Vorn::GameEntry* entry = found.listed->GetGame(0);
    if (entry == nullptr || std::strcmp(entry->GetName(), "Night race") != 0)
        return 23;
    const int32_t lid = entry->GetLobbyId();
    const int32_t gid = entry->GetGameId();
    browser->RemoveListener(&found);
    if (gm->JoinGame(lid, gid, 0, 0, nullptr) == nullptr)
        return 24;
    if (!OvcFramesUntil([] { return OnlineActiveGameManager::HasActiveGame() && OlbHasPlayer(kOlbHostPid); }, 60000))
        return 25;

    // The room from the host, then this racer's car data (in fragments) and finish.
    if (!OvcFramesUntil([] { return gOlb.start >= 0.0f; }))
        return 30;
    OLMSG_PlayerCarData* car = NewOnlineMessage<OLMSG_PlayerCarData>();
    OLMSG_RacerFinished* finished = NewOnlineMessage<OLMSG_RacerFinished>();
    if (car == nullptr || finished == nullptr)
        return 31;
    car->onlineValue = int32_t(GetOnlineBuildFingerprint());
    car->racerKey = gOlb.racerId;
    car->SetName("racer");
    for (size_t i = 0; i < sizeof(car->customization.bytes); ++i)
        car->customization.bytes[i] = OlbPattern(i);
    finished->racerKey = gOlb.racerId;
    finished->result.score = 200;
    QueueOutgoingOnlineMessage(car);
    QueueOutgoingOnlineMessage(finished);
    const uint32_t fragmentsBefore = GetOnlineTransportCounters().fragmentsSent;
    if (!OvcFramesUntil([] { return gOlb.exited; }))
        return 40;
    if (GetOnlineTransportCounters().fragmentsSent <= fragmentsBefore)
        return 41;
    gOlb.finished = std::to_string(gOlb.racerId) + ":200,";
    const std::string text = OlbText();
    if (::write(reportFd, text.data(), text.size()) != ssize_t(text.size()))
        return 42;
    OnlineActiveGameManager::Get()->ShutdownGame();
    // The goodbye reaches the host before the client goes down.
    OvcFramesUntil([&] { return gm->GetCurrentGame() == nullptr; }, 5000);
    OvcStop();
    return 0;
}

std::vector<std::string> OlbFields(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Waits for the two instances (each ends by itself; one that hangs is stopped after a generous
// deadline) and reads what each reported; the report pipes are closed.
void OlbAwait(const pid_t children[2], const int reportFds[2], std::string seen[2], int status[2])
{
    for (int i = 0; i < 2; ++i) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        pid_t done = 0;
        while ((done = ::waitpid(children[i], &status[i], WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{reportFds[i], POLLIN, 0};
            (void)::poll(&p, 1, 20);
        }
        if (done == 0) {
            ::kill(children[i], SIGKILL);
            ::waitpid(children[i], &status[i], 0);
        }
        char text[1024];
        ssize_t n = 0;
        while ((n = ::read(reportFds[i], text, sizeof(text))) > 0)
            seen[i].append(text, size_t(n));
        ::close(reportFds[i]);
    }
}

// The two instances are forked from a process no other test has run in (an earlier test's
// client threads and state would be copied into both): the test runs in a fresh copy of this
// program.
TEST(OnlineLoopbackLobby, TwoInstancesLogInHostFindJoinAndAgreeOnTheRoomAndTheStart)
{
    if (!testsupport::InFreshProcess())
        return;
    const uint16_t hostPort = OlbFreeUdpPort();
    int command[2], hostPortPipe[2], reports[2][2];
    ASSERT_EQ(0, ::pipe(command));
    ASSERT_EQ(0, ::pipe(hostPortPipe));
    ASSERT_EQ(0, ::pipe(reports[0]));
    ASSERT_EQ(0, ::pipe(reports[1]));
    ::fflush(nullptr);
    // Forked before any thread of the client runs in this process, so each begins from a clean copy.
    pid_t children[2];
    children[0] = ::fork();
    ASSERT_GE(children[0], 0);
    if (children[0] == 0) {
        const int code = OlbRunHost(hostPort, command[0], reports[0][1]);
        if (code != 0)
            std::fprintf(stderr, "host: step %d failed\n", code);
        ::_exit(code);
    }
    children[1] = ::fork();
    ASSERT_GE(children[1], 0);
    if (children[1] == 0) {
        const int code = OlbRunRacer(hostPortPipe[0], command[1], reports[1][1]);
        if (code != 0)
            std::fprintf(stderr, "racer: step %d failed\n", code);
        ::_exit(code);
    }
    ::close(command[0]);
    ::close(command[1]);
    ::close(reports[0][1]);
    ::close(reports[1][1]);
    ASSERT_EQ(ssize_t(sizeof(hostPort)), ::write(hostPortPipe[1], &hostPort, sizeof(hostPort)));

    std::string seen[2];
    int status[2] = {};
    const int reportFds[2] = {reports[0][0], reports[1][0]};
    OlbAwait(children, reportFds, seen, status);
    ::close(hostPortPipe[0]);
    ::close(hostPortPipe[1]);
    EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0) << "host: " << seen[0];
    EXPECT_TRUE(WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0) << "racer: " << seen[1];
    const std::vector<std::string> host = OlbFields(seen[0]);
    const std::vector<std::string> racer = OlbFields(seen[1]);
    ASSERT_EQ(host.size(), 7u) << seen[0];
    ASSERT_EQ(racer.size(), 7u) << seen[1];
    EXPECT_EQ(host[0], "1");
    EXPECT_EQ(racer[0], "2") << "the room set-up reached the racer";
    EXPECT_EQ(host[1], std::to_string(kOlbRoomState) + ",");
    EXPECT_EQ(racer[1], host[1]) << "the room state";
    EXPECT_EQ(racer[2], "1:1,2:0,");
    EXPECT_EQ(racer[2], host[2]) << "the grid";
    EXPECT_EQ(racer[3], std::to_string(kOlbStartTime));
    EXPECT_EQ(racer[3], host[3]) << "the start";
    EXPECT_EQ(host[4], "2:200,") << "the racer's finish reached the host";
    EXPECT_EQ(racer[4], host[4]);
    EXPECT_EQ(host[5], "1") << "the car data whole and once";
    EXPECT_EQ(racer[6], "1") << "the event ended for the racer";
}

// ---- an invitation joined, then the connection lost ----

// The invitee's lobby: the entry into the game of user 900 (the host's) is granted as player 6,
// the host at its game port.
vornserver::Answer OivInviteeLobby(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("EGAM") && request.Field("UID") == std::to_string(kOlbHostUid)) {
        const std::string port = std::to_string(gOlbHostPort);
        const std::string ids = "LID=7\nGID=20\n";
        a.frames.push_back(vornserver::LobbyReply(request, ids));
        a.frames.push_back(vornserver::LobbyPush("EGEG", ids + "PID=6\nHUID=900\nEKEY=sk\nTICKET=t-6\nI=127.0.0.1\nP=" +
                                                             port + "\nINT-IP=127.0.0.1\nINT-PORT=" + port + "\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

constexpr char kOivStillHere[] = "still here";

// The host: hosts game (7, 20), lets player 6 in when the invitee (whose game port and user id
// come through the pipe) asks, then waits for the invitee's game data sent after its connection
// failed, and reports whether it heard it and whether player 6 is still in its game. 0, or the
// step that failed.
int OivRunHost(uint16_t hostPort, int commandFd, int doneFd, int reportFd)
{
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby(&OlbHostLobby);
    if (!OvcStart(account.Port(), lobby.Port(), hostPort, kOlbHostUid))
        return 10;
    ConnectionSys::Get()->Connect();
    if (!OvcFramesUntil([] { return IsOnlineLoggedIn(); }))
        return 11;
    Vorn::GameManager* gm = GetVornGameManager();
    if (gm == nullptr || gm->GetGamePort() != hostPort)
        return 12;
    Vorn::HostedGameSetup setup;
    setup.SetName("Night race");
    setup.SetReserveHost(true);
    setup.SetCapacity(0, 4);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!OvcFramesUntil([&] { return gm->GetHostedGame() == game && OnlineActiveGameManager::HasActiveGame(); }))
        return 13;
    // Game data reaches the listeners on the network's thread; the invitee's online layer sends
    // its own besides.
    struct Heard : Vorn::GameManagerListener {
        std::mutex lock;
        bool stillHere = false;
        void OnGameData(int32_t sender, const void* data, uint32_t length, uint32_t) override
        {
            std::lock_guard<std::mutex> hold(lock);
            if (sender == kOlbRacerPid && std::string(static_cast<const char*>(data), length) == kOivStillHere)
                stillHere = true;
        }
        bool StillHere()
        {
            std::lock_guard<std::mutex> hold(lock);
            return stillHere;
        }
    } heard;
    gm->AddListener(&heard);
    uint32_t said[2] = {};
    if (!OvcFramesUntil([&] { return OlbReadable(commandFd); }) ||
        ::read(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 14;
    const std::string port = std::to_string(said[0]);
    lobby.Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=" + std::to_string(said[1]) +
                                                 "\nNAME=racer\nTICKET=t-6\nIP=127.0.0.1\nPORT=" + port +
                                                 "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
    if (!OvcFramesUntil([] { return OlbHasPlayer(kOlbRacerPid); }, 60000))
        return 20;
    const bool stillHere = OvcFramesUntil([&] { return heard.StillHere(); }, 60000);
    const bool present = gm->GetHostedGame() == game && game->FindPlayer(kOlbRacerPid) != nullptr;
    const std::string text = std::string("heard:") + (stillHere ? "1" : "0") + " present:" + (present ? "1" : "0");
    if (::write(reportFd, text.data(), text.size()) != ssize_t(text.size()))
        return 21;
    const char bye = 1;
    if (::write(doneFd, &bye, 1) != 1)
        return 22;
    gm->RemoveListener(&heard);
    OvcStop();
    return 0;
}

// The invitee: accepts the host's invitation, which joins the host's game through the client's
// game manager; once joined, its logged-in connection fails. It reports what the game and the
// invitation manager show right after that, then sends game data to the host over the game it
// is still in and waits for the host to have heard it. 0, or the step that failed.
int OivRunInvitee(int hostPortFd, int commandFd, int doneFd, int reportFd)
{
    uint16_t hostPort = 0;
    pollfd p{hostPortFd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0 || ::read(hostPortFd, &hostPort, sizeof(hostPort)) != ssize_t(sizeof(hostPort)))
        return 10;
    gOlbHostPort = hostPort;
    vornserver::AccountServer account;
    vornserver::LobbyServer lobby(&OivInviteeLobby);
    if (!OvcStart(account.Port(), lobby.Port(), 0, kOlbRacerUid))
        return 11;
    ConnectionSys::Get()->Connect();
    if (!OvcFramesUntil([] { return IsOnlineLoggedIn(); }))
        return 12;
    Vorn::GameManager* gm = GetVornGameManager();
    QvMessenger* messenger = GetQvMessenger();
    const uint32_t said[2] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, uint32_t(kOlbRacerUid)};
    if (gm == nullptr || messenger == nullptr || ::write(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 13;

    // The game's side as the running game has it (the client's game manager, the messenger, the
    // pause counter, the connection), the game modes asked of gameplay recorded, and the escape
    // notice of a left game counted.
    struct Modes : IGameplay {
        std::string asked;
        void SwitchToGameMode(uint32_t mode) override { asked += std::to_string(mode) + ","; }
    } modes;
    struct Host : InvitationHost {
        int escaped = 0;
        void NotifyEscaped() override { ++escaped; }
    } host;
    IGameplay* previousGameplay = Seam<IGameplay>::Install(&modes);
    GamePause::Reset();
    PCInvitationManager* invitations = CreateInvitationManager();
    invitations->SetHost(&host);
    QvMessengerUser* inviter = messenger->Users().Acquire("host", kOlbHostUid, kQvOwnerPendingGames);
    if (inviter == nullptr)
        return 14;

    invitations->AcceptInvitation(inviter);
    if (!invitations->Busy() || !invitations->JoinRunning() || GamePause::GetState().counter != 1)
        return 20;
    if (!OvcFramesUntil([&] { return !invitations->Busy() && OnlineActiveGameManager::HasActiveGame(); }, 60000))
        return 21;
    Vorn::GameManagerHostedGame* game = gm->GetCurrentGame();
    if (game == nullptr || game->IsHost() || !invitations->Accepted() || !invitations->JoinRunning() ||
        invitations->IsLoading() != InvitationManager::kLoadingScreen || !modes.asked.empty())
        return 22;

    // The connection manager reports the logged-in connection lost (the server closed it).
    ConnectionSys::Get()->OnConnectionLost(-205);
    const std::string text =
        "in game:" + std::to_string(gm->GetCurrentGame() == game ? 1 : 0) +
        " escaped:" + std::to_string(host.escaped) + " modes:" + modes.asked +
        " pause:" + std::to_string(GamePause::GetState().counter) +
        " accepted:" + std::to_string(invitations->Accepted() ? 1 : 0) +
        " loading:" + std::to_string(invitations->IsLoading() == InvitationManager::kLoadingScreen ? 1 : 0) +
        " join running:" + std::to_string(invitations->JoinRunning() ? 1 : 0);
    if (::write(reportFd, text.data(), text.size()) != ssize_t(text.size()))
        return 30;

    // Still in the game, the player can reach the host over it.
    if (gm->GetCurrentGame() == game)
        game->SendGameDataToHost(kOivStillHere, uint32_t(std::strlen(kOivStillHere)), 0);
    OvcFramesUntil([&] { return OlbReadable(doneFd); }, 60000);

    messenger->Users().Release(inviter, kQvOwnerPendingGames);
    DestroyInvitationManager();
    Seam<IGameplay>::Install(previousGameplay);
    OvcStop();
    return 0;
}

// An invitation the player accepted joined the inviter's game; then the logged-in connection
// fails. The player stays in that game (the host still has the player and hears from it), the
// join's pause and loading screen stay with the game, the invitation stays accepted and only its
// join stops counting as running; the game is sent to the front end (game mode 5) once.
TEST(OnlineLoopbackLobby, AConnectionLostInAGameJoinedByInvitationKeepsTheGameAndGoesToTheFrontEnd)
{
    if (!testsupport::InFreshProcess())
        return;
    const uint16_t hostPort = OlbFreeUdpPort();
    int command[2], hostPortPipe[2], done[2], reports[2][2];
    ASSERT_EQ(0, ::pipe(command));
    ASSERT_EQ(0, ::pipe(hostPortPipe));
    ASSERT_EQ(0, ::pipe(done));
    ASSERT_EQ(0, ::pipe(reports[0]));
    ASSERT_EQ(0, ::pipe(reports[1]));
    ::fflush(nullptr);
    pid_t children[2];
    children[0] = ::fork();
    ASSERT_GE(children[0], 0);
    if (children[0] == 0) {
        const int code = OivRunHost(hostPort, command[0], done[1], reports[0][1]);
        if (code != 0)
            std::fprintf(stderr, "host: step %d failed\n", code);
        ::_exit(code);
    }
    children[1] = ::fork();
    ASSERT_GE(children[1], 0);
    if (children[1] == 0) {
        const int code = OivRunInvitee(hostPortPipe[0], command[1], done[0], reports[1][1]);
        if (code != 0)
            std::fprintf(stderr, "invitee: step %d failed\n", code);
        ::_exit(code);
    }
    for (int fd : {command[0], command[1], done[0], done[1], reports[0][1], reports[1][1]})
        ::close(fd);
    ASSERT_EQ(ssize_t(sizeof(hostPort)), ::write(hostPortPipe[1], &hostPort, sizeof(hostPort)));

    std::string seen[2];
    int status[2] = {};
    const int reportFds[2] = {reports[0][0], reports[1][0]};
    OlbAwait(children, reportFds, seen, status);
    ::close(hostPortPipe[0]);
    ::close(hostPortPipe[1]);
    EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0) << "host: " << seen[0];
    EXPECT_TRUE(WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0) << "invitee: " << seen[1];
    EXPECT_EQ(seen[1], "in game:1 escaped:0 modes:5, pause:1 accepted:1 loading:1 join running:0");
    EXPECT_EQ(seen[0], "heard:1 present:1") << "the host still has the player and hears from it";
}


} // namespace
