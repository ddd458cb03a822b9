#include "game/online/OnlineVornClient.h"

#include "game/online/ConnectionSys.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineHostRelay.h"
#include "game/online/OnlineGameFinder.h"
#include "game/online/OnlineGameInbox.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineNews.h"
#include "game/online/OnlineServices.h"
#include "game/online/OnlineStats.h"
#include "packages/net/GameLink.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/NetworkState.h"
#include "packages/net/ProtoTunnel.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/pingsites/GameBrowserPinger.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/User.h"
#include "packages/vorn/users/UserManager.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

OnlineClientSettings gClientSettings;
OnlineMonitor* gOnlineMonitor = nullptr;
IOnlineConnectionListener* gOnlineConnectionListener = nullptr;
bool gClientStarted = false;
int32_t gNetworkStatus = 0;
constexpr int kOvcNotifiers = 20;
IConsoleConnectionNotifier* gNotifiers[kOvcNotifiers] = {};
bool gMadeAllocator = false;
bool gMadeDebug = false;
// On the LAN lobby: the services made without a connection, and the addresses a broadcast reaches.
bool gOnLan = false;
constexpr int kOvcMaxReach = 8;
uint32_t gLanReach[kOvcMaxReach] = {};
int gLanReachCount = 0;

// The socket layer's send hook while the client is on a LAN of listed addresses: a broadcast goes
// to each of them at its port, from the sending socket; every other datagram to the game links'
// tunnel, whose hook this one stands in front of.
int OvcLanSendHook(NetSocket* socket, int type, const uint8_t* data, int length, const NetSockAddr* to, void* tunnel)
{
    if (to != nullptr && NetAddrGetAddr(*to) == 0xFFFFFFFFu) {
        for (int i = 0; i < gLanReachCount; ++i) {
            const NetSockAddr copy = NetMakeAddr(gLanReach[i], NetAddrGetPort(*to));
            NetSocketSend(socket, data, length, 0, &copy, int(sizeof(copy)));
        }
        return length > 0 ? length : 1;
    }
    return tunnel != nullptr ? ProtoTunnelSendHook(socket, type, data, length, to, tunnel) : 0;
}

void OvcSetNetworkStatus(int32_t status)
{
    if (status == gNetworkStatus)
        return;
    gNetworkStatus = status;
    for (IConsoleConnectionNotifier* notifier : gNotifiers)
        if (notifier != nullptr)
            notifier->OnConnectionStatus(status);
}

void OvcReleaseRuntime()
{
    if (gMadeDebug)
        Vorn::Debug::Shutdown();
    if (gMadeAllocator)
        Vorn::Allocator::Shutdown();
    gMadeDebug = false;
    gMadeAllocator = false;
}

void OvcCopy(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text != nullptr)
        std::strncpy(out, text, size - 1);
}

void OvcDebugSink(void*, const char* text)
{
    if (gClientSettings.debugOutput != nullptr && text != nullptr)
        gClientSettings.debugOutput(text);
}

// ---- the connection manager as ConnectionSys drives it ----

class VornConnectionClient final : public IOnlineConnectionClient {
public:
    void Idle() override { Vorn::Idle(); }
    bool HasConnectionManager() override { return Vorn::GetConnMgr() != nullptr; }
    int32_t ConnectionManagerState() override { return Vorn::GetConnectionStatus(); }
    void Connect(int32_t loginKind, const char* loginText, const char* shortText) override
    {
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        if (cm == nullptr)
            return;
        Vorn::LoginInfo info;
        BuildOnlineConnectRequest(loginKind, loginText, shortText, &info);
        cm->Connect(info);
        // The login texts go no further than the connection manager's own copy.
        std::memset(info.token, 0, sizeof(info.token));
    }
    void Disconnect(int32_t reason, const char* text) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Disconnect(reason, text != nullptr ? text : "");
    }
    // The connection manager repeats its current question (the persona list after a refused
    // persona name, say).
    void Continue() override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Refresh();
    }
    void Login(const char* email, const char* password) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Login(email, password, 0);
    }
    void LoginKeepingSavedLogin(const char* email, const char* password) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Login(email, password, 1);
    }
    void SubmitAccount(const Vorn::AccountInfo& account) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->CreateAccount(&account, 0);
    }
    void BeginAccountCreation() override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->StartAccountCreation();
    }
    // The account form is left for the step before it.
    void CancelAccountCreation() override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Back();
    }
    void Retry() override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->Relogin();
    }
    void AcceptTerms() override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->AcceptTos(true);
    }
    // The text the connection manager asked for: a login token.
    void AnswerTextRequest(const char* text) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->LoginWithToken(text);
    }
    void SelectCountry(const char* code) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->SelectCountry(code);
    }
    void AddPersona(const Vorn::PersonaRecord& persona) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->AddPersona(&persona);
    }
    void SelectPersona(const char* name) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->LoginPersona(name);
    }
    void DisablePersona(const char* name) override
    {
        if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
            cm->DisablePersona(name);
    }
};
VornConnectionClient gConnectionClient;

