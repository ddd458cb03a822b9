// The messenger's mailboxes, views, conversations, user lists and alerts, fed with the message
// service's own packets (the request completions are run directly).
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/users/UserManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both pointers are borrowed, so the text must outlive the call that takes the pair; the tests
// here pass string literals.
struct QmsText {
    const char* key;
    const char* value;
};

// One message as the service sends it (prefix "" as in an "AsyncMessageEvent", or "messages.i.").
void QmsWriteMessage(Vorn::FieldPacket& p, const std::string& prefix, int32_t id, const char* type, int64_t sent,
                     int64_t fromId, const char* fromName, int64_t toId, const char* toName,
                     std::vector<QmsText> texts = {})
{
    // The prefix is joined to the field name as it stands, so it must bring its own trailing dot:
    // "messages.1." gives "messages.1.messageId", while "" gives plain "messageId".
    p.SetIntField((prefix + "messageId").c_str(), id);
    p.SetString((prefix + "messageType").c_str(), type);
    // The time travels as text, so the seconds go through VornDateTime, while the expiration is a
    // number of seconds counted from the sending: sent at 1000 with 3600 gives an expiry time of
    // 4600.
    Vorn::VornDateTime when;
    when.FromSeconds(sent);
    char text[64];
    when.ToString(text, int(sizeof(text)));
    p.SetString((prefix + "timeSent").c_str(), text);
    p.SetInt64((prefix + "expiration").c_str(), 3600);
    p.SetInt64((prefix + "from.id").c_str(), fromId);
    p.SetString((prefix + "from.name").c_str(), fromName);
    // An id of zero or less leaves out the whole recipient array. Otherwise "to.[]" holds the
    // array's length and "to.0." its single entry.
    if (toId > 0) {
        p.SetIntField((prefix + "to.[]").c_str(), 1);
        p.SetInt64((prefix + "to.0.id").c_str(), toId);
        p.SetString((prefix + "to.0.name").c_str(), toName);
    }
    if (!texts.empty()) {
        Vorn::Attachments* a = Vorn::CreateAttachments(int(texts.size()));
        // The length counts the terminating zero, so the stored bytes can be read back as a C
        // string: "hi" is stored as three bytes.
        for (const QmsText& t : texts)
            a->Set(t.key, "application/octet-stream", t.value, uint32_t(std::strlen(t.value) + 1));
        // The attachments must be written into the packet before the object is deleted, which is
        // this function's own job.
        a->WriteToPacket(p, (prefix + "attachments").c_str());
        delete a;
    }
}

// Calls of the four kinds go into one vector as "kind name", so a single comparison checks which
// callbacks ran, for whom and in what order. Alert texts are kept apart because they carry the
// formatted text instead of a user.
struct QmsSystem final : QvMessengerSystemListener {
    std::vector<std::string> calls;
    std::vector<std::string> alerts;
    void OnFriendInvitation(QvMessengerUser* u) override { calls.push_back(std::string("friend ") + u->GetName()); }
    void OnGameInvitation(QvMessengerUser* u) override { calls.push_back(std::string("game ") + u->GetName()); }
    void OnTextMessage(QvMessengerUser* u) override { calls.push_back(std::string("text ") + u->GetName()); }
    void OnChat(QvMessengerUser* u) override { calls.push_back(std::string("chat ") + u->GetName()); }
    // The text is copied into a string, so a test can look at it after the callback has returned.
    void OnAlert(QvMessengerUser*, const char* text) override { alerts.emplace_back(text); }
};

// Keeps ids instead of record pointers, so the list stays usable after a mailbox has destroyed the
// records.
struct QmsViewListener final : QvMessengerListener {
    std::vector<int32_t> ids;
    void OnMessage(QvMessengerMessage& record) override { ids.push_back(record.Id()); }
};

// Records the arguments the formatter is given and fills "{0}".."{9}" with them.
struct QmsHooks final : OnlineFrontEndHooks {
    // The key and arguments are those of the latest call only: assign replaces the earlier
    // arguments, so args.size() is the argument count of the last formatted alert.
    uint32_t key = 0;
    std::vector<std::string> args;
    void FormatLocalizedTexts(char* out, size_t size, uint32_t k, const char* const* a, int n) override
    {
        key = k;
        args.assign(a, a + n);
        std::string text = "<" + std::to_string(k) + ">";
        for (int i = 0; i < n; ++i)
            text += " {" + std::to_string(i) + "}=" + a[i];
        // The text goes through "%s" because it holds sender-supplied arguments; used as the
        // format itself, an argument such as "%s%n%x name" would be interpreted. The size bounds
        // what is written to the caller's buffer.
        std::snprintf(out, size, "%s", text.c_str());
    }
};

