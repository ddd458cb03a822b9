// Stream connection with the client side of SSL 3.0.
#include "packages/net/ProtoSsl.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetCrypto.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoSslCert.h"

namespace {

constexpr uint32_t kTag = NetSel("pssl");
constexpr int kRecordBuffer = 16384;
constexpr int kHeader = 5;
constexpr int kLookupTimeoutMs = 30000;

constexpr uint8_t kChangeCipherSpec = 20;
constexpr uint8_t kAlert = 21;
constexpr uint8_t kHandshake = 22;
constexpr uint8_t kApplicationData = 23;

struct SslSuite {
    uint16_t id;
    uint8_t keyExchange; // 1 RSA
    uint8_t cipher;      // 1 RC4-128
    uint8_t macLength;   // 20 SHA-1, 16 MD5
};
const SslSuite kSuites[2] = {{0x0005, 1, 1, 20}, {0x0004, 1, 1, 16}};

struct SslState {
    uint32_t sendSeq;
    int sendOffset, sendLength;
    uint32_t recvSeq;
    int received, wanted, consumed;
    int limit;    // end of the current record's data (without its MAC)
    bool checked; // the current complete record passed its check
    const SslSuite* suite;
    uint8_t clientRandom[32], serverRandom[32];
    uint8_t preMaster[48], master[48];
    uint8_t keyBlock[128];
    const uint8_t* clientMac;
    const uint8_t* serverMac;
    const uint8_t* clientKey;
    const uint8_t* serverKey;
    NetMd5Context hsMd5;
    NetSha1Context hsSha1;
    NetRc4State recvCipher, sendCipher;
    ProtoSslCertificate cert;
    bool haveCert;
    uint8_t sendBuf[kRecordBuffer];
    uint8_t recvBuf[kRecordBuffer];
};

} // namespace

struct ProtoSslRef {
    NetSocket* socket;
    NetHostLookupRecord* lookup;
    uint32_t memGroup;
    char host[256];
    NetSockAddr address;
    int state;
    int closed;
    SslState* ssl;
};

namespace {

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
uint32_t Get16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Get24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// SSL 3.0 MAC: hash(secret + pad2 + hash(secret + pad1 + sequence + type + length + data)).
void RecordMac(const SslSuite* suite, const uint8_t* secret, uint32_t seq, uint8_t type, const uint8_t* data,
               int length, uint8_t* out)
{
    uint8_t pad1[48], pad2[48];
    std::memset(pad1, 0x36, sizeof(pad1));
    std::memset(pad2, 0x5C, sizeof(pad2));
    uint8_t head[11] = {0, 0, 0, 0, uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq), type,
                        uint8_t(length >> 8), uint8_t(length)};
    const int macLength = suite->macLength;
    uint8_t inner[20];
    if (macLength == 16) {
        NetMd5Context c;
        NetMd5Init(&c);
        NetMd5Update(&c, secret, 16);
        NetMd5Update(&c, pad1, 48);
        NetMd5Update(&c, head, 11);
        NetMd5Update(&c, data, length);
        NetMd5Final(&c, inner, 16);
        NetMd5Init(&c);
        NetMd5Update(&c, secret, 16);
        NetMd5Update(&c, pad2, 48);
        NetMd5Update(&c, inner, 16);
        NetMd5Final(&c, out, 16);
    } else {
        NetSha1Context c;
        NetSha1Init(&c);
        NetSha1Update(&c, secret, 20);
        NetSha1Update(&c, pad1, 40);
        NetSha1Update(&c, head, 11);
        NetSha1Update(&c, data, length);
        NetSha1Final(&c, inner, 20);
        NetSha1Init(&c);
        NetSha1Update(&c, secret, 20);
        NetSha1Update(&c, pad2, 40);
        NetSha1Update(&c, inner, 20);
        NetSha1Final(&c, out, 20);
    }
}