// ---- the game manager's current game as the active game's peer game ----

class VornPeerGame final : public IOnlinePeerGame {
public:
    void Attach(Vorn::GameManagerHostedGame* game) { mGame = game; }
    Vorn::GameManagerHostedGame* Game() const
    {
        // Only a game the game manager still keeps: it drops games at its idle.
        Vorn::GameManager* gm = GetVornGameManager();
        if (gm == nullptr || mGame == nullptr)
            return nullptr;
        for (int i = 0; i < gm->GetGameCount(); ++i)
            if (gm->GetGame(i) == mGame)
                return mGame;
        return nullptr;
    }

    // The host sends to each remote player over that player's link; a player to the host.
    void SendToAll(const uint8_t* bytes, int32_t count, bool reliable, int32_t) override
    {
        Vorn::GameManagerHostedGame* game = Game();
        if (game == nullptr || bytes == nullptr || count <= 0 || count > Vorn::GmPeerLink::kMaxData)
            return;
        if (!game->IsHost()) {
            if (Vorn::GmPeerLink* link = game->HostLink())
                link->SendData(bytes, count, false, reliable, true);
            return;
        }
        for (int i = 0; i < game->GetPlayerCount(); ++i) {
            Vorn::GameManagerPlayer* player = game->GetPlayer(i);
            if (player == nullptr || player->IsLocal() || player->GetLink() == nullptr ||
                player->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
                continue;
            player->GetLink()->SendData(bytes, count, false, reliable, true);
        }
    }
    int32_t PlayerCount() override
    {
        Vorn::GameManagerHostedGame* game = Game();
        return game != nullptr ? game->GetPlayerCount() : 0;
    }
    int32_t PlayerAt(int32_t index) override
    {
        Vorn::GameManagerHostedGame* game = Game();
        Vorn::GameManagerPlayer* player = game != nullptr ? game->GetPlayer(index) : nullptr;
        return player != nullptr ? player->GetPid() : -1;
    }
    int32_t LocalPlayer() override
    {
        Vorn::GameManagerHostedGame* game = Game();
        if (game == nullptr)
            return -1;
        return game->GetLocalPlayer() != nullptr ? game->GetLocalPlayer()->GetPid() : game->GetLocalPlayerId();
    }
    const char* PlayerName(int32_t playerId) override
    {
        Vorn::GameManagerHostedGame* game = Game();
        for (int i = 0; game != nullptr && i < game->GetPlayerCount(); ++i) {
            Vorn::GameManagerPlayer* player = game->GetPlayer(i);
            if (player != nullptr && player->GetPid() == playerId)
                return player->GetName();
        }
        return nullptr;
    }
    void Leave() override
    {
        Vorn::GameManagerHostedGame* game = Game();
        mGame = nullptr;
        if (game == nullptr)
            return;
        // A migratable game goes on without us: its host hands it over as it leaves (the lobby
        // picks the new host). Only a game that cannot migrate is closed.
        if (!game->Leave() && game->IsHost())
            game->CloseGame();
    }
    // The game's room runs in its host's program: a player's connection to it is its link to the
    // host, whose latency (average and deviation, milliseconds) the link measures. The host has
    // no connection to its own room.
    bool RelayLatency(float* milliseconds) override
    {
        Vorn::GameManagerHostedGame* game = Game();
        if (game == nullptr || milliseconds == nullptr || game->IsHost())
            return false;
        const GameLinkStats* stats = game->GetHostLinkStatistics();
        if (stats == nullptr)
            return false;
        *milliseconds = float(stats->latency);
        return true;
    }
    bool IsHost() override
    {
        Vorn::GameManagerHostedGame* game = Game();
        return game != nullptr && game->IsHost();
    }
    // A host's link to that player; a player reaches only the host.
    void SendToPlayer(int32_t playerId, const uint8_t* bytes, int32_t count, bool reliable) override
    {
        Vorn::GameManagerHostedGame* game = Game();
        if (game == nullptr || bytes == nullptr || count <= 0 || count > Vorn::GmPeerLink::kMaxData)
            return;
        for (int i = 0; i < game->GetPlayerCount(); ++i) {
            Vorn::GameManagerPlayer* player = game->GetPlayer(i);
            if (player == nullptr || player->IsLocal() || player->GetPid() != playerId)
                continue;
            if (game->IsHost()) {
                if (player->GetLink() != nullptr && player->GetJoinState() == Vorn::GameManagerPlayer::kJoined)
                    player->GetLink()->SendData(bytes, count, false, reliable, true);
            } else if (player->IsHost()) {
                if (Vorn::GmPeerLink* link = game->HostLink())
                    link->SendData(bytes, count, false, reliable, true);
            }
            return;
        }
    }

    // The index of the player with that id (the active game's order); -1 for none.
    int32_t IndexOf(int32_t pid)
    {
        Vorn::GameManagerHostedGame* game = Game();
        for (int i = 0; game != nullptr && i < game->GetPlayerCount(); ++i)
            if (game->GetPlayer(i) != nullptr && game->GetPlayer(i)->GetPid() == pid)
                return i;
        return -1;
    }

private:
    Vorn::GameManagerHostedGame* mGame = nullptr;
};
VornPeerGame gPeerGame;

// ---- game data received from the peers ----

static_assert(OnlineGameInbox::kDatagramBytes == uint32_t(Vorn::GmPeerLink::kMaxData),
              "the inbox holds a game link's largest datagram");
OnlineGameInbox gInbox;

// ---- the game manager's notifications for the online layer ----

class OnlineGameManagerBridge final : public Vorn::GameManagerListener {
public:
    void Register()
    {
        Vorn::GameManager* gm = GetVornGameManager();
        if (gm == nullptr || gm == mManager)
            return;
        gm->AddListener(this);
        mManager = gm;
    }
    void Unregister()
    {
        // The manager may be gone already when the connection went down.
        if (mManager != nullptr && GetVornGameManager() == mManager)
            mManager->RemoveListener(this);
        mManager = nullptr;
    }

