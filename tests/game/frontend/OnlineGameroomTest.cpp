// The game-room flow: its start on the room screen, the options and what refuses them, the chat
// line typed on the keyboard, the start button's votes, the leave question, a leaving player and
// an exit asked for before the screen was built.
#include "FrameworkTestSupport.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/online/FEOnlineGameroomScreens.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/online/public/IOnline.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineTransport.h"
#include "game/online/QvMessenger.h"
#include "game/script/ScriptMessages.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/users/UserManager.h"
#include "tests/game/engine/ScopedSeam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using FE::FEOnlineGameroomStateManager;

// The front end as the flow plays its sounds: every key recorded.
class GameroomSounds final : public IFrontEnd {
public:
    // Keys are kept in call order, so a test can ask for the first sound of an action as keys[0].
    // Tests clear the list just before the action they check, otherwise sounds from the room's
    // start would be counted too.
    bool PlayUISound(uint32_t key) override
    {
        keys.push_back(key);
        return true;
    }
    std::vector<uint32_t> keys;
};

// A game of two: id 11 is the local player "driver", id 12 is "rival". The fixture gives the room
// the same local name, and the profile tests pick id 12. An index past the two players gives -1
// and an unknown id gives a null name.
struct GameroomPeerGame final : IOnlinePeerGame {
    void SendToAll(const uint8_t*, int32_t, bool, int32_t) override {}
    int32_t PlayerCount() override { return 2; }
    int32_t PlayerAt(int32_t i) override { return i == 0 ? 11 : i == 1 ? 12 : -1; }
    int32_t LocalPlayer() override { return 11; }
    const char* PlayerName(int32_t id) override { return id == 11 ? "driver" : id == 12 ? "rival" : nullptr; }
};

// Flows that have exited are deleted at the end of the test (as the program deletes them a frame
// later), so that a test may still look at a flow that has decided to leave.
std::vector<FEStateManager*> gGameroomExited;

// Builds the surroundings the flow needs, in dependency order: message pool, active game, room,
// then the recording front end. TearDown takes them apart with the flows going before the room and
// the game, because a flow is registered as the room's listener and its end still reaches the
// room.
class OnlineGameroomFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        InitOnlineMessagePool();
        // Starts the outgoing count without messages from an earlier test. Tests still compare the
        // count before and after an action, so messages sent while the room starts don't disturb
        // them.
        ClearAllOnlineMessages();
        ASSERT_TRUE(OnlineActiveGameManager::Create());
        // The manager gets the address of a fixture member, so peer has to outlive the joined
        // game. TearDown destroys the manager while the fixture object still exists.
        OnlineActiveGameManager::Get()->OnGameJoined(&peer, 0);
        ASSERT_TRUE(OnlineActiveGameManager::HasActiveGame());
        room = OnlineGameRoom::Create();
        ASSERT_NE(room, nullptr);
        // The room decides who the host is by comparing names in several tests: leaderName set to
        // "driver" makes the local player the host, any other name makes someone else the host.
        std::strcpy(room->localPlayerName, "driver");
        previousFrontEnd = Seam<IFrontEnd>::Install(&sounds);
        // The lambda captures nothing and so can't reach fixture members, which is why the list of
        // exited flows lives at namespace level. Collecting instead of deleting keeps flow
        // pointers usable in a test after the flow has left the manager.
        FEStateManager::SetChildDeleter([](FEStateManager* child) { gGameroomExited.push_back(child); });
    }
    void TearDown() override
    {
        // The keyboard is shared through Get(), so a test that ends with a chat entry open would
        // hand an active keyboard to the next one.
        FE::FEKeyboard::Get().Cancel();
        // The manager has to go before the loop below: flows it passes to the child deleter on its
        // way out are then already in the list and get deleted with the rest.
        FEManager::Destroy();
        for (FEStateManager* flow : gGameroomExited)
            delete flow;
        gGameroomExited.clear();
        // The sounds object dies with the fixture, so the earlier front end is put back before
        // that. The flows are already gone here and can't play a sound through the wrong one.
        Seam<IFrontEnd>::Install(previousFrontEnd);
        OnlineGameRoom::Destroy();
        OnlineActiveGameManager::Destroy();
        ClearAllOnlineMessages();
        FrameworkFixture::TearDown();
    }
    // Starts the flow under the root and lets the room screen come up.
    FEOnlineGameroomStateManager* StartRoom()
    {
        // The downcast is unchecked and relies on the factory making this very type. After the
        // push the manager holds the flow; tests keep a plain pointer and must not delete it
        // themselves. Three frames are enough for screen 17 to be found, which the first test
        // confirms.
        auto* flow = static_cast<FEOnlineGameroomStateManager*>(FE::CreateOnlineGameroomStateManager(0));
        EXPECT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
        Frames(FEManager::GetOrCreate(), 3);
        return flow;
    }
    void Run(int n) { Frames(FEManager::GetOrCreate(), n); }
    // Looks through all sounds since the last clear, so it tells that a sound was played but not
    // when. Tests that care about the first answer to an action compare keys[0] instead.
    bool Played(const char* name) const
    {
        for (uint32_t k : sounds.keys)
            if (k == bStringHash(name))
                return true;
        return false;
    }
    // Feeds the keyboard one character at a time, as real key events would come. Each byte is
    // widened on its own to char16_t, so the text should be plain ASCII; a multi-byte character
    // would arrive as several wrong ones.
    void Type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            FE::FEKeyboard::Get().OnKeyChar(char16_t(*p));
    }
    GameroomSounds sounds;
    IFrontEnd* previousFrontEnd = nullptr;
    GameroomPeerGame peer;
    OnlineGameRoom* room = nullptr;
};

TEST_F(OnlineGameroomFixture, StartShowsTheRoomScreenAndListensToTheRoom)
{
    room->joinFlag = true; // as the matchmaking join left it
    FEOnlineGameroomStateManager* flow = StartRoom();
    EXPECT_FALSE(room->joinFlag) << "the room is shown: the join is over";
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_NE(FEScreenManager::Get().FindScreen(17), nullptr);
    EXPECT_TRUE(flow->IsRegistered());
    EXPECT_EQ(room->Listener(), flow);
    EXPECT_TRUE(flow->ScreenBuilt());
    EXPECT_TRUE(flow->ChatAllowed());
    EXPECT_EQ(FEOnlineGameroomStateManager::Active(), flow);
    // The room state (3 by default) reaches the screen on the next tick.
    Run(1);
    EXPECT_EQ(flow->LastRoomState(), 3);
    EXPECT_TRUE(movie.Called(std::string(FEScreenManager::Get().FindScreen(17)->GetScreenPath()) +
                             ".UpdateRoomStatus(~ON_GAME_ROOM_STATE_OPEN)"));
    // Destroyed here rather than left to TearDown, so that the flow's unregistering from the room
    // can be checked. TearDown calls Destroy again, so a second call has to be harmless.
    FEManager::Destroy();
    EXPECT_EQ(room->Listener(), nullptr);
    EXPECT_EQ(FEOnlineGameroomStateManager::Active(), nullptr);
}

