#include "game/online/QvMessenger.h"
#include "game/online/OnlineHub.h"

#include "game/frontend/IFrontEnd.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/files/FeedbackService.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/UserManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kOctetStream = "application/octet-stream";

Vorn::ExtensibleMessageService* QvMessageService()
{
    return OnlineHubService<Vorn::ExtensibleMessageService>(Vorn::ServiceHubImpl::kExtensibleMessageSlot);
}

Vorn::TransactorImpl* QvMessageTransactor()
{
    Vorn::ExtensibleMessageService* service = QvMessageService();
    return service != nullptr ? service->GetTransactor() : nullptr;
}

void QvCopy(char* out, size_t size, const char* text) { OnlineCopyText(out, size, text); }

QvMessenger* gQvMessenger = nullptr;

int32_t QvReplyError(const Vorn::FieldPacket* reply) { return reply != nullptr ? reply->Error() : -1; }

bool QvEarlier(const QvMessengerMessage* a, const QvMessengerMessage* b) { return a->TimeSent() < b->TimeSent(); }

} // namespace

// Without the front end: the localised text as it stands.
void OnlineFrontEndHooks::FormatLocalizedTexts(char* out, size_t size, uint32_t key, const char* const* args,
                                               int count)
{
    (void)args, (void)count;
    if (out == nullptr || size == 0)
        return;
    QvCopy(out, size, Seam<IFrontEnd>::Get().GetString(key));
}

// ---- user lists ----

QvMessengerUserList::QvMessengerUserList(const char* name, uint32_t ownerId, int32_t kind)
    : mOwnerId(ownerId), mKind(kind)
{
    QvCopy(mName, sizeof(mName), name);
}

QvMessengerUser* QvMessengerUserListOwning::GetUser(int index) const
{
    return index >= 0 && index < int(mList.size()) ? mList[size_t(index)] : nullptr;
}

int QvMessengerUserListOwning::IndexOf(const QvMessengerUser* user) const
{
    if (user == nullptr)
        return -1;
    for (size_t i = 0; i < mList.size(); ++i)
        if (mList[i]->GetId() == user->GetId())
            return int(i);
    return -1;
}

void QvMessengerUserListOwning::Clear()
{
    std::vector<QvMessengerUser*> list;
    list.swap(mList);
    for (QvMessengerUser* user : list)
        mUsers.Release(user, OwnerId());
}

void QvMessengerUserListOwning::AddUnique(QvMessengerUser* user)
{
    if (user == nullptr || IndexOf(user) >= 0)
        return;
    if (QvMessengerUser* held = mUsers.Acquire(user->GetName(), user->GetId(), OwnerId()))
        mList.push_back(held);
}

void QvMessengerUserListOwning::AddAll(const QvMessengerUserList& other)
{
    const int count = other.GetCount();
    for (int i = 0; i < count; ++i)
        AddUnique(other.GetUser(i));
}

void QvMessengerUserListOwning::Remove(const QvMessengerUser* user)
{
    const int index = IndexOf(user);
    if (index < 0)
        return;
    QvMessengerUser* held = mList[size_t(index)];
    mList.erase(mList.begin() + index);
    mUsers.Release(held, OwnerId());
}

void QvMessengerUserListOwning::RemoveAll(const QvMessengerUserList& other)
{
    const int count = other.GetCount();
    for (int i = 0; i < count; ++i)
        Remove(other.GetUser(i));
}

QvMessengerUser* QvMessengerUserListMainlboxViewImpl::GetUser(int index) const
{
    QvMessengerMessage* record = mView != nullptr ? mView->Get(index) : nullptr;
    return record != nullptr ? record->Sender() : nullptr;
}

int QvMessengerUserListMainlboxViewImpl::IndexOf(const QvMessengerUser* user) const
{
    if (user == nullptr || mView == nullptr)
        return -1;
    const int count = mView->Count();
    for (int i = 0; i < count; ++i) {
        QvMessengerMessage* record = mView->Get(i);
        if (record != nullptr && record->Sender() != nullptr && record->Sender()->GetId() == user->GetId())
            return i;
    }
    return -1;
}

