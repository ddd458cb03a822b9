#pragma once
// Moves race messages between the peers of the active online game. Outgoing messages wait in one
// list until the per-frame pump serialises them; one of 485 bytes or more is cut into
// OLMSG_BigMessage fragments of at most 462 payload bytes. Received datagrams become messages at
// once: clock syncs and car states are handled on the spot, the rest wait for the per-frame drain.
// Fragments gather in piles (per peer and time key) until every byte of their message has come.
// A fragment is taken only when its numbers fit its message (offset and length not negative,
// offset + length within the total, the total at most 2,592 bytes, the payload as long as its
// length); each peer keeps at most kPilesPerPeer piles and a pile expires after kPileLifetimeMs.
#include <cstdint>

class IOnlineMessage;
struct OnlineMessage;

// The peer game of the online-service client as the online layer uses it: the transport sends
// through it, the active game reads its players (by player id) and the relay's latency.
class IOnlinePeerGame {
public:
    virtual ~IOnlinePeerGame() = default;
    // To every peer: the bytes, reliably and in order when `reliable`.
    virtual void SendToAll(const uint8_t* bytes, int32_t count, bool reliable, int32_t channel) = 0;
    virtual int32_t PlayerCount() { return 0; }
    // The player id of player `index`; -1 out of range.
    virtual int32_t PlayerAt(int32_t index) { (void)index; return -1; }
    virtual int32_t LocalPlayer() { return -1; }
    // The name of the player with that player id; null when the game has no such player.
    virtual const char* PlayerName(int32_t playerId) { (void)playerId; return nullptr; }
    virtual void Leave() {}
    // The relay connection's current latency in milliseconds; false without a relay connection.
    virtual bool RelayLatency(float* milliseconds) { (void)milliseconds; return false; }
    // Whether this program hosts the game (and so runs its relay).
    virtual bool IsHost() { return false; }
    // To the one player with that player id (a host's link to it): the bytes.
    virtual void SendToPlayer(int32_t playerId, const uint8_t* bytes, int32_t count, bool reliable)
    {
        (void)playerId, (void)bytes, (void)count, (void)reliable;
    }
};
// The active game's peer game (null: none, sends are lost).
void SetOnlinePeerGame(IOnlinePeerGame* game);
IOnlinePeerGame* GetOnlinePeerGame();

// What a received message does: set by the online game's handlers (null: received messages are
// read and dropped).
using OnlineMessageHandler = void (*)(IOnlineMessage& message, int32_t sourcePeer);
void SetOnlineMessageHandler(OnlineMessageHandler handler);
// Deserialises and handles (when it reads back whole) a received message, then deletes it.
void HandleAndDeleteOnlineMessage(OnlineMessage* message);

constexpr int32_t kOnlineWholeMessageLimit = 485; // serialised size from which fragments travel
constexpr int32_t kOnlineFragmentOverhead = 24;
constexpr int32_t kOnlineFragmentPayload = 486 - kOnlineFragmentOverhead; // 462
constexpr int kPilesPerPeer = 4;
constexpr int kPileCount = 32;
constexpr uint32_t kPileLifetimeMs = 10000;

// Appends a message built for sending (NewOnlineMessage) to the outgoing list; the pump deletes it.
void QueueOutgoingOnlineMessage(IOnlineMessage* message);
void PumpOutgoingOnlineMessages();
void SendOnlineMessage(OnlineMessage* message);
// Entry for every datagram received from a peer (any thread).
void ReceiveOnlineMessage(int32_t sourcePeer, const uint8_t* bytes, int32_t count);
void ProcessIncomingOnlineMessages();
void DeleteFragmentPilesOfPeer(int32_t peer);
void DeleteAllFragmentPiles();
void ClearAllOnlineMessages();

// Counters for checks and the run's report.
struct OnlineTransportCounters {
    uint32_t sent = 0;           // datagrams handed to the peer game
    uint32_t fragmentsSent = 0;
    uint32_t received = 0;       // datagrams received
    uint32_t dropped = 0;        // datagrams, fragments or messages refused
    uint32_t reassembled = 0;
};
OnlineTransportCounters& GetOnlineTransportCounters();
int OnlineFragmentPileCount();
int OnlineIncomingCount();
int OnlineOutgoingCount();
