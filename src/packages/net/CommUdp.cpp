/*
 * Carries reliable and unreliable packets between two peers over datagram sockets. Process does
 * the central work: it reads at most one datagram, gives it to HandleDatagram for the connections
 * it matches, then lets RunTimers send queued data, acknowledgements and events. Socket callbacks
 * start such a pass, and send and receive calls make up for passes that were skipped. Outgoing
 * reliable packets wait in a send window until HandleAck releases them, and incoming ones wait in
 * a ring until CommUdpRecv takes them. The connections share one lock, one list and two datagram
 * buffers, so internal helpers expect the lock to be held. A connection is created, then listens
 * or connects, and has to go through CommUdpUnlisten before it can be used again.
 */
#include "packages/net/CommUdp.h"

#include <cstring>
#include <new>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

namespace {

constexpr uint32_t kTag = NetSel("cudp");

// A connecting side repeats its connect request until an accept arrives, which makes it connected.
// A listener that gets a request with its key becomes connecting and answers with an accept. It
// turns connected on an accept of its own requests or on the first data from the peer, whichever
// comes first.
enum : uint8_t { kIdle = 1, kConnecting = 2, kListening = 3, kConnected = 4, kClosed = 5 };

// Control numbers share the sequence field with data, below the unreliable range. In the four
// handshake kinds the acknowledgement field holds the connection key; in a resend request it holds
// the sequence the sender is waiting for.
constexpr uint32_t kSeqConnect = 1;
constexpr uint32_t kSeqAccept = 2;
constexpr uint32_t kSeqDisconnect = 3;
constexpr uint32_t kSeqResend = 4;
constexpr uint32_t kSeqPoke = 5;

constexpr int kOverheadPerDatagram = 28;
constexpr int kDefaultUnackLimit = 2048;
constexpr int kDefaultRepeatLimit = 64;
// Capped at the largest payload, so a datagram filled up with repeats still fits the stage buffer.
constexpr int kMaxRepeatLimit = kCommUdpMaxPayload;
// The length of a packed part travels in one byte, so a longer packet can only be the highest
// part, which has no length byte.
constexpr int kSmallPacket = 250;
constexpr int kMaxTaken = 8;
constexpr uint32_t kThresholdFirst = 0x20000000;

// Head of a ring slot; the payload follows.
struct Slot {
    // Payload bytes in use, not the capacity of the slot.
    int32_t length;
    uint32_t when; // arrival time (receive ring), queue time (send window)
    uint32_t sequence;
    uint32_t ack;
};
// The payload starts right after the head, so the head size goes directly into slotSize and
// payloadRoom.
static_assert(sizeof(Slot) == 16, "slot head is 16 bytes");

struct Connection {
    // Has to stay the first member: Of casts the public CommRef pointer straight to a Connection.
    CommRef base;
    Connection* next;
    NetSocket* socket;
    NetSockAddr peer;     // where datagrams go and must come from
    NetSockAddr peerSeen; // the peer's address as seen in its control packets
    uint32_t localAddress;
    uint16_t localPort;
    // Bytes of sent but unacknowledged payload above which SendQueued holds back new packets.
    int unackLimit;
    // Payload size up to which a datagram may be filled with repeats of older packets; 0 turns
    // repeats off.
    int repeatLimit;
    uint8_t state;
    uint32_t key;
    uint32_t clientId;
    int slotSize;
    int payloadRoom; // P rounded up to 4
    // Receive ring: R slots, one always free.
    uint8_t* recvRing;
    int recvWrite, recvRead;
    // expectReliable is the next reliable sequence to accept, so expectReliable - 1 is the
    // acknowledgement sent out. lastAcked is the last one sent in a reliable datagram; a
    // difference between the two means an acknowledgement is owed.
    uint32_t expectReliable, expectUnreliable, lastAcked;
    int bytesSinceAck;
    // Send window: S slots, one always free; oldest unacknowledged <= next to send <= write.
    uint8_t* sendRing;
    // Slots from sendOldest up to sendNext are in flight, and those from sendNext up to sendWrite
    // are unsent. When all three are equal the window is empty.
    int sendWrite, sendOldest, sendNext;
    uint32_t nextReliable, nextUnreliable;
    int lastError;
    uint32_t lastSend, lastRecv, lastTickEvent;
    CommEventCallback callback;
    // Nonzero while the callback runs, which keeps a nested pass from entering it again.
    int callbackBusy;
    // Event bits collected until RunTimers hands them to the callback in one call.
    int pending;
};

struct Global {
    NetLock lock;
    Connection* head = nullptr;
    std::atomic<int> skipped{0}; // socket callbacks that found the lock busy
    // Upper bound for the sequence word of a datagram with repeats. SendQueued moves it, and every
    // connection shares it.
    uint32_t repeatThreshold = kThresholdFirst;
    uint32_t generation = 0; // changes when the list changes
    // Nonzero while a pass is running; CatchUp then does nothing, so calls made from an event
    // callback don't start a pass of their own.
    int processDepth = 0;
    // Outgoing datagrams are built here for every connection, so the lock must be held from
    // filling it until the send returns.
    uint8_t stage[kCommUdpMaxDatagram];
    // Handlers get pointers into this buffer, and Store copies the payload out before the next
    // read overwrites it.
    uint8_t incoming[kCommUdpMaxDatagram];
};

// The connections' lock lives as long as the process: a socket callback on another thread may try
// it while the last connection goes.
Global& G()
{
    static Global* g = [] {
        Global* p = new Global;
        NetLockInit(&p->lock, "commudp-global");
        return p;
    }();
    return *g;
}

// Holds the global lock for a scope, so every early return also leaves it.
struct Locked {
    Locked() { NetLockEnter(&G().lock); }
    ~Locked() { NetLockLeave(&G().lock); }
};

Connection* Of(CommRef* ref) { return reinterpret_cast<Connection*>(ref); }

// Sequence and acknowledgement travel with the high byte first, whatever the host's byte order:
// 0x01020304 is sent as 1, 2, 3, 4.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

Slot* RecvSlot(Connection* c, int index) { return reinterpret_cast<Slot*>(c->recvRing + index * c->slotSize); }
Slot* SendSlot(Connection* c, int index) { return reinterpret_cast<Slot*>(c->sendRing + index * c->slotSize); }
uint8_t* Payload(Slot* s) { return reinterpret_cast<uint8_t*>(s + 1); }
// Ring arithmetic for steps of one and for distances. With 8 slots, Wrap(8) is 0, Prev(0) is 7,
// and Between(6, 2) is 2 + 8 - 6 = 4. Equal indexes mean empty, which is why one slot of a ring
// stays free.
int Wrap(int index, int count) { return index >= count ? index - count : index; }
int Prev(int index, int count) { return index == 0 ? count - 1 : index - 1; }
int Between(int from, int to, int count) { return to >= from ? to - from : to + count - from; }

int WindowCount(Connection* c) { return Between(c->sendOldest, c->sendWrite, c->base.sendWindow); }
int RecvCount(Connection* c) { return Between(c->recvRead, c->recvWrite, c->base.receiveWindow); }

// The key is the hash of what follows the first '#' in the address text, or 0 without one. Both
// ends need the same text there, because HandleControl ignores datagrams with another key.
uint32_t KeyOf(const char* text)
{
    const char* hash = std::strchr(text, '#');
    return hash != nullptr ? NetStringHash(hash + 1) : 0;
}

bool SocketShared(Connection* self, NetSocket* socket)
{
    for (Connection* c = G().head; c != nullptr; c = c->next)
        if (c != self && c->socket == socket)
            return true;
    return false;
}

// Lets go of the connection's socket, closing it unless another connection still uses it.
void ReleaseSocket(Connection* c)
{
    if (c->socket != nullptr && !SocketShared(c, c->socket))
        NetSocketClose(c->socket);
    c->socket = nullptr;
    c->localPort = 0;
}

// Finds a connection already bound to this local port so that its socket can be shared; a second
// bind is then not needed. Port 0 asks for any port and so never matches.
Connection* SharerOf(Connection* self, uint16_t port)
{
    if (port == 0)
        return nullptr;
    for (Connection* c = G().head; c != nullptr; c = c->next)
        if (c != self && c->socket != nullptr && c->localPort == port)
            return c;
    return nullptr;
}

// Opens and binds a socket to `port` (any port when that fails). 0, -4, -5 or -9.
int OpenBound(Connection* c, uint16_t port)
{
    NetSocket* s = NetSocketOpen(kNetAfInet, kNetSockDgram, 0);
    if (s == nullptr)
        return -4;
    NetSockAddr a = NetMakeAddr(0, port);
    int r = NetSocketBind(s, &a, sizeof(a));
    if (r != 0 && port != 0) {
        a = NetMakeAddr(0, 0);
        r = NetSocketBind(s, &a, sizeof(a));
    }
    if (r != 0) {
        NetSocketClose(s);
        return r == kNetErrInvalid ? -9 : -5;
    }
    // Asks the socket for its real port, which differs from the requested one after the fallback
    // or when 0 was asked for. SharerOf compares against this value.
    NetSockAddr bound{};
    NetSocketInfo(s, NetSel("bind"), 0, &bound, sizeof(bound));
    c->socket = s;
    c->localPort = NetAddrGetPort(bound);
    NetSocketSetCallback(s, kNetCallbackOnReceive, 100, nullptr, CommUdpSocketCallback);
    return 0;
}

// Brings both rings and all sequence counters to their starting values, which both peers must
// share. Packets still waiting in the receive ring are dropped here.
void ResetWindows(Connection* c, uint32_t now)
{
    c->recvWrite = c->recvRead = 0;
    c->sendWrite = c->sendOldest = c->sendNext = 0;
    c->expectReliable = c->nextReliable = kCommUdpFirstReliable;
    c->expectUnreliable = c->nextUnreliable = kCommUdpFirstUnreliable;
    c->lastAcked = 0; // the first acknowledgement goes out promptly
    c->bytesSinceAck = 0;
    // Dating the last send 5 seconds back makes the first timer pass send its connect request or
    // poke at once, without the one-second wait.
    c->lastSend = c->lastRecv = now - 5000;
    c->lastTickEvent = now;
    // Keeps only the installed event, so a callback set before connecting still gets it.
    c->pending &= kCommEventInstalled;
}

// Sends one datagram to the peer (or `to`); true on a complete send.
bool WritePacket(Connection* c, uint32_t sequence, uint32_t ack, const uint8_t* payload, int length,
                 const NetSockAddr* to = nullptr)
{
    if (c->socket == nullptr || length < 0 || length > kCommUdpMaxPayload)
        return false;
    uint8_t* d = G().stage;
    Put32(d, sequence);
    Put32(d + 4, ack);
    // SendQueued has already built its payload in place behind the header; other callers' data is
    // copied in.
    if (length > 0 && payload != d + kCommUdpHeader)
        std::memmove(d + kCommUdpHeader, payload, size_t(length));
    const int total = kCommUdpHeader + length;
    const NetSockAddr* destination = to != nullptr ? to : &c->peer;
    const int r = NetSocketSend(c->socket, d, total, 0, destination, sizeof(NetSockAddr));
    // A failed or partial send leaves the counters and lastSend alone, so the timers still see the
    // connection as silent and try again.
    if (r != total) {
        c->lastError = r;
        return false;
    }
    c->base.packetsSent.fetch_add(1, std::memory_order_relaxed);
    c->base.bytesSent.fetch_add(uint32_t(total), std::memory_order_relaxed);
    c->base.overheadBytes.fetch_add(kOverheadPerDatagram, std::memory_order_relaxed);
    c->lastSend = NetLibTickMs();
    // Only reliable datagrams settle the owed acknowledgement. Control datagrams have the key in
    // that field, which must not end up in lastAcked.
    if (sequence >= kCommUdpFirstReliable) {
        c->bytesSinceAck = 0;
        c->lastAcked = ack;
    }
    return true;
}

// Puts the key where data has its acknowledgement. Connect requests and pokes also carry the
// four-byte client id; the others have no payload.
void SendControl(Connection* c, uint32_t sequence, const NetSockAddr* to = nullptr)
{
    uint8_t id[4];
    Put32(id, c->clientId);
    const bool withId = sequence == kSeqConnect || sequence == kSeqPoke;
    WritePacket(c, sequence, c->key, id, withId ? 4 : 0, to);
}

// Sends the unsent packets of the window, packed, with repeats of older unacknowledged ones.
void SendQueued(Connection* c, uint32_t now)
{
    const int S = c->base.sendWindow;
    int inFlight = 0;
    for (int k = c->sendOldest; k != c->sendNext; k = Wrap(k + 1, S))
        inFlight += SendSlot(c, k)->length;
    // What may still be sent before the unacknowledged bytes reach the limit. With a limit of 2048
    // and 1900 in flight, 148 are left. After about 250 ms without a send the budget is raised to
    // 256, so lost acknowledgements can't block the window for good.
    int budget = c->unackLimit - inFlight;
    if (budget < 256 && NetTickElapsed(now, c->lastSend, 250))
        budget = 256;
    Global& g = G();
    while (budget > 0 && c->sendNext != c->sendWrite) {
        const int room = budget < kCommUdpMaxPayload ? budget : kCommUdpMaxPayload;
        // Take unsent packets in order.
        int taken = 0, cost = 0;
        int index = c->sendNext;
        while (index != c->sendWrite && taken < kMaxTaken) {
            const int length = SendSlot(c, index)->length;
            // The first packet is taken even when it exceeds the budget, as a packet is never
            // split; further ones must fit together with their length bytes.
            if (taken > 0 && (cost + length + 1 > room || cost + length > kCommUdpMaxPayload))
                break;
            cost += length + 1;
            ++taken;
            index = Wrap(index + 1, S);
            // A packet too long for a length byte ends the batch, which makes it the highest part.
            if (length > kSmallPacket)
                break;
        }
        const int firstTaken = c->sendNext;
        const int highest = Prev(index, S);
        const uint32_t high = SendSlot(c, highest)->sequence;
        // Layout: the highest payload, then each lower one with its length byte.
        uint8_t* out = g.stage + kCommUdpHeader;
        // Three packets of 10, 20 and 30 bytes, oldest first, become 30 bytes, then 20 bytes and
        // the byte 20, then 10 bytes and the byte 10: 62 in all. Each length follows its payload
        // because CommUdpUnpack reads from the end.
        int length = 0;
        int k = taken - 1;
        for (int i = highest;; i = Prev(i, S), --k) {
            Slot* s = SendSlot(c, i);
            std::memcpy(out + length, Payload(s), size_t(s->length));
            length += s->length;
            if (i != highest)
                out[length++] = uint8_t(s->length);
            if (i == firstTaken)
                break;
        }
        // Repeats of older unacknowledged packets below the taken ones.
        int packed = taken - 1;
        int lowest = firstTaken;
        while (lowest != c->sendOldest) {
            const int candidate = Prev(lowest, S);
            Slot* s = SendSlot(c, candidate);
            const uint32_t word = uint32_t(packed + 1) << 28 | high;
            // A repeat is added only while it is short enough for a length byte, the whole payload
            // stays within repeatLimit, the part count fits four bits and the word stays under the
            // threshold. With the default of 64, a 30-byte payload can take a 20-byte repeat (51),
            // but not a second one (72).
            if (s->length > kSmallPacket || length + s->length + 1 > c->repeatLimit || packed + 1 > 15 ||
                word > g.repeatThreshold)
                break;
            std::memcpy(out + length, Payload(s), size_t(s->length));
            length += s->length;
            out[length++] = uint8_t(s->length);
            ++packed;
            lowest = candidate;
        }
        const bool allIncluded = lowest == c->sendOldest;
        // While older packets remain left out, each datagram raises the bound for the next one.
        // The steps allow 1, 3, 7 and then 14 extra parts, since the count sits in the top four
        // bits and the sequence below adds to it. Once a datagram reaches back to the oldest
        // packet, the bound starts over.
        if (allIncluded)
            g.repeatThreshold = kThresholdFirst;
        else if (g.repeatThreshold == 0x20000000)
            g.repeatThreshold = 0x40000000;
        else if (g.repeatThreshold == 0x40000000)
            g.repeatThreshold = 0x80000000;
        else
            g.repeatThreshold = 0xF0000000;
        // The top four bits count the parts besides the highest; 0 marks a plain packet. The low
        // bits hold the highest sequence, from which the receiver derives the others.
        const uint32_t word = packed == 0 ? high : (uint32_t(packed) << 28 | high);
        // sendNext moves only after a complete send, so after a failure the same packets are still
        // unsent and go out on a later call.
        if (!WritePacket(c, word, c->expectReliable - 1, out, length))
            return;
        c->sendNext = index;
        budget -= kCommUdpHeader + length;
    }
}

// Releases every packet of the window up to the acknowledged sequence.
void HandleAck(Connection* c, uint32_t ack)
{
    const int S = c->base.sendWindow;
    while (c->sendOldest != c->sendWrite && SendSlot(c, c->sendOldest)->sequence <= ack) {
        // After a resend request sendNext stands at the oldest packet, so a later acknowledgement
        // can release slots that are marked unsent. sendNext moves along to stay between
        // sendOldest and sendWrite.
        if (c->sendNext == c->sendOldest)
            c->sendNext = Wrap(c->sendNext + 1, S);
        c->sendOldest = Wrap(c->sendOldest + 1, S);
    }
}

void Store(Connection* c, uint32_t sequence, uint32_t ack, const uint8_t* data, int length, uint32_t when)
{
    Slot* s = RecvSlot(c, c->recvWrite);
    s->length = length;
    s->when = when;
    s->sequence = sequence;
    s->ack = ack;
    std::memcpy(Payload(s), data, size_t(length));
    c->recvWrite = Wrap(c->recvWrite + 1, c->base.receiveWindow);
    c->pending |= kCommEventData;
}

// One data packet; returns true when it asks for a resend (a gap before it).
bool HandleData(Connection* c, uint32_t sequence, uint32_t ack, const uint8_t* data, int length, uint32_t when)
{
    const int R = c->base.receiveWindow;
    // With 32 slots and 10 waiting, 21 are free. A reliable packet dropped for lack of room
    // doesn't advance expectReliable, so it is not acknowledged and stays in the sender's window.
    const int free = R - 1 - RecvCount(c);
    if (free <= 0 || length > c->payloadRoom)
        return false;
    if (sequence < kCommUdpFirstReliable) {
        // The distance is taken modulo 128 so that it survives the wrap after 255. Expecting 200
        // and getting 203 counts 3 lost. Expecting 200 and getting 199 gives 127, which is treated
        // as late and not counted.
        const uint32_t gap = (sequence - c->expectUnreliable) & 127;
        if (sequence > c->expectUnreliable || gap < 32)
            c->base.packetsLost.fetch_add(gap, std::memory_order_relaxed);
        c->expectUnreliable = sequence + 1 > 255 ? kCommUdpFirstUnreliable : sequence + 1;
        // Unreliable data is stored only with more than four slots free, so at least four remain
        // for reliable packets. The expected number has already moved on, so a packet dropped here
        // isn't counted as lost later.
        if (free <= 4)
            return false;
        Store(c, sequence, ack, data, length, when);
        return false;
    }
    // A repeat of something already accepted; the acknowledgement in the datagram has been used by
    // now, and the payload is dropped.
    if (sequence < c->expectReliable)
        return false;
    if (sequence > c->expectReliable) {
        c->base.packetsLost.fetch_add(sequence - c->expectReliable, std::memory_order_relaxed);
        return true;
    }
    // An empty packet is the pure acknowledgement sent by RunTimers. It carries the next sequence
    // without using it up, so expectReliable must not move.
    if (length == 0)
        return false;
    Store(c, sequence, ack, data, length, when);
    ++c->expectReliable;
    c->bytesSinceAck += length;
    return false;
}

void HandleControl(Connection* c, uint32_t sequence, uint32_t ack, const NetSockAddr& from, uint32_t now)
{
    // This covers every control kind, including a disconnect: another key leaves the state as it
    // was.
    if (ack != c->key)
        return;
    c->lastRecv = now - 1000;
    if (sequence == kSeqConnect || sequence == kSeqPoke) {
        c->peerSeen = from;
        // A request is answered in any state that reaches this point, so a peer whose accept was
        // lost gets another when it asks again.
        SendControl(c, kSeqAccept);
    } else if (sequence == kSeqAccept) {
        if (c->state == kConnecting) {
            c->peerSeen = from;
            c->state = kConnected;
        }
    } else if (sequence == kSeqDisconnect) {
        if (c->state == kConnected)
            c->state = kClosed;
    }
}

// A datagram that counts for this connection.
void HandleDatagram(Connection* c, uint32_t sequence, uint32_t ack, const uint8_t* payload, int length,
                    const NetSockAddr& from, uint32_t when, uint32_t now)
{
    if (sequence == kSeqConnect || sequence == kSeqAccept || sequence == kSeqDisconnect || sequence == kSeqPoke) {
        HandleControl(c, sequence, ack, from, now);
        return;
    }
    if (sequence < kCommUdpFirstUnreliable && sequence != kSeqResend)
        return;
    // The peer sends data only once it is connected, so data stands in for an accept that was lost
    // or is still on its way.
    if (c->state == kConnecting && sequence >= kCommUdpFirstUnreliable)
        c->state = kConnected;
    if (c->state != kConnected)
        return;
    if (sequence == kSeqResend) {
        // The field names the sequence the peer waits for, so everything before it has arrived. If
        // it asks for n, packets up to n - 1 are released and sending starts over from n.
        HandleAck(c, ack - 1);
        c->sendNext = c->sendOldest;
        SendQueued(c, now);
        return;
    }
    c->lastRecv = now;
    c->base.packetsReceived.fetch_add(1, std::memory_order_relaxed);
    c->base.bytesReceived.fetch_add(uint32_t(kCommUdpHeader + length), std::memory_order_relaxed);
    HandleAck(c, ack);
    bool resend = false;
    // Parts come out in ascending order, so a repeated older packet fills its gap before the newer
    // ones are looked at. If n + 1 is expected and n to n + 2 arrive, n is skipped and the other
    // two are stored. A malformed payload gives -1, and the loop doesn't run.
    if ((sequence >> 28) != 0) {
        CommUdpPart parts[kCommUdpMaxParts];
        const int n = CommUdpUnpack(sequence, payload, length, parts, kCommUdpMaxParts);
        for (int k = 0; k < n; ++k)
            resend |= HandleData(c, parts[k].sequence, ack, payload + parts[k].offset, parts[k].length, when);
    } else {
        resend = HandleData(c, sequence, ack, payload, length, when);
    }
    // One resend request per datagram: every part after a gap asks for the same sequence.
    if (resend)
        WritePacket(c, kSeqResend, c->expectReliable, nullptr, 0);
}

void RunTimers(Connection* c, uint32_t now)
{
    if (c->state == kConnecting) {
        if (NetTickElapsed(now, c->lastSend, 999))
            SendControl(c, kSeqConnect);
    } else if (c->state == kConnected) {
        SendQueued(c, now);
        // Closes after 120 seconds without data, but only if something was sent in the last 2
        // seconds. If nothing went out lately, the connection stays open for this pass.
        if (NetTickElapsed(now, c->lastRecv, 120000) && !NetTickElapsed(now, c->lastSend, 2000)) {
            SendControl(c, kSeqDisconnect);
            c->key = 0;
            c->state = kClosed;
        }
    } else if (c->state == kListening && NetAddrGetAddr(c->peer) != 0) {
        if (NetTickElapsed(now, c->lastSend, 999))
            SendControl(c, kSeqPoke);
    }
    if (NetTickElapsed(now, c->lastTickEvent, 249)) {
        c->lastTickEvent = now;
        c->pending |= kCommEventTick;
    }
    if (c->callback != nullptr && c->callbackBusy == 0 && c->pending != 0) {
        // The bits are cleared before the call so that events raised during it are kept for the
        // next pass.
        const int events = c->pending;
        c->pending = 0;
        ++c->callbackBusy;
        c->callback(&c->base, events);
        --c->callbackBusy;
    }
    // Runs after the callback, which may itself have sent data and an acknowledgement with it. It
    // applies only when nothing is unsent: after about 100 ms of silence if either side still
    // lacks an acknowledgement, after 2.5 seconds as a keep-alive, and at once when 2048 bytes
    // were received since the last acknowledgement.
    if (c->state == kConnected && c->sendNext == c->sendWrite) {
        const bool unacked = c->sendOldest != c->sendNext;
        const bool toAck = c->expectReliable - 1 != c->lastAcked;
        if ((NetTickElapsed(now, c->lastSend, 100) && (toAck || unacked)) || NetTickElapsed(now, c->lastSend, 2500) ||
            c->bytesSinceAck >= 2048) {
            if (unacked) {
                // Repeating the newest packet is enough: a peer that misses an earlier one sees
                // the gap and asks for a resend from there.
                Slot* s = SendSlot(c, Prev(c->sendNext, c->base.sendWindow));
                WritePacket(c, s->sequence, c->expectReliable - 1, Payload(s), s->length);
            } else {
                WritePacket(c, c->nextReliable, c->expectReliable - 1, nullptr, 0);
            }
        }
    }
}

// One processing pass under the lock: reads at most one datagram, offers it to the connections and
// runs every connection's timers. True when a datagram was read.
bool Process(uint32_t now)
{
    Global& g = G();
    ++g.processDepth;
    NetSocket* from = nullptr;
    NetSockAddr source{};
    int n = 0;
    for (Connection* c = g.head; c != nullptr && from == nullptr; c = c->next) {
        if (c->socket == nullptr)
            continue;
        bool tried = false;
        // Connections may share a socket; one that an earlier connection has already found empty
        // is not read again in this pass.
        for (Connection* p = g.head; p != c; p = p->next)
            tried |= p->socket == c->socket;
        if (tried)
            continue;
        int fromLength = sizeof(source);
        n = NetSocketRecv(c->socket, g.incoming, kCommUdpMaxDatagram, 0, &source, &fromLength);
        if (n > 0)
            from = c->socket;
    }
    // A datagram shorter than the header is dropped, but the timers still run and the pass still
    // counts as a read.
    if (from != nullptr && n >= kCommUdpHeader) {
        const uint32_t sequence = Get32(g.incoming);
        const uint32_t ack = Get32(g.incoming + 4);
        const uint32_t when = Get32(source.extra);
        const uint8_t* payload = g.incoming + kCommUdpHeader;
        const int length = n - kCommUdpHeader;
        const bool request = sequence == kSeqConnect || sequence == kSeqPoke;
        bool claimed = false;
        const uint32_t generation = g.generation;
        for (Connection* c = g.head; c != nullptr && g.generation == generation; c = c->next) {
            // More than one connection on a shared socket can match the peer's address. Listeners
            // are left to the loop below, and a request with a different key stays unclaimed so
            // that a listener can take it.
            if (c->socket != from || c->state == kListening || c->state == kClosed || c->state == kIdle ||
                NetSockaddrCompare(&source, &c->peer) != 0 || (request && ack != c->key))
                continue;
            claimed = true;
            HandleDatagram(c, sequence, ack, payload, length, source, when, now);
        }
        if (!claimed && (request || sequence == kSeqAccept)) {
            // The peer's port changed on the way (address translation): follow it.
            for (Connection* c = g.head; c != nullptr; c = c->next)
                if (c->socket == from && c->state != kIdle && c->state != kClosed && ack == c->key &&
                    NetAddrGetAddr(c->peer) == NetAddrGetAddr(source) && NetAddrGetPort(c->peer) != NetAddrGetPort(source))
                    NetAddrSetPort(c->peer, NetAddrGetPort(source));
        }
        if (!claimed && request) {
            for (Connection* c = g.head; c != nullptr; c = c->next) {
                if (c->socket != from || c->state != kListening || ack != c->key)
                    continue;
                // A listener without a known peer adopts the sender of the first request with its
                // key; one with a peer accepts only that address.
                if (NetAddrGetAddr(c->peer) == 0)
                    c->peer = source;
                else if (NetSockaddrCompare(&source, &c->peer) != 0)
                    continue;
                // The copied source address has the arrival time in its extra bytes; cleared, the
                // peer holds just the address to send to.
                std::memset(c->peer.extra, 0, sizeof(c->peer.extra));
                c->state = kConnecting;
                HandleControl(c, sequence, ack, source, now);
                // One request starts one listener, even if several on this socket have the same
                // key.
                break;
            }
        }
    }
    const uint32_t generation = g.generation;
    for (Connection* c = g.head; c != nullptr && g.generation == generation; c = c->next)
        RunTimers(c, now);
    --g.processDepth;
    return from != nullptr;
}

// Makes up for socket callbacks that found the lock busy (the datagram they were called for waits
// in its socket): processes until nothing more arrives. Runs at the end of the calls that take the
// lock on the caller's thread, so an arrival never waits for the next interval pass.
void CatchUp()
{
    Global& g = G();
    if (g.processDepth != 0 || g.skipped.load() == 0)
        return;
    // The bound keeps a steady stream of datagrams from holding the caller here without end.
    for (int guard = 0; guard < 4096 && Process(NetLibTickMs()); ++guard) {
    }
    g.skipped.store(0);
}

int SendLocked(Connection* c, const void* data, int length, uint32_t flags);

int ConstantOp(CommRef*) { return 0; }
void IdleOp(CommRef*) {}

} // namespace

