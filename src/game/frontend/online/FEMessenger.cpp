/*
 * Runs the online messenger: a screen that lists the users of the chosen tab, and a state manager
 * that turns picks, dialog buttons, pad input and typed search text into messenger calls. The
 * movie fetches its rows through GetMessengerConfig, where the screen builds them and remembers
 * one user id per row; a picked row becomes an id again, and the user is looked up afresh for each
 * action. The state decides what an input means, so the same button can act differently from one
 * state to the next. The manager must stop listening and close the keyboard before it goes.
 */
#include "game/frontend/online/FEMessenger.h"

#include "game/engine/Seam.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/online/FEMessengerChat.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineActiveGame.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cstring>

namespace FE {

namespace {

// Both pointers name objects owned elsewhere: the constructors set them and the destructors clear
// them, each only when it still names the object being destroyed.
FEMessengerStateManager* gActiveMessenger = nullptr;
MessengerScreen* gMessengerScreen = nullptr;

// In button order: OnDialogButton takes 0 as accept, 1 as decline and 2 as block, so the two must
// change together.
constexpr uint32_t kThreeButtonKeys[3] = {0x159D2F37u, 0xB4DFD5FBu, 0x3B7985ECu};
// Indexed by the selected tab's number, so the order must match the screen's tab constants.
constexpr const char* kTabLists[5] = {"", "TessarFriends", "TessarBlock", "TessarRecentPlayers", "SearchResults"};

void MessengerSound(const char* name) { FEUISoundTable::PlaySoundByName(name); }

bool OnlineGameActive() { return OnlineActiveGameManager::HasActiveGame(); }

MoxMenuScreen* MakeMessengerScreen(int32_t screenId, const char* movieName)
{
    return new MessengerScreen(screenId, movieName);
}

MoxValue* BoolArray(const std::vector<bool>& values)
{
    std::vector<MoxValue*> items;
    for (bool v : values)
        items.push_back(MoxMakeBool(v));
    return MoxMakeArray(int32_t(items.size()), items.data());
}

// With no screen the default config still gives the movie a complete object. The ids are not
// passed on: the movie names a user by row, and UserIdAt turns the row into an id.
MoxValue* MessengerGetConfig(MoxValue*, int32_t)
{
    MessengerConfig config;
    if (MessengerScreen* screen = MessengerScreen::Get())
        config = screen->BuildConfig();
    MoxObject* out = new MoxObject(MoxVFT_Object, 7);
    MoxSetMemberInt(out, "listSize", config.listSize);
    std::vector<MoxValue*> names;
    for (const std::string& n : config.names)
        names.push_back(MoxMakeText(n.c_str()));
    MoxSetMember(out, "names", MoxMakeArray(int32_t(names.size()), names.data()));
    MoxSetMember(out, "isOnline", BoolArray(config.isOnline));
    MoxSetMember(out, "friendRequestPending", BoolArray(config.friendRequestPending));
    MoxSetMember(out, "messagePending", BoolArray(config.messagePending));
    MoxSetMember(out, "gameInvitePending", BoolArray(config.gameInvitePending));
    MoxSetMemberInt(out, "selectedTab", config.selectedTab);
    return out;
}

MoxValue* MessengerMoveTab(MoxValue*, int32_t)
{
    int32_t direction = 0;
    MoxGetArgInt(0, &direction);
    if (MessengerScreen* screen = MessengerScreen::Get())
        screen->MoveTab(direction);
    return MoxValue::GetUndefined();
}

class MessengerCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdMessenger"; }
    void RegisterCommands() override
    {
        SetMember("GetMessengerConfig", MoxNativeFunction::Create(&MessengerGetConfig));
        SetMember("MoveTab", MoxNativeFunction::Create(&MessengerMoveTab));
    }
};

} // namespace

// Called by each new state manager, so the flag keeps the screen from being entered in the table
// twice. The chat's registration is called every time, ahead of the flag.
void RegisterMessengerScreens()
{
    RegisterMessengerChatScreen();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(MessengerScreen::kScreenId, "MessengerScreen", &MakeMessengerScreen);
}

// ---- the messenger screen ----

MessengerScreen::MessengerScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gMessengerScreen = this;
    for (int64_t& id : mIds)
        id = -1;
}

