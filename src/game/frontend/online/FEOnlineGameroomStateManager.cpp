/*
 * Runs the player's stay in an online game room: mirrors the room's state into the room movie and
 * turns input into room calls, dialogs and child flows. Start listens to the room and pushes the
 * screen, OnScreenConstructed fills its menu, and OnEnterComplete opens it for use; OnScreenTick
 * does its display work only after both. Changes arrive as room notifications, as posted messages
 * or by polling in the tick, and most of the display goes through UnHighlightPlayerList. The
 * flow's state decides which input counts, and mExiting, set once by LeaveNow, shuts the handlers
 * off while the flow is going away.
 */
#include "game/frontend/online/FEOnlineGameroomStateManager.h"

#include "game/data/commands/OnlineCommands.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/online/FEMessenger.h"
#include "game/frontend/online/FEOnlineGameroomScreens.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/online/public/IOnline.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineTransport.h"
#include "game/script/ScriptMessages.h"

#include <cstring>
#include <string>

namespace FE {

namespace {

// The flow that Active() gives to the screen's natives. It is borrowed, not owned: the constructor
// sets it and the destructor clears it.
FEOnlineGameroomStateManager* gActiveGameroom = nullptr;

// Carries the car showroom's unload request and the chat messages to this flow, and takes the
// "entered" message that Start posts.
constexpr uint32_t kGameroomPort = 0x20D60DBFu;
// The HUD's port, where the player's car changes are told.
constexpr uint32_t kHudPort = 0x4B505784u;
// Paths of clips inside the room movie, with a dot for each level. They must match the movie's own
// names; the two help clips lie inside the race-now and veto clips, so hiding the parent hides
// them as well.
constexpr const char* kChatEntryClip = "mChatEntry.txtChat";
constexpr const char* kChatWindowClip = "mChatWindow";
constexpr const char* kPrivateRoomClip = "rightMover.content.mPrivateRoom";
constexpr const char* kRaceNowClip = "rightMover.content.mRaceNow";
constexpr const char* kRaceNowHelpClip = "rightMover.content.mRaceNow.mRaceNowHelp";
constexpr const char* kVetoClip = "rightMover.content.mVeto";
constexpr const char* kVetoHelpClip = "rightMover.content.mVeto.mVetoHelp";

void Sound(const char* name) { FEUISoundTable::PlaySoundByName(name); }

// The keyboard's text as UTF-8, at most `characters` characters and never a split character.
std::string KeyboardTextUtf8(int32_t characters)
{
    const std::u16string text = FEKeyboard::Get().GetText();
    std::string out;
    int32_t count = 0;
    for (char16_t c : text) {
        // The limit counts the keyboard's 16-bit units, not output bytes, so 10 units can give up
        // to 30 bytes.
        if (count++ >= characters)
            break;
        // One, two or three bytes by the size of the value: 0x41 stays one byte, 0xE9 becomes C3
        // A9, and 0x20AC becomes E2 82 AC.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "^" and the text of `key` formatted with the two counts (a finished text the movie shows as it is).
std::string CountText(uint32_t key, int32_t count, int32_t of)
{
    char text[128];
    FEFormatLocalized(text, key, count, of);
    return std::string("^") + text;
}

// The car the player chose in the room's car choice becomes the racer's for the room's tier.
bool ChooseRoomCar(int32_t tier, int32_t carHandle)
{
    // Handed to the car choice as a plain function, so it finds the active game itself. Without a
    // game the choice is refused with false.
    ActiveGame* game = GetActiveGame();
    return game != nullptr && game->ChooseCar(tier, carHandle);
}

// The open car choice shows the cars of `tier` again.
void RefreshCarChoice(int32_t tier)
{
    if (FECarSelectStateManager* choice = FECarSelectStateManager::Get())
        choice->RefreshCarList(tier);
}

int32_t ActivePlayerCount()
{
    const ActiveGame* game = GetActiveGame();
    return game != nullptr ? game->PlayerCount() : 0;
}

} // namespace

void RegisterOnlineGameroomScreens() { RegisterGameroomScreenClasses(); }

FEStateManager* CreateOnlineGameroomStateManager(int32_t type) { return new FEOnlineGameroomStateManager(type); }

FEOnlineGameroomStateManager* FEOnlineGameroomStateManager::Active() { return gActiveGameroom; }

FEOnlineGameroomStateManager::FEOnlineGameroomStateManager(int32_t type) : FEStateManager(type)
{
    RegisterOnlineGameroomScreens();
    // The newest flow becomes the active one, even if an earlier one hasn't been destroyed yet.
    gActiveGameroom = this;
}

FEOnlineGameroomStateManager::~FEOnlineGameroomStateManager()
{
    // The handlers were registered with this object as their raw argument, so they have to go
    // before it does, or a later message would reach freed memory.
    Pellian::Handler::Unregister(&mUnloadHandler);
    Pellian::Handler::Unregister(&mChatHandler);
    Pellian::Handler::Unregister(&mCarHandler);
    // Only a listener that the room accepted is taken back. The room is looked up again because it
    // may have ended before the flow.
    if (mRegistered) {
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->ClearListener(this);
    }
    // Leaves the pointer alone when a newer flow has already taken it over.
    if (gActiveGameroom == this)
        gActiveGameroom = nullptr;
    // The keyboard is shared, so it is cancelled only if this flow opened it and it is still
    // active.
    if (mKeyboardOpen && FEKeyboard::Get().IsActive())
        FEKeyboard::Get().Cancel();
}

MoxMenuScreen* FEOnlineGameroomStateManager::RoomScreen() const
{
    // Looked up on each call and never kept, since the screen can go while the flow lives. Callers
    // have to expect null.
    return FEScreenManager::Get().FindScreen(kScreenRoom);
}

// Calls a movie function without arguments; when the room screen is gone the call is dropped, so
// callers needn't check first.
void FEOnlineGameroomStateManager::CallRoom(const char* function) const
{
    if (MoxMenuScreen* screen = RoomScreen())
        screen->CallScreenFunction(function, nullptr, 0, 0);
}

bool FEOnlineGameroomStateManager::IsPrivateHost() const
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    // Goes by the room's own leader flag, in whatever state the room is. IsLeader compares names
    // and also needs an early room state, so the two can differ.
    return room != nullptr && room->localIsLeader && room->privateRoom;
}

bool FEOnlineGameroomStateManager::IsLeader() const
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    // The leader counts as such only while IsBeforeState4 holds and a leader name is known.
    // Without the name test, an empty leader name would equal an empty local one.
    if (room == nullptr || !room->stateManager.IsBeforeState4() || room->leaderName[0] == '\0')
        return false;
    // The local persona's name: the room's own record of it, else the online identity's.
    const char* local = room->localPlayerName[0] != '\0' ? room->localPlayerName : Seam<IOnline>::Get().LocalUserName();
    return local != nullptr && std::strncmp(room->leaderName, local, sizeof room->leaderName) == 0;
}

// Asked twice on the way out: when the leave option is chosen and again when the question is
// answered.
bool FEOnlineGameroomStateManager::MayLeave() const
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    return room != nullptr && room->IsOpen();
}