CommRef* CommUdpCreate(int maxPacket, int receiveWindow, int sendWindow)
{
    if (maxPacket < 1 || maxPacket > 65535 || receiveWindow < 2 || receiveWindow > 255 || sendWindow < 2 ||
        sendWindow > 255)
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    auto* c = static_cast<Connection*>(NetAllocTagged(sizeof(Connection), kTag, group));
    if (c == nullptr)
        return nullptr;
    // The block comes from a raw allocator, so it is zeroed and the atomic counters are then
    // constructed in place.
    std::memset(static_cast<void*>(c), 0, sizeof(Connection));
    new (&c->base.bytesReceived) std::atomic<uint32_t>(0);
    new (&c->base.packetsSent) std::atomic<uint32_t>(0);
    new (&c->base.packetsReceived) std::atomic<uint32_t>(0);
    new (&c->base.packetsLost) std::atomic<uint32_t>(0);
    new (&c->base.overheadBytes) std::atomic<uint32_t>(0);
    new (&c->base.bytesSent) std::atomic<uint32_t>(0);
    // Slots are rounded up to a multiple of 4 so that each head stays aligned. A maxPacket of 5
    // gives (5 + 16 + 3) & ~3 = 24, which leaves room for 8 payload bytes.
    c->slotSize = (maxPacket + int(sizeof(Slot)) + 3) & ~3;
    c->payloadRoom = c->slotSize - int(sizeof(Slot));
    c->recvRing = static_cast<uint8_t*>(NetAllocTagged(size_t(c->slotSize) * size_t(receiveWindow), kTag, group));
    c->sendRing = static_cast<uint8_t*>(NetAllocTagged(size_t(c->slotSize) * size_t(sendWindow), kTag, group));
    if (c->recvRing == nullptr || c->sendRing == nullptr) {
        NetFreeTagged(c->recvRing, kTag, group);
        NetFreeTagged(c->sendRing, kTag, group);
        NetFreeTagged(c, kTag, group);
        return nullptr;
    }
    CommRef& b = c->base;
    b.Construct = CommUdpCreate;
    b.Destroy = CommUdpDestroy;
    b.Constant = ConstantOp;
    b.Idle = IdleOp;
    b.Listen = CommUdpListen;
    b.Unlisten = CommUdpUnlisten;
    b.Connect = CommUdpConnect;
    b.Unconnect = CommUdpUnlisten;
    b.Callback = CommUdpSetCallback;
    b.Status = CommUdpState;
    b.Control = CommUdpControl;
    b.Tick = [](CommRef*) { return CommUdpTick(); };
    b.Send = CommUdpSend;
    b.Peek = CommUdpPeek;
    b.Recv = CommUdpRecv;
    b.memGroup = group;
    b.maxPacket = uint16_t(maxPacket);
    b.receiveWindow = uint8_t(receiveWindow);
    b.sendWindow = uint8_t(sendWindow);
    c->state = kIdle;
    c->unackLimit = kDefaultUnackLimit;
    c->repeatLimit = kDefaultRepeatLimit;
    c->localAddress = NetworkLocalAddress();
    ResetWindows(c, NetLibTickMs());
    // The lock is needed only from here: until it is linked into the list, no other thread can
    // reach the connection.
    Locked lock;
    Global& g = G();
    c->next = g.head;
    g.head = c;
    ++g.generation;
    return &c->base;
}