MessengerScreen::~MessengerScreen()
{
    // The merged list is empty between two builds: it holds no users of a messenger now gone.
    mMerged.reset();
    if (gMessengerScreen == this)
        gMessengerScreen = nullptr;
}

MessengerScreen* MessengerScreen::Get() { return gMessengerScreen; }

void MessengerScreen::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<MessengerCommands>("cmdMessenger");
}

void MessengerScreen::UpdateUI() { CallScreenFunction("UpdateUI", nullptr, 0, 0); }

// The tabs form a ring: a positive direction from kTabSearch goes to kTabFriends, and zero or a
// negative one from kTabFriends goes to kTabSearch.
void MessengerScreen::MoveTab(int32_t direction)
{
    if (FEKeyboard::Get().IsActive())
        return;
    const int32_t before = mTab;
    if (direction > 0)
        mTab = mTab >= kTabSearch ? kTabFriends : mTab + 1;
    else
        mTab = mTab <= kTabFriends ? kTabSearch : mTab - 1;
    if (mTab != before)
        UpdateUI();
}

// Checks against the size of the last build as well as the array, because rows past it may still
// hold ids of an earlier, longer list. Row 3 in a list of 3 gives -1.
int64_t MessengerScreen::UserIdAt(int32_t index) const
{
    return index >= 0 && index < mListSize && index < kMaxUsers ? mIds[index] : -1;
}

// Builds the rows and, as a side effect, the ids that UserIdAt answers from; the two must come
// from the same build, or a pick would reach another user.
MessengerConfig MessengerScreen::BuildConfig()
{
    MessengerConfig config;
    config.selectedTab = mTab;
    // Zero first, so that the early return below leaves no row that can be picked.
    mListSize = 0;
    QvMessenger* messenger = GetQvMessenger();
    if (messenger == nullptr || FEMessengerStateManager::Active() == nullptr)
        return config;
    // The merged list is tied to the Users() of the messenger it was made for, so another
    // messenger needs a new one.
    if (mMerged == nullptr || mMergedOwner != messenger) {
        mMerged = std::make_unique<QvMessengerUserListMerged>(messenger->Users());
        mMergedOwner = messenger;
    }
    QvMessengerUserListMerged& merged = *mMerged;
    merged.Clear();
    // The friends tab also takes in users from the request, game and chat lists, and from the
    // chats only those with something new.
    if (mTab == kTabFriends) {
        for (const char* name : {"PendingFriends", "SentInviteFriends", "PendingGames"})
            if (const QvMessengerUserList* list = messenger->FindList(name))
                merged.AddAll(*list);
        if (const QvMessengerUserList* chats = messenger->FindList("ReceivedChats"))
            for (int i = 0; i < chats->GetCount(); ++i)
                if (QvMessengerUser* user = chats->GetUser(i); user != nullptr && user->HasNewChat())
                    merged.AddUnique(user);
    }
    if (mTab >= kTabFriends && mTab <= kTabSearch)
        if (const QvMessengerUserList* list = messenger->FindList(kTabLists[mTab]))
            merged.AddAll(*list);
    // Comes after all the adding, so a blocked user is left out whichever list brought them in.
    if (mTab == kTabFriends)
        if (const QvMessengerUserList* blocked = messenger->FindList("TessarBlock"))
            merged.RemoveAll(*blocked);
    // Sorted before the cut to kMaxUsers, so the order decides who is dropped: with 5 more users
    // than rows, the last 5 of the sorted list are not shown.
    merged.Sort(*messenger);
    const int count = std::min(merged.GetCount(), int(kMaxUsers));
    for (int i = 0; i < count; ++i) {
        // A null user still takes a row, with an empty name and id -1, so that all the arrays keep
        // one entry per row.
        const QvMessengerUser* user = merged.GetUser(i);
        config.names.emplace_back(user != nullptr ? user->GetName() : "");
        config.isOnline.push_back(user != nullptr && messenger->IsOnline(user));
        config.friendRequestPending.push_back(user != nullptr && (messenger->HasFriendInvitationFrom(user) ||
                                                                  messenger->HasFriendInvitationTo(user)));
        config.messagePending.push_back(user != nullptr && user->HasNewChat());
        config.gameInvitePending.push_back(user != nullptr && messenger->HasGameInvitation(user));
        config.ids.push_back(user != nullptr ? user->GetId() : -1);
        mIds[i] = config.ids.back();
    }
    mListSize = count;
    config.listSize = count;
    // The screen keeps ids only: the users are let go until the next build.
    merged.Clear();
    return config;
}

