/*
 * Receives UDP datagrams into a fixed ring of equal slots, so that reading the socket and handing
 * data to the caller are separate steps. ProtoUdpUpdate moves waiting datagrams from the socket
 * into free slots and ProtoUdpRecvFrom takes them out in arrival order, both under one lock; sends
 * bypass the ring and go straight to the socket. ProtoUdpBind has to come first, since without a
 * socket the other calls do nothing or report failure.
 */
#include "packages/net/ProtoUdp.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"

namespace {

constexpr uint32_t kTag = NetSel("pudp");
// Four bytes of length, then the sender's address at offset 4; the payload follows the header.
constexpr int kSlotHeader = 20; // length and sender

} // namespace

struct ProtoUdpRef {
    NetSocket* socket;
    NetLock lock;
    uint32_t memGroup;
    uint8_t* ring;
    int maximum;
    // One stride for the layout and the offsets: the data area rounded up to 4 bytes plus the
    // header, so the last slot ends exactly at the ring's end.
    int stride;
    int ringSize;
    // Slot consumed last, not the next one to read; the oldest queued datagram lies one stride
    // further on.
    int readOffset;
    // Slot to be filled next. One stride past readOffset means empty, equal to readOffset means
    // full, so one slot is always unused.
    int writeOffset;
};

ProtoUdpRef* ProtoUdpCreate(int maximumSize, int slotCount)
{
    // Two slots are the minimum because one is given up to tell full from empty.
    if (maximumSize <= 0 || slotCount < 2 || maximumSize > (1 << 20) || slotCount > (1 << 16))
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    auto* ref = static_cast<ProtoUdpRef*>(NetAllocTagged(sizeof(ProtoUdpRef), kTag, group));
    if (ref == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(ref), 0, sizeof(*ref));
    ref->memGroup = group;
    ref->maximum = maximumSize;
    // With maximumSize 10 and 4 slots the stride is 12 + 20 = 32 and the ring 128 bytes; writes go
    // to 32, 64 and 96, then the offset wraps to 0 and the ring is full with three datagrams.
    ref->stride = ((maximumSize + 3) & ~3) + kSlotHeader;
    ref->ringSize = ref->stride * slotCount;
    ref->ring = static_cast<uint8_t*>(NetAllocTagged(size_t(ref->ringSize), kTag, group));
    if (ref->ring == nullptr) {
        NetFreeTagged(ref, kTag, group);
        return nullptr;
    }
    std::memset(ref->ring, 0, size_t(ref->ringSize));
    NetLockInit(&ref->lock, "protoudp");
    ref->readOffset = 0;
    ref->writeOffset = ref->stride % ref->ringSize;
    return ref;
}

void ProtoUdpDestroy(ProtoUdpRef* ref)
{
    if (ref == nullptr)
        return;
    if (ref->socket != nullptr)
        NetSocketClose(ref->socket);
    NetLockDestroy(&ref->lock);
    NetFreeTagged(ref->ring, kTag, ref->memGroup);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoUdpBind(ProtoUdpRef* ref, int port)
{
    // Rebinding replaces the socket but leaves the ring alone, so datagrams already queued can
    // still be read.
    if (ref->socket != nullptr)
        NetSocketClose(ref->socket);
    ref->socket = NetSocketOpen(2, kNetSockDgram, 0);
    if (ref->socket == nullptr)
        return -1;
    const NetSockAddr at = NetMakeAddr(0, uint16_t(port));
    return NetSocketBind(ref->socket, &at, sizeof(at));
}

int ProtoUdpSendTo(ProtoUdpRef* ref, const void* data, int length, const NetSockAddr* destination)
{
    if (ref->socket == nullptr)
        return -1;
    return NetSocketSend(ref->socket, data, length, 0, destination, sizeof(NetSockAddr));
}

void ProtoUdpUpdate(ProtoUdpRef* ref)
{
    // If the lock is taken, this update is skipped instead of waiting; a later call picks up the
    // datagrams.
    if (ref->socket == nullptr || !NetLockTry(&ref->lock))
        return;
    // A full ring ends the loop before the socket is read, so no unread slot is overwritten.
    while (ref->writeOffset != ref->readOffset) {
        uint8_t* slot = ref->ring + ref->writeOffset;
        NetSockAddr from{};
        int fromLength = sizeof(from);
        const int n = NetSocketRecv(ref->socket, slot + kSlotHeader, ref->maximum, 0, &from, &fromLength);
        if (n <= 0)
            break;
        const int32_t length = n;
        std::memcpy(slot, &length, 4);
        std::memcpy(slot + 4, &from, sizeof(from));
        ref->writeOffset = (ref->writeOffset + ref->stride) % ref->ringSize;
    }
    NetLockLeave(&ref->lock);
}

int ProtoUdpRecvFrom(ProtoUdpRef* ref, void* buffer, int bufferSize, NetSockAddr* sender)
{
    if (ref->socket == nullptr)
        return -1;
    NetLockEnter(&ref->lock);
    int result = 0;
    const int next = (ref->readOffset + ref->stride) % ref->ringSize;
    if (next != ref->writeOffset) {
        const uint8_t* slot = ref->ring + next;
        int32_t length;
        std::memcpy(&length, slot, 4);
        // A datagram too large for the buffer stays queued, and the next call meets it again.
        if (length > bufferSize || buffer == nullptr) {
            result = -1;
        } else {
            if (sender != nullptr)
                std::memcpy(sender, slot + 4, sizeof(NetSockAddr));
            std::memcpy(buffer, slot + kSlotHeader, size_t(length));
            ref->readOffset = next;
            result = length;
        }
    }
    NetLockLeave(&ref->lock);
    return result;
}

int ProtoUdpPort(ProtoUdpRef* ref)
{
    if (ref->socket == nullptr)
        return 0;
    NetSockAddr bound{};
    NetSocketInfo(ref->socket, NetSel("bind"), 0, &bound, sizeof(bound));
    return NetAddrGetPort(bound);
}