void FEOnlineGameroomStateManager::SelectPlayer(int32_t index, const char* name)
{
    mSelectedPlayer = index;
    // The whole buffer is zeroed and at most size - 1 characters are copied, so the name always
    // ends in a zero; a null name leaves it empty. The name is copied because the source belongs
    // to the peer game.
    std::memset(mSelectedName, 0, sizeof mSelectedName);
    if (name != nullptr)
        std::strncpy(mSelectedName, name, sizeof mSelectedName - 1);
}

// ---- start, screens, ticks ----

void FEOnlineGameroomStateManager::Start()
{
    OnlineGameRoom* room = OnlineGameRoom::Get();
    // The answer is kept so that the destructor knows whether there is a listener to clear, and so
    // that a second Start doesn't register again.
    if (room != nullptr && !mRegistered)
        mRegistered = room->SetListener(this);
    // Set before anything is shown; OnLeaderChanged ignores news while the flow is in this state.
    SetState(kStateStarting);
    // The room's music (a message: only while a post office runs).
    if (Pellian::System::Get() != nullptr)
        FENotifyMusicFlow("Onlinegameroom", 0);
    // The gameplay port's messages of the room (only while a post office runs).
    if (Pellian::System::Get() != nullptr && mUnloadHandler == 0) {
        namespace Msg = GameCore::Lua::Messages;
        // The three handles are registered together, so testing the first one is enough to keep a
        // repeated Start from adding handlers twice. Each lambda captures nothing and gets the
        // flow back from its void pointer.
        mUnloadHandler = Pellian::Handler::Register(
            Pellian::Handler::ForFunction([](const Pellian::Message&, void* self) {
                static_cast<FEOnlineGameroomStateManager*>(self)->OnCarHeavenUnloadRequested();
            }, this, Msg::MRequestCarHeavenUnload::kType, 0, true),
            kGameroomPort);
        mChatHandler = Pellian::Handler::Register(
            Pellian::Handler::ForFunction([](const Pellian::Message&, void* self) {
                static_cast<FEOnlineGameroomStateManager*>(self)->OnChatMessageReceived();
            }, this, Msg::MChatMessageReceived::kType, 0, true),
            kGameroomPort);
        mCarHandler = Pellian::Handler::Register(
            Pellian::Handler::ForFunction([](const Pellian::Message& message, void* self) {
                // The message is about to be read as an MHubCarChanged; a shorter one would be
                // read past its end, so it is dropped.
                if (message.size < sizeof(Msg::MHubCarChanged))
                    return;
                const auto& changed = reinterpret_cast<const Msg::MHubCarChanged&>(message);
                static_cast<FEOnlineGameroomStateManager*>(self)->OnHubCarChanged(int32_t(changed.fCarHandle));
            }, this, Msg::MHubCarChanged::kType, 0, true),
            kHudPort);
        // Gameplay hears that the player entered the room.
        Msg::MHubEntered entered;
        Pellian::PortMessage::Post(&entered.header, kGameroomPort);
    }
    // The room screen needs both the room and its active game. With either missing the flow ends
    // at once, without having shown a screen.
    if (room != nullptr && OnlineActiveGameManager::HasActiveGame()) {
        PushScreenWithState(kScreenRoom, kStateMain, -1);
        return;
    }
    // On this path OnEnterComplete won't run for the room, so the join is marked as over here.
    if (room != nullptr)
        room->joinFlag = false;
    LeaveNow();
}

