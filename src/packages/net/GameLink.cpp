/*
 * Carries game records over a CommRef connection and measures the round trip on the way. A sent
 * record becomes one packet made of payload, optional timing trailer and kind byte; a received
 * packet is stripped from its end and stored as a padded record in an input buffer until the game
 * takes it. Arrivals, rates and keep-alives are handled in a pass run from the connection's
 * callback. That callback and the game's calls share one lock, and a callback that finds it busy
 * only counts itself, so that the next send runs the pass. GameLinkCreate hooks the link into the
 * connection, and GameLinkDestroy has to unhook it before anything is freed.
 */
#include "packages/net/GameLink.h"

#include <cstdlib>
#include <new>
#include <cstring>

#include "packages/net/CommUdp.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetUtil.h"

namespace {
constexpr uint32_t kTag = NetSel("nglk");
constexpr int kMinInput = 4096;
constexpr uint32_t kTrailerInterval = 250;
constexpr uint32_t kKeepAliveIdle = 500;
constexpr uint32_t kMarkAge = 100;
} // namespace

struct GameLinkRef {
    CommRef* connection;
    bool owns;
    uint32_t memGroup;
    // Timing.
    uint32_t lastTrailerReceived; // when the last trailer arrived (our clock)
    // Together with lastTrailerReceived this lets SendPacket work out the peer's present clock
    // without asking for it.
    uint32_t peerClock;           // the peer's clock in that trailer
    bool peerClockKnown;
    uint32_t lastTrailerSent;
    uint32_t bucketStart;
    // Smoothed round trip in milliseconds; deviation is the smoothed distance of the samples from
    // it.
    int32_t average;
    int32_t deviation;
    GameLinkStats stats;
    GameLinkStats published; // what GameLinkStatus hands out
    // Per-second counters and the connection's counters at the last rate time.
    uint32_t secondBytes, secondPackets;
    // The connection's counters only grow, so a rate is the difference from these copies.
    uint32_t snapBytesSent, snapPacketsSent, snapOverhead;
    // Input buffer of whole records.
    uint8_t* input;
    int inputLength;
    int inputSize;
    uint8_t* staging; // one outgoing packet: payload, trailer, kind
    NetLock lock;
    std::atomic<int> skipped; // callbacks that found the lock busy
    void* notifyUser;
    GameLinkNotify notify;
    int sinceNotify; // packets buffered since the last notification
    // Set while PullAll runs. Receiving can make the connection call back on the same thread, and
    // a nested pull would write over the record being built.
    bool pulling;
    bool active;
    bool timing;
};

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int Round4(int n) { return (n + 3) & ~3; }

// A send or receive turns an old active mark idle and an old idle mark active.
void MarkTraffic(uint32_t& active, uint32_t& idle, uint32_t now)
{
    if (active != 0 && NetTickElapsed(now, active, kMarkAge)) {
        idle = now;
        active = 0;
    } else if (idle != 0 && NetTickElapsed(now, idle, kMarkAge)) {
        active = now;
        idle = 0;
    }
}

// Processing turns an old active mark idle, and an old idle mark active only while traffic is recent.
void AgeMarks(uint32_t& active, uint32_t& idle, uint32_t last, uint32_t now)
{
    // A mark of 0 means that state does not hold. The unsigned difference from `last` stays right
    // when the tick counter wraps.
    if (active != 0 && NetTickElapsed(now, active, kMarkAge)) {
        idle = now;
        active = 0;
    } else if (idle != 0 && NetTickElapsed(now, idle, kMarkAge) && uint32_t(now - last) < 50) {
        active = now;
        idle = 0;
    }
}

int MaxPayload(GameLinkRef* link) { return link->connection->maxPacket; }