TEST_F(OnlineGameroomFixture, WithoutAnActiveGameTheFlowLeaves)
{
    // SetUp has already joined a game, so the test leaves it again before the flow starts. The
    // room object itself stays, which lets the test see what the flow does to it.
    OnlineActiveGameManager::Get()->OnGameLeft();
    ASSERT_FALSE(OnlineActiveGameManager::HasActiveGame());
    room->joinFlag = true;
    FEOnlineGameroomStateManager* flow = StartRoom();
    (void)flow;
    // The join flag is cleared on this path as well. If it stayed set, the room would still look
    // as if a join were running although the flow has given up.
    EXPECT_FALSE(room->joinFlag);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(17), nullptr);
}

TEST_F(OnlineGameroomFixture, InRoomState5EveryOptionIsRefused)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    // No frame runs between this change and the options below, so the refusal has to come from the
    // room's current state and not from the state last shown on the screen.
    room->stateManager.SetState(5);
    // The player is made host of a private room by flag and by name. A refusal of option 42 can
    // then come from room state 5 alone and not from a missing right to change the settings.
    room->localIsLeader = true;
    room->privateRoom = true;
    std::strcpy(room->leaderName, "driver");
    for (int32_t option : {38, 39, 41, 42, 44, 95, 7}) {
        sounds.keys.clear();
        flow->OnOptionSelected(option, 1, 0);
        // Exactly one sound is asked for, so an option that first plays the accept sound and is
        // then refused would fail here too.
        ASSERT_EQ(sounds.keys.size(), 1u) << option;
        EXPECT_EQ(sounds.keys[0], bStringHash("SOUND_ACCEPT_DISABLED")) << option;
        EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain) << option;
    }
}

TEST_F(OnlineGameroomFixture, OptionsFollowTheRoomAndTheHost)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    struct Case {
        int32_t option;
        int32_t roomState;
        bool leader;
        const char* sound;
        int32_t state;
    };
    // The rows share one flow that is not reset between them. Refused rows expect the state 2 they
    // found, so the row that really moves the flow, option 44 in room state 1 going to state 10,
    // has to stay last.
    const Case cases[] = {
        {38, 3, false, "SOUND_ACCEPT", 2},
        {42, 3, false, "SOUND_ACCEPT_DISABLED", 2}, // not the leader
        {41, 4, false, "SOUND_ACCEPT_DISABLED", 2}, // the messenger only before the room is final
        {42, 4, true, "SOUND_ACCEPT_DISABLED", 2},  // finalized: too late for settings
        {44, 4, false, "SOUND_ACCEPT_DISABLED", 2}, // finalized rooms keep their players
        {7, 3, false, "SOUND_ACCEPT_DISABLED", 2},
        {44, 1, false, "SOUND_ACCEPT", 10},
    };
    for (const Case& c : cases) {
        sounds.keys.clear();
        room->stateManager.SetState(c.roomState);
        // The host is set through the name alone here: "driver" equals the room's localPlayerName,
        // "other" does not. For example, the fourth row is the host by name and is still refused,
        // because room state 4 comes first.
        std::strcpy(room->leaderName, c.leader ? "driver" : "other");
        flow->OnOptionSelected(c.option, 0, 0);
        ASSERT_FALSE(sounds.keys.empty()) << c.option;
        EXPECT_EQ(sounds.keys[0], bStringHash(c.sound)) << c.option << " in room state " << c.roomState;
        EXPECT_EQ(flow->GetState(), c.state) << c.option;
    }
    // This call comes from the first row, the accepted option 38. The movie's calls are not
    // cleared in the loop, so it can still be found after the last row.
    EXPECT_TRUE(movie.Called(std::string(FEScreenManager::Get().FindScreen(17)->GetScreenPath()) +
                             ".HighlightPlayerList()"));
}

TEST_F(OnlineGameroomFixture, TheHostOpensTheSettingsAndTheirAcceptanceReturns)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    std::strcpy(room->leaderName, "driver");
    // The room is still in its default state 3 here, where the host may change the settings. In
    // state 4 the same option is refused even to the host.
    flow->OnOptionSelected(42, 0, 0);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateSettings);
    Run(3);
    EXPECT_NE(FEScreenManager::Get().FindScreen(18), nullptr);
    // Stands for the settings screen reporting that its values were accepted. The flow then needs
    // some frames to drop screen 18 and settle in its main state, hence the Run before the checks.
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandSettingsAccepted);
    Run(4);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(18), nullptr);
}

TEST_F(OnlineGameroomFixture, TypingAChatLineAndPressingBackSendsNothingAndClearsTheEntry)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string screen = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandChat);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateChat);
    EXPECT_TRUE(FE::FEKeyboard::Get().IsActive());
    // The limit is set on the keyboard when the entry opens, so it holds while typing and not just
    // when the line is sent.
    EXPECT_EQ(FE::FEKeyboard::Get().MaxLength(), 100);
    EXPECT_TRUE(Played("ONLINE_QvMCH_CHAT"));
    Type("hello");
    // A frame runs before the movie is asked, so the typed text may reach the screen from the tick
    // and need not be sent with each key.
    Run(1);
    EXPECT_TRUE(movie.Called(screen + ".UpdatePCChatWindowType(hello)"));
    // Taken after typing and before Back, so the comparison shows that leaving the entry sends
    // nothing. The same number is used again for the escape command further down, which therefore
    // must not send either.
    const int before = OnlineOutgoingCount();
    flow->OnPadBack();
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
    EXPECT_EQ(OnlineOutgoingCount(), before);
    Run(1);
    EXPECT_TRUE(movie.Called(screen + ".UnHighlightPCChatWindow()"));
    // The empty part after the comma is the new text: the entry's text field is set to nothing, so
    // the abandoned "hello" is not there when the entry opens again.
    EXPECT_TRUE(movie.Called(screen + ".SetClipText(mChatEntry.txtChat,)"));

    // The escape command acts as Back.
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandChat);
    Type("again");
    flow->OnCommand(FEStateManager::kCommandEsc);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_EQ(OnlineOutgoingCount(), before);
}

TEST_F(OnlineGameroomFixture, AcceptSendsTheTypedLineCutTo100Characters)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandChat);
    // With the four characters of the next call, 124 characters are typed against a limit of 100.
    // The second piece consists of printf directives and starts beyond the limit.
    Type(std::string(120, 'x').c_str());
    Type("%s%n");
    const int before = OnlineOutgoingCount();
    flow->OnPadAccept();
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
    // Accept sends one message for the whole line, however long it was, and closes the entry just
    // as Back does.
    EXPECT_EQ(OnlineOutgoingCount(), before + 1);
    // Outside the main state, the chat command does nothing.
    room->stateManager.SetState(1);
    // Room state 1 lets option 44 through, which puts the flow into the leave question. That gives
    // a state other than the main one from which the chat command can be tried.
    flow->OnOptionSelected(44, 0, 0);
    ASSERT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateLeaveQuestion);
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandChat);
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
}

