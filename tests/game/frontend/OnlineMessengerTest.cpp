// The messenger screens and the messenger chat: the conversation's last records, typing and
// sending a line, a received message, blocking; the messenger's user list by tab, the user menu,
// the search typed on the keyboard, the overlay the framework opens and the login first.
#include "FrameworkTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/online/FEMessenger.h"
#include "game/frontend/online/FEMessengerChat.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineTransport.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/online/ConnectionSys.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/users/UserManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using FE::FEMessengerChatStateManager;
using FE::FEMessengerStateManager;
using FE::MessengerScreen;

// A connection client that does nothing on its own. The fixture passes it to ConnectionSys, and a
// test changes the connection only through managerState, which is how LogIn() takes it from 0 to
// the logged-in value.
class MsgrClient final : public IOnlineConnectionClient {
public:
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return managerState; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
    int32_t managerState = 0;
};

// Takes the place of the front end's sound player for the length of a test: it notes the hashed
// key of a requested sound and reports success, so Played() can search the keys afterwards.
class MsgrSounds final : public IFrontEnd {
public:
    bool PlayUISound(uint32_t key) override
    {
        keys.push_back(key);
        return true;
    }
    std::vector<uint32_t> keys;
};

// The client's allocator is set before the fixture's user manager is made.
struct MsgrAllocator {
    MsgrAllocator() { Vorn::Allocator::Init(nullptr, nullptr); }
};

// Shared set-up for the tests below: a live messenger for the local user "me" (id 1), with both
// mailboxes past their first fetch, under the framework's screens and recorded movie calls.
// Messages and server replies are put straight into the messenger's objects, so no network takes
// part and a test decides exactly when something arrives.
class OnlineMessengerFixture : public FrameworkFixture {
protected:
    // The order matters: the local user must be known to the user manager before the messenger is
    // built over it, and the mailboxes exist only once the messenger does. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        // Install() hands back the front end that was there before; TearDown() puts it back so the
        // recorder does not outlive this fixture.
        previousFrontEnd = Seam<IFrontEnd>::Install(&sounds);
        users.SetLocalUser("me", 1);
        messenger = CreateQvMessenger(&users);
        ASSERT_NE(messenger, nullptr);
        // Both boxes get an empty first reply before a test adds messages, so what Arrive()
        // delivers later comes after the initial fetch.
        EndInitialFetch(messenger->Inbox());
        EndInitialFetch(messenger->Outbox());
        // Gives the framework the real messenger factory. The overlay test depends on it: it
        // expects a real FEMessengerStateManager inside the bundle and no requests in
        // FEGetFlowStandInLog().
        FEGetFlowHooks().createMessenger = &FE::CreateMessengerStateManager;
    }
    // Undoes the set-up from the top down: keyboard and flows first, then screens, then the lists,
    // then the messenger. The flows register themselves as the messenger's view listener, so they
    // must go while it still exists. The user manager is a member and is destroyed after all of
    // this.
    void TearDown() override
    {
        FE::FEKeyboard::Get().Cancel();
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        // The lists exist only if Associate() ran, and a test may have reset them already, hence
        // the null checks. The messenger was given raw pointers, so a list is taken out of it
        // before the owning pointer frees the list.
        if (friends != nullptr)
            messenger->RemoveList(friends.get());
        if (blocked != nullptr)
            messenger->RemoveList(blocked.get());
        friends.reset();
        blocked.reset();
        DestroyQvMessenger();
        Seam<IFrontEnd>::Install(previousFrontEnd);
        ConnectionSys::Destroy();
        FrameworkFixture::TearDown();
    }
    // Brings the connection to the state IsOnlineLoggedIn() accepts; the messenger flow opens its
    // list only then. A failed ASSERT leaves just this helper, and the calling test goes on.
    void LogIn()
    {
        ConnectionSys::Get()->Connect();
        ConnectionSys::Get()->CompleteLogin(false);
        client.managerState = 5;
        ASSERT_TRUE(IsOnlineLoggedIn());
    }
    // Answers a mailbox's fetch with a list of zero messages. In these packets "name.[]" holds the
    // number of entries and "name.0.field" addresses the first one, as in the recipients that
    // Arrive() writes.
    void EndInitialFetch(QvMessengerMailbox& box)
    {
        Vorn::FieldPacket empty;
        empty.SetIntField("messages.[]", 0);
        box.HandleFetchReply(&empty);
    }
    // A message from one user to another; a chat carries its line as "BODY".
    void Arrive(QvMessengerMailbox& box, int32_t id, const char* type, int64_t sent, int64_t fromId,
                const char* fromName, int64_t toId, const char* toName, const char* body = nullptr)
    {
        // Builds the packet as the server would send it and hands it to the mailbox directly. The
        // same helper serves both directions: inbox messages go to user 1, outbox messages come
        // from user 1.
        Vorn::FieldPacket p;
        p.SetIntField("messageId", id);
        p.SetString("messageType", type);
        Vorn::VornDateTime when;
        // The time is given in whole seconds and travels as text, so small numbers such as 100 and
        // 101 are enough to put messages in order.
        when.FromSeconds(sent);
        char text[64];
        when.ToString(text, int(sizeof(text)));
        p.SetString("timeSent", text);
        p.SetInt64("expiration", 3600);
        p.SetInt64("from.id", fromId);
        p.SetString("from.name", fromName);
        p.SetIntField("to.[]", 1);
        p.SetInt64("to.0.id", toId);
        p.SetString("to.0.name", toName);
        // Invitations are sent without a body and then carry no attachments at all, while a chat
        // has exactly one.
        if (body != nullptr) {
            Vorn::Attachments* a = Vorn::CreateAttachments(1);
            // The size includes the closing zero, so "hi" is stored as 3 bytes and can be read
            // back as a C string.
            a->Set("BODY", "application/octet-stream", body, uint32_t(std::strlen(body) + 1));
            // The attachments are written into the packet before they are deleted; this helper
            // owns the object that CreateAttachments() returned.
            a->WriteToPacket(p, "attachments");
            delete a;
        }
        box.AddMessage(Vorn::Message(p, ""));
    }
    // Shorthand for the usual case: a chat line from "ann" (id 7) to the local user. Tests that
    // need another sender call Arrive() themselves.
    void ChatFrom(int32_t id, int64_t sent, const char* body)
    {
        Arrive(messenger->Inbox(), id, "message/chat", sent, 7, "ann", 1, "me", body);
    }
    // Advances the framework by n frames. Pushing, popping and dialogs take a few frames to
    // settle, which is why tests run some between an action and the check of its screen.
    void Run(int n) { Frames(FEManager::GetOrCreate(), n); }
    // Feeds the keyboard one character at a time, widening each char by itself, so it suits plain
    // ASCII only; tests with two-byte letters call OnKeyChar() directly. The flow's own copy of
    // the text is brought up to date by a frame or by the Accept press that follows.
    void Type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            FE::FEKeyboard::Get().OnKeyChar(char16_t(*p));
    }
    // Compares by hash, since the front end receives keys and not names. The list is not emptied
    // during a test, so a hit means the sound was requested at some point since SetUp().
    bool Played(const char* name) const
    {
        for (uint32_t k : sounds.keys)
            if (k == bStringHash(name))
                return true;
        return false;
    }
    // Opens the chat flow directly, without the messenger screen and without a login. Tests that
    // make the chat end look at GetChild() or Active() afterwards and leave the returned pointer
    // alone.
    FEMessengerChatStateManager* StartChat(int64_t userId)
    {
        auto* flow = static_cast<FEMessengerChatStateManager*>(FE::CreateMessengerChatStateManager(0, userId));
        EXPECT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
        Run(3);
        return flow;
    }
    // Call LogIn() first: without a login the flow starts in kStateLogin and screen 20 is not
    // opened, as the login test shows.
    FEMessengerStateManager* StartMessenger()
    {
        auto* flow = static_cast<FEMessengerStateManager*>(FE::CreateMessengerStateManager(0));
        EXPECT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
        Run(3);
        return flow;
    }
    // Builds the text the movie recorder is searched for: the screen's path, a dot and the call.
    // The path is looked up now, so the screen must still be open when the check is made;
    // otherwise the result is a text that makes a positive check fail instead of reading a null
    // screen.
    std::string ScreenCall(int32_t screenId, const std::string& call)
    {
        FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(screenId);
        return screen != nullptr ? std::string(screen->GetScreenPath()) + "." + call : std::string("(no screen)");
    }
    // The user lists of the server: friends and blocked users.
    void Associate(std::vector<std::pair<const char*, int64_t>> friendUsers,
                   std::vector<std::pair<const char*, int64_t>> blockedUsers)
    {
        // The fixture owns both lists and the messenger borrows them. They share the messenger's
        // user manager, so "bob" with id 8 in both lists is one and the same user.
        friends = std::make_unique<QvMessengerUserListOwning>("TessarFriends", kQvOwnerAssociationLists, 1,
                                                              messenger->Users());
        blocked = std::make_unique<QvMessengerUserListOwning>("TessarBlock", kQvOwnerAssociationLists, 1,
                                                              messenger->Users());
        for (auto& [name, id] : friendUsers)
            friends->AddById(name, id);
        for (auto& [name, id] : blockedUsers)
            blocked->AddById(name, id);
        // The lists are added after they are filled, so the messenger sees the complete relations
        // at once.
        messenger->AddList(friends.get());
        messenger->AddList(blocked.get());
    }

    // Members are constructed in the order written here, so the allocator is initialised before
    // the user manager below it. Moving this line down would break that.
    MsgrAllocator allocator;
    Vorn::UserManager users{nullptr};
    MsgrClient client;
    MsgrSounds sounds;
    IFrontEnd* previousFrontEnd = nullptr;
    QvMessenger* messenger = nullptr;
    std::unique_ptr<QvMessengerUserListOwning> friends;
    std::unique_ptr<QvMessengerUserListOwning> blocked;
};