// The client's allocator is set before the fixture's user manager is made.
struct QmsAllocator {
    QmsAllocator() { Vorn::Allocator::Init(nullptr, nullptr); }
};

// Each test gets a new fixture, hence its own client. The tests build their messenger or user
// manager as a local from &mClient, so it is destroyed before the client it points to.
class QvMessengerTest : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared, so this one has to stay above
    // mClient; below it, the user manager would be constructed before Allocator::Init had run.
    QmsAllocator mAllocator;
    // The inbox after its first fetch (no messages), so that arrivals are told.
    void EndInitialFetch(QvMessengerMailbox& box)
    {
        // A reply that succeeds with zero messages is enough to end the initial fetch. A test that
        // skips this step leaves the box in its silent first-fetch state, and the listener checks
        // would then see no calls.
        Vorn::FieldPacket empty;
        empty.SetIntField("messages.[]", 0);
        box.HandleFetchReply(&empty);
    }
    // Takes the route of a live arrival: the fields are written to a packet with no prefix, read
    // back into a Message and given to AddMessage. The default recipient, user 1 "me", suits an
    // inbox; outbox tests pass 1 "me" as the sender and name the other user as recipient.
    void Arrive(QvMessengerMailbox& box, int32_t id, const char* type, int64_t sent, int64_t fromId,
                const char* fromName, int64_t toId = 1, const char* toName = "me", std::vector<QmsText> texts = {})
    {
        Vorn::FieldPacket p;
        QmsWriteMessage(p, "", id, type, sent, fromId, fromName, toId, toName, std::move(texts));
        box.AddMessage(Vorn::Message(p, ""));
    }

    Vorn::UserManager mClient{nullptr};
};

TEST_F(QvMessengerTest, InitialFetchFillsSilentlyAndKeepsArrivalOrderForEqualTimes)
{
    QvMessenger messenger(&mClient);
    QmsSystem system;
    QmsViewListener view;
    messenger.SetSystemListener(&system);
    messenger.SetListener(&view);
    QvMessengerMailbox& inbox = messenger.Inbox();
    EXPECT_TRUE(inbox.InitialFetch());

    Vorn::FieldPacket reply;
    reply.SetIntField("messages.[]", 3);
    // Ids 10, 11 and 12 carry the times 2000, 1000 and 2000. Sorting by time moves 11 to the
    // front, and the tie between 10 and 12 is settled by their order in the reply.
    QmsWriteMessage(reply, "messages.0.", 10, "message/chat", 2000, 7, "ann", 1, "me");
    QmsWriteMessage(reply, "messages.1.", 11, "message/chat", 1000, 8, "bob", 1, "me");
    QmsWriteMessage(reply, "messages.2.", 12, "message/chat", 2000, 9, "cat", 1, "me");
    inbox.HandleFetchReply(&reply);

    EXPECT_FALSE(inbox.InitialFetch());
    ASSERT_EQ(inbox.Count(), 3);
    EXPECT_EQ(inbox.At(0)->Id(), 11) << "oldest first";
    EXPECT_EQ(inbox.At(1)->Id(), 10) << "equal times keep their arrival order";
    EXPECT_EQ(inbox.At(2)->Id(), 12);
    EXPECT_TRUE(system.calls.empty()) << "the first fetch tells nobody";
    EXPECT_TRUE(view.ids.empty());
    EXPECT_STREQ(inbox.At(0)->Sender()->GetName(), "bob");
    EXPECT_EQ(inbox.At(0)->Recipient()->GetId(), 1);
    EXPECT_EQ(inbox.At(0)->ExpiryTime().ToSeconds(), 1000 + 3600);

    // Later arrivals are told by type; a chat marks its sender.
    Arrive(inbox, 13, "message/chat", 3000, 8, "bob");
    // The upper-case type still reaches OnFriendInvitation, which shows that the choice of
    // callback ignores case.
    Arrive(inbox, 14, "INVITE/FRIEND", 3001, 9, "cat");
    Arrive(inbox, 15, "invite/game", 3002, 7, "ann");
    Arrive(inbox, 16, "message/text", 3003, 7, "ann");
    Arrive(inbox, 17, "message/persistAlert", 3004, 7, "ann");
    EXPECT_EQ(system.calls, (std::vector<std::string>{"chat bob", "friend cat", "game ann", "text ann"}));
    EXPECT_EQ(view.ids, (std::vector<int32_t>{13, 14, 15, 16, 17})) << "a persistent alert only reaches the view";
    EXPECT_TRUE(messenger.Users().FindById(8)->HasNewChat());
    // User 9 did send a chat, id 12, but it came with the first fetch; the later message from 9 is
    // an invitation. Only a chat that arrives after the first fetch marks its sender, as id 13
    // does for user 8.
    EXPECT_FALSE(messenger.Users().FindById(9)->HasNewChat());
    // Three fetched messages and five arrivals make eight, so the persistent alert is stored as
    // well, although no system callback was made for it.
    EXPECT_EQ(inbox.Count(), 8);
}