// Fills the menu for one user and stores, beside the friend, game and block labels, what choosing
// the option will do. UserMenuChoice acts on the stored types and not on the labels.
void MessengerScreen::ShowUserMenu(bool show, int64_t userId)
{
    // Hiding leaves the stored types alone, which UserMenuChoice relies on: it hides the menu
    // first and reads them afterwards.
    if (!show) {
        CallScreenFunction("ShowUserMenu", nullptr, 0, 1, "false");
        return;
    }
    CallScreenFunction("ResetUserMenu", nullptr, 0, 0);
    QvMessenger* messenger = GetQvMessenger();
    const QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(userId) : nullptr;
    if (user != nullptr) {
        const bool local = messenger->IsLocalUser(user);
        const bool blocked = messenger->IsBlocked(user);
        const char* label = "";
        // The first match wins: a friend is offered removal even if a request is also on record,
        // and a blocked user gets an empty label before the requests are looked at.
        if (local) {
            mFriendOption = kFriendSend;
        } else if (messenger->IsFriend(user)) {
            mFriendOption = kFriendRemove, label = "~ON_MESSENGER_FRIEND_REMOVE";
        } else if (blocked) {
            mFriendOption = kFriendCancel;
        } else if (messenger->HasFriendInvitationFrom(user)) {
            mFriendOption = kFriendRead, label = "~ON_MESSENGER_FRIEND_REQ_READ";
        } else if (messenger->HasFriendInvitationTo(user)) {
            mFriendOption = kFriendCancel, label = "~ON_MESSENGER_FRIEND_REQ_CANCEL";
        } else {
            mFriendOption = kFriendSend, label = "~ON_MESSENGER_FRIEND_REQ_SEND";
        }
        CallScreenFunction("SetUserMenuOption", nullptr, 0, 2, "friend", label);
        CallScreenFunction("SetUserMenuOption", nullptr, 0, 2, "chat",
                           local || blocked ? "" : "~ON_MESSENGER_MESSAGING");
        label = "";
        // With no invitation manager the user counts as one who can be invited, but the send label
        // needs an active online game in either case.
        PCInvitationManager* invitations = GetInvitationManager();
        if (local) {
            mGameOption = kGameSend;
        } else if (messenger->HasGameInvitation(user)) {
            mGameOption = kGameRead, label = "~ON_MESSENGER_GAME_INVITE_READ";
        } else if ((invitations == nullptr || invitations->CanInviteUser(user)) && OnlineGameActive()) {
            mGameOption = kGameSend, label = "~ON_MESSENGER_GAME_INVITE_SEND";
        } else {
            mGameOption = kGameSend;
        }
        CallScreenFunction("SetUserMenuOption", nullptr, 0, 2, "game", label);
        label = "";
        if (local)
            mBlockOption = kUnblock;
        else if (blocked)
            mBlockOption = kUnblock, label = "~ON_MESSENGER_USER_UNBLOCK";
        else
            mBlockOption = kBlock, label = "~ON_MESSENGER_USER_BLOCK";
        CallScreenFunction("SetUserMenuOption", nullptr, 0, 2, "block", label);
        CallScreenFunction("SetUserMenuOption", nullptr, 0, 2, "feedback", local ? "" : "~ON_FEEDBACK_Lc_TITLE");
    }
    CallScreenFunction("ShowUserMenu", nullptr, 0, 1, "true");
}

// ---- the messenger flow ----

FEStateManager* CreateMessengerStateManager(int32_t type) { return new FEMessengerStateManager(type); }

FEMessengerStateManager* FEMessengerStateManager::Active() { return gActiveMessenger; }

FEMessengerStateManager::FEMessengerStateManager(int32_t type) : FEStateManager(type)
{
    RegisterMessengerScreens();
    gActiveMessenger = this;
}

FEMessengerStateManager::~FEMessengerStateManager()
{
    // The messenger and the keyboard hold plain pointers to this manager; both must let go before
    // it is destroyed.
    Listen(false);
    CloseKeyboard();
    if (gActiveMessenger == this)
        gActiveMessenger = nullptr;
}