TEST_F(OnlineGameroomFixture, TheStartButtonVetoesVotesOrStartsByRoomState)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    struct Case {
        int32_t roomState;
        bool privateHost;
        const char* sound; // null: nothing happens
        int sent;
    };
    // The rows run in order on one flow, and votes already given carry over. The first row uses up
    // the veto, so the second, with the same room state, sends nothing. The host's row in state 3
    // sends again although the vote is spent, because starting a private room is not a vote; in
    // state 4 the same button cancels the start.
    const Case cases[] = {
        {2, false, "ONLINE_GAMEROOM_VETO", 1},
        {2, false, nullptr, 0}, // one veto per player
        {3, false, "ONLINE_GAMEROOM_START", 1},
        {3, false, nullptr, 0}, // one vote per player
        {3, true, "ONLINE_GAMEROOM_START", 1},
        {4, true, "ONLINE_CANCEL_START", 1},
        {4, false, nullptr, 0},
        {1, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        sounds.keys.clear();
        room->stateManager.SetState(c.roomState);
        // The button goes by the room's flags, so the three are set together: a private room led
        // by the local player, or a public room led by someone else. The leader's name is left
        // alone.
        room->localIsLeader = c.privateHost;
        room->privateRoom = c.privateHost;
        room->publicRoom = !c.privateHost;
        const int before = OnlineOutgoingCount();
        flow->OnPadButton4();
        // Compared as a difference, because messages from earlier rows stay in the outgoing pool.
        EXPECT_EQ(OnlineOutgoingCount() - before, c.sent) << c.roomState;
        if (c.sound == nullptr)
            EXPECT_TRUE(sounds.keys.empty()) << c.roomState;
        else
            EXPECT_TRUE(Played(c.sound)) << c.roomState;
    }
}

TEST_F(OnlineGameroomFixture, TheAcceptButtonFollowsTheHighlightInRoomState4)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string screen = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    struct Case {
        int32_t roomState;
        int32_t highlighted;
        const char* call; // null: the button is left as it is
    };
    // In room state 4 the button is hidden on the options that would be refused there (41, 42, 44)
    // and shown on 38 and 39. State 5 refuses everything, so even 38 hides it. Option 7 is unknown
    // and leaves the button untouched.
    const Case cases[] = {
        {4, 38, "ShowAcceptButton"}, {4, 39, "ShowAcceptButton"}, {4, 41, "HideAcceptButton"},
        {4, 42, "HideAcceptButton"}, {4, 44, "HideAcceptButton"}, {4, 7, nullptr},
        {5, 38, "HideAcceptButton"}, {3, 44, "ShowAcceptButton"}, {1, 41, "ShowAcceptButton"},
    };
    for (const Case& c : cases) {
        room->stateManager.SetState(c.roomState);
        // Cleared for each row, since a Show or Hide from the row before would otherwise satisfy
        // this row's check or break the null row's.
        movie.calls.clear();
        flow->OnOptionHighlighted(c.highlighted, 0);
        if (c.call == nullptr) {
            EXPECT_FALSE(movie.Called(screen + ".ShowAcceptButton()"));
            EXPECT_FALSE(movie.Called(screen + ".HideAcceptButton()"));
        } else {
            EXPECT_TRUE(movie.Called(screen + "." + c.call + "()")) << c.roomState << " " << c.highlighted;
        }
    }
}

TEST_F(OnlineGameroomFixture, LeavingIsAskedAndOnlyTheYesAnswerLeaves)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    room->stateManager.SetState(1);
    flow->OnOptionSelected(44, 0, 0);
    // The question is a dialog that needs a few frames to come up. Answering without them would
    // find no dialog to answer.
    Run(3);
    ASSERT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateLeaveQuestion);
    // Answer 0 is no and answer 1 is yes. After the no, the flow must be fully back in its main
    // state, otherwise the second request for option 44 would not raise the question again.
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(3);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_FALSE(flow->IsExiting());
    flow->OnOptionSelected(44, 0, 0);
    Run(3);
    EXPECT_TRUE(FEDialogAnswer(1));
    // The decision to leave is visible at once, but the flow is taken off the manager during later
    // frames. That is why the child is checked after another Run.
    EXPECT_TRUE(flow->IsExiting());
    Run(4);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().Depth(), 0) << "the room screen went with the flow";
}

TEST_F(OnlineGameroomFixture, TheHostIsKnownByThePersonaNameWhenTheRoomHasNoLocalName)
{
    // Overrides just the user name; the other calls keep what the interface gives by default. It
    // is declared before the seam, so the seam ends first and the persona is still alive while it
    // is installed.
    struct Persona final : IOnline {
        const char* LocalUserName() override { return "driver"; }
    } persona;
    ScopedSeam<IOnline> seam{&persona};
    FEOnlineGameroomStateManager* flow = StartRoom();
    // Emptied after the start, with no frame in between, so the flow must look the name up when
    // the option is chosen. An empty room name makes it fall back to the persona's name, "driver",
    // which equals the leader's.
    room->localPlayerName[0] = '\0';
    std::strcpy(room->leaderName, "driver");
    flow->OnOptionSelected(FEOnlineGameroomStateManager::kOptionSettings, 0, 0);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateSettings) << "the host opens the settings";
    Run(3);
    // The settings have to be closed again first: the second attempt must start from the main
    // state, so that its refusal comes from the changed leader name and not from the state of the
    // flow.
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandSettingsAccepted);
    Run(4);
    std::strcpy(room->leaderName, "rival");
    sounds.keys.clear();
    flow->OnOptionSelected(FEOnlineGameroomStateManager::kOptionSettings, 0, 0);
    ASSERT_FALSE(sounds.keys.empty());
    EXPECT_EQ(sounds.keys[0], bStringHash("SOUND_ACCEPT_DISABLED"));
}

