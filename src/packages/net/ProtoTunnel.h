#pragma once
// The tunnel: all datagram traffic with each peer goes over one UDP socket, packed and enciphered.
// A tunnel stands for one peer and is known by a tunnel id that doubles as a virtual IPv4 address.
// Game code binds datagram sockets to virtual ports and sends to (tunnel id, port); the send hook
// queues such datagrams as sub-packets and a flush sends them together in one tunnel datagram to
// the peer's real address. Arrived tunnel datagrams are deciphered, split and each sub-packet is
// pushed into the socket bound to its port, with the tunnel id as the source address.
//
// Tunnel datagram (big-endian): head word (the sender's cipher position in units of 4 key-stream
// bytes; in clear mode the enciphered-range length, low byte first), n header words
// (length << 4 | port index), the payloads in header order. Port index 7 carries the 6-byte
// control block {0, client id, active flag} under the header word 0x0067. The header words, the
// control block and the payloads of enciphered ports form one RC4-enciphered range.
#include <cstddef>
#include <cstdint>

#include "packages/net/NetUtil.h"

struct ProtoTunnelRef;
struct NetSocket;

constexpr int kTunnelPorts = 8;
constexpr int kTunnelControlPort = 7;
constexpr int kTunnelMaxPayload = 1259;   // largest tunnelled sub-packet
constexpr int kTunnelMaxSubPackets = 8;   // per datagram, besides the control block
constexpr int kTunnelMaxDatagram = 1264;  // receivers read at most this many bytes
constexpr int kTunnelControlLength = 6;
constexpr uint16_t kTunnelControlHeader = 0x0067;
constexpr int kTunnelKeySlots = 8;
constexpr int kTunnelKeyLength = 128;     // key slot size, NUL included
constexpr uint32_t kTunnelFirstId = 0x01000000;
// How far (units of 4 key-stream bytes) a datagram's head word may be ahead of the receiving
// stream; behind it by up to 16384 units a datagram is late.
constexpr int kTunnelAheadWindow = 8192;

struct ProtoTunnelInfo {
    uint32_t remoteClientId;
    uint32_t remoteAddress; // host order
    uint16_t remotePort;    // 0: the module's own port
    uint16_t ports[kTunnelPorts];
    uint8_t portFlags[kTunnelPorts]; // bit 0: payloads of this port index are enciphered
};

// Send or receive statistics as 'snds' / 'rcvs' copy them (12 bytes).
struct ProtoTunnelStats {
    uint32_t bytes;
    uint32_t payloadBytes; // control blocks included
    uint16_t datagrams;
    uint16_t subPackets;
};
static_assert(sizeof(ProtoTunnelStats) == 12, "tunnel statistics are 12 bytes");

// A cipher stream and its position (units of 4 key-stream bytes).
struct ProtoTunnelStream {
    NetRc4State rc4;
    uint16_t position;
};

// One sub-packet of a split datagram: port index and where its payload lies.
struct ProtoTunnelSubPacket {
    uint8_t port;
    uint16_t offset;
    uint16_t length;
};

// Null when the module cannot be allocated or no socket can be bound (to `port`, then to any port).
ProtoTunnelRef* ProtoTunnelCreate(int maximumTunnels, int port);
void ProtoTunnelDestroy(ProtoTunnelRef* ref);
// The tunnel id, or -1 when the module is full or the peer's tunnel has no free key slot. A peer
// that has a tunnel already gets the same id with one more reference and key.
int ProtoTunnelAlloc(ProtoTunnelRef* ref, const ProtoTunnelInfo* info, const char* key);
// Drops one reference (and the key); the last reference flushes and removes the tunnel.
void ProtoTunnelFree(ProtoTunnelRef* ref, uint32_t tunnelId, const char* key);
// Flushes every tunnel once the flush interval ('rate') has passed since the last flush.
void ProtoTunnelUpdate(ProtoTunnelRef* ref);
// 'clid' client id, 'flsh' flush the tunnel `value`, 'mode' (0 enciphered, else clear), 'rate'
// flush interval in ms, 'spam' debug level; others go to NetSocketControl(null, ...).
int ProtoTunnelControl(ProtoTunnelRef* ref, uint32_t selector, int value, void* pointer, void* pointer2);
// 'lprt' local port; 'rfsd' the datagrams no tunnel took (from a stranger, forged, late or
// unreadable: dropped, only counted); 'rcvs'/'snds' statistics of the tunnel at array index
// `index` (12 bytes);
// 'sock' the module's socket pointer (a pointer-sized buffer); 'vtop' the remote address of the
// tunnel `index` (with 16 bytes of buffer also its socket address); others -1.
int ProtoTunnelStatus(ProtoTunnelRef* ref, uint32_t selector, int index, void* buffer, int bufferLength);

// The socket layer's send hook and the module socket's receive callback.
int ProtoTunnelSendHook(NetSocket* socket, int type, const uint8_t* data, int length, const NetSockAddr* to,
                        void* user);
int ProtoTunnelRecvCallback(NetSocket* socket, int zero, void* user);

// Wire helpers (no module needed). Walks the clear header words of a datagram: the sub-packets
// (at most 9: eight and a control block) whose lengths end exactly at the datagram's end, or -1.
int ProtoTunnelSplit(const uint8_t* datagram, int length, ProtoTunnelSubPacket* out, int outCount);
// Deciphers an enciphered datagram in place with a copy of `stream`: the sub-packet count (the
// stream then advanced past it), 0 for a late datagram (behind the stream), -1 when it does not
// decode (the datagram is left as it was).
int ProtoTunnelDecrypt(uint8_t* datagram, int length, ProtoTunnelStream* stream, const uint8_t* portFlags);
