#pragma once
// The online game the player is in: the manager hears the client's game manager (game joined,
// left, ended, players joining and leaving, game data) and owns the ActiveGame, which holds the
// peer game, one record per player, the race state, and the per-frame senders of clock samples
// and latency reports before the transport's pump and drain.
#include "game/core/list/bList.h"

#include <cstdint>

class GILocalHumanOpponent;
class GIOpponent;
class IOnlinePeerGame;

struct OnlineGamePlayer : bTNode<OnlineGamePlayer> {
    int32_t peer = -1;    // the peer game's player id
    int32_t skill = -1;
    bool hubFlag = false;
    bool activity = false;
    int32_t latencyTier = 0;
    float latency = 0.0f; // milliseconds; 0: unknown
    // A latency report came for the player (it may say 0 ms: a link faster than a millisecond).
    bool latencyReported = false;
    char clubTag[5] = {};
    int32_t voiceStatus = -1;
    int32_t racerId = -1;
    bool roomFlag = false;
    // 0 → 2 "Speaking", 1 → 1 "VOIP", 3 → 3 "MUTED", else 0 "NoVOIP".
    static int32_t VoiceState(int32_t status);
    static const char* VoiceStateName(int32_t state);
};

class ActiveGame {
public:
    explicit ActiveGame(IOnlinePeerGame* peerGame);
    virtual ~ActiveGame();
    ActiveGame(const ActiveGame&) = delete;
    ActiveGame& operator=(const ActiveGame&) = delete;

    IOnlinePeerGame* PeerGame() const { return mPeerGame; }
    // The same game reached through another peer game (its host moved): the records stay, the
    // transport sends through the new one. Ignored after Shutdown or for null.
    void SetPeerGame(IOnlinePeerGame* peerGame);
    void Shutdown();
    OnlineGamePlayer* AddPlayer(int32_t peer);
    void RemovePlayer(int32_t peer);
    OnlineGamePlayer* FindPlayerById(int32_t peer) const;
    OnlineGamePlayer* FindPlayerByRacerId(int32_t racerId) const;
    OnlineGamePlayer* FindLocalPlayer() const;
    int32_t PlayerCount() const { return mPlayers.CountElements(); }
    OnlineGamePlayer* PlayerAtPosition(int index) const;

    // Sends a clock sample while the race state is 1 to 7, at most once per 0.1 s of game time
    // (4000 ticks a second; a backwards difference counts as due).
    void SendClockSync(int32_t gameTicks);
    // Reports the relay latency when it moved by more than 10 ms or 2 s have passed, never twice
    // within 0.5 s.
    void SendLatencyInfo(int32_t gameTicks);
    // Whether car states go out now (`now` on the synced clock); moves the schedule on when due.
    bool CarStatesDue(float now);
    // The per-race state goes: round-loaded, round-started and car-chosen bytes, the race statistics (reported to
    // telemetry first while the clock is synced) and the clock samples; after the last round of an
    // event the race state is 2; the online race flow is finished.
    void ResetRaceState();
    // The racer of a player who left: while the online race is racing and the racer is in the
    // event, each local player's racer still in the race (state 3 to 10) is told on the HUD who
    // left; the racer's record in the race status is finished (MNotifyRacerFinished with the
    // record's index and 522 to gameplay); a racer in the event quits it (it stays in the world's
    // racers until the event is cleaned up), any other leaves the world with its car.
    void RemoveRacer(GIOpponent* racer);
    // The local racer's car for the event's car tier (1-4): the current car when it fits the tier
    // (or the tier did not change and the car's is at least the event's), else the stored
    // preference for the tier when the player owns it in that tier, else the data layer's default
    // car for the tier. The choice is told to the HUD and the gameplay, stored as the tier's
    // preference and given to the racer (its car and customisation). Nothing without a local racer.
    void OnEventSettings(int32_t tier, int32_t previousTier);
    // The player chose `car` for the room's car tier (the car choice of the game room): a car the
    // player's car database holds in that tier becomes the racer's, told and stored as above.
    // False (nothing changes) for a car of another tier or without a local racer.
    bool ChooseCar(int32_t tier, int32_t car);

    float carStateInterval = 0.026f;
    uint32_t roomValueA = 9;
    uint32_t roomValueB = 7;
    uint32_t roomFlag = 0;
    int32_t localRacerId = -1;
    bool roundLoaded = false;
    // The room has started the round (OLMSG_StartRound) since the last race's clean-up.
    bool roundStarted = false;
    // The last race was cleaned up and the next race's car states have not started: no car state
    // goes out, the local cars still standing where that race left them.
    bool carStatesStopped = false;
    bool carChosen = false;
    uint32_t raceStats[7] = {};

private:
    void GiveCar(GILocalHumanOpponent* human, int32_t tier, int32_t car, bool tell);
    IOnlinePeerGame* mPeerGame;
    bList mPlayers;
    float mNextCarState = 0.0f;
    bool mClockSent = false;
    int32_t mLastClockTicks = 0;
    bool mLatencySent = false;
    int32_t mLastLatencyTicks = 0;
    float mLastLatency = 0.0f;
};
ActiveGame* GetActiveGame();

// Told of join failures: kind 5 for error 0, 6 for 1, 7 for 2, 3 for 5, 4 for -605, 2 for -603,
// 8 for anything else.
class OnlineActiveGameEventListener {
public:
    virtual ~OnlineActiveGameEventListener() = default;
    virtual void OnJoinFailed(int32_t kind, int32_t error) = 0;
};

class OnlineActiveGameManager {
public:
    static bool Create();
    static void Destroy();
    static OnlineActiveGameManager* Get();
    static bool HasActiveGame();
    static int32_t JoinErrorKind(int32_t error);

    void SetEventListener(OnlineActiveGameEventListener* listener) { mListener = listener; }
    OnlineActiveGameEventListener* EventListener() const { return mListener; }
    void ShutdownGame();
    // Once per frame: the senders, the pump and the drain (with an active game and its peer game).
    void Update();

    // The client's game-manager notifications.
    void OnGameJoined(IOnlinePeerGame* peerGame, int32_t error);
    void OnGameLeft();
    void OnGameEnded(int32_t reason);
    // The game was taken away from under the player (the lobby removed it): left as on
    // OnGameLeft, then the online monitor hears a game end with reason -1.
    void OnGameTerminated();
    // A player joined: with an active game it gets a record and the game room's listener hears
    // its name (the peer game's); before the game exists it waits to be replayed once it does.
    void OnPlayerJoined(int32_t peer);
    // A player left (`name` as the game manager knew it; the peer game no longer lists it): its
    // fragment piles go, its racer leaves the world (ActiveGame::RemoveRacer) when the world has
    // it, its records go and the game room's listener hears the name.
    void OnPlayerLeft(int32_t peer, const char* name);
    void OnGameData(int32_t senderIndex, const uint8_t* bytes, int32_t count);
    void ReportJoinError(int32_t error);

    uint32_t keptValue = 0; // from OLMSG_GameRoomInitInfo

private:
    OnlineActiveGameManager() = default;
    ~OnlineActiveGameManager();
    void EndGame();
    OnlineActiveGameEventListener* mListener = nullptr;
    static constexpr int kPendingJoins = 16;
    int32_t mPending[kPendingJoins] = {};
    int mPendingCount = 0;
};
