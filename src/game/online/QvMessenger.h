#pragma once
// The messenger's data side: user lists for the messenger screens, the server's two mailboxes
// ("inbox" and "outbox") with their message records, filtered views over a mailbox, the merged
// chat log of a conversation, and the sending of chats and alerts. Everything travels through the
// account connection's message service; replies arrive on the transactor's completions (the
// Handle*Reply operations are what those completions run).
#include "game/online/QvMessengerUser.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/base/TxnFunctor.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {
class AssociationList;
class AssociationListUpdate;
class Attachments;
class FieldPacket;
class Message;
class UserManager;
} // namespace Vorn

class QvMessenger;
class QvMessengerMailbox;

// ---- user lists ----

class QvMessengerUserList {
public:
    QvMessengerUserList(const char* name, uint32_t ownerId, int32_t kind);
    virtual int GetCount() const = 0;
    // Null for an index outside the list.
    virtual QvMessengerUser* GetUser(int index) const = 0;
    // Users are compared by id; -1 when absent.
    virtual int IndexOf(const QvMessengerUser* user) const = 0;
    virtual ~QvMessengerUserList() = default;
    QvMessengerUserList(const QvMessengerUserList&) = delete;
    QvMessengerUserList& operator=(const QvMessengerUserList&) = delete;

    const char* Name() const { return mName; }
    uint32_t OwnerId() const { return mOwnerId; }
    int32_t Kind() const { return mKind; }

private:
    char mName[64] = {};
    uint32_t mOwnerId;
    int32_t mKind;
};

// A list holding its users: one reference each, taken for the list's owner id.
class QvMessengerUserListOwning : public QvMessengerUserList {
public:
    QvMessengerUserListOwning(const char* name, uint32_t ownerId, int32_t kind, QvMessengerUserManager& users)
        : QvMessengerUserList(name, ownerId, kind), mUsers(users)
    {
    }
    ~QvMessengerUserListOwning() override { Clear(); }

    int GetCount() const override { return int(mList.size()); }
    QvMessengerUser* GetUser(int index) const override;
    int IndexOf(const QvMessengerUser* user) const override;

    void Clear();
    // Nothing for null or a user already listed (same id).
    void AddUnique(QvMessengerUser* user);
    // The user of that name and id, acquired for the list (nothing when listed or refused).
    void AddById(const char* name, int64_t id);
    void AddAll(const QvMessengerUserList& other);
    void Remove(const QvMessengerUser* user);
    void RemoveAll(const QvMessengerUserList& other);
    // The list order of the messenger screens (stable): online users first, and within each
    // group the users who need attention (an invitation either way, or a new chat) first.
    void Sort(const QvMessenger& messenger);
    // Refilled from the owners of a user search's reply (names cut at 32 characters).
    void SetFromSearchReply(const Vorn::FieldPacket& reply);

private:
    QvMessengerUserManager& mUsers;
    std::vector<QvMessengerUser*> mList;
};

class QvMessengerUserListSearchResultsImpl final : public QvMessengerUserListOwning {
public:
    explicit QvMessengerUserListSearchResultsImpl(QvMessengerUserManager& users)
        : QvMessengerUserListOwning("SearchResults", kQvOwnerSearchResults, 2, users)
    {
    }
};

// One of the server-side association lists ("TessarFriends", "TessarBlock", ...) as the client
// holds it: the members of the client's loaded list of that type (none while it is not loaded).
// Members the messenger does not know yet are made without a reference.
class QvMessengerUserListAssociationImpl final : public QvMessengerUserList {
public:
    QvMessengerUserListAssociationImpl(const char* name, int reservedIndex, QvMessengerUserManager& users)
        : QvMessengerUserList(name, kQvOwnerAssociationLists, 1), mReserved(reservedIndex), mUsers(users)
    {
    }
    ~QvMessengerUserListAssociationImpl() override;
    int GetCount() const override;
    // The member's user, held by this list (one reference for the list's owner) so that the
    // client's user outlives the association list's own copy of it (a logout frees that one).
    QvMessengerUser* GetUser(int index) const override;
    int IndexOf(const QvMessengerUser* user) const override;

private:
    Vorn::AssociationList* ClientList() const;
    int mReserved;
    QvMessengerUserManager& mUsers;
    mutable std::vector<QvMessengerUser*> mHeld;
};

