// Socket layer over the system's BSD sockets, with one receive thread for datagram and raw sockets.
#include "packages/net/NetSocket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/RawIcmp.h"
#include "host/Thread.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"

// Provides non-blocking sockets with callbacks, holding one received packet per datagram or raw
// socket. The receive thread fills a socket's slot and runs its callback; NetSocketRecv empties
// the slot and wakes the thread for the next packet, while streams are read straight from the
// system. The global lock guards the socket list and mapping tables and is taken before the
// receive-event lock, which the thread holds while it polls. NetSocketClose moves a record to a
// closed list, and NetSocketIdle, a periodic task, makes timed callbacks and frees closed records.
// NetSocketStartup must run before sockets are opened.
struct NetSocket {
    NetSocket* next;
    // Links the closed list, apart from next, which NetSocketClose clears when it takes the record
    // out of the open list.
    NetSocket* nextFree;
    int32_t family, type, protocol;
    // 0 while the outcome of a connect is unknown or none was started, 1 once connected, -1 after
    // a failure, which stays until the next connect or close.
    int8_t connState;
    // Set by a bind to a registered virtual port: the record then has no descriptor, and packets
    // reach its slot through the "push" control.
    uint8_t isVirtual;
    uint8_t isStandIn; // a raw socket served by the host's ICMP stand-in
    uint16_t virtualPort;
    int fd;
    uint32_t cbFlags;
    std::atomic<uint32_t> cbLast; // 0xFFFFFFFF while the callback runs
    uint32_t cbInterval;
    void* cbUser;
    NetSocketCallback cb;
    NetLock recvLock;
    int32_t lastError;
    NetSockAddr source;
    int32_t recvCount; // bytes in the slot; 0 empty; -1 after a failed receive
    uint32_t freeAfterPass; // the idle pass number after which the closed record may be freed
    uint8_t slot[kNetSlotSize];
};