// ---- records ----

QvMessengerMessage::~QvMessengerMessage()
{
    if (mUsers != nullptr) {
        mUsers->Release(mSender, kQvOwnerMessages);
        mUsers->Release(mRecipient, kQvOwnerMessages);
    }
    delete mAttachments;
}

bool QvMessengerMessage::AttachmentText(const char* key, char* out, size_t size) const
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    const Vorn::Attachments::Entry* entry = mAttachments != nullptr ? mAttachments->Find(key) : nullptr;
    if (entry == nullptr)
        return false;
    // The bytes need not be terminated: never read past the entry's size.
    const size_t n = entry->data != nullptr ? std::min<size_t>(strnlen(reinterpret_cast<const char*>(entry->data),
                                                                      entry->size),
                                                              size - 1)
                                            : 0;
    if (n > 0)
        std::memcpy(out, entry->data, n);
    out[n] = '\0';
    return true;
}

// ---- mailboxes ----

QvMessengerMailbox::QvMessengerMailbox(const char* name, QvMessengerUserManager& users,
                                       QvMessengerMailboxListener* listener)
    : mUsers(users), mListener(listener)
{
    QvCopy(mName, sizeof(mName), name);
}

QvMessengerMailbox::~QvMessengerMailbox()
{
    if (Vorn::TransactorImpl* transactor = QvMessageTransactor())
        transactor->CancelForObject(this);
    Clear();
}

QvMessengerMessage* QvMessengerMailbox::At(int index) const
{
    return index >= 0 && index < int(mRecords.size()) ? mRecords[size_t(index)] : nullptr;
}

bool QvMessengerMailbox::Holds(const QvMessengerMessage* record) const
{
    return record != nullptr && std::find(mRecords.begin(), mRecords.end(), record) != mRecords.end();
}

void QvMessengerMailbox::Clear()
{
    std::vector<QvMessengerMessage*> records;
    records.swap(mRecords);
    for (QvMessengerMessage* record : records)
        delete record;
}

void QvMessengerMailbox::Fetch(const int32_t* ids, int count)
{
    Vorn::ExtensibleMessageService* service = QvMessageService();
    Vorn::TransactorImpl* transactor = service != nullptr ? service->GetTransactor() : nullptr;
    if (transactor == nullptr)
        return;
    const char* const attachmentTypes[] = {kOctetStream};
    Vorn::FieldPacket packet;
    service->EncodeGetMessages(packet, mName, nullptr, 0, ids, ids != nullptr ? count : 0, attachmentTypes, 1, 0);
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<QvMessengerMailbox, &QvMessengerMailbox::OnFetch>(this),
                         nullptr, kTimeoutMs);
}

void QvMessengerMailbox::OnFetch(Vorn::FieldPacket* reply, void*, int)
{
    if (QvReplyError(reply) == Vorn::TransactorImpl::kErrorCancelled)
        return;
    HandleFetchReply(reply);
}

void QvMessengerMailbox::HandleFetchReply(const Vorn::FieldPacket* reply)
{
    if (reply == nullptr || reply->Error() != 0)
        return;
    const Vorn::MessageList list(*reply);
    for (int i = 0; i < list.Count(); ++i)
        AddMessage(list.At(i));
    mInitialFetch = false;
}

