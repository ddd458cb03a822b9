// Framed-packet connection over the stream connection.
#include "packages/net/ProtoFrame.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoSsl.h"

struct ProtoFrameRef {
    ProtoSslRef* stream;
    uint32_t memGroup;
    NetSockAddr peer;
    uint32_t localAddress;
    uint16_t localPort;
    char host[64];
    int state;
    uint32_t nextAttempt;
    int inSize, outSize;
    uint8_t* out;
    int outLength, outSent;
    int expected, received;
    uint8_t header[kFrameHeader];
    uint8_t* in; // one packet and a byte for the NUL after its body
    int16_t secure;
};

namespace {

constexpr uint32_t kTag = NetSel("pfrm");

uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void Synthetic(ProtoFrameRef* ref, uint32_t code)
{
    Put32(ref->in, kFrameSynthetic);
    Put32(ref->in + 4, code);
    Put32(ref->in + 8, kFrameHeader);
    ref->expected = ref->received = kFrameHeader;
}

void DestroyStream(ProtoFrameRef* ref)
{
    if (ref->stream != nullptr) {
        ProtoSslDestroy(ref->stream);
        ref->stream = nullptr;
    }
}

// Removes the packets sent completely; the free space, or -1 when below `needed`.
int MakeRoom(ProtoFrameRef* ref, int needed)
{
    if (ref->outLength == 0) {
        ref->outSent = 0;
    } else {
        int done = 0;
        while (done + kFrameHeader <= ref->outSent) {
            const int total = int(Get32(ref->out + done + 8));
            if (done + total > ref->outSent)
                break; // partly sent: kept
            done += total;
        }
        if (done > 0) {
            std::memmove(ref->out, ref->out + done, size_t(ref->outLength - done));
            ref->outLength -= done;
            ref->outSent -= done;
        }
    }
    const int free = ref->outSize - ref->outLength;
    return free < needed ? -1 : free;
}

} // namespace

ProtoFrameRef* ProtoFrameCreate(int size)
{
    if (size < kFrameHeader)
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    const size_t bytes = sizeof(ProtoFrameRef) + size_t(size) + size_t(size) + 1;
    uint8_t* block = static_cast<uint8_t*>(NetAllocTagged(bytes, kTag, group));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    ProtoFrameRef* ref = reinterpret_cast<ProtoFrameRef*>(block);
    ref->memGroup = group;
    ref->inSize = ref->outSize = size;
    ref->out = block + sizeof(ProtoFrameRef);
    ref->in = ref->out + size;
    ref->state = kFrameIdle;
    return ref;
}

