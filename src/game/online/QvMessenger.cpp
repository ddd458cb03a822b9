/*
 * Keeps a player's messages, friend lists and user search over the online-service client and tells
 * two listeners what changes. A QvMessenger owns an inbox and an outbox; records enter through a
 * fetch reply or a pushed event, and typed views filter them on demand for the invitation and chat
 * lists. Deletes and purges are requests: a local record goes once the server's answer or a purge
 * event arrives, so code must expect records to linger. Users are shared and counted per owner in
 * the user manager, which therefore has to outlive lists and records. One global messenger exists
 * at a time, and pushed events and send replies look it up when they arrive.
 */
#include "game/online/QvMessenger.h"
#include "game/online/OnlineHub.h"

#include "game/frontend/public/IFrontEnd.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "packages/vorn/associations/AssociationManager.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/services/AccountService.h"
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

// The attachment type used both when chat and alert attachments are set and when a fetch names the
// attachment types it wants, so the two must stay the same.
constexpr const char* kOctetStream = "application/octet-stream";

// Looked up in the hub on each call and not kept, so null simply means that there is no service at
// this moment. Callers drop their request then.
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

// A missing reply counts as error -1, so handlers can treat null like any other failure.
int32_t QvReplyError(const Vorn::FieldPacket* reply) { return reply != nullptr ? reply->Error() : -1; }

// A strict comparison, as std::stable_sort requires: two messages with the same time are not
// earlier than one another and keep the order they already had.
bool QvEarlier(const QvMessengerMessage* a, const QvMessengerMessage* b) { return a->TimeSent() < b->TimeSent(); }

Vorn::UserManager* QvClientUsers()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager))
                          : nullptr;
}

Vorn::AssociationManager* QvAssociations()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::AssociationManager*>(
                                hub->GetManager(Vorn::ServiceHubImpl::kAssociationManager))
                          : nullptr;
}

Vorn::PresenceManager* QvPresence()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::PresenceManager*>(hub->GetManager(Vorn::ServiceHubImpl::kPresenceManager))
                          : nullptr;
}

// A user without a presence record counts as offline, as does one whose record shows the
// disconnected state. Without a presence manager everybody is offline.
bool QvClientPresence(const QvMessengerUser& user)
{
    Vorn::PresenceManager* presence = QvPresence();
    const Vorn::Presence* record = presence != nullptr ? presence->GetPresence(user.SdkUser()) : nullptr;
    return record != nullptr && record->GetShow() != Vorn::kPresenceDisc;
}

constexpr size_t kQvSearchNameCharacters = 32;
// The association log keeps this many of its latest entries; Associate drops the oldest when a
// seventeenth comes in.
constexpr size_t kQvAssociationLogEntries = 16;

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

// An index outside the list gives null, so callers may walk by index without checking the range
// first.
QvMessengerUser* QvMessengerUserListOwning::GetUser(int index) const
{
    return index >= 0 && index < int(mList.size()) ? mList[size_t(index)] : nullptr;
}

// Users are compared by id and not by address, so another object for the same user still finds the
// entry.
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
    // The member is emptied before the first release, so the list no longer shows a user whose
    // reference is being given back.
    std::vector<QvMessengerUser*> list;
    list.swap(mList);
    for (QvMessengerUser* user : list)
        mUsers.Release(user, OwnerId());
}

// The list takes its own reference under its own owner id instead of relying on the caller's. Each
// entry stands for one such reference, which Clear or Remove gives back; a user that is already
// listed takes no second one.
void QvMessengerUserListOwning::AddUnique(QvMessengerUser* user)
{
    if (user == nullptr || IndexOf(user) >= 0)
        return;
    if (QvMessengerUser* held = mUsers.Acquire(user->GetName(), user->GetId(), OwnerId()))
        mList.push_back(held);
}

// The duplicate check needs only the id, so no user is acquired, and no reference taken, for
// somebody who is listed already.
void QvMessengerUserListOwning::AddById(const char* name, int64_t id)
{
    for (const QvMessengerUser* listed : mList)
        if (listed->GetId() == id)
            return;
    if (QvMessengerUser* user = mUsers.Acquire(name, id, OwnerId()))
        mList.push_back(user);
}

// Online users come first, and within the online and the offline group those with a waiting
// invitation or new chat lead. With A offline but needing attention, B online, and C online and
// needing attention, the order becomes C, B, A. Equal users keep their former order because the
// sort is stable.
void QvMessengerUserListOwning::Sort(const QvMessenger& messenger)
{
    std::stable_sort(mList.begin(), mList.end(), [&messenger](const QvMessengerUser* a, const QvMessengerUser* b) {
        const bool onlineA = messenger.IsOnline(a), onlineB = messenger.IsOnline(b);
        if (onlineA != onlineB)
            return onlineA;
        return messenger.NeedsAttention(a) && !messenger.NeedsAttention(b);
    });
}

