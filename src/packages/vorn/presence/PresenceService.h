#pragma once
// The presence service ("pres") of the account connection: subscribing to and unsubscribing from
// other users' presence, publishing the local user's own, and reading the server's presence
// events. It only writes requests and reads replies; the presence manager sends them.
#include <cstdint>

#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

enum PresenceShow : int32_t {
    kPresenceDisc = 0, kPresenceChat = 1, kPresenceAway = 2, kPresenceXa = 3, kPresenceGame = 4, kPresenceDnd = 5,
    kPresenceUnknown = 6
};
enum PresenceFlag : uint32_t { kPresenceVoiceEnabled = 1, kPresenceJoinable = 2, kPresencePassive = 4 };

// Every value outside 0-5 is "unknown".
const char* PresenceShowText(int32_t show);
// Exact, case-sensitive; any other text is 6.
int32_t PresenceShowFromText(const char* text);

// The presence block: what the local user publishes and what is kept per user. The value never
// travels.
struct PresenceStatus {
    static constexpr int kTextSize = 128;
    uint32_t flags = 0;
    int32_t show = kPresenceDisc;
    int32_t value = 0;
    char statusText[kTextSize] = {};
};

struct PresenceUserRef {
    int64_t id = 0;
    int64_t xuid = 0;
    char name[32] = {};
    // "<path>.id", "<path>.name", "<path>.xuid".
    void Read(const FieldPacket& packet, const char* path);
};

struct PresenceResponse {
    PresenceUserRef user;
    int32_t outcome = 0;
};

// The responses of a subscription reply. The count is capped by what the packet can hold.
class PresenceResponseList {
public:
    explicit PresenceResponseList(const FieldPacket& reply);
    ~PresenceResponseList();
    PresenceResponseList(const PresenceResponseList&) = delete;
    PresenceResponseList& operator=(const PresenceResponseList&) = delete;
    int Count() const { return m_count; }
    const PresenceResponse& At(int index) const { return m_entries[index]; }

private:
    PresenceResponse* m_entries = nullptr;
    int m_count = 0;
};

// A received "AsyncPresenceStatusEvent".
struct PresenceEvent {
    PresenceUserRef owner;
    bool initial = false;
    PresenceStatus status;
    explicit PresenceEvent(const FieldPacket& packet);
};

class PresenceService final : public Service {
public:
    enum Txn : int { kSubscribe = 0, kUnsubscribe = 1, kSetStatus = 2, kStatusEvent = 3 };
    static const TxnDescriptor kTxns[4];

    explicit PresenceService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~PresenceService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void EncodePresenceSubscribe(FieldPacket& p, const int64_t* userIds, int count);
    void EncodePresenceUnsubscribe(FieldPacket& p, const int64_t* userIds, int count);
    void EncodeSetPresenceStatus(FieldPacket& p, const PresenceStatus& status);

private:
    void Begin(FieldPacket& p, int txn);
    void WriteRequests(FieldPacket& p, const int64_t* userIds, int count);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