void QvMessengerMailbox::AddMessage(const Vorn::Message& message)
{
    QvMessengerMessage* record = new QvMessengerMessage();
    record->mMailbox = this;
    record->mUsers = &mUsers;
    record->mId = message.GetMessageId();
    message.GetMessageType(record->mType);
    message.GetTimeSent(record->mTimeSent);
    message.GetExpiryTime(record->mExpiry);
    record->mAttachments = Vorn::CreateAttachments(0);
    if (record->mAttachments != nullptr)
        message.ReadAttachments(*record->mAttachments);
    char name[64];
    Vorn::MessageUserRef sender;
    if (message.GetSender(sender)) {
        if (!sender.GetName(name, int(sizeof(name))))
            name[0] = '\0';
        record->mSender = mUsers.Acquire(name, sender.GetId(), kQvOwnerMessages);
    }
    Vorn::MessageUserRef recipient;
    if (message.GetRecipientCount() > 0 && message.GetRecipient(0, recipient)) {
        if (!recipient.GetName(name, int(sizeof(name))))
            name[0] = '\0';
        record->mRecipient = mUsers.Acquire(name, recipient.GetId(), kQvOwnerMessages);
    }

    // A blocked sender's message is deleted on the server and never shown.
    const QvMessengerUserList* blocked = mListener != nullptr ? mListener->FindList("TessarBlock") : nullptr;
    if (blocked != nullptr && record->mSender != nullptr && blocked->IndexOf(record->mSender) >= 0) {
        if (Vorn::TransactorImpl* transactor = QvMessageTransactor()) {
            Vorn::FieldPacket packet;
            const int32_t id = record->mId;
            QvMessageService()->EncodeDeleteMessages(packet, &id, 1);
            transactor->Nonblock(packet,
                                 Vorn::TxnFunctor::Bind<QvMessengerMailbox, &QvMessengerMailbox::OnDelete>(this),
                                 record, kTimeoutMs);
        }
        delete record;
        return;
    }

    mRecords.push_back(record);
    std::stable_sort(mRecords.begin(), mRecords.end(), QvEarlier);
    if (!mInitialFetch && mListener != nullptr)
        mListener->OnMessageAdded(*this, *record);
}

void QvMessengerMailbox::RemoveById(int32_t id)
{
    for (auto it = mRecords.begin(); it != mRecords.end(); ++it)
        if ((*it)->Id() == id) {
            QvMessengerMessage* record = *it;
            mRecords.erase(it);
            delete record;
            return;
        }
}

void QvMessengerMailbox::DeleteMessage(QvMessengerMessage* record)
{
    Vorn::ExtensibleMessageService* service = QvMessageService();
    Vorn::TransactorImpl* transactor = service != nullptr ? service->GetTransactor() : nullptr;
    if (transactor == nullptr || !Holds(record))
        return;
    Vorn::FieldPacket packet;
    const int32_t id = record->Id();
    service->EncodeDeleteMessages(packet, &id, 1);
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<QvMessengerMailbox, &QvMessengerMailbox::OnDelete>(this),
                         record, kTimeoutMs);
}

void QvMessengerMailbox::OnDelete(Vorn::FieldPacket* reply, void* data, int)
{
    const int32_t error = QvReplyError(reply);
    if (error == Vorn::TransactorImpl::kErrorCancelled)
        return;
    HandleDeleteReply(static_cast<const QvMessengerMessage*>(data), error);
}

void QvMessengerMailbox::HandleDeleteReply(const QvMessengerMessage* record, int32_t error)
{
    if (error != 0 && error != kErrorNoSuchMessage)
        return;
    // The record may be gone already (a second delete, a purge event): it is found by pointer only.
    auto it = std::find(mRecords.begin(), mRecords.end(), record);
    if (it != mRecords.end()) {
        QvMessengerMessage* held = *it;
        mRecords.erase(it);
        delete held;
    }
    if (mListener != nullptr)
        mListener->OnMessagesRemoved(*this);
}

void QvMessengerMailbox::PurgeMessage(QvMessengerMessage* record)
{
    Vorn::ExtensibleMessageService* service = QvMessageService();
    Vorn::TransactorImpl* transactor = service != nullptr ? service->GetTransactor() : nullptr;
    if (transactor == nullptr || !Holds(record))
        return;
    Vorn::FieldPacket packet;
    const int32_t id = record->Id();
    service->EncodePurgeMessages(packet, &id, 1);
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<QvMessengerMailbox, &QvMessengerMailbox::OnPurge>(this),
                         record, kTimeoutMs);
}

