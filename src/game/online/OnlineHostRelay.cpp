#include "game/online/OnlineHostRelay.h"

#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t OhrTypeOf(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Messages only the relay of a game builds: a player sending one is refused.
bool OhrRelayOnly(uint32_t type)
{
    switch (type) {
    case OLMSGType_StartClockSync:
    case OLMSGType_GameRoomInitInfo:
    case OLMSGType_GameRoomData:
    case OLMSGType_Timer:
    case OLMSGType_PlayerActivity:
    case OLMSGType_RoomVetoCount:
    case OLMSGType_RoomVoteRacenowCount:
    case OLMSGType_RequestLeaderSetRoom:
    case OLMSGType_RoomStateChanged:
    case OLMSGType_LeaderChanged:
    case OLMSGType_LoadEvent:
    case OLMSGType_StartingGrid:
    case OLMSGType_LoadRound:
    case OLMSGType_StartRound:
    case OLMSGType_StartRace:
    case OLMSGType_ExitRace:
    case OLMSGType_OfficialResults:
    case OLMSGType_ExitRound:
    case OLMSGType_ExitEvent:
    case OLMSGType_KillRebroadcaster:
    case OLMSGType_SectorCrossed:
        return true;
    default:
        return false;
    }
}

// A message read from received bytes (null when the type is unknown or the bytes do not read back
// as the whole message); the caller deletes it with DeleteOnlineMessage(OnlineMessageOf(...)).
IOnlineMessage* OhrRead(uint32_t type, int32_t player, const uint8_t* bytes, int32_t count)
{
    OnlineMessage* slot = CreateOnlineMessage(type, player, bytes, count, nullptr);
    if (slot == nullptr)
        return nullptr;
    if (!slot->message->Deserialize(slot->bits)) {
        DeleteOnlineMessage(slot);
        return nullptr;
    }
    return slot->message;
}

void OhrDelete(IOnlineMessage* message)
{
    if (message != nullptr)
        DeleteOnlineMessage(OnlineMessageOf(message));
}

// A serialised message cut into the transport's fragments, each handed to `send`.
template <typename Send>
void OhrSendPieces(const uint8_t* bytes, int32_t count, bool reliable, Send send)
{
    if (count < kOnlineWholeMessageLimit) {
        send(bytes, count, reliable);
        return;
    }
    const int16_t timeKey = int16_t(uint16_t(OnlineSessionMilliseconds() ^ 0x5A5Au));
    for (int32_t offset = 0; offset < count; offset += kOnlineFragmentPayload) {
        const int32_t length = std::min(count - offset, kOnlineFragmentPayload);
        OLMSG_BigMessage* fragment = NewOnlineMessage<OLMSG_BigMessage>();
        if (fragment == nullptr)
            return;
        fragment->timeKey = timeKey;
        fragment->totalSize = int16_t(count);
        fragment->offset = int16_t(offset);
        fragment->length = int16_t(length);
        fragment->payloadLength = length;
        std::memcpy(fragment->payload, bytes + offset, size_t(length));
        OnlineMessage* slot = OnlineMessageOf(fragment);
        fragment->Serialize(slot->bits);
        send(slot->bits.Data(), slot->bits.ByteSize(), true);
        DeleteOnlineMessage(slot);
    }
}

} // namespace

OnlineHostRelay& GetOnlineHostRelay()
{
    static OnlineHostRelay relay;
    return relay;
}

void OnlineHostRelay::Attach(IOnlinePeerGame* inner)
{
    mInner = inner;
    mPhase = kRoom;
    for (Seat& seat : mSeats)
        seat = Seat{};
    mNextRacer = 1;
    mHostRacerKept = false;
    mFinishes = 0;
    mEvents = 0;
    mHasRound = false;
    mRoundIndex = 0;
    mLoadingRound = false;
    mRoundPoint = mRoundCarrier = -1;
    mPassedOver = 0;
    mHeld.clear();
    mRound = RoundSetup{};
    mClockBaseMs = OnlineSessionMilliseconds();
    mAnswered = mRelayed = mRefused = 0;
    mLoggedCount = 0;
    if (inner != nullptr)
        std::printf("online: relay: this program runs the game's room\n");
}