void CommUdpDestroy(CommRef* ref)
{
    if (ref == nullptr)
        return;
    Connection* c = Of(ref);
    {
        Locked lock;
        Global& g = G();
        if (c->state == kConnected) {
            const int S = c->base.sendWindow;
            // Sends everything not yet acknowledged one last time, including packets that were
            // never sent, regardless of the budget. It has to come before the disconnect, after
            // which the peer no longer accepts data.
            for (int k = c->sendOldest; k != c->sendWrite; k = Wrap(k + 1, S)) {
                Slot* s = SendSlot(c, k);
                WritePacket(c, s->sequence, c->expectReliable - 1, Payload(s), s->length);
            }
            SendControl(c, kSeqDisconnect);
        }
        Connection** link = &g.head;
        while (*link != nullptr && *link != c)
            link = &(*link)->next;
        if (*link != nullptr)
            *link = c->next;
        ++g.generation;
        ReleaseSocket(c);
    }
    // Read first, because it lives in the block that is freed last.
    const uint32_t group = c->base.memGroup;
    NetFreeTagged(c->recvRing, kTag, group);
    NetFreeTagged(c->sendRing, kTag, group);
    NetFreeTagged(c, kTag, group);
}

int CommUdpListen(CommRef* ref, const char* address)
{
    Connection* c = Of(ref);
    uint32_t addr = 0;
    uint16_t port = 0, port2 = 0;
    const int flags = NetParseAddressPorts(&addr, &port, &port2, address);
    if ((flags & 2) == 0 || port == 0)
        return -3;
    Locked lock;
    if (c->state != kIdle)
        return -2;
    ResetWindows(c, NetLibTickMs());
    if (Connection* sharer = SharerOf(c, port)) {
        c->socket = sharer->socket;
        c->localPort = port;
    } else {
        const int r = OpenBound(c, port);
        if (r != 0)
            return r;
    }
    c->key = KeyOf(address);
    // A known peer gets connect requests from the listening side too (port2, else port + 1).
    c->peer = addr != 0 ? NetMakeAddr(addr, port2 != 0 ? port2 : uint16_t(port + 1)) : NetSockAddr{};
    c->state = kListening;
    return 0;
}