TEST_F(QvMessengerTest, AnErrorReplyChangesNothing)
{
    QvMessenger messenger(&mClient);
    Vorn::FieldPacket reply;
    reply.SetIntField("messages.[]", 1);
    QmsWriteMessage(reply, "messages.0.", 10, "message/chat", 2000, 7, "ann", 1, "me");
    // The packet also carries one complete message, so an empty box afterwards shows that the
    // error code is respected even when there is readable content.
    reply.SetError(5);
    messenger.Inbox().HandleFetchReply(&reply);
    messenger.Inbox().HandleFetchReply(nullptr);
    EXPECT_EQ(messenger.Inbox().Count(), 0);
    // The initial fetch still counts as pending after both failures, so the next good reply is the
    // one that fills the box silently.
    EXPECT_TRUE(messenger.Inbox().InitialFetch());
}

TEST_F(QvMessengerTest, ViewFiltersMatchBySenderRecipientAndTypeIgnoringCase)
{
    QvMessenger messenger(&mClient);
    QvMessengerMailbox& box = messenger.Outbox();
    EndInitialFetch(box);
    // The sender is user 1 in all four messages, which leaves recipient and type to tell them
    // apart. Message 4 differs from message 1 only in time and in the case of its type.
    Arrive(box, 1, "message/chat", 100, 1, "me", 7, "ann");
    Arrive(box, 2, "message/chat", 101, 1, "me", 8, "bob");
    Arrive(box, 3, "invite/game", 102, 1, "me", 7, "ann");
    Arrive(box, 4, "Message/Chat", 103, 1, "me", 7, "ann");

    // This spelling matches neither stored spelling exactly, so messages 1 and 4 are found only if
    // the comparison ignores case.
    const char* const chat[] = {"MESSAGE/chat"};
    struct Case {
        int64_t sender, recipient;
        int types;
        std::vector<int32_t> ids;
    } cases[] = {
        {-1, 7, 1, {1, 4}},          // the sender filter off: by recipient only
        {-1, 7, 0, {1, 3, 4}},       // no types: any type
        {1, -1, 1, {1, 2, 4}},       // by sender
        {2, -1, 0, {}},              // nobody sent as 2
        {-1, -1, 0, {1, 2, 3, 4}},   // no filter at all
    };
    for (const Case& c : cases) {
        // The type count is passed apart from the array, so a count of 0 switches the type filter
        // off even though the array has an entry; -1 does the same for the sender or recipient.
        // With recipient 7 and one type, message 2 fails on the recipient and message 3 on the
        // type, leaving 1 and 4.
        QvMessengerMailboxView view(box, chat, c.types, c.sender, c.recipient);
        std::vector<int32_t> ids;
        for (int i = 0; i < view.Count(); ++i)
            ids.push_back(view.Get(i)->Id());
        EXPECT_EQ(ids, c.ids) << "sender " << c.sender << " recipient " << c.recipient << " types " << c.types;
        // An index equal to the count, or a negative one, gives null, so callers can probe past
        // either end. For the sender 2 case the view is empty and this asks for index 0.
        EXPECT_EQ(view.Get(view.Count()), nullptr);
        EXPECT_EQ(view.Get(-1), nullptr);
    }
}

TEST_F(QvMessengerTest, ViewUserListsNameSendersOncePerMessage)
{
    QvMessenger messenger(&mClient);
    QvMessengerMailbox& inbox = messenger.Inbox();
    EndInitialFetch(inbox);
    Arrive(inbox, 1, "invite/friend", 100, 7, "ann");
    Arrive(inbox, 2, "invite/friend", 101, 8, "bob");
    Arrive(inbox, 3, "invite/friend", 102, 7, "ann");
    const char* const types[] = {"invite/friend"};
    QvMessengerMailboxView pending(inbox, types, 1, -1, -1);
    // The list is given a pointer to the view and reads its users through it. The view is declared
    // first, so it is destroyed after the list.
    QvMessengerUserListMainlboxViewImpl list("PendingFriends", kQvOwnerPendingFriends, &pending);
    EXPECT_EQ(list.Kind(), 4);
    // Entries correspond to messages, not to distinct users: senders 7, 8 and 7 give three
    // entries, with "ann" at both 0 and 2.
    ASSERT_EQ(list.GetCount(), 3) << "a user with two pending messages is listed twice";
    EXPECT_STREQ(list.GetUser(2)->GetName(), "ann");
    EXPECT_EQ(list.IndexOf(messenger.Users().FindById(8)), 1);
    EXPECT_EQ(list.GetUser(3), nullptr);
}