// ---- the chat ----

TEST_F(OnlineMessengerFixture, AConversationOf25RecordsShowsRecords6To25)
{
    // Message i is sent at second 100 + i, so order by id and order by time agree. ann writes 25
    // lines, five more than the chat is expected to show.
    for (int i = 1; i <= 25; ++i)
        ChatFrom(i, 100 + i, ("line " + std::to_string(i)).c_str());
    ASSERT_TRUE(messenger->Users().FindById(7)->HasNewChat());
    FEMessengerChatStateManager* chat = StartChat(7);
    ASSERT_NE(FEScreenManager::Get().FindScreen(21), nullptr);
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateReading);
    // The open chat has made itself the messenger's view listener; this is how a later message
    // reaches it without a frame in between.
    EXPECT_EQ(messenger->ViewListener(), chat);
    std::string expected;
    for (int i = 6; i <= 25; ++i)
        expected += "<ann> line " + std::to_string(i) + "\n";
    EXPECT_EQ(chat->ShownLog(), expected);
    EXPECT_TRUE(movie.Called(ScreenCall(21, "SetChatLogText(" + expected + ")")));
    EXPECT_FALSE(messenger->Users().FindById(7)->HasNewChat()) << "shown: no longer pending";
}

TEST_F(OnlineMessengerFixture, AReceivedMessageShowsAtOnceASentLineThirtyTicksLater)
{
    ChatFrom(1, 100, "hello");
    FEMessengerChatStateManager* chat = StartChat(7);
    EXPECT_EQ(chat->ShownLog(), "<ann> hello\n");
    // No frame runs between the arrival and the check: the view listener refreshes the log during
    // AddMessage() itself.
    ChatFrom(2, 101, "still there?");
    EXPECT_EQ(chat->ShownLog(), "<ann> hello\n<ann> still there?\n");

    // Typing and sending.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateTyping);
    EXPECT_TRUE(FE::FEKeyboard::Get().IsActive());
    // The keyboard is opened with the chat's own limit, the same 79 that the cut-off test below
    // measures in ChatText().
    EXPECT_EQ(FE::FEKeyboard::Get().MaxLength(), 79);
    EXPECT_TRUE(movie.Called(ScreenCall(21, "ConfigureForTyping()")));
    Type("yes");
    Run(1);
    EXPECT_STREQ(chat->ChatText(), "yes");
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    EXPECT_STREQ(chat->ChatText(), "") << "sent and emptied";
    // Sending starts a countdown of 30 ticks. The sent line does not enter the log here; it
    // appears when the log is read again at zero.
    EXPECT_EQ(chat->RefreshCountdown(), 30);
    EXPECT_TRUE(FE::FEKeyboard::Get().IsActive()) << "ready for the next line";
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateTyping);

    // The server stores the line without telling the screen.
    messenger->SetViewListener(nullptr);
    Arrive(messenger->Outbox(), 3, "message/chat", 102, 1, "me", 7, "ann", "yes");
    messenger->SetViewListener(chat);
    // 30 - 29 leaves 1, and the log must still be the old one; the next tick reaches 0 and rereads
    // the conversation, now with "<me> yes" at its end.
    Run(29);
    EXPECT_EQ(chat->RefreshCountdown(), 1);
    EXPECT_EQ(chat->ShownLog(), "<ann> hello\n<ann> still there?\n");
    Run(1);
    EXPECT_EQ(chat->RefreshCountdown(), 0);
    EXPECT_EQ(chat->ShownLog(), "<ann> hello\n<ann> still there?\n<me> yes\n");
}