// The old results are released before the new ones are read, so a reply without entries leaves an
// empty list. Each name passes through a buffer of 32 characters and a terminator, and each entry
// holds a reference under this list's owner id.
void QvMessengerUserListOwning::SetFromSearchReply(const Vorn::FieldPacket& reply)
{
    Clear();
    Vorn::OwnerSearchReader owners(reply);
    Vorn::OwnerEntry entry;
    // The reader stops at its count or at the first entry without a name.
    while (owners.Next(&entry)) {
        char name[kQvSearchNameCharacters + 1];
        QvCopy(name, sizeof(name), entry.name);
        if (QvMessengerUser* user = mUsers.Acquire(name, entry.id, OwnerId()))
            mList.push_back(user);
    }
}

void QvMessengerUserListOwning::AddAll(const QvMessengerUserList& other)
{
    const int count = other.GetCount();
    for (int i = 0; i < count; ++i)
        AddUnique(other.GetUser(i));
}

// The user passed in may be a different object with the same id, so the reference is released on
// the object the list holds. It is taken out of the list first; after the release this method
// touches it no more.
void QvMessengerUserListOwning::Remove(const QvMessengerUser* user)
{
    const int index = IndexOf(user);
    if (index < 0)
        return;
    QvMessengerUser* held = mList[size_t(index)];
    mList.erase(mList.begin() + index);
    mUsers.Release(held, OwnerId());
}

// The other list must not be this one: the walk goes by index, and removing from the list being
// walked would shift the entries under it.
void QvMessengerUserListOwning::RemoveAll(const QvMessengerUserList& other)
{
    const int count = other.GetCount();
    for (int i = 0; i < count; ++i)
        Remove(other.GetUser(i));
}

// The list has no storage of its own: entry i is the sender of the i-th message its view matches.
// Somebody who sent two matching messages is therefore listed twice, and a message without a
// sender gives a null entry.
QvMessengerUser* QvMessengerUserListMainlboxViewImpl::GetUser(int index) const
{
    QvMessengerMessage* record = mView != nullptr ? mView->Get(index) : nullptr;
    return record != nullptr ? record->Sender() : nullptr;
}

// Returns the first message position from that sender, which is also the position GetUser takes.
// Records without a sender are passed over but still count as positions.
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

// The result tells a missing key from an empty value: a missing key gives false, an entry without
// data gives true and an empty text. In both cases the buffer is terminated. A long value is cut
// to fit: "HELLO" read into 4 bytes gives "HEL".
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

// Requests still under way are bound to this mailbox, so they are cancelled before its records go;
// otherwise an answer could call into a destroyed object.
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

// Compares addresses only and does not read the record, so it can be asked about a pointer whose
// record may have been deleted meanwhile.
bool QvMessengerMailbox::Holds(const QvMessengerMessage* record) const
{
    return record != nullptr && std::find(mRecords.begin(), mRecords.end(), record) != mRecords.end();
}

void QvMessengerMailbox::Clear()
{
    // As the records are deleted the mailbox already counts as empty, so nothing can find a
    // half-deleted record through it.
    std::vector<QvMessengerMessage*> records;
    records.swap(mRecords);
    for (QvMessengerMessage* record : records)
        delete record;
}

// Asks the server for messages of this mailbox and returns at once; the records appear when
// OnFetch runs. With null ids the count sent is zero, whatever the caller passed. Without a
// service the request is dropped silently.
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

// A cancelled request ends here, before the mailbox is used: cancelling is what its destructor
// does. The rest is in HandleFetchReply, which takes the reply alone; the delete and purge
// handlers are split in the same way.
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
    // Set by the first successful reply, even one without messages. Until then AddMessage files
    // records without telling the listener, so what was already in the mailbox is not announced as
    // new. A failed fetch leaves the flag as it was.
    mInitialFetch = false;
}

// Builds a record from a server message, from a fetch or from a pushed event, and files it by
// time. The mailbox owns the record once it is in mRecords; a blocked sender's record is deleted
// before it gets there.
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
        // A sender without a readable name is still acquired, with an empty name, because the id
        // is what lists and filters compare.
        if (!sender.GetName(name, int(sizeof(name))))
            name[0] = '\0';
        record->mSender = mUsers.Acquire(name, sender.GetId(), kQvOwnerMessages);
    }
    Vorn::MessageUserRef recipient;
    // Only the first recipient is kept, so a view that filters by recipient sees no further ones.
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

    // Appending and sorting keeps the mailbox in order of sending even when messages arrive out of
    // order: one sent between two held messages goes between them. Views rely on this, as their
    // indices follow the mailbox order.
    mRecords.push_back(record);
    std::stable_sort(mRecords.begin(), mRecords.end(), QvEarlier);
    // This stays the last step: the listener may ask for the record's deletion, as the messenger
    // does for alerts, so the record must not be used after the call.
    if (!mInitialFetch && mListener != nullptr)
        mListener->OnMessageAdded(*this, *record);
}

// Removes at most one record and is silent about an unknown id, which lets the purge event try the
// same id on both mailboxes. It does not call the listener; the caller reports the change.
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

// Only sends the request. The record stays in the mailbox, and visible through its views, until
// HandleDeleteReply removes it. A record that this mailbox does not hold is ignored, so a stale
// pointer is not followed.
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