TEST_F(QvMessengerTest, ADeleteAnswerRemovesTheRecordOnceAndAlwaysTellsTheListener)
{
    // A bare mailbox listener stands in for the messenger, so removals can be counted without one.
    // FindList answers null, meaning there are no user lists, and the box stores its arrivals as
    // usual.
    struct Removals final : QvMessengerMailboxListener {
        int removed = 0;
        void OnMessageAdded(QvMessengerMailbox&, QvMessengerMessage&) override {}
        void OnMessagesRemoved(QvMessengerMailbox&) override { ++removed; }
        const QvMessengerUserList* FindList(const char*) const override { return nullptr; }
    } listener;
    // The users must be declared before the box, because each stored record holds a reference on
    // its sender and the box has to be destroyed while the manager that takes those references
    // back still exists.
    QvMessengerUserManager users(&mClient);
    QvMessengerMailbox box("inbox", users, &listener);
    EndInitialFetch(box);
    Arrive(box, 1, "message/chat", 100, 7, "ann");
    Arrive(box, 2, "message/chat", 101, 7, "ann");
    QvMessengerMessage* first = box.At(0);
    EXPECT_EQ(users.FindById(7)->ReferenceCount(), 2) << "each record holds its sender";

    // A non-zero code other than kErrorNoSuchMessage leaves the record in place and makes no call
    // to the listener.
    box.HandleDeleteReply(first, 31);
    EXPECT_EQ(box.Count(), 2) << "an error answer changes nothing";
    EXPECT_EQ(listener.removed, 0);
    // Zero means success: the record is removed, its reference on the sender is released (2 down
    // to 1) and the listener is told once. From here on, first may serve only as a value to
    // compare.
    box.HandleDeleteReply(first, 0);
    EXPECT_EQ(box.Count(), 1);
    EXPECT_EQ(listener.removed, 1);
    EXPECT_EQ(users.FindById(7)->ReferenceCount(), 1);
    // This error means that the service no longer has the message, so it is handled like a
    // success: the box looks for the record, finds none, leaves message 2 alone and still
    // notifies.
    box.HandleDeleteReply(first, QvMessengerMailbox::kErrorNoSuchMessage);
    EXPECT_EQ(box.Count(), 1) << "the second answer finds no record";
    EXPECT_EQ(listener.removed, 2) << "and only notifies";
    box.HandlePurgeReply(first, 0); // a stale pointer is never followed
    // Removal by id drops the record and its sender reference but makes no listener call, so the
    // count stays at 2. Code that removes this way has to send its own notification.
    box.RemoveById(2);
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(users.FindById(7), nullptr) << "the last record's release destroys the user";
    EXPECT_EQ(listener.removed, 2) << "a purge event removes without a call";
}

TEST_F(QvMessengerTest, ABlockedSendersMessageIsNeverStored)
{
    QvMessenger messenger(&mClient);
    QmsSystem system;
    messenger.SetSystemListener(&system);
    QvMessengerUserListOwning blocked("tessarblock", kQvOwnerAssociationLists, 1, messenger.Users());
    // Acquire gives the test one reference under the named owner. It must be returned by a Release
    // with the same owner id, as the last line of the test does.
    QvMessengerUser* pest = messenger.Users().Acquire("pest", 66, kQvOwnerMergedList);
    blocked.AddUnique(pest);
    // The messenger consults the list through this registration, so it has to be in place before
    // the blocked user's message arrives. The list stays a local of the test and is taken out
    // again before it is destroyed.
    messenger.AddList(&blocked);
    EndInitialFetch(messenger.Inbox());
    Arrive(messenger.Inbox(), 1, "message/chat", 100, 66, "pest");
    Arrive(messenger.Inbox(), 2, "message/chat", 101, 7, "ann");
    ASSERT_EQ(messenger.Inbox().Count(), 1);
    EXPECT_EQ(messenger.Inbox().At(0)->Id(), 2);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"chat ann"}));
    // One reference belongs to Acquire and one to the blocked list. A third would mean that the
    // record built for the refused message had kept its sender.
    EXPECT_EQ(pest->ReferenceCount(), 2) << "the refused record let its sender go";
    messenger.RemoveList(&blocked);
    messenger.Users().Release(pest, kQvOwnerMergedList);
}

