#pragma once
// Two small services of the account connection: feedback ("fdbk"), a player's complaint or
// feedback about other players with an optional chat log, and the chunk service ("chnk"), which
// asks for the next part of a chunked reply or drops the stored parts. Encoders only; callers
// send the packets through the account engine.
#include <cstdint>

#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

struct FeedbackChatEntry {
    int64_t userId;
    const char* chat;
};

class FeedbackService final : public Service {
public:
    static const TxnDescriptor kTxns[1];

    explicit FeedbackService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~FeedbackService() override;
    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void SendFeedback(FieldPacket& p, int targetType, const char* const* names, int count, int64_t originatorUserId,
                      const char* message, int feedbackType, const FeedbackChatEntry* chat, int chatCount,
                      const char* extraFeedbackDetail);
    // The ids go on the wire as their low 32 bits.
    void SendFeedback(FieldPacket& p, int targetType, const int64_t* ids, int count, int64_t originatorUserId,
                      const char* message, int feedbackType, const FeedbackChatEntry* chat, int chatCount,
                      const char* extraFeedbackDetail);

private:
    void WriteRest(FieldPacket& p, int targetType, int64_t originatorUserId, const char* message, int feedbackType,
                   const FeedbackChatEntry* chat, int chatCount, const char* extraFeedbackDetail);
    ServiceHubImpl* m_hub;
};

class ChunkService final : public Service {
public:
    static const TxnDescriptor kTxns[2];

    explicit ChunkService(ServiceHubImpl* hub) : m_hub(hub) {}
    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void EncodeGetNextChunk(FieldPacket& p);
    void EncodeExpireAllChunks(FieldPacket& p);

private:
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