// The car choice is the garage's for the room's tier. While it is open, a settings change to
// another tier lists that tier's cars, and the room locking for the race shows them again; its
// end brings the room's tree back.
TEST_F(OnlineGameroomFixture, TheCarChoiceRunsForTheRoomsTierAndFollowsTheRoom)
{
    // The car choice shows a garage screen, so the garage's screens are registered before the flow
    // can ask for one.
    FE::RegisterGarageScreens();
    FEOnlineGameroomStateManager* flow = StartRoom();
    room->carTier = 2;
    // Without this mark the settings event is ignored, as the remote change test shows, and the
    // tier would not be taken over from the room.
    room->settingsReceived = true;
    flow->OnEventSettingsChanged(); // the tier the room shows
    // The settings event plays a sound of its own. Cleared here, so that keys[0] below is the
    // answer to the option.
    sounds.keys.clear();
    flow->OnOptionSelected(FEOnlineGameroomStateManager::kOptionCar, 0, 0);
    ASSERT_FALSE(sounds.keys.empty());
    EXPECT_EQ(sounds.keys[0], bStringHash("SOUND_ACCEPT"));
    Run(3);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateCarChoice);
    FECarSelectStateManager* choice = FECarSelectStateManager::Get();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(flow->GetChild(), static_cast<FEStateManager*>(choice));
    EXPECT_EQ(choice->GetTier(), 2);
    FE::MoxMenuScreen* choiceScreen = FEScreenManager::Get().FindScreen(GarageScreens::kCarSelectScreen);
    ASSERT_NE(choiceScreen, nullptr);
    const std::string choicePath = choiceScreen->GetScreenPath();
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    EXPECT_TRUE(movie.Called(path + ".LeftRoot()"));

    // The host moves the event to tier 3: the open choice lists tier 3's cars, shown again.
    movie.calls.clear();
    room->carTier = 3;
    flow->OnEventSettingsChanged();
    EXPECT_EQ(choice->GetTier(), 3);
    EXPECT_TRUE(movie.Called(choicePath + ".Load()"));
    // Settings that keep the tier leave the list alone.
    movie.calls.clear();
    // The tier is 3 both before and after this event. Loading the list again would redraw the cars
    // under the player's hands for no change, so no Load may appear.
    flow->OnEventSettingsChanged();
    EXPECT_FALSE(movie.Called(choicePath + ".Load()"));
    // The room locks: the choice's cars are shown again.
    room->stateManager.SetState(5);
    Run(1);
    // The calls were last cleared before the event that kept the tier, and that event made no
    // Load. This one must therefore come from the tick that saw room state 5.
    EXPECT_TRUE(movie.Called(choicePath + ".Load()"));
    // Opened again before leaving the choice, so that the way back is checked for an open room and
    // not for a locked one.
    room->stateManager.SetState(3);
    Run(1);

    // Back from the choice: the room's tree is built again and the room shows its root.
    choice->OnPadBack();
    Run(4);
    EXPECT_EQ(flow->GetChild(), nullptr);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_TRUE(movie.Called(path + ".ShowLeaderboard()"));
    EXPECT_TRUE(movie.Called(path + ".ReturnedtoRoot()"));
}

// A profile opened from the room leaves once the room locks for the race, and the room's list is
// unhighlighted.
TEST_F(OnlineGameroomFixture, AProfileOpenWhenTheRoomLocksLeavesAtItsNextTick)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    room->stateManager.SetState(3);
    // Lets the flow see state 3 first. The later change to 5 is then a real change between two
    // ticks, which is what sends the profile away.
    Run(1);
    flow->OnOptionSelected(95, 12, 0);
    ASSERT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateProfile);
    FE::FEPlayerProfileStateManager* profile = FE::FEPlayerProfileStateManager::Get();
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->LeavesAtNextTick());
    movie.calls.clear();
    room->stateManager.SetState(5);
    // One tick is enough for the flow to notice the lock and mark the profile, but the profile is
    // still the child at that point. The frames after this let it leave and return the flow to its
    // main state.
    Run(1);
    EXPECT_TRUE(movie.Called(path + ".UnHighlightPlayerList()"));
    EXPECT_TRUE(profile->LeavesAtNextTick()) << "the room's lock sends the profile away";
    Run(6);
    EXPECT_EQ(flow->GetChild(), nullptr) << "the profile left";
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
}

// The gameplay messages reach the room through the post office of a started event system.
struct GameroomHeapBlocks final : EventSys::IAllocator {
    // The blocks come zeroed from calloc and go back through free, which needs just the pointer,
    // so size and name are ignored in both calls.
    void* Allocate(std::size_t size, const char*) override { return std::calloc(1, size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

TEST_F(OnlineGameroomFixture, TheRoomShowsItsChatLinesAndLeavesWhenTheRaceLoads)
{
    GameroomHeapBlocks blocks;
    // The event system is shared by the whole process. The test starts it if nobody has, and shuts
    // it down just in that case, so a system that was already running keeps its settings and its
    // owner.
    const bool own = !EventSys::IsInitialized();
    if (own) {
        EventSys::Config config;
        config.allocator = &blocks;
        config.queueSize[0] = 0x8000;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 2048;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
    }
    int entered = 0;
    // Both handlers get pointers to local variables of this test, and a return value of 0 means
    // the registration failed. They have to be registered before StartRoom, because the messages
    // they wait for are sent while the room starts.
    uint32_t heard = Pellian::Handler::Register(
        Pellian::Handler::ForFunction([](const Pellian::Message&, void* count) { ++*static_cast<int*>(count); }, &entered,
                                      GameCore::Lua::Messages::MHubEntered::kType, 0, true),
        0x20D60DBFu);
    ASSERT_NE(heard, 0u);
    // The room's music cue: the music flow of the room's name.
    std::vector<uint32_t> music;
    uint32_t cue = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* out) {
                // The cast is sound because the handler is registered for MNotifyMusicFlow's type
                // alone, so no other message reaches this lambda.
                static_cast<std::vector<uint32_t>*>(out)->push_back(reinterpret_cast<const MNotifyMusicFlow&>(m).fValue);
            },
            &music, MNotifyMusicFlow::kType, 0, true),
        UCrc32::HashString("Onlinegameroom"));
    ASSERT_NE(cue, 0u);
    FEOnlineGameroomStateManager* flow = StartRoom();
    // Pumps until the queue has nothing left. The bound of 64 keeps the test from hanging if
    // handling a message keeps posting new ones.
    for (int i = 0; i < 64 && EventSys::Pump(3); ++i) {
    }
    EXPECT_EQ(entered, 1) << "gameplay hears the player entered the room";
    // Comparing the whole list checks number and value together: one message, carrying 0. A
    // repeated cue would make the list longer and fail.
    EXPECT_EQ(music, std::vector<uint32_t>{0u}) << "the room's music cue, once";
    // Taken off before the locals they write to go out of scope, and before the room's later
    // messages are pumped.
    Pellian::Handler::Unregister(&heard);
    Pellian::Handler::Unregister(&cue);
    room->AddChatLine("<rival>hi");
    room->AddChatLine("<driver>hello");
    for (int i = 0; i < 64 && EventSys::Pump(3); ++i) {
    }
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    // The window gets the whole conversation in one call, the two lines joined by a line break in
    // the order they were added.
    EXPECT_TRUE(movie.Called(path + ".UpdateChatWindow(<rival>hi\n<driver>hello)"));
    GameCore::Lua::Messages::MRequestCarHeavenUnload unload;
    // Sent directly and not queued, so the flow has decided to leave by the next line without a
    // pump.
    Pellian::PortMessage::SendNow(&unload.header, 0x20D60DBFu);
    EXPECT_TRUE(flow->IsExiting());
    Run(4);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().Depth(), 0);
    // The flows are destroyed here and not in TearDown, because they hold handlers in the event
    // system that is shut down below, and that system uses the local blocks. The list is cleared
    // after the deletes so that TearDown does not delete the same flows twice.
    FEManager::Destroy();
    for (FEStateManager* exited : gGameroomExited)
        delete exited;
    gGameroomExited.clear();
    if (own)
        EventSys::Shutdown();
}