TEST_F(QvMessengerTest, AConversationMergesBothBoxesAsASnapshot)
{
    QvMessenger messenger(&mClient);
    EndInitialFetch(messenger.Inbox());
    EndInitialFetch(messenger.Outbox());
    Arrive(messenger.Inbox(), 1, "message/chat", 100, 7, "ann");
    Arrive(messenger.Outbox(), 2, "message/chat", 150, 1, "me", 7, "ann");
    Arrive(messenger.Inbox(), 3, "message/chat", 200, 7, "ann");
    Arrive(messenger.Inbox(), 4, "message/chat", 120, 8, "bob");
    Arrive(messenger.Outbox(), 5, "message/text", 130, 1, "me", 7, "ann");
    EXPECT_EQ(messenger.OpenConversation(nullptr), nullptr);
    // The view joins the chats received from user 7 with those sent to user 7, in time order: 1 at
    // 100, 2 at 150, 3 at 200. Message 4 is left out because it comes from user 8, and message 5
    // because its type is not chat.
    QvMessengerMailboxViewMerged* talk = messenger.OpenConversation(messenger.Users().FindById(7));
    ASSERT_NE(talk, nullptr);
    std::vector<int32_t> ids;
    for (int i = 0; i < talk->Count(); ++i)
        ids.push_back(talk->Get(i)->Id());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    // Message 6 would match the conversation, but the set of messages was settled when the view
    // was opened, so the count stays at 3 and index 3 gives null.
    Arrive(messenger.Inbox(), 6, "message/chat", 300, 7, "ann");
    EXPECT_EQ(talk->Count(), 3) << "a later chat shows only when the screen rebuilds the view";
    EXPECT_EQ(talk->Get(3), nullptr);
    // The view came from OpenConversation and is handed back to the messenger here; it must not be
    // used after this.
    messenger.CloseConversation(talk);
}

TEST_F(QvMessengerTest, OwningListsHoldOneReferencePerUser)
{
    QvMessengerUserManager users(&mClient);
    QvMessengerUser* ann = users.Acquire("ann", 7, kQvOwnerMessages);
    QvMessengerUser* bob = users.Acquire("bob", 8, kQvOwnerMessages);
    {
        // The inner scope destroys both lists while the test still holds its own references, so
        // the count checked afterwards shows exactly what the lists gave back.
        QvMessengerUserListSearchResultsImpl found(users);
        QvMessengerUserListMerged merged(users);
        EXPECT_STREQ(found.Name(), "SearchResults");
        EXPECT_EQ(found.OwnerId(), uint32_t(kQvOwnerSearchResults));
        EXPECT_EQ(merged.Kind(), 0);
        // A repeated user and a null are both ignored, so four calls leave two entries and take
        // one reference on each user.
        found.AddUnique(ann);
        found.AddUnique(ann);
        found.AddUnique(nullptr);
        found.AddUnique(bob);
        EXPECT_EQ(found.GetCount(), 2);
        EXPECT_EQ(ann->ReferenceCount(), 2);
        // The merged list takes references of its own instead of sharing those of the source:
        // Acquire, found and merged make three for "ann".
        merged.AddAll(found);
        EXPECT_EQ(ann->ReferenceCount(), 3);
        // Removing the first entry closes the gap, which moves "bob" from index 1 to 0; indices
        // kept from before a removal are no longer valid.
        merged.Remove(ann);
        EXPECT_EQ(merged.IndexOf(ann), -1);
        EXPECT_EQ(merged.IndexOf(bob), 0);
        EXPECT_EQ(ann->ReferenceCount(), 2);
        // "ann" is still in found but has already left merged, so RemoveAll has to skip users that
        // are not listed. Only "bob" is taken out here.
        merged.RemoveAll(found);
        EXPECT_EQ(merged.GetCount(), 0);
    }
    EXPECT_EQ(ann->ReferenceCount(), 1) << "the lists gave their references back";
    users.Release(ann, kQvOwnerMessages);
    users.Release(bob, kQvOwnerMessages);
    EXPECT_EQ(users.Count(), 0);
}