    void OnJoinResult(Vorn::GameManagerHostedGame* game, int32_t error, int32_t, Vorn::GmStreamReader*) override
    {
        Joined(game, error);
    }
    // A hosted game became active; a failed lobby request only counts as a failed start while no
    // game is under way.
    void OnHostedGameResult(Vorn::GameManagerHostedGame* game, int32_t error) override
    {
        if (game != nullptr && error == 0)
            Joined(game, 0);
        else if (error != 0 && gPeerGame.Game() == nullptr)
            Joined(nullptr, error);
    }
    void OnLeft() override { Ended(End::kLeft, 0); }
    // A migrating game was reset for its new host: nothing waits for the old host any longer, and
    // the relay runs again only on the side that hosts once the migration finished.
    void OnMigrationReset() override
    {
        DeleteAllFragmentPiles();
        Rebind();
    }
    // A hand-over ended (0: handed over; else refused and the game stays as it was): the active
    // game talks through whatever this side now is.
    void OnHostTransferEnded(int32_t) override { Rebind(); }
    void OnMigrationFinished() override { Rebind(); }
    void OnRemovedByHost(int32_t reason) override { Ended(End::kRemovedByHost, reason); }
    // The lobby removed the game while the player was in it: the online game is terminated.
    void OnGameRemoved() override { Ended(End::kTerminated, 0); }
    void OnPlayerJoined(Vorn::GameManagerPlayer* player) override
    {
        if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
            if (player != nullptr && !player->IsLocal())
                manager->OnPlayerJoined(player->GetPid());
    }
    void OnPlayerLeft(Vorn::GameManagerPlayer* player, int32_t reason) override
    {
        // Reason 2: the player's game link failed, or heard nothing from it for the link's
        // time-out (a program that hangs with its links open).
        if (player != nullptr && reason == 2)
            std::printf("online: player %d is dropped: its game link failed or heard nothing from it for %.0f s\n",
                        int(player->GetPid()), double(gClientSettings.gameNetworkTimeoutMs) / 1000.0);
        if (player != nullptr && GetOnlineHostRelay().Attached())
            GetOnlineHostRelay().OnPlayerLeft(player->GetPid());
        if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
            if (player != nullptr)
                manager->OnPlayerLeft(player->GetPid(), player->GetName());
    }
    // Game data arrives on the network's receive thread: it waits in the inbox until the game
    // thread's online update hands it to the active game.
    void OnGameData(int32_t sender, const void* data, uint32_t length, uint32_t) override
    {
        gInbox.Put(sender, data, length);
    }

private:
    static void Joined(Vorn::GameManagerHostedGame* game, int32_t error)
    {
        if (error != 0 || game == nullptr) {
            if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                manager->OnGameJoined(nullptr, error != 0 ? error : -1);
            if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
                matchmaking->OnJoinResult(error != 0 ? error : -1);
            return;
        }
        gPeerGame.Attach(game);
        // A hosted game's room is run here: the active game talks through the relay.
        IOnlinePeerGame* peer = &gPeerGame;
        if (game->IsHost()) {
            GetOnlineHostRelay().Attach(&gPeerGame);
            peer = &GetOnlineHostRelay();
        } else {
            GetOnlineHostRelay().Attach(nullptr);
        }
        if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
            manager->OnGameJoined(peer, 0);
        if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
            matchmaking->OnJoinResult(0);
    }
    // The active game's peer game after a change of host: the relay over the game on the host, the
    // game itself elsewhere.
    static void Rebind()
    {
        Vorn::GameManagerHostedGame* game = gPeerGame.Game();
        if (game == nullptr)
            return;
        IOnlinePeerGame* peer = &gPeerGame;
        if (game->IsHost()) {
            if (!GetOnlineHostRelay().Attached())
                GetOnlineHostRelay().Attach(&gPeerGame);
            peer = &GetOnlineHostRelay();
        } else {
            GetOnlineHostRelay().Attach(nullptr);
        }
        if (ActiveGame* active = GetActiveGame())
            active->SetPeerGame(peer);
    }
    // How the player's game went: left by the player, removed by its host (the announced reason),
    // or terminated by the lobby. The monitor hears the host's reason itself; of a terminated game
    // it hears from the active-game manager, with -1.
    enum class End { kLeft, kRemovedByHost, kTerminated };
    static void Ended(End end, int32_t reason)
    {
        gPeerGame.Attach(nullptr);
        GetOnlineHostRelay().Attach(nullptr);
        OnlineActiveGameManager* manager = OnlineActiveGameManager::Get();
        switch (end) {
        case End::kLeft:
            if (manager != nullptr)
                manager->OnGameLeft();
            break;
        case End::kRemovedByHost:
            if (manager != nullptr)
                manager->OnGameEnded(reason);
            if (OnlineMonitor* monitor = OnlineMonitor::Get())
                monitor->OnGameEnded(reason);
            break;
        case End::kTerminated:
            if (manager != nullptr)
                manager->OnGameTerminated();
            else if (OnlineMonitor* monitor = OnlineMonitor::Get())
                monitor->OnGameEnded(-1);
            break;
        }
    }