// Sends one record's packet: the connection's result (positive when accepted), 1 while the link is
// not active, -1 for a payload that does not fit a packet with its trailer and kind.
int SendPacket(GameLinkRef* link, const GameLinkRecord* record, const uint8_t* payload)
{
    if (!link->active)
        return 1;
    const int length = record->length;
    // Room for the trailer is asked for even when none will be sent, so whether a payload fits
    // does not depend on the moment of sending.
    if (length + kGameLinkTrailer + 1 > MaxPayload(link))
        return -1;
    const uint32_t now = NetLibTickMs();
    uint8_t kind = record->kind;
    if (length > 0)
        std::memcpy(link->staging, payload, size_t(length));
    int total = length;
    // A record marked as timed forces a trailer; other records carry one only when the interval
    // since the last accepted trailer has passed.
    const bool trailer =
        link->timing && ((kind & kGameLinkTimed) != 0 || NetTickElapsed(now, link->lastTrailerSent, kTrailerInterval));
    if (trailer) {
        uint8_t* t = link->staging + total;
        // Our estimate of the peer's clock now; 0 until a trailer of the peer's told us its clock.
        Put32(t, link->peerClockKnown ? link->peerClock + (now - link->lastTrailerReceived) : 0);
        Put32(t + 4, now);
        // Half the round trip, rounded up, as the one-way estimate: average 80 and deviation 11
        // give 46.
        const uint32_t estimate = uint32_t(link->average + link->deviation + 1) / 2;
        t[8] = uint8_t(estimate >> 8);
        t[9] = uint8_t(estimate);
        total += kGameLinkTrailer;
        kind |= kGameLinkTimed;
    } else {
        kind &= uint8_t(~kGameLinkTimed); // the bit announces a trailer on the wire
    }
    // The kind goes last because the receiver knows only the packet's length and peels it from the
    // end.
    link->staging[total++] = kind;
    const uint8_t plain = kind & uint8_t(~kGameLinkTimed);
    uint32_t flags = 0;
    if (plain == kGameLinkUnreliable)
        flags = kCommSendUnreliable;
    else if (plain == kGameLinkBroadcast)
        flags = kCommSendUnreliable | kCommSendBroadcast;
    const int r = link->connection->Send(link->connection, link->staging, total, flags);
    // Nothing is counted for a refused packet, and lastTrailerSent stays put, so a due trailer is
    // still due at the next attempt.
    if (r > 0) {
        GameLinkStats& s = link->stats;
        s.lastSend = now;
        if (trailer)
            link->lastTrailerSent = now;
        // Payload only; the trailer and kind byte show up in the connection's own byte counter.
        s.bytesSent += uint32_t(length);
        link->secondBytes += uint32_t(length);
        ++link->secondPackets;
        MarkTraffic(s.sendActive, s.sendIdle, now);
    }
    return r;
}

void Disconnect(GameLinkRef* link) { link->connection->Unconnect(link->connection); }