TEST_F(QvMessengerTest, AlertsFormatTheNameAsAnArgumentNeverAsAFormat)
{
    QmsHooks hooks;
    // Install keeps a pointer to a local object, which is why the test installs null at its end,
    // before hooks goes out of scope.
    OnlineFrontEndHooks::Install(&hooks);
    QvMessenger messenger(&mClient);
    QmsSystem system;
    messenger.SetSystemListener(&system);
    EndInitialFetch(messenger.Inbox());

    Arrive(messenger.Inbox(), 1, "message/alert", 100, 7, "ann", 1, "me",
           {{"ALERT_ID", "305419896"}, {"ALERT_STRING0", "%s%n%x name"}, {"ALERT_STRING1", "17"}});
    ASSERT_EQ(system.alerts.size(), 1u);
    // The alert id is sent as decimal text and turned into the number that serves as the text key.
    EXPECT_EQ(hooks.key, 305419896u);
    ASSERT_EQ(hooks.args.size(), 2u) << "only the strings sent are arguments";
    EXPECT_EQ(hooks.args[0], "%s%n%x name");
    EXPECT_EQ(system.alerts[0], "<305419896> {0}=%s%n%x name {1}=");

    // A gap ends the strings; nine strings are too many.
    Arrive(messenger.Inbox(), 2, "message/alert", 101, 7, "ann", 1, "me",
           {{"ALERT_ID", "5"}, {"ALERT_STRING0", "ann"}, {"ALERT_STRING2", "9"}});
    // ALERT_STRING1 is absent, so reading stops after ALERT_STRING0 and the "9" under
    // ALERT_STRING2 is not passed on.
    EXPECT_EQ(hooks.args.size(), 1u);
    std::vector<QmsText> nine = {{"ALERT_ID", "5"}};
    static const char* const kKeys[] = {"ALERT_STRING0", "ALERT_STRING1", "ALERT_STRING2", "ALERT_STRING3",
                                        "ALERT_STRING4", "ALERT_STRING5", "ALERT_STRING6", "ALERT_STRING7",
                                        "ALERT_STRING8"};
    for (const char* key : kKeys)
        nine.push_back({key, "1"});
    // The vector is passed by copy, so nine keeps its ten entries, the id and nine strings, for
    // the next step.
    Arrive(messenger.Inbox(), 3, "message/alert", 102, 7, "ann", 1, "me", nine);
    ASSERT_EQ(system.alerts.size(), 3u);
    // Too many strings still produce an alert, but with the fixed kTooManyAlertStrings text in
    // place of a formatted one.
    EXPECT_EQ(system.alerts[2], QvMessenger::kTooManyAlertStrings);
    // Drops ALERT_STRING8, leaving the id and strings 0 to 7, the largest number accepted.
    nine.pop_back();
    Arrive(messenger.Inbox(), 4, "message/alert", 103, 7, "ann", 1, "me", nine);
    EXPECT_EQ(hooks.args.size(), 8u) << "eight strings are supported";
    OnlineFrontEndHooks::Install(nullptr);
}

} // namespace

namespace {

// Users 7 and 9 are online; everybody else is not.
bool QmsPresence(const QvMessengerUser& user) { return user.GetId() == 7 || user.GetId() == 9; }

// Puts the callbacks in one vector, so comparing it with the expected list also catches an extra
// or misplaced call. OnMessage is not recorded, so message arrivals leave no entry.
struct QmsScreenListener final : QvMessengerListener {
    std::vector<std::string> calls;
    void OnUserListChanged(const QvMessengerUserList* list) override
    {
        calls.push_back(std::string("changed ") + (list != nullptr ? list->Name() : "-"));
    }
    void OnMessagesRemoved() override { calls.emplace_back("removed"); }
    void OnSearchResults() override { calls.emplace_back("results"); }
    void OnGameInvitationError(int32_t code) override { calls.push_back("game error " + std::to_string(code)); }
};

// Copies the ids in list order, duplicates included, so one comparison covers both membership and
// order.
std::vector<int64_t> QmsIds(const QvMessengerUserList& list)
{
    std::vector<int64_t> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetUser(i)->GetId());
    return ids;
}

} // namespace

TEST_F(QvMessengerTest, TheStandingListsFollowTheMailboxes)
{
    QvMessenger messenger(&mClient);
    for (const char* name : {"SearchResults", "PendingFriends", "SentInviteFriends", "PendingGames", "ReceivedChats"})
        EXPECT_NE(messenger.FindList(name), nullptr) << name;
    // The lookup by name ignores case: "pendingfriends" finds the list that was asked for above as
    // "PendingFriends".
    EXPECT_EQ(messenger.FindList("pendingfriends")->Kind(), 4);
    EXPECT_EQ(messenger.FindList("ReceivedChats")->Kind(), 7);
    EndInitialFetch(messenger.Inbox());
    EndInitialFetch(messenger.Outbox());
    // Each arrival has its own mix of box and type, so each of the four lists checked below should
    // pick up exactly one of them.
    Arrive(messenger.Inbox(), 1, "invite/friend", 100, 7, "ann");
    Arrive(messenger.Inbox(), 2, "invite/game", 101, 8, "bob");
    Arrive(messenger.Outbox(), 3, "invite/friend", 102, 1, "me", 9, "cat");
    Arrive(messenger.Inbox(), 4, "message/chat", 103, 10, "dan");
    EXPECT_EQ(QmsIds(*messenger.FindList("PendingFriends")), (std::vector<int64_t>{7}));
    EXPECT_EQ(QmsIds(*messenger.FindList("PendingGames")), (std::vector<int64_t>{8}));
    // The list names message senders, and in the outbox that is the local user, 1, not the invited
    // user 9. Whether "cat" was invited has to be asked through HasFriendInvitationTo, which goes
    // by the recipient.
    EXPECT_EQ(QmsIds(*messenger.FindList("SentInviteFriends")), (std::vector<int64_t>{1})) << "the sender of ours";
    EXPECT_EQ(QmsIds(*messenger.FindList("ReceivedChats")), (std::vector<int64_t>{10}));

    QvMessengerUser* ann = messenger.Users().FindById(7);
    QvMessengerUser* cat = messenger.Users().FindById(9);
    EXPECT_TRUE(messenger.HasFriendInvitationFrom(ann));
    EXPECT_TRUE(messenger.HasFriendInvitationTo(cat));
    EXPECT_TRUE(messenger.HasGameInvitation(messenger.Users().FindById(8)));
    EXPECT_TRUE(messenger.Users().FindById(10)->HasNewChat());
    // A friend has no invitations either way.
    QvMessengerUserListOwning friends("TessarFriends", kQvOwnerAssociationLists, 1, messenger.Users());
    friends.AddUnique(ann);
    friends.AddUnique(cat);
    // Registering the list changes the answers although both invitations are still in their boxes:
    // the two queries say no for anyone who is already a friend.
    messenger.AddList(&friends);
    EXPECT_TRUE(messenger.IsFriend(ann));
    EXPECT_FALSE(messenger.HasFriendInvitationFrom(ann));
    EXPECT_FALSE(messenger.HasFriendInvitationTo(cat));
    EXPECT_FALSE(messenger.IsBlocked(ann));
    messenger.RemoveList(&friends);
}