float OnlineHostRelay::Clock() const { return float(OnlineSessionMilliseconds() - mClockBaseMs) * 0.001f; }

int32_t OnlineHostRelay::PlayerCount() { return mInner != nullptr ? mInner->PlayerCount() : 0; }
int32_t OnlineHostRelay::PlayerAt(int32_t index) { return mInner != nullptr ? mInner->PlayerAt(index) : -1; }
int32_t OnlineHostRelay::LocalPlayer() { return mInner != nullptr ? mInner->LocalPlayer() : -1; }
const char* OnlineHostRelay::PlayerName(int32_t playerId)
{
    return mInner != nullptr ? mInner->PlayerName(playerId) : nullptr;
}

void OnlineHostRelay::Leave()
{
    IOnlinePeerGame* inner = mInner;
    Attach(nullptr);
    if (inner != nullptr)
        inner->Leave();
}

int OnlineHostRelay::Seated() const
{
    return int(std::count_if(std::begin(mSeats), std::end(mSeats), [](const Seat& s) { return s.player >= 0; }));
}

int OnlineHostRelay::InHub() const
{
    return int(std::count_if(std::begin(mSeats), std::end(mSeats),
                             [](const Seat& s) { return s.player >= 0 && s.inHub; }));
}

OnlineHostRelay::Seat* OnlineHostRelay::SeatOf(int32_t player)
{
    for (Seat& seat : mSeats)
        if (seat.player >= 0 && seat.player == player)
            return &seat;
    return nullptr;
}

void OnlineHostRelay::SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t)
{
    if (mInner == nullptr || bytes == nullptr || count < 4)
        return;
    Take(mInner->LocalPlayer(), bytes, count, true);
}

void OnlineHostRelay::FromPlayer(int32_t playerId, const uint8_t* bytes, int32_t count)
{
    if (mInner == nullptr || bytes == nullptr)
        return;
    if (count < 4 || count > PacketBitBuffer::kCapacityBytes) {
        Refuse(playerId, 0xFFFFFFFFu, "a datagram of a length no message has");
        return;
    }
    Take(playerId, bytes, count, false);
}

void OnlineHostRelay::OnPlayerLeft(int32_t playerId)
{
    // What it asked for while the round's event loaded goes with it.
    mHeld.erase(std::remove_if(mHeld.begin(), mHeld.end(), [playerId](const HeldMessage& h) { return h.player == playerId; }),
                mHeld.end());
    Seat* seat = SeatOf(playerId);
    if (seat == nullptr)
        return;
    std::printf("online: relay: racer %u (player %d) left the game; the room goes on without it\n",
                unsigned(seat->racerId), int(playerId));
    // A finished racer's result stays for the official results.
    if (!seat->finished)
        *seat = Seat{};
    else
        seat->player = -2 - int32_t(seat->racerId); // kept, never matches a player
    MaybeStart();
    MaybeResults();
}

bool OnlineHostRelay::OwnsRacer(int32_t player, uint32_t racerId)
{
    if (const Seat* mine = SeatOf(player))
        return mine->racerId == racerId;
    // A player the room has not seated (the host's program runs that room itself): refused only
    // for a racer another player holds.
    for (const Seat& s : mSeats)
        if (s.player >= 0 && s.racerId == racerId)
            return false;
    return true;
}

void OnlineHostRelay::Refuse(int32_t player, uint32_t type, const char* why)
{
    ++mRefused;
    const uint32_t key = type << 8 | (uint32_t(player) & 0xFFu);
    for (int i = 0; i < mLoggedCount; ++i)
        if (mLoggedRefusals[i] == key)
            return;
    if (mLoggedCount < int(sizeof(mLoggedRefusals) / sizeof(mLoggedRefusals[0])))
        mLoggedRefusals[mLoggedCount++] = key;
    if (type == 0xFFFFFFFFu)
        std::printf("online: relay: refused %s from player %d\n", why, int(player));
    else
        std::printf("online: relay: refused a message of type %u from player %d: %s\n", unsigned(type), int(player),
                    why);
}