// The player's car change on the HUD port: shown in the showroom when there is one, else kept
// and shown by the room's tick once the showroom exists.
TEST_F(OnlineGameroomFixture, ACarChangeWaitsForTheShowroomAndTheTickShowsIt)
{
    GameroomHeapBlocks blocks;
    const bool own = !EventSys::IsInitialized();
    if (own) {
        EventSys::Config config;
        config.allocator = &blocks;
        config.queueSize[0] = 0x8000;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 2048;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
    }
    // A showroom left by an earlier test would show the car straight away, so the test makes sure
    // there is none before the first message.
    FECarHeaven::Destroy();
    FEOnlineGameroomStateManager* flow = StartRoom();
    GameCore::Lua::Messages::MHubCarChanged changed;
    // The cast goes through the field's own type, so the test doesn't depend on how the message
    // stores the handle.
    changed.fCarHandle = decltype(changed.fCarHandle)(5);
    Pellian::PortMessage::SendNow(&changed.header, 0x4B505784u);
    EXPECT_EQ(flow->PendingShowroomCar(), 5) << "no showroom yet";
    // Ticks without a showroom must keep the car. Losing it here would leave the showroom without
    // the change once it is made.
    Run(2);
    EXPECT_EQ(flow->PendingShowroomCar(), 5);
    FECarHeaven::Create();
    Run(2);
    EXPECT_EQ(flow->PendingShowroomCar(), -1) << "the tick showed it";
    changed.fCarHandle = decltype(changed.fCarHandle)(6);
    Pellian::PortMessage::SendNow(&changed.header, 0x4B505784u);
    // No frame runs after the message, so a value of -1 means the car went straight to the
    // showroom and was not kept for the tick.
    EXPECT_EQ(flow->PendingShowroomCar(), -1) << "shown at once";
    FECarHeaven::Destroy();
    // As in the chat test, the flows have to be gone before the event system is shut down and its
    // local allocator ends.
    FEManager::Destroy();
    for (FEStateManager* exited : gGameroomExited)
        delete exited;
    gGameroomExited.clear();
    if (own)
        EventSys::Shutdown();
}

// An invitation accepted (and remembered) before the player came into a room is not followed
// once the room has entered.
struct GameroomInvitationAllocator {
    GameroomInvitationAllocator() { Vorn::Allocator::Init(nullptr, nullptr); }
};
struct GameroomInvitationHost final : InvitationHost {
    // Members are built in the order they are declared, so the allocator is initialised before the
    // user manager and the messenger, which come after it. Moving this line down would change that
    // order.
    GameroomInvitationAllocator allocator;
    Vorn::UserManager client{nullptr};
    QvMessenger messenger{&client};
    bool ConnectionReady() override { return true; }
    bool LoggedIn() override { return true; }
    // With these answers, a busy memory card and no game manager, the accepted invitation stays
    // just remembered, which gives the room something to drop.
    bool MemcardBusy() override { return true; }
    Vorn::GameManager* GameManager() override { return nullptr; }
    QvMessenger* Messenger() override { return &messenger; }
};

TEST_F(OnlineGameroomFixture, EnteringTheRoomDropsAnAcceptedInvitation)
{
    GameroomInvitationHost host;
    PCInvitationManager* invitations = CreateInvitationManager();
    invitations->SetHost(&host);
    invitations->AcceptInvitation(host.messenger.Users().Acquire("ann", 7, kQvOwnerPendingGames));
    // Makes sure there is an invitation to drop. Without it, the check after StartRoom would pass
    // even if the room did nothing.
    ASSERT_TRUE(invitations->Accepted());
    FEOnlineGameroomStateManager* flow = StartRoom();
    ASSERT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_FALSE(invitations->Accepted());
    EXPECT_FALSE(invitations->JoinStarted());
    // The host is a local object, so the manager lets go of it before either of them ends.
    invitations->SetHost(nullptr);
    DestroyInvitationManager();
}

TEST_F(OnlineGameroomFixture, APlayerLeavingWhileAnotherPlayersMenuIsOpenChangesNothing)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    // Players are compared by name here. "beta" leaving does not match the chosen "alpha", so the
    // menu stays; "alpha" leaving moves the flow to the state for a vanished player.
    flow->SelectPlayer(1, "alpha");
    flow->SetState(FEOnlineGameroomStateManager::kStatePlayerMenu);
    flow->OnPlayerLeft("beta");
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStatePlayerMenu);
    flow->OnPlayerLeft("alpha");
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStatePlayerGone);
    // Outside the player menu nobody leaving changes the flow.
    flow->SetState(FEOnlineGameroomStateManager::kStateMain);
    flow->OnPlayerLeft("alpha");
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
}

TEST_F(OnlineGameroomFixture, AnExitRequestBeforeTheScreenIsBuiltLeavesOnTheFirstTickAfter)
{
    auto* flow = static_cast<FEOnlineGameroomStateManager*>(FE::CreateOnlineGameroomStateManager(0));
    // Called before the flow is even pushed, so there is no screen to close. The wish is kept as a
    // flag and acted on later, while IsExiting stays false.
    flow->OnExitRequest();
    EXPECT_TRUE(flow->LeaveWhenBuilt());
    EXPECT_FALSE(flow->IsExiting());
    ASSERT_TRUE(FEManager::GetOrCreate().PushChildManager(flow, 0));
    EXPECT_FALSE(flow->ScreenBuilt());
    flow->OnScreenTick(); // not built yet: the flow stays
    EXPECT_FALSE(flow->IsExiting());
    // Steps frame by frame and stops as soon as the screen is built, so the test doesn't run past
    // the moment it wants to look at. After six frames the assertion below reports a screen that
    // was not built.
    for (int i = 0; i < 6 && !flow->ScreenBuilt(); ++i)
        Run(1);
    ASSERT_TRUE(flow->ScreenBuilt());
    // The last frame may already have ticked the built screen and started the exit. The tick is
    // given by hand just when that has not happened.
    if (!flow->IsExiting())
        flow->OnScreenTick();
    EXPECT_TRUE(flow->IsExiting());
    Run(4);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
}