int CommUdpConnect(CommRef* ref, const char* address)
{
    Connection* c = Of(ref);
    uint32_t addr = 0;
    uint16_t port = 0, port2 = 0;
    const int flags = NetParseAddressPorts(&addr, &port, &port2, address);
    if ((flags & 1) == 0 || (flags & 2) == 0)
        return -3;
    // With two ports the first is local and the second the peer's. With 5000 alone, the peer is on
    // 5000 and the local port is 5001.
    uint16_t local = port, peerPort = port2;
    if ((flags & 4) == 0) {
        peerPort = port;
        local = uint16_t(port + 1);
    }
    if (peerPort == 0)
        return -3;
    Locked lock;
    if (c->state != kIdle)
        return -2;
    if (Connection* sharer = SharerOf(c, local)) {
        c->socket = sharer->socket;
        c->localPort = local;
    } else {
        const int r = OpenBound(c, local);
        if (r != 0)
            return r;
    }
    ResetWindows(c, NetLibTickMs());
    c->peer = NetMakeAddr(addr, peerPort);
    c->key = KeyOf(address);
    c->state = kConnecting;
    return 0;
}

// Also serves as Unconnect. Packets already received stay readable afterwards, until the next
// listen or connect resets the rings.
int CommUdpUnlisten(CommRef* ref)
{
    Connection* c = Of(ref);
    Locked lock;
    if (c->state == kConnected) {
        const int S = c->base.sendWindow;
        for (int k = c->sendOldest; k != c->sendWrite; k = Wrap(k + 1, S)) {
            Slot* s = SendSlot(c, k);
            WritePacket(c, s->sequence, c->expectReliable - 1, Payload(s), s->length);
        }
        SendControl(c, kSeqDisconnect);
        c->key = 0;
    }
    ReleaseSocket(c);
    c->state = kIdle;
    return 0;
}

