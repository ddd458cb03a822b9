#pragma once
// The game link: a stream of typed packets over one connection (reliable UDP), with a receive
// buffer of whole records, a round-trip estimate from timing trailers, and traffic statistics.
//
// On the connection each packet is its payload, then (when kind bit 6 is set) a 10-byte timing
// trailer {u32 the sender's estimate of the receiver's clock, u32 the sender's clock, u16 the
// sender's latency estimate} in network order, then the kind byte.
#include <cstdint>

#include "packages/net/NetLib.h"

struct CommRef;
struct GameLinkRef;

// A record as exchanged with the caller, records back to back: `size` is the stride (on receive
// 8 + length rounded up to 4; send records may leave more room), then the payload.
struct GameLinkRecord {
    int32_t size;
    uint16_t length;
    uint8_t kind;
    uint8_t pad;
};
static_assert(sizeof(GameLinkRecord) == 8, "record head is 8 bytes");

constexpr uint8_t kGameLinkKeepAlive = 0;  // never delivered
constexpr uint8_t kGameLinkDisconnect = 2; // closes the connection instead of being sent
constexpr uint8_t kGameLinkUnreliable = 7;
constexpr uint8_t kGameLinkBroadcast = 8;
constexpr uint8_t kGameLinkTimed = 0x40;   // on the wire: a timing trailer precedes the kind
constexpr int kGameLinkTrailer = 10;

struct GameLinkLatencyBucket {
    uint16_t minimum;
    uint16_t maximum;
    uint16_t average;
    uint16_t count;
};

// Statistics as GameLinkStatus returns them.
struct GameLinkStats {
    uint32_t statusTime;
    uint32_t updateCount;  // raised by every packet taken and every processing pass
    uint32_t latency;      // average + deviation
    uint32_t peerLatency;
    uint32_t createTime;
    uint32_t bytesSent;     // payload bytes
    uint32_t bytesReceived; // payload bytes
    uint32_t lastSend;
    uint32_t lastReceive;
    uint32_t sendActive, receiveActive, sendIdle, receiveIdle; // activity marks
    uint32_t sendRate;          // payload bytes per second
    uint32_t linkSendRate;      // the connection's bytes per second, headers included
    uint32_t linkRawSendRate;   // the same with the connection's overhead
    uint32_t packetRate;        // packets sent per second
    uint32_t linkPacketRate;    // the connection's datagrams sent per second
    uint32_t lastRateTime;
    uint32_t linkPacketsSent, linkPacketsReceived, linkPacketsLost;
    uint8_t connecting;            // the connection's state is 2
    uint8_t connectingOrConnected; // 2 or 3
    uint32_t lastSampleTime;
    uint32_t bucket; // the current latency bucket
    GameLinkLatencyBucket buckets[32];
};

using GameLinkNotify = void (*)(void* user, int event);

// Input sizes below 4096 become 4096. Null when memory runs out or the connection is null.
GameLinkRef* GameLinkCreate(CommRef* connection, bool ownsConnection, int inputSize);
void GameLinkDestroy(GameLinkRef* link);
// `function(user, 1)` when new packets are buffered.
void GameLinkSetCallback(GameLinkRef* link, void* user, GameLinkNotify function);
// Sends the records in order (length 1: only the first); kind 2 disconnects. The bytes of records
// consumed: sending stops at the first record that is not accepted or does not fit the buffer.
int GameLinkSend(GameLinkRef* link, const void* records, int length);
// Takes buffered records (pulling from the connection first when none are buffered): size 1 takes
// one record; a smaller size than what is buffered takes the whole records that fit; a null buffer
// discards them. The bytes taken.
int GameLinkRecv(GameLinkRef* link, void* buffer, int size);
// The buffered length; the first record (null when empty).
int GameLinkPeek(GameLinkRef* link, const GameLinkRecord** first);
// The statistics, brought up to date.
const GameLinkStats* GameLinkStatus(GameLinkRef* link);

// The connection's event callback.
void GameLinkCallback(CommRef* connection, int events);