void FEOnlineGameroomStateManager::OnCarHeavenUnloadRequested()
{
    // The race is loading: the room's front end ends.
    LeaveNow();
}

void FEOnlineGameroomStateManager::OnHubCarChanged(int32_t carHandle)
{
    // The car may change before the showroom exists. Then the handle waits in mPendingShowroomCar
    // for OnScreenTick; a newer change replaces it, and -1 means that none is waiting.
    if (FECarHeaven* showroom = FECarHeaven::Get()) {
        showroom->ShowCar(carHandle);
        mPendingShowroomCar = -1;
        return;
    }
    mPendingShowroomCar = carHandle;
}

void FEOnlineGameroomStateManager::OnChatMessageReceived()
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    MoxMenuScreen* screen = mExiting ? nullptr : RoomScreen();
    if (room == nullptr || screen == nullptr)
        return;
    // The whole chat is sent anew for each message, with lines joined by a newline ("a" and "b"
    // give "a\nb"), so the movie can replace its text and nobody has to track which lines are new.
    // Null lines are skipped.
    std::string lines;
    for (int i = 0; i < room->chatCount; ++i)
        if (const char* line = room->GetChatLine(i))
            lines += std::string(lines.empty() ? "" : "\n") + line;
    screen->CallScreenFunction("UpdateChatWindow", nullptr, 0, 1, lines.c_str());
}

void FEOnlineGameroomStateManager::LeaveNow(bool afterAnswer)
{
    if (mExiting)
        return;
    // Set before the keyboard and the screens are touched, so a callback they raise finds the flow
    // already exiting, and a second call returns above.
    mExiting = true;
    if (mKeyboardOpen && FEKeyboard::Get().IsActive())
        FEKeyboard::Get().Cancel();
    mKeyboardOpen = false;
    // The room screen goes with the flow: on top, or right under the answered dialog that is
    // leaving already.
    FEScreenManager& screens = FEScreenManager::Get();
    MoxMenuScreen* screen = RoomScreen();
    const int32_t depth = screens.Depth();
    // With afterAnswer the leave question may still lie on top: at depth 2 the dialog is At(1) and
    // the room screen At(0), and the room screen is still the one to leave. With some other screen
    // on top, no screen is left here.
    if (screen != nullptr && (screens.Top() == screen || (afterAnswer && depth >= 2 && screens.At(depth - 2) == screen)))
        screens.LeaveScreen(0);
    // Comes last, after the keyboard and the screen have been dealt with, because it ends the flow
    // itself.
    ExitActive();
}

// Opens the dialog that belongs to the state just entered; states without a dialog do nothing. The
// answers come back through OnDialogButton, which chooses by the same state.
void FEOnlineGameroomStateManager::EnterState()
{
    switch (GetState()) {
    case kStateMessage: FEDialogOneButton(0x6829DFE7u, 1, 0); break;
    case kStatePlayerGone: FEDialogOneButton(0x6366D0B0u, 1, 0); break;
    case kStateLeaveQuestion:
        FEDialogConfig::Create(FEDialogText(0xEEE10B9Du), FEDialogText(kDialogKeyOk), FEDialogText(0x1A294DADu));
        FEDialogShow(1);
        break;
    default: break;
    }
}

// Built afresh on each call, because the leader can change while the room is open. The first fill
// and RebuildTree both use it, so the two can't drift apart.
std::vector<FETreeDataNode> FEOnlineGameroomStateManager::RoomMenuData() const
{
    // The host of a private room has the settings too.
    std::vector<FETreeDataNode> items;
    FEAddStandardTreeNodes(IsPrivateHost() ? kMenuPrivateHost : kMenuPlayer, items);
    return items;
}

