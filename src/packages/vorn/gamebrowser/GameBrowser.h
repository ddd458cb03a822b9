#pragma once
// The game browser, also the lobby manager: it logs the client into the lobby (CONN, then USER),
// starts ping-site measurement and firewall detection, declares itself ready when all three are
// done, and lets the game browse: lobby lists, the games of a lobby, one game's full record with
// its details and players, player counts, pings of listed hosts and sorting. Results reach the
// game through GameBrowserListener; every error there is mapped with the browser's mapping while
// the raw code stays in GetLastError.
//
// Game entries are shared: a lobby's game list, the games handed out by detail requests and the
// matchmaking results each hold one reference; the entry goes when the last is dropped. Counts the
// server sends (NUM-LOBBIES, NUM-GAMES, AP) are capped before anything is sized by them.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/connmgr/ConnMgr.h"

namespace Vorn {

class AttributeCollection;
class AttributeMap;
class FieldPacket;
class GameBrowser;
class GameBrowserListener;
class GameBrowserPinger;
class PlayNowOptions;
class PingSite;
class PeerAddress;
class ServiceHubImpl;
class TransactorImpl;
class UpnpFirewallDetector;
struct LobbyGameInfo;
struct LobbyInfo;
struct LobbyPlayerInfo;

struct BrowserSortKey {
    int32_t kind = 0;
    uint8_t ascending = 0;
    const char* attribute = nullptr;
};

// What a game-detail request asked with (the one it filled).
struct GameDetailRequest {
    char user[128] = {};
    int64_t uid = 0;
    int64_t key = 0;
};

class GamePlayer {
public:
    GamePlayer(GameBrowser* owner, const LobbyPlayerInfo& info);
    ~GamePlayer();
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;
    const char* GetName() const { return m_name; }
    int32_t GetPlayerId() const { return m_pid; }
    int64_t GetUserId() const { return m_uid; }
    const char* GetAttribute(const char* name) const;
    const AttributeCollection* GetAttributes() const;
    void ReportAbuse(int32_t category, const char* text);

private:
    GameBrowser* m_owner;
    int32_t m_lid, m_gid, m_pid;
    int64_t m_uid;
    char m_name[128] = {};
    AttributeMap* m_attributes = nullptr;
};

class GameEntry {
public:
    static constexpr int32_t kPingUnknown = -1, kPingPending = -2, kPingNoAnswer = -3;

    GameEntry(GameBrowser* owner, int32_t lid, int32_t gid);
    ~GameEntry();
    GameEntry(const GameEntry&) = delete;
    GameEntry& operator=(const GameEntry&) = delete;

    void Refresh();
    const char* GetName() const { return m_name; }
    int32_t GetLobbyId() const { return m_lid; }
    int32_t GetGameId() const { return m_gid; }
    const char* GetUgid() const { return m_ugid; }
    const char* GetHostName() const { return m_hostName; }
    const char* GetBVersion() const { return m_bVersion; }
    const char* GetVersion() const { return m_version; }
    int32_t GetMaxCount(int32_t type) const { return type == 0 ? m_maxPlayers : type == 1 ? m_maxObservers : 0; }
    int32_t GetCount(int32_t type) const { return type == 0 ? m_activePlayers : type == 1 ? m_numObservers : 0; }
    int32_t GetJoiningPlayers() const { return m_joiningPlayers; }
    int32_t GetQueuedPlayers() const { return m_queuedPlayers; }
    bool HasPassword() const { return m_hasPassword; }
    bool IsFavorite() const { return m_favorite; }
    int32_t GetNumFavorites() const { return m_numFavorites; }
    int64_t GetHostUid() const { return m_hostUid; }
    int32_t GetPing() const { return m_ping; }
    void SetPing(int32_t ping) { m_ping = ping; }
    void RequestPing();
    int32_t GetJoinMode() const { return m_joinMode; }
    bool IsTypeP() const { return m_typeP; }
    bool IsServerHosted() const { return m_serverHosted; }
    const char* GetAttribute(const char* name) const;
    const AttributeCollection* GetAttributes() const;
    void RefreshDetails();
    bool HasDetails() const { return m_detailsReady; }
    void ReleaseDetails();
    const char* GetDetailAttribute(const char* name) const;
    const AttributeCollection* GetDetailAttributes() const;
    int GetPlayerCount() const { return m_playersReceived; }
    GamePlayer* GetPlayer(int index) const;
    GamePlayer* FindPlayer(int32_t pid) const;
    void SortPlayersByKeys(int keyCount, const BrowserSortKey* keys);
    void SortPlayers(int (*comparator)(const GamePlayer*, const GamePlayer*));
    void ReportAbuse(int32_t category, const char* text);
    float GetFit() const { return m_fit; }
    void SetFit(float fit) { m_fit = fit; }
    const PeerAddress* GetHostAddress() const { return m_hostAddress; }