void TakeSample(GameLinkRef* link, const uint8_t* trailer, uint32_t arrival)
{
    GameLinkStats& s = link->stats;
    // The time since the previous trailer is the new sample's weight out of 1024, and at least 10
    // so that trailers arriving in a burst still count. It has to be taken before
    // lastTrailerReceived is overwritten.
    int32_t w = int32_t(arrival - link->lastTrailerReceived);
    if (w < 10)
        w = 10;
    link->lastTrailerReceived = arrival;
    const uint32_t echoed = Get32(trailer);
    link->peerClock = Get32(trailer + 4);
    link->peerClockKnown = true;
    s.peerLatency = uint32_t(trailer[8] << 8 | trailer[9]);
    // Modulo 65536, so a wrap of the low half does no harm: arrival 0x10005 and echo 0xFFF5 give
    // 16. An echo slightly ahead of the arrival comes out near 65535 and is dropped by the limit
    // below.
    const int32_t sample = uint16_t((arrival & 0xFFFF) - (echoed & 0xFFFF));
    // An echo of 0 carries no clock of ours: the peer had not heard from us yet.
    if (echoed != 0 && sample <= 2500) {
        // After a gap of 1024 ms or more the old average has no weight left and the sample
        // replaces it.
        if (w >= 1024) {
            link->deviation = 0;
            link->average = sample;
        } else {
            // The deviation comes first because it needs the old average. With w 256, average 100,
            // deviation 0 and a sample of 140, the deviation becomes 10, the average 110 and the
            // latency 120.
            link->deviation = (w * std::abs(sample - link->average) + link->deviation * (1024 - w)) / 1024;
            link->average = (w * sample + link->average * (1024 - w)) / 1024;
        }
        s.latency = uint32_t(link->average + link->deviation);
        const uint16_t v = uint16_t(sample);
        if (uint32_t(arrival - link->bucketStart) < 250) {
            GameLinkLatencyBucket& b = s.buckets[s.bucket];
            b.minimum = v < b.minimum ? v : b.minimum;
            b.maximum = v > b.maximum ? v : b.maximum;
            // Running mean: average 40 over 3 samples and a new 60 give 45.
            b.average = uint16_t((uint32_t(b.average) * b.count + v) / (uint32_t(b.count) + 1));
            ++b.count;
        } else {
            // The 32 buckets form a ring. A new one opens only when a sample arrives, so quiet
            // periods leave no empty buckets.
            s.bucket = (s.bucket + 1) % 32;
            s.buckets[s.bucket] = GameLinkLatencyBucket{v, v, v, 1};
            link->bucketStart = arrival;
        }
    }
    s.lastSampleTime = arrival;
}

// Takes one packet from the connection into the input buffer: true when one was taken.
bool RecvPacket(GameLinkRef* link)
{
    const int room = link->inputSize - link->inputLength;
    // At least one byte must remain behind the header, since the connection copies a packet only
    // for a positive size. Without room the packet stays with the connection.
    if (room <= int(sizeof(GameLinkRecord)))
        return false;
    int most = room - int(sizeof(GameLinkRecord));
    if (most > MaxPayload(link))
        most = MaxPayload(link);
    uint8_t* head = link->input + link->inputLength;
    // The packet is received where its payload will finally lie; the header is filled in
    // afterwards. A dropped packet leaves inputLength alone, so the next one overwrites it.
    uint8_t* body = head + sizeof(GameLinkRecord);
    uint32_t arrival = 0;
    int length = link->connection->Recv(link->connection, body, most, &arrival);
    if (length < 0)
        return false;
    GameLinkStats& s = link->stats;
    ++s.updateCount;
    s.statusTime = NetLibTickMs();
    if (length == 0)
        return true; // no kind byte: dropped
    uint8_t kind = body[--length];
    if ((kind & kGameLinkTimed) != 0) {
        if (length < kGameLinkTrailer)
            return true; // a trailer that is not there: dropped
        // The trailer is removed even when timing is off; otherwise it would be delivered as
        // payload.
        length -= kGameLinkTrailer;
        if (link->timing)
            TakeSample(link, body + length, arrival);
        kind &= uint8_t(~kGameLinkTimed);
    }
    if (kind == kGameLinkDisconnect) {
        Disconnect(link);
        return true;
    }
    if (kind == kGameLinkKeepAlive) {
        // Never delivered, but it shows the peer is there: a link that carries no game traffic
        // stays alive on its keep-alives.
        s.lastReceive = arrival;
        return true;
    }
    // `size` includes the padding and leads to the next record, while `length` is the true
    // payload: 5 bytes are stored as the header plus 8.
    GameLinkRecord r{int32_t(sizeof(GameLinkRecord)) + Round4(length), uint16_t(length), kind, 0};
    std::memcpy(head, &r, sizeof(r));
    link->inputLength += r.size;
    s.bytesReceived += uint32_t(length);
    s.lastReceive = arrival;
    MarkTraffic(s.receiveActive, s.receiveIdle, NetLibTickMs());
    ++link->sinceNotify;
    return true;
}