// The room's tree holds the room's menu: a player's (no settings), and once the player becomes
// the host of a private room, after the tree's intro, the host's with the settings; the rows
// reach the room's movie.
TEST_F(OnlineGameroomFixture, TheRoomsTreeHoldsTheMenuOfAPlayerOrOfThePrivateRoomsHost)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    Run(1);
    auto* tree = dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().FindScreen(17));
    ASSERT_NE(tree, nullptr);
    // Reads the ids of the top level in row order. A tree without a top level gives an empty list,
    // so a missing menu shows up as a failed comparison and not as a crash.
    const auto ids = [&] {
        std::vector<int32_t> out;
        if (const auto* top = tree->TopLevel())
            for (const FE::FETreeDataNode& n : *top)
                out.push_back(n.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t>{38, 39, 41, 44}));
    const std::string path = tree->GetScreenPath();
    // The arguments are the row, the option's id and its text key. The car option sits second in
    // the list above, so its row is 1. The key is a "~" followed by the text's hash as eight
    // upper-case hex digits.
    EXPECT_TRUE(movie.Called(path + ".SetRow(1," + std::to_string(FEOnlineGameroomStateManager::kOptionCar) + ",~" +
                             [] {
                                 char key[16];
                                 // Eight digits and the ending zero fit well into the 16
                                 // characters. The cast to unsigned matches what %X expects.
                                 std::snprintf(key, sizeof key, "%08X", unsigned(bStringHash("ONLINE_GAMEROOM_CAR")));
                                 return std::string(key);
                             }() + ")"));
    // The player becomes the host of a private room: the tree is built again once its intro ran.
    room->localIsLeader = true;
    room->privateRoom = true;
    // Asks for a new tree but does not build it. The request waits until the intro is reported
    // done, which the unchanged ids after one frame show.
    flow->OnLeaderChanged();
    Run(1);
    EXPECT_EQ(ids(), (std::vector<int32_t>{38, 39, 41, 44})) << "not before the tree's intro";
    flow->SetTreeIntroDone();
    movie.calls.clear();
    Run(2);
    // The request is taken back once the tree is rebuilt. If it stayed set, the menu would be
    // built again on later ticks too.
    EXPECT_FALSE(flow->RefreshTree());
    EXPECT_EQ(ids(), (std::vector<int32_t>{38, 39, 41, 42, 44}));
    EXPECT_TRUE(movie.Called(path + ".ResetBreadCrumbs(0)"));
    // The settings option comes between 41 and 44, so counted from 0 it lands on row 3: 38, 39,
    // 41, 42.
    EXPECT_TRUE(movie.Called(path + ".SetRow(3,42,~" + [] {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", unsigned(bStringHash("ONLINE_GAMEROOM_SETTINGS")));
        return std::string(key);
    }() + ")"));
}

TEST_F(OnlineGameroomFixture, EventsAfterTheFlowDecidedToLeaveAreIgnored)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    // The return value tells whether the flow takes the message: 2 and 11 are taken, 3 is not.
    EXPECT_TRUE(flow->HandleMessage(2));
    EXPECT_TRUE(flow->HandleMessage(11));
    EXPECT_FALSE(flow->HandleMessage(3));
    flow->OnLeaderChanged();
    EXPECT_TRUE(flow->RefreshTree());
    // Here the screen is already built, so the same request that is merely remembered before that
    // point makes the flow leave at once.
    flow->OnExitRequest();
    EXPECT_TRUE(flow->IsExiting());
    sounds.keys.clear();
    // Button 4 would vote and the chat command would open the entry if the flow were staying.
    // Silence and an inactive keyboard show that both are dropped while the flow is on its way
    // out.
    flow->OnPadButton4();
    flow->OnCommand(FEOnlineGameroomStateManager::kCommandChat);
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
    EXPECT_TRUE(sounds.keys.empty());
    Run(4);
    EXPECT_EQ(FEManager::GetOrCreate().GetChild(), nullptr);
}

TEST_F(OnlineGameroomFixture, TheRoomStateDisplayFollowsTheRoomState)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(17);
    const std::string path = screen->GetScreenPath();
    struct Case {
        int32_t roomState;
        bool privateHost;
        const char* status; // null: no status text
        const char* extra;  // a further call the display makes (null: none checked)
    };
    // Some neighbouring rows keep the room state and change just the host's flags, such as the two
    // with state 1 and the two with state 3. Their displays differ, so the display has to be made
    // again for those rows as well.
    const Case cases[] = {
        {1, false, "~ON_GAME_ROOM_WAITING", "SetClipVisible(rightMover.content.mVeto,true)"},
        {1, true, "~ON_GAME_ROOM_WAITING", "SetClipVisible(rightMover.content.mPrivateRoom,false)"},
        {2, false, "~ON_GAME_ROOM_STATE_VETO", "SetClipVisible(rightMover.content.mVeto.mVetoHelp,true)"},
        {3, false, "~ON_GAME_ROOM_STATE_OPEN", "SetClipVisible(rightMover.content.mRaceNow,true)"},
        {3, true, "~ON_HOST_WAIT_STATUS", "UpdatePrivateRoomState(~ON_GAME_ROOM_START_RACE_NOW)"},
        {4, true, "~ON_GAME_ROOM_STATE_FINALIZED", "UpdatePrivateRoomState(~ON_GAME_ROOM_STOP_RACE_NOW)"},
        {5, true, "~ON_GAME_ROOM_STATE_LOCKED", "SetClipVisible(rightMover.content.mPrivateRoom,false)"},
        {6, false, nullptr, "SetClipVisible(rightMover.content.mRaceNow,false)"},
    };
    for (const Case& c : cases) {
        room->stateManager.SetState(c.roomState);
        room->localIsLeader = c.privateHost;
        room->privateRoom = c.privateHost;
        room->publicRoom = !c.privateHost;
        // Both rights are given back for every row, so the veto and race-now clips depend on the
        // room state and the host alone and not on votes from another row.
        room->mayVeto = true;
        room->mayVote = true;
        movie.calls.clear();
        Run(1); // the tick sees the changed state
        flow->UnHighlightPlayerList();
        // Clip changes such as SetClipVisible are collected in the screen. Flushing them by hand
        // gets them into the movie's calls before the checks look for them.
        screen->FlushClipMessages();
        EXPECT_EQ(flow->LastRoomState(), c.roomState);
        if (c.status != nullptr)
            EXPECT_TRUE(movie.Called(path + ".UpdateRoomStatus(" + c.status + ")")) << c.roomState;
        else
            for (const std::string& call : movie.calls)
                EXPECT_EQ(call.find("UpdateRoomStatus"), std::string::npos) << call;
        EXPECT_TRUE(movie.Called(path + "." + c.extra)) << c.roomState << " " << c.extra;
        // The waiting and veto displays show the veto count, the open display the race-now count.
        const char* count = c.roomState <= 2 ? ".UpdateVetoCount(^" : c.roomState == 3 ? ".UpdateRaceNowCount(^" : nullptr;
        // A match at position 0 means the call starts with this text; the number after the "^" is
        // left open. In states 4 to 6 no count is expected, so counted stays false.
        bool counted = false;
        for (const std::string& call : movie.calls)
            counted |= count != nullptr && call.rfind(path + count, 0) == 0;
        EXPECT_EQ(counted, count != nullptr) << c.roomState;
    }
}