void FEOnlineGameroomStateManager::OnScreenConstructed(int32_t screenId)
{
    // The settings screen is built under this flow as well, in another state, and must not touch
    // the room's menu.
    if (screenId != kScreenRoom || GetState() != kStateMain)
        return;
    // Also lets a leave go ahead that OnExitRequest had to postpone. The menu below is added only
    // to a tree of depth 0, so a screen that already has its menu doesn't get a second level.
    mScreenBuilt = true;
    // The room's menu goes to the screen's tree.
    if (auto* tree = dynamic_cast<MoxMenuTree*>(RoomScreen()); tree != nullptr && tree->Depth() == 0)
        tree->AddTreeLevel(RoomMenuData());
    // Without this RefreshPlayers would refuse to read the players, and the movie would be left
    // with an empty list.
    if (auto* room = dynamic_cast<FEOnlineGameroom*>(RoomScreen()))
        room->SetPlayerListDirty(true);
    if (MoxMenuScreen* screen = RoomScreen()) {
        screen->SetClipVisible(kChatWindowClip, true);
        screen->SetClipVisible(kChatEntryClip, true);
    }
}

void FEOnlineGameroomStateManager::OnEnterComplete()
{
    if (GetState() != kStateMain)
        return;
    // Opens more than the chat: OnScreenTick and RebuildTree also do nothing until this is set, so
    // the movie isn't driven while it is still coming in.
    mChatAllowed = true;
    OnlineGameRoom* room = OnlineGameRoom::Get();
    // First drawing of the room's state. It waits for the event settings; without them the tick
    // draws it when it sees a room state other than mLastRoomState.
    if (room != nullptr && OnlineActiveGameManager::HasActiveGame() && room->settingsReceived)
        UnHighlightPlayerList();
    // The room is shown: the join that brought the player here is over.
    if (room != nullptr)
        room->joinFlag = false;
    // In the room, an invitation accepted before is no longer waiting to be followed.
    if (InvitationManager* invitations = GetInvitationManager()) {
        invitations->ClearAccepted();
        invitations->ClearJoinStarted();
    }
}

void FEOnlineGameroomStateManager::OnScreenTick()
{
    // Tested before the guards below, which would return early while the screen isn't fully
    // entered and so hold back an exit that was already asked for.
    if (mLeaveWhenBuilt && mScreenBuilt) {
        mLeaveWhenBuilt = false;
        LeaveNow();
        return;
    }
    OnlineGameRoom* room = OnlineGameRoom::Get();
    MoxMenuScreen* screen = RoomScreen();
    if (mExiting || room == nullptr || screen == nullptr || !mScreenBuilt || !mChatAllowed)
        return;
    // Hands over the car that OnHubCarChanged couldn't show. It stays pending, and is tried again
    // next tick, until a showroom exists.
    if (mPendingShowroomCar != -1)
        if (FECarHeaven* showroom = FECarHeaven::Get()) {
            showroom->ShowCar(mPendingShowroomCar);
            mPendingShowroomCar = -1;
        }
    // The room's state is polled. UnHighlightPlayerList stores the state it has drawn in
    // mLastRoomState, so this fires once for each change.
    if (room->stateManager.GetState() != mLastRoomState)
        UnHighlightPlayerList();
    const int32_t players = ActivePlayerCount();
    // Sent only when the count changes; 3 players give the text the values 3 and 8. The count is
    // stored first, so the redraw below can't start another round.
    if (players != mLastPlayerCount) {
        mLastPlayerCount = players;
        const std::string text = CountText(0xFBF375DFu, players, 8);
        screen->CallScreenFunction("UpdatePlayerCount", nullptr, 0, 1, text.c_str());
        // A room still waiting for its players shows its waiting display again (its veto count
        // is out of the new number of players).
        if (room->stateManager.GetState() == 1)
            UnHighlightPlayerList();
    }
    // RebuildTree clears the flag itself once it really rebuilds, so a request made at a bad
    // moment is tried again each tick.
    if (mRefreshTree)
        RebuildTree();
    // The typed text is copied to the movie every tick while the chat is open, with the same
    // length limit that EndChat uses for sending.
    if (GetState() == kStateChat && mKeyboardOpen) {
        const std::string text = KeyboardTextUtf8(kChatCharacters);
        screen->CallScreenFunction("UpdatePCChatWindowType", nullptr, 0, 1, text.c_str());
    }
}

void FEOnlineGameroomStateManager::RebuildTree()
{
    MoxMenuScreen* screen = RoomScreen();
    // Returns with mRefreshTree still set, so the rebuild is only put off: during the car choice,
    // before the tree's intro has finished, or before the screen is fully entered.
    if (screen == nullptr || mExiting || !mChatAllowed || !mTreeIntroDone || GetState() == kStateCarChoice)
        return;
    mRefreshTree = false;
    // The path shown above the menu is reset along with the tree, which starts again at its root.
    screen->CallScreenFunction("ResetBreadCrumbs", nullptr, 0, 1, "0");
    // The menu built again (the host may have changed) and drawn again.
    if (auto* tree = dynamic_cast<MoxMenuTree*>(screen)) {
        tree->ResetTree(RoomMenuData());
        tree->Refresh();
    }
}