namespace {

constexpr uint32_t kTag = NetSel("twsk");
constexpr uint32_t kRunning = 0xFFFFFFFFu;
constexpr int kMaxPollSockets = 64;

// State of the whole layer in one block. gState is null before start-up and after shutdown, which
// is how functions here tell whether the layer runs.
struct SocketState {
    NetSocket* head;
    NetSocket* closed;
    NetAddressMapEntry addrMap[kNetMapEntries];
    NetNameMapEntry nameMap[kNetMapEntries];
    // 0 marks a free entry, so port 0 cannot be a virtual port.
    uint16_t virtualPorts[kNetMapEntries];
    uint32_t memGroup;
    uint32_t localOverride;
    NetLock recvEventLock;
    NetSendHook sendHook;
    void* sendHookUser;
    uint32_t generation; // changes whenever the socket list changes
    uint32_t idlePass;
    int idleDepth; // periodic passes running on this thread (a callback may run one inside another)
};
// The "xmap" and "xnam" selectors copy these tables as raw bytes to and from callers, so a changed
// field would change what callers must pass.
static_assert(sizeof(NetAddressMapEntry) * kNetMapEntries == 640, "address map is 640 bytes");
static_assert(sizeof(NetNameMapEntry) * kNetMapEntries == 3456, "name map is 3456 bytes");

SocketState* gState = nullptr;
std::atomic<int> gRecvThreadHandle{0};
std::atomic<int> gRecvThreadAlive{0};
int gWakeFd = -1;

// Ends the receive thread's poll. The eventfd is non-blocking: a write that would overflow its
// counter fails instead of waiting, and the descriptor is readable by then anyway.
void Wake()
{
    if (gWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(gWakeFd, &one, sizeof(one));
    }
}

// Port and address are copied as bytes because both structures hold them in network order; a
// conversion here would swap them.
sockaddr_in ToSystem(const NetSockAddr& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    std::memcpy(&s.sin_port, a.port, 2);
    std::memcpy(&s.sin_addr, a.addr, 4);
    return s;
}

NetSockAddr FromSystem(const sockaddr_in& s)
{
    NetSockAddr a{};
    a.family = kNetAfInet;
    std::memcpy(a.port, &s.sin_port, 2);
    std::memcpy(a.addr, &s.sin_addr, 4);
    return a;
}

// Stores the value most significant byte first: 0x01020304 becomes 1, 2, 3, 4 in the first four
// extra bytes.
void StampTime(NetSockAddr& a, uint32_t t)
{
    a.extra[0] = uint8_t(t >> 24);
    a.extra[1] = uint8_t(t >> 16);
    a.extra[2] = uint8_t(t >> 8);
    a.extra[3] = uint8_t(t);
}

// Gives -1 for an unknown type, which NetSocketOpen turns into a null socket.
int SystemType(int type)
{
    switch (type) {
    case kNetSockStream: return SOCK_STREAM;
    case kNetSockDgram: return SOCK_DGRAM;
    case kNetSockRaw: return SOCK_RAW;
    default: return -1;
    }
}

// Runs the arrival callback; called with the global lock and the socket's receive lock held.
void RecvComplete(NetSocket* s)
{
    StampTime(s->source, NetLibTickMs());
    if (s->cbLast.load() != kRunning && s->cb != nullptr && (s->cbFlags & kNetCallbackOnReceive) != 0) {
        // The mark keeps the idle pass from calling the callback again while it runs. The time
        // stored afterwards restarts the interval that the pass measures.
        s->cbLast.store(kRunning);
        s->cb(s, 0, s->cbUser);
        s->cbLast.store(NetLibTickMs());
    }
}

// Tries one receive into the empty slot: true when the socket must be waited on.
bool StartRecv(NetSocket* s)
{
    // A count of -1 also occupies the slot: the error stays, and the socket is neither read nor
    // polled, until NetSocketRecv reports it and sets the count to 0.
    if (s->recvCount != 0 || s->isVirtual || s->fd < 0)
        return false;
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    const ssize_t n = recvfrom(s->fd, s->slot, kNetSlotSize, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &fromLen);
    if (n > 0) {
        s->recvCount = int32_t(n);
        s->lastError = 0;
        s->source = FromSystem(from);
        RecvComplete(s);
        return false;
    }
    if (n == 0)
        return true; // an empty datagram carries nothing: wait for the next
    // An interrupted call is treated like no data; if a packet is waiting, the poll that follows
    // returns at once and the receive is tried again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return true;
    s->recvCount = -1;
    s->lastError = errno;
    return false;
}

uint32_t ReceiveThread(void*)
{
    gRecvThreadAlive.store(1);
    // Entry 0 is the wake descriptor, so up to 64 waiting sockets take entries 1 to 64.
    pollfd fds[kMaxPollSockets + 1];
    while (gRecvThreadHandle.load() != 0) {
        NetLockEnter(nullptr);
        int count = 1;
        fds[0] = pollfd{gWakeFd, POLLIN, 0};
    restart:
        count = 1;
        for (NetSocket* s = gState->head; s != nullptr && count <= kMaxPollSockets; s = s->next) {
            if (s->type != kNetSockDgram && s->type != kNetSockRaw)
                continue;
            // The callback may close s, which clears s->next, so the walk cannot go on from it. A
            // changed generation reveals this, and the poll set is rebuilt from the head of the
            // list.
            const uint32_t generation = gState->generation;
            NetLockEnter(&s->recvLock);
            bool wait = false;
            // A socket whose slot stays full is left out of the poll set, or poll would return at
            // once for a packet with nowhere to go. If the callback already read the slot, the
            // wake from NetSocketRecv ends the coming poll and the next round receives again.
            if (s->recvCount <= 0)
                wait = StartRecv(s);
            const bool stillSlotEmpty = s->recvCount == 0;
            NetLockLeave(&s->recvLock);
            if (gState->generation != generation)
                goto restart; // a callback opened or closed sockets
            if (wait && stillSlotEmpty)
                fds[count++] = pollfd{s->fd, POLLIN, 0};
        }
        // Taken before the global lock is given up, so no closer can slip in between and close a
        // descriptor listed in fds. A closer takes the global lock, wakes the poll and then waits
        // for this lock.
        NetLockEnter(&gState->recvEventLock);
        NetLockLeave(nullptr);
        poll(fds, nfds_t(count), -1);
        NetLockLeave(&gState->recvEventLock);
        // One read resets the eventfd counter, so several wakes cost one extra round. Left unread,
        // it would end each later poll immediately.
        if (fds[0].revents != 0) {
            uint64_t v;
            [[maybe_unused]] ssize_t r = read(gWakeFd, &v, sizeof(v));
        }
    }
    gRecvThreadAlive.store(0);
    return 0;
}

NetSocket* MakeRecord(int fd, int family, int type, int protocol)
{
    NetSocket* s = static_cast<NetSocket*>(NetAllocTagged(sizeof(NetSocket), kTag, gState->memGroup));
    if (s == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof(NetSocket));
    new (&s->cbLast) std::atomic<uint32_t>(0);
    s->fd = fd;
    int one = 1;
    ioctl(fd, FIONBIO, &one);
    if (type == kNetSockDgram)
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    s->family = family;
    s->type = type;
    s->protocol = protocol;
    NetLockInit(&s->recvLock, "recvthread");
    NetLockEnter(nullptr);
    s->next = gState->head;
    gState->head = s;
    ++gState->generation;
    NetLockLeave(nullptr);
    // The receive thread polls without a time limit, so it must be woken to notice the new socket.
    Wake();
    return s;
}

// Gives -1 when there is no descriptor to ask; a socket not bound yet reports port 0.
int BoundPort(NetSocket* s)
{
    if (s->isVirtual)
        return s->virtualPort;
    if (s->fd < 0)
        return -1;
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (getsockname(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

// Moves connState on and returns it. A pending connect is checked with a poll that does not wait,
// so the caller can ask repeatedly; -1 is final here, as neither branch handles it.
int ConnectionState(NetSocket* s)
{
    if (s->connState == 0) {
        pollfd p{s->fd, POLLOUT, 0};
        if (poll(&p, 1, 0) > 0) {
            int err = 0;
            socklen_t len = sizeof(err);
            // A non-blocking connect reports its outcome here once the socket becomes writable.
            // Reading SO_ERROR also clears it, so the result has to be kept in connState.
            getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0 || (p.revents & (POLLERR | POLLNVAL)) != 0)
                s->connState = -1;
            else if ((p.revents & POLLOUT) != 0)
                s->connState = 1;
        }
    } else if (s->connState > 0) {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        if (getpeername(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 &&
            NetSocketTranslateError(-1) == kNetErrNotConn)
            s->connState = -1;
    }
    return s->connState;
}

} // namespace

// Reads errno, so it must directly follow the failed call. Conditions that merely mean "not yet"
// become 0: a connect in progress looks like success, and a send that would block looks like 0
// bytes sent.
int NetSocketTranslateError(int result)
{
    if (result >= 0)
        return result;
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since equal case labels are an error.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case EINTR:
        return 0;
    case EINVAL: return kNetErrInvalid;
    case ENETUNREACH:
    case EHOSTUNREACH: return kNetErrUnreach;
    case ENOTCONN: return kNetErrNotConn;
    case ECONNREFUSED: return kNetErrRefused;
    case ECONNRESET:
    case EPIPE: return kNetErrReset;
    default: return kNetErrOther;
    }
}

int NetSocketStartup(int priority)
{
    if (gState != nullptr)
        return -1;
    SocketState* st = static_cast<SocketState*>(NetAllocTagged(sizeof(SocketState), kTag, NetMemGroupCurrent()));
    if (st == nullptr)
        return -2;
    std::memset(static_cast<void*>(st), 0, sizeof(SocketState));
    st->memGroup = NetMemGroupCurrent();
    NetLockInit(&st->recvEventLock, "recv-event-crit");
    NetLockEnter(nullptr);
    gState = st;
    NetLockLeave(nullptr);
    // gState is set by now because the idle pass uses it. The task is added after the library
    // start-up, which empties the task table and would drop an earlier entry.
    NetLibStartup(priority);
    NetLibAddPeriodicTask(NetSocketIdle, nullptr);
    gWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    gRecvThreadHandle.store(1);
    // Set here as well as in the thread, so a shutdown that comes before the thread first runs
    // still waits for it.
    gRecvThreadAlive.store(1);
    host::ThreadHandle t = host::CreateThread(ReceiveThread, nullptr, 0, false, nullptr);
    if (t == nullptr) {
        gRecvThreadHandle.store(0);
        // Without a thread nobody else would clear this word, and shutdown would wait on it
        // forever.
        gRecvThreadAlive.store(0);
    } else {
        host::SetThreadPriority(t, priority);
        host::SetThreadName(t, "NetRecv");
        host::CloseThreadHandle(t);
    }
    return 0;
}

int NetSocketShutdown(int /*keepSystem*/)
{
    if (gState == nullptr)
        return -1;
    // The idle task goes first, and the sync waits out a pass already running. Next the receive
    // thread stops, and only then are sockets closed and the state freed, as both threads use
    // gState.
    NetLibDelPeriodicTask(NetSocketIdle, nullptr);
    NetLibSyncPeriodicTasks();
    gRecvThreadHandle.store(0);
    Wake();
    while (gRecvThreadAlive.load() != 0)
        host::SleepMs(1);
    while (gState->head != nullptr)
        NetSocketClose(gState->head);
    gState->idlePass += 2; // every closed record may go now
    // No open sockets remain, so this pass makes no callbacks and just frees the closed records.
    // It needs gState for their memory group.
    NetSocketIdle(nullptr);
    NetLockDestroy(&gState->recvEventLock);
    close(gWakeFd);
    gWakeFd = -1;
    NetLockEnter(nullptr);
    SocketState* st = gState;
    gState = nullptr;
    NetLockLeave(nullptr);
    NetFreeTagged(st, kTag, st->memGroup);
    NetLibShutdown();
    return 0;
}

bool NetSocketRunning() { return gState != nullptr; }
uint32_t NetSocketLocalOverride() { return gState != nullptr ? gState->localOverride : 0; }
// Without the layer the default group applies, so host lookups can allocate before start-up too.
uint32_t NetSocketMemGroup() { return gState != nullptr ? gState->memGroup : NetSel("dflt"); }

NetSocket* NetSocketOpen(int family, int type, int protocol)
{
    if (gState == nullptr || SystemType(type) < 0)
        return nullptr;
    if (type == kNetSockRaw && host::GetIcmpStandIn() != nullptr) {
        NetSocket* s = MakeRecord(-1, family, type, protocol);
        if (s != nullptr)
            s->isStandIn = 1;
        return s;
    }
    const int fd = socket(family, SystemType(type) | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return nullptr;
    NetSocket* s = MakeRecord(fd, family, type, protocol);
    if (s == nullptr)
        close(fd);
    return s;
}

// Adopts an existing descriptor, which NetSocketClose will later close; -1 asks for a new socket
// instead. On null the handle stays with the caller, as NetSocketAccept relies on.
NetSocket* NetSocketWrap(int handle, int family, int type, int protocol)
{
    if (handle == -1)
        return NetSocketOpen(family, type, protocol);
    if (gState == nullptr)
        return nullptr;
    return MakeRecord(handle, family, type, protocol);
}

int NetSocketClose(NetSocket* s)
{
    if (gState == nullptr || s == nullptr)
        return -1;
    NetLockEnter(nullptr);
    NetSocket** link = &gState->head;
    // Searching the open list first makes a second close of the same record return -1 instead of
    // linking it into the closed list twice.
    while (*link != nullptr && *link != s)
        link = &(*link)->next;
    if (*link == nullptr) {
        NetLockLeave(nullptr);
        return -1;
    }
    *link = s->next;
    ++gState->generation;
    NetLockLeave(nullptr);
    // Wait for a running periodic pass. A caller inside a pass or a receive callback holds the
    // global lock and must not wait (the library thread takes the task lock first, then the global
    // lock); the record is freed only by a later pass anyway.
    if (!NetLockHeld(nullptr))
        NetLibSyncPeriodicTasks();

    NetLockEnter(nullptr);
    Wake();
    NetLockEnter(&gState->recvEventLock); // the receive thread is not waiting on this socket now
    // The receive lock goes with the record: a callback that closes its own socket still holds it.
    if (s->fd >= 0) {
        shutdown(s->fd, SHUT_RDWR);
        close(s->fd);
    }
    s->fd = -1;
    s->connState = 0;
    s->next = nullptr;
    s->nextFree = gState->closed;
    // A close during pass 7 stores 8, so pass 7, which may still be using the record, leaves it
    // alone and pass 8 can free it.
    s->freeAfterPass = gState->idlePass + 1;
    gState->closed = s;
    NetLockLeave(&gState->recvEventLock);
    NetLockLeave(nullptr);
    return 0;
}

int NetSocketBind(NetSocket* s, const NetSockAddr* address, int length)
{
    if (s == nullptr || address == nullptr || length < int(sizeof(NetSockAddr)))
        return kNetErrInvalid;
    NetSockAddr a = *address;
    // A bind to any address is narrowed to the override, so traffic leaves from the configured
    // local address.
    if (NetAddrGetAddr(a) == 0 && gState->localOverride != 0)
        NetAddrSetAddr(a, gState->localOverride);
    const uint16_t port = NetAddrGetPort(a);
    // Port 0 is left out because it would match the free entries of the virtual port table.
    if (s->type == kNetSockDgram && port != 0) {
        bool isVirtualPort = false;
        NetLockEnter(nullptr);
        for (uint16_t v : gState->virtualPorts)
            isVirtualPort |= v == port;
        NetLockLeave(nullptr);
        if (isVirtualPort) {
            NetLockEnter(nullptr);
            Wake(); // the receive thread leaves its wait, so the receive-event lock comes free
            NetLockEnter(&gState->recvEventLock);
            // A virtual socket gives up its system socket; from then on it sends through the send
            // hook and receives through "push".
            if (s->fd >= 0) {
                shutdown(s->fd, SHUT_RDWR);
                close(s->fd);
                s->fd = -1;
            }
            s->virtualPort = port;
            s->isVirtual = 1;
            NetLockLeave(&gState->recvEventLock);
            NetLockLeave(nullptr);
            return 0;
        }
    }
    if (s->isStandIn)
        return 0;
    if (s->fd < 0)
        return kNetErrInvalid;
    const sockaddr_in sa = ToSystem(a);
    const int r = NetSocketTranslateError(bind(s->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)));
    // The receive thread looks at the socket again now that it has an address.
    if (r == 0 && (s->type == kNetSockDgram || s->type == kNetSockRaw))
        Wake();
    return r;
}

int NetSocketConnect(NetSocket* s, const NetSockAddr* address, int length)
{
    if (s == nullptr || address == nullptr || length < int(sizeof(NetSockAddr)))
        return kNetErrInvalid;
    // Back to pending, so "stat" judges this attempt and not an earlier one.
    s->connState = 0;
    const NetSockAddr any = NetMakeAddr(0, 0);
    const int b = NetSocketBind(s, &any, sizeof(any));
    // The system refuses a second bind with EINVAL, so that error means an already bound socket,
    // which keeps its address. The descriptor check below catches the other source of this value.
    if (b != 0 && b != kNetErrInvalid)
        return b;
    if (s->fd < 0)
        return kNetErrInvalid;
    NetSockAddr mapped;
    const sockaddr_in sa = ToSystem(*NetSocketMapAddress(&mapped, address));
    // Usually 0 while the connection is still being made; "stat" tells how it ended.
    const int r = NetSocketTranslateError(connect(s->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)));
    if (r == 0 && (s->type == kNetSockDgram || s->type == kNetSockRaw))
        Wake();
    return r;
}

int NetSocketListen(NetSocket* s, int backlog)
{
    if (s == nullptr || s->fd < 0)
        return kNetErrInvalid;
    return NetSocketTranslateError(listen(s->fd, backlog));
}

// Null also means that nobody is waiting, as the listener does not block. An address can be asked
// for only together with a length of at least a full NetSockAddr. The new record takes its family,
// type and protocol from the listener.
NetSocket* NetSocketAccept(NetSocket* s, NetSockAddr* address, int* length)
{
    if (s == nullptr || s->fd < 0 || s->family != AF_INET)
        return nullptr;
    if (address != nullptr && (length == nullptr || *length < int(sizeof(NetSockAddr))))
        return nullptr;
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    const int fd = accept4(s->fd, reinterpret_cast<sockaddr*>(&from), &fromLen, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (address != nullptr) {
        *address = FromSystem(from);
        *length = sizeof(NetSockAddr);
    }
    NetSocket* n = NetSocketWrap(fd, s->family, s->type, s->protocol);
    if (n == nullptr)
        close(fd);
    return n;
}

namespace {
// The ICMP stand-in's answers arrive like received datagrams.
void DeliverStandIn(void* socket, const uint8_t* packet, int length, uint32_t source)
{
    NetSockAddr from = NetMakeAddr(source, 0);
    // The const_cast is sound because "push" only reads the packet. A packet larger than the slot
    // is refused there and dropped.
    NetSocketControl(static_cast<NetSocket*>(socket), NetSel("push"), length, const_cast<uint8_t*>(packet), &from);
}
} // namespace

int NetSocketSend(NetSocket* s, const void* data, int length, int flags, const NetSockAddr* to, int toLength)
{
    if (s == nullptr)
        return kNetErrInvalid;
    if (gState != nullptr && gState->sendHook != nullptr) {
        const int took = gState->sendHook(s, s->type, static_cast<const uint8_t*>(data), length, to,
                                          gState->sendHookUser);
        // A positive result means the hook took the data and becomes the return value; 0 or less
        // lets the normal send go on.
        if (took > 0)
            return took;
    }
    if (s->isStandIn) {
        host::IcmpStandIn* standIn = host::GetIcmpStandIn();
        if (standIn == nullptr || to == nullptr || toLength < int(sizeof(NetSockAddr)) || length <= 0)
            return kNetErrInvalid;
        NetSockAddr mapped;
        const NetSockAddr* destination = NetSocketMapAddress(&mapped, to);
        standIn->Send(static_cast<const uint8_t*>(data), length, NetAddrGetAddr(*destination), &DeliverStandIn, s);
        return length;
    }
    if (s->fd < 0)
        return kNetErrInvalid;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (length < 0)
        length = 0;
    // The caller's raw packet begins with an IPv4 header, but the system writes its own, so the
    // time to live in byte 8 is carried over and the header cut off. The low half of byte 0 counts
    // 4-byte words: 0x45 gives 20, so 84 bytes become 64. A header longer than the packet leaves
    // nothing to send.
    if (s->type == kNetSockRaw && length >= 20) {
        const int ttl = bytes[8];
        setsockopt(s->fd, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
        const int header = (bytes[0] & 15) * 4;
        bytes += header <= length ? header : length;
        length = header <= length ? length - header : 0;
    }
    ssize_t r;
    if (to != nullptr && toLength >= int(sizeof(NetSockAddr))) {
        NetSockAddr mapped;
        const sockaddr_in sa = ToSystem(*NetSocketMapAddress(&mapped, to));
        // MSG_NOSIGNAL turns a send on a broken connection into EPIPE, reported as kNetErrReset,
        // instead of a signal that would end the process.
        r = sendto(s->fd, bytes, size_t(length), flags | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                   sizeof(sa));
    } else {
        r = send(s->fd, bytes, size_t(length), flags | MSG_NOSIGNAL);
    }
    return NetSocketTranslateError(int(r));
}

int NetSocketRecv(NetSocket* s, void* buffer, int size, int flags, NetSockAddr* from, int* fromLength)
{
    if (s == nullptr)
        return kNetErrInvalid;
    if (s->type == kNetSockDgram || s->type == kNetSockRaw) {
        int count = 0;
        int error = 0;
        NetLockEnter(&s->recvLock);
        // A size of 0 or less leaves the packet in the slot and reports nothing received.
        if (s->recvCount != 0 && size > 0) {
            if (from != nullptr) {
                *from = s->source;
                if (fromLength != nullptr)
                    *fromLength = sizeof(NetSockAddr);
            }
            count = s->recvCount;
            if (count > 0) {
                // A short buffer gets the start of the packet and the rest is lost: with 100 bytes
                // in the slot and size 60, 60 are returned and the slot is emptied.
                count = count < size ? count : size;
                std::memcpy(buffer, s->slot, size_t(count));
                s->lastError = 0;
            } else {
                error = s->lastError;
            }
            s->recvCount = 0;
        }
        s->lastError = 0;
        NetLockLeave(&s->recvLock);
        Wake(); // the receive thread starts the next receive
        if (count == 0)
            return kNetErrNothing;
        if (count < 0) {
            // The translation reads errno, and this is the receive thread's saved error. It is set
            // after Wake, whose write could change errno.
            errno = error;
            return NetSocketTranslateError(-1);
        }
        return count;
    }
    if (s->fd < 0)
        return kNetErrInvalid;
    ssize_t r;
    if (from != nullptr) {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        r = recvfrom(s->fd, buffer, size_t(size > 0 ? size : 0), flags | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a),
                     &len);
        if (r > 0) {
            *from = FromSystem(a);
            StampTime(*from, NetLibTickMs());
            if (fromLength != nullptr)
                *fromLength = sizeof(NetSockAddr);
        }
    } else {
        r = recv(s->fd, buffer, size_t(size > 0 ? size : 0), flags | MSG_DONTWAIT);
    }
    // On a stream 0 bytes means the peer has finished sending (or size was 0), which gives
    // kNetErrNothing; no data yet comes out of the translation as 0.
    if (r == 0)
        return kNetErrNothing;
    return NetSocketTranslateError(int(r));
}

// Answers a query by selector. The buffer is cleared first, so it holds zeros when a query fails
// or the buffer is too small. A null socket asks about the layer as a whole.
int NetSocketInfo(NetSocket* s, uint32_t selector, int value, void* buffer, int bufferLength)
{
    if (buffer != nullptr && bufferLength > 0)
        std::memset(buffer, 0, size_t(bufferLength));
    if (s == nullptr) {
        if (selector == NetSel("maxp"))
            return kNetSlotSize;
        if (gState == nullptr)
            return -1;
        if (selector == NetSel("bind")) {
            NetSocket* found = nullptr;
            NetLockEnter(nullptr);
            for (NetSocket* p = gState->head; p != nullptr; p = p->next)
                if (BoundPort(p) == value)
                    found = p; // the list is newest first: the last match was opened first
            NetLockLeave(nullptr);
            if (buffer != nullptr && bufferLength >= int(sizeof(NetSocket*)))
                std::memcpy(buffer, &found, sizeof(found));
            return found != nullptr ? 0 : -1;
        }
        if (selector == NetSel("xmap") || selector == NetSel("xnam")) {
            const bool addr = selector == NetSel("xmap");
            const int size = addr ? int(sizeof(gState->addrMap)) : int(sizeof(gState->nameMap));
            // Copies no more than the table or the buffer holds, so a short buffer gets the first
            // part.
            const int n = bufferLength < size ? bufferLength : size;
            if (buffer != nullptr && n > 0) {
                NetLockEnter(nullptr);
                std::memcpy(buffer, addr ? static_cast<const void*>(gState->addrMap) : gState->nameMap, size_t(n));
                NetLockLeave(nullptr);
            }
            return 0;
        }
        return -1;
    }
    if (selector == NetSel("bind")) {
        NetSockAddr a = NetMakeAddr(0, 0);
        int r = 0;
        // A virtual socket has no descriptor to ask, so its port comes from the record, with
        // address 0.
        if (s->isVirtual) {
            NetAddrSetPort(a, s->virtualPort);
        } else if (s->fd >= 0) {
            sockaddr_in sa{};
            socklen_t len = sizeof(sa);
            r = NetSocketTranslateError(getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &len));
            a = FromSystem(sa);
        } else {
            return kNetErrOther;
        }
        if (buffer != nullptr && bufferLength >= int(sizeof(a)))
            std::memcpy(buffer, &a, sizeof(a));
        return r;
    }
    if (selector == NetSel("prot"))
        return s->protocol;
    if (s->fd < 0)
        return kNetErrOther;
    if (selector == NetSel("conn") || selector == NetSel("peer")) {
        sockaddr_in sa{};
        socklen_t len = sizeof(sa);
        const int r = NetSocketTranslateError(getpeername(s->fd, reinterpret_cast<sockaddr*>(&sa), &len));
        if (r == 0 && buffer != nullptr && bufferLength >= int(sizeof(NetSockAddr))) {
            const NetSockAddr a = FromSystem(sa);
            std::memcpy(buffer, &a, sizeof(a));
        }
        return r;
    }
    if (selector == NetSel("stat"))
        return ConnectionState(s);
    return -1;
}

int NetSocketSetCallback(NetSocket* s, uint32_t flags, uint32_t intervalMs, void* user, NetSocketCallback callback)
{
    if (s == nullptr)
        return -1;
    // The receive thread and the idle pass run callbacks under this lock, so they see the four
    // fields change together. An interval of 0 turns timed calls off, and a null callback turns
    // off both kinds.
    NetLockEnter(nullptr);
    s->cbFlags = flags;
    s->cbInterval = intervalMs;
    s->cbUser = user;
    s->cb = callback;
    NetLockLeave(nullptr);
    return 0;
}

// Understands one star, at the start or at the end. "10.1.*" compares the first 5 characters,
// "*.5" compares the last 2, and "*" alone matches any text. With stars at both ends the last one
// is taken literally. An empty pattern matches nothing.
int NetWildcardMatch(const char* text, const char* pattern)
{
    const size_t plen = std::strlen(pattern);
    if (plen == 0)
        return 0;
    const size_t tlen = std::strlen(text);
    if (pattern[0] == '*') {
        const size_t rest = plen - 1;
        return tlen >= rest && std::strcmp(text + tlen - rest, pattern + 1) == 0;
    }
    if (pattern[plen - 1] == '*')
        return std::strncmp(text, pattern, plen - 1) == 0;
    return std::strcmp(text, pattern) == 0;
}

// Returns either result or destination itself, so callers must use the returned pointer; result is
// written only when an entry applies. The lock is recursive, which lets the "madr" control call
// this while holding it.
const NetSockAddr* NetSocketMapAddress(NetSockAddr* result, const NetSockAddr* destination)
{
    if (gState == nullptr || destination->family != kNetAfInet)
        return destination;
    uint32_t match = NetAddrGetAddr(*destination);
    const uint16_t port = NetAddrGetPort(*destination);
    NetLockEnter(nullptr);
    const char* text = NetAddressText(match);
    char dotted[20];
    NetStrCopy(dotted, text, sizeof(dotted));
    for (const NetNameMapEntry& e : gState->nameMap) {
        // The stored pattern may fill its field without a terminator, so it is copied into a
        // buffer one byte longer.
        char pattern[sizeof(e.pattern) + 1];
        std::memcpy(pattern, e.pattern, sizeof(e.pattern));
        pattern[sizeof(e.pattern)] = 0;
        // The first matching pattern ends the search, even when its address is 0 and changes
        // nothing. Its address only serves to select an entry in the address map below; without
        // one there the destination comes back unchanged.
        if (pattern[0] != 0 && NetWildcardMatch(dotted, pattern)) {
            if (e.address != 0)
                match = e.address;
            break;
        }
    }
    const NetAddressMapEntry* used = nullptr;
    for (const NetAddressMapEntry& e : gState->addrMap) {
        if (e.replacement != 0 && (match & e.mask) == e.match &&
            (e.matchPort == 0 || port == 0 || e.matchPort == port)) {
            used = &e;
            break;
        }
    }
    if (used == nullptr) {
        NetLockLeave(nullptr);
        return destination;
    }
    *result = *destination;
    NetAddrSetAddr(*result, used->replacement);
    // An entry without a port of its own keeps the destination's port.
    NetAddrSetPort(*result, used->replacementPort != 0 ? used->replacementPort : port);
    StampTime(*result, used->stamp);
    NetLockLeave(nullptr);
    return result;
}

// Changes options by selector. The first three act on one socket and work without the layer's
// state; the rest change shared tables under the global lock. Unknown selectors give -1, and
// adding or removing an entry returns its index.
int NetSocketControl(NetSocket* s, uint32_t selector, int value, void* pointer, void* pointer2)
{
    if (selector == NetSel("ndly")) {
        if (s == nullptr || s->type != kNetSockStream || s->fd < 0)
            return -1;
        return NetSocketTranslateError(setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)));
    }
    if (selector == NetSel("radr")) {
        if (s == nullptr || s->fd < 0)
            return -1;
        return NetSocketTranslateError(setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)));
    }
    if (selector == NetSel("push")) {
        if (s == nullptr || value < 0 || value > kNetSlotSize || (value > 0 && pointer == nullptr))
            return -1;
        NetLockEnter(&s->recvLock);
        // Replaces whatever the slot holds, so an unread packet is lost. The receive lock keeps
        // NetSocketRecv from copying a half-written one.
        std::memcpy(s->slot, pointer, size_t(value));
        s->recvCount = value;
        if (pointer2 != nullptr)
            std::memcpy(&s->source, pointer2, sizeof(NetSockAddr));
        StampTime(s->source, NetLibTickMs());
        if (s->cb != nullptr && (s->cbFlags & kNetCallbackOnReceive) != 0)
            s->cb(s, 0, s->cbUser);
        NetLockLeave(&s->recvLock);
        return 0;
    }
    if (gState == nullptr)
        return -1;
    int result = -1;
    NetLockEnter(nullptr);
    if (selector == NetSel("+xam") && pointer != nullptr) {
        // Takes the first free entry, and -1 means the table is full. An entry whose replacement
        // is 0 would still count as free.
        for (int k = 0; k < kNetMapEntries && result < 0; ++k)
            if (gState->addrMap[k].replacement == 0) {
                std::memcpy(&gState->addrMap[k], pointer, sizeof(NetAddressMapEntry));
                result = k;
            }
    } else if (selector == NetSel("-xam")) {
        // With a pointer the entry must match byte for byte; without one, value is the index to
        // clear. The loop stops after one removal, so a duplicate entry stays.
        for (int k = 0; k < kNetMapEntries && result < 0; ++k)
            if (pointer != nullptr ? std::memcmp(&gState->addrMap[k], pointer, sizeof(NetAddressMapEntry)) == 0
                                   : k == value) {
                gState->addrMap[k] = NetAddressMapEntry{};
                result = k;
            }
    } else if (selector == NetSel("+xnm") && pointer != nullptr) {
        for (int k = 0; k < kNetMapEntries && result < 0; ++k)
            if (gState->nameMap[k].pattern[0] == 0) {
                std::memcpy(&gState->nameMap[k], pointer, sizeof(NetNameMapEntry));
                result = k;
            }
    } else if (selector == NetSel("-xnm")) {
        for (int k = 0; k < kNetMapEntries && result < 0; ++k)
            if (pointer != nullptr ? std::memcmp(&gState->nameMap[k], pointer, sizeof(NetNameMapEntry)) == 0
                                   : k == value) {
                gState->nameMap[k] = NetNameMapEntry{};
                result = k;
            }
    } else if (selector == NetSel("xmap") || selector == NetSel("xnam")) {
        const bool addr = selector == NetSel("xmap");
        const int entry = addr ? int(sizeof(NetAddressMapEntry)) : int(sizeof(NetNameMapEntry));
        // Replaces the whole table: the count is limited to the table's size and the unfilled rest
        // stays zero. A null pointer just clears it.
        const int n = value < 0 ? 0 : (value > kNetMapEntries ? kNetMapEntries : value);
        void* table = addr ? static_cast<void*>(gState->addrMap) : static_cast<void*>(gState->nameMap);
        std::memset(table, 0, size_t(entry) * kNetMapEntries);
        if (pointer != nullptr)
            std::memcpy(table, pointer, size_t(entry) * size_t(n));
        result = 0;
    } else if (selector == NetSel("ladr")) {
        gState->localOverride = uint32_t(value);
        result = 0;
    } else if (selector == NetSel("madr") && pointer != nullptr && pointer2 != nullptr) {
        NetSockAddr out;
        const NetSockAddr* r = NetSocketMapAddress(&out, static_cast<const NetSockAddr*>(pointer));
        // Copies the destination unchanged when no mapping applies, so the caller gets a usable
        // address either way.
        std::memcpy(pointer2, r, sizeof(NetSockAddr));
        result = 0;
    } else if (selector == NetSel("sdcb")) {
        // A null pointer removes the hook.
        gState->sendHook = reinterpret_cast<NetSendHook>(pointer);
        gState->sendHookUser = pointer2;
        result = 0;
    } else if (selector == NetSel("vadd")) {
        // The port goes after the last used entry, not into a gap: with entries 0 to 2 used and 1
        // deleted, the next port takes entry 3.
        int last = -1;
        for (int k = 0; k < kNetMapEntries; ++k)
            if (gState->virtualPorts[k] != 0)
                last = k;
        for (int k = last + 1; k < kNetMapEntries && result < 0; ++k) {
            gState->virtualPorts[k] = uint16_t(value);
            result = k;
        }
    } else if (selector == NetSel("vdel")) {
        for (int k = 0; k < kNetMapEntries && result < 0; ++k)
            if (gState->virtualPorts[k] == uint16_t(value) && value != 0) {
                gState->virtualPorts[k] = 0;
                result = k;
            }
    } else if (selector == NetSel("poll")) {
        pollfd fds[kMaxPollSockets];
        int n = 0;
        if (pointer != nullptr) {
            for (NetSocket** list = static_cast<NetSocket**>(pointer); *list != nullptr && n < kMaxPollSockets; ++list)
                if ((*list)->fd >= 0)
                    fds[n++] = pollfd{(*list)->fd, POLLIN | POLLPRI, 0};
        } else {
            for (NetSocket* p = gState->head; p != nullptr && n < kMaxPollSockets; p = p->next)
                if (p->fd >= 0)
                    fds[n++] = pollfd{p->fd, POLLIN | POLLPRI, 0};
        }
        // Released before the wait, which can last value milliseconds; held, it would stop the
        // receive thread and other callers for that long.
        NetLockLeave(nullptr);
        return poll(fds, nfds_t(n), value);
    }
    NetLockLeave(nullptr);
    return result;
}

