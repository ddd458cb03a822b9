#pragma once
// Matchmaking: five kinds of search (quick, pursuit, all-mode, random, private) run through a small
// state machine: find an existing game with matchmaking options, fall back to creating one when
// none is found, join the game found, wait for the room data, and tell the one matchmaking
// listener the outcome. The options come from the configuration text "ONLINE\PLAYNOWCONFIG.TXT"
// with the search's filter values; the client's game browser runs the search.
#include <cstdint>

namespace Vorn {
class HostedGameSetup;
class PlayNowOptions;
} // namespace Vorn

// The path of the matchmaking configuration text.
constexpr const char* kPlayNowConfigPath = "ONLINE\\PLAYNOWCONFIG.TXT";

// One ping site of the game browser: its name and the measured ping.
struct OnlinePingSiteEntry {
    const char* name = "";
    int32_t ping = 0;
};

// The game browser's matchmaking as the state machine uses it.
class IOnlineMatchmakingClient {
public:
    virtual ~IOnlineMatchmakingClient() = default;
    // Starts a search with the options (read only during the call).
    virtual void StartMatchmaking(const Vorn::PlayNowOptions& options) = 0;
    virtual void CancelMatchmaking() = 0;
    // Joins the game a search found (its lobby and game ids).
    virtual void JoinGame(int32_t lobbyId, int32_t gameId) = 0;
    // Hosts the game a create search made for this player (the browser's setup, read only during
    // the call); its activation is reported as the join result. False when it cannot be hosted.
    virtual bool HostGame(const Vorn::HostedGameSetup& setup)
    {
        (void)setup;
        return false;
    }
    // The ping sites the browser measured.
    virtual int PingSiteCount() { return 0; }
    virtual bool GetPingSite(int index, OnlinePingSiteEntry* out)
    {
        (void)index, (void)out;
        return false;
    }
};

class OnlineMatchmakingManager;

// A matchmaking request: the options parsed from the configuration text (null when the text is
// missing or does not parse) with the session text and the search's filter and preference values.
class OnlineMatchmaking {
public:
    OnlineMatchmaking(const char* configText, const OnlineMatchmakingManager& settings);
    virtual ~OnlineMatchmaking();
    OnlineMatchmaking(const OnlineMatchmaking&) = delete;
    OnlineMatchmaking& operator=(const OnlineMatchmaking&) = delete;

    Vorn::PlayNowOptions* Options() const { return mOptions; }
    const char* Session() const { return mSession; }
    // The string preference "location" (weight 1000) over every ping site's name, its own value the
    // site with the lowest ping (the first listed on a tie); `mode` 1 matches unused servers.
    void AddLocationPreference(IOnlineMatchmakingClient& client, int32_t mode);

protected:
    // The filter found by name gets the one value `value` (as "%i" text).
    void SetFilter(const char* name, int32_t value);

    Vorn::PlayNowOptions* mOptions = nullptr;
    char mSession[64] = {};
};

// A search for an existing game.
class OnlineMatchmakingExistingGame final : public OnlineMatchmaking {
public:
    OnlineMatchmakingExistingGame(const char* configText, const OnlineMatchmakingManager& settings,
                                  IOnlineMatchmakingClient& client, bool locationPreference);
};

// A search that creates a new game for the players it pools.
class OnlineCreateNewCustomMatchGame final : public OnlineMatchmaking {
public:
    OnlineCreateNewCustomMatchGame(const char* configText, const OnlineMatchmakingManager& settings,
                                   IOnlineMatchmakingClient& client, bool locationPreference);
};

// One line on the matchmaking configuration of the disc: its size and what its options hold (or
// why there are none).
void DescribePlayNowConfig(char* out, int size);

class OnlineMatchmakingEventListener {
public:
    virtual ~OnlineMatchmakingEventListener() = default;
    virtual void OnSearchResult(int32_t result) { (void)result; }
    virtual void OnSearchWaiting() {}
    virtual void OnSearchCancelled() {}
    virtual void OnJoining() {}
    virtual void OnJoined(int32_t value, int32_t flag) { (void)value, (void)flag; }
};
bool SetMatchmakingListener(OnlineMatchmakingEventListener* listener);
bool ClearMatchmakingListener(OnlineMatchmakingEventListener* listener);

class OnlineMatchmakingManager {
public:
    enum State : int32_t {
        kIdle = 0,
        kFindExistingGame = 1,
        kFindExistingGameStarted = 2,
        kMatchPlayersAndCreateGame = 3,
        kMatchPlayersAndCreateGameStarted = 4,
        kJoinGame = 5,
        kRoomData = 6,
        kCancelling = 7,
    };
    // Builds the single manager over `client` with the configuration text (null: none).
    static bool Create(IOnlineMatchmakingClient* client, const char* configText);
    // The same with the configuration read from kPlayNowConfigPath (its last byte becomes the
    // terminator; none when the file is missing or empty).
    static bool Create(IOnlineMatchmakingClient* client);
    static void Destroy();
    static OnlineMatchmakingManager* Get();

    // The session text of this build.
    static void FormatSession(char* out, int size);

    // The events of the current state (only the states named in each act).
    void StartQuickMatch(int32_t gameType);
    void StartPursuitMatch(int32_t gameType);
    void StartAllModeMatch(int32_t gameType);
    void StartRandomMatch(int32_t gameType);
    void StartPrivateMatch();
    void Cancel();
    void OnMatchmakingStarted(int32_t error);
    void OnGameFound(int32_t lobbyId, int32_t gameId);
    // A create search made a game for this player to host: while the create search runs (state
    // 4) it is hosted and followed as a found game (state 5); a refused host fails the search as
    // a failed join (result 6). While cancelling it ends the search as a found game does.
    void OnGameCreated(const Vorn::HostedGameSetup& setup);
    void OnJoinResult(int32_t error);
    void OnRoomDataReady(int32_t value);
    void OnMatchmakingFinished(int32_t error, int32_t resultType);
    void Reset() { ChangeState(kIdle); }
    // Event `slot` of the current state (0-4 the start requests, 7 cancel, 13 reset; the
    // continue-search answers 5 and 6 do nothing).
    void CallCurrentState(int32_t slot, bool hasArg, int32_t arg);

    int32_t GetState() const { return mState; }
    bool HasRequest() const { return mRequest != nullptr; }
    // The request of state 1 or 3 (null in the others).
    const OnlineMatchmaking* Request() const { return mRequest; }
    bool HasConfig() const { return mConfig != nullptr; }
    // The game room's private and public bytes as matchmaking sets them.
    bool roomPrivate = false;
    bool roomPublic = true;
    // Settings kept between searches.
    bool gameTypeByte = true;
    bool privateByte = false;
    bool anyRaceType = false;
    int32_t raceType = 2;
    int32_t skill = 1500;
    float playerDisc = 0.0f;
    bool reasonEight = false;

private:
    OnlineMatchmakingManager(IOnlineMatchmakingClient* client, const char* configText);
    ~OnlineMatchmakingManager();
    void ChangeState(int32_t state, bool argument = false);
    void Enter(bool argument);
    void Leave();
    void Start(int32_t gameType);
    void SetRoomBytes(bool privateRoom);
    void BuildRequest(bool create);
    static bool LocationPreferenceWanted();

    IOnlineMatchmakingClient* mClient;
    char* mConfig = nullptr;
    int32_t mState = kIdle;
    bool mCancelAsked = false;
    OnlineMatchmaking* mRequest = nullptr;
    OnlineMatchmaking* mRetired = nullptr; // the request of the last state 1 or 3 left
};