    // The browser's bookkeeping.
    void Fill(const LobbyGameInfo& info);
    void StartDetails(int players, uint32_t tid);
    void SetDetails(const FieldPacket& packet, const char* ugid);
    // True when this push completed the players array.
    bool AddPlayer(const LobbyPlayerInfo& info, uint32_t tid);
    uint32_t DetailsTid() const { return m_detailsTid; }
    int PlayersExpected() const { return int(m_players.size()); }
    int References() const { return m_references; }
    void AddReference() { ++m_references; }
    int DropReference() { return m_references > 0 ? --m_references : 0; }

private:
    void FreePlayers();

    GameBrowser* m_owner;
    int32_t m_lid, m_gid;
    bool m_typeP = false, m_serverHosted = false;
    uint8_t m_references = 0;
    char m_name[128] = {};
    char m_hostName[128] = {};
    char m_version[64] = {};
    char m_bVersion[64] = {};
    PeerAddress* m_hostAddress = nullptr;
    AttributeMap* m_baseAttributes = nullptr;
    int32_t m_maxPlayers = 0, m_maxObservers = 0, m_activePlayers = 0, m_numObservers = 0;
    int32_t m_joiningPlayers = 0, m_queuedPlayers = 0;
    bool m_hasPassword = false, m_favorite = false;
    int32_t m_numFavorites = 0;
    int64_t m_hostUid = 0;
    int32_t m_joinMode = 0;
    int32_t m_ping = kPingUnknown;
    float m_fit = 0.0f;
    bool m_detailsReady = false;
    AttributeMap* m_detailAttributes = nullptr;
    char m_ugid[64] = {};
    std::vector<GamePlayer*, StlAllocator<GamePlayer*>> m_players;
    int m_playersReceived = 0;
    uint32_t m_detailsTid = 0;
};

class GameLobby {
public:
    GameLobby(GameBrowser* owner, const LobbyInfo& info);
    ~GameLobby();
    GameLobby(const GameLobby&) = delete;
    GameLobby& operator=(const GameLobby&) = delete;

    const char* GetName() const { return m_name; }
    bool IsOnlineLobby() const { return m_lid != -2; }
    int32_t GetLobbyId() const { return m_lid; }
    int32_t GetPassing() const { return m_passing; }
    int32_t GetFavoriteGames() const { return m_favoriteGames; }
    int32_t GetFavoritePlayers() const { return m_favoritePlayers; }
    int32_t GetMaxGames() const { return m_maxGames; }
    int32_t GetNumGames() const { return m_numGames; }
    void RequestPlayerCount();
    int32_t GetPlayerCount() const { return m_playerCount; }
    void SetPlayerCount(int32_t n) { m_playerCount = n; }
    void ClearGames();
    void RequestGames(bool favOnly, bool notFull, bool notPrivate, bool notClosed, int32_t minSize,
                      const AttributeCollection* attrFilter, const char* favPlayer, const char* favGame,
                      const int64_t* favPlayerUids, int favPlayerUidCount, const char* const* favGameUids,
                      int favGameUidCount, int32_t count, int32_t startGid);
    const char* GetLocale() const { return m_locale; }

    // The game list.
    int GetCount() const { return int(m_games.size()); }
    GameEntry* GetGame(int index) const;
    GameEntry* FindGame(int32_t gid) const;
    void SortGamesByKeys(int keyCount, const BrowserSortKey* keys);
    void SortGames(int (*comparator)(const GameEntry*, const GameEntry*));

    // The browser's bookkeeping.
    void Expect(int32_t count, uint32_t tid);
    int32_t Expected() const { return m_expected; }
    // False when a game with the same gid is listed already.
    bool Append(GameEntry* game);

private:
    GameBrowser* m_owner;
    int32_t m_lid;
    char m_name[128] = {};
    char m_locale[8] = {};
    int32_t m_passing, m_favoriteGames, m_favoritePlayers, m_maxGames, m_numGames;
    int32_t m_playerCount = 0;
    std::vector<GameEntry*, StlAllocator<GameEntry*>> m_games;
    int32_t m_expected = 0;
    uint32_t m_listTid = 0;
};

class GameBrowser final : public ConnMgrComponent {
public:
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr int32_t kErrorPingSites = -230;
    static constexpr int32_t kErrorLocalStart = -211;
    enum Status : int32_t { kIdle = 1, kConnecting = 2, kReady = 3, kFailed = 5 };

