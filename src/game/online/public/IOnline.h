#pragma once
// What the rest of the game asks of the online game layer: its per-frame update and clock, the
// active online game and its peer, the race catch-up, pausing, log-in and status, the statistics
// tracker, the online set-up of the game flow, and what the data layer's online commands, values and
// result reports read (matchmaking, the active game's transport, players, room and opponents,
// leaderboard reports and achievements, the statistics table and the remote-variable retriever, the
// service hub's terms-of-service transaction). Reached through Seam<IOnline>; the methods below are
// the do-nothing default used while the online layer is absent: offline, no game, no peer, no
// reporter, no hub, the clock not synced.
#include "game/engine/Seam.h"

#include <cstdint>
#include <functional>

class ISimable;
class OnlineRacer;
struct ExtrapolatedCar;

// One player of the active online game's player list.
struct DALOnlinePlayer {
    const char* userName = "";
    const char* clanTag = "";
    const char* name = "";
    uint32_t key = 0;
    int32_t playerId = 0;        // the player's slot 2
    int32_t voip = 0;            // voice-chat state as the online layer maps it
    uint8_t flag = 0;
    int32_t ping = 0;
};

// The opponent a player drives (found by the player's key).
struct DALOnlineOpponent {
    int32_t value = 0;           // GIHumanOpponent slot 1
    int32_t state = 0;           // slot 16
    int32_t readiness = 0;       // slot 9 (2: ready)
};

// The remote-variable retriever's answer listener (slot 0 success, slot 1 failure).
class IRVarRetrieveListener {
public:
    virtual ~IRVarRetrieveListener() = default;
    virtual void OnRetrieved() = 0;
    virtual void OnRetrieveFailed() = 0;
};

// A retrieval of remote statistics for one user.
class DALOnlineRetriever {
public:
    virtual ~DALOnlineRetriever() = default;
    // Adds a statistic request named "%08X_%s" (the statistic's key and a suffix).
    virtual void AddRequest(const char* name) { (void)name; }
    virtual void Start() {}
    virtual void Cancel() {}
    // The answered value of the request named `name`, or `otherwise` when the answer lacks it.
    virtual float Value(const char* name, float otherwise) const { (void)name; return otherwise; }
};

// An answer of the service hub's transaction manager.
class DALOnlineAnswer {
public:
    virtual ~DALOnlineAnswer() = default;
    virtual bool IsError() const { return true; }
    // Copies field `name` into buffer (at most size - 1 characters and a NUL); false without it.
    virtual bool ReadField(const char* name, char* buffer, int32_t size) const
    {
        (void)name, (void)buffer, (void)size;
        return false;
    }
};

// A run's online session (the program's online run): where our service is, who logs in with
// which password, and whether this program hosts the game or finds and joins it.
struct OnlineRunRequest {
    const char* accountHost = "127.0.0.1";
    int32_t accountPort = 18940;
    const char* lobbyHost = "127.0.0.1";
    int32_t lobbyPort = 14300;
    // The account service is reached over SSL 3.0, its certificate checked against these
    // authority settings (the text of an authorities file; null or empty: none installed).
    bool secure = true;
    const char* authorityText = nullptr;
    uint16_t gamePort = 10000; // the game links' port (0: any free one)
    const char* user = "";     // the persona; the account is "<user>@nightrun.test"
    const char* password = "";
    bool host = false;
    // Logged in for the whole run, hosting and joining nothing (the front end plays online).
    bool stayLoggedIn = false;
    const char* gameName = "Night race";
    // The race both players enter through the game's room once they met (the host starts it);
    // null or empty: they only meet.
    const char* race = nullptr;
    // The cops-and-robbers event the room plays after the race's official results (a race id such
    // as "demo_cops_and_robbers"); null or empty: the players part after the race.
    const char* round = nullptr;
    // The room's laps for the race, as its leader's room settings give them (0: the race's own).
    int32_t laps = 0;
    // The game met on the LAN instead (the online service is not asked): this machine's LAN
    // address (host order), the LAN lobby's broadcast port, and the addresses a broadcast reaches
    // (none: the network's own broadcast).
    static constexpr int kMaxLanReach = 8;
    bool lan = false;
    uint32_t lanAddress = 0;
    uint16_t lanPort = 9999;
    int32_t lanReachCount = 0;
    uint32_t lanReach[kMaxLanReach] = {};
};