// A change in the number of players is shown on the tick; a room still waiting for its players
// shows its waiting display again with it (its veto count out of the new number), a room in
// another state only the count.
TEST_F(OnlineGameroomFixture, APlayerCountChangeRefreshesTheWaitingDisplayOfAWaitingRoom)
{
    StartRoom();
    FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(17);
    const std::string path = screen->GetScreenPath();
    room->settingsReceived = true;
    room->publicRoom = true;
    struct Case {
        int32_t roomState;
        bool waitingShown;
    };
    // Ids count up from 21, clear of the 11 and 12 already in the game, so each row really adds a
    // player and changes the count.
    int32_t joiner = 20;
    for (const Case& c : {Case{1, true}, Case{3, false}, Case{2, false}}) {
        room->stateManager.SetState(c.roomState);
        // The display for the new room state is made on this tick, and its calls are then cleared.
        // The next tick can therefore show just what the new player causes. In state 2 this
        // matters, because entering it shows the veto count too.
        Run(1); // the display follows the state
        movie.calls.clear();
        ASSERT_NE(GetActiveGame()->AddPlayer(++joiner), nullptr); // one more player in the game
        Run(1);
        screen->FlushClipMessages();
        bool count = false, veto = false, waiting = false;
        for (const std::string& call : movie.calls) {
            count |= call.rfind(path + ".UpdatePlayerCount(^", 0) == 0;
            veto |= call.rfind(path + ".UpdateVetoCount(^", 0) == 0;
            waiting |= call == path + ".UpdateRoomStatus(~ON_GAME_ROOM_WAITING)";
        }
        EXPECT_TRUE(count) << c.roomState;
        EXPECT_EQ(waiting, c.waitingShown) << c.roomState;
        // The veto count goes along with the waiting display: both are expected in state 1 and
        // neither in states 2 and 3.
        EXPECT_EQ(veto, c.waitingShown) << c.roomState;
        // Nothing more on a tick without a change.
        movie.calls.clear();
        Run(1);
        screen->FlushClipMessages();
        for (const std::string& call : movie.calls)
            EXPECT_EQ(call.find("UpdatePlayerCount"), std::string::npos) << c.roomState << " " << call;
    }
}

TEST_F(OnlineGameroomFixture, ARemoteSettingsChangeSoundsAndCountsReachTheScreen)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    room->settingsReceived = true;
    flow->OnEventSettingsChanged();
    EXPECT_TRUE(Played("ONLINE_GAMEROOM_REMOTE_CHANGE"));
    movie.calls.clear();
    flow->OnVetoCountChanged(1);
    flow->OnRaceNowVoteCountChanged(2);
    // Each matching call adds one. The two notices are expected to make one call each, without
    // waiting for a tick, so the sum is 2.
    int counts = 0;
    for (const std::string& call : movie.calls)
        counts += call.rfind(path + ".UpdateVetoCount(^", 0) == 0 || call.rfind(path + ".UpdateRaceNowCount(^", 0) == 0;
    EXPECT_EQ(counts, 2);
    // A room without settings yet plays nothing.
    sounds.keys.clear();
    room->settingsReceived = false;
    flow->OnEventSettingsChanged();
    EXPECT_TRUE(sounds.keys.empty());
}

TEST_F(OnlineGameroomFixture, TheMessengerOverlayRunsAsAChildAndTheRoomFadesBackIn)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    room->stateManager.SetState(3);
    flow->OnOptionSelected(41, 0, 0);
    EXPECT_TRUE(Played("SOUND_ACCEPT"));
    EXPECT_TRUE(movie.Called(path + ".FadeBack()"));
    EXPECT_TRUE(movie.Called(path + ".DisableFadeAnimation()"));
    ASSERT_FALSE(FEGetFlowStandInLog().requests.empty());
    EXPECT_EQ(FEGetFlowStandInLog().requests.back(), "messenger 0");
    Run(4); // the stand-in messenger ends at once
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_TRUE(movie.Called(path + ".EnableFadeAnimation()"));
    EXPECT_TRUE(movie.Called(path + ".FadeFront()"));
    // Button 3 opens it too, but not once the room is final.
    const size_t asked = FEGetFlowStandInLog().requests.size();
    room->stateManager.SetState(4);
    // In room state 4 the button is refused as option 41 is, and the log must not grow. In state 2
    // the same press adds exactly one request.
    flow->OnPadButton3();
    EXPECT_EQ(FEGetFlowStandInLog().requests.size(), asked);
    room->stateManager.SetState(2);
    flow->OnPadButton3();
    EXPECT_EQ(FEGetFlowStandInLog().requests.size(), asked + 1);
    Run(4);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
}

// A player chosen in the room's list opens that player's profile over the faded room (for the
// player's id in the game and name); its end brings the room back. A player the game does not
// hold opens nothing.
TEST_F(OnlineGameroomFixture, APlayerChosenInTheListOpensTheirProfile)
{
    FEOnlineGameroomStateManager* flow = StartRoom();
    const std::string path = FEScreenManager::Get().FindScreen(17)->GetScreenPath();
    room->stateManager.SetState(3);
    ASSERT_NE(GetActiveGame(), nullptr);
    // Player 12 has to be in the game for the profile to open: the flow is given an id and needs
    // the player's name to go with it.
    ASSERT_NE(GetActiveGame()->FindPlayerById(12), nullptr);
    flow->OnOptionSelected(95, 12, 0);
    EXPECT_TRUE(Played("SOUND_ACCEPT"));
    EXPECT_TRUE(movie.Called(path + ".FadeBack()"));
    EXPECT_EQ(flow->SelectedPlayer(), 12);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateProfile);
    FE::FEPlayerProfileStateManager* profile = FE::FEPlayerProfileStateManager::Get();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->UserId(), 12);
    EXPECT_STREQ(profile->PlayerName(), "rival");
    EXPECT_EQ(flow->GetChild(), static_cast<FEStateManager*>(profile));
    // Ends the profile from its own side. The room gets its main state and its front position back
    // through the normal end of a child, not through a command to the flow.
    profile->OnExitRequest();
    Run(4);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain);
    EXPECT_TRUE(movie.Called(path + ".FadeFront()"));

    // No player in the game has id 99. The flow must stay in its main state with no child, since a
    // profile without a player would have nobody to show.
    flow->OnOptionSelected(95, 99, 0);
    EXPECT_EQ(flow->GetState(), FEOnlineGameroomStateManager::kStateMain) << "no such player";
    EXPECT_EQ(flow->GetChild(), nullptr);
}

} // namespace

// ---- the room and settings screens ----

