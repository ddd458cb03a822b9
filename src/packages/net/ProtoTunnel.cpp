/*
 * Carries the datagrams of several virtual ports to each peer inside single UDP datagrams, partly
 * enciphered with RC4. A hook on the socket layer's sends catches datagrams addressed to a tunnel
 * id and queues them; a full queue, the periodic update or an explicit request flushes them as one
 * datagram. On the way in, the receive callback finds the tunnel by address or by trying keys,
 * deciphers the datagram and pushes each part into the local socket bound to its port, with the
 * tunnel id as the source address. Both directions share the tunnel table, guarded by locks taken
 * in a fixed order: socket layer, send, receive, tunnel.
 */
#include "packages/net/ProtoTunnel.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"

namespace {

constexpr uint32_t kTag = NetSel("ptun");
constexpr int kBuildHeader = 2 + 2 * kTunnelMaxSubPackets; // head word and eight header words
constexpr int kBuildSize = 1283;
constexpr int kMaxHeaders = kTunnelMaxSubPackets + 1;      // and the control block
// Covers all that ProtoTunnelDecrypt can change before it refuses a datagram: the head word and
// nine header words, 2 + 2 * 9 = 20 bytes.
constexpr int kSavedBytes = 36;

// One peer. The queue is changed under the send lock, the receive stream under the receive lock.
// Records move down when an earlier one is freed, so a pointer to one is good only while the locks
// are held; the id is the lasting name.
struct TunnelRecord {
    ProtoTunnelInfo info;
    uint32_t id;
    uint16_t buildLength; // 0 when empty, else kBuildHeader + queued payload bytes
    uint8_t count;
    // Header words grow from offset 2 and payloads from kBuildHeader. The room for all header
    // words is reserved up front, so adding a sub-packet never moves the payloads already there.
    uint8_t build[kBuildSize];
    // Place in the send key stream, in units of 4 bytes modulo 65536. It goes out as the head
    // word, which lets the receiver find its place after a loss.
    uint16_t sendPosition;
    NetRc4State sendRc4;
    ProtoTunnelStream recv;
    ProtoTunnelStats sendStats;
    ProtoTunnelStats recvStats;
    char keys[kTunnelKeySlots][kTunnelKeyLength];
    // Set once a datagram from the peer was decoded. Until then the tunnel's remote address is
    // only a guess that an arriving datagram may replace.
    uint8_t active;
    // While set, each flush adds the control block. It is cleared when the peer shows that it has
    // decoded this side.
    uint8_t sendControl;
    // Number of successful ProtoTunnelAlloc calls that share this record; each one brought a key.
    int refs;
    int sendKey;
    int recvKey;
};

} // namespace

struct ProtoTunnelRef {
    uint32_t memGroup;
    NetSocket* socket;
    uint16_t port;
    uint32_t clientId;
    int count;
    int maximum;
    int spam;
    int mode;
    // Ids are handed out upwards and serve as virtual host addresses: the send hook compares them
    // with a datagram's destination.
    uint32_t nextId;
    uint32_t rate;
    uint32_t lastFlush;
    uint32_t refused; // datagrams no tunnel took: a stranger's, forged, late or broken ones (atomic)
    // Taken after the socket layer's lock and before the receive lock. It covers the queues and
    // the send streams.
    NetLock sendLock;
    NetLock recvLock;
    TunnelRecord* tunnels; // `maximum` records
    NetLock* locks;        // the tunnel lock of each array index
};

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, uint16_t(v >> 16));
    Put16(p + 2, uint16_t(v));
}

// Checks one header word: a known port index, a payload of 1..1259 bytes, a control block of 6.
bool HeaderValid(uint16_t word)
{
    // The low four bits are the port index and the rest is the length: 100 bytes for port 3 make
    // 100 * 16 + 3 = 1603. Refusing a length of zero also means that every accepted word brings
    // the splitting loops nearer to their end.
    const int port = word & 15;
    const int length = word >> 4;
    if (port >= kTunnelPorts || length == 0 || length > kTunnelMaxPayload)
        return false;
    return port != kTunnelControlPort || length == kTunnelControlLength;
}

// Advances a stream past `bytes` enciphered bytes, to the next multiple of 4; returns the units.
int AdvanceToUnit(NetRc4State* rc4, int bytes)
{
    // Positions count units of 4 bytes, so the unused rest of the last unit is thrown away. After
    // 10 bytes, 2 more are skipped and 3 units are returned. Sender and receiver must both do this
    // or their streams drift apart.
    int units = bytes / 4;
    if (bytes % 4 != 0) {
        NetRc4Skip(rc4, 4 - bytes % 4);
        ++units;
    }
    return units;
}