void OnlineHostRelay::Deliver(int32_t player, const uint8_t* bytes, int32_t count, bool reliable)
{
    if (mInner == nullptr)
        return;
    if (player == mInner->LocalPlayer()) {
        // The host's own handlers take it as coming from the relay.
        ReceiveOnlineMessage(-1, bytes, count);
        return;
    }
    mInner->SendToPlayer(player, bytes, count, reliable);
}

void OnlineHostRelay::ToPlayer(int32_t player, IOnlineMessage* message)
{
    if (message == nullptr)
        return;
    // A fresh stream: a message read from received bytes still holds them in its own.
    PacketBitBuffer bits;
    message->Serialize(bits);
    OhrSendPieces(bits.Data(), bits.ByteSize(), message->reliable,
                  [&](const uint8_t* b, int32_t n, bool r) { Deliver(player, b, n, r); });
    OhrDelete(message);
}

void OnlineHostRelay::ToAll(IOnlineMessage* message)
{
    if (message == nullptr)
        return;
    if (mInner == nullptr) {
        OhrDelete(message);
        return;
    }
    PacketBitBuffer bits;
    message->Serialize(bits);
    OhrSendPieces(bits.Data(), bits.ByteSize(), message->reliable,
                  [&](const uint8_t* b, int32_t n, bool r) {
                      mInner->SendToAll(b, n, r, 1);
                      ReceiveOnlineMessage(-1, b, n);
                  });
    OhrDelete(message);
}

void OnlineHostRelay::Forward(int32_t from, const uint8_t* bytes, int32_t count, bool reliable, bool toSender)
{
    if (mInner == nullptr)
        return;
    ++mRelayed;
    const int32_t local = mInner->LocalPlayer();
    for (int32_t i = 0; i < mInner->PlayerCount(); ++i) {
        const int32_t player = mInner->PlayerAt(i);
        if (player < 0 || player == local || (player == from && !toSender))
            continue;
        mInner->SendToPlayer(player, bytes, count, reliable);
    }
    if (from != local)
        ReceiveOnlineMessage(from, bytes, count);
    else if (toSender)
        ReceiveOnlineMessage(-1, bytes, count);
}

