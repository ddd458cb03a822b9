#pragma once
// What the rest of the game asks of the online game layer: its per-frame update and clock, the
// active online game and its peer, the race catch-up, pausing, log-in and status, the statistics
// tracker, and the online set-up of the game flow. Reached through Seam<IOnline>; the methods below
// are the do-nothing default used while the online layer is absent: offline, no game, no peer, the
// clock not synced.
#include "game/engine/Seam.h"

#include <cstdint>

class ISimable;
struct ExtrapolatedCar;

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
    // The local online car is ready.
    virtual bool OnlineCarReady() { return false; }
    // Clears a flag of the online game-room screen.
    virtual void ClearGameRoomFlag() {}

    // The online racers: the online clock in seconds; the active peer game sends / receives car
    // states; an online replay records or plays back the embedded extrapolated car.
    virtual double OnlineClockSeconds() { return 0.0; }
    // Resynchronises the race clock with the peers (a scripted scene starts playing).
    virtual void ResyncRaceClock() {}
    virtual bool IsSendingStates() { return false; }
    virtual bool IsReceivingStates() { return false; }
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
};