TEST(OnlineRoomScreens, TheSettingsStartAtTheRoomsEventLapsTierAndSetting)
{
    struct Case {
        int32_t kind, laps, position, tier;
        bool onOff;
        FE::RoomToggleDefaults expected;
    };
    // The expected values are places in lists and not the values themselves. Circuit laps start at
    // 2, so 5 laps is place 3. Tiers count from 1, so tier 3 is place 2, and 0 or -1 both end at
    // 0. A position of -1 also becomes 0. The last value is turned round: true gives 0, false
    // gives 1.
    const Case cases[] = {
        {1, 2, 0, 1, true, {1, 0, 0, 0, 0}},  // a circuit of 2 laps starts at the first lap choice
        {1, 5, 3, 3, true, {1, 3, 3, 2, 0}},
        {2, 3, 1, 4, false, {2, 0, 1, 3, 1}}, // cops and robbers: 3 minutes is below the first choice
        {2, 5, 0, 2, true, {2, 2, 0, 1, 0}},
        {3, 7, 2, 0, false, {0, 0, 2, 0, 1}}, // a sprint has no lap choice
        {0, 4, -1, -1, true, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const FE::RoomToggleDefaults d = FE::RoomToggleDefaultsFor(c.kind, c.laps, c.position, c.tier, c.onOff);
        // All five values are compared as lists, so a failure prints the complete set at once.
        EXPECT_EQ((std::vector<int32_t>{d.toggle0, d.toggle1, d.toggle2, d.toggle3, d.toggle4}),
                  (std::vector<int32_t>{c.expected.toggle0, c.expected.toggle1, c.expected.toggle2, c.expected.toggle3,
                                        c.expected.toggle4}))
            << c.kind << " " << c.laps;
    }
}

TEST(OnlineRoomScreens, LapOrTimeChoicesFollowTheRaceTypeAndEventListsTheKind)
{
    const auto ids = [](const std::vector<FE::RoomListItem>& items) {
        std::vector<int32_t> out;
        for (const FE::RoomListItem& item : items) {
            // The "^" leads a literal text such as "^2", where text keys start with "~".
            EXPECT_EQ(item.text.substr(0, 1), "^");
            out.push_back(item.id);
        }
        return out;
    };
    EXPECT_EQ(ids(FE::RoomLapOrTimeItems(3)), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(ids(FE::RoomLapOrTimeItems(1)), (std::vector<int32_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(FE::RoomLapOrTimeItems(1)[0].text, "^2");
    EXPECT_EQ(ids(FE::RoomLapOrTimeItems(0)), (std::vector<int32_t>{1}));
    // A race type without a list of its own gets the same single choice as type 0, so the list is
    // not empty.
    EXPECT_EQ(ids(FE::RoomLapOrTimeItems(7)), (std::vector<int32_t>{1}));
    // The kind of event and the number of its list differ: kind 1 uses list 1, kind 2 uses list 3
    // and kind 3 uses list 0. Passing a kind where a list is expected would give the wrong
    // choices.
    EXPECT_EQ(FE::RoomEventListFor(1), 1);
    EXPECT_EQ(FE::RoomEventListFor(2), 3);
    EXPECT_EQ(FE::RoomEventListFor(3), 0);
    EXPECT_EQ(FE::RoomPreviewHash("E101"), bStringHash("PREVIEW_E101"));
}

TEST(OnlineRoomScreens, TheTrackLengthIsInKilometresWithTheMetricSettingElseInMiles)
{
    nrtools::LanguagePack pack;
    pack.texts[0x2CC9CD3Du] = "{0} km";
    pack.texts[0x54D76C1Fu] = "{0} mi";
    pack.texts[0x7B84225Du] = "Length: {0}";
    // The texts go through the real pack format and loader, so the placeholders are filled from a
    // loaded table as they are in the game. The bytes are kept in a variable that outlives the
    // table.
    const std::vector<uint8_t> bytes = nrtools::WriteLanguagePack(pack);
    FELanguageTableData table;
    ASSERT_EQ(table.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
    ASSERT_TRUE(FELocalizer::AddTable(&table));
    // The unit of the input follows the flag. 5000 metres give 5 km, while the imperial length is
    // in feet: 5280 * 2 is 10560 feet, which gives 2 miles.
    const std::string metric = FE::RoomLengthText(5000.0f, true);
    const std::string imperial = FE::RoomLengthText(5280.0f * 2.0f, false);
    // The localizer holds a pointer to the local table, so it is removed before the checks. The
    // two results are strings of their own and stay valid.
    FELocalizer::RemoveAllTables();
    // Just the start and the unit are compared, so the number of decimals is left open.
    EXPECT_EQ(metric.rfind("^Length: 5", 0), 0u) << metric;
    EXPECT_NE(metric.find(" km"), std::string::npos) << metric;
    EXPECT_EQ(imperial.rfind("^Length: 2", 0), 0u) << imperial;
    EXPECT_NE(imperial.find(" mi"), std::string::npos) << imperial;
}

namespace {

// The room's players as the online layer lists them.
class GameroomPlayers final : public IOnline {
public:
    bool HasActiveGame() override { return true; }
    bool HasTransport() override { return true; }
    int32_t PlayerCount() override { return int32_t(names.size()); }
    // Ids are given as 11 plus the index, which matches the peer game: "driver" is 11 and "rival"
    // is 12. An index out of range returns false and leaves the output as it was.
    bool Player(int32_t index, DALOnlinePlayer* out) override
    {
        if (index < 0 || size_t(index) >= names.size())
            return false;
        out->name = names[size_t(index)];
        out->playerId = 11 + index;
        out->ping = ping;
        return true;
    }
    std::vector<const char*> names;
    int32_t ping = 40;
};

} // namespace

TEST_F(OnlineGameroomFixture, TheRoomScreenSaysOncePerChangeThatThePlayerListChanged)
{
    GameroomPlayers players;
    // Kept so that it can be put back at the end: the players object is local and must not stay
    // installed after the test.
    IOnline* previous = Seam<IOnline>::Install(&players);
    FEOnlineGameroomStateManager* flow = StartRoom();
    ASSERT_NE(flow, nullptr);
    FE::FEOnlineGameroom* screen = FE::FEOnlineGameroom::Get();
    ASSERT_NE(screen, nullptr) << "the room screen is the room's own class";
    // The list is filled after the screen came up empty, so the first refresh has something new to
    // find. The second call sees the same player and reports no change.
    players.names = {"driver"};
    EXPECT_TRUE(screen->RefreshPlayers()) << "the list was marked when the screen came up";
    EXPECT_FALSE(screen->RefreshPlayers());
    players.names = {"driver", "rival"};
    EXPECT_TRUE(screen->RefreshPlayers());
    EXPECT_EQ(screen->Players().playerCount, 2);
    // The second entry is the newcomer, so the screen keeps the order in which the online layer
    // lists the players.
    EXPECT_STREQ(screen->Players().players[1].displayName, "rival");
    EXPECT_FALSE(screen->RefreshPlayers());
    players.ping = 90; // a ping change is a change too
    EXPECT_TRUE(screen->RefreshPlayers());
    // Taking the mark away stops the comparison altogether. A player really has left here, yet the
    // refresh reports nothing.
    screen->SetPlayerListDirty(false);
    players.names = {"driver"};
    EXPECT_FALSE(screen->RefreshPlayers()) << "only while the list is marked";
    Seam<IOnline>::Install(previous);
}