TunnelRecord* FindById(ProtoTunnelRef* ref, uint32_t id, int* index = nullptr)
{
    for (int k = 0; k < ref->count; ++k)
        if (ref->tunnels[k].id == id) {
            if (index != nullptr)
                *index = k;
            return &ref->tunnels[k];
        }
    return nullptr;
}

// Locks belong to array positions, not to tunnels, so the index is recovered from the record's
// place in the table.
NetLock* LockOf(ProtoTunnelRef* ref, const TunnelRecord* t) { return &ref->locks[t - ref->tunnels]; }

void KeyStream(NetRc4State* rc4, const char* key)
{
    // Restarts the stream at position 0 of the key, a NUL-terminated text.
    NetRc4Init(rc4, reinterpret_cast<const uint8_t*>(key), int(std::strlen(key)), 1);
}

// One outgoing datagram of a flush.
struct Outgoing {
    uint8_t bytes[kTunnelMaxDatagram];
    int length = 0;
};

// Composes a datagram of the control block (when `control`) and the queued sub-packets (when
// `queue`): header words and payloads of enciphered ports first, then clear ones; enciphers it
// and counts it. Called under the tunnel lock.
void Compose(ProtoTunnelRef* ref, TunnelRecord* t, bool control, bool queue, Outgoing* out)
{
    uint8_t* d = out->bytes;
    int words = (control ? 1 : 0) + (queue ? t->count : 0);
    int header = 2;
    // The number of header words is known beforehand, so both parts can be written in one go, each
    // with its own write offset. With three words the payloads begin at 2 + 2 * 3 = 8.
    int payload = 2 + 2 * words;
    int enciphered = 0;
    // The control block comes first and is always enciphered: a zero byte, the client id in four
    // bytes, and a byte that tells the peer whether this side has decoded it yet.
    if (control) {
        Put16(d + header, kTunnelControlHeader);
        header += 2;
        d[payload] = 0;
        Put32(d + payload + 1, ref->clientId);
        d[payload + 5] = t->active;
        payload += kTunnelControlLength;
        enciphered += kTunnelControlLength;
    }
    if (queue) {
        // Two passes put the enciphered payloads directly behind the header words, so that one
        // unbroken run is enciphered. Both passes walk the whole queue, because the offset of a
        // payload follows from the lengths before it.
        for (int pass = 0; pass < 2; ++pass) {
            const bool wantEnciphered = pass == 0;
            int offset = kBuildHeader;
            for (int k = 0; k < t->count; ++k) {
                const uint16_t word = Get16(t->build + 2 + 2 * k);
                const int length = word >> 4;
                const bool isEnciphered = (t->info.portFlags[word & 7] & 1) != 0;
                if (isEnciphered == wantEnciphered) {
                    Put16(d + header, word);
                    header += 2;
                    std::memcpy(d + payload, t->build + offset, size_t(length));
                    payload += length;
                    if (isEnciphered)
                        enciphered += length;
                }
                offset += length;
            }
        }
    }
    // Example: a control block (6), an enciphered payload of 10 and a clear one of 5 make three
    // header words. The run is 6 + 16 = 22 bytes from offset 2, the datagram 8 + 21 = 29 bytes,
    // and the position moves on by 6 units.
    const int e = 2 * words + enciphered;
    if (ref->mode == 0) {
        // The head word stays clear and gives the position before this datagram, so it must be
        // written before the stream advances.
        Put16(d, t->sendPosition);
        NetRc4Apply(&t->sendRc4, d + 2, e);
        t->sendPosition = uint16_t(t->sendPosition + AdvanceToUnit(&t->sendRc4, e));
    } else {
        d[0] = uint8_t(e);
        d[1] = uint8_t(e >> 8);
    }
    out->length = payload;
    t->sendStats.bytes += uint32_t(payload);
    t->sendStats.datagrams = uint16_t(t->sendStats.datagrams + 1);
    t->sendStats.payloadBytes += uint32_t(payload - 2 - 2 * words);
    t->sendStats.subPackets = uint16_t(t->sendStats.subPackets + words);
}

