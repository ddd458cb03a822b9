#pragma once
// The GameManager tests' shared pieces: the scripted lobbies of the host and player processes, the
// stand-in login, the recording listener and the fixture that brings one process online.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/vorn/base/AttributeCollection.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmHello.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmVoiceRouter.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/presence/PresenceService.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "packages/vorn/playnow/PlayNowService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "support/FreeUdpPort.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

namespace {

using vornserver::Frame;

// The user the stand-in login logs in (0: none).
int64_t gGmiLocalUid = 0;
// The links' time-out (a link that has not connected by half of it tries the other address).
int32_t gGmiNetworkTimeoutMs = 10000;
uint32_t gGmiRejoinWindowMs = 10000;

class GmiLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override
    {
        if (gGmiLocalUid != 0)
            if (auto* users = static_cast<Vorn::UserManager*>(
                    Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager)))
                users->SetLocalUser(gGmiLocalUid == 900 ? "host" : "racer", gGmiLocalUid);
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

// The game port of the host process of the joining test (0 when none runs).
uint16_t gGmiHostPort = 0;
// Whether GoOnline registers the presence manager too.
bool gGmiWithPresence = false;
bool gGmiWithAssociations = false;
// The mesh mode of the four-process game.
int32_t gGmiMeshMode = 0;
// The player id the lobby grants in game 20.
int32_t gGmiPlayerPid = 6;

// CGAM is answered with lobby 7, game 12 and the game's keys. EGAM by game id: 12 is accepted and
// granted (player 5, ticket "t-5", the host at gGmiHostPort); 13 is accepted and then refused with
// 'misc'; 14 fails with 'ngam'; 15 is queued at position 2 of 5; 16 is accepted and nothing
// follows. The rest as the default lobby.
vornserver::Answer GmiLobbyAnswer(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("CGAM")) {
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=12\nEKEY=k3y\nSECRET=s3cr3t\nUGID=ug-12\nJOIN=O\n"));
        return a;
    }
    if (request.kind == vornserver::Kind("EGAM")) {
        const std::string gid = request.Field("GID");
        const std::string ids = "LID=7\nGID=" + gid + "\n";
        if (gid == "14") {
            a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("ngam")));
        } else if (gid == "15" || gid == "18" || gid == "19") {
            a.frames.push_back(vornserver::LobbyReply(request, ids + "QPOS=2\nQLEN=5\n", vornserver::LobbyCode("queu")));
        } else {
            a.frames.push_back(vornserver::LobbyReply(request, ids));
            if (gid == "12" || gid == "20") {
                // 20: the game of the host of the star tests, player gGmiPlayerPid.
                const std::string port = std::to_string(gGmiHostPort);
                const std::string pid = std::to_string(gGmiPlayerPid);
                const std::string grant = gid == "12" ? "PID=5\nHUID=900\nEKEY=jk\nTICKET=t-5\n"
                                                      : "PID=" + pid + "\nHUID=900\nEKEY=sk\nTICKET=t-" + pid + "\n";
                a.frames.push_back(vornserver::LobbyPush(
                    "EGEG", ids + grant + "I=127.0.0.1\nP=" + port + "\nINT-IP=127.0.0.1\nINT-PORT=" + port + "\n"));
            } else if (gid == "13") {
                Frame refusal = vornserver::LobbyPush("EGEG", ids + "PID=5\nHUID=900\n");
                refusal.code = vornserver::LobbyCode("misc");
                a.frames.push_back(refusal);
            }
        }
        return a;
    }
    if (request.kind == vornserver::Kind("GDAT") && (request.Field("GID") == "18" || request.Field("GID") == "19")) {
        // The record of queued game 18; game 19 is not found.
        const std::string gid = request.Field("GID");
        if (gid == "19") {
            a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("ngam")));
            return a;
        }
        const uint32_t tid = uint32_t(std::stoul(request.Field("TID")));
        a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=18\nN=queued\nAP=0\nMP=8\n"));
        a.frames.push_back(vornserver::LobbyPush("GDET", "LID=7\nGID=18\nUGID=ug-18\n", tid));
        return a;
    }
    if (request.kind == vornserver::Kind("RESV")) {
        // Holds succeed; a release of everything fails.
        const bool release = request.Field("ACTION") == "RAL";
        a.frames.push_back(vornserver::LobbyReply(request, "", release ? vornserver::LobbyCode("misc") : 0));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

struct GmiListener : Vorn::GameManagerListener {
    std::vector<std::string> calls;
    void OnPlayerJoined(Vorn::GameManagerPlayer* p) override { calls.push_back("player joined " + std::to_string(p->GetPid())); }
    void OnPlayerLeft(Vorn::GameManagerPlayer* p, int32_t reason) override
    {
        calls.push_back("player left " + std::to_string(p->GetPid()) + " " + std::to_string(reason));
    }
    void OnLeft() override { calls.push_back("left"); }
    void OnGameStarted() override { calls.push_back("started"); }
    void OnVoiceChanged(Vorn::GameManagerPlayer* p, int32_t state) override
    {
        calls.push_back("voice " + std::to_string(p->GetPid()) + " " + std::to_string(state));
    }
    void OnGameEnded() override { calls.push_back("ended"); }
    void OnMigrationReset() override { calls.push_back("migration reset"); }
    void OnQueued(Vorn::GameManagerHostedGame* g) override
    {
        calls.push_back(std::string("queued ") + (g != nullptr && g->GetQueuedRecord() != nullptr ? g->GetQueuedRecord()->GetName() : "none"));
    }
    void OnQueueStatus(Vorn::GameManagerHostedGame* g) override
    {
        calls.push_back("queue status " + std::to_string(g->GetQueuePosition()) + " of " + std::to_string(g->GetQueueLength()));
    }
    void OnHostTransferEnded(int32_t e) override { calls.push_back("transfer ended " + std::to_string(e)); }
    void OnMigrationFinished() override { calls.push_back("migration finished"); }
    void OnGameData(int32_t sender, const void* data, uint32_t length, uint32_t) override
    {
        calls.push_back("data from " + std::to_string(sender) + " " +
                        std::string(static_cast<const char*>(data), length));
    }
    void OnReserveResult(int32_t e) override { calls.push_back("reserve " + std::to_string(e)); }
    void OnReleaseAllResult(int32_t e) override { calls.push_back("release " + std::to_string(e)); }
    void OnRemovedByHost(int32_t reason) override { calls.push_back("kicked " + std::to_string(reason)); }
    void OnReservation(const Vorn::AttributeCollection* attributes, const int64_t* ids, int count, const char* rt,
                       int32_t size) override
    {
        char mode[16] = {};
        if (attributes != nullptr)
            attributes->GetString("mode", mode, int(sizeof(mode)));
        std::string text = "reservation " + std::to_string(count);
        for (int k = 0; k < count; ++k)
            text += " " + std::to_string(ids[k]);
        calls.push_back(text + " rt " + rt + " size " + std::to_string(size) + " mode " + mode);
    }
    void OnJoinResult(Vorn::GameManagerHostedGame* g, int32_t e, int32_t detail, Vorn::GmStreamReader* rest) override
    {
        calls.push_back(std::string("join ") + (g != nullptr ? "game" : "none") + " " + std::to_string(e) + " " +
                        std::to_string(detail));
        // What the host's join-data provider appended after the player id.
        if (rest != nullptr)
            joinData.assign(reinterpret_cast<const char*>(rest->Peek()), rest->Remaining());
    }
    std::string joinData;
    void OnHostedGameResult(Vorn::GameManagerHostedGame* g, int32_t e) override
    {
        calls.push_back(std::string("hosted ") + (g != nullptr ? "game" : "none") + " " + std::to_string(e));
    }
};

// A UDP port held on every address for the length of a test.
struct GmiHeldPort {
    int fd = -1;
    uint16_t port = 0;
    GmiHeldPort()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~GmiHeldPort() { ::close(fd); }
};

struct GmiFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> account;
    std::unique_ptr<vornserver::LobbyServer> lobby;
    GmiListener listener;
    size_t blocksAtStart = runtime.LiveBlocks();

    Vorn::GameManager* Manager()
    {
        Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
        return hub != nullptr ? static_cast<Vorn::GameManager*>(hub->GetManager(Vorn::ServiceHubImpl::kGameManager))
                              : nullptr;
    }
    void StartServers(vornserver::Script script = &GmiLobbyAnswer)
    {
        account = std::make_unique<vornserver::AccountServer>();
        lobby = std::make_unique<vornserver::LobbyServer>(std::move(script));
    }
    // Logs in to the lobby with the game listen port given (0: any free port) as user `uid`.
    bool GoOnline(uint16_t gameListenPort, int64_t uid = 0)
    {
        if (lobby == nullptr)
            StartServers();
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", account->Port());
        tp->GetServerInfo().SetCorvelHostOverride("127.0.0.1", lobby->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        tp->GetServiceRegistrar().RegisterGameManager();
        if (gGmiWithPresence)
            tp->GetServiceRegistrar().RegisterPresenceManager();
        if (gGmiWithAssociations)
            tp->GetServiceRegistrar().RegisterAssociationManager();
        tp->GetGameManagerParameters().SetGameListenPort(gameListenPort);
        tp->GetGameManagerParameters().SetNetworkQueueLengths(-4, 0);
        tp->GetGameManagerParameters().SetGameNetworkTimeoutMS(gGmiNetworkTimeoutMs);
        tp->GetGameManagerParameters().SetRejoinWindowMs(gGmiRejoinWindowMs);
        if (Vorn::Init(tp) != 0)
            return false;
        gGmiLocalUid = uid;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<GmiLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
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
    // Generous: the instrumented build on a loaded machine is many times slower; a wait that is
    // met returns at once.
    bool IdleUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    std::vector<Frame> Creations()
    {
        std::vector<Frame> out;
        for (const Frame& f : lobby->Received())
            if (f.kind == vornserver::Kind("CGAM"))
                out.push_back(f);
        return out;
    }
    static Vorn::HostedGameSetup HostSetup()
    {
        Vorn::HostedGameSetup s;
        s.SetName("Night race");
        s.SetReserveHost(false);
        s.SetCapacity(0, 4);
        return s;
    }
    std::vector<Frame> Entries()
    {
        std::vector<Frame> out;
        for (const Frame& f : lobby->Received())
            if (f.kind == vornserver::Kind("EGAM"))
                out.push_back(f);
        return out;
    }
    void TearDown() override
    {
        gGmiHostPort = 0;
        gGmiLocalUid = 0;
        gGmiNetworkTimeoutMs = 10000;
        gGmiRejoinWindowMs = 10000;
        gGmiMeshMode = 0;
        gGmiPlayerPid = 6;
        gGmiWithPresence = false;
        gGmiWithAssociations = false;
        Vorn::Shutdown();
        lobby.reset();
        account.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

// A UDP port free on every address for a host process to bind as its game port (the lobby tells the
// players that number before the host binds it). It is chosen below the kernel's range of ports it
// hands out by itself, so no socket bound to port 0 (another program's, or a player's game port
// here) is given it first.
uint16_t GmiFreeUdpPort()
{
    return testsupport::FreeUdpPortOutsideEphemeralRange({INADDR_ANY});
}

// The host process's lobby: its game is lobby 7, game 20; its own entry is granted as player 5.
vornserver::Answer GmiHostLobbyAnswer(const Frame& request)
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

} // namespace