// Removes the record once the server has agreed. "No such message" counts as agreement, since the
// message is gone there anyway, for instance after a repeated delete. With any other error the
// record stays and the listener hears nothing.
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
    // Told even when no record was found, so a listener must not count these calls as deletions.
    if (mListener != nullptr)
        mListener->OnMessagesRemoved(*this);
}

// The first of two round trips: a successful purge is followed by an ordinary delete, and only the
// answer to that removes the local record. When the purge fails, the message stays as it was.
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
    // Types beyond kMaxTypes are dropped. A view given no types accepts messages of every type, so
    // null and a zero count mean "no filter" and not "nothing".
    if (types != nullptr)
        for (int i = 0; i < typeCount && mTypeCount < kMaxTypes; ++i)
            QvCopy(mTypes[mTypeCount++], sizeof(mTypes[0]), types[i]);
}

// All the filters must pass: sender, recipient, and one of the types, compared without regard to
// case. A record that lacks its sender or recipient fails a filter on that side but passes when
// the side is not filtered.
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

// Counted afresh from the mailbox on each call. The view stores no result, so it follows new and
// deleted messages by itself, but a count or index is good only until the mailbox changes.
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
        // The index goes down only on a match, because && stops at a record that fails the filter.
        // With chat, invitation, chat in the mailbox and a view of chats, Get(1) counts down at
        // the first, skips the second and returns the third.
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

// Copies the record pointers of both views once and sorts them by time, so sent and received
// messages interleave. Later messages do not join this snapshot, and the two views are not needed
// after the constructor. The records still belong to their mailboxes.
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
    const char* const friendInvite[] = {"invite/friend"};
    const char* const gameInvite[] = {"invite/game"};
    const char* const chat[] = {"message/chat"};
    constexpr int64_t any = QvMessengerMailboxView::kNoFilter;
    mFriendInvitesIn = std::make_unique<QvMessengerMailboxView>(*mInbox, friendInvite, 1, any, any);
    mFriendInvitesOut = std::make_unique<QvMessengerMailboxView>(*mOutbox, friendInvite, 1, any, any);
    mGameInvitesIn = std::make_unique<QvMessengerMailboxView>(*mInbox, gameInvite, 1, any, any);
    mChatsIn = std::make_unique<QvMessengerMailboxView>(*mInbox, chat, 1, any, any);
    auto search = std::make_unique<QvMessengerUserListSearchResultsImpl>(mUsers);
    // A plain pointer into mOwnedLists, kept so that the search reply can fill this list. It stays
    // good as long as that list is owned there.
    mSearchResults = search.get();
    mOwnedLists.push_back(std::move(search));
    mOwnedLists.push_back(std::make_unique<QvMessengerUserListMainlboxViewImpl>("PendingFriends", kQvOwnerPendingFriends,
                                                                                 mFriendInvitesIn.get()));
    mOwnedLists.push_back(std::make_unique<QvMessengerUserListMainlboxViewImpl>(
        "SentInviteFriends", kQvOwnerSentFriendInvitations, mFriendInvitesOut.get()));
    mOwnedLists.push_back(
        std::make_unique<QvMessengerUserListMainlboxViewImpl>("PendingGames", kQvOwnerPendingGames, mGameInvitesIn.get()));
    mOwnedLists.push_back(
        std::make_unique<QvMessengerUserListMainlboxViewImpl>("ReceivedChats", kQvOwnerReceivedChats, mChatsIn.get()));
    // mLists only refers to lists and is what FindList searches; mOwnedLists is what keeps them
    // alive. A list that is owned but not added cannot be found by name.
    for (const auto& list : mOwnedLists)
        AddList(list.get());
}

// The client's association and presence notifications, handed to the messenger.
class QvMessenger::ClientListener final : public Vorn::AssociationManagerListener, public Vorn::PresenceManagerListener {
public:
    explicit ClientListener(QvMessenger& messenger) : mMessenger(messenger) {}
    void OnListLoaded(Vorn::AssociationList* list, int32_t error) override
    {
        (void)error;
        if (list == nullptr)
            return;
        // The list passed on is the messenger's own list of that name, and null when it has none,
        // so the listener must accept null.
        if (mMessenger.mListener != nullptr)
            mMessenger.mListener->OnUserListLoaded(mMessenger.FindList(list->GetListType().GetName()));
    }
    void OnMembersAdded(Vorn::AssociationList* list, const Vorn::AssociationListUpdate* update, int32_t error) override
    {
        Update(list, update, error, true);
    }
    void OnMembersRemoved(Vorn::AssociationList* list, const Vorn::AssociationListUpdate* update, int32_t error) override
    {
        Update(list, update, error, false);
    }
    // A presence change asks for a general refresh, since the online state is read on demand by
    // IsOnline and nothing is stored per user here.
    void OnPresenceChanged(Vorn::User*, const Vorn::Presence*) override
    {
        if (mMessenger.mListener != nullptr)
            mMessenger.mListener->OnRefresh();
    }

private:
    // Turns a membership update into plain ids and names. Only members that are users are passed
    // on, and an update that carries an error changes nothing.
    void Update(Vorn::AssociationList* list, const Vorn::AssociationListUpdate* update, int32_t error, bool added)
    {
        if (list == nullptr || update == nullptr || error != 0)
            return;
        Vorn::UserManager* users = QvClientUsers();
        std::vector<int64_t> ids;
        std::vector<std::string> names;
        for (int i = 0; i < update->GetCount(); ++i) {
            const Vorn::Owner member = update->GetEntry(i)->GetMember();
            if (member.type != Vorn::Owner::kTypeUser)
                continue;
            Vorn::User* user = users != nullptr ? users->FindUserById(member.id) : nullptr;
            // An added member needs the client's user for its name and is left out without one. A
            // removed member goes on with an empty name, because the removal looks the user up by
            // id alone.
            if (added && user == nullptr)
                continue;
            ids.push_back(member.id);
            names.emplace_back(user != nullptr ? user->GetName() : "");
        }
        Members(list->GetListType().GetName(), ids, names, added);
    }
    void Members(const char* listName, const std::vector<int64_t>& ids, const std::vector<std::string>& names,
                 bool added)
    {
        // The texts point into the strings of names, so they are collected only when that vector
        // is complete, and they serve just for the call below.
        std::vector<const char*> texts;
        for (const std::string& n : names)
            texts.push_back(n.c_str());
        mMessenger.OnAssociationMembers(listName, ids.data(), texts.data(), int(ids.size()), added);
    }
    QvMessenger& mMessenger;
};