// What the session has done so far.
struct OnlineRunStatus {
    const char* step = "off";     // what the session is doing now
    bool loggedIn = false;
    bool onLan = false;           // on the LAN lobby (no online service)
    bool accountCreated = false;  // this run created the account and its persona
    bool inGame = false;
    bool met = false;             // the game had both players at once
    bool finished = false;        // the session is over (met and left, or failed)
    bool failed = false;
    char failure[128] = {};
    char gameName[64] = {};
    int32_t players = 0;
    char playerNames[160] = {};   // "Host, Racer"
    char metNames[160] = {};      // the players when both were first in the game
    // Over the game links (packets and payload bytes) and as race messages, since the start.
    uint64_t packetsSent = 0, packetsReceived = 0, bytesSent = 0, bytesReceived = 0;
    uint32_t messagesSent = 0, messagesReceived = 0;
    // The race through the room: the racer id the room gave this player, the race's start on
    // the online clock, the official results ("1. Host 95.20 s, 2. Racer 97.05 s"), and what the
    // host's relay answered, passed on and refused.
    int32_t racerId = -1;
    bool raceEntered = false;
    bool raceStarted = false;
    bool resultsIn = false;
    float raceStartTime = 0.0f;
    char results[256] = {};
    uint32_t relayAnswered = 0, relayRelayed = 0, relayRefused = 0;
    // The cops-and-robbers round after the race: entered, started, its official results in, and
    // its outcome as the room agreed it ("robbers 20 point(s) ..., cops 10 point(s) ...").
    bool roundEntered = false;
    bool roundStarted = false;
    bool roundOver = false;
    char roundOutcome[256] = {};
};

class IOnline {
public:
    static constexpr const char* kSubsystem = "online game layer";
    virtual ~IOnline() = default;

    // Start-up: the online-service client.
    virtual void StartOnlineClient() {}
    // The game window went to the background (told on the render thread).
    virtual void OnApplicationDeactivated() {}

    // ---- per frame and the online clock ----
    // OnlineUpdate: the per-frame online update.
    virtual void UpdateOnline() {}
    // The online clock's last measured frame delta in seconds.
    virtual float GetFrameDelta() { return 0.0f; }
    // True once a clock-sync message has set the online clock.
    virtual bool IsClockSynced() { return false; }
    // Measures the new frame delta (UpdateOnlineClockStats).
    virtual void UpdateClockStats() {}
    // Synced, and the active online game's race timer runs.
    virtual bool IsClockRunning() { return false; }
    // The online layer's part of ApplyOnlineCatchUp: the burst to the local online player and
    // the microseconds to the race status.
    virtual void ApplyCatchUp(uint64_t microseconds, bool burst) { (void)microseconds, (void)burst; }

    // ---- the online game ----
    // An active online game with its peer connection and a game status.
    virtual bool IsGameActive() { return false; }
    // Whether the online layer lets the game pause.
    virtual bool IsPauseAllowed() { return false; }
    virtual bool IsOnlineLoggedIn() { return false; }
    // True when the online active game has a connected peer.
    virtual bool HasConnectedPeer() { return false; }
    // The achievement manager awards the achievement of that name (a name missing from its table
    // does nothing) and then commits its store.
    virtual void AwardAchievement(const char* name) { (void)name; }
    // The online status record's status (0 when all is well).
    virtual int GetStatus() { return 0; }
    // The statistics tracker: records an entry, then submits.
    virtual void RecordStat(uint32_t entry, uint32_t id, uint32_t count, float value, uint32_t last)
    {
        (void)entry, (void)id, (void)count, (void)value, (void)last;
    }
    virtual void SubmitStats() {}
    // SendTelemetryEvent: one telemetry value (at most 15 characters; an empty text goes as "-")
    // with the category and record codes of the two indexes.
    virtual void SendTelemetryEvent(int category, int code, const char* text) { (void)category, (void)code, (void)text; }

    // ---- the game flow ----
    // Peer-message pool, online managers, the online start time.
    virtual void InitOnline() {}
    virtual void ResetRaceState() {}
    // The active game's two start flags (race running, remote cars ready) go down as the next
    // event prepares: no car state goes out or is taken in until that event's race starts.
    virtual void ClearStartFlags() {}
    // The local online car is ready.
    virtual bool OnlineCarReady() { return false; }
    // Lowers the online game room's join flag (raised as matchmaking joins a room).
    virtual void ClearGameRoomFlag() {}

    // The online racers: the online clock in seconds; the active peer game sends / receives car
    // states; an online replay records or plays back the embedded extrapolated car.
    virtual double OnlineClockSeconds() { return 0.0; }
    // Resynchronises the race clock with the peers (a scripted scene starts playing).
    virtual void ResyncRaceClock() {}
    virtual bool IsSendingStates() { return false; }
    virtual bool IsReceivingStates() { return false; }
    // A new online racer for an online entity's vehicle (the car state that travels to and from
    // the peers; the entity's online player owns and deletes it); null while the online layer is
    // absent or every racer is in use. With `toCarStateLayer` the car-state sender packs from it too.
    virtual OnlineRacer* CreateOnlineRacer(ISimable* vehicle, bool toCarStateLayer)
    {
        (void)vehicle, (void)toCarStateLayer;
        return nullptr;
    }
    virtual bool IsReplayActive() { return false; }
    // A warp of the replayed car: advances the two-bit warp counter of the replayed player's record.
    virtual void AdvanceReplayWarpCounter() {}
    virtual void ProcessReplay(ExtrapolatedCar* car, ISimable* simable, float dt, bool firstPhase)
    {
        (void)car, (void)simable, (void)dt, (void)firstPhase;
    }
    // The online status record: whether it exists, and its status byte (0 while it is busy).
    virtual bool HasStatusRecord() { return false; }
    virtual uint8_t StatusByteIfIdle() { return 0; }