void FEOnlineGameroomStateManager::ShowAcceptButton(MoxMenuScreen* screen) const
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    const int32_t roomState = room != nullptr ? room->stateManager.GetState() : 0;
    // The button is shown unless the room forbids it. In state 4 the player list and the car keep
    // it, while messenger, settings and leave hide it; in state 5 it is hidden whatever is
    // highlighted.
    bool show = true;
    if (roomState == 4)
        show = mHighlighted == kOptionPlayerList || mHighlighted == kOptionCar;
    else if (roomState == 5)
        show = false;
    if (roomState == 4 && mHighlighted != kOptionPlayerList && mHighlighted != kOptionCar &&
        mHighlighted != kOptionMessenger && mHighlighted != kOptionSettings && mHighlighted != kOptionLeave)
        return; // other highlighted ids leave the button as it is
    screen->CallScreenFunction(show ? "ShowAcceptButton" : "HideAcceptButton", nullptr, 0, 0);
}

// Does more than its name says: it redraws the whole status part of the room screen for the room's
// present state. It may be called at any time and as often as needed, since it works from the
// room's state and not from what was shown before.
void FEOnlineGameroomStateManager::UnHighlightPlayerList()
{
    OnlineGameRoom* room = OnlineGameRoom::Get();
    MoxMenuScreen* screen = RoomScreen();
    if (room == nullptr || screen == nullptr || mExiting)
        return;
    ShowAcceptButton(screen);
    const int32_t roomState = room->stateManager.GetState();
    // Remembered before drawing, so that the tick doesn't see the same change again.
    mLastRoomState = roomState;
    const bool matchmade = !room->privateRoom;
    // Stays null for state 6 and for unknown states, and the status text is then left as it was.
    const char* status = nullptr;
    switch (roomState) {
    case 1:
        screen->SetClipVisible(kRaceNowClip, false);
        screen->SetClipVisible(kVetoClip, matchmade);
        if (matchmade)
            screen->SetClipVisible(kVetoHelpClip, false);
        else
            screen->SetClipVisible(kPrivateRoomClip, false);
        status = "~ON_GAME_ROOM_WAITING";
        break;
    case 2:
        screen->SetClipVisible(kRaceNowClip, false);
        screen->SetClipVisible(kVetoClip, true);
        // The hint for the veto button appears only if this player can still veto; OnPadButton4
        // hides it again after the veto.
        screen->SetClipVisible(kVetoHelpClip, room->CanVeto());
        status = "~ON_GAME_ROOM_STATE_VETO";
        break;
    case 3:
        // In a private room there is no vote: the race-now display is hidden, the host gets the
        // start button and the others read that they wait for the host.
        screen->SetClipVisible(kRaceNowClip, matchmade);
        screen->SetClipVisible(kVetoClip, false);
        screen->SetClipVisible(kRaceNowHelpClip, room->CanVoteRaceNow());
        status = matchmade ? "~ON_GAME_ROOM_STATE_OPEN" : "~ON_HOST_WAIT_STATUS";
        if (IsPrivateHost()) {
            screen->SetClipVisible(kPrivateRoomClip, true);
            screen->CallScreenFunction("UpdatePrivateRoomState", nullptr, 0, 1, "~ON_GAME_ROOM_START_RACE_NOW");
        }
        break;
    // Both states show the race-now clip without its vote parts, since voting is over. They differ
    // in the status text and in the host's stop button, which exists only in state 4.
    case 4:
    case 5:
        screen->SetClipVisible(kRaceNowClip, true);
        screen->SetClipVisible("rightMover.content.mRaceNow.mRaceNowVoteCount", false);
        screen->SetClipVisible("rightMover.content.mRaceNow.RaceNowVoteBack", false);
        screen->SetClipVisible(kRaceNowHelpClip, false);
        screen->SetClipVisible(kVetoClip, false);
        status = roomState == 4 ? "~ON_GAME_ROOM_STATE_FINALIZED" : "~ON_GAME_ROOM_STATE_LOCKED";
        if (IsPrivateHost()) {
            screen->SetClipVisible(kPrivateRoomClip, roomState == 4);
            if (roomState == 4)
                screen->CallScreenFunction("UpdatePrivateRoomState", nullptr, 0, 1, "~ON_GAME_ROOM_STOP_RACE_NOW");
        }
        // The room's line-up is final (or locked for the race): an open messenger overlay stays
        // and shows its player list again, so the players who left or came are seen there.
        if (GetState() == kStateMessenger)
            if (FEMessengerStateManager* overlay = FEMessengerStateManager::Active())
                overlay->Refresh();
        if (roomState == 5) {
            // The room locked for the race: the settings screen goes, an open profile leaves at
            // its next tick, and an open car choice shows its cars again.
            if (GetState() == kStateSettings)
                LeaveScreenToState(GetPreviousState(), 0);
            else if (GetState() == kStateProfile) {
                if (FEPlayerProfileStateManager* profile = FEPlayerProfileStateManager::Get())
                    profile->LeaveAtNextTick();
                screen->CallScreenFunction("UnHighlightPlayerList", nullptr, 0, 0);
            } else if (GetState() == kStateCarChoice) {
                RefreshCarChoice(room->carTier);
            }
        }
        break;
    case 6:
        screen->SetClipVisible(kRaceNowClip, false);
        screen->SetClipVisible(kVetoClip, false);
        break;
    default: break;
    }
    if (status != nullptr)
        screen->CallScreenFunction("UpdateRoomStatus", nullptr, 0, 1, status);
    // The counts are written again after the clips have changed, so a display that has just
    // appeared shows the present number and not an old one.
    if (roomState == 1 || roomState == 2)
        OnVetoCountChanged(room->vetoCount);
    else if (roomState == 3)
        OnRaceNowVoteCountChanged(room->raceNowCount);
}