TEST_F(QvMessengerTest, SortPutsOnlineUsersFirstThenThoseWhoNeedAttention)
{
    QvMessenger messenger(&mClient);
    // The presence query must be set before sorting, since online state is the first thing the
    // order depends on.
    messenger.SetPresenceQuery(&QmsPresence);
    EndInitialFetch(messenger.Inbox());
    // 11 offline with a game invitation, 7 online quiet, 8 offline quiet, 9 online with a chat,
    // 12 offline quiet.
    Arrive(messenger.Inbox(), 1, "invite/game", 100, 11, "eve");
    Arrive(messenger.Inbox(), 2, "message/chat", 101, 9, "cat");
    QvMessengerUserListMerged list(messenger.Users());
    // The users are added as 12, 11, 7, 8, 9, deliberately not in the sorted order, and the second
    // "bob" is dropped as a duplicate id.
    list.AddById("fay", 12);
    list.AddById("eve", 11);
    list.AddById("ann", 7);
    list.AddById("bob", 8);
    list.AddById("cat", 9);
    list.AddById("bob", 8);
    ASSERT_EQ(list.GetCount(), 5) << "a user is listed once";
    list.Sort(messenger);
    // Online users come first, 9 ahead of 7 because of its new chat. Among the offline ones 11
    // leads with its game invitation, and 12 stays ahead of 8 because it was added earlier.
    EXPECT_EQ(QmsIds(list), (std::vector<int64_t>{9, 7, 11, 12, 8}));
    list.Sort(messenger);
    EXPECT_EQ(QmsIds(list), (std::vector<int64_t>{9, 7, 11, 12, 8})) << "ties keep their order";
}

TEST_F(QvMessengerTest, ASearchReplyRefillsTheResultsAndTellsTheScreen)
{
    QvMessenger messenger(&mClient);
    QmsScreenListener screen;
    messenger.SetViewListener(&screen);
    Vorn::FieldPacket reply;
    // The count promises three entries, but the reader stops at the first one without a name, so
    // the count is only an upper limit.
    reply.SetIntField("users.[]", 3);
    reply.SetString("users.0.name", "ann");
    reply.SetInt64("users.0.id", 7);
    reply.SetString("users.1.name", "a-name-of-forty-characters-abcdefghijklm");
    reply.SetInt64("users.1.id", 8);
    // The third entry has no name: the list ends there.
    reply.SetInt64("users.2.id", 9);
    messenger.HandleSearchReply(&reply);
    // The reference stays valid over later searches, because each reply refills this same list; it
    // is read again after the failed reply.
    const QvMessengerUserList& found = messenger.SearchResults();
    ASSERT_EQ(found.GetCount(), 2);
    EXPECT_STREQ(found.GetUser(0)->GetName(), "ann");
    // The forty-character name is cut to 32 characters, so a stored name can be shorter than the
    // one the service sent.
    EXPECT_EQ(std::strlen(found.GetUser(1)->GetName()), 32u);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"results"}));
    // A failed search finds nobody.
    Vorn::FieldPacket failed;
    // A failed reply clears the earlier results instead of leaving them on show. The results held
    // the only references to those users, so the manager is empty afterwards.
    failed.SetError(1);
    messenger.HandleSearchReply(&failed);
    EXPECT_EQ(found.GetCount(), 0);
    EXPECT_EQ(messenger.Users().Count(), 0) << "the results let their users go";
    messenger.SearchUsers("ann*");
    EXPECT_STREQ(messenger.LastSearch(), "ann*");
    // Only SearchUsers counts as a search; the two replies handed in directly above did not raise
    // the number.
    EXPECT_EQ(messenger.SearchCount(), 1);
}