    // ---- matchmaking (the data layer's online commands and values) ----
    virtual bool HasMatchmakingManager() { return false; }
    // Calls operation `slot` of the matchmaking manager's current state (with `arg` when hasArg).
    virtual void MatchmakingStateCall(int32_t slot, bool hasArg, int32_t arg) { (void)slot, (void)hasArg, (void)arg; }
    // The language key the online layer supplies for matchmaking failure code 9.
    virtual uint32_t MatchmakingKeyForCode9() { return 0xA900F925u; }

    // ---- the active online game ----
    virtual bool HasActiveGame() { return false; }
    // The active online game has its game room.
    virtual bool HasGameRoom() { return false; }
    // The room's race settings as the online hub reads them into a race: whether the room counts
    // its race in laps, its value (laps, or minutes for a race of type 3) and whether its game is
    // ranked.
    virtual bool RoomLapMode() { return false; }
    virtual int32_t RoomValue() { return 0; }
    virtual bool RoomRanked() { return false; }
    virtual bool HasTransport() { return false; }
    virtual int32_t TransportState() { return 0; }
    // A value of the active game's connection object; false without one.
    virtual bool ConnectionValue(int32_t* out) { (void)out; return false; }
    virtual int32_t PlayerCount() { return 0; }
    virtual bool Player(int32_t index, DALOnlinePlayer* out) { (void)index, (void)out; return false; }
    virtual bool OpponentOf(uint32_t playerKey, DALOnlineOpponent* out) { (void)playerKey, (void)out; return false; }
    virtual const char* HostName() { return ""; }        // kept by the game room
    virtual const char* RoomOwnerName() { return ""; }
    virtual const char* LocalUserName() { return ""; }
    virtual void UpdateGameSettings(void* settings, int32_t first, int32_t second, uint8_t flag)
    {
        (void)settings, (void)first, (void)second, (void)flag;
    }
    virtual void LeaveGameRoom() {}
    // Queued send of a typed message of `size` bytes with two value fields to `port`.
    virtual void PostMessage(uint32_t port, uint32_t nameHash, int32_t size, int32_t value0, int32_t value1)
    {
        (void)port, (void)nameHash, (void)size, (void)value0, (void)value1;
    }
    // The online layer's global integer (read as value 11013).
    virtual int32_t GlobalOnlineInt() { return 0; }

    // ---- leaderboards and achievements ----
    virtual bool HasReporter() { return false; }
    virtual void ReportValue(int32_t statistic, int32_t kind, float value, const char* text)
    {
        (void)statistic, (void)kind, (void)value, (void)text;
    }
    virtual void ReportKeyedValue(int32_t statistic, uint32_t key, int32_t kind, float value, const char* text)
    {
        (void)statistic, (void)key, (void)kind, (void)value, (void)text;
    }
    virtual bool HasAchievementManager() { return false; }
    virtual void MarkAchievementEarned(int32_t index) { (void)index; }
    virtual void RequestAchievementSync() {}

    // ---- statistics and their retrieval ----
    // The key word and default of statistic `index` of the statistics table; false for none.
    virtual bool Statistic(int32_t index, uint32_t* key, float* otherwise) { (void)index, (void)key, (void)otherwise; return false; }
    // A new retriever for `count` statistics of `users` users; null when none can be made.
    virtual DALOnlineRetriever* CreateRetriever(int32_t count, IRVarRetrieveListener* listener, uint64_t userId,
                                                int32_t users)
    {
        (void)count, (void)listener, (void)userId, (void)users;
        return nullptr;
    }
    virtual void DestroyRetriever(DALOnlineRetriever* retriever) { (void)retriever; }
    virtual bool HasOnlineDB() { return false; }
    // The logged-in user's 64-bit id; 0 when any link to it is missing.
    virtual uint64_t LocalUserId() { return 0; }

    // ---- the program's online run ----
    // Before the client starts: the client's settings and authorities from the request, and the
    // session driven from then on by the online update. False when the online layer is absent.
    virtual bool ConfigureRunSession(const OnlineRunRequest& request) { (void)request; return false; }
    // False while no session was configured.
    virtual bool RunSessionStatus(OnlineRunStatus* out) { (void)out; return false; }

    // ---- the service hub ----
    virtual bool HasServiceHub() { return false; }
    virtual bool HasAccountService() { return false; }
    // The account service's terms-of-service request written into buffer; its length, or -1.
    virtual int32_t BuildTermsOfServiceRequest(uint8_t* buffer, int32_t capacity) { (void)buffer, (void)capacity; return -1; }
    // Sends through the transaction manager; `handler` runs with the answer when it arrives.
    virtual bool SendTransaction(const uint8_t* packet, int32_t length, int32_t timeoutMs,
                                 std::function<void(const DALOnlineAnswer&)> handler)
    {
        (void)packet, (void)length, (void)timeoutMs, (void)handler;
        return false;
    }
};