NetSocket* CommUdpSocket(CommRef* ref)
{
    if (ref == nullptr)
        return nullptr;
    Connection* c = Of(ref);
    Locked lock;
    return c->socket;
}

int CommUdpState(CommRef* ref)
{
    Connection* c = Of(ref);
    Locked lock;
    switch (c->state) {
    case kIdle:
    // A closed connection reports idle, yet listening or connecting again returns -2 until
    // CommUdpUnlisten has put it back to the idle state.
    case kClosed: return kCommStatusIdle;
    case kConnecting:
    case kListening: return kCommStatusConnecting;
    case kConnected: return kCommStatusConnected;
    default: return 4;
    }
}

int CommUdpControl(CommRef* ref, uint32_t selector, int value)
{
    Connection* c = Of(ref);
    Locked lock;
    if (selector == NetSel("clid")) {
        c->clientId = uint32_t(value);
        return 0;
    }
    if (selector == NetSel("rlmt")) {
        c->repeatLimit = value < 0 ? 0 : (value > kMaxRepeatLimit ? kMaxRepeatLimit : value);
        return 0;
    }
    if (selector == NetSel("ulmt")) {
        c->unackLimit = value;
        return 0;
    }
    return -1;
}

int CommUdpSetCallback(CommRef* ref, CommEventCallback callback)
{
    Connection* c = Of(ref);
    Locked lock;
    c->callback = callback;
    c->pending |= kCommEventInstalled;
    return 0;
}