void ProtoFrameDestroy(ProtoFrameRef* ref)
{
    if (ref == nullptr)
        return;
    DestroyStream(ref);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoFrameConnect(ProtoFrameRef* ref, const char* host, uint32_t address, int port)
{
    if (ref->stream != nullptr)
        return -1;
    ref->expected = ref->received = 0;
    ref->peer = NetMakeAddr(address, uint16_t(port));
    std::memset(ref->host, 0, sizeof(ref->host));
    if (host != nullptr)
        NetStrCopy(ref->host, host, sizeof(ref->host));
    ref->state = kFrameConnecting;
    ref->nextAttempt = 0;
    ref->secure = 0;
    return 0;
}

void ProtoFrameSetSecure(ProtoFrameRef* ref, int value) { ref->secure = value == 1 ? 1 : 0; }

int ProtoFrameDisconnect(ProtoFrameRef* ref)
{
    DestroyStream(ref);
    ref->outLength = ref->outSent = 0;
    ref->state = kFrameDown;
    return 0;
}

void ProtoFrameUpdate(ProtoFrameRef* ref)
{
    if (ref->state == kFrameUp && ref->stream == nullptr) {
        Synthetic(ref, kFrameDisconnected);
        ref->state = kFrameDown;
    }
    if (ref->state == kFrameDown && ref->outLength > 0) {
        ref->state = kFrameConnecting;
        ref->nextAttempt = 0;
    }
    if (ref->state == kFrameConnecting) {
        const uint32_t now = NetLibTickMs();
        if (ref->nextAttempt == 0 || int32_t(now - ref->nextAttempt) > 0) {
            DestroyStream(ref);
            NetMemGroupPush(ref->memGroup);
            ref->stream = ProtoSslCreate();
            NetMemGroupPop();
            if (ref->stream == nullptr)
                return;
            if (ProtoSslConnect(ref->stream, ref->secure, ref->host, NetAddrGetAddr(ref->peer),
                                NetAddrGetPort(ref->peer)) != 0)
                return;
            ref->nextAttempt = now + kFrameRetryMs;
            if (ref->nextAttempt == 0)
                ref->nextAttempt = 1;
        }
        ProtoSslUpdate(ref->stream);
        const int st = ProtoSslStat(ref->stream, NetSel("stat"), nullptr, 0);
        if (st < 0) {
            ProtoFrameDisconnect(ref);
            return;
        }
        if (st == 0)
            return;
        if (NetAddrGetAddr(ref->peer) == 0) {
            NetSockAddr peer{};
            if (ProtoSslStat(ref->stream, NetSel("peer"), &peer, sizeof(peer)) == 0)
                ref->peer = peer;
        }
        NetSockAddr local{};
        if (ProtoSslStat(ref->stream, NetSel("bind"), &local, sizeof(local)) == 0) {
            ref->localAddress = NetAddrGetAddr(local);
            ref->localPort = NetAddrGetPort(local);
        }
        ref->state = kFrameUp;
        ref->outSent = 0;
        Synthetic(ref, kFrameConnected);
    }
    if (ref->stream == nullptr)
        return;
    ProtoSslUpdate(ref->stream);

    if (ref->outSent < ref->outLength) {
        const int n = ProtoSslSend(ref->stream, ref->out + ref->outSent, ref->outLength - ref->outSent);
        if (n < 0) {
            DestroyStream(ref);
            return;
        }
        ref->outSent += n;
        if (ref->outSent == ref->outLength)
            ref->outLength = ref->outSent = 0;
    }
    while (ref->expected == 0) {
        const int n = ProtoSslRecv(ref->stream, ref->header + ref->received, kFrameHeader - ref->received);
        if (n < 0) {
            DestroyStream(ref);
            return;
        }
        if (n == 0)
            break;
        ref->received += n;
        if (ref->received == kFrameHeader) {
            const uint32_t total = Get32(ref->header + 8);
            if (total < uint32_t(kFrameHeader) || total > uint32_t(ref->inSize)) {
                // A length we cannot hold: the stream is dropped, the reader gets the
                // disconnected packet in the next update.
                ref->received = 0;
                DestroyStream(ref);
                return;
            }
            ref->expected = int(total);
            std::memcpy(ref->in, ref->header, kFrameHeader);
        }
    }
    while (ref->expected != 0 && ref->received < ref->expected) {
        const int n = ProtoSslRecv(ref->stream, ref->in + ref->received, ref->expected - ref->received);
        if (n < 0) {
            DestroyStream(ref);
            return;
        }
        if (n == 0)
            break;
        ref->received += n;
    }
}

int ProtoFrameSend(ProtoFrameRef* ref, uint32_t kind, uint32_t code, const void* body, int bodyLength)
{
    ProtoFrameUpdate(ref);
    if (bodyLength < 0)
        bodyLength = body != nullptr ? int(std::strlen(static_cast<const char*>(body))) + 1 : 0;
    const int total = bodyLength + kFrameHeader;
    if (MakeRoom(ref, total) < 0)
        return -1;
    uint8_t* p = ref->out + ref->outLength;
    Put32(p, kind);
    Put32(p + 4, code);
    Put32(p + 8, uint32_t(total));
    if (bodyLength > 0)
        std::memcpy(p + kFrameHeader, body, size_t(bodyLength));
    ref->outLength += total;
    ProtoFrameUpdate(ref);
    return 0;
}

int ProtoFramePeek(ProtoFrameRef* ref, uint32_t* kind, uint32_t* code, const char** body)
{
    const bool complete = ref->expected != 0 && ref->received == ref->expected;
    if (!complete && (kind != nullptr || code != nullptr || body != nullptr))
        ProtoFrameUpdate(ref);
    if (ref->expected == 0 || ref->received != ref->expected || (kind == nullptr && code == nullptr && body == nullptr))
        return -1;
    if (kind != nullptr)
        *kind = Get32(ref->in);
    if (code != nullptr)
        *code = Get32(ref->in + 4);
    const int length = ref->expected - kFrameHeader;
    ref->in[ref->expected] = 0;
    if (body != nullptr)
        *body = reinterpret_cast<const char*>(ref->in + kFrameHeader);
    return length;
}

int ProtoFrameRecv(ProtoFrameRef* ref, uint32_t* kind, uint32_t* code, void* buffer, int bufferSize)
{
    uint32_t k = 0, c = 0;
    const int length = ProtoFramePeek(ref, &k, &c, nullptr);
    if (length < 0)
        return length;
    if (kind != nullptr)
        *kind = k;
    if (code != nullptr)
        *code = c;
    if (buffer != nullptr && bufferSize > 0)
        std::memcpy(buffer, ref->in + kFrameHeader, size_t(length < bufferSize ? length : bufferSize));
    ref->expected = ref->received = 0;
    return length;
}

int ProtoFrameStatus(ProtoFrameRef* ref, uint32_t selector, void* buffer, int bufferLength)
{
    if (selector == NetSel("addr"))
        return int(NetAddrGetAddr(ref->peer));
    if (selector == NetSel("cryp"))
        return 0;
    if (selector == NetSel("ibuf"))
        return ref->expected != 0 ? ref->expected - ref->received : 0;
    if (selector == NetSel("ladr"))
        return int(ref->localAddress);
    if (selector == NetSel("lprt"))
        return ref->localPort;
    if (selector == NetSel("obuf"))
        return ref->outLength - ref->outSent;
    if (selector == NetSel("port"))
        return NetAddrGetPort(ref->peer);
    if (selector == NetSel("secu"))
        return ref->secure;
    if (selector == NetSel("stat"))
        return ref->state;
    if (ref->stream == nullptr)
        return -1;
    return ProtoSslStat(ref->stream, selector, buffer, bufferLength);
}
