#pragma once
// The socket layer: non-blocking sockets in records that every protocol module uses. Datagram and
// raw sockets are read by one receive thread that parks each arrived datagram in the socket's one
// receive slot until its owner reads it; an optional callback per socket runs on arrival and at an
// interval from the library thread. Datagram sockets can be bound to virtual ports (no system
// socket: the tunnel delivers into them with 'push' and takes their sends through the send hook).
// Destinations are rewritten through an address map and a name map.
#include <cstddef>
#include <cstdint>

#include "packages/net/NetUtil.h"

struct NetSocket;

constexpr int kNetSockStream = 1;
constexpr int kNetSockDgram = 2;
constexpr int kNetSockRaw = 3;
constexpr int kNetSlotSize = 1264;

// Result codes of socket calls.
constexpr int kNetErrNothing = -1;     // nothing received, or the stream was closed by the peer
constexpr int kNetErrNotConn = -2;
constexpr int kNetErrUnreach = -5;
constexpr int kNetErrRefused = -6;
constexpr int kNetErrOther = -7;
constexpr int kNetErrInvalid = -11;    // invalid argument, or an operation on a closed socket
constexpr int kNetErrReset = -13;

// Callback flag: call the callback when a datagram arrives.
constexpr uint32_t kNetCallbackOnReceive = 2;
using NetSocketCallback = int (*)(NetSocket* socket, int zero, void* user);
// Send hook: returns the number of bytes it took (positive: the socket layer sends nothing).
using NetSendHook = int (*)(NetSocket* socket, int type, const uint8_t* data, int length, const NetSockAddr* to,
                            void* user);

// Address-map entry (20 bytes): destinations whose address AND mask equals `match` (and whose
// port is matchPort, when that is not 0) go to `replacement` (0 marks a free entry) and
// replacementPort (0 keeps the port); `stamp` is written big-endian into bytes 8..11.
struct NetAddressMapEntry {
    uint32_t match;
    uint32_t mask;
    uint32_t replacement;
    uint32_t stamp;
    uint16_t matchPort;
    uint16_t replacementPort;
};
static_assert(sizeof(NetAddressMapEntry) == 20, "address-map entry is 20 bytes");

// Name-map entry (108 bytes): a wildcard pattern over dotted address texts ("*x" ends with x, "x*"
// starts with x; empty marks a free entry) and the address used for a match (host order).
struct NetNameMapEntry {
    char pattern[96];
    uint32_t address;
    uint8_t unused[8];
};
static_assert(sizeof(NetNameMapEntry) == 108, "name-map entry is 108 bytes");

constexpr int kNetMapEntries = 32;

// -1 when the layer runs already, -2 when its state cannot be allocated, else 0. Starts the
// library thread too, at `priority` (a host thread priority level).
int NetSocketStartup(int priority);
// -1 without a state. Closes every socket and stops both threads.
int NetSocketShutdown(int keepSystem);

NetSocket* NetSocketOpen(int family, int type, int protocol);
// Wraps an existing system socket (-1 makes a new one), as for accepted connections.
NetSocket* NetSocketWrap(int handle, int family, int type, int protocol);
int NetSocketClose(NetSocket* socket);
int NetSocketBind(NetSocket* socket, const NetSockAddr* address, int length);
int NetSocketConnect(NetSocket* socket, const NetSockAddr* address, int length);
int NetSocketListen(NetSocket* socket, int backlog);
NetSocket* NetSocketAccept(NetSocket* socket, NetSockAddr* address, int* length);
int NetSocketSend(NetSocket* socket, const void* data, int length, int flags, const NetSockAddr* to, int toLength);
int NetSocketRecv(NetSocket* socket, void* buffer, int size, int flags, NetSockAddr* from, int* fromLength);
int NetSocketInfo(NetSocket* socket, uint32_t selector, int value, void* buffer, int bufferLength);
int NetSocketSetCallback(NetSocket* socket, uint32_t flags, uint32_t intervalMs, void* user, NetSocketCallback callback);
int NetSocketControl(NetSocket* socket, uint32_t selector, int value, void* pointer, void* pointer2);
// Applies the name and address maps; returns `result` when an entry applied, else `destination`.
const NetSockAddr* NetSocketMapAddress(NetSockAddr* result, const NetSockAddr* destination);
// Maps a system error of a failed call to the result codes above.
int NetSocketTranslateError(int result);
// The layer's periodic task: interval callbacks, then the records closed before this pass are freed.
void NetSocketIdle(void* user);
int NetWildcardMatch(const char* text, const char* pattern);

// Local-address override ('ladr'), host order, 0 when none.
uint32_t NetSocketLocalOverride();
// Memory group of the socket layer's state ('dflt' while it is not running).
uint32_t NetSocketMemGroup();
// Whether the layer runs.
bool NetSocketRunning();
