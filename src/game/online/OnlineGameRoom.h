#pragma once
// The local picture of the online game room the players gather in before a race: its state and
// countdown, the leader, the chosen event's settings, vetoes and race-now votes, the last 15 chat
// lines, and what the player may do. The room messages fill it; its senders send the player's
// vetoes, votes, event settings and chat.
#include "game/engine/services/LoadingMonitor.h"

#include <cstdint>

class OLMSG_EventSettings;

class OnlineRoomStateManager {
public:
    virtual ~OnlineRoomStateManager() = default;
    virtual void SetState(int32_t state) { mState = state; }
    virtual bool IsBeforeState4() const { return mState < 4; }
    virtual bool IsBeforeState5() const { return mState < 5; }
    virtual int32_t GetState() const { return mState; }
    virtual bool IsTimerRunning() const { return timerRunning; }
    virtual bool IsPaused() const { return paused; }
    virtual float GetTimerEnd() const { return timerEnd; }
    bool timerRunning = false;
    bool paused = false;
    float timerEnd = 0.0f; // seconds on the synced online clock

private:
    int32_t mState = 3;
};

class OnlineGameRoomListener {
public:
    virtual ~OnlineGameRoomListener() = default;
    virtual void OnPlayerJoined(const char* name) { (void)name; }
    virtual void OnPlayerLeft(const char* name) { (void)name; }
    virtual void OnLeaderChanged() {}
    virtual void OnEventSettingsChanged() {}
    virtual void OnVetoCountChanged(int32_t count) { (void)count; }
    virtual void OnRaceNowVoteCountChanged(int32_t count) { (void)count; }
};

// Whether a racer of the world has that name: -1 none, 0 a remote racer, 1 a local one. The
// world's racers answer unless another lookup is set (null: the world's racers again).
using OnlineRacerByName = int (*)(const char* name);
void SetOnlineRacerByName(OnlineRacerByName lookup);

// A loading request of the loading monitor for its whole life: while a round loads, the monitor
// shows the online room's loading screen.
class OnlineGameRoom : public LoadingMonitor::IRequest {
public:
    static constexpr int kChatLines = 15;
    static constexpr int kChatBytes = 255;
    static constexpr uint32_t kLoadingScreenType = 0x170E6EBFu;

    static OnlineGameRoom* Create();
    static void Destroy();
    static OnlineGameRoom* Get();

    bool SetListener(OnlineGameRoomListener* listener);
    bool ClearListener(OnlineGameRoomListener* listener);
    OnlineGameRoomListener* Listener() const { return mListener; }
    void Reset();

    bool CanVeto() const { return mayVeto && stateManager.GetState() == 2 && publicRoom; }
    bool CanVoteRaceNow() const { return mayVote && stateManager.GetState() == 3 && publicRoom; }
    bool IsInState5() const { return stateManager.GetState() == 5; }
    bool IsOpen() const
    {
        return stateManager.GetState() == 1 || (stateManager.GetState() != 4 && !stateManager.IsPaused());
    }
    float GetTimeLeft() const;
    float GetVetoTimeLeft() const;
    uint32_t IsLoading() override { return roundLoading ? kLoadingScreenType : 0u; }
    const char* GetName() const override { return "OnlineGameRoom"; }

    void SetLeader(const char* name);
    // Takes received settings (car tier already 1-4) and tells the active game and the listener.
    void ApplyEventSettings(const OLMSG_EventSettings& settings);
    void AddChatLine(const char* text);
    void ClearChat();
    const char* GetChatLine(int i) const { return i >= 0 && i < chatCount ? chat[i] : nullptr; }
    void SetPlayerFlag(int32_t playerId, bool value);
    // The room messages' own handling (state, timer, counts).
    void OnRoomStateChanged(int32_t state);
    void OnTimer(bool running, float startTime, float duration);
    void OnVetoCount(int32_t count, bool vetoed);
    void OnRaceNowCount(int32_t count, bool reached);

    // Senders.
    void Veto();
    void VoteRaceNow();
    void StartRaceNow();
    void StopRaceNow();
    void SendEventSettings(const OLMSG_EventSettings& settings);
    // The leader's choice: the event at `event` of the online event list with setting D (taken
    // only when the list lets the leader choose it, else 1), the car tier and the settings-final
    // flag; settings B, C and H cleared.
    void SelectEvent(int32_t event, int32_t settingDValue, int32_t tier, bool final);
    // The online event list's current event with settings B, C and H set, sent as final.
    void ResendCurrentEventSettings();
    void SendChatLine(const char* text);

    OnlineRoomStateManager stateManager;
    char leaderName[32] = {};
    char localPlayerName[32] = {}; // the local player's name, as the online services set it
    int32_t localPlayerId = 0;
    bool localIsLeader = false;
    bool privateRoom = false;
    int32_t eventIndex = 0;
    uint32_t eventRecord = 0; // the career key of the event at the event index (0: none)
    int32_t eventKind = 0;
    int32_t settingD = -1;
    int32_t lapsOrMinutes = -1;
    // The race the room runs counts laps (else its value is minutes), and its game is ranked.
    bool lapMode = false;
    bool ranked = false;
    bool settingH = true;
    bool publicRoom = true;
    int32_t carTier = -1;
    int32_t previousCarTier = -1; // the tier before the last settings (-1: none received before)
    bool settingsFinal = true;
    bool settingsReceived = false;
    bool mayVeto = true;
    bool mayVote = true;
    int32_t vetoCount = 0;
    int32_t vetoed = 0;
    int32_t raceNowCount = 0;
    bool raceNow = false;
    bool roundLoading = false;
    // Raised as matchmaking joins this room; lowered once the room's flow has shown the room, when
    // that flow starts without a game, and when the connection to the service goes.
    bool joinFlag = false;
    int chatCount = 0;
    char chat[kChatLines][kChatBytes + 1] = {};

private:
    OnlineGameRoom() = default;
    OnlineGameRoomListener* mListener = nullptr;
};
