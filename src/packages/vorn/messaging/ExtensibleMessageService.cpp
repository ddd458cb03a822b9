// Message requests, replies and events.
#include "packages/vorn/messaging/ExtensibleMessageService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

constexpr uint32_t kXmsg = PacketKind("xmsg");
const char* const kDeliveryTexts[ExtensibleMessageService::kDeliveryTypes] = {"standard", "direct"};
const char* const kPurgeTexts[ExtensibleMessageService::kPurgeStrategies] = {"all", "all-recipients", "on-logoff"};
// The smallest text one list entry takes ("to.0.id=1\n" and the like).
constexpr int kMinEntryBytes = 8;

struct MessageEntryList {
    const TxnDescriptor* entries[ExtensibleMessageService::kTxnCount + 1];
    MessageEntryList()
    {
        for (int i = 0; i < ExtensibleMessageService::kTxnCount; ++i)
            entries[i] = &ExtensibleMessageService::kTxns[i];
        entries[ExtensibleMessageService::kTxnCount] = nullptr;
    }
};

void WriteTexts(FieldPacket& p, const char* list, const char* const* texts, int count)
{
    if (texts == nullptr || count <= 0)
        return;
    char field[64];
    std::snprintf(field, sizeof(field), "%s.[]", list);
    p.SetIntField(field, count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "%s.%d", list, i);
        p.SetString(field, texts[i] != nullptr ? texts[i] : "");
    }
}

void WriteIds(FieldPacket& p, const char* list, const int32_t* ids, int count)
{
    if (ids == nullptr || count <= 0)
        return;
    char field[64];
    std::snprintf(field, sizeof(field), "%s.[]", list);
    p.SetIntField(field, count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "%s.%d", list, i);
        p.SetIntField(field, ids[i]);
    }
}

} // namespace

const TxnDescriptor ExtensibleMessageService::kTxns[kTxnCount] = {
    {kXmsg, "SendMessage", 0},     {kXmsg, "GetMessages", 0},    {kXmsg, "GetMessageAttachments", 0},
    {kXmsg, "DeleteMessages", 0},  {kXmsg, "PurgeMessages", 0},  {kXmsg, "ModifySettings", 0},
    {kXmsg, "AsyncMessageEvent", 0}, {kXmsg, "AsyncPurgedEvent", 0},
};
const char* const ExtensibleMessageService::kInbox = "inbox";
const char* const ExtensibleMessageService::kOutbox = "outbox";

// ---- readers ----

MessageUserRef::MessageUserRef(const FieldPacket& packet, const char* prefix) : m_packet(&packet)
{
    std::snprintf(m_prefix, sizeof(m_prefix), "%s", prefix != nullptr ? prefix : "");
    char field[80];
    std::snprintf(field, sizeof(field), "%sid", m_prefix);
    m_id = packet.GetInt64(field, 0);
}

bool MessageUserRef::GetName(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = 0;
    if (m_packet == nullptr)
        return false;
    char field[80];
    std::snprintf(field, sizeof(field), "%sname", m_prefix);
    return m_packet->GetString(field, buffer, size);
}

Message::Message(const FieldPacket& packet, const char* prefix) : m_packet(packet)
{
    std::snprintf(m_prefix, sizeof(m_prefix), "%s", prefix != nullptr ? prefix : "");
    char field[64];
    std::snprintf(field, sizeof(field), "%sto.[]", m_prefix);
    m_recipientCount = packet.GetListCount(field, kMinEntryBytes);
}

int32_t Message::GetMessageId() const
{
    char field[64];
    std::snprintf(field, sizeof(field), "%smessageId", m_prefix);
    return m_packet.GetInt(field, 0);
}

bool Message::GetMessageType(char (&buffer)[64]) const
{
    char field[64];
    std::snprintf(field, sizeof(field), "%smessageType", m_prefix);
    if (m_packet.GetString(field, buffer, sizeof(buffer)))
        return true;
    buffer[0] = 0;
    return false;
}

bool Message::GetTimeSent(VornDateTime& dateTime) const
{
    char field[64], text[64];
    std::snprintf(field, sizeof(field), "%stimeSent", m_prefix);
    if (!m_packet.GetString(field, text, sizeof(text)))
        return false;
    return dateTime.FromString(text) == 0;
}

int64_t Message::GetExpiration() const
{
    char field[64];
    std::snprintf(field, sizeof(field), "%sexpiration", m_prefix);
    return m_packet.GetInt64(field, 0);
}

bool Message::GetExpiryTime(VornDateTime& dateTime) const
{
    VornDateTime sent;
    GetTimeSent(sent);
    return dateTime.FromSeconds(sent.ToSeconds() + GetExpiration()) == 0;
}

bool Message::GetRecipient(int index, MessageUserRef& user) const
{
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "%sto.%d.", m_prefix, index);
    user = MessageUserRef(m_packet, prefix);
    return user.IsValid();
}

bool Message::GetSender(MessageUserRef& user) const
{
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "%sfrom.", m_prefix);
    user = MessageUserRef(m_packet, prefix);
    return user.IsValid();
}

void Message::ReadAttachments(Attachments& attachments) const { attachments.ReadFromPacket(m_packet, m_prefix); }

MessageList::MessageList(const FieldPacket& packet) : m_packet(packet)
{
    m_nextChunk = packet.GetBool("nextChunkFlag", false);
    m_count = packet.GetListCount("messages.[]", kMinEntryBytes);
}