// ---- the room's notifications ----

void FEOnlineGameroomStateManager::OnPlayerLeft(const char* name)
{
    // A departure matters here only while the menu of a chosen player is open; the tick takes care
    // of the player count.
    if (mExiting || GetState() != kStatePlayerMenu)
        return;
    if (!OnlineActiveGameManager::HasActiveGame()) {
        LeaveScreenToState(GetPreviousState(), 0);
        return;
    }
    // Compares with the name that SelectPlayer copied. If another player left, the open menu
    // stays.
    const bool selectedLeft = name != nullptr && std::strncmp(mSelectedName, name, sizeof mSelectedName) == 0;
    if (selectedLeft)
        SetStateAndEnter(kStatePlayerGone);
}

void FEOnlineGameroomStateManager::OnLeaderChanged()
{
    // While starting there is nothing to redraw; the first drawing in OnEnterComplete uses the
    // leader known by then.
    if (mExiting || RoomScreen() == nullptr || GetState() == kStateStarting)
        return;
    UnHighlightPlayerList();
    // The host of a private room has a longer menu. The rebuild is left to the tick, because it
    // may have to wait.
    mRefreshTree = true;
}

void FEOnlineGameroomStateManager::OnEventSettingsChanged()
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    if (mExiting || room == nullptr || RoomScreen() == nullptr || !room->settingsReceived)
        return;
    Sound("ONLINE_GAMEROOM_REMOTE_CHANGE");
    if (auto* screen = dynamic_cast<FEOnlineGameroom*>(RoomScreen()))
        screen->UpdateSettings(room->eventRecord);
    const int32_t kind = room->eventKind;
    // Refreshes on a new tier, or on a switch to kind 2 with the tier unchanged. With tier 3
    // throughout, going from kind 1 to kind 2 refreshes an open car choice, while going from 2
    // back to 1 doesn't.
    if (room->carTier != mLastTier || (kind != mLastKind && kind == 2)) {
        mLastTier = room->carTier;
        // The event's tier changed: an open car choice lists the new tier's cars.
        if (GetState() == kStateCarChoice)
            RefreshCarChoice(room->carTier);
    }
    // Stored after the comparison above, which needs the previous kind.
    mLastKind = kind;
}

void FEOnlineGameroomStateManager::OnVetoCountChanged(int32_t count)
{
    // Reached from the room's notification and from UnHighlightPlayerList. The text sets the count
    // against the players now in the game, so a changed number of players needs it again even if
    // the count is the same.
    if (MoxMenuScreen* screen = mExiting ? nullptr : RoomScreen()) {
        const std::string text = CountText(0x726D9576u, count, ActivePlayerCount());
        screen->CallScreenFunction("UpdateVetoCount", nullptr, 0, 1, text.c_str());
    }
}

void FEOnlineGameroomStateManager::OnRaceNowVoteCountChanged(int32_t count)
{
    if (MoxMenuScreen* screen = mExiting ? nullptr : RoomScreen()) {
        const std::string text = CountText(0x0356A548u, count, ActivePlayerCount());
        screen->CallScreenFunction("UpdateRaceNowCount", nullptr, 0, 1, text.c_str());
    }
}

// ---- the player's input ----

void FEOnlineGameroomStateManager::OnOptionHighlighted(int32_t a, int32_t b)
{
    (void)b;
    // Kept even when the button can't be updated now, since UnHighlightPlayerList uses it later to
    // decide on the button.
    mHighlighted = a;
    if (MoxMenuScreen* screen = mExiting ? nullptr : RoomScreen())
        ShowAcceptButton(screen);
}

