#pragma once
// The system service ("fsys") of the account connection: the hello that begins every connection
// (it makes the connection ready and applies what the server says: lobby and messenger addresses,
// domain partition, activity time-out, server time), the server's keep-alive ping, the goodbye in
// both directions and the ping-site list request.
#include <cstdint>

#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/ConnectionState.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

struct HelloReply {
    static constexpr int32_t kDefaultActivityTimeoutSecs = 200;
    int32_t corvelPort = 0;
    int32_t messengerPort = 0;
    char corvelIp[64] = {};
    char messengerIp[64] = {};
    char addressRemapping[1024] = {};
    int32_t activityTimeoutSecs = kDefaultActivityTimeoutSecs;
    char curTime[32] = {};
    VornDateTime time; // 1 January 1970 when absent or unreadable

    void Read(const FieldPacket& reply);
};

// The ping sites of a GetPingSites reply.
class PingSiteList {
public:
    explicit PingSiteList(const FieldPacket& reply);
    int MinPingSitesToPing() const { return m_min; }
    int Count() const { return m_count; }
    // The next site into 64-byte buffers: false (and the missing text empty) at the first index
    // whose name or address is missing, or past the count.
    bool Next(char* name, char* address, int32_t* type);

private:
    const FieldPacket& m_reply;
    int m_min = 0;
    int m_count = 0;
    int m_index = 0;
};

class SystemService final : public Service, public ConnectionStateListener {
public:
    static const char* const kSdkVersion;
    static constexpr uint32_t kHelloTimeoutMs = 10000;
    static constexpr int kGoodbyeNormal = 5;

    explicit SystemService(ServiceHubImpl* hub);
    ~SystemService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    // The connection-state listener and the Ping and Goodbye handlers go to the account engine.
    void RegisterHandlers();
    void EncodeHello(FieldPacket& packet, const char* clientString, const char* sku, const char* locale,
                     const char* clientVersion, const char* sdkVersion, const char* clientPlatform,
                     const char* clientType);
    void EncodeGoodbye(FieldPacket& packet, int reasonCode, const char* message);
    void EncodeGetPingSites(FieldPacket& packet);
    void EncodePing(FieldPacket& packet);

    void OnConnectionStateChanged(int32_t state, void* context, const int32_t* error) override;
    bool HelloDone() const { return m_helloDone; }

    static const TxnDescriptor kHello, kPing, kGoodbye, kGetPingSites;

    // Activity time-out of a hello reply in milliseconds: seconds x 1000, clamped to the signed
    // 32-bit range (a negative value counts as 0, which keeps the connection's default).
    static uint32_t ActivityTimeoutMs(int32_t seconds);

private:
    static void OnHelloReply(FieldPacket* reply, void* self, int);
    static void OnPingRequest(FieldPacket* packet, void* self, int);
    static void OnGoodbye(FieldPacket* packet, void* self, int);
    void ApplyHello(const FieldPacket& reply);

    ServiceHubImpl* m_hub;
    bool m_helloDone = false;
};

} // namespace Vorn