MessengerScreen* FEMessengerStateManager::Screen() const
{
    // Null while the screen is not up or is of another class, so callers test it.
    return dynamic_cast<MessengerScreen*>(FEScreenManager::Get().FindScreen(kScreenId));
}

// Looked up by id on every call and not kept: a user can leave the messenger's list between a
// dialog's opening and its answer, and then this gives null.
const QvMessengerUser* FEMessengerStateManager::User() const
{
    QvMessenger* messenger = GetQvMessenger();
    return messenger != nullptr ? messenger->Users().FindById(mSelectedUser) : nullptr;
}

// Turning it off clears the listener only if it is still this manager, so one set later by another
// is kept. With no messenger there is nothing to turn on, and mListening stays as it was.
void FEMessengerStateManager::Listen(bool on)
{
    QvMessenger* messenger = GetQvMessenger();
    if (on && messenger != nullptr) {
        messenger->SetViewListener(this);
        mListening = true;
    } else if (!on && mListening) {
        if (messenger != nullptr && messenger->ViewListener() == this)
            messenger->SetViewListener(nullptr);
        mListening = false;
    }
}

// Lets go of the messenger and the keyboard before ExitToParent; callers do nothing more with the
// manager after it.
void FEMessengerStateManager::Leave(int32_t exitCode)
{
    Listen(false);
    CloseKeyboard();
    ExitToParent(exitCode);
}

void FEMessengerStateManager::Start()
{
    if (Seam<IGameplay>::Get().HasGameStatus() && OnlineGameActive()) {
        Leave(kNoExitCode);
        return;
    }
    Seam<IOnline>::Get().SendTelemetryEvent(8, 22, "");
    if (IsOnlineLoggedIn()) {
        PushScreenWithState(kScreenId, kStateList, 0);
        return;
    }
    // The login runs as a child; OnChildExited pushes the list screen once it has ended with the
    // player logged in.
    PushChildManager(CreatePCOnlineLoginStateManager(FEPCOnlineLoginStateManager::kTypeFromFlow), kStateLogin);
}

// Opens the dialog that belongs to the state; states without one fall to the default and show
// nothing. The button numbers that come back are handled in OnDialogButton under the same state.
void FEMessengerStateManager::EnterState()
{
    char text[FEDialogConfig::kMessageSize];
    switch (GetState()) {
    case kStateGameInvitation: {
        const QvMessengerUser* user = User();
        // The name is an argument of the "{0}" pattern, never a format.
        FEFormatLocalized(text, 0xCEB0B067u, user != nullptr ? user->GetName() : "");
        // No comes first and Yes second, so button 1 is the acceptance.
        FEDialogConfig::Create(text, FEDialogText(kDialogKeyNo), FEDialogText(kDialogKeyYes));
        FEDialogShow(1);
        break;
    }
    case kStateNoGame: FEDialogOneButton(0x64C27AB1u, 1, 0); break;
    case kStateFriendInvitation: FEDialogThreeButtons(0x84FEF025u, 3, kThreeButtonKeys); break;
    case kStateCancelInvitation: FEDialogTwoButtons(0x898B0E9Bu, 1); break;
    case kStateInvitationGone: FEDialogOneButton(0x4C13B34Fu, 1, 0); break;
    case kStateRemoveFriend: FEDialogTwoButtons(0xAC5C4C95u, 1); break;
    case kStateBlockQuestion: FEDialogTwoButtons(0xF59746B9u, 1); break;
    case kStateSearching: FEDialogMessageOnlyWithValue(0x66F64538u, 1); break;
    case kStateSearchTooShort: FEDialogOneButton(0xE3840D56u, 1, 0); break;
    case kStateNobodyFound: FEDialogOneButton(0x651C9727u, 1, 0); break;
    case kStateGameInvitationError: {
        uint32_t key = 0x66F64578u;
        if (mGameInviteError == 20 || mGameInviteError == 23)
            key = 0x66F64559u;
        else if (mGameInviteError == 21)
            key = 0x66F6457Au;
        else if (mGameInviteError == 22)
            key = 0x66F6457Cu;
        FEDialogOneButton(key, 1, 0);
        break;
    }
    default: break;
    }
}

void FEMessengerStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId == kScreenId && GetState() == kStateList)
        Listen(true);
}

void FEMessengerStateManager::OnScreenDestructed(int32_t screenId)
{
    // The screen going away while logged out ends the flow; mExitDone keeps a second Leave from
    // following an exit that has set it.
    if (screenId == kScreenId && !IsOnlineLoggedIn() && !mExitDone) {
        mExitDone = true;
        Leave(kNoExitCode);
    }
}

void FEMessengerStateManager::OnEnterComplete()
{
    if (GetState() == kStateList) {
        mEnterCompleteSeen = true;
        // An exit asked for before the list had finished entering is carried out now.
        if (mExitDeferred && !mExitDone) {
            mExitDone = true;
            Leave(0);
        }
    } else if (GetState() == kStateSearching) {
        // Sent here and not in EnterState, where the searching message is opened, so the message
        // is up before OnSearchResults closes it.
        if (QvMessenger* messenger = GetQvMessenger())
            messenger->SearchUsers(mSearchText);
    }
}

void FEMessengerStateManager::RequestExit()
{
    if (mEnterCompleteSeen) {
        if (!mExitDone) {
            mExitDone = true;
            Leave(0);
        }
    } else {
        mExitDeferred = true;
    }
}

void FEMessengerStateManager::OnExitRequest() { Leave(kExitRequestCode); }

void FEMessengerStateManager::OnChildExited(int32_t exitCode)
{
    // Checked before the state: a login that was given up ends the flow here, as does any child
    // during which the login was lost.
    if (!IsOnlineLoggedIn()) {
        Leave(kNoExitCode);
        return;
    }
    switch (GetState()) {
    case kStateUserMenu:
    case 24: SetState(kStateList); break;
    case kStateChat:
        // The list screen was left to start the chat, so the flow starts over to push it again;
        // exit code 2 skips that.
        if (exitCode != 2)
            Start();
        break;
    case kStateFeedback:
    case kStateProfile:
        // The list screen stayed in place during these children with its main clip hidden, so it
        // only has to be shown again.
        if (MessengerScreen* screen = Screen())
            screen->SetClipVisible(kMainClip, true);
        SetState(kStateList);
        break;
    case kStateLogin: PushScreenWithState(kScreenId, kStateList, -1); break;
    default: break;
    }
}

void FEMessengerStateManager::HideUserMenu()
{
    if (MessengerScreen* screen = Screen())
        screen->ShowUserMenu(false, -1);
}

void FEMessengerStateManager::ShowSearchBox(bool show)
{
    if (MessengerScreen* screen = Screen())
        screen->SetClipVisible(kSearchBoxClip, show);
}

void FEMessengerStateManager::OpenSearchKeyboard()
{
    FEKeyboard& keyboard = FEKeyboard::Get();
    keyboard.Activate(0, 0, kSearchCharacters);
    keyboard.SetListener(this);
    mKeyboardOpen = true;
    mLastKeyboardText.clear();
}

// Does nothing unless this manager opened the keyboard. The flag and the listener are cleared
// before Cancel, so the cancelling is not reported back here.
void FEMessengerStateManager::CloseKeyboard()
{
    if (!mKeyboardOpen)
        return;
    mKeyboardOpen = false;
    FEKeyboard& keyboard = FEKeyboard::Get();
    keyboard.SetListener(nullptr);
    if (keyboard.IsActive())
        keyboard.Cancel();
}

void FEMessengerStateManager::Refresh()
{
    if (MessengerScreen* screen = Screen())
        screen->UpdateUI();
}

void FEMessengerStateManager::OnOptionSelected(int32_t a, int32_t b, int32_t c)
{
    (void)b, (void)c;
    if (GetState() == kStateList) {
        MessengerScreen* screen = Screen();
        // A row out of range or without a user gives -1, and the list stays as it is. A valid id
        // also proves that `screen` is not null below.
        mSelectedUser = screen != nullptr ? screen->UserIdAt(a) : -1;
        if (mSelectedUser >= 0) {
            SetState(kStateUserMenu);
            screen->ShowUserMenu(true, mSelectedUser);
        }
    } else if (GetState() == kStateUserMenu) {
        UserMenuChoice(a);
    } else if (GetState() == kStateGameInvitationError) {
        SetState(kStateList);
    }
}