    Vorn::GameManager* mManager = nullptr;
};
OnlineGameManagerBridge gGameManagerBridge;

// ---- the game browser as the game finder lists through it ----

Vorn::GameBrowser* OvcBrowser()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::GameBrowser*>(hub->GetManager(Vorn::ServiceHubImpl::kGameBrowser))
                          : nullptr;
}

class VornGameBrowser final : public IOnlineGameBrowser, public Vorn::GameBrowserListener {
public:
    int PingSiteCount() override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        return browser != nullptr ? browser->GetPingSiteCount() : 0;
    }
    void PreparePingSites() override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        if (browser == nullptr)
            return;
        Register(browser);
        browser->RequestLobbies(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    // Every game of the first online lobby, without filters or limit.
    void StartFullListing() override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        if (browser == nullptr) {
            Deliver(nullptr, -1);
            return;
        }
        Register(browser);
        for (int i = 0; i < browser->GetLobbyCount(); ++i) {
            Vorn::GameLobby* lobby = browser->GetLobby(i);
            if (lobby != nullptr && lobby->IsOnlineLobby()) {
                lobby->RequestGames(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                    -1, 0);
                return;
            }
        }
        Deliver(nullptr, -1);
    }
    void Unregister()
    {
        if (mBrowser != nullptr && OvcBrowser() == mBrowser)
            mBrowser->RemoveListener(this);
        mBrowser = nullptr;
    }

    void OnLobbyList(int32_t error) override
    {
        if (OnlineGameFinder* finder = OnlineGameFinder::Get())
            finder->OnLobbyList(error);
    }
    void OnGameList(Vorn::GameLobby* lobby, int32_t error) override { Deliver(lobby, error); }