// Sends the queue. A control block that would take the datagram over what receivers read goes
// alone, before the data. Called under the socket layer's lock and the send lock, never under the
// receive lock: the receive thread holds the socket layer's lock while it takes the receive lock
// or (through the send hook, when a receive callback answers) the send lock, so every path here
// takes the socket layer's lock first and the module's locks after it. The receive lock is held
// while the datagrams are made, since the receive thread changes the fields they read.
void Flush(ProtoTunnelRef* ref, TunnelRecord* t)
{
    // With an empty queue nothing goes out, not even a control block; that one waits for data to
    // travel with.
    if (ref->socket == nullptr || t->buildLength == 0 || t->count == 0)
        return;
    Outgoing first;
    Outgoing second;
    NetLock* lock = LockOf(ref, t);
    NetLockEnter(&ref->recvLock);
    NetLockEnter(lock);
    // Read under the receive lock because MatchRecv may replace the remote address when the peer's
    // first datagram arrives.
    const NetSockAddr to = NetMakeAddr(t->info.remoteAddress, t->info.remotePort);
    // Size of the datagram as it will go out, without the unused header room. One payload of 100
    // bytes has a buildLength of 118 and gives 2 + 2 + 100 = 104; the control block would add 8
    // more.
    const int queued = 2 + 2 * t->count + (t->buildLength - kBuildHeader);
    const bool control = t->sendControl != 0;
    if (control && queued + 2 + kTunnelControlLength > kTunnelMaxDatagram) {
        // The control block is composed first and so takes the earlier stream position. A peer
        // that does not know this side yet also needs it before it can accept the data.
        Compose(ref, t, true, false, &first);
        Compose(ref, t, false, true, &second);
    } else {
        Compose(ref, t, control, true, &first);
    }
    // The queue is emptied before the send: the datagrams now live on the stack, so the two inner
    // locks can be released during the socket calls.
    t->buildLength = 0;
    t->count = 0;
    NetLockLeave(lock);
    NetLockLeave(&ref->recvLock);
    NetSocketSend(ref->socket, first.bytes, first.length, 0, &to, sizeof(to));
    if (second.length > 0)
        NetSocketSend(ref->socket, second.bytes, second.length, 0, &to, sizeof(to));
}

// Appends one sub-packet, flushing first when it would not fit. Called under the send lock.
int Queue(ProtoTunnelRef* ref, TunnelRecord* t, const uint8_t* data, int length, int portIndex)
{
    // Returning 0 tells the send hook that the datagram was not taken.
    if (length <= 0 || length > kTunnelMaxPayload)
        return 0;
    if (t->count > 0) {
        // Size with the new sub-packet and its header word. The control block is left out of the
        // sum, since Flush sends it separately when it does not fit.
        const int datagram = 2 + 2 * (t->count + 1) + (t->buildLength - kBuildHeader) + length;
        if (t->count >= kTunnelMaxSubPackets || datagram > kTunnelMaxDatagram)
            Flush(ref, t);
    }
    NetLock* lock = LockOf(ref, t);
    NetLockEnter(lock);
    if (t->buildLength == 0) {
        std::memset(t->build, 0, kBuildHeader);
        t->buildLength = kBuildHeader;
        t->count = 0;
    }
    Put16(t->build + 2 + 2 * t->count, uint16_t(length << 4 | portIndex));
    std::memcpy(t->build + t->buildLength, data, size_t(length));
    t->buildLength = uint16_t(t->buildLength + length);
    ++t->count;
    NetLockLeave(lock);
    return length;
}

// The control block of a decoded datagram, or null.
const uint8_t* FindControl(const uint8_t* datagram, int length)
{
    ProtoTunnelSubPacket subs[kMaxHeaders];
    const int n = ProtoTunnelSplit(datagram, length, subs, kMaxHeaders);
    for (int k = 0; k < n; ++k)
        if (subs[k].port == kTunnelControlPort)
            return datagram + subs[k].offset;
    return nullptr;
}

// Tries each key slot on a copy of the datagram; on success keys the receive stream with it at
// position 0. An inactive tunnel also needs the peer's control block with its client id.
int ProbeKeys(ProtoTunnelRef* ref, TunnelRecord* t, const uint8_t* datagram, int length)
{
    uint8_t copy[kTunnelMaxDatagram];
    if (length <= 0 || length > kTunnelMaxDatagram)
        return 0;
    for (int slot = 0; slot < kTunnelKeySlots; ++slot) {
        // An empty text marks a free slot.
        if (t->keys[slot][0] == 0)
            continue;
        std::memcpy(copy, datagram, size_t(length));
        ProtoTunnelStream fresh{};
        KeyStream(&fresh.rc4, t->keys[slot]);
        // Kept from before the trial, which moves 'fresh' on. The tunnel gets the untouched stream
        // at position 0, because MatchRecv decodes the real datagram with it afterwards.
        const ProtoTunnelStream keyed = fresh;
        const int n = ref->mode == 0 ? ProtoTunnelDecrypt(copy, length, &fresh, t->info.portFlags)
                                     : ProtoTunnelSplit(copy, length, nullptr, 0);
        if (n <= 0)
            continue;
        // Several tunnels may be waiting for a first datagram, so a key that fits is not enough;
        // the client id in the control block must name this tunnel's peer.
        if (!t->active) {
            const uint8_t* control = FindControl(copy, length);
            if (control == nullptr || Get32(control + 1) != t->info.remoteClientId)
                continue;
        }
        t->recv = keyed;
        t->recvKey = slot;
        return n;
    }
    return 0;
}