void QvMessengerMailbox::OnPurge(Vorn::FieldPacket* reply, void* data, int)
{
    const int32_t error = QvReplyError(reply);
    if (error == Vorn::TransactorImpl::kErrorCancelled)
        return;
    HandlePurgeReply(static_cast<QvMessengerMessage*>(data), error);
}

void QvMessengerMailbox::HandlePurgeReply(QvMessengerMessage* record, int32_t error)
{
    // Only a record still held is touched: the pointer may be stale by now.
    if (error == 0 && Holds(record))
        DeleteMessage(record);
}

// ---- views ----

QvMessengerMailboxView::QvMessengerMailboxView(QvMessengerMailbox& mailbox, const char* const* types, int typeCount,
                                               int64_t senderId, int64_t recipientId)
    : mMailbox(mailbox), mSender(senderId), mRecipient(recipientId)
{
    if (types != nullptr)
        for (int i = 0; i < typeCount && mTypeCount < kMaxTypes; ++i)
            QvCopy(mTypes[mTypeCount++], sizeof(mTypes[0]), types[i]);
}

bool QvMessengerMailboxView::Matches(const QvMessengerMessage& record) const
{
    if (mSender != kNoFilter && (record.Sender() == nullptr || record.Sender()->GetId() != mSender))
        return false;
    if (mRecipient != kNoFilter && (record.Recipient() == nullptr || record.Recipient()->GetId() != mRecipient))
        return false;
    if (mTypeCount == 0)
        return true;
    for (int i = 0; i < mTypeCount; ++i)
        if (strcasecmp(mTypes[i], record.Type()) == 0)
            return true;
    return false;
}

int QvMessengerMailboxView::Count() const
{
    int count = 0;
    for (int i = 0; i < mMailbox.Count(); ++i)
        if (Matches(*mMailbox.At(i)))
            ++count;
    return count;
}

QvMessengerMessage* QvMessengerMailboxView::Get(int index) const
{
    if (index < 0)
        return nullptr;
    for (int i = 0; i < mMailbox.Count(); ++i) {
        QvMessengerMessage* record = mMailbox.At(i);
        if (Matches(*record) && index-- == 0)
            return record;
    }
    return nullptr;
}

void QvMessengerMailboxView::DeleteAll()
{
    // The deletions take effect when the server answers, so the matches stay put meanwhile.
    for (int i = 0; i < Count(); ++i)
        mMailbox.DeleteMessage(Get(i));
}

QvMessengerMailboxViewMerged::QvMessengerMailboxViewMerged(const QvMessengerMailboxView& a,
                                                           const QvMessengerMailboxView& b)
{
    for (int i = 0, n = a.Count(); i < n; ++i)
        mSnapshot.push_back(a.Get(i));
    for (int i = 0, n = b.Count(); i < n; ++i)
        mSnapshot.push_back(b.Get(i));
    std::stable_sort(mSnapshot.begin(), mSnapshot.end(), QvEarlier);
}

QvMessengerMessage* QvMessengerMailboxViewMerged::Get(int index) const
{
    return index >= 0 && index < int(mSnapshot.size()) ? mSnapshot[size_t(index)] : nullptr;
}

// ---- the messenger ----

QvMessenger::QvMessenger(Vorn::UserManager* clientUsers)
    : mUsers(clientUsers), mInbox(new QvMessengerMailbox(Vorn::ExtensibleMessageService::kInbox, mUsers, this)),
      mOutbox(new QvMessengerMailbox(Vorn::ExtensibleMessageService::kOutbox, mUsers, this))
{
}

QvMessenger::~QvMessenger()
{
    if (Vorn::TransactorImpl* transactor = QvMessageTransactor())
        transactor->CancelForObject(this);
    FreeConversation();
    // The records hold users: they go before the user manager.
    delete mInbox;
    delete mOutbox;
}