TEST_F(OnlineMessengerFixture, BackWhileTypingDiscardsTheTypedText)
{
    FEMessengerChatStateManager* chat = StartChat(7);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    // The percent signs must come through as plain characters: typed text is data and may not be
    // used as a format string.
    Type("secret %s%n");
    Run(1);
    EXPECT_STREQ(chat->ChatText(), "secret %s%n");
    // Back reaches a flow as the escape command while the keyboard is open.
    FEManager::GetOrCreate().SendCommand(FEStateManager::kCommandEsc);
    EXPECT_TRUE(Played("SOUND_BACK"));
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateReading);
    EXPECT_STREQ(chat->ChatText(), "");
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
    EXPECT_TRUE(movie.Called(ScreenCall(21, "ConfigureForNotTyping()")));
    // Typing again starts from nothing.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    // A frame copies the keyboard's text into the chat's, so anything left over from the discarded
    // line would show up here.
    Run(1);
    EXPECT_STREQ(chat->ChatText(), "");
    EXPECT_TRUE(FE::FEKeyboard::Get().GetText().empty());
}

TEST_F(OnlineMessengerFixture, ALongChatLineIsCutAtTheChatBuffer)
{
    FEMessengerChatStateManager* chat = StartChat(7);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    // 120 characters are typed against a limit of 79, so the last 41 are dropped.
    Type(std::string(120, 'x').c_str());
    Run(1);
    EXPECT_EQ(std::strlen(chat->ChatText()), 79u);
    // Two-byte characters are never split at the end of the buffer.
    FEManager::GetOrCreate().SendCommand(FEStateManager::kCommandEsc);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    // Each of these letters takes two bytes in the chat text. 79 of them fit the keyboard's limit
    // but need 158 bytes; the buffer takes 39 whole letters, 78 bytes, and leaves the odd byte
    // unused instead of storing half a letter.
    for (int i = 0; i < 79; ++i)
        FE::FEKeyboard::Get().OnKeyChar(u'\u00e9');
    Run(1);
    EXPECT_EQ(std::strlen(chat->ChatText()), 78u);
}

TEST_F(OnlineMessengerFixture, BlockingAsksFirstAndThenLeaves)
{
    ChatFrom(1, 100, "hi");
    FEMessengerChatStateManager* chat = StartChat(7);
    // The press only asks. The state changes at once, while the dialog's screen needs the frames
    // that follow.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateBlockQuestion);
    Run(2);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    // Answer 0 declines: the chat returns to reading and nothing is recorded in the association
    // log. Answer 1, further down, blocks user 7 and ends the chat.
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_EQ(chat->GetState(), FEMessengerChatStateManager::kStateReading);
    EXPECT_TRUE(messenger->AssociationLog().empty());
    Run(2);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    Run(2);
    EXPECT_TRUE(FEDialogAnswer(1));
    EXPECT_EQ(messenger->AssociationLog(), (std::vector<std::string>{"block 7"}));
    Run(3);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
    EXPECT_EQ(FEMessengerChatStateManager::Active(), nullptr);
    // The chat must take itself out of the messenger when it ends, or the next message would be
    // reported to a flow that is gone.
    EXPECT_EQ(messenger->ViewListener(), nullptr);
}

TEST_F(OnlineMessengerFixture, AChatWithAnUnknownUserShowsNothingAndBlockLeaves)
{
    // Nobody with id 99 was ever made known, so there is no conversation to read and no one to
    // block. The block button then leaves the chat without a dialog having to be answered.
    FEMessengerChatStateManager* chat = StartChat(99);
    EXPECT_EQ(chat->ShownLog(), "");
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    Run(3);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
}

// ---- the messenger screen ----