// Finds the tunnel of an arrived datagram and decodes it: the sub-packet count (ports and tunnel
// id filled), 0 for a late datagram, -1 when it did not decode (retry after re-keying), -2 when
// no tunnel matches.
int MatchRecv(ProtoTunnelRef* ref, uint8_t* datagram, int length, const NetSockAddr& from, uint16_t* ports,
              uint32_t* tunnelId)
{
    NetLockEnter(&ref->recvLock);
    const uint32_t address = NetAddrGetAddr(from);
    const uint16_t port = NetAddrGetPort(from);
    TunnelRecord* t = nullptr;
    // Tunnels with the sender's exact address come first. An active one is taken without a trial,
    // because ProbeKeys would reset its receive stream.
    for (int k = 0; k < ref->count && t == nullptr; ++k) {
        TunnelRecord* c = &ref->tunnels[k];
        if (c->info.remoteAddress == address && c->info.remotePort == port &&
            (c->active || ProbeKeys(ref, c, datagram, length) > 0))
            t = c;
    }
    // A peer may appear from another address than the one given, for example behind address
    // translation. Only tunnels still waiting for their peer are tried here, and the key and
    // client id decide.
    for (int k = 0; k < ref->count && t == nullptr; ++k) {
        TunnelRecord* c = &ref->tunnels[k];
        if (!c->active && ProbeKeys(ref, c, datagram, length) > 0)
            t = c;
    }
    if (t == nullptr) {
        NetLockLeave(&ref->recvLock);
        return -2;
    }
    // From now on the address seen on the wire is the one that answers go to.
    if (!t->active) {
        t->info.remoteAddress = address;
        t->info.remotePort = port;
        t->active = 1;
    }
    // Copied out so that the callback can deliver the payloads after the receive lock is released.
    std::memcpy(ports, t->info.ports, sizeof(t->info.ports));
    *tunnelId = t->id;
    const int n = ref->mode == 0 ? ProtoTunnelDecrypt(datagram, length, &t->recv, t->info.portFlags)
                                 : ProtoTunnelSplit(datagram, length, nullptr, 0);
    if (n > 0) {
        t->recvStats.bytes += uint32_t(length);
        t->recvStats.datagrams = uint16_t(t->recvStats.datagrams + 1);
        t->recvStats.subPackets = uint16_t(t->recvStats.subPackets + n);
        // Takes off the head word and the header words: a datagram of 29 bytes with 3 sub-packets
        // counts 21.
        t->recvStats.payloadBytes += uint32_t(length - 2 * n - 2);
        const uint8_t* control = FindControl(datagram, length);
        // The last byte of the peer's control block is its own active flag. A value of 1, or a
        // datagram without the block, means that the peer no longer needs ours.
        if (control == nullptr || control[5] == 1)
            t->sendControl = 0;
    } else if (n < 0) {
        // The current stream cannot read it: the peer may have changed keys.
        ProbeKeys(ref, t, datagram, length);
    }
    // A late datagram (0) is dropped and leaves the stream alone.
    NetLockLeave(&ref->recvLock);
    return n;
}

} // namespace

int ProtoTunnelSplit(const uint8_t* datagram, int length, ProtoTunnelSubPacket* out, int outCount)
{
    if (datagram == nullptr || length < 4 || length > kTunnelMaxDatagram)
        return -1;
    int offset = 2;
    int sum = 0;
    int count = 0;
    uint16_t words[kMaxHeaders];
    // There is no count field: header words are read until they and the payloads they announce
    // fill the datagram. With 14 bytes, a word for 4 bytes reaches 4 + 4 = 8, and a second one for
    // 4 reaches 6 + 8 = 14 and ends the loop.
    while (offset + sum < length) {
        if (offset + 2 > length || count == kMaxHeaders)
            return -1;
        const uint16_t word = Get16(datagram + offset);
        if (!HeaderValid(word))
            return -1;
        words[count++] = word;
        sum += word >> 4;
        offset += 2;
    }
    // Overshooting is an error too; the lengths must add up exactly.
    if (offset + sum != length)
        return -1;
    int at = offset;
    for (int k = 0; k < count; ++k) {
        // The whole datagram is checked and counted even when the table is null or too small, so
        // the result may exceed the number of entries filled.
        if (k < outCount && out != nullptr)
            out[k] = ProtoTunnelSubPacket{uint8_t(words[k] & 15), uint16_t(at), uint16_t(words[k] >> 4)};
        at += words[k] >> 4;
    }
    return count;
}