void OnlineHostRelay::Take(int32_t player, const uint8_t* bytes, int32_t count, bool local)
{
    const uint32_t type = OhrTypeOf(bytes);
    if (type == OLMSGType_BigMessage) {
        // A piece of a large message: the receivers put it together (and check it).
        Forward(player, bytes, count, true, false);
        return;
    }
    if (OhrRelayOnly(type)) {
        // The host's own program may run parts of the room itself (its front end, a scripted
        // room): what it builds goes to the players as it is.
        if (local) {
            Forward(player, bytes, count, true, false);
            return;
        }
        Refuse(player, type, "only the game's relay sends it");
        return;
    }
    IOnlineMessage* message = OhrRead(type, player, bytes, count);
    if (message == nullptr) {
        Refuse(player, type, "its bytes do not read as that message");
        return;
    }
    Seat* seat = SeatOf(player);
    switch (type) {
    case OLMSGType_ClockSync: {
        auto* sample = static_cast<OLMSG_ClockSync*>(message);
        sample->clockValue = Clock();
        ++mAnswered;
        ToPlayer(player, sample);
        return;
    }
    case OLMSGType_ReadyForGameRoomInit:
        OhrDelete(message);
        Admit(player, local);
        return;
    case OLMSGType_EnterHub: {
        auto* hub = static_cast<OLMSG_EnterHub*>(message);
        if (seat == nullptr || hub->racerId != seat->racerId) {
            OhrDelete(message);
            Refuse(player, type, seat == nullptr ? "the sender has no racer in the room" : "the racer is not the sender's");
            return;
        }
        hub->playerId = uint32_t(player);
        if (!seat->inHub)
            std::printf("online: relay: racer %u (%s) entered the room\n", unsigned(seat->racerId),
                        PlayerName(player) != nullptr ? PlayerName(player) : "?");
        seat->inHub = true;
        seat->skill = hub->skill;
        seat->hubFlag = hub->flag;
        ToAll(hub);
        return;
    }
    case OLMSGType_HostStartRaceNow:
        OhrDelete(message);
        if (!local) {
            Refuse(player, type, "only the host starts the race");
            return;
        }
        if (mPhase != kRoom || InHub() == 0)
            return;
        LoadEvent();
        return;
    case OLMSGType_RoundLoaded:
        // While a round loads, a machine that loaded it says so with either message.
        OhrDelete(message);
        if (seat != nullptr && mPhase == kLoading && mLoadingRound) {
            seat->loaded = true;
            MaybeStart();
        }
        Forward(player, bytes, count, true, false);
        return;
    case OLMSGType_EventReady:
        OhrDelete(message);
        if (seat != nullptr && mPhase == kLoading) {
            seat->loaded = true;
            MaybeStart();
        }
        return;
    case OLMSGType_RacerFinished: {
        auto* finished = static_cast<OLMSG_RacerFinished*>(message);
        if (!OwnsRacer(player, uint32_t(finished->racerKey))) {
            OhrDelete(message);
            Refuse(player, type, "the racer is not the sender's");
            return;
        }
        if (seat != nullptr && !seat->finished && mPhase == kRacing) {
            seat->finished = true;
            seat->finishOrder = ++mFinishes;
            static_assert(sizeof(finished->result) == sizeof(seat->result), "a result block is 120 bytes");
            std::memcpy(seat->result, &finished->result, sizeof(seat->result));
            std::printf("online: relay: racer %u finished (%.2f s)\n", unsigned(seat->racerId),
                        double(finished->result.totalTime));
        }
        OhrDelete(message);
        Forward(player, bytes, count, true, false);
        return;
    }
    case OLMSGType_ReadyForArbitration:
        OhrDelete(message);
        if (seat != nullptr && seat->finished) {
            seat->arbitrated = true;
            MaybeResults();
        }
        return;
    case OLMSGType_CarState: {
        const bool own = OwnsRacer(player, static_cast<OLMSG_CarState*>(message)->racerId);
        OhrDelete(message);
        if (!own) {
            Refuse(player, type, "the racer is not the sender's");
            return;
        }
        Forward(player, bytes, count, false, false);
        return;
    }
    case OLMSGType_LatencyInfo: {
        const bool own = static_cast<OLMSG_LatencyInfo*>(message)->playerId == uint32_t(player);
        OhrDelete(message);
        if (!own) {
            Refuse(player, type, "the player is not the sender");
            return;
        }
        // To everyone, the sender too: its own record keeps its latency (its received car states
        // are delayed by it).
        Forward(player, bytes, count, true, true);
        return;
    }
    case OLMSGType_PlayerCarData: {
        const bool own = OwnsRacer(player, uint32_t(static_cast<OLMSG_PlayerCarData*>(message)->racerKey));
        OhrDelete(message);
        if (!own) {
            Refuse(player, type, "the racer is not the sender's");
            return;
        }
        Forward(player, bytes, count, true, false);
        return;
    }
    case OLMSGType_NotifyPickUp:
    case OLMSGType_NotifyDropOff:
    case OLMSGType_NotifyPickUpPoint:
    case OLMSGType_NotifyDropOffPoint:
    case OLMSGType_NotifyPlayerBusted:
    case OLMSGType_UpdatePursuit:
        RoundMessage(player, type, message, bytes, count, local);
        return;
    case OLMSGType_EventSettings:
    case OLMSGType_HubChatMessage:
        // The room's settings and chat reach the sender too.
        OhrDelete(message);
        Forward(player, bytes, count, true, true);
        return;
    case OLMSGType_PlayerVeto:
    case OLMSGType_PlayerVoteRacenow:
    case OLMSGType_HostStopRaceNow:
        // This room is private: no votes or vetoes are counted.
        OhrDelete(message);
        return;
    default:
        OhrDelete(message);
        Forward(player, bytes, count, true, false);
        return;
    }
}

