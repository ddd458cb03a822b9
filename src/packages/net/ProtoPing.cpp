#include "packages/net/ProtoPing.h"

#include <cstring>

#include "packages/net/FieldText.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

namespace {

constexpr uint32_t kTag = NetSel("ppng");
constexpr int kMaxPacket = 284;
constexpr uint32_t kDefaultTimeoutMs = 5000;

struct Pending {
    uint32_t address;
    uint32_t timeout;
    uint32_t sendTime;
    uint8_t* payload;
    uint16_t payloadLength;
    uint16_t sequence;
    uint16_t roundTrip;
    uint8_t icmpType;
    uint8_t flags; // bit 0 answered, bit 1 the caller's flag
};

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

struct ProtoPingRef {
    NetSocket* socket;
    NetLock lock;
    uint32_t memGroup;
    uint16_t sequence;
    int references;
    int maximum;
    int count;
    Pending* pending;
};

namespace {

ProtoPingRef* gPing = nullptr;

int PingRecvCallback(NetSocket* socket, int, void* user)
{
    auto* ref = static_cast<ProtoPingRef*>(user);
    uint8_t packet[kMaxPacket];
    NetSockAddr from{};
    for (;;) {
        const int n = NetSocketRecv(socket, packet, sizeof(packet), 0, &from, nullptr);
        if (n <= 0)
            break;
        // Echo replies carry the identifier and sequence in their own header; errors quote the
        // request's IP and ICMP headers after their own 28 bytes.
        if (n < 28)
            continue;
        const uint8_t type = packet[20];
        const int at = type == 0 ? 24 : 52;
        if (n < at + 4 || Get16(packet + at) != kPingIdentifier)
            continue;
        const uint16_t sequence = Get16(packet + at + 2);
        const uint32_t arrival = Get32(from.extra);
        NetLockEnter(&ref->lock);
        for (int k = 0; k < ref->count; ++k) {
            Pending& p = ref->pending[k];
            if (p.sequence != sequence)
                continue;
            if ((p.flags & 1) == 0) {
                p.address = Get32(packet + 12);
                const uint32_t rtt = arrival - p.sendTime;
                p.roundTrip = uint16_t(rtt == 0 ? 1 : (rtt > 0xFFFE ? 0xFFFE : rtt));
                if (type == 0 && n > 28) {
                    p.payload = static_cast<uint8_t*>(NetAllocTagged(size_t(n - 28), kTag, ref->memGroup));
                    if (p.payload != nullptr) {
                        std::memcpy(p.payload, packet + 28, size_t(n - 28));
                        p.payloadLength = uint16_t(n - 28);
                    }
                }
                p.icmpType = type;
                p.flags |= 1;
            }
            break;
        }
        NetLockLeave(&ref->lock);
    }
    return 0;
}

} // namespace

uint16_t ProtoPingChecksum(const uint8_t* data, int length)
{
    uint32_t sum = 0;
    for (int k = 0; k + 1 < length; k += 2)
        sum += uint32_t(data[k] << 8 | data[k + 1]);
    if (length & 1)
        sum += uint32_t(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

ProtoPingRef* ProtoPingCreate(int maximum)
{
    if (gPing != nullptr) {
        ++gPing->references;
        return gPing;
    }
    if (maximum <= 0)
        maximum = 32;
    if (maximum > 4096)
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    const size_t bytes = sizeof(ProtoPingRef) + size_t(maximum) * sizeof(Pending);
    auto* block = static_cast<uint8_t*>(NetAllocTagged(bytes, kTag, group));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* ref = reinterpret_cast<ProtoPingRef*>(block);
    ref->pending = reinterpret_cast<Pending*>(block + sizeof(ProtoPingRef));
    ref->memGroup = group;
    ref->maximum = maximum;
    ref->socket = NetSocketOpen(2, kNetSockRaw, 1);
    const NetSockAddr at = NetMakeAddr(0, 1);
    if (ref->socket == nullptr || NetSocketBind(ref->socket, &at, sizeof(at)) != 0) {
        if (ref->socket != nullptr)
            NetSocketClose(ref->socket);
        NetFreeTagged(ref, kTag, group);
        return nullptr;
    }
    NetLockInit(&ref->lock, "protoping");
    NetSocketSetCallback(ref->socket, kNetCallbackOnReceive, 5000, ref, PingRecvCallback);
    ref->references = 1;
    gPing = ref;
    return ref;
}

void ProtoPingDestroy(ProtoPingRef* ref)
{
    if (ref == nullptr || --ref->references > 0)
        return;
    NetSocketClose(ref->socket);
    for (int k = 0; k < ref->count; ++k)
        NetFreeTagged(ref->pending[k].payload, kTag, ref->memGroup);
    NetLockDestroy(&ref->lock);
    if (gPing == ref)
        gPing = nullptr;
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoPingRequest(ProtoPingRef* ref, const char* addressText, const void* data, int dataLength, int timeoutMs,
                     int timeToLive, int flag)
{
    uint32_t address = 0;
    if (addressText == nullptr || ParseHexFieldAsWord(&address, 4, addressText) <= 0)
        return -1;
    if (dataLength < 0)
        dataLength = data != nullptr ? int(std::strlen(static_cast<const char*>(data))) + 1 : 0;
    if (data == nullptr)
        dataLength = 0;
    if (dataLength > kPingMaxData)
        dataLength = kPingMaxData;
    if (timeToLive < 1 || timeToLive > 255)
        timeToLive = 64;
    const int padded = (dataLength + 3) & ~3;
    uint8_t packet[28 + kPingMaxData] = {};
    packet[0] = 0x45;
    packet[2] = uint8_t((28 + padded) >> 8);
    packet[3] = uint8_t(28 + padded);
    packet[8] = uint8_t(timeToLive);
    packet[9] = 1;
    packet[16] = uint8_t(address >> 24);
    packet[17] = uint8_t(address >> 16);
    packet[18] = uint8_t(address >> 8);
    packet[19] = uint8_t(address);
    NetLockEnter(&ref->lock);
    if (ref->count >= ref->maximum) {
        NetLockLeave(&ref->lock);
        return -1;
    }
    ref->sequence = uint16_t(ref->sequence == 0xFFFF ? 1 : ref->sequence + 1);
    const uint16_t sequence = ref->sequence;
    uint8_t* icmp = packet + 20;
    icmp[0] = 8;
    icmp[4] = uint8_t(kPingIdentifier >> 8);
    icmp[5] = uint8_t(kPingIdentifier);
    icmp[6] = uint8_t(sequence >> 8);
    icmp[7] = uint8_t(sequence);
    if (dataLength > 0)
        std::memcpy(icmp + 8, data, size_t(dataLength));
    const uint16_t sum = ProtoPingChecksum(icmp, 8 + padded);
    icmp[2] = uint8_t(sum >> 8);
    icmp[3] = uint8_t(sum);
    // The entry exists before the packet leaves, so an answer cannot come before it.
    Pending& p = ref->pending[ref->count++];
    p = Pending{};
    p.address = address;
    p.timeout = timeoutMs > 0 ? uint32_t(timeoutMs) : kDefaultTimeoutMs;
    p.sequence = sequence;
    p.sendTime = NetLibTickMs();
    p.flags = uint8_t(flag != 0 ? 2 : 0);
    NetLockLeave(&ref->lock);
    const NetSockAddr to = NetMakeAddr(address, 0);
    if (NetSocketSend(ref->socket, packet, 28 + padded, 0, &to, sizeof(to)) < 0) {
        NetLockEnter(&ref->lock);
        for (int k = 0; k < ref->count; ++k)
            if (ref->pending[k].sequence == sequence) {
                NetFreeTagged(ref->pending[k].payload, kTag, ref->memGroup);
                std::memmove(&ref->pending[k], &ref->pending[k + 1], size_t(ref->count - k - 1) * sizeof(Pending));
                --ref->count;
                break;
            }
        NetLockLeave(&ref->lock);
        return -1;
    }
    return sequence;
}

int ProtoPingResponse(ProtoPingRef* ref, void* buffer, int* length, ProtoPingResult* result)
{
    NetLockEnter(&ref->lock);
    const uint32_t now = NetLibTickMs();
    int found = -1;
    for (int k = 0; k < ref->count && found < 0; ++k) {
        const Pending& p = ref->pending[k];
        if ((p.flags & 1) != 0 || uint32_t(now - p.sendTime) > p.timeout)
            found = k;
    }
    if (found < 0) {
        NetLockLeave(&ref->lock);
        return 0;
    }
    Pending p = ref->pending[found];
    std::memmove(&ref->pending[found], &ref->pending[found + 1], size_t(ref->count - found - 1) * sizeof(Pending));
    --ref->count;
    NetLockLeave(&ref->lock);
    const bool answered = (p.flags & 1) != 0;
    if (result != nullptr) {
        std::memset(result, 0, sizeof(*result));
        FormatWordAsHexField(result->addressText, &p.address);
        result->address = p.address;
        result->result = answered ? p.roundTrip : 0xFFFF;
        result->sequence = p.sequence;
        result->icmpType = p.icmpType;
        result->flag = uint8_t((p.flags >> 1) & 1);
    }
    if (length != nullptr) {
        const int copy = *length < p.payloadLength ? (*length < 0 ? 0 : *length) : p.payloadLength;
        if (buffer != nullptr && copy > 0)
            std::memcpy(buffer, p.payload, size_t(copy));
        *length = copy;
    }
    NetFreeTagged(p.payload, kTag, ref->memGroup);
    return answered ? p.roundTrip : -1;
}
