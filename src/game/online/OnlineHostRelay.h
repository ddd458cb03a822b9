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
// - The notifications of a round of cops and robbers (a pick-up or drop-off, the point chosen for
//   either, a carrier busted) go to everyone, the sender too: every machine's round changes only on
//   them, the requester's as well. A pick-up or drop-off names the sender's own racer; a bust the
//   sender's own racer or one whose player has left (the carrier gone, told by those who stay). The
//   carrier's pursuit data goes to the others. All of them only while a race is run, or once a
//   round's event is loading: a machine that loaded it runs the round's observer, whose first asks
//   may come before the room loads the event's round. Those are held (at most kHeldRoundMessages,
//   in arrival order) and taken, as they came, once the round loads. The relay
//   agrees the round for everyone: every machine asks for a pick-up point when the wait is over,
//   and the first ask wins; the money is picked up once at the point chosen; only the carrier drops
//   it off or is busted, once, and then the next point may be chosen. Asks that came too late are
//   passed over (counted, not refused: they are no fault of the sender).
// - After the official results the host may start the next event (NextEvent): the room loads it
//   for the racers still in the game, and once every one loaded it the grid goes out, then the
//   round's constants (a round of cops and robbers) and the start time, as for the first. After a
//   round's results the host may load the event's next round (NextRound) the same way: every
//   machine moves its event to the round the room names, which decides the teams' roles.
// - A player's latency report (its own player id only) goes to everyone, the sender too.
// - Everything else a player sends goes on to the other players (and to the host's own handlers).
//
// Messages only a relay sends (from a player: the host's own program may build them, and they go
// to the players as they are), a racer id or player id that is not the sender's, a start request
// from anyone but the host, and bytes that do not read back as their message are refused and
// counted; every refusal is logged once per kind and sender. A player who leaves is forgotten, so
// the room's waits go on without it.
#include "game/online/OnlineTransport.h"

#include <cstdint>
#include <vector>

class IOnlineMessage;

class OnlineHostRelay final : public IOnlinePeerGame {
public:
    static constexpr float kStartDelaySeconds = 3.0f;
    static constexpr float kCarStateInterval = 0.05f;
    static constexpr int kSeats = 8;
    // Round notifications held while a round's event loads; more are refused.
    static constexpr int kHeldRoundMessages = 16;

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
    uint32_t PassedOver() const { return mPassedOver; }
    // Round notifications waiting for the round to load.
    int HeldRoundMessages() const { return int(mHeld.size()); }
    // The round as agreed: the pick-up point (-1: none chosen) and the carrier's racer (-1: none).
    int32_t RoundPoint() const { return mRoundPoint; }
    int32_t RoundCarrier() const { return mRoundCarrier; }
    bool ResultsSent() const { return mPhase == kDone; }

    // The round constants that go out (OLMSG_StartRound) before the next event's start time.
    struct RoundSetup {
        float constants[12] = {};
        uint32_t valueA = 0;
        uint32_t valueB = 0;
    };
    // Once the official results went out: the next event loads for every racer still in the game,
    // with `round` (null: no round constants) sent before its start. An event with a round loads
    // its first round (OLMSG_LoadRound, round 0) once every racer loaded the event, and starts
    // once every racer loaded that round. False (nothing sent) while the
    // current event has no official results yet, or with nobody left to race.
    bool NextEvent(const RoundSetup* round);
    // Once a round's official results went out: the event's next round, `roundIndex`, loads for
    // every racer still in the game (OLMSG_LoadRound: every machine moves its event to that round,
    // so all name the same cops), and once each one loaded it the grid, the round's constants and
    // the start time go out as for the event's first round. False (nothing sent) for an event
    // without a round, before its results, or with nobody left to race.
    bool NextRound(uint32_t roundIndex);
    // The round of the event being played (0 for its first).
    uint32_t RoundIndex() const { return mRoundIndex; }
    // Events the room started (the first counts once the host started it).
    int Events() const { return mEvents; }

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
    void LoadEvent();
    // OLMSG_LoadRound for the event's round `roundIndex` to every machine; the start waits for
    // each one's round-loaded word.
    void LoadRound(uint32_t roundIndex);
    void SendGrid();
    // The seats made ready for the next event or round (a left player's seat freed); the racers in
    // the hub.
    int ClearSeatsForNext();
    // A notification of the round: checked, then to everyone (the sender too) or to the others.
    void RoundMessage(int32_t player, uint32_t type, IOnlineMessage* message, const uint8_t* bytes, int32_t count,
                      bool local);
    // The racer is held by a player who is still in the room.
    bool RacerPresent(uint32_t racerId) const;
    // Sends a message built here (and deletes it): to one player, or to every player and the host.
    void ToPlayer(int32_t player, IOnlineMessage* message);
    void ToAll(IOnlineMessage* message);
    void Forward(int32_t from, const uint8_t* bytes, int32_t count, bool reliable, bool toSender);
    void Deliver(int32_t player, const uint8_t* bytes, int32_t count, bool reliable);
    // The racer id a newly seated player takes.
    uint32_t NextRacerFor(bool local);
    // The round notifications held while the round's event loaded, taken in the order they came.
    void TakeHeld();

    IOnlinePeerGame* mInner = nullptr;
    Phase mPhase = kRoom;
    Seat mSeats[kSeats];
    uint32_t mNextRacer = 1;
    bool mHostRacerKept = false; // racer 1 waits for this program's own player, who has not asked yet
    uint32_t mFinishes = 0;
    int mEvents = 0;
    bool mHasRound = false;
    uint32_t mRoundIndex = 0;
    bool mLoadingRound = false; // the load under way is a round's (OLMSG_LoadRound)
    int32_t mRoundPoint = -1;
    int32_t mRoundCarrier = -1;
    uint32_t mPassedOver = 0;
    RoundSetup mRound;
    struct HeldMessage {
        int32_t player = -1;
        bool local = false;
        std::vector<uint8_t> bytes;
    };
    std::vector<HeldMessage> mHeld;
    uint32_t mClockBaseMs = 0;
    uint32_t mAnswered = 0, mRelayed = 0, mRefused = 0;
    uint32_t mLoggedRefusals[8] = {}; // (type << 8 | player & 0xFF) already logged
    int mLoggedCount = 0;
};

OnlineHostRelay& GetOnlineHostRelay();