private:
    void Register(Vorn::GameBrowser* browser)
    {
        if (browser == mBrowser)
            return;
        browser->AddListener(this);
        mBrowser = browser;
    }
    static void Deliver(Vorn::GameLobby* lobby, int32_t error)
    {
        if (OnlineGameFinder* finder = OnlineGameFinder::Get())
            finder->OnGameList(lobby, error);
    }
    Vorn::GameBrowser* mBrowser = nullptr;
};
VornGameBrowser gGameBrowser;

// ---- the game browser's PlayNow matchmaking as the matchmaking state machine uses it ----

class VornMatchmakingClient final : public IOnlineMatchmakingClient, public Vorn::GameBrowserListener {
public:
    void StartMatchmaking(const Vorn::PlayNowOptions& options) override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        if (browser == nullptr) {
            // No browser to search with: the start is refused at once.
            if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
                matchmaking->OnMatchmakingStarted(-1);
            return;
        }
        Register(browser);
        browser->StartPlayNow(options);
    }
    void CancelMatchmaking() override
    {
        if (Vorn::GameBrowser* browser = OvcBrowser())
            browser->CancelPlayNow();
    }
    void JoinGame(int32_t lobbyId, int32_t gameId) override
    {
        Vorn::GameManager* gm = GetVornGameManager();
        if (gm == nullptr || gm->JoinGame(lobbyId, gameId, 0, 0, nullptr) == nullptr) {
            // No game to wait for: the join fails now.
            if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
                matchmaking->OnJoinResult(-1);
        }
    }
    int PingSiteCount() override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        return browser != nullptr ? browser->GetPingSiteCount() : 0;
    }
    bool GetPingSite(int index, OnlinePingSiteEntry* out) override
    {
        Vorn::GameBrowser* browser = OvcBrowser();
        const Vorn::PingSite* site = browser != nullptr ? browser->GetPingSite(index) : nullptr;
        if (site == nullptr || out == nullptr)
            return false;
        out->name = site->GetName();
        out->ping = site->GetResult();
        return true;
    }
    void Unregister()
    {
        if (mBrowser != nullptr && OvcBrowser() == mBrowser)
            mBrowser->RemoveListener(this);
        mBrowser = nullptr;
    }

    void OnPlayNowStarted(int32_t error) override
    {
        if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
            matchmaking->OnMatchmakingStarted(error);
    }
    void OnPlayNowEnded(int32_t error, int32_t result, const Vorn::AttributeCollection*) override
    {
        if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
            matchmaking->OnMatchmakingFinished(error, result);
    }
    void OnPlayNowJoin(int32_t lobbyId, int32_t gameId, const Vorn::AttributeCollection*, float) override
    {
        if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
            matchmaking->OnGameFound(lobbyId, gameId);
    }
    // A create search made the game this player is to host (the setup of a hosted game).
    void OnPlayNowCreate(const void* setup, const Vorn::AttributeCollection*, float) override
    {
        if (setup == nullptr)
            return;
        if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
            matchmaking->OnGameCreated(*static_cast<const Vorn::HostedGameSetup*>(setup));
    }
    bool HostGame(const Vorn::HostedGameSetup& setup) override
    {
        Vorn::GameManager* gm = GetVornGameManager();
        return gm != nullptr && gm->HostGame(setup) != nullptr;
    }

private:
    void Register(Vorn::GameBrowser* browser)
    {
        if (browser == mBrowser)
            return;
        Unregister();
        browser->AddListener(this);
        mBrowser = browser;
    }
    Vorn::GameBrowser* mBrowser = nullptr;
};
VornMatchmakingClient gMatchmakingClient;

} // namespace

void SetOnlineClientSettings(const OnlineClientSettings& settings) { gClientSettings = settings; }
const OnlineClientSettings& GetOnlineClientSettings() { return gClientSettings; }

const char* OnlineRegionName()
{
    // The build region of this program is American.
    return "America";
}