Message MessageList::At(int index) const
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "messages.%i.", index);
    return Message(m_packet, prefix);
}

SendMessageReply::SendMessageReply(const FieldPacket& packet)
{
    statusCount = packet.GetInt("status.[]", 0);
    messageId = packet.GetInt("messageId", 0);
}

PurgedMessages::PurgedMessages(const FieldPacket& packet) : m_packet(packet)
{
    m_count = packet.GetListCount("messageIds.[]", kMinEntryBytes);
}

int32_t PurgedMessages::IdAt(int index) const
{
    if (index < 0 || index >= m_count)
        return 0;
    char field[40];
    std::snprintf(field, sizeof(field), "messageIds.%d", index);
    return m_packet.GetInt(field, 0);
}

// ---- service ----

ExtensibleMessageService::~ExtensibleMessageService()
{
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* ExtensibleMessageService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* ExtensibleMessageService::FindTransaction(const FieldPacket& packet) const
{
    static const MessageEntryList list;
    return FindTransactionByName(packet, list.entries);
}

int64_t ExtensibleMessageService::ExpirySeconds(int expiryClass)
{
    switch (expiryClass) {
    case 0: return 60;
    case 1: return 3600;
    case 2: return 86400;
    case 3: return 604800;
    default: return 2592000;
    }
}

const char* ExtensibleMessageService::DeliveryText(int index)
{
    return index >= 0 && index < kDeliveryTypes ? kDeliveryTexts[index] : nullptr;
}

const char* ExtensibleMessageService::PurgeText(int index)
{
    return index >= 0 && index < kPurgeStrategies ? kPurgeTexts[index] : nullptr;
}

void ExtensibleMessageService::Begin(FieldPacket& p, int txn)
{
    p.Reset();
    p.SetKind(kXmsg);
    p.SetString("TXN", kTxns[txn].name);
}

bool ExtensibleMessageService::EncodeSendMessage(FieldPacket& p, const char* messageType, const int64_t* recipients,
                                                 int count, const Attachments* attachments, int expiryClass,
                                                 int deliveryType, int purgeStrategy)
{
    Begin(p, kSendMessage);
    const char* delivery = DeliveryText(deliveryType);
    const char* purge = PurgeText(purgeStrategy);
    if (delivery == nullptr || purge == nullptr) {
        if (Debug* d = Debug::Instance())
            d->Printf(32, "ExtensibleMessageService: delivery type %d or purge strategy %d is out of range; refused.\n",
                      deliveryType, purgeStrategy);
        p.SetError(TransactorImpl::kErrorRequestError);
        return false;
    }
    p.SetString("messageType", messageType != nullptr ? messageType : "");
    if (recipients != nullptr && count > 0) {
        p.SetIntField("to.[]", count);
        char field[32], value[24];
        for (int i = 0; i < count; ++i) {
            std::snprintf(field, sizeof(field), "to.%d", i);
            std::snprintf(value, sizeof(value), "%" PRId64, recipients[i]);
            p.SetString(field, value);
        }
    }
    if (attachments != nullptr)
        attachments->WriteToPacket(p, "attachments");
    char seconds[24];
    std::snprintf(seconds, sizeof(seconds), "%" PRId64, ExpirySeconds(expiryClass));
    p.SetString("expires", seconds);
    p.SetString("deliveryType", delivery);
    p.SetString("purgeStrategy", purge);
    return true;
}

void ExtensibleMessageService::EncodeGetMessages(FieldPacket& p, const char* box, const char* const* messageTypes,
                                                 int typeCount, const int32_t* messageIds, int idCount,
                                                 const char* const* attachmentTypes, int attachmentTypeCount,
                                                 int chunkSize)
{
    Begin(p, kGetMessages);
    WriteTexts(p, "messageTypes", messageTypes, typeCount);
    WriteIds(p, "messageIds", messageIds, idCount);
    WriteTexts(p, "attachmentTypes", attachmentTypes, attachmentTypeCount);
    if (box != nullptr && box[0] != 0)
        p.SetString("box", box);
    p.SetIntField("chunkSize", chunkSize);
}

void ExtensibleMessageService::EncodeGetMessageAttachments(FieldPacket& p, int32_t messageId, const char* const* keys,
                                                           int count)
{
    Begin(p, kGetMessageAttachments);
    p.SetIntField("messageId", messageId);
    WriteTexts(p, "keys", keys, count);
}

void ExtensibleMessageService::EncodeDeleteMessages(FieldPacket& p, const int32_t* messageIds, int count)
{
    Begin(p, kDeleteMessages);
    WriteIds(p, "messageIds", messageIds, count);
}

void ExtensibleMessageService::EncodePurgeMessages(FieldPacket& p, const int32_t* messageIds, int count)
{
    Begin(p, kPurgeMessages);
    WriteIds(p, "messageIds", messageIds, count);
}

void ExtensibleMessageService::EncodeModifySettings(FieldPacket& p, const char* const* retrieveMessageTypes,
                                                    int typeCount, const char* const* retrieveAttachmentTypes,
                                                    int attachmentTypeCount, bool notifyMessages)
{
    Begin(p, kModifySettings);
    WriteTexts(p, "retrieveMessageTypes", retrieveMessageTypes, typeCount);
    WriteTexts(p, "retrieveAttachmentTypes", retrieveAttachmentTypes, attachmentTypeCount);
    p.SetIntField("notifyMessages", notifyMessages ? 1 : 0);
}

} // namespace Vorn
