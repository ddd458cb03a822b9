#pragma once
// Matchmaking: five kinds of search (quick, pursuit, all-mode, random, private) run through a small
// state machine: find an existing game with matchmaking options, fall back to creating one when
// none is found, join the game found, wait for the room data, and tell the one matchmaking
// listener the outcome. The options come from the configuration text "ONLINE\PLAYNOWCONFIG.TXT"
// with the search's filter values; the client's game browser runs the search.
#include <cstdint>

// What a search asks of the game browser: the configuration text the options are parsed from,
// the session text and the filter and preference values set over it.
struct OnlineMatchmakingRequest {
    bool createGame = false;   // a create search (else: find an existing game)
    char session[64] = {};     // "4_3_4_0_prod_server+<fingerprint in hex>"
    int32_t gameType = 0;
    int32_t roomPrivate = 0;
    int32_t matchmakingState = 1;
    int32_t partition = 0;
    bool raceTypeFiltered = true; // false: the "race_type" filter is removed
    int32_t raceType = 2;
    int32_t skill = 1500;
    float playerDisc = 0.0f;
    int32_t mode = 0;
    int32_t maximum = 20;
    bool locationPreference = false; // the location preference is added (data-layer value 5024 is 0)
};

// The game browser's matchmaking as the state machine uses it.
class IOnlineMatchmakingClient {
public:
    virtual ~IOnlineMatchmakingClient() = default;
    // Parses the configuration text into options for the request; false when it cannot be parsed
    // (the request then has no options and nothing is asked of the browser).
    virtual bool ParseOptions(const char* configText, const OnlineMatchmakingRequest& request) = 0;
    virtual void StartMatchmaking(const OnlineMatchmakingRequest& request) = 0;
    virtual void CancelMatchmaking() = 0;
    virtual void JoinGame(void* game, void* player) = 0;
};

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
    void OnGameFound(void* game, void* player);
    void OnJoinResult(int32_t error);
    void OnRoomDataReady(int32_t value);
    void OnMatchmakingFinished(int32_t error, int32_t resultType);
    void Reset() { ChangeState(kIdle); }
    // Event `slot` of the current state (0-4 the start requests, 7 cancel, 13 reset; the
    // continue-search answers 5 and 6 do nothing).
    void CallCurrentState(int32_t slot, bool hasArg, int32_t arg);

    int32_t GetState() const { return mState; }
    bool HasRequest() const { return mHasRequest; }
    const OnlineMatchmakingRequest& Request() const { return mRequest; }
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
    void BuildRequest(bool create);

    IOnlineMatchmakingClient* mClient;
    char* mConfig = nullptr;
    int32_t mState = kIdle;
    bool mCancelAsked = false;
    bool mHasRequest = false;
    OnlineMatchmakingRequest mRequest;
};
