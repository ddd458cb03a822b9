#pragma once
// Reliable, ordered packet connection between two peers over UDP, with an unreliable channel on
// the side. Connections that use the same local port share one socket; every connection of the
// process sits in one list, and each arriving datagram is offered to all of them. Reliable
// packets stay in a send window until the peer acknowledges them; small ones are packed several
// to a datagram, and recently sent small packets are repeated inside later datagrams.
//
// Datagram (big-endian): sequence word, acknowledgement word, payload. Sequence words: 1 connect
// request (acknowledgement = key, payload = the sender's client id), 2 connect accepted, 3
// disconnect, 4 resend request (acknowledgement = the sequence expected next), 5 connect request
// of a listening side that knows its peer; 128..255 unreliable packets; 256 and up reliable
// packets; with the top 4 bits k non-zero, a packed datagram of k + 1 consecutive reliable
// packets whose highest sequence is the low 28 bits (see CommUdpUnpack).
#include <atomic>
#include <cstdint>

struct CommRef;

// Event flags given to the event callback: data arrived, callback installed, 250-ms tick.
constexpr int kCommEventData = 1;
constexpr int kCommEventInstalled = 2;
constexpr int kCommEventTick = 4;
using CommEventCallback = void (*)(CommRef* ref, int events);

// Send flags: bit 0 unreliable, bit 1 (with bit 0) to the broadcast address at the peer's port.
constexpr uint32_t kCommSendUnreliable = 1;
constexpr uint32_t kCommSendBroadcast = 2;

// The operation table and the statistics every connection type shares; the game link reaches its
// connection through it.
struct CommRef {
    CommRef* (*Construct)(int maxPacket, int receiveWindow, int sendWindow);
    void (*Destroy)(CommRef* ref);
    int (*Constant)(CommRef* ref);
    void (*Idle)(CommRef* ref);
    int (*Listen)(CommRef* ref, const char* address);
    int (*Unlisten)(CommRef* ref);
    int (*Connect)(CommRef* ref, const char* address);
    int (*Unconnect)(CommRef* ref);
    int (*Callback)(CommRef* ref, CommEventCallback callback);
    int (*Status)(CommRef* ref);
    int (*Control)(CommRef* ref, uint32_t selector, int value);
    uint32_t (*Tick)(CommRef* ref);
    int (*Send)(CommRef* ref, const void* data, int length, uint32_t flags);
    int (*Peek)(CommRef* ref, void* buffer, int size, uint32_t* when);
    int (*Recv)(CommRef* ref, void* buffer, int size, uint32_t* when);

    uint32_t memGroup;
    void* user;            // the layer above (the game link)
    uint16_t maxPacket;    // P
    uint8_t receiveWindow; // R slots
    uint8_t sendWindow;    // S slots
    // Statistics (datagrams and their bytes, 8-byte headers included; 28 bytes of overhead per
    // datagram sent).
    std::atomic<uint32_t> bytesReceived;
    std::atomic<uint32_t> packetsSent;
    std::atomic<uint32_t> packetsReceived;
    std::atomic<uint32_t> packetsLost;
    std::atomic<uint32_t> overheadBytes;
    std::atomic<uint32_t> bytesSent;
};

// CommUdpState results.
constexpr int kCommStatusIdle = 1;       // idle or closed
constexpr int kCommStatusConnecting = 2; // connecting or listening
constexpr int kCommStatusConnected = 3;

constexpr int kCommUdpHeader = 8;
constexpr int kCommUdpMaxDatagram = 1264;                      // what receivers read
constexpr int kCommUdpMaxPayload = kCommUdpMaxDatagram - kCommUdpHeader;
constexpr uint32_t kCommUdpFirstReliable = 256;
constexpr uint32_t kCommUdpFirstUnreliable = 128;
constexpr uint32_t kCommUdpPackedFlag = 0x10000000;
constexpr int kCommUdpMaxParts = 16;

// Null for sizes outside P 1..65535, windows 2..255, or when memory runs out.
CommRef* CommUdpCreate(int maxPacket, int receiveWindow, int sendWindow);
void CommUdpDestroy(CommRef* ref);
// "a.b.c.d:port[:port2][#key]" (the address may be 0 or absent). 0; -2 unless idle; -3 without a
// port; -4 when no socket opens; -5 (-9 for an invalid argument) when no port can be bound.
int CommUdpListen(CommRef* ref, const char* address);
// The same text with an address and a port required: with port2 the first port is the local one
// and port2 the peer's; without it the peer's port is the given one and the local port one more.
int CommUdpConnect(CommRef* ref, const char* address);
// Leaves listening or the connection (a connected one sends a disconnect); state idle.
int CommUdpUnlisten(CommRef* ref);
// 1 idle or closed, 2 connecting or listening, 3 connected.
int CommUdpState(CommRef* ref);
// The socket the connection sends and receives through (shared with the other connections on
// its local port); null before it listens or connects, and after it lets go.
struct NetSocket* CommUdpSocket(CommRef* ref);
// 'clid' client id, 'rlmt' repeat limit (at most 1256), 'ulmt' unacknowledged-bytes limit; 0, or
// -1 for other selectors.
int CommUdpControl(CommRef* ref, uint32_t selector, int value);
int CommUdpSetCallback(CommRef* ref, CommEventCallback callback);
uint32_t CommUdpTick();
// -2 unless connected; 0 when the send window is full; -6 for a length over the payload room;
// length 0: the packets in the window plus 1. Else the packets in the window (1 for unreliable).
int CommUdpSend(CommRef* ref, const void* data, int length, uint32_t flags);
// -7 when nothing waits; -6 when the packet is longer than a positive size; else its length (the
// packet copied when size is positive, its arrival time stored when `when` is given).
int CommUdpPeek(CommRef* ref, void* buffer, int size, uint32_t* when);
int CommUdpRecv(CommRef* ref, void* buffer, int size, uint32_t* when);

// The socket callback: processes arrivals and timers, or counts a skipped pass when another thread
// holds the connections.
int CommUdpSocketCallback(struct NetSocket* socket, int zero, void* user);

// One packet of a packed datagram: its sequence and where its payload lies.
struct CommUdpPart {
    uint32_t sequence;
    uint16_t offset;
    uint16_t length;
};
// Splits the payload of a packed datagram (sequence word with a non-zero top nibble k): the highest
// packet's payload first, then each lower packet's payload followed by its length byte, read from
// the end. Writes the k + 1 parts in ascending sequence order and returns their count, or -1 when
// the lengths do not fit the payload or the lowest sequence is not a reliable one.
int CommUdpUnpack(uint32_t sequenceWord, const uint8_t* payload, int length, CommUdpPart* parts, int maxParts);