void FEMessengerStateManager::UserMenuChoice(int32_t option)
{
    HideUserMenu();
    // Back in the list state before anything is started, so an option that does nothing leaves a
    // usable list, and an invitation error arriving afterwards passes the state test in
    // OnGameInvitationError.
    SetState(kStateList);
    if (!IsOnlineLoggedIn()) {
        Leave(kNoExitCode);
        return;
    }
    QvMessenger* messenger = GetQvMessenger();
    MessengerScreen* screen = Screen();
    const QvMessengerUser* user = User();
    switch (option) {
    case kOptionProfile:
        if (screen != nullptr)
            screen->SetClipVisible(kMainClip, false);
        PushChildManager(CreatePlayerProfileStateManagerForUser(user, 2), kStateProfile);
        break;
    case kOptionFriend:
        // Removing, reading and cancelling ask first in a dialog; only sending goes straight to
        // the messenger.
        switch (screen != nullptr ? screen->FriendOptionType() : 0) {
        case MessengerScreen::kFriendRemove: SetStateAndEnter(kStateRemoveFriend); break;
        case MessengerScreen::kFriendRead: SetStateAndEnter(kStateFriendInvitation); break;
        case MessengerScreen::kFriendCancel: SetStateAndEnter(kStateCancelInvitation); break;
        case MessengerScreen::kFriendSend:
            if (messenger != nullptr)
                messenger->SendFriendInvitation(user);
            break;
        default: break;
        }
        break;
    case kOptionChat:
        // Unlike the profile and feedback children, the chat takes the list screen's place, which
        // is why OnChildExited starts the flow again after it.
        LeaveScreenAndStartChild(CreateMessengerChatStateManager(0, mSelectedUser), kStateChat, 0);
        break;
    case kOptionGame: {
        const int32_t type = screen != nullptr ? screen->GameOptionType() : 0;
        // The online game may have ended while the menu was open, so it is asked for again before
        // sending.
        if (type == MessengerScreen::kGameRead)
            SetStateAndEnter(kStateGameInvitation);
        else if (type == MessengerScreen::kGameSend && OnlineGameActive() && messenger != nullptr && user != nullptr)
            messenger->SendGameInvitation(user);
        break;
    }
    case kOptionBlock: {
        const int32_t type = screen != nullptr ? screen->BlockOptionType() : 0;
        if (type == MessengerScreen::kBlock)
            SetStateAndEnter(kStateBlockQuestion);
        else if (type == MessengerScreen::kUnblock && messenger != nullptr)
            messenger->Unblock(user);
        break;
    }
    case kOptionFeedback:
        if (screen != nullptr)
            screen->SetClipVisible(kMainClip, false);
        PushChildManager(CreatePlayerFeedbackStateManager(0, mSelectedUser), kStateFeedback);
        break;
    default: break;
    }
}

// Answers the dialog that EnterState opened for the state. In the two-button questions button 1
// alone acts; any other just goes back to the list.
void FEMessengerStateManager::OnDialogButton(int32_t button)
{
    QvMessenger* messenger = GetQvMessenger();
    const QvMessengerUser* user = User();
    switch (GetState()) {
    case kStateGameInvitation:
        if (user == nullptr) {
            SetStateAndEnter(kStateNoGame);
        } else if (button == 1) {
            Seam<IOnline>::Get().SendTelemetryEvent(8, 19, "");
            PCInvitationManager* invitations = GetInvitationManager();
            if (invitations != nullptr && invitations->CanInviteUser(user)) {
                // `user` is not null here, so `messenger` is not either: User() finds nobody
                // without one. The second lookup gives the non-const pointer that is passed to
                // AcceptInvitation.
                QvMessengerUser* inviter = messenger->Users().FindById(mSelectedUser);
                // Set before ExitActive, so that OnScreenDestructed does not add a Leave while the
                // flow closes.
                mExitDone = true;
                Listen(false);
                ExitActive();
                invitations->AcceptInvitation(inviter);
            } else {
                Leave(kNoExitCode);
            }
        } else {
            if (messenger != nullptr)
                messenger->DeclineGameInvitations(user);
            SetState(kStateList);
        }
        break;
    case kStateFriendInvitation:
        if (messenger != nullptr) {
            if (button == 0) {
                if (messenger->HasFriendInvitationFrom(user)) {
                    messenger->AcceptFriendInvitation(user);
                } else {
                    SetStateAndEnter(kStateInvitationGone);
                    // Leaves the switch past the Refresh and SetState below, which would otherwise
                    // replace the state just entered.
                    break;
                }
            } else if (button == 1) {
                messenger->DeclineFriendInvitations(user);
            } else if (button == 2) {
                messenger->Block(user);
            }
        }
        Refresh();
        SetState(kStateList);
        break;
    case kStateCancelInvitation:
        if (button == 1 && messenger != nullptr) {
            messenger->CancelFriendInvitation(user);
            Refresh();
        }
        SetState(kStateList);
        break;
    case kStateRemoveFriend:
        if (button == 1 && messenger != nullptr) {
            messenger->RemoveFriend(user);
            Refresh();
        }
        SetState(kStateList);
        break;
    case kStateBlockQuestion:
        if (button == 1 && messenger != nullptr) {
            messenger->Block(user);
            Refresh();
        }
        SetState(kStateList);
        break;
    case kStateInvitationGone:
        Refresh();
        SetState(kStateList);
        break;
    case kStateSearching: ShowSearchBox(false); SetState(kStateList); break;
    case kStateNoGame:
    case kStateSearchTooShort:
    case kStateNobodyFound:
    case kStateGameInvitationError: SetState(kStateList); break;
    default: break;
    }
}