// The Finished value (16 MD5 bytes, then 20 SHA-1 bytes) over copies of the handshake hashes.
void FinishedHash(const SslState* s, const char* sender, uint8_t out[36])
{
    uint8_t pad1[48], pad2[48];
    std::memset(pad1, 0x36, sizeof(pad1));
    std::memset(pad2, 0x5C, sizeof(pad2));
    NetMd5Context md5 = s->hsMd5;
    uint8_t inner[20];
    NetMd5Update(&md5, sender, 4);
    NetMd5Update(&md5, s->master, 48);
    NetMd5Update(&md5, pad1, 48);
    NetMd5Final(&md5, inner, 16);
    NetMd5Init(&md5);
    NetMd5Update(&md5, s->master, 48);
    NetMd5Update(&md5, pad2, 48);
    NetMd5Update(&md5, inner, 16);
    NetMd5Final(&md5, out, 16);
    NetSha1Context sha = s->hsSha1;
    NetSha1Update(&sha, sender, 4);
    NetSha1Update(&sha, s->master, 48);
    NetSha1Update(&sha, pad1, 40);
    NetSha1Final(&sha, inner, 20);
    NetSha1Init(&sha);
    NetSha1Update(&sha, s->master, 48);
    NetSha1Update(&sha, pad2, 40);
    NetSha1Update(&sha, inner, 20);
    NetSha1Final(&sha, out + 16, 20);
}

// Blocks of MD5(secret + SHA-1(label + secret + a + b)) with labels A, BB, CCC, ...
void DeriveBlocks(const uint8_t* secret, int secretLength, const uint8_t* a, const uint8_t* b, uint8_t* out, int blocks)
{
    for (int i = 1; i <= blocks; ++i) {
        uint8_t label[16];
        std::memset(label, 'A' + i - 1, size_t(i));
        NetSha1Context sha;
        NetSha1Init(&sha);
        NetSha1Update(&sha, label, i);
        NetSha1Update(&sha, secret, secretLength);
        NetSha1Update(&sha, a, 32);
        NetSha1Update(&sha, b, 32);
        uint8_t inner[20];
        NetSha1Final(&sha, inner, 20);
        NetMd5Context md5;
        NetMd5Init(&md5);
        NetMd5Update(&md5, secret, secretLength);
        NetMd5Update(&md5, inner, 20);
        NetMd5Final(&md5, out + 16 * (i - 1), 16);
    }
}

// Builds one outgoing record in the send buffer: handshake data joins the handshake hashes; from
// the Finished on (state 24 and later, a suite chosen) the MAC is appended and all is enciphered.
void BuildRecord(ProtoSslRef* ref, uint8_t type, const uint8_t* data, int length)
{
    SslState* s = ref->ssl;
    uint8_t* r = s->sendBuf;
    r[0] = type;
    r[1] = 3;
    r[2] = 0;
    NetCopyBytes(r + kHeader, data, size_t(length));
    if (type == kHandshake) {
        NetMd5Update(&s->hsMd5, data, length);
        NetSha1Update(&s->hsSha1, data, length);
    }
    int total = length;
    if (ref->state >= kSslSendFinished && s->suite != nullptr) {
        RecordMac(s->suite, s->clientMac, s->sendSeq, type, r + kHeader, length, r + kHeader + length);
        total += s->suite->macLength;
        NetRc4Apply(&s->sendCipher, r + kHeader, total);
    }
    Put16(r + 3, uint32_t(total));
    ++s->sendSeq;
    s->sendLength = kHeader + total;
    s->sendOffset = 0;
}

void Fail(ProtoSslRef* ref, int state)
{
    ref->state = state;
    ref->closed = 1;
}

void SendClientHello(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    std::memset(s->clientRandom, 0, 32);
    NetRandomBytes(&s->recvCipher, s->clientRandom, 32);
    uint8_t m[4 + 43];
    m[0] = 1;
    Put24(m + 1, 43);
    m[4] = 3;
    m[5] = 0;
    std::memcpy(m + 6, s->clientRandom, 32);
    m[38] = 0; // no session id
    Put16(m + 39, 4);
    Put16(m + 41, kSuites[0].id);
    Put16(m + 43, kSuites[1].id);
    m[45] = 1;
    m[46] = 0;
    BuildRecord(ref, kHandshake, m, sizeof(m));
    ref->state = kSslWaitServer;
}

