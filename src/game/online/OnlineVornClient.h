#pragma once
// The online layer over the online-service client: the client's set-up for this game (title,
// version, service port, the services it registers, the game manager's limits), its start and
// stop with ConnectionSys as the connection manager's listener, the connect request, and the
// objects that carry the client's game manager and game browser to the online layer: the peer
// game of the active online game (sends go over the game links), the online monitor that hears
// the game manager (games joined, hosted, left and ended, players and game data), and the game
// browser the game finder lists through. A login completes once the account's restrictions are
// read from the service (CheatingCounterMeasures).
#include <cstdint>

class IOnlineConnectionClient;
class IOnlineGameBrowser;
class IOnlineMatchmakingClient;
class IOnlinePeerGame;

namespace Vorn {
struct LoginInfo;
class GameManager;
class GameManagerHostedGame;
} // namespace Vorn

constexpr const char* kOnlineGameId = "skdrk3-pc";
constexpr const char* kOnlineClientVersion = "1.0";
constexpr int32_t kOnlineServicePort = 18940;

// Where the client connects. Empty hosts keep the service's own; the game port, time-out and
// host overrides are settings (a test points them at its loopback servers).
struct OnlineClientSettings {
    char accountHost[64] = {};
    int32_t accountPort = 0;
    char lobbyHost[64] = {};
    int32_t lobbyPort = 0;
    bool secureStreamDisabled = false;
    uint16_t gameListenPort = 10000;
    int32_t gameNetworkTimeoutMs = 10000;
    // Skips the ping-site measurement and the firewall detection of the login (a loopback
    // service has neither).
    bool skipNetworkProbes = false;
    // The LAN lobby's broadcast port (0: the client's own default).
    uint16_t lanBroadcastPort = 0;
    // Text the client's debug output goes to (null: discarded).
    void (*debugOutput)(const char* text) = nullptr;
};
void SetOnlineClientSettings(const OnlineClientSettings& settings);
const OnlineClientSettings& GetOnlineClientSettings();

// "America" when the build region counts as American, else "Europe".
const char* OnlineRegionName();
// The locale of a front-end language index ("en_US" when the language tables are not loaded or
// for an index above 19).
const char* OnlineLocaleForLanguage(int32_t language, bool tablesLoaded);

// Creates the title parameters of this game: the region, "1.0", "skdrk3-pc", port 18940 and
// environment 1, the ten services in their order, the game manager's queue lengths (64 and 64) and
// attribute limits (15 game attributes and 2 player attributes, keys up to 32 and values up to 64
// characters), then the settings' overrides. False when the parameters cannot be made.
bool OnlineClientSetup();

// The started client on the LAN lobby instead of the online service: the services a connection
// would make are made without one, the LAN lobby starts on `address` (host order; 0: any) for the
// local user `name`, and the online layer's per-login objects are made (the monitor, the active
// game manager, the room, the game finder, matchmaking). A broadcast of the client's sockets goes
// to each of the `reachCount` addresses of `reach` (at the same port) when there are any (several
// programs on one machine, each on its own loopback address), else to the network's broadcast.
// False when the client is not started or the LAN lobby does not start (its port is taken).
bool StartOnlineLan(const char* name, uint32_t address, const uint32_t* reach, int reachCount);
// The client runs on the LAN lobby.
bool OnlineOnLan();

// The connect request: login kind, login text (1024 characters) and short text (32), the
// not-administrator flag, a zero byte and the locale.
void BuildOnlineConnectRequest(int32_t kind, const char* loginText, const char* shortText, Vorn::LoginInfo* out);

// The client set up and started (Vorn::Init) with ConnectionSys built over it and listening to the
// connection manager (state 1); the logged-in and disconnected callbacks are installed. False,
// with nothing left running, when the client does not start or ConnectionSys exists already.
bool StartOnlineConnection();
// ConnectionSys and everything made at login removed, the client shut down.
void StopOnlineConnection();
// Only the client and ConnectionSys shut down (the network stopped), the online layer's own
// objects left as they are: the program's end, when those objects may be gone already.
void ShutdownOnlineClient();
// The connection client ConnectionSys drives (the online-service client's connection manager).
IOnlineConnectionClient& GetVornConnectionClient();

// The online monitor: hears the client's game manager for the online layer. Made at login (the
// logged-in callback); null before.
class OnlineMonitor {
public:
    static bool Create();
    static void Destroy();
    static OnlineMonitor* Get();
    // A game ended for the reason (-1: terminated here, by a race time-out or the window losing
    // activation): the matchmaking state machine goes back to idle and the online-connection
    // listener hears of the interruption.
    void OnGameEnded(int32_t reason);
    int32_t LastGameEndReason() const { return mLastReason; }
    uint8_t frontEndByte = 0;

private:
    OnlineMonitor() = default;
    int32_t mLastReason = 0;
};

// What the online front end is told when an online game is interrupted.
class IOnlineConnectionListener {
public:
    virtual ~IOnlineConnectionListener() = default;
    virtual void OnConnectionInterrupted() = 0;
};
void SetOnlineConnectionListener(IOnlineConnectionListener* listener);
void ClearOnlineConnectionListener(IOnlineConnectionListener* listener);

// The logged-in user of the client's service hub: its name (null without a hub or a user) and id
// (0 then).
const char* OnlineIdentityUserName();
int64_t OnlineIdentityUserId();
bool OnlineHasServiceHub();
bool OnlineHasAccountService();

// The client's game manager (null while not connected).
Vorn::GameManager* GetVornGameManager();
// The peer game over the game manager's current game (null while there is none).
IOnlinePeerGame* GetVornPeerGame();
// The game browser the game finder lists through.
IOnlineGameBrowser& GetVornGameBrowser();
// The game browser's PlayNow matchmaking the matchmaking state machine searches with (built over
// it at login).
IOnlineMatchmakingClient& GetVornMatchmakingClient();

// Game data the peers sent (held since it arrived on the network's thread) to the active game, on
// the game thread at the start of its update; the inbox emptied; datagrams lost to a full inbox.
void DeliverVornGameData();
void ClearVornGameData();
uint32_t VornGameDataDropped();

// The logged-in step and the disconnected callback ConnectionSys runs.
void OnlineClientLoggedIn();
void OnlineClientDisconnected();

// The window lost activation: a current game with a peer game is left and the monitor hears a
// game end with reason -1.
void OnlineWindowDeactivated();

// Objects told when the network becomes available or goes away (the in-game advertising, say):
// each is listed while it exists (at most 20).
class IConsoleConnectionNotifier {
public:
    IConsoleConnectionNotifier();
    virtual ~IConsoleConnectionNotifier();
    IConsoleConnectionNotifier(const IConsoleConnectionNotifier&) = delete;
    IConsoleConnectionNotifier& operator=(const IConsoleConnectionNotifier&) = delete;
    // 2: the network runs; 0: it does not.
    virtual void OnConnectionStatus(int32_t status) = 0;
};
// Once per online update while the client is started: until the network runs (status 2) the
// network library is asked to start (answering 0, started, or -1, running already, gives 2, else 0);
// a changed status goes to every notifier.
void PollNetworkAvailability();
int32_t NetworkAvailabilityStatus();