// Empties the connection until it has no packet to give or the input buffer has no room. Dropped
// packets also return true, so they do not end the loop.
void PullAll(GameLinkRef* link)
{
    if (link->pulling)
        return;
    link->pulling = true;
    while (RecvPacket(link)) {
    }
    link->pulling = false;
}

// The caller must hold the link's lock.
void Process(GameLinkRef* link)
{
    PullAll(link);
    GameLinkStats& s = link->stats;
    const uint32_t now = NetLibTickMs();
    ++s.updateCount;
    s.statusTime = now;
    const uint32_t elapsed = now - s.lastRateTime;
    // Rates divide by the time really elapsed, since passes do not come at exact seconds.
    if (elapsed >= 1000) {
        CommRef* c = link->connection;
        const uint32_t bytes = c->bytesSent.load() - link->snapBytesSent;
        const uint32_t packets = c->packetsSent.load() - link->snapPacketsSent;
        const uint32_t overhead = c->overheadBytes.load() - link->snapOverhead;
        s.sendRate = uint32_t(uint64_t(link->secondBytes) * 1000 / elapsed);
        s.linkSendRate = uint32_t(uint64_t(bytes) * 1000 / elapsed);
        s.linkRawSendRate = uint32_t((uint64_t(bytes) + overhead) * 1000 / elapsed);
        // The added 500 offsets the cut of the division: 59 packets in 1001 ms give 59 instead of
        // 58.
        s.packetRate = uint32_t((uint64_t(link->secondPackets) * 1000 + 500) / elapsed);
        s.linkPacketRate = uint32_t((uint64_t(packets) * 1000 + 500) / elapsed);
        link->secondBytes = link->secondPackets = 0;
        link->snapBytesSent = c->bytesSent.load();
        link->snapPacketsSent = c->packetsSent.load();
        link->snapOverhead = c->overheadBytes.load();
        s.lastRateTime = now;
    }
    AgeMarks(s.sendActive, s.sendIdle, s.lastSend, now);
    AgeMarks(s.receiveActive, s.receiveIdle, s.lastReceive, now);
    if (link->timing && NetTickElapsed(now, s.lastSend, kKeepAliveIdle)) {
        // A send of length 0 transmits nothing and returns the packets in the send window plus 1.
        // Keep-alives are reliable and take a slot, so they are sent only while the window is
        // nearly empty: with 32 slots, at most 6 packets may be waiting.
        const int window = link->connection->Send(link->connection, nullptr, 0, 0);
        if (window > 0 && window < link->connection->sendWindow / 4) {
            const GameLinkRecord keepAlive{int32_t(sizeof(GameLinkRecord)), 0, uint8_t(kGameLinkKeepAlive | kGameLinkTimed), 0};
            SendPacket(link, &keepAlive, nullptr);
        }
    }
}

// Delivers the notification when packets arrived since the last one.
void Notify(GameLinkRef* link)
{
    if (link->notify != nullptr && link->inputLength > 0 && link->sinceNotify > 0) {
        // Cleared before the call; one notification stands for all packets buffered so far.
        link->sinceNotify = 0;
        link->notify(link->notifyUser, 1);
    }
}

// Runs the passes that callbacks could not run while the caller held the lock.
void CatchUp(GameLinkRef* link)
{
    // One pass makes up for any number of skipped ones. It does not notify; sinceNotify keeps its
    // count for the next callback.
    if (link->skipped.exchange(0) > 0) {
        Process(link);
    }
}

} // namespace