class QvMessengerUserListMerged final : public QvMessengerUserListOwning {
public:
    explicit QvMessengerUserListMerged(QvMessengerUserManager& users)
        : QvMessengerUserListOwning("MERGED_USER_LIST", kQvOwnerMergedList, 0, users)
    {
    }
};

// ---- message records and mailboxes ----

class QvMessengerMessage {
public:
    QvMessengerMessage(const QvMessengerMessage&) = delete;
    QvMessengerMessage& operator=(const QvMessengerMessage&) = delete;

    QvMessengerMailbox* Mailbox() const { return mMailbox; }
    int32_t Id() const { return mId; }
    const char* Type() const { return mType; }
    const Vorn::VornDateTime& TimeSent() const { return mTimeSent; }
    const Vorn::VornDateTime& ExpiryTime() const { return mExpiry; }
    const Vorn::Attachments* Attachments() const { return mAttachments; }
    QvMessengerUser* Sender() const { return mSender; }
    QvMessengerUser* Recipient() const { return mRecipient; }
    // The attachment `key` as a text of at most size - 1 characters (terminated); false when absent.
    bool AttachmentText(const char* key, char* out, size_t size) const;

private:
    friend class QvMessengerMailbox;
    QvMessengerMessage() = default;
    ~QvMessengerMessage();

    QvMessengerMailbox* mMailbox = nullptr;
    int32_t mId = 0;
    char mType[64] = {};
    Vorn::VornDateTime mTimeSent;
    Vorn::VornDateTime mExpiry;
    Vorn::Attachments* mAttachments = nullptr;
    QvMessengerUser* mSender = nullptr;
    QvMessengerUser* mRecipient = nullptr;
    QvMessengerUserManager* mUsers = nullptr;
};

class QvMessengerMailboxListener {
public:
    virtual ~QvMessengerMailboxListener() = default;
    virtual void OnMessageAdded(QvMessengerMailbox& mailbox, QvMessengerMessage& record) = 0;
    virtual void OnMessagesRemoved(QvMessengerMailbox& mailbox) = 0;
    // The messenger's list of that name (ignoring case), null when it has none.
    virtual const QvMessengerUserList* FindList(const char* name) const = 0;
};

class QvMessengerMailbox {
public:
    static constexpr uint32_t kTimeoutMs = 10000;
    // A deleted message the server no longer holds: the local record goes all the same.
    static constexpr int32_t kErrorNoSuchMessage = 22008;

    QvMessengerMailbox(const char* name, QvMessengerUserManager& users, QvMessengerMailboxListener* listener);
    ~QvMessengerMailbox();
    QvMessengerMailbox(const QvMessengerMailbox&) = delete;
    QvMessengerMailbox& operator=(const QvMessengerMailbox&) = delete;

    const char* Name() const { return mName; }
    bool InitialFetch() const { return mInitialFetch; }
    int Count() const { return int(mRecords.size()); }
    QvMessengerMessage* At(int index) const;
    bool Holds(const QvMessengerMessage* record) const;

    void Clear();
    // Asks for the given messages (none: all of them).
    void Fetch(const int32_t* ids, int count);
    void AddMessage(const Vorn::Message& message);
    void RemoveById(int32_t id);
    void DeleteMessage(QvMessengerMessage* record);
    void PurgeMessage(QvMessengerMessage* record);

    // What the requests' completions do (error 0 for success).
    void HandleFetchReply(const Vorn::FieldPacket* reply);
    void HandleDeleteReply(const QvMessengerMessage* record, int32_t error);
    void HandlePurgeReply(QvMessengerMessage* record, int32_t error);

private:
    void OnFetch(Vorn::FieldPacket* reply, void* data, int length);
    void OnDelete(Vorn::FieldPacket* reply, void* data, int length);
    void OnPurge(Vorn::FieldPacket* reply, void* data, int length);