// Players take racers in the order they ask, but racer 1 (grid slot 0, team 1 of a round) is the
// host's own: a player who asks before the host's program has its player kept racer 1 for it, so
// who holds which racer does not depend on which program got its player ready first.
uint32_t OnlineHostRelay::NextRacerFor(bool local)
{
    if (local && mHostRacerKept) {
        mHostRacerKept = false;
        return 1;
    }
    if (!local && mNextRacer == 1 && mInner != nullptr && mInner->LocalPlayer() >= 0) {
        mHostRacerKept = true;
        mNextRacer = 2;
    }
    return mNextRacer++;
}

void OnlineHostRelay::Admit(int32_t player, bool local)
{
    Seat* seat = SeatOf(player);
    if (seat == nullptr) {
        if (mPhase != kRoom) {
            Refuse(player, OLMSGType_ReadyForGameRoomInit, "the race has begun");
            return;
        }
        for (Seat& s : mSeats)
            if (s.player == -1) {
                seat = &s;
                break;
            }
        if (seat == nullptr) {
            Refuse(player, OLMSGType_ReadyForGameRoomInit, "the room is full");
            return;
        }
        *seat = Seat{};
        seat->player = player;
        seat->racerId = NextRacerFor(local);
        seat->gridSlot = seat->racerId - 1;
        std::printf("online: relay: %s (player %d) takes racer %u, grid slot %u\n",
                    PlayerName(player) != nullptr ? PlayerName(player) : "?", int(player), unsigned(seat->racerId),
                    unsigned(seat->gridSlot));
    }
    if (OLMSG_GameRoomInitInfo* init = NewOnlineMessage<OLMSG_GameRoomInitInfo>()) {
        init->fingerprint = GetOnlineBuildFingerprint();
        init->racerId = seat->racerId;
        init->gridSlot = seat->gridSlot;
        init->carStateInterval = kCarStateInterval;
        init->roomValueA = 9;
        init->roomValueB = 7;
        ToPlayer(player, init);
    }
    if (OLMSG_GameRoomData* data = NewOnlineMessage<OLMSG_GameRoomData>()) {
        data->fingerprint = GetOnlineBuildFingerprint();
        data->publicRoom = false;
        ToPlayer(player, data);
    }
    if (OLMSG_RoomStateChanged* state = NewOnlineMessage<OLMSG_RoomStateChanged>()) {
        state->value = 1;
        ToPlayer(player, state);
    }
    if (OLMSG_LeaderChanged* leader = NewOnlineMessage<OLMSG_LeaderChanged>()) {
        const char* name = mInner != nullptr ? PlayerName(mInner->LocalPlayer()) : nullptr;
        leader->SetName(name != nullptr ? name : "");
        ToPlayer(player, leader);
    }
    // The racers already in the room, so the newcomer knows them.
    for (const Seat& other : mSeats) {
        if (other.player < 0 || other.player == player || !other.inHub)
            continue;
        if (OLMSG_EnterHub* hub = NewOnlineMessage<OLMSG_EnterHub>()) {
            hub->racerId = other.racerId;
            hub->playerId = uint32_t(other.player);
            hub->skill = other.skill;
            hub->flag = other.hubFlag;
            ToPlayer(player, hub);
        }
    }
    (void)local;
}