TEST_F(QvMessengerTest, RemovalsAndInvitationErrorsReachTheViewListener)
{
    QvMessenger messenger(&mClient);
    QmsScreenListener screen;
    messenger.SetViewListener(&screen);
    EndInitialFetch(messenger.Inbox());
    Arrive(messenger.Inbox(), 1, "message/chat", 100, 7, "ann");
    // The code 0 removes the message from the inbox, and the messenger passes the box's
    // notification on to the view listener as OnMessagesRemoved.
    messenger.Inbox().HandleDeleteReply(messenger.Inbox().At(0), 0);
    EXPECT_EQ(messenger.Inbox().Count(), 0);
    messenger.ReportGameInvitationError(21);
    // The exact list also shows that neither the arrival nor the removal raised OnUserListChanged,
    // and that the error code arrives unaltered.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"removed", "game error 21"}));
}

TEST_F(QvMessengerTest, UserActionsAskTheAssociationLists)
{
    QvMessenger messenger(&mClient);
    QvMessengerUser* ann = messenger.Users().Acquire("ann", 7, kQvOwnerMessages);
    messenger.Block(ann);
    messenger.Unblock(ann);
    messenger.RemoveFriend(ann);
    messenger.AddFriend(ann);
    // A null user is ignored and adds nothing to the log checked next.
    messenger.Block(nullptr);
    // Four calls give six entries because AddFriend makes three requests: it adds the friend,
    // unmutes the user and takes the user off the recent list, in that order.
    EXPECT_EQ(messenger.AssociationLog(),
              (std::vector<std::string>{"block 7", "unblock 7", "remove friend 7", "add friend 7", "unmute 7",
                                        "remove recent 7"}));
    EXPECT_TRUE(messenger.SendFriendInvitation(ann));
    messenger.Users().Release(ann, kQvOwnerMessages);
}

TEST_F(QvMessengerTest, TheLocalUserIsTheClientsOwn)
{
    // The local user is set on the client, not on the messenger, and IsLocalUser compares against
    // it; a null user is simply not the local one.
    mClient.SetLocalUser("me", 1);
    QvMessenger messenger(&mClient);
    QvMessengerUser* me = messenger.Users().Acquire("me", 1, kQvOwnerMessages);
    QvMessengerUser* ann = messenger.Users().Acquire("ann", 7, kQvOwnerMessages);
    EXPECT_TRUE(messenger.IsLocalUser(me));
    EXPECT_FALSE(messenger.IsLocalUser(ann));
    EXPECT_FALSE(messenger.IsLocalUser(nullptr));
    messenger.Users().Release(me, kQvOwnerMessages);
    messenger.Users().Release(ann, kQvOwnerMessages);
}

TEST_F(QvMessengerTest, TheServicesEventsAddAndPurgeMessages)
{
    QvMessenger messenger(&mClient);
    QmsScreenListener screen;
    messenger.SetViewListener(&screen);
    EndInitialFetch(messenger.Inbox());
    EndInitialFetch(messenger.Outbox());
    Vorn::FieldPacket event;
    QmsWriteMessage(event, "", 5, "message/chat", 100, 7, "ann", 1, "me", {{"BODY", "hi"}});
    // An event carries a single message whose fields have no prefix, and the messenger files it in
    // the inbox.
    messenger.HandleAsyncMessage(event);
    Arrive(messenger.Outbox(), 6, "message/chat", 101, 1, "me", 7, "ann");
    Arrive(messenger.Inbox(), 7, "message/chat", 102, 8, "bob");
    ASSERT_EQ(messenger.Inbox().Count(), 2);
    Vorn::FieldPacket purged;
    purged.SetIntField("messageIds.[]", 3);
    purged.SetIntField("messageIds.0", 5);
    // An id of 0 in the middle matches nothing and must not end the walk: id 6 after it is still
    // removed. The ids do not say which box they belong to, so both are searched; 5 leaves the
    // inbox and 6 the outbox.
    purged.SetIntField("messageIds.1", 0);
    purged.SetIntField("messageIds.2", 6);
    messenger.HandleAsyncPurged(purged);
    EXPECT_EQ(messenger.Inbox().Count(), 1);
    EXPECT_EQ(messenger.Inbox().At(0)->Id(), 7);
    EXPECT_EQ(messenger.Outbox().Count(), 0);
    // An event with no ids only refreshes.
    Vorn::FieldPacket empty;
    // With no "messageIds.[]" field there is nothing to walk, so message 7 stays in the inbox.
    messenger.HandleAsyncPurged(empty);
    EXPECT_EQ(messenger.Inbox().Count(), 1);
}