int ProtoTunnelDecrypt(uint8_t* datagram, int length, ProtoTunnelStream* stream, const uint8_t* portFlags)
{
    if (datagram == nullptr || length < 4 || length > kTunnelMaxDatagram)
        return -1;
    // Header words must be deciphered in place to be judged. The saved bytes restore them on a
    // refusal, so the same datagram can be tried with another key.
    uint8_t saved[kSavedBytes];
    const int savedLength = length < kSavedBytes ? length : kSavedBytes;
    std::memcpy(saved, datagram, size_t(savedLength));
    // All work happens on a copy of the stream, which is stored back only on success. A broken or
    // forged datagram therefore cannot move the receiver's position.
    ProtoTunnelStream s = *stream;
    // Positions wrap at 65536. With the stream at 65535 and a head word of 2, the difference of
    // -65533 becomes a gap of 3. A difference from -1 to -16384 is taken as a late datagram
    // instead, and nothing is changed.
    int gap = int(Get16(datagram)) - int(s.position);
    if (gap < 0) {
        if (gap >= -16384)
            return 0;
        gap += 65536;
    }
    // A peer is ahead of the stream by the datagrams lost on the way, a few at a time; a head word
    // further ahead than the window (26 full datagrams) is refused before the key stream is skipped,
    // so one datagram cannot make the receiver skip up to 256 KiB of key stream for every key it
    // tries.
    if (gap >= kTunnelAheadWindow)
        return -1;
    // Passes over the key stream of the lost datagrams, 4 bytes for each unit.
    NetRc4Skip(&s.rc4, 4 * gap);
    int offset = 2;
    int sum = 0;
    int count = 0;
    int enciphered = 0;
    bool ok = true;
    while (ok && offset + sum < length) {
        if (offset + 2 > length || count == kMaxHeaders) {
            ok = false;
            break;
        }
        NetRc4Apply(&s.rc4, datagram + offset, 2);
        const uint16_t word = Get16(datagram + offset);
        if (!HeaderValid(word)) {
            ok = false;
            break;
        }
        ++count;
        // Ports whose flag has bit 0 set are enciphered. Both ends need the same flags, or the
        // length of the enciphered run differs.
        if (portFlags[word & 7] & 1)
            enciphered += word >> 4;
        sum += word >> 4;
        offset += 2;
    }
    if (!ok || offset + sum != length) {
        std::memcpy(datagram, saved, size_t(savedLength));
        return -1;
    }
    // The sender puts the enciphered payloads first, so a single call continues the stream right
    // after the header words; the clear payloads behind them stay untouched.
    NetRc4Apply(&s.rc4, datagram + offset, enciphered);
    const int e = 2 * count + enciphered;
    s.position = uint16_t(s.position + gap + AdvanceToUnit(&s.rc4, e));
    *stream = s;
    return count;
}