    char mName[32] = {};
    bool mInitialFetch = true;
    QvMessengerUserManager& mUsers;
    QvMessengerMailboxListener* mListener;
    std::vector<QvMessengerMessage*> mRecords;
};

// ---- views ----

class QvMessengerMailboxView {
public:
    static constexpr int kMaxTypes = 8;
    static constexpr int64_t kNoFilter = -1;

    QvMessengerMailboxView(QvMessengerMailbox& mailbox, const char* const* types, int typeCount, int64_t senderId,
                           int64_t recipientId);
    virtual ~QvMessengerMailboxView() = default;

    bool Matches(const QvMessengerMessage& record) const;
    int Count() const;
    QvMessengerMessage* Get(int index) const;
    void DeleteAll();

private:
    QvMessengerMailbox& mMailbox;
    char mTypes[kMaxTypes][64] = {};
    int mTypeCount = 0;
    int64_t mSender;
    int64_t mRecipient;
};

class QvMessengerMailboxViewMerged {
public:
    QvMessengerMailboxViewMerged(const QvMessengerMailboxView& a, const QvMessengerMailboxView& b);
    virtual ~QvMessengerMailboxViewMerged() = default;
    int Count() const { return int(mSnapshot.size()); }
    QvMessengerMessage* Get(int index) const;

private:
    std::vector<QvMessengerMessage*> mSnapshot;
};

// The senders of the messages a view matches (a user with two messages is listed twice).
class QvMessengerUserListMainlboxViewImpl final : public QvMessengerUserList {
public:
    QvMessengerUserListMainlboxViewImpl(const char* name, uint32_t ownerId, QvMessengerMailboxView* view)
        : QvMessengerUserList(name, ownerId, int32_t(ownerId - kQvOwnerMergedList)), mView(view)
    {
    }
    int GetCount() const override { return mView != nullptr ? mView->Count() : 0; }
    QvMessengerUser* GetUser(int index) const override;
    int IndexOf(const QvMessengerUser* user) const override;

private:
    QvMessengerMailboxView* mView;
};

// ---- the messenger ----

// What the messenger screen hears (one view listener at a time).
class QvMessengerListener {
public:
    virtual ~QvMessengerListener() = default;
    virtual void OnUserListChanged(const QvMessengerUserList* list) { (void)list; }
    virtual void OnUserListLoaded(const QvMessengerUserList* list) { (void)list; }
    virtual void OnMessage(QvMessengerMessage& record) { (void)record; }
    virtual void OnMessagesRemoved() {}
    virtual void OnRefresh() {}
    virtual void OnSearchResults() {}
    // A game invitation could not be carried out (the error code of the invitation).
    virtual void OnGameInvitationError(int32_t code) { (void)code; }
};

// What the front end's online manager hears of the messenger (it shows each as a banner).
class QvMessengerSystemListener {
public:
    virtual ~QvMessengerSystemListener() = default;
    // The messenger could not do what was asked (its error type).
    virtual void OnMessengerError(int32_t type) { (void)type; }
    virtual void OnFriendInvitation(QvMessengerUser* from) { (void)from; }
    virtual void OnGameInvitation(QvMessengerUser* from) { (void)from; }
    virtual void OnTextMessage(QvMessengerUser* from) { (void)from; }
    virtual void OnChat(QvMessengerUser* from) { (void)from; }
    virtual void OnAlert(QvMessengerUser* from, const char* text) { (void)from, (void)text; }
};

class QvMessenger final : public QvMessengerMailboxListener {
public:
    static constexpr int kMaxAlertStrings = 8;
    static constexpr int kAlertTextSize = 512;
    static constexpr int kAlertValueSize = 32;
    static constexpr const char* kTooManyAlertStrings = "Too many Alert Strings in alert message";

    // Over the client's user manager (the service hub's when null).
    explicit QvMessenger(Vorn::UserManager* clientUsers = nullptr);
    ~QvMessenger() override;