// One pass over the open sockets for timed callbacks, then over the closed list. The global lock
// is held throughout, so callbacks run with it and may open, close or even run another pass on the
// same thread.
void NetSocketIdle(void*)
{
    if (gState == nullptr)
        return;
    NetLockEnter(nullptr);
    const uint32_t pass = ++gState->idlePass;
    ++gState->idleDepth;
restart:
    for (NetSocket* s = gState->head; s != nullptr; s = s->next) {
        const uint32_t last = s->cbLast.load();
        // A running callback is skipped, so a pass started from inside it does not call it again.
        if (s->cbInterval == 0 || s->cb == nullptr || last == kRunning)
            continue;
        const uint32_t now = NetLibTickMs();
        // Strictly more than the interval must have passed: with last 5000 and interval 100, tick
        // 5100 is too early and 5101 is due.
        if (!NetTickElapsed(now, last, s->cbInterval))
            continue;
        const uint32_t generation = gState->generation;
        s->cbLast.store(kRunning);
        s->cb(s, 0, s->cbUser);
        s->cbLast.store(NetLibTickMs());
        // Starting over does not repeat the callbacks just made, because their fresh cbLast has to
        // age past the interval first.
        if (gState->generation != generation)
            goto restart; // the callback opened or closed sockets
    }
    // Records closed before this pass began are freed; one closed during it waits for the next.
    // A pass inside another (from a callback) frees nothing: the outer pass may still use them.
    const bool outermost = --gState->idleDepth == 0;
    NetSocket** link = &gState->closed;
    while (outermost && *link != nullptr) {
        NetSocket* s = *link;
        // The signed difference survives the counter's wrap: pass 1 minus 0xFFFFFFFF is 2, so the
        // record counts as due.
        if (int32_t(pass - s->freeAfterPass) >= 0) {
            *link = s->nextFree;
            NetLockDestroy(&s->recvLock);
            NetFreeTagged(s, kTag, gState->memGroup);
        } else {
            link = &s->nextFree;
        }
    }
    NetLockLeave(nullptr);
}