void QvMessenger::AddList(const QvMessengerUserList* list)
{
    if (list != nullptr && std::find(mLists.begin(), mLists.end(), list) == mLists.end())
        mLists.push_back(list);
}

void QvMessenger::RemoveList(const QvMessengerUserList* list)
{
    mLists.erase(std::remove(mLists.begin(), mLists.end(), list), mLists.end());
}

const QvMessengerUserList* QvMessenger::FindList(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const QvMessengerUserList* list : mLists)
        if (strcasecmp(list->Name(), name) == 0)
            return list;
    return nullptr;
}

void QvMessenger::FreeConversation()
{
    delete mConversationA;
    delete mConversationB;
    mConversationA = nullptr;
    mConversationB = nullptr;
}

QvMessengerMailboxViewMerged* QvMessenger::OpenConversation(const QvMessengerUser* user)
{
    if (user == nullptr)
        return nullptr;
    FreeConversation();
    const char* const chat[] = {"message/chat"};
    mConversationA = new QvMessengerMailboxView(*mInbox, chat, 1, user->GetId(), QvMessengerMailboxView::kNoFilter);
    mConversationB = new QvMessengerMailboxView(*mOutbox, chat, 1, QvMessengerMailboxView::kNoFilter, user->GetId());
    return new QvMessengerMailboxViewMerged(*mConversationA, *mConversationB);
}

void QvMessenger::CloseConversation(QvMessengerMailboxViewMerged* merged)
{
    delete merged;
    FreeConversation();
}

void QvMessenger::SendMessage(const QvMessengerUser* recipient, const char* type, const Vorn::TxnFunctor& functor,
                              void* argument, const Vorn::Attachments* attachments, int expiryClass, int delivery,
                              int purge)
{
    Vorn::ExtensibleMessageService* service = QvMessageService();
    Vorn::TransactorImpl* transactor = service != nullptr ? service->GetTransactor() : nullptr;
    if (transactor == nullptr || recipient == nullptr)
        return;
    const int64_t to = recipient->GetId();
    Vorn::FieldPacket packet;
    if (!service->EncodeSendMessage(packet, type, &to, 1, attachments, expiryClass, delivery, purge))
        return;
    const uint32_t serial = ++mSendSerial;
    mPendingSends[serial] = PendingSend{functor, argument};
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<QvMessenger, &QvMessenger::OnSend>(this),
                         reinterpret_cast<void*>(uintptr_t(serial)), QvMessengerMailbox::kTimeoutMs);
}

void QvMessenger::OnSend(Vorn::FieldPacket* reply, void* data, int)
{
    if (QvReplyError(reply) == Vorn::TransactorImpl::kErrorCancelled)
        return;
    HandleSendReply(reply, uint32_t(reinterpret_cast<uintptr_t>(data)));
}

void QvMessenger::HandleSendReply(Vorn::FieldPacket* reply, uint32_t serial)
{
    auto it = mPendingSends.find(serial);
    if (it == mPendingSends.end())
        return;
    const PendingSend pending = it->second;
    mPendingSends.erase(it);
    if (pending.functor.IsValid())
        pending.functor.Invoke(reply, pending.argument, 0);
    if (reply != nullptr && reply->Error() == 0) {
        const Vorn::SendMessageReply sent(*reply);
        mOutbox->Fetch(&sent.messageId, 1);
    }
}

void QvMessenger::SendChat(const QvMessengerUser* recipient, const char* text)
{
    Vorn::Attachments* attachments = Vorn::CreateAttachments(1);
    if (attachments == nullptr)
        return;
    const char* body = text != nullptr ? text : "";
    attachments->Set("BODY", kOctetStream, body, uint32_t(std::strlen(body) + 1));
    SendMessage(recipient, "message/chat", Vorn::TxnFunctor(), nullptr, attachments, 1, 0, 2);
    delete attachments;
}