void SendClientKeyExchange(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    std::memset(s->preMaster, 0, 48);
    NetRandomBytes(&s->recvCipher, s->preMaster, 48);
    s->preMaster[0] = 3;
    s->preMaster[1] = 0;
    NetRsaContext rsa;
    NetRsaInit(&rsa, s->cert.modulus, s->cert.modulusLength, s->cert.exponent, s->cert.exponentLength);
    if (NetRsaPadForEncrypt(&rsa, s->preMaster, 48) != 0 || NetRsaRun(&rsa) < 0) {
        std::memset(s->preMaster, 0, 48);
        Fail(ref, kSslProtocolFailed);
        return;
    }
    const int k = s->cert.modulusLength;
    uint8_t m[4 + 129];
    m[0] = 16;
    Put24(m + 1, uint32_t(k));
    std::memcpy(m + 4, rsa.result, size_t(k));
    BuildRecord(ref, kHandshake, m, 4 + k);

    DeriveBlocks(s->preMaster, 48, s->clientRandom, s->serverRandom, s->master, 3);
    DeriveBlocks(s->master, 48, s->serverRandom, s->clientRandom, s->keyBlock, 8);
    std::memset(s->preMaster, 0, 48);
    std::memset(&rsa, 0, sizeof(rsa));
    const int mac = s->suite->macLength;
    s->clientMac = s->keyBlock;
    s->serverMac = s->keyBlock + mac;
    s->clientKey = s->keyBlock + 2 * mac;
    s->serverKey = s->keyBlock + 2 * mac + 16;
    ref->state = kSslSendChangeCipher;
}

void SendChangeCipherSpec(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    NetRc4Init(&s->sendCipher, s->clientKey, 16, 1);
    const uint8_t one = 1;
    BuildRecord(ref, kChangeCipherSpec, &one, 1);
    s->sendSeq = 0;
    ref->state = kSslSendFinished;
}

void SendFinished(ProtoSslRef* ref)
{
    uint8_t m[4 + 36];
    m[0] = 20;
    Put24(m + 1, 36);
    FinishedHash(ref->ssl, "CLNT", m + 4);
    BuildRecord(ref, kHandshake, m, sizeof(m));
    ref->state = kSslWaitChangeCipher;
}

// Checks a complete incoming record; 0 or a negative failure.
int CheckRecord(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    const uint8_t* r = s->recvBuf;
    if (r[0] < 20 || r[0] > 23)
        return -2;
    if (r[1] != 3 || r[2] != 0)
        return -3;
    int length = int(Get16(r + 3));
    if (length != s->wanted - kHeader)
        return -4;
    s->limit = s->wanted;
    if (ref->state >= kSslWaitFinished && s->suite != nullptr) {
        NetRc4Apply(&s->recvCipher, s->recvBuf + kHeader, length);
        const int mac = s->suite->macLength;
        if (length < mac)
            return -4;
        length -= mac;
        uint8_t expect[20];
        RecordMac(s->suite, s->serverMac, s->recvSeq, r[0], r + kHeader, length, expect);
        if (std::memcmp(expect, r + kHeader + length, size_t(mac)) != 0)
            return mac == 16 ? -5 : -6;
        s->limit = kHeader + length;
    } else if (r[0] == kHandshake) {
        NetMd5Update(&s->hsMd5, r + kHeader, length);
        NetSha1Update(&s->hsSha1, r + kHeader, length);
    }
    ++s->recvSeq;
    return 0;
}