uint32_t CommUdpTick() { return NetLibTickMs(); }

int CommUdpSend(CommRef* ref, const void* data, int length, uint32_t flags)
{
    Connection* c = Of(ref);
    Locked lock;
    const int r = SendLocked(c, data, length, flags);
    CatchUp();
    return r;
}

namespace {
// Returns the number of packets in the window after queuing, 0 when the window is full (try again
// later), -2 when not connected and -6 for a bad length. Unreliable sends return 1.
int SendLocked(Connection* c, const void* data, int length, uint32_t flags)
{
    if (c->state != kConnected)
        return -2;
    const int S = c->base.sendWindow;
    // An empty send is only a query, so a reliable packet is never empty and the receiver can take
    // an empty one as a pure acknowledgement.
    if (length == 0)
        return WindowCount(c) + 1;
    // A packet also has to fit one datagram, or it could never be delivered.
    const int room = c->payloadRoom < kCommUdpMaxPayload ? c->payloadRoom : kCommUdpMaxPayload;
    if ((flags & kCommSendUnreliable) != 0) {
        if (length < 0 || length > room)
            return -6;
        NetSockAddr broadcast = c->peer;
        NetAddrSetAddr(broadcast, 0xFFFFFFFFu);
        // Goes straight out without a slot in the window, so it is never repeated. The number
        // advances whatever the result, so the receiver sees a failed send as a gap.
        WritePacket(c, c->nextUnreliable, c->expectReliable - 1, static_cast<const uint8_t*>(data), length,
                    (flags & kCommSendBroadcast) != 0 ? &broadcast : nullptr);
        c->nextUnreliable = c->nextUnreliable + 1 > 255 ? kCommUdpFirstUnreliable : c->nextUnreliable + 1;
        return 1;
    }
    if (WindowCount(c) >= S - 1)
        return 0;
    if (length < 0 || length > room)
        return -6;
    Slot* s = SendSlot(c, c->sendWrite);
    s->length = length;
    s->when = NetLibTickMs();
    s->sequence = c->nextReliable++;
    s->ack = c->expectReliable - 1;
    std::memcpy(Payload(s), data, size_t(length));
    c->sendWrite = Wrap(c->sendWrite + 1, S);
    const int count = WindowCount(c);
    // Below half of the window the packet is offered for sending at once; above that it waits for
    // a timer pass, which can pack several together. With 32 slots, the 16th waiting packet is the
    // first to be left.
    if (count < S / 2)
        SendQueued(c, NetLibTickMs());
    return count;
}
} // namespace