TEST_F(OnlineMessengerFixture, NotLoggedInTheLoginFlowComesFirst)
{
    // LogIn() is left out on purpose. The flow is pushed by hand and checked before any frame, so
    // the login child is seen right after the push.
    auto* flow = static_cast<FEMessengerStateManager*>(FE::CreateMessengerStateManager(0));
    ASSERT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateLogin);
    EXPECT_NE(flow->GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(20), nullptr);
}

TEST_F(OnlineMessengerFixture, TheOverlayWrapsTheMessengerInItsBundle)
{
    LogIn();
    // The bundle is what the caller gets and pushes; the messenger flow is created inside it and
    // is reached through Active().
    FEBundleStateManager* overlay = CreateMessengerOverlayStateManager(0);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(FEManager::GetOrCreate().PushChildManager(overlay, 0));
    Run(3);
    ASSERT_NE(FEMessengerStateManager::Active(), nullptr);
    EXPECT_NE(dynamic_cast<MessengerScreen*>(FEScreenManager::Get().FindScreen(20)), nullptr);
    EXPECT_EQ(FEMessengerStateManager::Active()->GetState(), FEMessengerStateManager::kStateList);
    EXPECT_EQ(messenger->ViewListener(), FEMessengerStateManager::Active());
    // The real messenger took the request through the hook installed in SetUp(), so nothing was
    // logged in its place.
    EXPECT_TRUE(FEGetFlowStandInLog().requests.empty());
    // The game room's request to close it.
    FEMessengerStateManager::Active()->RequestExit();
    Run(4);
    EXPECT_EQ(FEMessengerStateManager::Active(), nullptr);
    EXPECT_EQ(messenger->ViewListener(), nullptr);
}

TEST_F(OnlineMessengerFixture, AnExitRequestedBeforeTheScreenEnteredWaitsForIt)
{
    LogIn();
    // Must be set before the messenger starts: the screen now counts as entering until
    // EnterComplete() is called, which gives the test a moment in which to request the exit.
    FEScreenManager::Get().moviesReportEnter = true;
    FEMessengerStateManager* flow = StartMessenger();
    flow->RequestExit();
    // The request is kept, not lost: the flow stays active while its screen is entering and leaves
    // in the frames after EnterComplete().
    EXPECT_TRUE(flow->ExitDeferred());
    EXPECT_EQ(FEMessengerStateManager::Active(), flow);
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    Run(4);
    EXPECT_EQ(FEMessengerStateManager::Active(), nullptr);
}

TEST_F(OnlineMessengerFixture, TheFriendsTabNeverListsABlockedUser)
{
    LogIn();
    // bob's invitation and carl's chat came before bob was blocked.
    Arrive(messenger->Inbox(), 1, "invite/friend", 100, 8, "bob", 1, "me");
    Arrive(messenger->Inbox(), 2, "message/chat", 101, 9, "carl", 1, "me", "hey");
    // bob is in both lists and has sent an invitation besides; being blocked outweighs both. carl
    // is in neither list and appears on the friends tab only because his chat is pending.
    Associate({{"ann", 7}, {"bob", 8}}, {{"bob", 8}});
    StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    FE::MessengerConfig config = screen->BuildConfig();
    EXPECT_EQ(config.selectedTab, 1);
    EXPECT_EQ(config.names, (std::vector<std::string>{"carl", "ann"})) << "carl needs attention";
    EXPECT_EQ(config.messagePending, (std::vector<bool>{true, false}));
    EXPECT_EQ(config.listSize, 2);
    EXPECT_EQ(screen->UserIdAt(0), 9);
    EXPECT_EQ(screen->UserIdAt(1), 7);
    // Row 2 lies past the two rows shown, so there is no user behind it and the answer is -1.
    EXPECT_EQ(screen->UserIdAt(2), -1);
    screen->SetSelectedTab(MessengerScreen::kTabBlocked);
    config = screen->BuildConfig();
    EXPECT_EQ(config.names, (std::vector<std::string>{"bob"}));
    // bob's invitation is still in the inbox, but he is also a friend, so it does not count as
    // pending.
    EXPECT_EQ(config.friendRequestPending, (std::vector<bool>{false})) << "a friend has no invitation";
}

TEST_F(OnlineMessengerFixture, MoveTabIsIgnoredWhileTheKeyboardIsActive)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    // The tabs run from 1 to 4 and wrap round: from 1 a step back gives 4, a step forward gives 1
    // again, and the next gives 2.
    screen->MoveTab(-1);
    EXPECT_EQ(screen->SelectedTab(), 4);
    screen->MoveTab(1);
    EXPECT_EQ(screen->SelectedTab(), 1);
    screen->MoveTab(1);
    EXPECT_EQ(screen->SelectedTab(), 2);
    EXPECT_TRUE(movie.Called(ScreenCall(20, "UpdateUI()")));
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearchTyping);
    ASSERT_TRUE(FE::FEKeyboard::Get().IsActive());
    EXPECT_TRUE(Played("ONLINE_QvM_SEARCH"));
    // Same call as before, but the keyboard is open now: the tab stays at 2, so the list does not
    // change under the search being typed.
    screen->MoveTab(1);
    EXPECT_EQ(screen->SelectedTab(), 2);
}