void OnlineHostRelay::MaybeStart()
{
    if (mPhase != kLoading)
        return;
    int racers = 0;
    for (const Seat& s : mSeats) {
        if (s.player < 0 || !s.inHub)
            continue;
        if (!s.loaded)
            return;
        ++racers;
    }
    if (racers == 0)
        return;
    if (mHasRound && !mLoadingRound) {
        // Every machine loaded the round's event: its first round loads (each machine moves its
        // event to it), and the start follows once every machine loaded that round.
        LoadRound(mRoundIndex);
        return;
    }
    SendGrid();
    if (mHasRound)
        if (OLMSG_StartRound* round = NewOnlineMessage<OLMSG_StartRound>()) {
            static_assert(sizeof(round->constants) == sizeof(mRound.constants), "twelve round constants");
            std::memcpy(round->constants, mRound.constants, sizeof(round->constants));
            round->roundValueA = mRound.valueA;
            round->roundValueB = mRound.valueB;
            ToAll(round);
        }
    if (OLMSG_StartRace* start = NewOnlineMessage<OLMSG_StartRace>()) {
        start->startTime = Clock() + kStartDelaySeconds;
        std::printf("online: relay: every racer loaded the event: the grid goes out and the race starts at %.2f s "
                    "on the online clock\n",
                    double(start->startTime));
        ToAll(start);
    }
    mPhase = kRacing;
    mLoadingRound = false;
    // The round's asks that came as it loaded, in the order they came (the first still wins).
    if (mHasRound)
        TakeHeld();
}

void OnlineHostRelay::MaybeResults()
{
    if (mPhase != kRacing)
        return;
    int finished = 0;
    for (const Seat& s : mSeats) {
        if (s.player >= 0 && s.inHub && !s.arbitrated)
            return; // a racer still in the game has not reported
        if (s.finished)
            ++finished;
    }
    if (finished == 0)
        return;
    // Finishers by their race time, ties by the order their results came.
    std::vector<const Seat*> order;
    for (const Seat& s : mSeats)
        if (s.finished)
            order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](const Seat* a, const Seat* b) {
        GRacerResults ra, rb;
        std::memcpy(&ra, a->result, sizeof(ra));
        std::memcpy(&rb, b->result, sizeof(rb));
        if (ra.totalTime != rb.totalTime)
            return ra.totalTime < rb.totalTime;
        return a->finishOrder < b->finishOrder;
    });
    if (OLMSG_OfficialResults* results = NewOnlineMessage<OLMSG_OfficialResults>()) {
        for (const Seat* s : order) {
            if (results->count >= uint32_t(kOnlineMaxEntries))
                break;
            OLMSG_OfficialResults::Entry& entry = results->entries[results->count++];
            entry.racerId = s->racerId;
            std::memcpy(&entry.result, s->result, sizeof(entry.result));
        }
        std::printf("online: relay: every racer reported: the official results of %u racer(s) go out\n",
                    unsigned(results->count));
        ToAll(results);
    }
    mPhase = kDone;
}

// The racers of the room in its hub and their grid slots.
void OnlineHostRelay::SendGrid()
{
    if (OLMSG_StartingGrid* grid = NewOnlineMessage<OLMSG_StartingGrid>()) {
        for (const Seat& s : mSeats)
            if (s.player >= 0 && s.inHub && grid->count < uint32_t(kOnlineMaxEntries))
                grid->entries[grid->count++] = {s.racerId, s.gridSlot};
        ToAll(grid);
    }
}

