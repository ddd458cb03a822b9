// The message service's requests and readers, and a recording messenger that registers for the
// server's message events and sends a message against our loopback account server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornScriptedLogin.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

// Flattens a packet to one string. The length comes from the packet, not from a terminator, so
// stray bytes inside the text would show up in a comparison. When Flatten answers nullptr the
// result is an empty string, which fails any comparison with expected text.
std::string MessageText(const Vorn::FieldPacket& p)
{
    char buffer[8192] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

// Keeps the body text together with the packet set over it. The text is declared first, so it is
// built before the packet and destroyed after it.
struct MessageReply {
    std::string text;
    Vorn::FieldPacket packet;
    explicit MessageReply(std::string body) : text(std::move(body))
    {
        // The terminator sits in the buffer but is left out of the length handed over: a body of 6
        // characters makes a 7-byte buffer and a length of 6.
        text.push_back(0);
        packet.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    }
};

TEST(MessageServicePackets, SendMessageMapsExpiryDeliveryAndPurge)
{
    // Declared first so that it outlives the service and the packet, which are destroyed in
    // reverse order.
    vorntest::VornRuntime runtime;
    Vorn::ExtensibleMessageService service(nullptr);
    Vorn::FieldPacket p;
    const int64_t to[] = {4294967296LL, 7};
    // The last three arguments are expiry class 2, delivery index 1 and purge index 2, which
    // become 86400, direct and on-logoff. The first recipient is 2^32, which would come out as 0
    // if ids were cut to 32 bits.
    EXPECT_TRUE(service.EncodeSendMessage(p, "invite/game", to, 2, nullptr, 2, 1, 2));
    EXPECT_EQ("TXN=SendMessage\nmessageType=invite/game\nto.[]=2\nto.0=4294967296\nto.1=7\nexpires=86400\n"
              "deliveryType=direct\npurgeStrategy=on-logoff\n",
              MessageText(p));
    // Classes 0 to 3 stand for a minute, an hour, a day and a week. A class outside that range, 7
    // or -1 here, is not refused but falls back to 2592000 seconds, which is 30 days.
    struct Case {
        int expiryClass;
        const char* seconds;
    } cases[] = {{0, "60"}, {1, "3600"}, {2, "86400"}, {3, "604800"}, {7, "2592000"}, {-1, "2592000"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(service.EncodeSendMessage(p, "invite/friend", nullptr, 0, nullptr, c.expiryClass, 0, 0));
        const std::string text = MessageText(p);
        // Both newlines matter: without the closing one, a search for expires=60 would also match
        // expires=604800.
        EXPECT_NE(std::string::npos, text.find(std::string("\nexpires=") + c.seconds + "\n")) << text;
        EXPECT_EQ(std::string::npos, text.find("to.[]")) << "no recipients, no list";
        EXPECT_NE(std::string::npos, text.find("\ndeliveryType=standard\npurgeStrategy=all\n"));
    }
    // Indexes outside the tables are refused and the packet cannot be sent.
    for (const auto& bad : {std::pair<int, int>{2, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        // The pair is delivery index, then purge index. Delivery 2 and purge 3 are the first
        // values past the names the tables hold, and -1 is tried on both sides.
        EXPECT_FALSE(service.EncodeSendMessage(p, "invite/friend", nullptr, 0, nullptr, 0, bad.first, bad.second));
        EXPECT_TRUE(p.HasError());
        // The encoder has already written the transaction name when it refuses, so the text alone
        // does not look broken. The return value and the packet's error flag are what tell a
        // caller.
        EXPECT_EQ("TXN=SendMessage\n", MessageText(p));
    }
    p.ReleaseChunks();
}

TEST(MessageServicePackets, FilterListsBoxAndSettings)
{
    vorntest::VornRuntime runtime;
    Vorn::ExtensibleMessageService service(nullptr);
    Vorn::FieldPacket p;
    // An empty box and absent filters leave no line in the request, while the chunk size is
    // written even when it is 0, as the next request shows.
    service.EncodeGetMessages(p, "", nullptr, 0, nullptr, 0, nullptr, 0, 20);
    EXPECT_EQ("TXN=GetMessages\nchunkSize=20\n", MessageText(p));
    const char* types[] = {"invite/club"};
    const int32_t ids[] = {3, 9};
    service.EncodeGetMessages(p, Vorn::ExtensibleMessageService::kInbox, types, 1, ids, 2, nullptr, 0, 0);
    EXPECT_EQ("TXN=GetMessages\nmessageTypes.[]=1\nmessageTypes.0=invite/club\nmessageIds.[]=2\nmessageIds.0=3\n"
              "messageIds.1=9\nbox=inbox\nchunkSize=0\n",
              MessageText(p));
    const char* attachmentTypes[] = {"text/plain"};
    // The absent first list leaves no line, and the flag at the end is written as 1.
    service.EncodeModifySettings(p, nullptr, 0, attachmentTypes, 1, true);
    EXPECT_EQ("TXN=ModifySettings\nretrieveAttachmentTypes.[]=1\nretrieveAttachmentTypes.0=text/plain\n"
              "notifyMessages=1\n",
              MessageText(p));
    // The count decides, not the array: ids holds 3 and 9, but with a count of 1 only 3 is
    // written. The same packet is encoded again and again here, and nothing of the earlier request
    // remains in it.
    service.EncodePurgeMessages(p, ids, 1);
    EXPECT_EQ("TXN=PurgeMessages\nmessageIds.[]=1\nmessageIds.0=3\n", MessageText(p));
    service.EncodeDeleteMessages(p, nullptr, 0);
    EXPECT_EQ("TXN=DeleteMessages\n", MessageText(p));
    const char* keys[] = {"note"};
    service.EncodeGetMessageAttachments(p, 12, keys, 1);
    EXPECT_EQ("TXN=GetMessageAttachments\nmessageId=12\nkeys.[]=1\nkeys.0=note\n", MessageText(p));
    p.ReleaseChunks();
}

TEST(MessageServicePackets, AttachmentsAsTextOrBase64)
{
    vorntest::VornRuntime runtime;
    Vorn::ExtensibleMessageService service(nullptr);
    Vorn::Attachments* a = Vorn::CreateAttachments(4);
    ASSERT_NE(nullptr, a);
    a->Set("blob", "application/octet-stream", "\x01\x02\x03", 3);
    a->Set("note", "TEXT/Plain", "hi", 2);
    Vorn::FieldPacket p;
    EXPECT_TRUE(service.EncodeSendMessage(p, "invite/game", nullptr, 0, a, 0, 0, 0));
    const std::string text = MessageText(p);
    EXPECT_NE(std::string::npos, text.find("\nattachments.0.data=AQID\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nattachments.1.data=hi\n")) << "any letter case of text/ is text";
    EXPECT_NE(std::string::npos, text.find("\nattachments.[]=2\n"));
    // The encoder does not take ownership of the attachments, so they are deleted here, while the
    // runtime is still alive.
    delete a;
    p.ReleaseChunks();
}

TEST(MessageServicePackets, MessagesRecipientsSenderAndExpiry)
{
    vorntest::VornRuntime runtime;
    // Message 0 has a sender id of 0 and a recipient with a negative id. Message 1 has no type and
    // a negative recipient count, so the two together cover the readers' refusals beside their
    // normal results.
    MessageReply reply("TXN=GetMessages\nnextChunkFlag=1\nmessages.[]=2\nmessages.0.messageId=41\n"
                       "messages.0.messageType=invite/game\nmessages.0.timeSent=\"MAR-04-2027 00:00:00\"\n"
                       "messages.0.expiration=3600\nmessages.0.from.id=0\nmessages.0.from.name=nobody\n"
                       "messages.0.to.[]=2\nmessages.0.to.0.id=7\nmessages.0.to.0.name=Ash\nmessages.0.to.1.id=-3\n"
                       "messages.1.messageId=42\nmessages.1.from.id=9\nmessages.1.from.name=Birch\n"
                       "messages.1.to.[]=-5\nmessages.1.attachments.[]=1\nmessages.1.attachments.0.key=k\n"
                       "messages.1.attachments.0.type=text/plain\nmessages.1.attachments.0.data=hello\n");
    const Vorn::MessageList list(reply.packet);
    EXPECT_TRUE(list.NextChunk());
    ASSERT_EQ(2, list.Count());
    const Vorn::Message first = list.At(0);
    EXPECT_EQ(41, first.GetMessageId());
    char type[64];
    ASSERT_TRUE(first.GetMessageType(type));
    EXPECT_STREQ("invite/game", type);
    Vorn::MessageUserRef user;
    EXPECT_FALSE(first.GetSender(user)) << "a sender id of 0 is not valid";
    ASSERT_EQ(2, first.GetRecipientCount());
    ASSERT_TRUE(first.GetRecipient(0, user));
    char name[32];
    ASSERT_TRUE(user.GetName(name, sizeof(name)));
    EXPECT_STREQ("Ash", name);
    // The count still includes this entry, whose id is -3, so a loop up to GetRecipientCount has
    // to check the result of GetRecipient for each index.
    EXPECT_FALSE(first.GetRecipient(1, user));
    Vorn::VornDateTime expiry;
    // The expiry is the sending time plus the expiration in seconds: midnight on March 4 plus 3600
    // gives 01:00 on the same day.
    ASSERT_TRUE(first.GetExpiryTime(expiry));
    EXPECT_EQ(4, expiry.Day());
    EXPECT_EQ(1, expiry.Hour());
    EXPECT_EQ(0, expiry.Minute());

    const Vorn::Message second = list.At(1);
    EXPECT_EQ(0, second.GetRecipientCount()) << "a negative count reads as none";
    // The buffer still holds invite/game from the first message, so the empty string below proves
    // that a failed read clears it.
    EXPECT_FALSE(second.GetMessageType(type));
    EXPECT_STREQ("", type);
    ASSERT_TRUE(second.GetSender(user));
    EXPECT_EQ(9, user.GetId());
    Vorn::Attachments* a = Vorn::CreateAttachments(2);
    second.ReadAttachments(*a);
    uint32_t size = 0;
    const uint8_t* data = a->GetData("k", &size);
    ASSERT_NE(nullptr, data);
    // The size is checked only from below, so the comparison covers the first 5 bytes and not the
    // size reported.
    EXPECT_LE(5u, size);
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(data), 5));
    delete a;

    // The count is announced without a single entry behind it. Taken at its word, it would send a
    // caller's loop round two billion times.
    MessageReply huge("TXN=GetMessages\nmessages.[]=2000000000\n");
    EXPECT_LT(Vorn::MessageList(huge.packet).Count(), 10) << "the count is capped by the packet";
    // The status count is read from the list's length line, even though no status entry follows
    // it.
    MessageReply sent("TXN=SendMessage\nstatus.[]=1\nmessageId=77\n");
    const Vorn::SendMessageReply r(sent.packet);
    EXPECT_EQ(77, r.messageId);
    EXPECT_EQ(1, r.statusCount);
}

// ---- the game's messenger, online ----

struct RecordingMessenger {
    // One line for each callback, in order of arrival. The online test waits for this list to
    // reach a size and then checks the newest entries by index.
    std::vector<std::string> events;
    static void OnMessage(void* self, Vorn::FieldPacket* packet)
    {
        // An event carries one message with its fields at the top level of the packet, such as
        // messageId=31, and not under messages.0 as in a list reply.
        const Vorn::Message m(*packet, "");
        Vorn::MessageUserRef from;
        // Zero-filled because the results of the two reads below are not checked: if no name is
        // written, the event line ends after "from".
        char name[32] = {};
        m.GetSender(from);
        from.GetName(name, sizeof(name));
        static_cast<RecordingMessenger*>(self)->events.push_back("message " + std::to_string(m.GetMessageId()) +
                                                                 " from " + name);
    }
    static void OnPurged(void* self, Vorn::FieldPacket* packet)
    {
        const Vorn::PurgedMessages purged(*packet);
        std::string t = "purged";
        for (int i = 0; i < purged.Count(); ++i)
            t += " " + std::to_string(purged.IdAt(i));
        static_cast<RecordingMessenger*>(self)->events.push_back(t);
    }
    // Runs for a reply and for a failed send alike, so the error is recorded first. Without a
    // message id in the packet the id reads as 0.
    void OnSendReply(Vorn::FieldPacket* reply, void*, int)
    {
        events.push_back("sent " + std::to_string(reply->Error()) + " id " +
                         std::to_string(Vorn::SendMessageReply(*reply).messageId));
    }
};

// Answers SendMessage with the fixed id 501 and leaves the other requests to the default script.
vornserver::Answer MessengerAnswer(const vornserver::Frame& request)
{
    if (request.Field("TXN") == "SendMessage") {
        vornserver::Answer a;
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=SendMessage\nstatus.[]=0\nmessageId=501\n"));
        return a;
    }
    return vornserver::DefaultAnswer(request);
}

TEST(MessageServiceOnline, TheMessengerHearsEventsAndSendsMessages)
{
    vorntest::VornRuntime runtime;
    // Taken before the client exists and compared after the inner block has closed, when client,
    // messenger and request are gone. Anything declared outside that block would blur the
    // comparison.
    const size_t blocksAtStart = runtime.LiveBlocks();
    {
        vorntest::ScriptedClient client;
        // The service is registered while the client starts, ahead of the connect, so that the hub
        // has it in its slot when it is asked for below.
        ASSERT_TRUE(client.Start(&MessengerAnswer, [](Vorn::TitleParameters* tp) {
            tp->GetServiceRegistrar().RegisterExtensibleMessageService();
        }));
        ASSERT_TRUE(client.ConnectAndWait());
        auto* service = static_cast<Vorn::ExtensibleMessageService*>(
            Vorn::GetServiceHub()->GetService(Vorn::ServiceHubImpl::kExtensibleMessageSlot));
        ASSERT_NE(nullptr, service) << "the registrar entry creates the service";
        Vorn::TransactorImpl* engine = service->GetTransactor();
        ASSERT_NE(nullptr, engine);
        // The handlers and send callbacks work through a plain pointer to this object, so it has
        // to stay alive for as long as the client is pumped.
        RecordingMessenger messenger;
        using Svc = Vorn::ExtensibleMessageService;
        // Both handlers are registered before the server pushes anything, since the test waits for
        // exactly these two events. The lambda only drops the two arguments that OnMessage does
        // not take.
        ASSERT_TRUE(engine->RegisterHandler(
            &Svc::kTxns[Svc::kAsyncMessageEvent],
            Vorn::TxnFunctor([](void* o, Vorn::FieldPacket* p, void*, int) { RecordingMessenger::OnMessage(o, p); },
                             &messenger),
            &messenger));
        ASSERT_TRUE(engine->RegisterHandler(
            &Svc::kTxns[Svc::kAsyncPurgedEvent],
            Vorn::TxnFunctor([](void* o, Vorn::FieldPacket* p, void*, int) { RecordingMessenger::OnPurged(o, p); },
                             &messenger),
            &messenger));
        // The kind xmsg leads to the message service, and the TXN line then picks the handler
        // within it.
        client.server->Send(vornserver::Push("xmsg", "TXN=AsyncMessageEvent\nmessageId=31\nfrom.id=9\n"
                                                     "from.name=Birch\nmessageType=invite/friend\n"));
        client.server->Send(vornserver::Push("xmsg", "TXN=AsyncPurgedEvent\nmessageIds.[]=2\nmessageIds.0=31\n"
                                                     "messageIds.1=32\n"));
        ASSERT_TRUE(client.Pump([&] { return messenger.events.size() == 2; }));
        EXPECT_EQ("message 31 from Birch", messenger.events[0]);
        EXPECT_EQ("purged 31 32", messenger.events[1]);

        Vorn::FieldPacket request;
        const int64_t to[] = {9};
        // Expiry class 1, delivery index 0 and purge index 1, checked below as 3600 and
        // all-recipients in the frame that was sent.
        ASSERT_TRUE(service->EncodeSendMessage(request, "invite/friend", to, 1, nullptr, 1, 0, 1));
        engine->SendWithCallback<RecordingMessenger, &RecordingMessenger::OnSendReply>(request, &messenger, nullptr,
                                                                                       10000);
        ASSERT_TRUE(client.Pump([&] { return messenger.events.size() == 3; }));
        EXPECT_EQ("sent 0 id 501", messenger.events[2]);
        const auto frames = client.Sent("SendMessage");
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ("3600", frames[0].Field("expires"));
        EXPECT_EQ("all-recipients", frames[0].Field("purgeStrategy"));

        // A refused delivery index never reaches the server: the send fails with -103.
        EXPECT_FALSE(service->EncodeSendMessage(request, "invite/friend", to, 1, nullptr, 1, 5, 1));
        // The refused packet is sent on purpose. The callback still runs, with -103 from the
        // packet and no message id, and the count of sent frames stays at 1.
        engine->SendWithCallback<RecordingMessenger, &RecordingMessenger::OnSendReply>(request, &messenger, nullptr,
                                                                                       10000);
        ASSERT_TRUE(client.Pump([&] { return messenger.events.size() == 4; }));
        EXPECT_EQ("sent -103 id 0", messenger.events[3]);
        EXPECT_EQ(1u, client.Sent("SendMessage").size());
        // The chunks go back before the block closes, ahead of the final count of live blocks.
        request.ReleaseChunks();
    }
    EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
}

} // namespace