ProtoTunnelRef* ProtoTunnelCreate(int maximumTunnels, int port)
{
    // Returns null for a count outside 1 to 255, when memory runs out, or when no socket can be
    // opened and bound.
    if (maximumTunnels <= 0 || maximumTunnels > 255)
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    // Module, records and locks share one block, so a single free releases them all and none of
    // them can be missing alone.
    const size_t bytes = sizeof(ProtoTunnelRef) + size_t(maximumTunnels) * (sizeof(TunnelRecord) + sizeof(NetLock));
    uint8_t* block = static_cast<uint8_t*>(NetAllocTagged(bytes, kTag, group));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    ProtoTunnelRef* ref = reinterpret_cast<ProtoTunnelRef*>(block);
    ref->memGroup = group;
    ref->maximum = maximumTunnels;
    ref->nextId = kTunnelFirstId;
    ref->tunnels = reinterpret_cast<TunnelRecord*>(block + sizeof(ProtoTunnelRef));
    ref->locks = reinterpret_cast<NetLock*>(block + sizeof(ProtoTunnelRef) +
                                             size_t(maximumTunnels) * sizeof(TunnelRecord));
    static_assert(sizeof(ProtoTunnelRef) % alignof(TunnelRecord) == 0 && sizeof(TunnelRecord) % alignof(NetLock) == 0,
                  "the records follow the module without padding");

    ref->socket = NetSocketOpen(2, kNetSockDgram, 0);
    if (ref->socket != nullptr) {
        NetSockAddr at = NetMakeAddr(0, uint16_t(port));
        if (NetSocketBind(ref->socket, &at, sizeof(at)) != 0) {
            // When the wanted port is not available, port 0 lets the system choose one. The real
            // number is asked for below, and callers can read it through the "lprt" status.
            at = NetMakeAddr(0, 0);
            if (NetSocketBind(ref->socket, &at, sizeof(at)) != 0) {
                NetSocketClose(ref->socket);
                ref->socket = nullptr;
            }
        }
    }
    if (ref->socket == nullptr) {
        NetFreeTagged(ref, kTag, group);
        return nullptr;
    }
    NetSockAddr bound{};
    NetSocketInfo(ref->socket, NetSel("bind"), 0, &bound, sizeof(bound));
    ref->port = NetAddrGetPort(bound);
    NetLockInit(&ref->sendLock, "prototunnel-global-send");
    NetLockInit(&ref->recvLock, "prototunnel-global-recv");
    for (int k = 0; k < maximumTunnels; ++k)
        NetLockInit(&ref->locks[k], "prototunnel-tunnel");
    // The callbacks are registered only after the locks exist, because either may run as soon as
    // it is known.
    NetSocketSetCallback(ref->socket, kNetCallbackOnReceive, 100, ref, ProtoTunnelRecvCallback);
    NetSocketControl(nullptr, NetSel("sdcb"), 0, reinterpret_cast<void*>(&ProtoTunnelSendHook), ref);
    ref->lastFlush = NetLibTickMs();
    return ref;
}

