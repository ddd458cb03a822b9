#pragma once
// The world's racers as the online game reaches them: the opponent manager's opponents, keyed by
// racer id (the racer key every peer knows the racer by). The room set-up registers the local
// human racer under the id the relay gave it, a peer entering the hub gets a remote racer, the
// starting grid gives each racer its slot (its racer index, which orders the grid), and a peer's
// finished racer is announced to gameplay.
#include <cstdint>

class GIOpponent;
class IOnlinePeerGame;
struct GOpponentCustomization;

// The racer with that id; null when none (or before the opponent manager exists).
GIOpponent* FindOnlineRacer(int32_t racerId);
// Every local human racer takes the local online user id, is registered under `racerId` and takes
// `gridSlot`; how many did.
int OnlineRegisterLocalRacers(int32_t racerId, int32_t gridSlot, int64_t onlineUserId = 0);
// Every local human racer whose vehicle carries no online racer yet gets one (its player entity's
// online player takes it); how many did.
int OnlineAttachLocalRacers();
// Each local human's car with an online racer records its state now, at `clock` on the online
// clock (its racer records it each tick only while car states go out): the first state sent once
// they go out again is where the car stands, not where it stood when they stopped. How many did.
int OnlineRecordLocalRacersNow(double clock);
// The racer with that id enters the online hub (from Created or InEvent; InHub after); false when
// there is no such racer or it is in another state.
bool OnlineRacerEntersHub(int32_t racerId);
// The racer with that id takes the grid slot; false when there is none.
bool OnlineSetRacerGridSlot(int32_t racerId, int32_t gridSlot);
// The racer of a peer: when no racer has the id, a remote human racer named after the peer's
// player `playerId` is made under it (none when the peer game has no such player or the pool is
// full). The racer with the id, or null.
GIOpponent* OnlineEnsureRemoteRacer(IOnlinePeerGame* peerGame, int32_t playerId, int32_t racerId);
// A peer's racer finished: unless it is a local racer (or unknown), MNotifyRacerFinished goes to
// the gameplay port with its vehicle handle and, as the reason, the first 32 bits of its result
// block. True when posted.
bool OnlinePostRacerFinished(int32_t racerId, uint32_t resultWord);
// A peer's car: the remote human racer with that id takes the car key and then the
// customisation record; a local human racer (or an unknown id) is left alone. True when taken.
bool OnlineTakeRacerCar(int32_t racerId, uint32_t carKey, const GOpponentCustomization& customization);
// The first racer (in racer-id order) with that name (byte comparison): 1 when it is a local racer,
// 0 when it is another, -1 when no racer has the name.
int OnlineRacerByNameInWorld(const char* name);