    explicit GameBrowser(ServiceHubImpl* hub);
    ~GameBrowser() override;
    GameBrowser(const GameBrowser&) = delete;
    GameBrowser& operator=(const GameBrowser&) = delete;

    // PlayNow matchmaking, one search at a time (a start while one runs is ignored). The options
    // are read only during the call. The outcome reaches the listeners: started (Start answered),
    // ended (no match 1, no server 2, server error 3, or the cancel reason), progress, join, the
    // server list (the games are the results), create, debug traces. A cancel before the Start
    // reply is sent once the reply has come.
    void StartPlayNow(const PlayNowOptions& options);
    void CancelPlayNow() { CancelPlayNow(0); }
    void CancelPlayNow(int32_t reason);
    bool IsPlayNowActive() const { return m_pnActive; }
    int64_t GetPlayNowSessionId() const { return m_pnSessionId; }
    // The games a join or list outcome found, each with its fit.
    int GetPlayNowResultCount() const { return int(m_pnResults.size()); }
    GameEntry* GetPlayNowResult(int index) const
    {
        return index >= 0 && index < int(m_pnResults.size()) ? m_pnResults[size_t(index)] : nullptr;
    }
    void ClearPlayNowResults();

    // The game's interface.
    void AddListener(GameBrowserListener* listener);
    void RemoveListener(GameBrowserListener* listener);
    int32_t GetLastError() const { return m_lastError; }
    void ClearLobbies();
    void RequestTotalPlayerCount();
    int32_t GetTotalPlayerCount() const { return m_totalPlayerCount; }
    void RequestLobbies(bool favOnly, bool notFull, bool notPrivate, bool notClosed, int32_t minSize,
                        const AttributeCollection* attrFilter, const char* favPlayer, const char* favGame,
                        const int64_t* favPlayerUids, int favPlayerUidCount, const char* const* favGameUids,
                        int favGameUidCount);
    int GetLobbyCount() const { return m_receivedLobbies; }
    GameLobby* GetLobby(int index) const;
    GameLobby* FindLobby(int32_t lid) const;
    void RequestGameDetailsAny(int64_t key);
    void RequestGameDetailsByUid(int64_t uid);
    void RequestGameDetailsByUser(const char* user);
    void RequestGameDetails(int32_t lid, int32_t gid);
    void ReleaseGames();
    GameEntry* FindGame(int32_t lid, int32_t gid) const;
    void RepingSites();
    int GetPingSiteCount() const;
    const PingSite* GetPingSite(int index) const;
    int32_t GetFirewallType() const;

    // Connection-manager component.
    void OnInit() override {}
    void OnContextChanged(void*) override {}
    void OnOnline() override;
    void OnLocalStart() override;
    void OnDisconnected() override;
    void OnShutdown() override {}
    void Update(uint32_t tick) override;
    int32_t GetOnlineStatus() override { return m_onlineStatus; }
    int32_t GetLocalStatus() override { return m_localStatus; }
    int32_t GetOnlineError() override { return m_onlineError; }
    int32_t GetLocalError() override { return m_localError; }

    // Used by other parts of the library.
    using DetailCompletion = void (*)(void* user, GameEntry* game, const GameDetailRequest& request, int32_t raw);
    void RequestDetails(FieldPacket& request, const GameDetailRequest& record, DetailCompletion completion,
                        void* user);
    // The detail requests made for `user` complete without reaching it (it is going away).
    void ForgetDetailUser(const void* user);
    ListenerList& Listeners() { return m_listeners; }
    ListenerList& Observers() { return m_observers; }
    int WritePingProperty(FieldPacket& packet, const char* prefix) const;
    TransactorImpl* Transactor() const;
    ServiceHubImpl* Hub() const { return m_hub; }
    GameBrowserPinger* Pinger() const { return m_pinger; }
    UpnpFirewallDetector* Detector() const { return m_detector; }
    bool LoginDone() const { return m_loginDone; }
    bool PingsDone() const { return m_pingsDone; }
    // Drops one reference of the game; the last one deletes it.
    void Release(GameEntry* game);
    int GameCount() const { return int(m_allGames.size()); }
    // Maps a raw lobby error for the listeners and keeps it as the last error.
    int32_t MapError(int32_t raw);
    void SendOneway(FieldPacket& packet);

private:
    struct PendingDetail {
        uint32_t tid;
        DetailCompletion completion;
        void* user;
        GameDetailRequest record;
    };
    void Send(FieldPacket& request, void (*reply)(FieldPacket*, void*, int));
    GameEntry* FindOrCreate(const LobbyGameInfo& info);
    bool TakePending(uint32_t tid, PendingDetail* out);
    void StopPingerAndDetector();