namespace {

void QvOnFeedbackReply(Vorn::FieldPacket* reply, void*, int)
{
    if (QvReplyError(reply) != 0)
        Vorn::Logf("QvMessenger: feedback not taken (%d)\n", int(QvReplyError(reply)));
}

} // namespace

bool QvMessenger::ReportUser(int64_t userId, int32_t feedbackType)
{
    auto* feedback = OnlineHubService<Vorn::FeedbackService>(Vorn::ServiceHubImpl::kFeedbackSlot);
    Vorn::TransactorImpl* transactor = feedback != nullptr ? feedback->GetTransactor() : nullptr;
    if (transactor == nullptr || userId <= 0)
        return false;
    Vorn::UserManager* clientUsers = nullptr;
    if (Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub())
        clientUsers = static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager));
    const int64_t originator = clientUsers != nullptr ? clientUsers->GetLocalUserId() : 0;
    Vorn::FieldPacket packet;
    feedback->SendFeedback(packet, 1, &userId, 1, originator, "", feedbackType, nullptr, 0, "");
    return transactor->Nonblock(packet, &QvOnFeedbackReply, nullptr, QvMessengerMailbox::kTimeoutMs) == 0;
}

void QvMessenger::SendAlert(const QvMessengerUser* recipient, int32_t alertId, const int32_t* values, int count)
{
    if (count < 0 || (count > 0 && values == nullptr))
        count = 0;
    Vorn::Attachments* attachments = Vorn::CreateAttachments(count + 2);
    if (attachments == nullptr)
        return;
    char key[kAlertValueSize], value[kAlertValueSize];
    std::snprintf(value, sizeof(value), "%d", alertId);
    attachments->Set("ALERT_ID", kOctetStream, value, uint32_t(std::strlen(value) + 1));
    Vorn::UserManager* clientUsers = nullptr;
    if (Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub())
        clientUsers = static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager));
    Vorn::User* local = clientUsers != nullptr ? clientUsers->GetLocalUser() : nullptr;
    QvCopy(value, sizeof(value), local != nullptr ? local->GetName() : "");
    std::snprintf(key, sizeof(key), "ALERT_STRING%d", 0);
    attachments->Set(key, kOctetStream, value, uint32_t(std::strlen(value) + 1));
    for (int k = 0; k < count; ++k) {
        std::snprintf(key, sizeof(key), "ALERT_STRING%d", k + 1);
        std::snprintf(value, sizeof(value), "%d", values[k]);
        attachments->Set(key, kOctetStream, value, uint32_t(std::strlen(value) + 1));
    }
    SendMessage(recipient, "message/alert", Vorn::TxnFunctor(), nullptr, attachments, 4, 0, 1);
    SendMessage(recipient, "message/persistAlert", Vorn::TxnFunctor(), nullptr, attachments, 4, 0, 1);
    delete attachments;
}

void QvMessenger::FormatAlert(const QvMessengerMessage& record, char* out, size_t size) const
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    char id[kAlertValueSize];
    record.AttachmentText("ALERT_ID", id, sizeof(id));
    const uint32_t formatKey = uint32_t(std::strtoul(id, nullptr, 10));

    // The strings present, counted up to the first missing key; at most one more than are used.
    char key[kAlertValueSize];
    char strings[kMaxAlertStrings][kAlertValueSize];
    int n = 0;
    for (;; ++n) {
        std::snprintf(key, sizeof(key), "ALERT_STRING%d", n);
        char scratch[kAlertValueSize];
        if (!record.AttachmentText(key, n < kMaxAlertStrings ? strings[n] : scratch, kAlertValueSize))
            break;
        if (n >= kMaxAlertStrings) {
            QvCopy(out, size, kTooManyAlertStrings);
            return;
        }
    }
    IFrontEnd& frontEnd = Seam<IFrontEnd>::Get();
    if (n == 0) {
        QvCopy(out, size, frontEnd.GetString(formatKey));
        return;
    }
    // The name goes in as it stands; the other strings are keys of localised texts. None of them
    // is ever a format.
    const char* args[kMaxAlertStrings];
    args[0] = strings[0];
    for (int k = 1; k < n; ++k) {
        const char* text = frontEnd.GetString(uint32_t(std::strtoul(strings[k], nullptr, 10)));
        args[k] = text != nullptr ? text : "";
    }
    OnlineFrontEndHooks::Get().FormatLocalizedTexts(out, size, formatKey, args, n);
}