namespace {

// The service's events reach whichever messenger exists when they come.
void QvOnAsyncMessage(Vorn::FieldPacket* event, void*, int)
{
    if (QvMessenger* messenger = GetQvMessenger(); messenger != nullptr && event != nullptr)
        messenger->HandleAsyncMessage(*event);
}

void QvOnAsyncPurged(Vorn::FieldPacket* event, void*, int)
{
    if (QvMessenger* messenger = GetQvMessenger(); messenger != nullptr && event != nullptr)
        messenger->HandleAsyncPurged(*event);
}

} // namespace

void QvMessenger::HandleAsyncMessage(const Vorn::FieldPacket& event) { mInbox->AddMessage(Vorn::Message(event, "")); }

// The event does not go by mailbox here, so each id is tried in both; entries with id 0 are
// skipped. The local records go at once, without a delete request, and the listener gets one
// refresh for the whole event.
void QvMessenger::HandleAsyncPurged(const Vorn::FieldPacket& event)
{
    const Vorn::PurgedMessages purged(event);
    for (int i = 0; i < purged.Count(); ++i) {
        const int32_t id = purged.IdAt(i);
        if (id == 0)
            continue;
        mInbox->RemoveById(id);
        mOutbox->RemoveById(id);
    }
    if (mListener != nullptr)
        mListener->OnRefresh();
}

// Connects the messenger to the client's events; a second call does nothing. Services that are
// absent at that moment are skipped and not tried again later, so the client should have its
// managers by then.
void QvMessenger::Attach()
{
    if (mClientListener != nullptr)
        return;
    mClientListener = std::make_unique<ClientListener>(*this);
    if (Vorn::TransactorImpl* transactor = QvMessageTransactor()) {
        using Service = Vorn::ExtensibleMessageService;
        transactor->RegisterHandler(&Service::kTxns[Service::kAsyncMessageEvent], &QvOnAsyncMessage, nullptr);
        transactor->RegisterHandler(&Service::kTxns[Service::kAsyncPurgedEvent], &QvOnAsyncPurged, nullptr);
    }
    if (Vorn::AssociationManager* associations = QvAssociations()) {
        for (int i = 0; i < Vorn::AssociationManager::kReservedCount; ++i) {
            const char* name = associations->ReservedType(i).GetName();
            // A list name that is already known keeps its list: adding a second one would leave it
            // hidden, because FindList returns the first match.
            if (FindList(name) != nullptr)
                continue;
            mOwnedLists.push_back(std::make_unique<QvMessengerUserListAssociationImpl>(name, i, mUsers));
            AddList(mOwnedLists.back().get());
        }
        associations->AddListener(mClientListener.get());
    }
    if (Vorn::PresenceManager* presence = QvPresence())
        presence->AddListener(mClientListener.get(), nullptr);
}

void QvMessenger::OnAssociationMembers(const char* listName, const int64_t* ids, const char* const* names, int count,
                                       bool added)
{
    // The name decides under which owner the references are taken or released, so a change to a
    // list the messenger does not know is dropped before any user is touched.
    const QvMessengerUserList* list = FindList(listName);
    if (list == nullptr)
        return;
    for (int i = 0; i < count && ids != nullptr; ++i) {
        if (added)
            mUsers.Acquire(names != nullptr && names[i] != nullptr ? names[i] : "", ids[i], list->OwnerId());
        else if (QvMessengerUser* user = mUsers.FindById(ids[i]))
            mUsers.Release(user, list->OwnerId());
    }
    if (mListener != nullptr)
        mListener->OnUserListChanged(list);
}

// ---- association lists ----