TEST_F(OnlineMessengerFixture, ATwoLetterSearchNeverReachesTheMessenger)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    Type("an");
    Run(1);
    EXPECT_STREQ(flow->SearchText(), "an");
    // "an" is one letter short of the minimum of three. The flow turns to the notice, and the
    // search count shows that no request was made.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearchTooShort);
    Run(3);
    EXPECT_EQ(messenger->SearchCount(), 0);
    ASSERT_TRUE(FEDialogAnswer(0));
    Run(2);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);

    // Three letters search for the names that begin with them.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    // No frame runs between typing and Accept here, so the press itself has to take up the
    // keyboard's latest text.
    Type("ann");
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearching);
    Run(3);
    EXPECT_EQ(messenger->SearchCount(), 1);
    // The star is added on the way to the messenger and makes the typed text a prefix, which is
    // how "ann" can find "annika".
    EXPECT_STREQ(messenger->LastSearch(), "ann*");
    Vorn::FieldPacket reply;
    reply.SetIntField("users.[]", 1);
    reply.SetString("users.0.name", "annika");
    reply.SetInt64("users.0.id", 12);
    // Plays the server's part. Until a reply is handed in, the flow stays in kStateSearching
    // however many frames run.
    messenger->HandleSearchReply(&reply);
    Run(3);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
    ASSERT_NE(MessengerScreen::Get(), nullptr);
    // A successful search moves the screen to the search tab by itself, so the result is visible
    // without a tab change.
    EXPECT_EQ(MessengerScreen::Get()->SelectedTab(), MessengerScreen::kTabSearch);
    EXPECT_EQ(MessengerScreen::Get()->BuildConfig().names, (std::vector<std::string>{"annika"}));
}

TEST_F(OnlineMessengerFixture, ASearchFindingNobodySaysSo)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    Type("zzz");
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    Run(3);
    Vorn::FieldPacket none;
    // A valid reply with zero users, so this is an answered search that found no one and not a
    // failed request.
    none.SetIntField("users.[]", 0);
    messenger->HandleSearchReply(&none);
    Run(3);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateNobodyFound);
    EXPECT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_NE(FEScreenManager::Get().FindScreen(20), nullptr) << "only the searching message left";
    // Taking away the searching message must not take the list with it: the list stays below and
    // the notice lies above it, which makes two screens.
    EXPECT_EQ(FEScreenManager::Get().Depth(), 2) << "the list and the notice";
    // The notice answered, the list is the messenger's screen still: Back takes it away.
    ASSERT_TRUE(FEDialogAnswer(0));
    Run(3);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
    EXPECT_EQ(FEScreenManager::Get().Depth(), 1);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonBack);
    Run(4);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(20), nullptr) << "the messenger left with its screen";
}

TEST_F(OnlineMessengerFixture, TheLocalUsersMenuOffersOnlyProfile)
{
    LogIn();
    Associate({}, {});
    // Puts both users into the search results, so they are known to the user manager without being
    // friends. Id 1 is the local user himself.
    messenger->SearchResults().AddById("me", 1);
    messenger->SearchResults().AddById("ann", 7);
    StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    screen->ShowUserMenu(true, 1);
    // An empty label after the comma is what these five options get when the menu is opened on
    // oneself. Profile is not among them.
    for (const char* option : {"friend", "chat", "game", "block", "feedback"})
        EXPECT_TRUE(movie.Called(ScreenCall(20, std::string("SetUserMenuOption(") + option + ",)"))) << option;
    EXPECT_TRUE(movie.Called(ScreenCall(20, "ShowUserMenu(true)")));
    // The recorder keeps earlier calls, so it is emptied first; otherwise the checks for ann could
    // be met by the menu opened just before.
    movie.calls.clear();
    screen->ShowUserMenu(true, 7);
    EXPECT_TRUE(movie.Called(ScreenCall(20, "SetUserMenuOption(friend,~ON_MESSENGER_FRIEND_REQ_SEND)")));
    EXPECT_TRUE(movie.Called(ScreenCall(20, "SetUserMenuOption(chat,~ON_MESSENGER_MESSAGING)")));
    EXPECT_TRUE(movie.Called(ScreenCall(20, "SetUserMenuOption(game,)"))) << "no online game";
    EXPECT_TRUE(movie.Called(ScreenCall(20, "SetUserMenuOption(block,~ON_MESSENGER_USER_BLOCK)")));
    EXPECT_TRUE(movie.Called(ScreenCall(20, "SetUserMenuOption(feedback,~ON_FEEDBACK_Lc_TITLE)")));
    EXPECT_EQ(screen->BlockOptionType(), MessengerScreen::kBlock);
}

TEST_F(OnlineMessengerFixture, AUserMenuTableOfRelations)
{
    LogIn();
    // One user for each relation: ann is a friend, bob is blocked, carl has invited the local
    // user, and dora has been invited by him.
    Arrive(messenger->Inbox(), 1, "invite/friend", 100, 9, "carl", 1, "me");
    Arrive(messenger->Outbox(), 2, "invite/friend", 101, 1, "me", 10, "dora");
    Associate({{"ann", 7}}, {{"bob", 8}});
    StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    // Holds user 10 in the user manager while the table is run, so the menu can look her up by id.
    // The Release() at the end of the test must name the same owner.
    messenger->Users().Acquire("dora", 10, kQvOwnerMessages);
    // One row of the expected menu. For bob the friend option has a type but an empty label,
    // because a blocked user is offered unblocking and not friendship.
    struct Row {
        int64_t id;
        int32_t friendType;
        const char* friendLabel;
        int32_t blockType;
    } const rows[] = {
        {7, MessengerScreen::kFriendRemove, "~ON_MESSENGER_FRIEND_REMOVE", MessengerScreen::kBlock},
        {8, MessengerScreen::kFriendCancel, "", MessengerScreen::kUnblock},
        {9, MessengerScreen::kFriendRead, "~ON_MESSENGER_FRIEND_REQ_READ", MessengerScreen::kBlock},
        {10, MessengerScreen::kFriendCancel, "~ON_MESSENGER_FRIEND_REQ_CANCEL", MessengerScreen::kBlock},
    };
    for (const Row& row : rows) {
        // Emptied for each row, so that a label has to come from this row's menu.
        movie.calls.clear();
        screen->ShowUserMenu(true, row.id);
        EXPECT_EQ(screen->FriendOptionType(), row.friendType) << row.id;
        EXPECT_EQ(screen->BlockOptionType(), row.blockType) << row.id;
        EXPECT_TRUE(movie.Called(ScreenCall(20, std::string("SetUserMenuOption(friend,") + row.friendLabel + ")")))
            << row.id;
    }
    messenger->Users().Release(messenger->Users().FindById(10), kQvOwnerMessages);
}