void FEMessengerStateManager::OnPadButton4()
{
    if (GetState() != kStateList && GetState() != kStateUserMenu)
        return;
    if (GetState() == kStateUserMenu)
        HideUserMenu();
    mSearchText[0] = '\0';
    if (MessengerScreen* screen = Screen())
        screen->SetClipText(kSearchTextClip, "");
    ShowSearchBox(true);
    MessengerSound("ONLINE_QvM_SEARCH");
    OpenSearchKeyboard();
    mSearchStart = true;
    SetState(kStateSearchTyping);
}

void FEMessengerStateManager::OnScreenTick()
{
    if (GetState() != kStateSearchTyping)
        return;
    FEKeyboard& keyboard = FEKeyboard::Get();
    const std::u16string text = keyboard.GetText();
    // Only a text that is exactly "2" counts, and only once per search: the flag is cleared below,
    // so a later "2" is taken as typed.
    if (mSearchStart && text == u"2") {
        // The key that opened the search is not part of it.
        CloseKeyboard();
        OpenSearchKeyboard();
        mSearchStart = false;
    } else if (Screen() != nullptr && keyboard.IsActive() && text != mLastKeyboardText) {
        mLastKeyboardText = text;
        const std::string utf8 = MessengerUtf8(text.c_str(), kSearchCharacters, kSearchBytes);
        // Copies the closing zero too, so mSearchText needs room for the longest converted text
        // and one byte more.
        std::memcpy(mSearchText, utf8.c_str(), utf8.size() + 1);
        Screen()->SetClipText(kSearchTextClip, mSearchText);
    }
}

void FEMessengerStateManager::OnKeyboardDone(bool accepted, const char16_t* text)
{
    if (!accepted || GetState() != kStateSearchTyping)
        return;
    // The keyboard has finished by itself, so it is only detached, not cancelled as in
    // CloseKeyboard.
    mKeyboardOpen = false;
    FEKeyboard::Get().SetListener(nullptr);
    const std::string utf8 = MessengerUtf8(text, kSearchCharacters, kSearchBytes);
    std::memcpy(mSearchText, utf8.c_str(), utf8.size() + 1);
    if (MessengerScreen* screen = Screen())
        screen->SetClipText(kSearchTextClip, mSearchText);
    StartSearch();
}

void FEMessengerStateManager::StartSearch()
{
    const size_t length = std::strlen(mSearchText);
    size_t characters = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives characters:
    // "Zoë" is 4 bytes but 3 characters and passes, "Al" has 2 and is too short.
    for (const char* p = mSearchText; *p != '\0'; ++p)
        characters += (uint8_t(*p) & 0xC0) != 0x80;
    if (characters <= 2 || GetQvMessenger() == nullptr) {
        SetStateAndEnter(kStateSearchTooShort);
        return;
    }
    // The search matches names that begin with the text.
    if (length + 1 <= 32) {
        // Text of 31 bytes puts the star at index 31 and the zero at 32, so the buffer must have
        // 33 bytes; text of 32 bytes or more is searched without a star. Each search writes
        // mSearchText anew, so stars do not pile up.
        mSearchText[length] = '*';
        mSearchText[length + 1] = '\0';
    }
    SetStateAndEnter(kStateSearching);
}