void ProtoTunnelDestroy(ProtoTunnelRef* ref)
{
    if (ref == nullptr)
        return;
    // Hook and socket go first, so that neither callback is entered for this module once its locks
    // and memory are released.
    NetSocketControl(nullptr, NetSel("sdcb"), 0, nullptr, nullptr);
    NetSocketClose(ref->socket);
    NetLockDestroy(&ref->sendLock);
    NetLockDestroy(&ref->recvLock);
    for (int k = 0; k < ref->maximum; ++k)
        NetLockDestroy(&ref->locks[k]);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoTunnelAlloc(ProtoTunnelRef* ref, const ProtoTunnelInfo* info, const char* key)
{
    if (ref == nullptr || info == nullptr || key == nullptr || key[0] == 0)
        return -1;
    // A null lock stands for the socket layer's lock, which comes first in the order that Flush
    // describes.
    NetLockEnter(nullptr);
    NetLockEnter(&ref->sendLock);
    NetLockEnter(&ref->recvLock);
    int result = -1;
    TunnelRecord* same = nullptr;
    for (int k = 0; k < ref->count && same == nullptr; ++k)
        if (ref->tunnels[k].info.remoteClientId == info->remoteClientId)
            same = &ref->tunnels[k];
    // A peer that is already known keeps its record and its settings; only the key is added, and
    // the same id comes back. With all key slots in use the call fails with -1.
    if (same != nullptr) {
        for (int slot = 0; slot < kTunnelKeySlots; ++slot)
            if (same->keys[slot][0] == 0) {
                NetStrCopy(same->keys[slot], key, kTunnelKeyLength);
                ++same->refs;
                result = int(same->id);
                break;
            }
    } else if (ref->count < ref->maximum) {
        TunnelRecord* t = &ref->tunnels[ref->count];
        // Clears what a freed tunnel may have left in this place, since removal moves records down
        // without wiping the last one.
        std::memset(t, 0, sizeof(*t));
        t->info = *info;
        // Without a given port, the peer is assumed to use the same port number as this module.
        if (t->info.remotePort == 0)
            t->info.remotePort = ref->port;
        // Compose always enciphers the control block, so its port must be flagged or
        // ProtoTunnelDecrypt would count the enciphered bytes wrongly.
        t->info.portFlags[kTunnelControlPort] |= 1;
        NetStrCopy(t->keys[0], key, kTunnelKeyLength);
        // Only the sending side is keyed here; the receive stream gets its key from ProbeKeys when
        // the first datagram arrives.
        KeyStream(&t->sendRc4, t->keys[0]);
        t->refs = 1;
        t->sendControl = 1;
        t->id = ref->nextId++;
        ++ref->count;
        result = int(t->id);
    }
    NetLockLeave(&ref->recvLock);
    NetLockLeave(&ref->sendLock);
    NetLockLeave(nullptr);
    return result;
}

void ProtoTunnelFree(ProtoTunnelRef* ref, uint32_t tunnelId, const char* key)
{
    if (ref == nullptr)
        return;
    NetLockEnter(nullptr);
    NetLockEnter(&ref->sendLock);
    int index = 0;
    TunnelRecord* t = FindById(ref, tunnelId, &index);
    // The last user's queued data still goes out before the record disappears.
    if (t != nullptr && t->refs <= 1)
        Flush(ref, t); // before the receive lock: it sends
    NetLockEnter(&ref->recvLock);
    if (t != nullptr && t->refs <= 1) {
        // Later tunnels move down and keep their ids; the locks stay with the array positions
        // (no tunnel lock is held while both module locks are).
        std::memmove(t, t + 1, size_t(ref->count - index - 1) * sizeof(TunnelRecord));
        --ref->count;
    } else if (t != nullptr) {
        for (int slot = 0; key != nullptr && slot < kTunnelKeySlots; ++slot) {
            // Clears one matching slot only; a key that was added twice keeps its other slot.
            if (t->keys[slot][0] == 0 || std::strcmp(t->keys[slot], key) != 0)
                continue;
            t->keys[slot][0] = 0;
            if (slot == t->sendKey) {
                for (int next = 0; next < kTunnelKeySlots; ++next)
                    if (t->keys[next][0] != 0) {
                        t->sendKey = next;
                        KeyStream(&t->sendRc4, t->keys[next]);
                        // The position count goes on across the key change, so the new stream is
                        // moved to the same place: at position 50 that is 200 bytes.
                        NetRc4Skip(&t->sendRc4, 4 * t->sendPosition);
                        break;
                    }
            }
            break;
        }
        --t->refs;
    }
    NetLockLeave(&ref->recvLock);
    NetLockLeave(&ref->sendLock);
    NetLockLeave(nullptr);
}

void ProtoTunnelUpdate(ProtoTunnelRef* ref)
{
    if (ref == nullptr)
        return;
    const uint32_t now = NetLibTickMs();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32. A rate of 0 flushes on every call.
    if (uint32_t(now - ref->lastFlush) < ref->rate)
        return;
    NetLockEnter(nullptr);
    NetLockEnter(&ref->sendLock);
    for (int k = 0; k < ref->count; ++k)
        Flush(ref, &ref->tunnels[k]);
    NetLockLeave(&ref->sendLock);
    NetLockLeave(nullptr);
    ref->lastFlush = now;
}

int ProtoTunnelControl(ProtoTunnelRef* ref, uint32_t selector, int value, void* pointer, void* pointer2)
{
    (void)pointer;
    (void)pointer2;
    if (selector == NetSel("clid")) {
        ref->clientId = uint32_t(value);
    } else if (selector == NetSel("flsh")) {
        NetLockEnter(nullptr);
        NetLockEnter(&ref->sendLock);
        // The value is a tunnel id; an unknown one does nothing and still gives 0.
        if (TunnelRecord* t = FindById(ref, uint32_t(value)))
            Flush(ref, t);
        NetLockLeave(&ref->sendLock);
        NetLockLeave(nullptr);
    } else if (selector == NetSel("mode")) {
        ref->mode = value;
    } else if (selector == NetSel("rate")) {
        ref->rate = uint32_t(value);
    } else if (selector == NetSel("spam")) {
        ref->spam = value;
    } else {
        // Selectors the module does not know go on to the socket layer, without the pointers.
        return NetSocketControl(nullptr, selector, value, nullptr, nullptr);
    }
    return 0;
}

int ProtoTunnelStatus(ProtoTunnelRef* ref, uint32_t selector, int index, void* buffer, int bufferLength)
{
    if (selector == NetSel("lprt"))
        return ref->port;
    // The counter changes on the receive thread, hence the atomic read. The mask keeps the result
    // from looking like a negative error code.
    if (selector == NetSel("rfsd"))
        return int(std::atomic_ref<uint32_t>(ref->refused).load(std::memory_order_relaxed) & 0x7FFFFFFFu);
    if (selector == NetSel("rcvs") || selector == NetSel("snds")) {
        // Here 'index' is the place in the table, not the tunnel id, and it changes when an
        // earlier tunnel is freed. The buffer must have exactly the size of the statistics.
        if (buffer == nullptr || bufferLength != int(sizeof(ProtoTunnelStats)) || index < 0 || index >= ref->count)
            return -1;
        const TunnelRecord& t = ref->tunnels[index];
        std::memcpy(buffer, selector == NetSel("rcvs") ? &t.recvStats : &t.sendStats, sizeof(ProtoTunnelStats));
        return 0;
    }
    if (selector == NetSel("sock")) {
        if (buffer == nullptr || bufferLength != int(sizeof(NetSocket*)))
            return -1;
        // Hands out the pointer only; the module still owns the socket and closes it in
        // ProtoTunnelDestroy.
        std::memcpy(buffer, &ref->socket, sizeof(NetSocket*));
        return 0;
    }
    if (selector == NetSel("vtop")) {
        // For this selector 'index' is a tunnel id. The result is the peer's address, or 0 for an
        // unknown id; the buffer is optional and also receives the port.
        const TunnelRecord* t = FindById(ref, uint32_t(index));
        if (t == nullptr)
            return 0;
        if (buffer != nullptr && bufferLength >= int(sizeof(NetSockAddr))) {
            const NetSockAddr a = NetMakeAddr(t->info.remoteAddress, t->info.remotePort);
            std::memcpy(buffer, &a, sizeof(a));
        }
        return int(t->info.remoteAddress);
    }
    return -1;
}

int ProtoTunnelSendHook(NetSocket* socket, int type, const uint8_t* data, int length, const NetSockAddr* to,
                        void* user)
{
    auto* ref = static_cast<ProtoTunnelRef*>(user);
    // The module's own socket must pass through here untouched: Flush sends on it, and catching
    // those datagrams would feed them back into the queue.
    if (ref == nullptr || type != kNetSockDgram || socket == ref->socket || to == nullptr)
        return 0;
    const uint32_t address = NetAddrGetAddr(*to);
    const uint16_t port = NetAddrGetPort(*to);
    int taken = 0;
    NetLockEnter(nullptr);
    NetLockEnter(&ref->sendLock);
    for (int k = 0; k < ref->count; ++k) {
        TunnelRecord* t = &ref->tunnels[k];
        // Programs address a peer by its tunnel id in place of a host address, and the destination
        // port selects the sub-packet's port index.
        if (t->id != address)
            continue;
        int index = -1;
        for (int p = 0; p < kTunnelPorts && index < 0; ++p)
            if (t->info.ports[p] == port)
                index = p;
        if (index < 0)
            continue;
        taken = Queue(ref, t, data, length, index);
        break;
    }
    NetLockLeave(&ref->sendLock);
    NetLockLeave(nullptr);
    return taken;
}

int ProtoTunnelRecvCallback(NetSocket* socket, int zero, void* user)
{
    (void)socket;
    (void)zero;
    auto* ref = static_cast<ProtoTunnelRef*>(user);
    uint8_t datagram[kTunnelMaxDatagram];
    NetSockAddr from{};
    int fromLength = sizeof(from);
    const int length = NetSocketRecv(ref->socket, datagram, sizeof(datagram), 0, &from, &fromLength);
    if (length <= 0)
        return 0;
    uint16_t ports[kTunnelPorts];
    uint32_t tunnelId = 0;
    int count = MatchRecv(ref, datagram, length, from, ports, &tunnelId);
    // The first attempt may have re-keyed the stream after a key change, so one more is
    // worthwhile. After a second failure the datagram is dropped.
    if (count == -1)
        count = MatchRecv(ref, datagram, length, from, ports, &tunnelId);
    if (count <= 0) {
        std::atomic_ref<uint32_t>(ref->refused).fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    ProtoTunnelSubPacket subs[kMaxHeaders];
    // The datagram is in clear now, so its header words can be read again to find each payload.
    count = ProtoTunnelSplit(datagram, length, subs, kMaxHeaders);
    for (int k = 0; k < count; ++k) {
        // The control block was already handled in MatchRecv, and a port number of 0 marks an
        // index that is not in use.
        if (subs[k].port == kTunnelControlPort || ports[subs[k].port] == 0)
            continue;
        NetSocket* target = nullptr;
        // Looks up the local socket bound to this port. Without one the payload is dropped, and
        // the module's own socket is left out so that tunnel contents never come back in as a
        // tunnel datagram.
        if (NetSocketInfo(nullptr, NetSel("bind"), ports[subs[k].port], &target, sizeof(target)) != 0 ||
            target == nullptr || target == ref->socket)
            continue;
        // The tunnel id becomes the source address, so an answer sent to it is caught by
        // ProtoTunnelSendHook and returns through the same tunnel.
        NetSockAddr source = NetMakeAddr(tunnelId, ports[subs[k].port]);
        NetSocketControl(target, NetSel("push"), subs[k].length, datagram + subs[k].offset, &source);
    }
    return 0;
}