TEST_F(OnlineMessengerFixture, ChoosingChatOpensTheChatAndItsEndReturnsToTheList)
{
    LogIn();
    Associate({{"ann", 7}}, {});
    FEMessengerStateManager* flow = StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    // The rows are built before one is chosen, so that row 0 has a user behind it: ann, the only
    // friend.
    screen->BuildConfig();
    // What the first argument means depends on the state: on the list it is the row that was
    // chosen, in the user menu opened by it one of the kOption values.
    flow->OnOptionSelected(0, 0, 0);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateUserMenu);
    EXPECT_EQ(flow->SelectedUser(), 7);
    EXPECT_TRUE(movie.Called(ScreenCall(20, "ShowUserMenu(true)")));
    flow->OnOptionSelected(FEMessengerStateManager::kOptionChat, 0, 0);
    Run(4);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateChat);
    ASSERT_NE(FEMessengerChatStateManager::Active(), nullptr);
    EXPECT_EQ(FEMessengerChatStateManager::Active()->UserId(), 7);
    EXPECT_NE(FEScreenManager::Get().FindScreen(21), nullptr);
    // The chat replaces the list instead of lying over it, so just one of screens 20 and 21 is
    // open.
    EXPECT_EQ(FEScreenManager::Get().FindScreen(20), nullptr);
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonBack);
    Run(4);
    EXPECT_EQ(FEMessengerChatStateManager::Active(), nullptr);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
    EXPECT_NE(FEScreenManager::Get().FindScreen(20), nullptr);
    // The chat was the view listener while it ran. On its return the messenger flow must register
    // again, or later messages would not refresh the list.
    EXPECT_EQ(messenger->ViewListener(), flow);
}

TEST_F(OnlineMessengerFixture, AGameInvitationErrorIsShownFromTheList)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    // The error is reported from outside the flow, which changes state at once; the dialog itself
    // follows in the frames.
    messenger->ReportGameInvitationError(22);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateGameInvitationError);
    EXPECT_EQ(flow->GameInvitationError(), 22);
    Run(2);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_STREQ(FEDialogScreenActive()->Config().message, FEDialogText(0x66F6457Cu));
    // A second error while the first shows is not stacked.
    messenger->ReportGameInvitationError(20);
    // The error being shown keeps its number: 20 is dropped, and answering the one dialog leads
    // straight back to the list.
    EXPECT_EQ(flow->GameInvitationError(), 22);
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
}

TEST_F(OnlineMessengerFixture, AcceptingAFriendInvitationMakesAFriendAndDeletesTheInvitations)
{
    LogIn();
    Arrive(messenger->Inbox(), 1, "invite/friend", 100, 9, "carl", 1, "me");
    Arrive(messenger->Inbox(), 2, "invite/friend", 101, 9, "carl", 1, "me");
    FEMessengerStateManager* flow = StartMessenger();
    MessengerScreen* screen = MessengerScreen::Get();
    ASSERT_NE(screen, nullptr);
    // Two invitations from the same sender make one row, since the list shows users and not
    // messages.
    ASSERT_EQ(screen->BuildConfig().names, (std::vector<std::string>{"carl"}));
    flow->OnOptionSelected(0, 0, 0);
    flow->OnOptionSelected(FEMessengerStateManager::kOptionFriend, 0, 0);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateFriendInvitation);
    Run(2);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(FEDialogScreenActive()->Config().buttonCount, 3);
    EXPECT_TRUE(FEDialogAnswer(0));
    // Accepting is recorded as three steps in this order. The invitations themselves are still in
    // the inbox until their deletes are answered.
    EXPECT_EQ(messenger->AssociationLog(), (std::vector<std::string>{"add friend 9", "unmute 9", "remove recent 9"}));
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
    // The two deletes are answered: both invitations are gone.
    while (messenger->Inbox().Count() > 0)
        messenger->Inbox().HandleDeleteReply(messenger->Inbox().At(0), 0);
    EXPECT_FALSE(messenger->HasFriendInvitationFrom(messenger->Users().FindById(9)));
}

TEST_F(OnlineMessengerFixture, AFriendInvitationGoneBeforeTheAnswerSaysSo)
{
    LogIn();
    Arrive(messenger->Inbox(), 1, "invite/friend", 100, 9, "carl", 1, "me");
    FEMessengerStateManager* flow = StartMessenger();
    MessengerScreen::Get()->BuildConfig();
    flow->OnOptionSelected(0, 0, 0);
    flow->OnOptionSelected(FEMessengerStateManager::kOptionFriend, 0, 0);
    Run(2);
    // The sender withdrew it meanwhile.
    messenger->Inbox().RemoveById(1);
    // The dialog is still open although its invitation is gone. The flow must look the message up
    // again when the answer comes; it then shows the notice and changes no association.
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateInvitationGone);
    EXPECT_TRUE(messenger->AssociationLog().empty());
}

TEST_F(OnlineMessengerFixture, TheProfileHidesTheListUntilItEnds)
{
    LogIn();
    Associate({{"ann", 7}}, {});
    FEMessengerStateManager* flow = StartMessenger();
    MessengerScreen::Get()->BuildConfig();
    flow->OnOptionSelected(0, 0, 0);
    flow->OnOptionSelected(FEMessengerStateManager::kOptionProfile, 0, 0);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateProfile);
    ASSERT_NE(flow->GetChild(), nullptr);
    // The test ends the profile itself, as the player would by leaving it. The frames after it let
    // the messenger notice that its child is gone and show the list again.
    flow->GetChild()->Exit(0);
    Run(3);
    EXPECT_EQ(flow->GetChild(), nullptr);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
}

