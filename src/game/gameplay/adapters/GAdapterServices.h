#pragma once
// What the message adapters reach of the rest of the game: the queued send of the message ports,
// the current hub and its event list, the gameplay event's rounds, the game status, the race
// status's racer records, the opponents, and the online layer (its peer messages, game phase, game
// room and active peer game). The default set reaches the game where the game offers the operation
// and answers neutrally where it does not yet; tests install recording ones (fake peers).
#include <cstdint>

namespace Pellian {
struct Message;
}

// A peer race message the online adapter hands to the online layer, with the values the adapter
// decides; the layer composes the wire message from them (and the values only it knows).
struct GAdapterPeerMessage {
    enum Kind : uint32_t {
        kRoundLoaded,         // OLMSG_RoundLoaded
        kRacerReady,          // OLMSG_RacerReady {a = local racer key}
        kEventReady,          // OLMSG_EventReady
        kReadyForArbitration, // OLMSG_ReadyForArbitration
        kRacerFinished,       // OLMSG_RacerFinished {a = opponent key, block = 120-byte results}
        kNotifyPickUp,        // {a = racer key}
        kNotifyDropOff,       // {a = racer key}
        kNotifyPickUpPoint,   // {a = point}
        kNotifyDropOffPoint,  // {a = point}
        kNotifyPlayerBusted,  // {a = racer key, b = busted flag}
        kEventSettings,       // OLMSG_EventSettings {a = event index, b = setting, flags = 3 flag bytes}
        kPlayerCarData,       // OLMSG_PlayerCarData {a = racer key, b = car handle}
        kEnterHub,            // OLMSG_EnterHub {a = racer key}
    };
    Kind kind = kRoundLoaded;
    int32_t a = 0;
    int32_t b = 0;
    uint8_t flags[3] = {};
    const void* block = nullptr; // borrowed for the call only
    uint32_t blockSize = 0;
};

// The opponent driving a vehicle, as the adapters need it.
struct GAdapterOpponent {
    uint32_t racerKey = 0;
    uint32_t opponentKey = 0;
    bool localHuman = false; // GILocalHumanOpponent
    bool local = false;      // GILocalOpponent (human or computer driven here)
};

// A racer record looked up by its vehicle handle.
struct GAdapterRacer {
    bool human = false;
    bool localOpponent = false;  // its opponent is a local one
    uint32_t opponentKey = 0;
    const void* results = nullptr; // its 120-byte result block
};

class GAdapterServices {
public:
    virtual ~GAdapterServices() = default;

    // ---- the message ports ----
    // Queued send of `message` to the port with the name key `port` (event queue 0).
    virtual void Post(Pellian::Message* message, uint32_t port);
    // One blocking frame of the engine loop.
    virtual void ServiceBlockingFrame();
    // The players registered for the running game.
    virtual int CountPlayers();
    // Queues a game-mode change event (EChangeGameMode).
    virtual void QueueGameModeChange(uint32_t mode);
    // The data layer reports the player free (no scene, pursuit or other blocking activity).
    virtual bool IsPlayerFree();

    // ---- the current hub ----
    virtual bool HasCurrentHub();
    virtual bool HubCanOpenWorldMap();
    // Entries in the hub's event list.
    virtual int HubEventCount();
    // The entry at `index` of the hub's event list becomes the selected event.
    virtual void HubSelectEvent(int index);
    virtual int HubSelectedEventIndex();

    // ---- the gameplay event object ----
    virtual bool HasEvent();
    virtual int EventRoundIndex();
    virtual int EventRoundCount();
    // The round index becomes the next one (GEvent::NextRound).
    virtual void AdvanceEventRound();

    // ---- the game status ----
    virtual bool HasGameStatus();
    virtual void SetPreRaceWait(bool on);
    virtual int GetPlayState();

    // ---- the race status and the opponents ----
    // A race status exists.
    virtual bool HasRaceStatus();
    // The racer record of the vehicle handle; false without race status or record.
    virtual bool FindRacer(uint32_t vehicleHandle, GAdapterRacer* out);
    // StateRangeCheckAny(1, 8, 1) or StateCheckAll(10) of the race status (false without one).
    virtual bool RaceFinishBlocked();
    // GOpponentManager::FindByVehicleHandle; false when no opponent drives it.
    virtual bool FindOpponentByVehicle(uint32_t vehicleHandle, GAdapterOpponent* out);
    // The racer keys of the local human opponents (those whose player entity reports
    // `playerIndex`; every one for -1), at most `capacity`.
    virtual int LocalHumanRacerKeys(int playerIndex, uint32_t* out, int capacity);
    // The opponent of the racer key drives the car `carHandle` from now on.
    virtual void SetOpponentCar(uint32_t racerKey, uint32_t carHandle);

    // ---- the online layer ----
    // Queues a peer race message for the other machines.
    virtual void SendPeer(const GAdapterPeerMessage& message);
    // Drops every peer race message still queued in or out.
    virtual void DiscardPeerMessages();
    virtual int GetOnlinePhase();
    virtual void SetOnlinePhase(int phase);
    virtual bool HasGameRoom();
    virtual void SetRoomLeaving(bool leaving);
    virtual bool HasActivePeerGame();
    virtual void SetPeerRaceState(int state);
    virtual uint32_t LocalRacerKey();
    virtual void ShutdownPeerGame();
    virtual bool HasOnlineStatusRecord();
    virtual uint8_t OnlineStatusByteIfIdle();

    // The installed services (the default ones when none is installed); null restores them.
    static GAdapterServices& Get();
    static void Install(GAdapterServices* services);
};