namespace {
// Common part of peek and receive. A size of 0 or less returns the length without copying, and a
// buffer that is too small gives -6 and leaves the packet in place, so a caller can ask for the
// length first.
int Take(Connection* c, void* buffer, int size, uint32_t* when, bool consume)
{
    Locked lock;
    if (c->recvRead == c->recvWrite) {
        // Data that this pass brings in is found by the next call; this one still reports an empty
        // ring.
        CatchUp();
        return -7;
    }
    Slot* s = RecvSlot(c, c->recvRead);
    if (size > 0 && s->length > size)
        return -6;
    if (size > 0 && buffer != nullptr)
        std::memcpy(buffer, Payload(s), size_t(s->length));
    if (when != nullptr)
        *when = s->when;
    const int length = s->length;
    if (consume)
        c->recvRead = Wrap(c->recvRead + 1, c->base.receiveWindow);
    CatchUp();
    return length;
}
} // namespace

int CommUdpPeek(CommRef* ref, void* buffer, int size, uint32_t* when) { return Take(Of(ref), buffer, size, when, false); }
int CommUdpRecv(CommRef* ref, void* buffer, int size, uint32_t* when) { return Take(Of(ref), buffer, size, when, true); }

int CommUdpSocketCallback(NetSocket*, int, void*)
{
    Global& g = G();
    // Only tries the lock, so the socket's thread never waits behind a running call. A missed turn
    // is counted, and CatchUp makes up for it.
    if (NetLockTry(&g.lock) == 0) {
        g.skipped.fetch_add(1);
        return 0;
    }
    Process(NetLibTickMs());
    NetLockLeave(&g.lock);
    return 0;
}

int CommUdpUnpack(uint32_t sequenceWord, const uint8_t* payload, int length, CommUdpPart* parts, int maxParts)
{
    const uint32_t k = sequenceWord >> 28;
    const uint32_t high = sequenceWord & 0x0FFFFFFFu;
    // Rejects plain packets, more parts than the caller has room for, and a sequence so low that
    // the oldest part would fall below the reliable range.
    if (k == 0 || int(k) + 1 > maxParts || length < 0 || high < kCommUdpFirstReliable + k)
        return -1;
    int end = length;
    for (uint32_t i = 0; i < k; ++i) {
        if (end < 1)
            return -1;
        // Works backwards from the last byte. For 62 bytes ending in 10, the oldest part is at
        // offset 51; the byte before it, 20, puts the next part at offset 30; the remaining 30
        // bytes are the highest part. A length larger than what is left gives -1.
        const int partLength = payload[end - 1];
        --end;
        if (partLength > end)
            return -1;
        end -= partLength;
        parts[i] = CommUdpPart{high - k + i, uint16_t(end), uint16_t(partLength)};
    }
    parts[k] = CommUdpPart{high, 0, uint16_t(end)};
    return int(k) + 1;
}