TEST_F(OnlineMessengerFixture, TheSearchKeyboardDropsTheKeyThatOpenedIt)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    // A lone "2" right after the search opens is taken for the key press that opened it. The next
    // frame empties the text and leaves the keyboard active for real input.
    Type("2");
    Run(1);
    EXPECT_TRUE(FE::FEKeyboard::Get().IsActive());
    EXPECT_TRUE(FE::FEKeyboard::Get().GetText().empty()) << "re-armed";
    EXPECT_STREQ(flow->SearchText(), "");
    // The drop happens once per opening: the same "2" typed now is part of the search and stays.
    Type("2ab");
    Run(1);
    EXPECT_STREQ(flow->SearchText(), "2ab") << "only the first key is dropped";
    // Button 3 does nothing while the keyboard is open; escape ends the search.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton3);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearchTyping);
    FEManager::GetOrCreate().SendCommand(FEStateManager::kCommandEsc);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateList);
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
    // Back on the list leaves the messenger.
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonBack);
    Run(4);
    EXPECT_EQ(FEMessengerStateManager::Active(), nullptr);
}

TEST_F(OnlineMessengerFixture, ASearchTextIsCutAtItsBufferAndNeverAFormat)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    Type("%s%n%x%s%n%x%s%n%x%s%n");
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    Run(3);
    // Of the 22 characters typed, the first 16 are kept and the star follows them. The percent
    // signs arrive unchanged, so the text never went through a formatter.
    EXPECT_STREQ(messenger->LastSearch(), "%s%n%x%s%n%x%s%n*");
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearching);
}

TEST_F(OnlineMessengerFixture, TwoLettersOfTwoBytesEachAreStillTwoLetters)
{
    LogIn();
    FEMessengerStateManager* flow = StartMessenger();
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButton4);
    // These two letters fill four bytes. A length counted in bytes would pass the minimum of
    // three; the count has to be in letters.
    FE::FEKeyboard::Get().OnKeyChar(u'\u00e9');
    FE::FEKeyboard::Get().OnKeyChar(u'\u00e9');
    FEManager::GetOrCreate().HandleButtonPress(FEStateManager::kButtonAccept);
    EXPECT_EQ(flow->GetState(), FEMessengerStateManager::kStateSearchTooShort);
    Run(3);
    EXPECT_EQ(messenger->SearchCount(), 0);
}

// ---- the online manager's banners ----

struct MsgrBanner {
    // One banner as the sink received it. The text is a copy, so it can be compared after the
    // caller's buffer is gone.
    std::string text;
    int32_t kind;
    bool buttonHelp;
    // Lets EXPECT_EQ compare single banners and whole vectors of them, in order.
    bool operator==(const MsgrBanner& o) const { return text == o.text && kind == o.kind && buttonHelp == o.buttonHelp; }
};
// Global because the sink is a plain function pointer and has no object to write to. It keeps its
// contents between steps, so the test empties it before each part.
std::vector<MsgrBanner> gMsgrBanners;
void MsgrRecordBanner(const char* text, int32_t kind, bool buttonHelp) { gMsgrBanners.push_back({text, kind, buttonHelp}); }

// The online manager hears the messenger's invitations and messages as banners with the sender's
// name: never for a blocked sender, and never for a chat from the user whose chat is open (while
// another user's chat still shows). The name is an argument, never a format.
TEST_F(OnlineMessengerFixture, TheOnlineManagerShowsMessengerNoticesButNotTheOpenChatsOwn)
{
    gMsgrBanners.clear();
    FEOnlineManager::SetChyronSink(&MsgrRecordBanner);
    // The fallback text gives the notices a known wording: "ann" in place of {0} gives "ann
    // wrote", and the manager puts "^" in front.
    FELocalizer::SetFallbackText("{0} wrote");
    auto* om = static_cast<FEOnlineManager*>(FEOnlineManager::Create());
    EXPECT_EQ(messenger->SystemListener(), static_cast<QvMessengerSystemListener*>(om)) << "the live messenger takes it";
    Associate({}, {{"troll", 9}});

    Arrive(messenger->Inbox(), 1, "invite/friend", 100, 7, "ann", 1, "me");
    Arrive(messenger->Inbox(), 2, "message/text", 101, 8, "%s%n", 1, "me", "hi");
    Arrive(messenger->Inbox(), 3, "invite/game", 102, 9, "troll", 1, "me");
    ChatFrom(4, 103, "before the chat opens");
    // Four messages arrived and three banners are expected: the game invitation from the blocked
    // "troll" leaves none. The name "%s%n" appears letter by letter.
    const std::vector<MsgrBanner> heard = {{"^ann wrote", 4, true}, {"^%s%n wrote", 4, true}, {"^ann wrote", 4, true}};
    EXPECT_EQ(gMsgrBanners, heard);

    LogIn();
    StartChat(7);
    gMsgrBanners.clear();
    ChatFrom(5, 104, "while it is open");
    EXPECT_TRUE(gMsgrBanners.empty()) << "the open chat shows the line itself";
    // The chat with ann is still open; this line is from bob, so it must be announced.
    Arrive(messenger->Inbox(), 6, "message/chat", 105, 10, "bob", 1, "me", "hello");
    EXPECT_EQ(gMsgrBanners, (std::vector<MsgrBanner>{{"^bob wrote", 4, true}}));

    // An alert's text as it stands; an error of the messenger by its type.
    gMsgrBanners.clear();
    // Without the fallback, the error's expected text below is whatever GetString() gives for its
    // key.
    FELocalizer::SetFallbackText(nullptr);
    om->OnAlert(nullptr, "^ann beat your time");
    om->OnMessengerError(11);
    // A null message is accepted and adds no banner, so the count stays at the two made above.
    om->OnChat(nullptr);
    ASSERT_EQ(gMsgrBanners.size(), 2u);
    EXPECT_EQ(gMsgrBanners[0], (MsgrBanner{"^ann beat your time", 7, false}));
    EXPECT_EQ(gMsgrBanners[1], (MsgrBanner{FELocalizer::GetString(0xE8C141C9u), 9, false}));

    // A long name is cut at the banner's text, after the "^".
    gMsgrBanners.clear();
    FELocalizer::SetFallbackText("{0}");
    // A name far longer than a notice may be. The limit covers the text after "^", which is why
    // the check allows one character more.
    const std::string longName(400, 'n');
    Arrive(messenger->Inbox(), 7, "invite/friend", 106, 11, longName.c_str(), 1, "me");
    ASSERT_EQ(gMsgrBanners.size(), 1u);
    EXPECT_LE(gMsgrBanners[0].text.size(), size_t(1 + FEOnlineManager::kUserNoticeTextChars));
    EXPECT_EQ(gMsgrBanners[0].text[0], '^');
    FELocalizer::SetFallbackText(nullptr);

    // A messenger made later takes the manager too; the manager gone, none keeps it.
    messenger->RemoveList(friends.get());
    messenger->RemoveList(blocked.get());
    // Reset here because their messenger is about to be destroyed; TearDown() then finds null
    // pointers and skips them.
    friends.reset();
    blocked.reset();
    // The chat with ann is still running and is the view listener, so the flows go before the
    // messenger does.
    FEManager::Destroy();
    DestroyQvMessenger();
    // The fixture's pointer must be renewed, since TearDown() and the checks below use it. The new
    // messenger picks the manager up from the static front-end listener, without being told.
    messenger = CreateQvMessenger(&users);
    EXPECT_EQ(messenger->SystemListener(), static_cast<QvMessengerSystemListener*>(om));
    // The test owns the manager. Its destructor has to clear both the messenger's listener and the
    // static one, or a later messenger would be given a pointer to a deleted object.
    delete om;
    EXPECT_EQ(messenger->SystemListener(), nullptr);
    EXPECT_EQ(QvMessenger::FrontEndSystemListener(), nullptr);
    // The sink is static, so it is taken out again and later tests do not record into this list.
    FEOnlineManager::SetChyronSink(nullptr);
}