Vorn::AssociationList* QvMessengerUserListAssociationImpl::ClientList() const
{
    Vorn::AssociationManager* associations = QvAssociations();
    Vorn::UserManager* client = mUsers.Client();
    if (associations == nullptr || client == nullptr || mReserved < 0 ||
        mReserved >= Vorn::AssociationManager::kReservedCount)
        return nullptr;
    const Vorn::AssociationListTypeImpl& type = associations->ReservedType(mReserved);
    return associations->FindLoaded(type.GetName(), type.GetPartition(),
                                    Vorn::Owner(client->GetLocalUserId(), Vorn::Owner::kTypeUser));
}

int QvMessengerUserListAssociationImpl::GetCount() const
{
    Vorn::AssociationList* list = ClientList();
    return list != nullptr ? list->GetMemberCount() : 0;
}

QvMessengerUser* QvMessengerUserListAssociationImpl::GetUser(int index) const
{
    Vorn::AssociationList* list = ClientList();
    const Vorn::AssociationMember* member = list != nullptr ? list->GetMember(index) : nullptr;
    Vorn::User* sdk = member != nullptr ? member->GetUser() : nullptr;
    if (sdk == nullptr)
        return nullptr;
    // The id is tried first and the name only when the id is unknown. The result matters in two
    // ways: it tells whether this list holds the user already, and it is the fallback when
    // acquiring fails.
    QvMessengerUser* user = mUsers.FindById(sdk->GetUserId());
    if (user == nullptr)
        user = mUsers.FindByName(sdk->GetName());
    if (user != nullptr && std::find(mHeld.begin(), mHeld.end(), user) != mHeld.end())
        return user;
    // Held under the list's owner: the client keeps its user for this list's reference.
    QvMessengerUser* held = mUsers.Acquire(sdk->GetName(), sdk->GetUserId(), OwnerId());
    if (held == nullptr)
        return user;
    // Remembered so that repeated calls for the same member take one reference from here and not
    // one per call. The destructor gives back exactly these.
    mHeld.push_back(held);
    return held;
}

QvMessengerUserListAssociationImpl::~QvMessengerUserListAssociationImpl()
{
    for (QvMessengerUser* user : mHeld)
        mUsers.Release(user, OwnerId());
}

// Compares member keys instead of users, so a member is found even while GetUser would give null
// for it.
int QvMessengerUserListAssociationImpl::IndexOf(const QvMessengerUser* user) const
{
    Vorn::AssociationList* list = ClientList();
    if (list == nullptr || user == nullptr)
        return -1;
    const int count = list->GetMemberCount();
    for (int i = 0; i < count; ++i) {
        const Vorn::AssociationMember* member = list->GetMember(i);
        if (member != nullptr && member->key.id == user->GetId())
            return i;
    }
    return -1;
}

// Cancels what is bound to the messenger first, then stops the client's notifications, then frees
// the parts. All of it happens in the body because members, the user manager among them, are
// destroyed only after the body ends.
QvMessenger::~QvMessenger()
{
    if (Vorn::TransactorImpl* transactor = QvMessageTransactor())
        transactor->CancelForObject(this);
    // The user search runs over the account service's transactor and not the message service's, so
    // it needs a cancellation of its own.
    if (Vorn::AccountService* account = Vorn::GetServiceHub() != nullptr ? Vorn::GetServiceHub()->GetAccountService() : nullptr)
        if (Vorn::TransactorImpl* transactor = account->GetTransactor())
            transactor->CancelForObject(this);
    if (mClientListener != nullptr) {
        if (Vorn::AssociationManager* associations = QvAssociations())
            associations->RemoveListener(mClientListener.get());
        if (Vorn::PresenceManager* presence = QvPresence())
            presence->RemoveListener(mClientListener.get(), nullptr);
    }
    // The lists hold users and the views read the mailboxes: both go first.
    mLists.clear();
    mOwnedLists.clear();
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

// Names are compared without regard to case and the first match in the order of adding wins. The
// result belongs to the messenger or to whoever added the list.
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

// Shows the chat with one user: inbox messages they sent, joined with outbox messages sent to
// them. The views of an earlier conversation are freed first. The caller gets the merged view and
// must hand it back to CloseConversation, which deletes it.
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

// Sends one message and calls the functor with the reply when it comes. Nothing is reported when
// the send cannot start, so a caller that waits for the functor must not count on it. The
// attachments remain the caller's to delete.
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
    // The entry is stored before the request goes out, so even an answer that comes at once finds
    // it. The serial travels as the callback's pointer argument and is converted back in OnSend;
    // it is a number and must not be dereferenced.
    const uint32_t serial = ++mSendSerial;
    mPendingSends[serial] = PendingSend{functor, argument};
    // The answer finds the messenger that exists when it comes (never a destroyed one).
    transactor->Nonblock(packet, &QvMessenger::OnSend, reinterpret_cast<void*>(uintptr_t(serial)),
                         QvMessengerMailbox::kTimeoutMs);
}

void QvMessenger::OnSend(Vorn::FieldPacket* reply, void* data, int)
{
    QvMessenger* messenger = GetQvMessenger();
    if (messenger == nullptr || QvReplyError(reply) == Vorn::TransactorImpl::kErrorCancelled)
        return;
    messenger->HandleSendReply(reply, uint32_t(reinterpret_cast<uintptr_t>(data)));
}

