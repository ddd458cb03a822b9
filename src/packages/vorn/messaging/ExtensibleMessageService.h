#pragma once
// The message service ("xmsg") of the account connection: server-stored messages between users
// with typed bodies, recipients, expiry, delivery and purge rules and attachments, and the
// server's events for a new message and for purged ones. Encoders and readers only; the game's
// messenger sends the requests and registers the event handlers.
#include <cstdint>

#include "packages/vorn/transport/Service.h"

namespace Vorn {

class Attachments;
class FieldPacket;
class VornDateTime;

// A sender or recipient of a message: "<prefix>id" and "<prefix>name".
class MessageUserRef {
public:
    MessageUserRef() = default;
    MessageUserRef(const FieldPacket& packet, const char* prefix);
    bool IsValid() const { return m_id > 0; }
    int64_t GetId() const { return m_id; }
    bool GetName(char* buffer, int size) const;

private:
    const FieldPacket* m_packet = nullptr;
    char m_prefix[64] = {};
    int64_t m_id = 0;
};

// One message of a GetMessages reply ("messages.%i.") or of an "AsyncMessageEvent" (no prefix).
class Message {
public:
    Message(const FieldPacket& packet, const char* prefix);
    int32_t GetMessageId() const;
    // At most 63 characters; false and empty when absent.
    bool GetMessageType(char (&buffer)[64]) const;
    bool GetTimeSent(VornDateTime& dateTime) const;
    int64_t GetExpiration() const;
    bool GetExpiryTime(VornDateTime& dateTime) const;
    int GetRecipientCount() const { return m_recipientCount; }
    bool GetRecipient(int index, MessageUserRef& user) const;
    bool GetSender(MessageUserRef& user) const;
    void ReadAttachments(Attachments& attachments) const;

private:
    const FieldPacket& m_packet;
    char m_prefix[40] = {};
    int m_recipientCount = 0;
};

// The reply of GetMessages.
class MessageList {
public:
    explicit MessageList(const FieldPacket& packet);
    bool NextChunk() const { return m_nextChunk; }
    int Count() const { return m_count; }
    // Message `index` (the caller keeps it within Count).
    Message At(int index) const;

private:
    const FieldPacket& m_packet;
    bool m_nextChunk = false;
    int m_count = 0;
};

struct SendMessageReply {
    int32_t statusCount = 0;
    int32_t messageId = 0;
    explicit SendMessageReply(const FieldPacket& packet);
};

// The ids of an "AsyncPurgedEvent" (bounded by the packet).
class PurgedMessages {
public:
    explicit PurgedMessages(const FieldPacket& packet);
    int Count() const { return m_count; }
    int32_t IdAt(int index) const;

private:
    const FieldPacket& m_packet;
    int m_count = 0;
};

class ExtensibleMessageService final : public Service {
public:
    enum Txn : int {
        kSendMessage = 0, kGetMessages, kGetMessageAttachments, kDeleteMessages, kPurgeMessages, kModifySettings,
        kAsyncMessageEvent, kAsyncPurgedEvent, kTxnCount
    };
    static const TxnDescriptor kTxns[kTxnCount];
    static const char* const kInbox;
    static const char* const kOutbox;
    static constexpr int kDeliveryTypes = 2;
    static constexpr int kPurgeStrategies = 3;

    explicit ExtensibleMessageService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~ExtensibleMessageService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    // "expires" in seconds by class: 0 60, 1 3600, 2 86400, 3 604800, any other 2592000.
    static int64_t ExpirySeconds(int expiryClass);
    // Null for an index outside the table.
    static const char* DeliveryText(int index);
    static const char* PurgeText(int index);

    // A delivery or purge index outside its table is refused: nothing but the name is written and
    // the packet carries an error, so sending it fails.
    bool EncodeSendMessage(FieldPacket& p, const char* messageType, const int64_t* recipients, int count,
                           const Attachments* attachments, int expiryClass, int deliveryType, int purgeStrategy);
    void EncodeGetMessages(FieldPacket& p, const char* box, const char* const* messageTypes, int typeCount,
                           const int32_t* messageIds, int idCount, const char* const* attachmentTypes,
                           int attachmentTypeCount, int chunkSize);
    void EncodeGetMessageAttachments(FieldPacket& p, int32_t messageId, const char* const* keys, int count);
    void EncodeDeleteMessages(FieldPacket& p, const int32_t* messageIds, int count);
    void EncodePurgeMessages(FieldPacket& p, const int32_t* messageIds, int count);
    void EncodeModifySettings(FieldPacket& p, const char* const* retrieveMessageTypes, int typeCount,
                              const char* const* retrieveAttachmentTypes, int attachmentTypeCount,
                              bool notifyMessages);

private:
    void Begin(FieldPacket& p, int txn);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