// ---- the messenger over the game room ----

struct MsgrRoomPeer final : IOnlinePeerGame {
    void SendToAll(const uint8_t*, int32_t, bool, int32_t) override {}
    int32_t PlayerCount() override { return 1; }
    int32_t PlayerAt(int32_t i) override { return i == 0 ? 11 : -1; }
    int32_t LocalPlayer() override { return 11; }
};

// The messenger overlay the room opened stays open while the room's state moves on: once the
// line-up is final, and again once the room is locked for the race, its screen redraws its player
// list (an open room's changes before that leave it as it is).
TEST_F(OnlineMessengerFixture, AFinalAndALockedRoomRedrawTheMessengerOverlaysPlayerListAndKeepItOpen)
{
    LogIn();
    InitOnlineMessagePool();
    ClearAllOnlineMessages();
    ASSERT_TRUE(OnlineActiveGameManager::Create());
    MsgrRoomPeer peer;
    // The manager is given the address of a local object, so it must be destroyed before this test
    // returns; the clean-up at the end does so.
    OnlineActiveGameManager::Get()->OnGameJoined(&peer, 0);
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    // The room is put in a state before its flow starts, so the flow's first frames already find
    // one to show.
    room->stateManager.SetState(3);
    auto* flow = static_cast<FE::FEOnlineGameroomStateManager*>(FE::CreateOnlineGameroomStateManager(0));
    ASSERT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
    Run(3);
    // Option 41 of the room opens the messenger as an overlay; the room's flow stays in
    // kStateMessenger for as long as it is up.
    flow->OnOptionSelected(41, 0, 0);
    Run(4);
    ASSERT_EQ(flow->GetState(), FE::FEOnlineGameroomStateManager::kStateMessenger);
    ASSERT_NE(FEMessengerStateManager::Active(), nullptr);
    ASSERT_NE(FEScreenManager::Get().FindScreen(20), nullptr);
    // Opening the overlay may itself have drawn the list, so those calls are removed before the
    // check that nothing is redrawn.
    movie.calls.clear();
    room->stateManager.SetState(2);
    Run(3);
    EXPECT_NE(FEMessengerStateManager::Active(), nullptr) << "an open room keeps it";
    EXPECT_FALSE(movie.Called(ScreenCall(20, "UpdateUI()"))) << "an open room leaves its list as it is";
    // State 4 is the final line-up and state 5 the room locked for the race. Each must cause a
    // redraw of its own, hence the emptied call list in every turn.
    for (int state : {4, 5}) {
        SCOPED_TRACE(state);
        movie.calls.clear();
        room->stateManager.SetState(state);
        Run(4);
        ASSERT_NE(FEMessengerStateManager::Active(), nullptr) << "the overlay stays open";
        EXPECT_NE(FEScreenManager::Get().FindScreen(20), nullptr);
        EXPECT_EQ(flow->GetState(), FE::FEOnlineGameroomStateManager::kStateMessenger);
        EXPECT_TRUE(movie.Called(ScreenCall(20, "UpdateUI()"))) << "its player list is drawn again";
    }

    // The flows go first, as they watch the room, then the room, then the game manager that holds
    // the peer. TearDown() destroys the front-end manager once more, which is harmless when there
    // is none.
    FEManager::Destroy();
    OnlineGameRoom::Destroy();
    OnlineActiveGameManager::Destroy();
    ClearAllOnlineMessages();
}

} // namespace