void QvMessenger::HandleSendReply(Vorn::FieldPacket* reply, uint32_t serial)
{
    auto it = mPendingSends.find(serial);
    if (it == mPendingSends.end())
        return;
    // Copied and erased before the functor runs: it may send another message, which adds to the
    // same map. A serial that is not in the map has no functor to call and is ignored.
    const PendingSend pending = it->second;
    mPendingSends.erase(it);
    if (pending.functor.IsValid())
        pending.functor.Invoke(reply, pending.argument, 0);
    // The sent message is not built locally but fetched back from the server by its new id, so the
    // outbox holds it only after a second round trip. Until then HasFriendInvitationTo does not
    // see a new invitation.
    if (reply != nullptr && reply->Error() == 0) {
        const Vorn::SendMessageReply sent(*reply);
        mOutbox->Fetch(&sent.messageId, 1);
    }
}

// The body is stored with its terminator, so "hi" takes 3 bytes, and a null text goes out as an
// empty chat. The attachments are deleted here because SendMessage does not take them over.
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

// True means only that the request went out; whether the service took the report is known later
// and is merely logged. Ids of zero and below are refused.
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

// An alert is a text key with arguments, so the receiver formats it in its own language. ALERT_ID
// holds the key, ALERT_STRING0 the sender's name and the following strings the values as decimal
// text. FormatAlert reads this layout, so both must change together.
void QvMessenger::SendAlert(const QvMessengerUser* recipient, int32_t alertId, const int32_t* values, int count)
{
    if (count < 0 || (count > 0 && values == nullptr))
        count = 0;
    // Two more than the values: the alert id and the sender's name. With 2 values there are 4
    // attachments: ALERT_ID and ALERT_STRING0 to ALERT_STRING2.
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
    // The same attachments go out under two types. On arrival only "message/alert" is formatted
    // and then deleted; the other type merely reaches the messenger listener as a message.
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
    // The result can be ignored: for a missing key the buffer is left as an empty text, and
    // strtoul makes key 0 of that.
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
        // Reached only when one string more than the array holds is really present. Exactly
        // kMaxAlertStrings strings still pass, because the lookup of the next one fails and ends
        // the loop with n at the limit.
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
    // The arguments keep their positions: the name is argument 0 and ALERT_STRING1 becomes
    // argument 1. A key without a text gives an empty string, so no null reaches the formatter.
    args[0] = strings[0];
    for (int k = 1; k < n; ++k) {
        const char* text = frontEnd.GetString(uint32_t(std::strtoul(strings[k], nullptr, 10)));
        args[k] = text != nullptr ? text : "";
    }
    OnlineFrontEndHooks::Get().FormatLocalizedTexts(out, size, formatKey, args, n);
}

// Formats the alert, shows it and asks for its deletion, even when no system listener is there to
// see it. The delete comes last because an immediate answer would free the record and with it the
// text's source and sender.
void QvMessenger::HandleAlert(QvMessengerMessage& record)
{
    char text[kAlertTextSize];
    FormatAlert(record, text, sizeof(text));
    if (mSystemListener != nullptr)
        mSystemListener->OnAlert(record.Sender(), text);
    if (QvMessengerMailbox* mailbox = record.Mailbox())
        mailbox->DeleteMessage(&record);
}

// Called by a mailbox for a message added after its first fetch. Only inbox messages are sorted by
// type for the system listener; an outbox message goes straight to the messenger listener, as does
// a type not named here.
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
            // The mark sits on the shared user object, so NeedsAttention, and through it the sort
            // order of lists, sees the new chat too.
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

void QvMessenger::OnMessagesRemoved(QvMessengerMailbox& mailbox)
{
    (void)mailbox;
    if (mListener != nullptr)
        mListener->OnMessagesRemoved();
}

// ---- users ----

bool QvMessenger::IsOnline(const QvMessengerUser* user) const
{
    if (user == nullptr)
        return false;
    // An installed presence query replaces the client's presence data entirely; the client is
    // asked only when there is none.
    return mPresenceQuery != nullptr ? mPresenceQuery(*user) : QvClientPresence(*user);
}

bool QvMessenger::IsLocalUser(const QvMessengerUser* user) const
{
    Vorn::UserManager* client = mUsers.Client();
    // A local id of 0 means nobody is logged in. Without that test a user whose id is 0 would pass
    // for the local one.
    return user != nullptr && client != nullptr && client->GetLocalUserId() != 0 &&
           user->GetId() == client->GetLocalUserId();
}

bool QvMessenger::IsFriend(const QvMessengerUser* user) const
{
    const QvMessengerUserList* list = FindList("TessarFriends");
    return user != nullptr && list != nullptr && list->IndexOf(user) >= 0;
}

bool QvMessenger::IsBlocked(const QvMessengerUser* user) const
{
    const QvMessengerUserList* list = FindList("TessarBlock");
    return user != nullptr && list != nullptr && list->IndexOf(user) >= 0;
}

namespace {

// The view's constructor wants a mailbox it may change, hence the cast; this temporary view only
// counts and leaves the mailbox as it is.
int QvCountFrom(const QvMessengerMailbox& box, const char* type, int64_t sender, int64_t recipient)
{
    const char* const types[] = {type};
    return QvMessengerMailboxView(const_cast<QvMessengerMailbox&>(box), types, 1, sender, recipient).Count();
}

} // namespace