// One server handshake message in state 21; false when the handshake fails.
bool ServerMessage(ProtoSslRef* ref, uint8_t type, const uint8_t* body, int length)
{
    SslState* s = ref->ssl;
    switch (type) {
    case 2: { // ServerHello
        if (length < 38 || body[0] != 3 || body[1] != 0)
            return false;
        std::memcpy(s->serverRandom, body + 2, 32);
        const int sid = body[34];
        if (sid > 32 || 35 + sid + 2 > length)
            return false;
        const uint32_t id = Get16(body + 35 + sid);
        s->suite = nullptr;
        for (const SslSuite& suite : kSuites)
            if (suite.id == id)
                s->suite = &suite;
        return s->suite != nullptr; // a suite we did not offer is refused
    }
    case 11: { // Certificate
        if (length < 6)
            return false;
        const int list = int(Get24(body));
        const int first = int(Get24(body + 3));
        if (list - 3 < first || list + 3 > length)
            return false;
        if (ProtoSslParseCertificate(ref->host, &s->cert, body + 6, first) != 0) {
            Fail(ref, kSslCertificateRejected);
            return true;
        }
        s->haveCert = true;
        return true;
    }
    case 12: // ServerKeyExchange
        return length >= 1 && body[0] == 1;
    case 13: { // CertificateRequest: we have none
        if (s->sendLength != 0)
            return false;
        const uint8_t alert[2] = {1, 41};
        BuildRecord(ref, kAlert, alert, 2);
        return true;
    }
    case 14: // ServerHelloDone
        if (s->suite == nullptr || !s->haveCert)
            return false;
        ref->state = kSslSendKeyExchange;
        return true;
    default:
        return false;
    }
}

// Acts on the complete, checked record; returns true when it made progress.
bool ActOnRecord(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    const uint8_t type = s->recvBuf[0];
    const uint8_t* data = s->recvBuf;
    if (type == kAlert) {
        if (s->limit - s->consumed >= 2 && data[s->consumed] == 1 && data[s->consumed + 1] == 0)
            ref->closed = 1; // close notify
        else
            Fail(ref, kSslProtocolFailed);
        s->consumed = s->limit;
        return true;
    }
    switch (ref->state) {
    case kSslWaitServer:
        if (type != kHandshake) {
            Fail(ref, kSslProtocolFailed);
            return true;
        }
        while (ref->state == kSslWaitServer && s->consumed < s->limit) {
            if (s->limit - s->consumed < 4) {
                Fail(ref, kSslProtocolFailed);
                break;
            }
            const uint8_t msg = data[s->consumed];
            const int length = int(Get24(data + s->consumed + 1));
            if (length > s->limit - s->consumed - 4) { // messages never span records here
                Fail(ref, kSslProtocolFailed);
                break;
            }
            const uint8_t* body = data + s->consumed + 4;
            s->consumed += 4 + length;
            if (!ServerMessage(ref, msg, body, length))
                Fail(ref, kSslProtocolFailed);
        }
        s->consumed = s->limit;
        return true;
    case kSslWaitChangeCipher:
        if (type == kChangeCipherSpec && s->limit - s->consumed == 1 && data[s->consumed] == 1) {
            NetRc4Init(&s->recvCipher, s->serverKey, 16, 1);
            s->recvSeq = 0;
            ref->state = kSslWaitFinished;
        } else {
            Fail(ref, kSslProtocolFailed);
        }
        s->consumed = s->limit;
        return true;
    case kSslWaitFinished: {
        uint8_t expect[36];
        FinishedHash(s, "SRVR", expect);
        const uint8_t* m = data + s->consumed;
        const bool ok = type == kHandshake && s->limit - s->consumed == 40 && m[0] == 20 && Get24(m + 1) == 36 &&
                        std::memcmp(m + 4, expect, 36) == 0;
        if (ok)
            ref->state = kSslSecureUp;
        else
            Fail(ref, kSslProtocolFailed);
        s->consumed = s->limit;
        return true;
    }
    case kSslSecureUp:
        if (type == kApplicationData)
            return false; // waits for ProtoSslRecv
        if (type == kChangeCipherSpec)
            ref->closed = 1;
        s->consumed = s->limit; // a handshake request is ignored: no renegotiation
        return true;
    default:
        return false; // held until the client has sent its part
    }
}

void DropRecord(SslState* s)
{
    s->received = s->wanted = s->consumed = s->limit = 0;
    s->checked = false;
}

bool Handshaking(int state) { return state >= kSslSendHello && state <= kSslSecureUp; }