void FEOnlineGameroomStateManager::OnOptionSelected(int32_t a, int32_t b, int32_t c)
{
    (void)c;
    OnlineGameRoom* room = OnlineGameRoom::Get();
    // Options count only in the main state. This also keeps a second choice from starting another
    // child flow or dialog while one is open.
    if (GetState() != kStateMain || mExiting || room == nullptr || room->IsInState5()) {
        Sound("SOUND_ACCEPT_DISABLED");
        return;
    }
    // A case that can act returns; a case whose condition fails breaks out to the refusal sound at
    // the end. A new option has to follow the same pattern.
    switch (a) {
    case kOptionPlayerList:
        Sound("SOUND_ACCEPT");
        CallRoom("HighlightPlayerList");
        return;
    case kOptionCar:
        if (room->stateManager.GetState() < 5) {
            Sound("SOUND_ACCEPT");
            CallRoom("LeftRoot");
            // The garage's car choice for the room's tier: the chosen car becomes this player's.
            PushChildManager(CreateTierCarSelectStateManager(room->carTier, &ChooseRoomCar), kStateCarChoice);
            return;
        }
        break;
    case kOptionMessenger:
        if (room->stateManager.IsBeforeState4()) {
            Sound("SOUND_ACCEPT");
            OpenMessenger();
            return;
        }
        break;
    case kOptionSettings:
        // Checked again here, because the menu may have been built before the leader or the room's
        // state changed.
        if (IsLeader()) {
            Sound("SOUND_ACCEPT");
            PushScreenWithState(kScreenSettings, kStateSettings, 0);
            return;
        }
        break;
    case kOptionLeave:
        if (MayLeave()) {
            Sound("SOUND_ACCEPT");
            SetStateAndEnter(kStateLeaveQuestion);
            return;
        }
        break;
    case kOptionPlayer: {
        // The option carries the player's id in the peer game (the room's player list gives it).
        Sound("SOUND_ACCEPT");
        const ActiveGame* game = GetActiveGame();
        IOnlinePeerGame* peer = game != nullptr ? game->PeerGame() : nullptr;
        SelectPlayer(b, peer != nullptr ? peer->PlayerName(b) : nullptr);
        CallRoom("FadeBack");
        CallRoom("DisableFadeAnimation");
        OpenSelectedProfile();
        return;
    }
    default: break;
    }
    Sound("SOUND_ACCEPT_DISABLED");
}

void FEOnlineGameroomStateManager::OpenMessenger()
{
    // The room is faded back and its fade animation switched off before the overlay opens;
    // OnChildExited undoes both when the overlay ends.
    CallRoom("FadeBack");
    CallRoom("DisableFadeAnimation");
    PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

bool FEOnlineGameroomStateManager::OpenSelectedProfile()
{
    const ActiveGame* game = GetActiveGame();
    // The chosen player may have left since. The false result lets OnDialogButton return to the
    // previous state instead of opening a profile.
    if (game == nullptr || game->FindPlayerById(mSelectedPlayer) == nullptr)
        return false;
    PushChildManager(CreatePlayerProfileStateManager(int64_t(mSelectedPlayer), mSelectedName, 0), kStateProfile);
    return true;
}

void FEOnlineGameroomStateManager::OnPadButton3()
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    // A shortcut to the messenger under the same room condition as the menu option, but without
    // the refusal sound.
    if (!mExiting && GetState() == kStateMain && room != nullptr && room->stateManager.IsBeforeState4())
        OpenMessenger();
}

void FEOnlineGameroomStateManager::OnPadButton4()
{
    OnlineGameRoom* room = OnlineGameRoom::Get();
    // Unlike the menu options, this button also works during the car choice, so a player who is
    // picking a car can still veto or vote.
    if ((GetState() != kStateMain && GetState() != kStateCarChoice) || mExiting || room == nullptr ||
        RoomScreen() == nullptr)
        return;
    MoxMenuScreen* screen = RoomScreen();
    // One button whose meaning follows the room's state: veto in 2, start or vote in 3, stop in 4.
    // The hint is hidden at once in each case, without waiting for the room's next state.
    switch (room->stateManager.GetState()) {
    case 2:
        if (room->CanVeto()) {
            room->Veto();
            screen->SetClipVisible(kVetoHelpClip, false);
            Sound("ONLINE_GAMEROOM_VETO");
        }
        break;
    case 3:
        // The private host starts the race directly; the others only vote, and only while the room
        // lets them.
        if (IsPrivateHost()) {
            room->StartRaceNow();
            screen->SetClipVisible(kPrivateRoomClip, false);
            Sound("ONLINE_GAMEROOM_START");
        } else if (room->CanVoteRaceNow()) {
            room->VoteRaceNow();
            screen->SetClipVisible(kRaceNowHelpClip, false);
            Sound("ONLINE_GAMEROOM_START");
        }
        break;
    case 4:
        if (IsPrivateHost()) {
            room->StopRaceNow();
            screen->SetClipVisible(kPrivateRoomClip, false);
            Sound("ONLINE_CANCEL_START");
        }
        break;
    default: break;
    }
}

void FEOnlineGameroomStateManager::OnCommand(int32_t code)
{
    if (mExiting)
        return;
    // Chat opens only from the main state and after the screen was entered, so it can't take the
    // keyboard while a dialog or a child flow is open.
    if (code == kCommandChat && GetState() == kStateMain && mChatAllowed) {
        Sound("ONLINE_QvMCH_CHAT");
        SetState(kStateChat);
        FEKeyboard::Get().Activate(0, 0, kChatCharacters);
        mKeyboardOpen = true;
        CallRoom("HighlightPCChatWindow");
    } else if (code == kCommandEsc && GetState() == kStateChat) {
        EndChat(false);
    } else if (code == kCommandSettingsAccepted && GetState() == kStateSettings) {
        LeaveScreenToState(GetPreviousState(), 0);
    }
}