void OnlineHostRelay::LoadEvent()
{
    // The grid goes ahead of the load: every machine sets its event's racers up from it as the
    // event loads (the racers the room seated are the event's, and no other), and it goes again
    // with the start once all have loaded.
    SendGrid();
    if (OLMSG_RoomStateChanged* state = NewOnlineMessage<OLMSG_RoomStateChanged>()) {
        state->value = 4;
        ToAll(state);
    }
    if (OLMSG_LoadEvent* load = NewOnlineMessage<OLMSG_LoadEvent>()) {
        // Each racer's load value is its team: none in a race; in a round of cops and robbers the
        // racers alternate between teams 1 and 2 in the order of their racer ids (racer 1, the
        // host's, on team 1, the cops of the first round).
        std::vector<const Seat*> racers;
        for (const Seat& s : mSeats)
            if (s.player >= 0 && s.inHub)
                racers.push_back(&s);
        std::sort(racers.begin(), racers.end(), [](const Seat* a, const Seat* b) { return a->racerId < b->racerId; });
        uint32_t seated = 0;
        for (const Seat* s : racers)
            if (load->count < uint32_t(kOnlineMaxEntries))
                load->entries[load->count++] = {s->racerId, mHasRound ? 1u + seated++ % 2u : 0u};
        if (mEvents == 0)
            std::printf("online: relay: the host starts the race: the event loads for %u racer(s)\n",
                        unsigned(load->count));
        else
            std::printf("online: relay: the room's next event loads for %u racer(s)%s\n", unsigned(load->count),
                        mHasRound ? " in two teams" : "");
        ToAll(load);
    }
    ++mEvents;
    mRoundPoint = mRoundCarrier = -1;
    mHeld.clear();
    mLoadingRound = false;
    mPhase = kLoading;
}

int OnlineHostRelay::ClearSeatsForNext()
{
    int racers = 0;
    for (Seat& s : mSeats) {
        if (s.player < 0) {
            // A free seat, or a finished racer whose player left: its result belonged to the
            // event that ended.
            s = Seat{};
            continue;
        }
        s.loaded = false;
        s.finished = false;
        s.arbitrated = false;
        s.finishOrder = 0;
        std::memset(s.result, 0, sizeof(s.result));
        if (s.inHub)
            ++racers;
    }
    mFinishes = 0;
    return racers;
}

bool OnlineHostRelay::NextEvent(const RoundSetup* round)
{
    if (mInner == nullptr || mPhase != kDone)
        return false;
    if (ClearSeatsForNext() == 0)
        return false;
    mHasRound = round != nullptr;
    mRound = round != nullptr ? *round : RoundSetup{};
    mRoundIndex = 0;
    LoadEvent();
    return true;
}

bool OnlineHostRelay::NextRound(uint32_t roundIndex)
{
    if (mInner == nullptr || mPhase != kDone || !mHasRound)
        return false;
    if (ClearSeatsForNext() == 0)
        return false;
    mPhase = kLoading;
    LoadRound(roundIndex);
    return true;
}

void OnlineHostRelay::LoadRound(uint32_t roundIndex)
{
    // Each machine answers with its round-loaded word once the round is loaded there.
    for (Seat& s : mSeats)
        s.loaded = false;
    if (OLMSG_LoadRound* load = NewOnlineMessage<OLMSG_LoadRound>()) {
        load->roundValue = roundIndex;
        std::printf("online: relay: round %u of the event loads for %d racer(s)\n", unsigned(roundIndex + 1),
                    InHub());
        ToAll(load);
    }
    mRoundIndex = roundIndex;
    mLoadingRound = true;
    mRoundPoint = mRoundCarrier = -1;
}

void OnlineHostRelay::TakeHeld()
{
    if (mHeld.empty())
        return;
    std::vector<HeldMessage> held;
    held.swap(mHeld);
    std::printf("online: relay: %d round message(s) that came as the round loaded are taken now\n", int(held.size()));
    for (const HeldMessage& h : held)
        Take(h.player, h.bytes.data(), int32_t(h.bytes.size()), h.local);
}

bool OnlineHostRelay::RacerPresent(uint32_t racerId) const
{
    for (const Seat& s : mSeats)
        if (s.player >= 0 && s.racerId == racerId)
            return true;
    return false;
}