void SecurePump(ProtoSslRef* ref)
{
    SslState* s = ref->ssl;
    while (ref->socket != nullptr && Handshaking(ref->state)) {
        bool moved = false;
        if (s->sendLength == 0) {
            switch (ref->state) {
            case kSslSendHello: SendClientHello(ref); break;
            case kSslSendKeyExchange: SendClientKeyExchange(ref); break;
            case kSslSendChangeCipher: SendChangeCipherSpec(ref); break;
            case kSslSendFinished: SendFinished(ref); break;
            default: break;
            }
            if (!Handshaking(ref->state))
                break;
        }
        if (s->sendOffset < s->sendLength) {
            const int n = NetSocketSend(ref->socket, s->sendBuf + s->sendOffset, s->sendLength - s->sendOffset, 0,
                                        nullptr, 0);
            if (n < 0) {
                ref->closed = 1;
                if (ref->state != kSslSecureUp)
                    ref->state = kSslProtocolFailed;
                break;
            }
            if (n > 0) {
                s->sendOffset += n;
                moved = true;
            }
            if (s->sendOffset == s->sendLength)
                s->sendOffset = s->sendLength = 0;
        }
        if (s->received < kHeader) {
            const int n = NetSocketRecv(ref->socket, s->recvBuf + s->received, kHeader - s->received, 0, nullptr, nullptr);
            if (n > 0) {
                s->received += n;
                moved = true;
                if (s->received == kHeader) {
                    const uint8_t* h = s->recvBuf;
                    int length = (h[1] == 3 && h[2] == 0) ? int(Get16(h + 3)) : 0;
                    if (length > kRecordBuffer - kHeader) { // larger than any record we can hold
                        Fail(ref, ref->state == kSslSecureUp ? kSslSecureUp : kSslProtocolFailed);
                        DropRecord(s);
                        break;
                    }
                    s->wanted = kHeader + length;
                }
            } else if (n < 0) {
                ref->closed = 1;
                if (ref->state != kSslSecureUp)
                    ref->state = kSslProtocolFailed;
                break;
            }
        }
        if (s->received >= kHeader && s->received < s->wanted) {
            const int n = NetSocketRecv(ref->socket, s->recvBuf + s->received, s->wanted - s->received, 0, nullptr,
                                        nullptr);
            if (n > 0) {
                s->received += n;
                moved = true;
            } else if (n < 0) {
                ref->closed = 1;
                if (ref->state != kSslSecureUp)
                    ref->state = kSslProtocolFailed;
                break;
            }
        }
        if (s->received >= kHeader && s->received == s->wanted && !s->checked) {
            if (CheckRecord(ref) != 0) {
                Fail(ref, ref->state == kSslSecureUp ? kSslSecureUp : kSslProtocolFailed);
                DropRecord(s);
                break;
            }
            s->checked = true;
            s->consumed = kHeader;
        }
        if (s->checked && s->consumed < s->limit && ActOnRecord(ref))
            moved = true;
        if (s->checked && s->consumed >= s->limit) {
            DropRecord(s);
            moved = true;
        }
        if (!moved)
            break;
    }
}

void Reset(ProtoSslRef* ref)
{
    if (ref->socket != nullptr) {
        NetSocketClose(ref->socket);
        ref->socket = nullptr;
    }
    if (ref->lookup != nullptr) {
        ref->lookup->freeFn(ref->lookup);
        ref->lookup = nullptr;
    }
    ref->state = kSslIdle;
    ref->closed = 1;
}

} // namespace

ProtoSslRef* ProtoSslCreate()
{
    const uint32_t group = NetMemGroupCurrent();
    ProtoSslRef* ref = static_cast<ProtoSslRef*>(NetAllocTagged(sizeof(ProtoSslRef), kTag, group));
    if (ref == nullptr)
        return nullptr;
    std::memset(ref, 0, sizeof(*ref));
    ref->memGroup = group;
    return ref;
}