const char* OnlineLocaleForLanguage(int32_t language, bool tablesLoaded)
{
    static const char* const kLocales[20] = {
        "en_US", "fr_FR", "de", "it", "es", "es", "nl", "sv", "da", "hu",
        "cs",    "ko",    "zh_TW", "zh_CN", "ja", "ru", "th", "pl", "fi", "no",
    };
    if (!tablesLoaded || language < 0 || language > 19)
        return "en_US";
    return kLocales[language];
}

bool OnlineClientSetup()
{
    Vorn::TitleParameters* tp =
        Vorn::TitleParameters::Create(OnlineRegionName(), kOnlineClientVersion, kOnlineGameId, kOnlineServicePort, 1);
    if (tp == nullptr)
        return false;
    Vorn::ServiceRegistrar& registrar = tp->GetServiceRegistrar();
    registrar.RegisterGameManager();
    registrar.RegisterAssociationManager();
    registrar.RegisterPresenceManager();
    registrar.RegisterAchievementManager();
    registrar.RegisterBlobService();
    registrar.RegisterFeedbackService();
    registrar.RegisterRankingService();
    registrar.RegisterHttpFileService();
    registrar.RegisterTelemetryManager();
    registrar.RegisterExtensibleMessageService();
    Vorn::GameManagerParameters& gm = tp->GetGameManagerParameters();
    gm.SetNetworkQueueLengths(64, 64);
    // The game manager's first further value (a 32-bit integer it keeps for the game).
    gm.SetExtraValues(1042, gm.GetExtraB(), gm.GetExtraC());
    gm.SetAttribLimits(Vorn::GameManagerParameters::kGameBase, {15, 32, 64});
    gm.SetAttribLimits(Vorn::GameManagerParameters::kPlayer, {2, 32, 64});
    gm.SetGameListenPort(gClientSettings.gameListenPort);
    gm.SetGameNetworkTimeoutMS(gClientSettings.gameNetworkTimeoutMs);
    if (gClientSettings.lanBroadcastPort != 0)
        gm.SetLanBroadcastPort(gClientSettings.lanBroadcastPort);
    Vorn::ServerInfo& server = tp->GetServerInfo();
    if (gClientSettings.accountHost[0] != 0)
        server.SetVornHostOverride(gClientSettings.accountHost, gClientSettings.accountPort);
    if (gClientSettings.lobbyHost[0] != 0)
        server.SetCorvelHostOverride(gClientSettings.lobbyHost, gClientSettings.lobbyPort);
    server.SetSecureStreamDisabled(gClientSettings.secureStreamDisabled);
    return true;
}

void BuildOnlineConnectRequest(int32_t kind, const char* loginText, const char* shortText, Vorn::LoginInfo* out)
{
    *out = Vorn::LoginInfo();
    out->loginType = kind;
    out->option = 0;
    OvcCopy(out->token, sizeof(out->token), loginText);
    OvcCopy(out->personaName, sizeof(out->personaName), shortText);
    // Not an administrator of this machine: an ordinary user.
    out->skipPingSites = ::geteuid() != 0 ? 1 : 0;
    out->skipFirewallDetection = 0;
    if (gClientSettings.skipNetworkProbes) {
        out->skipPingSites = 1;
        out->skipFirewallDetection = 1;
    }
    OvcCopy(out->locale, sizeof(out->locale), OnlineLocaleForLanguage(0, false));
}

IOnlineConnectionClient& GetVornConnectionClient() { return gConnectionClient; }

bool StartOnlineConnection()
{
    if (ConnectionSys::Get() != nullptr || gClientStarted)
        return false;
    // The client's runtime: its allocator and its debug output (to the settings' sink).
    gMadeAllocator = Vorn::Allocator::Get() == nullptr;
    if (gMadeAllocator)
        Vorn::Allocator::Init(nullptr, nullptr);
    gMadeDebug = Vorn::Debug::Instance() == nullptr;
    if (gMadeDebug)
        Vorn::Debug::Init();
    if (Vorn::Debug::Instance() != nullptr)
        Vorn::Debug::Instance()->SetOutput(nullptr, &OvcDebugSink);
    if (!OnlineClientSetup() || Vorn::Init(Vorn::TitleParameters::Instance()) != 0 ||
        !ConnectionSys::Create(&gConnectionClient)) {
        Vorn::Shutdown();
        Vorn::TitleParameters::Destroy();
        OvcReleaseRuntime();
        return false;
    }
    gClientStarted = true;
    Vorn::GetConnMgr()->AddListener(ConnectionSys::Get());
    ConnectionSys::Get()->SetCallbacks(&OnlineServices::OnLoggedIn, &OnlineClientDisconnected);
    return true;
}