void QvMessenger::HandleAlert(QvMessengerMessage& record)
{
    char text[kAlertTextSize];
    FormatAlert(record, text, sizeof(text));
    if (mSystemListener != nullptr)
        mSystemListener->OnAlert(record.Sender(), text);
    if (QvMessengerMailbox* mailbox = record.Mailbox())
        mailbox->DeleteMessage(&record);
}

void QvMessenger::OnMessageAdded(QvMessengerMailbox& mailbox, QvMessengerMessage& record)
{
    if (&mailbox == mInbox) {
        QvMessengerUser* sender = record.Sender();
        const char* type = record.Type();
        if (strcasecmp(type, "invite/friend") == 0) {
            if (mSystemListener != nullptr)
                mSystemListener->OnFriendInvitation(sender);
        } else if (strcasecmp(type, "invite/game") == 0) {
            if (mSystemListener != nullptr)
                mSystemListener->OnGameInvitation(sender);
        } else if (strcasecmp(type, "message/text") == 0) {
            if (mSystemListener != nullptr)
                mSystemListener->OnTextMessage(sender);
        } else if (strcasecmp(type, "message/chat") == 0) {
            if (sender != nullptr)
                sender->SetNewChat(true);
            if (mSystemListener != nullptr)
                mSystemListener->OnChat(sender);
        } else if (strcasecmp(type, "message/alert") == 0) {
            HandleAlert(record);
        }
    }
    // An alert's record stays until the server answers its delete; should that answer have come
    // at once, the record is gone and there is nothing left to show.
    if (mListener != nullptr && mailbox.Holds(&record))
        mListener->OnMessage(record);
}

bool QvMessenger::HasGameInvitation(const QvMessengerUser* user) const
{
    if (user == nullptr)
        return false;
    const char* const types[] = {"invite/game"};
    return QvMessengerMailboxView(*mInbox, types, 1, user->GetId(), QvMessengerMailboxView::kNoFilter).Count() > 0;
}

void QvMessenger::AcceptGameInvitation(const QvMessengerUser* user) { DeclineGameInvitations(user); }

void QvMessenger::DeclineGameInvitations(const QvMessengerUser* user)
{
    if (user == nullptr)
        return;
    const char* const types[] = {"invite/game"};
    QvMessengerMailboxView view(*mInbox, types, 1, user->GetId(), QvMessengerMailboxView::kNoFilter);
    if (view.Count() == 0)
        return;
    mInbox->DeleteMessage(view.Get(0));
    view.DeleteAll();
}

void QvMessenger::SendGameInvitation(const QvMessengerUser* user)
{
    SendMessage(user, "invite/game", Vorn::TxnFunctor(), nullptr, nullptr, 1, 0, 2);
}

QvMessenger* CreateQvMessenger()
{
    if (gQvMessenger == nullptr)
        gQvMessenger = new QvMessenger();
    return gQvMessenger;
}

void DestroyQvMessenger()
{
    delete gQvMessenger;
    gQvMessenger = nullptr;
}

QvMessenger* GetQvMessenger() { return gQvMessenger; }

void AlertAllFriends(int32_t alertKey)
{
    QvMessenger* messenger = GetQvMessenger();
    if (messenger == nullptr || !IsOnlineLoggedIn())
        return;
    const QvMessengerUserList* friends = messenger->FindList("TessarFriends");
    const int count = friends != nullptr ? friends->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        if (QvMessengerUser* user = friends->GetUser(i))
            messenger->SendAlert(user, alertKey, nullptr, 0);
}