    QvMessengerUserManager& Users() { return mUsers; }
    QvMessengerMailbox& Inbox() { return *mInbox; }
    QvMessengerMailbox& Outbox() { return *mOutbox; }
    void SetListener(QvMessengerListener* listener) { mListener = listener; }
    void SetViewListener(QvMessengerListener* listener) { mListener = listener; }
    QvMessengerListener* ViewListener() const { return mListener; }
    void SetSystemListener(QvMessengerSystemListener* listener) { mSystemListener = listener; }
    QvMessengerSystemListener* SystemListener() const { return mSystemListener; }
    // The front end's listener of the messenger system: every messenger made takes it as its
    // system listener, and the live one takes it at once. Clearing it (null, or another
    // listener's clear) leaves a messenger's other listener alone.
    static void SetFrontEndSystemListener(QvMessengerSystemListener* listener);
    static void ClearFrontEndSystemListener(QvMessengerSystemListener* listener);
    static QvMessengerSystemListener* FrontEndSystemListener();
    // A list the messenger offers by name (not owned; it must outlive the messenger or be removed).
    void AddList(const QvMessengerUserList* list);
    void RemoveList(const QvMessengerUserList* list);
    const QvMessengerUserList* FindList(const char* name) const override;

    // Listens to the client's association and presence managers (the service hub's) and makes a
    // user list for each of the association manager's reserved lists; once (the program's
    // messenger).
    void Attach();

    // ---- users ----
    // Presence: by default the client's presence manager (a status word other than 0).
    using PresenceQuery = bool (*)(const QvMessengerUser& user);
    void SetPresenceQuery(PresenceQuery query) { mPresenceQuery = query; }
    bool IsOnline(const QvMessengerUser* user) const;
    bool IsLocalUser(const QvMessengerUser* user) const;
    bool IsFriend(const QvMessengerUser* user) const;
    bool IsBlocked(const QvMessengerUser* user) const;
    // False for a friend.
    bool HasFriendInvitationFrom(const QvMessengerUser* user) const;
    bool HasFriendInvitationTo(const QvMessengerUser* user) const;
    // An invitation either way, a game invitation from the user or a new chat.
    bool NeedsAttention(const QvMessengerUser* user) const;
    // The association lists' member operations (nothing without the list).
    void Block(const QvMessengerUser* user);
    void Unblock(const QvMessengerUser* user);
    void RemoveFriend(const QvMessengerUser* user);
    void Unmute(const QvMessengerUser* user);
    void RemoveFromRecentPlayers(const QvMessengerUser* user);
    void AddFriend(const QvMessengerUser* user);
    // Friend invitations: accepting makes the sender a friend and deletes every invitation of the
    // user; declining deletes them; cancelling purges the first one we sent. Sending sends none
    // while one of ours is pending (true either way).
    void AcceptFriendInvitation(const QvMessengerUser* user);
    void DeclineFriendInvitations(const QvMessengerUser* user);
    void CancelFriendInvitation(const QvMessengerUser* user);
    bool SendFriendInvitation(const QvMessengerUser* user);
    // The association operations asked for, in order ("block 7", "unblock 7", ...): the last 16.
    const std::vector<std::string>& AssociationLog() const { return mAssociationLog; }

    // ---- search ----
    // Asks the account service for the users whose screen name matches; the reply refills
    // "SearchResults" and the view listener hears OnSearchResults.
    void SearchUsers(const char* screenName);
    void HandleSearchReply(const Vorn::FieldPacket* reply);
    QvMessengerUserListOwning& SearchResults() { return *mSearchResults; }
    // The text of the last search asked for, and how many were asked for.
    const char* LastSearch() const { return mLastSearch; }
    int SearchCount() const { return mSearchCount; }
    // The message service's events: a message for one of the boxes (into the inbox), and the ids
    // of messages the server purged (out of both boxes; the screen refreshes).
    void HandleAsyncMessage(const Vorn::FieldPacket& event);
    void HandleAsyncPurged(const Vorn::FieldPacket& event);
    // A failed game invitation reaches the view listener.
    void ReportGameInvitationError(int32_t code);
    // The association manager's member notifications, by list type name: each member gains (or
    // loses) one reference for the association lists.
    void OnAssociationMembers(const char* listName, const int64_t* ids, const char* const* names, int count,
                              bool added);