void StopOnlineConnection()
{
    if (!gClientStarted)
        return;
    OnlineClientDisconnected();
    FailPendingStatSends();
    ShutdownOnlineClient();
}

void ShutdownOnlineClient()
{
    if (!gClientStarted)
        return;
    // Nothing of the online layer hears the client's teardown.
    gGameManagerBridge.Unregister();
    gGameBrowser.Unregister();
    gMatchmakingClient.Unregister();
    OnlineAchievementClientStopped();
    OnlineNews::ClientStopped();
    OnlineServices::ClientStopping();
    if (Vorn::ConnMgr* cm = Vorn::GetConnMgr())
        cm->RemoveListener(ConnectionSys::Get());
    ConnectionSys::Destroy();
    if (gOnLan) {
        // What the LAN start made in place of a connection goes as a logout's would.
        OnlineClientDisconnected();
        if (gLanReachCount > 0)
            NetSocketControl(nullptr, NetSel("sdcb"), 0, nullptr, nullptr);
        if (Vorn::TitleParameters* tp = Vorn::TitleParameters::Instance())
            tp->GetServiceRegistrar().DestroyAll(Vorn::ServiceRegistrar::kConnectTime);
        gOnLan = false;
        gLanReachCount = 0;
    }
    Vorn::Shutdown(); // stops the network with the client
    Vorn::TitleParameters::Destroy();
    OvcReleaseRuntime();
    gClientStarted = false;
    OvcSetNetworkStatus(0);
}

bool StartOnlineLan(const char* name, uint32_t address, const uint32_t* reach, int reachCount)
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Instance();
    if (!gClientStarted || gOnLan || hub == nullptr || tp == nullptr)
        return false;
    tp->GetServiceRegistrar().CreateAll(Vorn::ServiceRegistrar::kConnectTime);
    gOnLan = true;
    if (!hub->StartLanLobby(name, address))
        return false;
    gLanReachCount = 0;
    for (int i = 0; i < reachCount && i < kOvcMaxReach && reach != nullptr; ++i)
        gLanReach[gLanReachCount++] = reach[i];
    if (gLanReachCount > 0) {
        Vorn::GameManager* gm = GetVornGameManager();
        Vorn::GmLinkHost* links = gm != nullptr ? gm->LinkHost() : nullptr;
        NetSocketControl(nullptr, NetSel("sdcb"), 0, reinterpret_cast<void*>(&OvcLanSendHook),
                         links != nullptr ? links->Tunnel() : nullptr);
    }
    OnlineClientLoggedIn();
    return true;
}

bool OnlineOnLan() { return gOnLan; }

Vorn::GameManager* GetVornGameManager()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::GameManager*>(hub->GetManager(Vorn::ServiceHubImpl::kGameManager))
                          : nullptr;
}

namespace {
Vorn::UserManager* OvcUsers()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager))
                          : nullptr;
}
} // namespace

const char* OnlineIdentityUserName()
{
    Vorn::UserManager* users = OvcUsers();
    if (users == nullptr || users->GetLocalUserId() == 0)
        return nullptr;
    const Vorn::User* user = users->GetLocalUser();
    return user != nullptr ? user->GetName() : users->GetLocalName();
}

int64_t OnlineIdentityUserId()
{
    Vorn::UserManager* users = OvcUsers();
    return users != nullptr ? users->GetLocalUserId() : 0;
}

bool OnlineHasServiceHub() { return Vorn::GetServiceHub() != nullptr; }
bool OnlineHasAccountService()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr && hub->GetAccountService() != nullptr;
}

IOnlinePeerGame* GetVornPeerGame() { return gPeerGame.Game() != nullptr ? &gPeerGame : nullptr; }
IOnlineGameBrowser& GetVornGameBrowser() { return gGameBrowser; }
IOnlineMatchmakingClient& GetVornMatchmakingClient() { return gMatchmakingClient; }

// ---- the monitor ----

bool OnlineMonitor::Create()
{
    if (gOnlineMonitor != nullptr)
        return false;
    gOnlineMonitor = new OnlineMonitor();
    gGameManagerBridge.Register();
    return true;
}

