#pragma once
// The relay a hosting program runs for its online game. The game's links form a star around the
// host, so the host is where the room is run: every race message a player sends reaches the relay
// first, and the relay answers what is addressed to it and passes on the rest.
//
// - Clock samples are answered with the relay's clock (the host's session seconds), to the
//   sampler alone; the host's own samples are answered on the spot.
// - A player asking for the room set-up is admitted (racer ids 1, 2, ... and grid slots 0, 1, ...
//   in the order they ask, at most kOnlineMaxEntries) and gets its set-up, the room data, the
//   leader (the host's player) and the hub entries of the racers already in the room.
// - A hub entry gets the sender's player id and goes to everyone, the sender too.
// - The host's start request loads the event for every racer in the hub; once every racer
//   loaded it the grid (the hub order) and the start time (kStartDelaySeconds ahead) go out.
// - Finished racers' results are kept in finishing order (finishers by their time first); once
//   every racer still in the game is ready for arbitration they go out as the official results.
// - Everything else a player sends goes on to the other players (and to the host's own handlers).
//
// Messages only a relay sends (from a player: the host's own program may build them, and they go
// to the players as they are), a racer id or player id that is not the sender's, a start request
// from anyone but the host, and bytes that do not read back as their message are refused and
// counted; every refusal is logged once per kind and sender. A player who leaves is forgotten, so
// the room's waits go on without it.
#include "game/online/OnlineTransport.h"

#include <cstdint>

class IOnlineMessage;

class OnlineHostRelay final : public IOnlinePeerGame {
public:
    static constexpr float kStartDelaySeconds = 3.0f;
    static constexpr float kCarStateInterval = 0.05f;
    static constexpr int kSeats = 8;

    enum Phase : int32_t { kRoom = 0, kLoading = 1, kRacing = 2, kDone = 3 };

    // The relay over the host's peer game (null: detached, everything forgotten).
    void Attach(IOnlinePeerGame* inner);
    bool Attached() const { return mInner != nullptr; }

    // ---- the host's own messages and the peer game as the active game sees it ----
    void SendToAll(const uint8_t* bytes, int32_t count, bool reliable, int32_t channel) override;
    int32_t PlayerCount() override;
    int32_t PlayerAt(int32_t index) override;
    int32_t LocalPlayer() override;
    const char* PlayerName(int32_t playerId) override;
    void Leave() override;
    bool IsHost() override { return true; }

    // A datagram of a remote player `playerId`, on the game thread.
    void FromPlayer(int32_t playerId, const uint8_t* bytes, int32_t count);
    void OnPlayerLeft(int32_t playerId);

    // The relay's clock, seconds.
    float Clock() const;
    Phase GetPhase() const { return mPhase; }
    int Seated() const;            // racers admitted to the room
    int InHub() const;             // of them, racers whose hub entry came
    uint32_t Answered() const { return mAnswered; }
    uint32_t Relayed() const { return mRelayed; }
    uint32_t Refused() const { return mRefused; }
    bool ResultsSent() const { return mPhase == kDone; }

private:
    struct Seat {
        int32_t player = -1; // -1: free
        uint32_t racerId = 0;
        uint32_t gridSlot = 0;
        bool inHub = false;
        uint32_t skill = 0;
        bool hubFlag = false;
        bool loaded = false;
        bool finished = false;
        bool arbitrated = false;
        uint32_t finishOrder = 0;
        uint8_t result[120] = {};
    };
    Seat* SeatOf(int32_t player);
    void Take(int32_t player, const uint8_t* bytes, int32_t count, bool local);
    // The racer is the player's own (its seat's), or, for a player without a seat, nobody else's.
    bool OwnsRacer(int32_t player, uint32_t racerId);
    void Refuse(int32_t player, uint32_t type, const char* why);
    void Admit(int32_t player, bool local);
    void MaybeStart();
    void MaybeResults();
    // Sends a message built here (and deletes it): to one player, or to every player and the host.
    void ToPlayer(int32_t player, IOnlineMessage* message);
    void ToAll(IOnlineMessage* message);
    void Forward(int32_t from, const uint8_t* bytes, int32_t count, bool reliable, bool toSender);
    void Deliver(int32_t player, const uint8_t* bytes, int32_t count, bool reliable);

    IOnlinePeerGame* mInner = nullptr;
    Phase mPhase = kRoom;
    Seat mSeats[kSeats];
    uint32_t mNextRacer = 1;
    uint32_t mFinishes = 0;
    uint32_t mClockBaseMs = 0;
    uint32_t mAnswered = 0, mRelayed = 0, mRefused = 0;
    uint32_t mLoggedRefusals[8] = {}; // (type << 8 | player & 0xFF) already logged
    int mLoggedCount = 0;
};

OnlineHostRelay& GetOnlineHostRelay();
