// Feedback and chunk requests.
#include "packages/vorn/files/FeedbackService.h"

#include <cinttypes>
#include <cstdio>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Builds the request packets of the feedback and chunk services and names their transactions;
// nothing here sends a packet. Each encoder goes through Begin, which empties the caller's packet
// and stamps kind and TXN before the fields are added. Lists are flattened into numbered fields,
// closed by a count under the list's name plus ".[]". Both services use the hub's account
// transactor, and FindTransaction maps a packet back to its descriptor by name.
constexpr uint32_t kFdbk = PacketKind("fdbk");
constexpr uint32_t kChnk = PacketKind("chnk");

void Begin(FieldPacket& p, uint32_t kind, const char* txn)
{
    p.Reset();
    p.SetKind(kind);
    p.SetString("TXN", txn);
}

// The id goes as decimal text, which keeps all 64 bits. The longest value, -9223372036854775808,
// takes 20 characters and a terminator, so 24 are enough.
void SetId(FieldPacket& p, const char* field, int64_t id)
{
    char value[24];
    std::snprintf(value, sizeof(value), "%" PRId64, id);
    p.SetString(field, value);
}

} // namespace

// The chunk service's table names the service "chunk"; its packets are of kind "chnk".
const TxnDescriptor FeedbackService::kTxns[1] = {{kFdbk, "SendFeedback", 0}};
const TxnDescriptor ChunkService::kTxns[2] = {{kChnk, "GetNextChunk", 0}, {kChnk, "ExpireAllChunks", 0}};

FeedbackService::~FeedbackService()
{
    // Transactions tied to this object are cancelled before it goes away. Without a hub or an
    // account transactor there is nothing to cancel.
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* FeedbackService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* FeedbackService::FindTransaction(const FieldPacket& packet) const
{
    static const TxnDescriptor* const entries[] = {&kTxns[0], nullptr};
    return FindTransactionByName(packet, entries);
}

void FeedbackService::SendFeedback(FieldPacket& p, int targetType, const char* const* names, int count,
                                   int64_t originatorUserId, const char* message, int feedbackType,
                                   const FeedbackChatEntry* chat, int chatCount, const char* extraFeedbackDetail)
{
    Begin(p, kFdbk, "SendFeedback");
    // A null list or a negative count is sent as an empty list: the loop is skipped and
    // targetNames.[] is still written, as 0.
    if (names == nullptr || count < 0)
        count = 0;
    char field[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "targetNames.%d", i);
        // A null name is sent as empty text instead of being skipped, so the indexes run from 0 to
        // count - 1 without a gap.
        p.SetString(field, names[i] != nullptr ? names[i] : "");
    }
    p.SetIntField("targetNames.[]", count);
    WriteRest(p, targetType, originatorUserId, message, feedbackType, chat, chatCount, extraFeedbackDetail);
}

void FeedbackService::SendFeedback(FieldPacket& p, int targetType, const int64_t* ids, int count,
                                   int64_t originatorUserId, const char* message, int feedbackType,
                                   const FeedbackChatEntry* chat, int chatCount, const char* extraFeedbackDetail)
{
    Begin(p, kFdbk, "SendFeedback");
    if (ids == nullptr || count < 0)
        count = 0;
    // Example for the loop: id 4294967301 (0x100000005) is sent as 5, and 4294967295 as -1,
    // because bit 31 becomes the sign.
    char field[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "targetIds.%d", i);
        // The server reads a 32-bit integer here: the low 32 bits of the id.
        p.SetIntField(field, int32_t(uint32_t(uint64_t(ids[i]) & 0xFFFFFFFFu)));
    }
    p.SetIntField("targetIds.[]", count);
    WriteRest(p, targetType, originatorUserId, message, feedbackType, chat, chatCount, extraFeedbackDetail);
}

void FeedbackService::WriteRest(FieldPacket& p, int targetType, int64_t originatorUserId, const char* message,
                                int feedbackType, const FeedbackChatEntry* chat, int chatCount,
                                const char* extraFeedbackDetail)
{
    p.SetIntField("targetType", targetType);
    // Unlike the target ids, the originator's id is sent in full, as text.
    SetId(p, "originatorUserId", originatorUserId);
    p.SetString("message", message != nullptr ? message : "");
    p.SetIntField("feedbackType", feedbackType);
    if (chat == nullptr || chatCount < 0)
        chatCount = 0;
    char field[48];
    for (int i = 0; i < chatCount; ++i) {
        // Entry 0 becomes chatLog.0.userId and chatLog.0.chat; chatLog.[] counts such pairs, not
        // fields.
        std::snprintf(field, sizeof(field), "chatLog.%d.userId", i);
        SetId(p, field, chat[i].userId);
        std::snprintf(field, sizeof(field), "chatLog.%d.chat", i);
        p.SetString(field, chat[i].chat != nullptr ? chat[i].chat : "");
    }
    p.SetIntField("chatLog.[]", chatCount);
    p.SetString("extraFeedbackDetail", extraFeedbackDetail != nullptr ? extraFeedbackDetail : "");
}

TransactorImpl* ChunkService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* ChunkService::FindTransaction(const FieldPacket& packet) const
{
    static const TxnDescriptor* const entries[] = {&kTxns[0], &kTxns[1], nullptr};
    return FindTransactionByName(packet, entries);
}

void ChunkService::EncodeGetNextChunk(FieldPacket& p) { Begin(p, kChnk, "GetNextChunk"); }
void ChunkService::EncodeExpireAllChunks(FieldPacket& p) { Begin(p, kChnk, "ExpireAllChunks"); }

} // namespace Vorn