void OnlineHostRelay::RoundMessage(int32_t player, uint32_t type, IOnlineMessage* message, const uint8_t* bytes,
                                   int32_t count, bool local)
{
    // The racer a notification names (the points name none).
    int32_t racer = -1;
    int32_t point = -1;
    if (type == OLMSGType_NotifyPickUp || type == OLMSGType_NotifyDropOff)
        racer = static_cast<OLMSG_OneValue*>(message)->value;
    else if (type == OLMSGType_NotifyPickUpPoint)
        point = static_cast<OLMSG_OneValue*>(message)->value;
    else if (type == OLMSGType_NotifyPlayerBusted)
        racer = static_cast<OLMSG_NotifyPlayerBusted*>(message)->value;
    OhrDelete(message);
    // A machine that loaded the round's event (or the round) runs the round's observer, whose
    // first asks may come before the others have loaded it. What it asks waits until every
    // machine has the round loaded and the round starts: a point given to a machine still
    // loading would reach the round before its observer there starts it, which clears it, and
    // that machine's round would have no money at all (how soon each machine loads is no rule
    // of the round).
    if (mPhase == kLoading && mHasRound) {
        if (int(mHeld.size()) >= kHeldRoundMessages) {
            Refuse(player, type, "too many round messages wait for the round");
            return;
        }
        mHeld.push_back({player, local, std::vector<uint8_t>(bytes, bytes + count)});
        return;
    }
    if (mPhase != kRacing) {
        Refuse(player, type, "no race is being run");
        return;
    }
    if (type == OLMSGType_NotifyPickUp || type == OLMSGType_NotifyDropOff) {
        if (racer < 0 || !OwnsRacer(player, uint32_t(racer))) {
            Refuse(player, type, "the racer is not the sender's");
            return;
        }
    } else if (type == OLMSGType_NotifyPlayerBusted) {
        // The carrier's own machine tells of a bust or a carry out of time; a carrier who left is
        // told of by those who stay.
        if (racer < 0 || (!OwnsRacer(player, uint32_t(racer)) && RacerPresent(uint32_t(racer)))) {
            Refuse(player, type, "the racer is not the sender's");
            return;
        }
    }
    // The round as agreed: a later ask than the one that won is passed over.
    const auto passOver = [this]() { ++mPassedOver; };
    switch (type) {
    case OLMSGType_NotifyPickUpPoint:
        if (mRoundPoint >= 0 || mRoundCarrier >= 0)
            return passOver();
        if (point < 0) {
            Refuse(player, type, "no such point");
            return;
        }
        mRoundPoint = point;
        break;
    case OLMSGType_NotifyPickUp:
        if (mRoundPoint < 0 || mRoundCarrier >= 0)
            return passOver();
        mRoundCarrier = racer;
        break;
    case OLMSGType_NotifyDropOff:
    case OLMSGType_NotifyPlayerBusted:
        if (mRoundCarrier < 0 || racer != mRoundCarrier)
            return passOver();
        mRoundCarrier = -1;
        mRoundPoint = -1;
        break;
    case OLMSGType_UpdatePursuit:
        if (mRoundCarrier < 0 || !OwnsRacer(player, uint32_t(mRoundCarrier))) {
            Refuse(player, type, "the sender carries nothing");
            return;
        }
        break;
    default:
        break;
    }
    if (type == OLMSGType_NotifyPickUpPoint || type == OLMSGType_NotifyPickUp || type == OLMSGType_NotifyDropOff ||
        type == OLMSGType_NotifyPlayerBusted)
        std::printf("online: relay: round: %s (racer %d, point %d)\n",
                    type == OLMSGType_NotifyPickUpPoint ? "the pick-up point is chosen"
                    : type == OLMSGType_NotifyPickUp    ? "the money is picked up"
                    : type == OLMSGType_NotifyDropOff   ? "the money is dropped off"
                                                        : "the carrier is busted or out of time",
                    int(racer), int(mRoundPoint));
    // The pursuit data is the carrier's: its own machine applied it already.
    const bool toSender = type != OLMSGType_UpdatePursuit;
    (void)local;
    Forward(player, bytes, count, true, toSender);
}