void FEOnlineGameroomStateManager::EndChat(bool send)
{
    // Read before the keyboard is cancelled below, since the text belongs to the keyboard.
    const std::string text = send ? KeyboardTextUtf8(kChatCharacters) : std::string();
    SetState(GetPreviousState());
    if (FEKeyboard::Get().IsActive()) {
        if (!send)
            FEKeyboard::Get().Activate(0, 0, kChatCharacters); // re-armed: the typed text is dropped
        FEKeyboard::Get().Cancel();
    }
    mKeyboardOpen = false;
    MoxMenuScreen* screen = RoomScreen();
    if (screen != nullptr)
        screen->CallScreenFunction("UnHighlightPCChatWindow", nullptr, 0, 0);
    // The room may have ended while the player was typing; the line is then dropped without a
    // message.
    if (send) {
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->SendChatLine(text.c_str());
    } else if (screen != nullptr) {
        screen->SetClipText(kChatEntryClip, "");
    }
}

void FEOnlineGameroomStateManager::OnPadAccept()
{
    // Outside the chat this button does nothing here; menu choices arrive through
    // OnOptionSelected.
    if (!mExiting && GetState() == kStateChat)
        EndChat(true);
}

void FEOnlineGameroomStateManager::OnPadBack()
{
    if (mExiting)
        return;
    // In the main state the back button does nothing, so the room is left only through the leave
    // question.
    switch (GetState()) {
    case kStateChat: EndChat(false); break;
    case kStateSettings:
    case kStateLeaveQuestion: LeaveScreenToState(GetPreviousState(), 0); break;
    case kStatePlayerGone:
        CallRoom("FadeFront");
        // Goes to the main state by name, because this dialog was opened from the player menu and
        // the previous state would be the menu of a player who is gone.
        LeaveScreenToState(kStateMain, 0);
        break;
    case kStatePlayerMenu:
        CallRoom("FadeFront");
        LeaveScreenToState(GetPreviousState(), 0);
        break;
    default: break;
    }
}

void FEOnlineGameroomStateManager::OnDialogButton(int32_t button)
{
    if (mExiting)
        return;
    // An answered dialog leaves by itself, so these cases change the state only and don't leave a
    // screen as OnPadBack does.
    switch (GetState()) {
    case kStateMessage:
        CallRoom("EnableFadeAnimation");
        CallRoom("FadeFront");
        SetState(kStateMain);
        break;
    case kStatePlayerGone:
        CallRoom("FadeFront");
        SetState(kStateMain);
        break;
    case kStateLeaveQuestion:
        // The room may have closed for leaving while the question was open, so MayLeave is asked
        // again; if it refuses, the answer counts as staying.
        if (button != 0 && MayLeave()) {
            // The race is left before the flow ends. LeaveNow is told that an answered dialog may
            // still lie above the room screen.
            DALOnlineCommands::LeaveOnlineRaceCommand().Execute();
            LeaveNow(true);
        } else {
            SetState(GetPreviousState());
        }
        break;
    case kStatePlayerMenu:
        // On success the state already belongs to the profile and must not be overwritten, hence
        // the break; otherwise the room is faded in again.
        if (button == 0 && OpenSelectedProfile())
            break;
        CallRoom("FadeFront");
        SetState(GetPreviousState());
        break;
    case kStateRestriction: SetState(GetPreviousState()); break;
    default: break;
    }
}

void FEOnlineGameroomStateManager::OnChildExited(int32_t exitCode)
{
    if (mExiting)
        return;
    if (GetState() == kStateMessenger || GetState() == kStateProfile) {
        CallRoom("EnableFadeAnimation");
        CallRoom("FadeFront");
    } else if (GetState() == kStateCarChoice) {
        // The state is still the car choice at this point, so the menu is only marked; the tick
        // rebuilds it once the main state is set below.
        if (exitCode == 1 || exitCode == 2)
            mRefreshTree = true;
        CallRoom("ShowLeaderboard");
        CallRoom("ReturnedtoRoot");
    }
    // The children are started from the main state or from the player menu, but every return goes
    // to the main state.
    SetState(kStateMain);
}

void FEOnlineGameroomStateManager::OnExitRequest()
{
    // A screen still being built can't be left cleanly, so the request is remembered and
    // OnScreenTick carries it out once the screen is there.
    if (mScreenBuilt)
        LeaveNow();
    else
        mLeaveWhenBuilt = true;
}

// An abort takes the same path as an exit, including the wait for the screen.
void FEOnlineGameroomStateManager::OnAbortRequest() { OnExitRequest(); }

bool FEOnlineGameroomStateManager::HandleMessage(int32_t message) { return message == 2 || message == 11; }

} // namespace FE