// False once the user is a friend, even though the accepted invitation stays in the inbox until
// the server answers its delete.
bool QvMessenger::HasFriendInvitationFrom(const QvMessengerUser* user) const
{
    return user != nullptr && !IsFriend(user) &&
           QvCountFrom(*mInbox, "invite/friend", user->GetId(), QvMessengerMailboxView::kNoFilter) > 0;
}

bool QvMessenger::HasFriendInvitationTo(const QvMessengerUser* user) const
{
    return user != nullptr && !IsFriend(user) &&
           QvCountFrom(*mOutbox, "invite/friend", QvMessengerMailboxView::kNoFilter, user->GetId()) > 0;
}

bool QvMessenger::NeedsAttention(const QvMessengerUser* user) const
{
    return user != nullptr && (HasFriendInvitationFrom(user) || HasGameInvitation(user) ||
                               HasFriendInvitationTo(user) || user->HasNewChat());
}

// Shared path for changes to the friend, block, mute and recent-player lists. The attempt is
// logged first, for example as "block 42", so it is recorded even when no list is loaded and no
// request follows.
void QvMessenger::Associate(const QvMessengerUser* user, int reservedList, bool add, const char* what)
{
    if (user == nullptr)
        return;
    char entry[64];
    std::snprintf(entry, sizeof(entry), "%s %lld", what, static_cast<long long>(user->GetId()));
    mAssociationLog.emplace_back(entry);
    if (mAssociationLog.size() > kQvAssociationLogEntries)
        mAssociationLog.erase(mAssociationLog.begin());
    Vorn::AssociationManager* associations = QvAssociations();
    Vorn::UserManager* client = QvClientUsers();
    if (associations == nullptr || client == nullptr)
        return;
    const Vorn::AssociationListTypeImpl& type = associations->ReservedType(reservedList);
    Vorn::AssociationList* list = associations->FindLoaded(
        type.GetName(), type.GetPartition(), Vorn::Owner(client->GetLocalUserId(), Vorn::Owner::kTypeUser));
    if (list == nullptr)
        return;
    // A removal is requested only for somebody the list contains, while an addition is requested
    // without a check. The callback is empty: the messenger hears of membership changes through
    // its ClientListener instead.
    const Vorn::Owner key(user->GetId(), Vorn::Owner::kTypeUser);
    if (add)
        list->AddMembers(&key, 1, Vorn::AssociationCallback());
    else if (list->Contains(key))
        list->RemoveMembers(&key, 1, Vorn::AssociationCallback());
}

void QvMessenger::Block(const QvMessengerUser* user) { Associate(user, Vorn::AssociationManager::kBlock, true, "block"); }
void QvMessenger::Unblock(const QvMessengerUser* user)
{
    Associate(user, Vorn::AssociationManager::kBlock, false, "unblock");
}
void QvMessenger::RemoveFriend(const QvMessengerUser* user)
{
    Associate(user, Vorn::AssociationManager::kFriends, false, "remove friend");
}
void QvMessenger::Unmute(const QvMessengerUser* user) { Associate(user, Vorn::AssociationManager::kMute, false, "unmute"); }
void QvMessenger::RemoveFromRecentPlayers(const QvMessengerUser* user)
{
    Associate(user, Vorn::AssociationManager::kRecentPlayers, false, "remove recent");
}
// Besides joining the friends, the user leaves the mute and recent-player lists. These are three
// separate requests, so one may fail while the others succeed.
void QvMessenger::AddFriend(const QvMessengerUser* user)
{
    Associate(user, Vorn::AssociationManager::kFriends, true, "add friend");
    Unmute(user);
    RemoveFromRecentPlayers(user);
}

// Does nothing without an invitation from this user in the inbox, so it cannot be used to add an
// arbitrary friend.
void QvMessenger::AcceptFriendInvitation(const QvMessengerUser* user)
{
    if (user == nullptr)
        return;
    const char* const types[] = {"invite/friend"};
    QvMessengerMailboxView view(*mInbox, types, 1, user->GetId(), QvMessengerMailboxView::kNoFilter);
    if (view.Count() == 0)
        return;
    QvMessengerMessage* first = view.Get(0);
    // The sender cannot be null here, since the view matched on the sender's id. The friend is
    // added before the delete is requested, while the record that refers to the sender is still
    // held.
    AddFriend(first->Sender());
    mInbox->DeleteMessage(first);
    view.DeleteAll();
}

void QvMessenger::DeclineFriendInvitations(const QvMessengerUser* user)
{
    if (user == nullptr)
        return;
    const char* const types[] = {"invite/friend"};
    QvMessengerMailboxView view(*mInbox, types, 1, user->GetId(), QvMessengerMailboxView::kNoFilter);
    if (view.Count() == 0)
        return;
    mInbox->DeleteMessage(view.Get(0));
    view.DeleteAll();
}