    static void OnPlayNowStartReply(FieldPacket* reply, void* self, int);
    static void OnPlayNowCancelReply(FieldPacket* reply, void* self, int);
    static void OnPlayNowGameReply(FieldPacket* reply, void* self, int);
    void OnPlayNowStatus(FieldPacket* packet, void*, int);
    void OnPlayNowUpdate(FieldPacket* packet, void*, int);
    void PlayNowCancelDone(int32_t raw, int32_t reason);
    void ResetPlayNow();
    void EndPlayNow(int32_t error, int32_t result);
    void RequestPlayNowGame();
    void FinishPlayNowGames();
    void CreateFromPlayNow(const FieldPacket& status);
    void FreeKeptStatus();
    static void OnConnReply(FieldPacket* reply, void* self, int);
    static void OnUserReply(FieldPacket* reply, void* self, int);
    static void OnLobbyListReply(FieldPacket* reply, void* self, int);
    static void OnGameListReply(FieldPacket* reply, void* self, int);
    static void OnPlayerCountReply(FieldPacket* reply, void* self, int);
    static void OnDetailReply(FieldPacket* reply, void* self, int);
    static void OnLdat(FieldPacket* push, void* self, int);
    static void OnGdat(FieldPacket* push, void* self, int);
    static void OnGdet(FieldPacket* push, void* self, int);
    static void OnPdat(FieldPacket* push, void* self, int);
    static void OnPing(FieldPacket* push, void* self, int);
    static void OnDisc(FieldPacket* push, void* self, int);
    static void OnPingsDone(void* self, bool ok);
    static void OnGamePing(void* self, int32_t lid, int32_t gid, int32_t value);
    static void BrowserCompletion(void* self, GameEntry* game, const GameDetailRequest& request, int32_t raw);
    static void RefreshCompletion(void* self, GameEntry* game, const GameDetailRequest& request, int32_t raw);
    static void RefreshDetailsCompletion(void* self, GameEntry* game, const GameDetailRequest& request, int32_t raw);

    friend class GameEntry;
    friend class GameLobby;
    ServiceHubImpl* m_hub;
    ListenerList m_listeners;
    ListenerList m_observers;
    // The PlayNow search.
    bool m_pnActive = false;
    int64_t m_pnSessionId = -1;
    int32_t m_pnPendingCancel = 5; // 5: none
    int32_t m_pnCancelReason = 0;  // of the cancel in flight
    int64_t m_pnPendingTid = -1;   // a lobby game request in flight
    std::vector<GameEntry*, StlAllocator<GameEntry*>> m_pnResults;
    int32_t m_pnExpected = 0;
    int32_t m_pnNextIndex = 0;
    FieldPacket* m_pnKeptStatus = nullptr;
    char* m_pnKeptBody = nullptr;
    float m_pnLastFit = 0.0f;
    int32_t m_lastError = 0;
    int32_t m_onlineStatus = kIdle;
    int32_t m_onlineError = 0;
    int32_t m_localStatus = 0;
    int32_t m_localError = 0;
    bool m_loginDone = false;
    bool m_pingsDone = false;
    GameBrowserPinger* m_pinger = nullptr;
    UpnpFirewallDetector* m_detector = nullptr;
    std::vector<GameLobby*, StlAllocator<GameLobby*>> m_lobbies;
    int m_expectedLobbies = 0;
    int m_receivedLobbies = 0;
    uint32_t m_lobbyListTid = 0;
    int32_t m_totalPlayerCount = 0;
    std::vector<GameEntry*, StlAllocator<GameEntry*>> m_allGames;
    std::vector<GameEntry*, StlAllocator<GameEntry*>> m_handedOut;
    std::vector<PendingDetail, StlAllocator<PendingDetail>> m_pendingDetails;
};

} // namespace Vorn