void ProtoSslDestroy(ProtoSslRef* ref)
{
    if (ref == nullptr)
        return;
    Reset(ref);
    if (ref->ssl != nullptr)
        NetFreeTagged(ref->ssl, kTag, ref->memGroup);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoSslConnect(ProtoSslRef* ref, int secure, const char* host, uint32_t address, int port)
{
    Reset(ref);
    if (secure) {
        if (ref->ssl == nullptr) {
            ref->ssl = static_cast<SslState*>(NetAllocTagged(sizeof(SslState), kTag, ref->memGroup));
            if (ref->ssl == nullptr)
                return -8;
        }
        std::memset(ref->ssl, 0, sizeof(SslState));
        NetMd5Init(&ref->ssl->hsMd5);
        NetSha1Init(&ref->ssl->hsSha1);
        NetRandomBytes(nullptr, nullptr, 0); // stir the pool
    } else if (ref->ssl != nullptr) {
        NetFreeTagged(ref->ssl, kTag, ref->memGroup);
        ref->ssl = nullptr;
    }
    ref->socket = NetSocketOpen(2, kNetSockStream, 0);
    if (ref->socket == nullptr)
        return -9;
    // Small records follow each other in the handshake (key exchange, change of cipher, Finished)
    // and packets are short requests: waiting for acknowledgements before sending them would
    // only add round trips.
    NetSocketControl(ref->socket, NetSel("ndly"), 1, nullptr, nullptr);
    const char* text = host != nullptr ? host : "";
    int n = 0;
    while (text[n] != 0 && text[n] != ':' && n < int(sizeof(ref->host)) - 1) {
        ref->host[n] = text[n];
        ++n;
    }
    ref->host[n] = 0;
    NetSockAddr a = NetMakeAddr(0, 0);
    NetTextToAddress(&a, ref->host);
    if (NetAddrGetAddr(a) == 0)
        NetAddrSetAddr(a, address);
    const char* colon = std::strchr(text, ':');
    if (colon != nullptr && colon[1] >= '0' && colon[1] <= '9') {
        int p = 0;
        for (const char* c = colon + 1; *c >= '0' && *c <= '9'; ++c)
            p = p * 10 + (*c - '0');
        port = p;
    }
    NetAddrSetPort(a, uint16_t(port));
    ref->address = a;
    if (NetAddrGetAddr(a) != 0) {
        ref->state = kSslAddressKnown;
    } else {
        ref->lookup = NetHostLookup(ref->host, kLookupTimeoutMs);
        ref->state = ref->lookup != nullptr ? kSslResolving : kSslLookupFailed;
    }
    return 0;
}

ProtoSslRef* ProtoSslListen(uint32_t address, int port)
{
    ProtoSslRef* ref = ProtoSslCreate();
    if (ref == nullptr)
        return nullptr;
    ref->socket = NetSocketOpen(2, kNetSockStream, 0);
    const NetSockAddr at = NetMakeAddr(address, uint16_t(port));
    if (ref->socket == nullptr || NetSocketControl(ref->socket, NetSel("radr"), 1, nullptr, nullptr) < 0 ||
        NetSocketBind(ref->socket, &at, sizeof(at)) != 0 || NetSocketListen(ref->socket, 8) != 0) {
        ProtoSslDestroy(ref);
        return nullptr;
    }
    return ref;
}

ProtoSslRef* ProtoSslAccept(ProtoSslRef* listener, int secure, void* address, int* addressLength)
{
    if (secure || listener == nullptr || listener->socket == nullptr)
        return nullptr;
    NetSockAddr peer{};
    int peerLength = sizeof(peer);
    NetSocket* s = NetSocketAccept(listener->socket, &peer, &peerLength);
    if (s == nullptr)
        return nullptr;
    ProtoSslRef* ref = ProtoSslCreate();
    if (ref == nullptr) {
        NetSocketClose(s);
        return nullptr;
    }
    ref->socket = s;
    ref->address = peer;
    ref->state = kSslPlainUp;
    if (address != nullptr && addressLength != nullptr && *addressLength >= int(sizeof(peer))) {
        std::memcpy(address, &peer, sizeof(peer));
        *addressLength = sizeof(peer);
    }
    return ref;
}

int ProtoSslDisconnect(ProtoSslRef* ref)
{
    Reset(ref);
    return 0;
}

void ProtoSslUpdate(ProtoSslRef* ref)
{
    if (ref->state == kSslResolving) {
        const int done = ref->lookup->doneFn(ref->lookup);
        if (done != 0) {
            const uint32_t found = ref->lookup->address.load();
            if (found != 0) {
                NetAddrSetAddr(ref->address, found);
                ref->state = kSslAddressKnown;
            } else {
                ref->state = kSslLookupFailed;
            }
            ref->lookup->freeFn(ref->lookup);
            ref->lookup = nullptr;
        }
    }
    if (ref->state == kSslAddressKnown) {
        const int r = NetSocketConnect(ref->socket, &ref->address, sizeof(ref->address));
        ref->state = r == 0 ? kSslConnecting : kSslConnectFailed;
    }
    if (ref->state == kSslConnecting) {
        const int st = NetSocketInfo(ref->socket, NetSel("stat"), 0, nullptr, 0);
        if (st > 0) {
            ref->state = ref->ssl != nullptr ? kSslSendHello : kSslPlainUp;
            ref->closed = 0;
        } else if (st < 0) {
            Fail(ref, kSslConnectFailed);
        }
    }
    if (ref->ssl != nullptr)
        SecurePump(ref);
}

int ProtoSslSend(ProtoSslRef* ref, const void* data, int length)
{
    if (length < 0)
        length = int(std::strlen(static_cast<const char*>(data)));
    if (ref->state == kSslPlainUp && ref->ssl == nullptr)
        return NetSocketSend(ref->socket, data, length, 0, nullptr, 0);
    if (ref->state != kSslSecureUp || ref->closed)
        return -1;
    SslState* s = ref->ssl;
    if (s->sendLength != 0) {
        ProtoSslUpdate(ref);
        if (s->sendLength != 0)
            return 0;
    }
    const int take = length < kSslMaxSendRecord ? length : kSslMaxSendRecord;
    BuildRecord(ref, kApplicationData, static_cast<const uint8_t*>(data), take);
    ProtoSslUpdate(ref);
    return take;
}

int ProtoSslRecv(ProtoSslRef* ref, void* buffer, int size)
{
    int result = -1;
    if (ref->state == kSslPlainUp && ref->ssl == nullptr) {
        result = NetSocketRecv(ref->socket, buffer, size, 0, nullptr, nullptr);
    } else if (ref->state == kSslSecureUp) {
        SslState* s = ref->ssl;
        auto ready = [s] { return s->checked && s->recvBuf[0] == kApplicationData && s->consumed < s->limit; };
        if (!ready())
            ProtoSslUpdate(ref);
        if (ready()) {
            const int n = s->limit - s->consumed < size ? s->limit - s->consumed : size;
            NetCopyBytes(buffer, s->recvBuf + s->consumed, size_t(n));
            s->consumed += n;
            if (s->consumed >= s->limit) {
                DropRecord(s);
                ProtoSslUpdate(ref);
            }
            result = n;
        } else {
            result = ref->closed ? -1 : 0;
        }
    }
    if (result >= 0 && result < size)
        static_cast<char*>(buffer)[result] = 0;
    return result;
}

int ProtoSslStat(ProtoSslRef* ref, uint32_t selector, void* buffer, int size)
{
    if (selector == NetSel("sock")) {
        if (size != int(sizeof(NetSocket*)) || buffer == nullptr)
            return -1;
        std::memcpy(buffer, &ref->socket, sizeof(NetSocket*));
        return 0;
    }
    if (selector == NetSel("stte"))
        return ref->state;
    if (selector == NetSel("stat")) {
        if (ref->state > 4095)
            return -1;
        if (ref->state == kSslResolving)
            return 0;
        if (ref->socket == nullptr)
            return -1;
        if (ref->state != kSslSecureUp && ref->state != kSslPlainUp)
            return 0;
        if (ref->closed && ref->state == kSslSecureUp)
            return -1;
    }
    if (ref->socket == nullptr)
        return -1;
    return NetSocketInfo(ref->socket, selector, 0, buffer, size);
}