// Withdraws the oldest invitation to this user that the outbox holds. It goes through a purge
// rather than a plain delete, so the outbox record stays until both requests have been answered.
void QvMessenger::CancelFriendInvitation(const QvMessengerUser* user)
{
    if (user == nullptr)
        return;
    const char* const types[] = {"invite/friend"};
    QvMessengerMailboxView view(*mOutbox, types, 1, QvMessengerMailboxView::kNoFilter, user->GetId());
    if (view.Count() > 0)
        mOutbox->PurgeMessage(view.Get(0));
}

// The result is true in every case, also for a null user or when an invitation is already in the
// outbox, so it does not tell whether a message went out.
bool QvMessenger::SendFriendInvitation(const QvMessengerUser* user)
{
    if (user != nullptr && !HasFriendInvitationTo(user))
        SendMessage(user, "invite/friend", Vorn::TxnFunctor(), nullptr, nullptr, 4, 0, 1);
    return true;
}

// ---- search ----

void QvMessenger::SearchUsers(const char* screenName)
{
    // The name and the count are recorded before the service is looked up, so they change even
    // when no search can be sent. The request uses the stored copy, cut to that buffer; null
    // searches for an empty name.
    QvCopy(mLastSearch, sizeof(mLastSearch), screenName != nullptr ? screenName : "");
    ++mSearchCount;
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    Vorn::AccountService* account = hub != nullptr ? hub->GetAccountService() : nullptr;
    Vorn::TransactorImpl* transactor = account != nullptr ? account->GetTransactor() : nullptr;
    if (transactor == nullptr)
        return;
    Vorn::FieldPacket packet;
    account->NuSearchOwners(packet, mLastSearch, 1, true, 0);
    // Bound to the messenger: its destruction cancels the search.
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<QvMessenger, &QvMessenger::OnSearch>(this), this,
                         QvMessengerMailbox::kTimeoutMs);
}

void QvMessenger::OnSearch(Vorn::FieldPacket* reply, void*, int)
{
    if (QvReplyError(reply) == Vorn::TransactorImpl::kErrorCancelled)
        return;
    HandleSearchReply(reply);
}

// Results are replaced as a whole, and the listener is told after a failure too, so that a front
// end waiting for the search can stop waiting.
void QvMessenger::HandleSearchReply(const Vorn::FieldPacket* reply)
{
    // A failed search finds nobody.
    if (reply != nullptr && reply->Error() == 0)
        mSearchResults->SetFromSearchReply(*reply);
    else
        mSearchResults->Clear();
    if (mListener != nullptr)
        mListener->OnSearchResults();
}

void QvMessenger::ReportGameInvitationError(int32_t code)
{
    if (mListener != nullptr)
        mListener->OnGameInvitationError(code);
}

bool QvMessenger::HasGameInvitation(const QvMessengerUser* user) const
{
    if (user == nullptr)
        return false;
    const char* const types[] = {"invite/game"};
    return QvMessengerMailboxView(*mInbox, types, 1, user->GetId(), QvMessengerMailboxView::kNoFilter).Count() > 0;
}

// Accepting does no more here than clear the user's game invitations from the inbox; joining the
// game is up to the caller.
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

namespace {
// Kept apart from the messenger, so a front end can register before one exists and stays
// registered when one is destroyed and made again.
QvMessengerSystemListener* gFrontEndSystemListener = nullptr;
}

void QvMessenger::SetFrontEndSystemListener(QvMessengerSystemListener* listener)
{
    gFrontEndSystemListener = listener;
    if (gQvMessenger != nullptr)
        gQvMessenger->SetSystemListener(listener);
}

void QvMessenger::ClearFrontEndSystemListener(QvMessengerSystemListener* listener)
{
    // Only the listener that is still registered can clear itself. When a new one has been set
    // before the old one clears, the new one stays in place.
    if (listener == nullptr || gFrontEndSystemListener != listener)
        return;
    gFrontEndSystemListener = nullptr;
    if (gQvMessenger != nullptr && gQvMessenger->SystemListener() == listener)
        gQvMessenger->SetSystemListener(nullptr);
}

QvMessengerSystemListener* QvMessenger::FrontEndSystemListener() { return gFrontEndSystemListener; }

// Returns the existing messenger on a second call, and the argument is then ignored. To work over
// another user manager, the old messenger has to be destroyed first.
QvMessenger* CreateQvMessenger(Vorn::UserManager* clientUsers)
{
    if (gQvMessenger == nullptr) {
        gQvMessenger = new QvMessenger(clientUsers);
        gQvMessenger->SetSystemListener(gFrontEndSystemListener);
        // Attach comes after the global is set, because the event handlers it registers find the
        // messenger through GetQvMessenger.
        gQvMessenger->Attach();
    }
    return gQvMessenger;
}

// Calling this without a messenger is harmless, as deleting null does nothing. The global keeps
// its value until the destructor has finished.
void DestroyQvMessenger()
{
    delete gQvMessenger;
    gQvMessenger = nullptr;
}

QvMessenger* GetQvMessenger() { return gQvMessenger; }

// Sends the alert with the local name as its only string to each friend the client can resolve.
// Offline friends are not left out. When the friends list is unknown or not loaded the count is 0
// and nothing is sent.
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