GameLinkRef* GameLinkCreate(CommRef* connection, bool ownsConnection, int inputSize)
{
    if (connection == nullptr)
        return nullptr;
    if (inputSize < kMinInput)
        inputSize = kMinInput;
    // Records are padded to 4 bytes too, so the free room is always a multiple of 4 and the
    // padding of a record that fits cannot run past the end.
    inputSize = Round4(inputSize);
    const uint32_t group = NetMemGroupCurrent();
    auto* link = static_cast<GameLinkRef*>(NetAllocTagged(sizeof(GameLinkRef), kTag, group));
    if (link == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(link), 0, sizeof(GameLinkRef));
    link->input = static_cast<uint8_t*>(NetAllocTagged(size_t(inputSize), kTag, group));
    link->staging = static_cast<uint8_t*>(NetAllocTagged(size_t(connection->maxPacket) + 16, kTag, group));
    if (link->input == nullptr || link->staging == nullptr) {
        NetFreeTagged(link->input, kTag, group);
        NetFreeTagged(link->staging, kTag, group);
        NetFreeTagged(link, kTag, group);
        return nullptr;
    }
    link->connection = connection;
    link->owns = ownsConnection;
    link->memGroup = group;
    link->inputSize = inputSize;
    const uint32_t now = NetLibTickMs();
    link->lastTrailerReceived = link->lastTrailerSent = link->bucketStart = now;
    GameLinkStats& s = link->stats;
    s.statusTime = s.createTime = s.lastSend = s.lastReceive = s.lastRateTime = s.lastSampleTime = now;
    s.sendIdle = s.receiveIdle = now;
    // Starting values until real samples come. The first bucket merges with them: a first sample
    // of 50 within 250 ms gives minimum 50, maximum 200, average 125.
    for (GameLinkLatencyBucket& b : s.buckets)
        b = GameLinkLatencyBucket{200, 200, 200, 1};
    // The connection may have carried traffic before; the first rates should count only what
    // follows.
    link->snapBytesSent = connection->bytesSent.load();
    link->snapPacketsSent = connection->packetsSent.load();
    link->snapOverhead = connection->overheadBytes.load();
    NetLockInit(&link->lock, "netgamelink");
    new (&link->skipped) std::atomic<int>(0);
    link->active = true;
    link->timing = true;
    connection->user = link;
    // Comes last because installing a callback is itself an event: the link must be complete and
    // reachable through `user` by then.
    connection->Callback(connection, GameLinkCallback);
    return link;
}

void GameLinkDestroy(GameLinkRef* link)
{
    if (link == nullptr)
        return;
    CommRef* c = link->connection;
    c->Callback(c, nullptr); // under the connection's lock: no callback runs after this
    c->user = nullptr;
    if (link->owns)
        c->Destroy(c);
    NetFreeTagged(link->input, kTag, link->memGroup);
    NetFreeTagged(link->staging, kTag, link->memGroup);
    NetLockDestroy(&link->lock);
    // Freed last, as the buffer pointers, the lock and the memory group are all read from it.
    NetFreeTagged(link, kTag, link->memGroup);
}

void GameLinkSetCallback(GameLinkRef* link, void* user, GameLinkNotify function)
{
    // Notify runs under the same lock, so it cannot pair the new function with the old user
    // pointer.
    NetLockEnter(&link->lock);
    link->notifyUser = user;
    link->notify = function;
    NetLockLeave(&link->lock);
}

// Returns the bytes of the records consumed, so the caller can go on from that offset. Of two
// records of 16 and 24 bytes, 16 is returned when the second is refused. A length of 1 means the
// first record alone, whose own size field is then relied on.
int GameLinkSend(GameLinkRef* link, const void* records, int length)
{
    if (records == nullptr || length <= 0)
        return 0;
    NetLockEnter(&link->lock);
    const uint8_t* p = static_cast<const uint8_t*>(records);
    const bool onlyFirst = length == 1;
    int used = 0;
    while (onlyFirst ? used == 0 : length - used >= int(sizeof(GameLinkRecord))) {
        GameLinkRecord r;
        std::memcpy(&r, p + used, sizeof(r));
        // The record has to lie inside what the caller gave.
        const int available = onlyFirst ? r.size : length - used;
        // The lower bound on the size also guarantees that the loop moves forward.
        if (r.size < int(sizeof(GameLinkRecord)) + r.length || r.size > available)
            break;
        if (r.kind == kGameLinkDisconnect) {
            // Acts on the connection directly; no packet of this kind is built, and the record
            // counts as consumed.
            Disconnect(link);
        } else if (SendPacket(link, &r, p + used + sizeof(GameLinkRecord)) <= 0) {
            break;
        }
        used += r.size;
    }
    CatchUp(link);
    NetLockLeave(&link->lock);
    return used;
}