    QvMessengerMailboxViewMerged* OpenConversation(const QvMessengerUser* user);
    void CloseConversation(QvMessengerMailboxViewMerged* merged);

    // Attachments are the caller's. Delivery and purge index the service's tables.
    void SendMessage(const QvMessengerUser* recipient, const char* type, const Vorn::TxnFunctor& functor,
                     void* argument, const Vorn::Attachments* attachments, int expiryClass, int delivery, int purge);
    void SendChat(const QvMessengerUser* recipient, const char* text);
    void SendAlert(const QvMessengerUser* recipient, int32_t alertId, const int32_t* values, int count);
    void HandleAlert(QvMessengerMessage& record);
    // Reports a user to the feedback service with a feedback type: targets that user alone (type 1),
    // from the local user, with no message, chat log or detail; the answer is only checked for an
    // error. False when no request could be sent.
    bool ReportUser(int64_t userId, int32_t feedbackType);

    // A user's game invitations (the "invite/game" messages the user sent us).
    bool HasGameInvitation(const QvMessengerUser* user) const;
    // Accepting deletes the first invitation, then all of them; declining the same.
    void AcceptGameInvitation(const QvMessengerUser* user);
    void DeclineGameInvitations(const QvMessengerUser* user);
    void SendGameInvitation(const QvMessengerUser* user);
    // The alert text of a record, as HandleAlert shows it (kAlertTextSize bytes).
    void FormatAlert(const QvMessengerMessage& record, char* out, size_t size) const;
    // What a SendMessage completion does.
    void HandleSendReply(Vorn::FieldPacket* reply, uint32_t serial);

    void OnMessageAdded(QvMessengerMailbox& mailbox, QvMessengerMessage& record) override;
    void OnMessagesRemoved(QvMessengerMailbox& mailbox) override;

private:
    struct PendingSend {
        Vorn::TxnFunctor functor;
        void* argument;
    };
    class ClientListener;
    static void OnSend(Vorn::FieldPacket* reply, void* data, int length);
    void OnSearch(Vorn::FieldPacket* reply, void* data, int length);
    void FreeConversation();
    void Associate(const QvMessengerUser* user, int reservedList, bool add, const char* what);

    QvMessengerUserManager mUsers;
    QvMessengerMailbox* mInbox;
    QvMessengerMailbox* mOutbox;
    QvMessengerListener* mListener = nullptr;
    QvMessengerSystemListener* mSystemListener = nullptr;
    std::vector<const QvMessengerUserList*> mLists;
    QvMessengerMailboxView* mConversationA = nullptr;
    QvMessengerMailboxView* mConversationB = nullptr;
    uint32_t mSendSerial = 0;
    std::map<uint32_t, PendingSend> mPendingSends;
    // The standing views: friend invitations received and sent, game invitations, chats.
    std::unique_ptr<QvMessengerMailboxView> mFriendInvitesIn;
    std::unique_ptr<QvMessengerMailboxView> mFriendInvitesOut;
    std::unique_ptr<QvMessengerMailboxView> mGameInvitesIn;
    std::unique_ptr<QvMessengerMailboxView> mChatsIn;
    std::vector<std::unique_ptr<QvMessengerUserList>> mOwnedLists;
    QvMessengerUserListOwning* mSearchResults = nullptr;
    PresenceQuery mPresenceQuery = nullptr;
    std::unique_ptr<ClientListener> mClientListener;
    char mLastSearch[64] = {};
    int mSearchCount = 0;
    std::vector<std::string> mAssociationLog;
};

// The game's messenger, made at start-up of the online services (over the service hub's user
// manager when `clientUsers` is null) and attached to the client's association and presence
// managers; null before and after. Later calls give the one made.
QvMessenger* CreateQvMessenger(Vorn::UserManager* clientUsers = nullptr);
void DestroyQvMessenger();
QvMessenger* GetQvMessenger();

// An alert with no values to every user of the messenger's "TessarFriends" list, when logged in
// (the career's alerts).
void AlertAllFriends(int32_t alertKey);