void FEMessengerStateManager::OnSearchResults()
{
    // Results that arrive after the player has backed out of the search are dropped.
    if (GetState() != kStateSearching)
        return;
    ShowSearchBox(false);
    QvMessenger* messenger = GetQvMessenger();
    // The searching message goes; the messenger's own screen stays its current screen.
    FEOnlineCloseMessageDialog();
    if (messenger == nullptr || messenger->SearchResults().GetCount() == 0) {
        SetStateAndEnter(kStateNobodyFound);
        return;
    }
    SetState(kStateList);
    if (MessengerScreen* screen = Screen()) {
        // Set before the update, so that the rows are rebuilt from the search results.
        screen->SetSelectedTab(MessengerScreen::kTabSearch);
        screen->UpdateUI();
    }
}

void FEMessengerStateManager::OnPadAccept()
{
    if (GetState() == kStateList || GetState() == kStateUserMenu) {
        if (MessengerScreen* screen = Screen())
            screen->CallScreenFunction("SelectOption", nullptr, 0, 0);
    } else if (GetState() == kStateSearchTyping) {
        // Read before CloseKeyboard, which cancels the input.
        const std::u16string text = FEKeyboard::Get().GetText();
        CloseKeyboard();
        const std::string utf8 = MessengerUtf8(text.c_str(), kSearchCharacters, kSearchBytes);
        std::memcpy(mSearchText, utf8.c_str(), utf8.size() + 1);
        ShowSearchBox(false);
        StartSearch();
    }
}

void FEMessengerStateManager::BackToList()
{
    CloseKeyboard();
    ShowSearchBox(false);
    SetState(kStateList);
}

void FEMessengerStateManager::OnPadBack()
{
    switch (GetState()) {
    case kStateList: Leave(kNoExitCode); break;
    case kStateUserMenu:
        if (Screen() == nullptr) {
            Leave(kNoExitCode);
            break;
        }
        HideUserMenu();
        SetState(kStateList);
        break;
    case kStateSearchTyping: BackToList(); break;
    // The null test matters: with neither a top screen nor an active dialog the two would compare
    // equal, and the branch for dialogs would be taken without one.
    default:
        // A dialog over the list goes back to the list; the list screen stays.
        if (FEScreenManager::Get().Top() != nullptr && FEScreenManager::Get().Top() == FEDialogScreenActive()) {
            FEScreenManager::Get().LeaveScreen(0);
            SetState(kStateList);
        } else {
            LeaveScreenToState(kStateList, 0);
        }
        break;
    }
}

void FEMessengerStateManager::OnPadLeft()
{
    if (GetState() == kStateUserMenu) {
        HideUserMenu();
        SetState(kStateList);
    }
}

void FEMessengerStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc && GetState() == kStateSearchTyping) {
        MessengerSound("SOUND_BACK");
        OnPadBack();
    }
}

void FEMessengerStateManager::OnPadButton3()
{
    if (GetState() == kStateSearchTyping && FEKeyboard::Get().IsActive())
        return;
    Leave(kNoExitCode);
}

void FEMessengerStateManager::OnUserListChanged(const QvMessengerUserList* list)
{
    (void)list;
    // Whichever list changed, the whole tab is redrawn, since the friends tab draws on several.
    Refresh();
}

void FEMessengerStateManager::OnRefresh()
{
    if (GetState() != 24)
        Refresh();
}

void FEMessengerStateManager::OnMessage(QvMessengerMessage& record)
{
    (void)record;
    OnRefresh();
}

void FEMessengerStateManager::OnMessagesRemoved() { OnRefresh(); }

void FEMessengerStateManager::OnGameInvitationError(int32_t code)
{
    // A dialog or menu in progress is not interrupted: outside the list the error is dropped and
    // its code not stored.
    if (GetState() != kStateList)
        return;
    mGameInviteError = code;
    SetStateAndEnter(kStateGameInvitationError);
}

} // namespace FE