int GameLinkRecv(GameLinkRef* link, void* buffer, int size)
{
    NetLockEnter(&link->lock);
    if (link->inputLength == 0)
        PullAll(link);
    int take = 0;
    if (link->inputLength > 0) {
        // A size of 1 asks for the first record whole, so the buffer must have room for that
        // record, not for one byte.
        if (size == 1) {
            GameLinkRecord first;
            std::memcpy(&first, link->input, sizeof(first));
            take = first.size;
        } else if (size < link->inputLength) {
            while (take < link->inputLength) {
                GameLinkRecord r;
                std::memcpy(&r, link->input + take, sizeof(r));
                // Records are never split: with 16, 24 and 12 bytes waiting, a size of 45 takes
                // 40. A size below the first record takes nothing.
                if (take + r.size > size)
                    break;
                take += r.size;
            }
        } else {
            take = link->inputLength;
        }
    }
    if (take > 0) {
        // A null buffer discards the records taken.
        if (buffer != nullptr)
            std::memcpy(buffer, link->input, size_t(take));
        link->inputLength -= take;
        std::memmove(link->input, link->input + take, size_t(link->inputLength));
    }
    NetLockLeave(&link->lock);
    return take;
}

int GameLinkPeek(GameLinkRef* link, const GameLinkRecord** first)
{
    NetLockEnter(&link->lock);
    const int length = link->inputLength;
    // Points into the input buffer itself. Later arrivals are appended behind it, but the next
    // GameLinkRecv that takes something moves the contents and ends its use.
    if (first != nullptr)
        *first = length > 0 ? reinterpret_cast<const GameLinkRecord*>(link->input) : nullptr;
    NetLockLeave(&link->lock);
    return length;
}

const GameLinkStats* GameLinkStatus(GameLinkRef* link)
{
    NetLockEnter(&link->lock);
    GameLinkStats& s = link->stats;
    s.statusTime = NetLibTickMs();
    const int state = link->connection->Status(link->connection);
    s.connecting = state == kCommStatusConnecting;
    s.connectingOrConnected = state == kCommStatusConnecting || state == kCommStatusConnected;
    s.linkPacketsSent = link->connection->packetsSent.load();
    s.linkPacketsReceived = link->connection->packetsReceived.load();
    s.linkPacketsLost = link->connection->packetsLost.load();
    // The caller reads this copy after the lock is released, so callbacks can go on changing the
    // live figures. The next call overwrites it.
    link->published = s;
    NetLockLeave(&link->lock);
    return &link->published;
}

void GameLinkCallback(CommRef* connection, int /*events*/)
{
    auto* link = static_cast<GameLinkRef*>(connection->user);
    if (link == nullptr)
        return;
    // Tried rather than waited for: the holder may be inside a call to the connection, and waiting
    // for it from the connection's callback could block both.
    if (NetLockTry(&link->lock) == 0) {
        ++link->skipped; // the caller holds the lock; its next send makes up for this pass
        return;
    }
    if (link->pulling) {
        // Reached from inside this link's own pull (the connection processed on this thread):
        // the records are being written; the pass waits for the next send.
        ++link->skipped;
        NetLockLeave(&link->lock);
        return;
    }
    Process(link);
    Notify(link);
    NetLockLeave(&link->lock);
}