void OnlineMonitor::Destroy()
{
    if (gOnlineMonitor == nullptr)
        return;
    gGameManagerBridge.Unregister();
    delete gOnlineMonitor;
    gOnlineMonitor = nullptr;
}

OnlineMonitor* OnlineMonitor::Get() { return gOnlineMonitor; }

void OnlineMonitor::OnGameEnded(int32_t reason)
{
    mLastReason = reason;
    if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
        matchmaking->Reset();
    if (gOnlineConnectionListener != nullptr)
        gOnlineConnectionListener->OnConnectionInterrupted();
}

void SetOnlineConnectionListener(IOnlineConnectionListener* listener) { gOnlineConnectionListener = listener; }
void ClearOnlineConnectionListener(IOnlineConnectionListener* listener)
{
    if (gOnlineConnectionListener == listener)
        gOnlineConnectionListener = nullptr;
}

// ---- logged in, disconnected ----

void OnlineClientLoggedIn()
{
    OnlineMonitor::Create();
    OnlineActiveGameManager::Create();
    if (OnlineGameRoom::Get() == nullptr)
        OnlineGameRoom::Create();
    // The room speaks for the logged-in persona (its chat lines, its leader checks).
    if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
        const char* name = OnlineIdentityUserName();
        std::snprintf(room->localPlayerName, sizeof room->localPlayerName, "%s", name != nullptr ? name : "");
    }
    OnlineGameFinder::Create(&gGameBrowser);
    OnlineMatchmakingManager::Create(&gMatchmakingClient);
}

void OnlineClientDisconnected()
{
    ClearAllOnlineMessages();
    ClearVornGameData();
    OnlineMonitor::Destroy();
    OnlineGameRoom::Destroy();
    OnlineMatchmakingManager::Destroy();
    gMatchmakingClient.Unregister();
    gGameBrowser.Unregister();
    OnlineGameFinder::Destroy();
    OnlineActiveGameManager::Destroy();
    gPeerGame.Attach(nullptr);
    GetOnlineHostRelay().Attach(nullptr);
}

void OnlineWindowDeactivated()
{
    if (!OnlineActiveGameManager::HasActiveGame() || GetVornPeerGame() == nullptr)
        return;
    Vorn::GameManager* gm = GetVornGameManager();
    if (gm == nullptr || gm->GetCurrentGame() == nullptr)
        return;
    gPeerGame.Leave();
    if (OnlineMonitor* monitor = OnlineMonitor::Get())
        monitor->OnGameEnded(-1);
}

// ---- network availability ----

IConsoleConnectionNotifier::IConsoleConnectionNotifier()
{
    for (IConsoleConnectionNotifier*& slot : gNotifiers)
        if (slot == nullptr) {
            slot = this;
            return;
        }
}

IConsoleConnectionNotifier::~IConsoleConnectionNotifier()
{
    for (IConsoleConnectionNotifier*& slot : gNotifiers)
        if (slot == this)
            slot = nullptr;
}

void PollNetworkAvailability()
{
    // The network belongs to the client: nothing is started while the client is not.
    if (gNetworkStatus == 2 || !gClientStarted)
        return;
    const int answer = NetworkStartup(nullptr);
    OvcSetNetworkStatus(answer == 0 || answer == -1 ? 2 : 0);
}

int32_t NetworkAvailabilityStatus() { return gNetworkStatus; }

// ---- the inbox ----

void DeliverVornGameData()
{
    static OnlineGameInbox::Datagram taken;
    while (gInbox.Take(&taken)) {
        OnlineActiveGameManager* manager = OnlineActiveGameManager::Get();
        const int32_t index = gPeerGame.IndexOf(taken.sender);
        // Data from someone who is not a player of the active game is dropped; a hosted game's
        // relay takes its players' data first.
        if (manager == nullptr || index < 0)
            continue;
        if (GetOnlineHostRelay().Attached() && OnlineActiveGameManager::HasActiveGame())
            GetOnlineHostRelay().FromPlayer(taken.sender, taken.bytes, int32_t(taken.length));
        else
            manager->OnGameData(index, taken.bytes, int32_t(taken.length));
    }
}

void ClearVornGameData() { gInbox.Clear(); }

uint32_t VornGameDataDropped() { return gInbox.Dropped(); }
