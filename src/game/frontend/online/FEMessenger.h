#pragma once
// The messenger: the friends-and-messages screen (20). A tabbed list of messenger users (friends
// with the invitations and chats waiting, blocked users, recent players, search results), a menu
// per user (profile, friend request, chat, game invitation, block, feedback), a user search
// typed on the on-screen keyboard and the questions each action asks first. The flow works on
// the game's messenger; it starts the login flow first when the player is not logged in, and it
// runs as an overlay of the game room.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/online/QvMessenger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FE {

// What "GetMessengerConfig" gives the movie, in list order.
struct MessengerConfig {
    int32_t listSize = 0;
    int32_t selectedTab = 1;
    std::vector<std::string> names;
    std::vector<bool> isOnline;
    std::vector<bool> friendRequestPending;
    std::vector<bool> messagePending;
    std::vector<bool> gameInvitePending;
    std::vector<int64_t> ids;
};

class MessengerScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 20;
    static constexpr int32_t kMaxUsers = 101;
    enum Tab : int32_t { kTabFriends = 1, kTabBlocked = 2, kTabRecent = 3, kTabSearch = 4 };
    // The user menu's option types.
    enum OptionType : int32_t {
        kFriendRemove = 1,
        kFriendRead = 2,
        kFriendCancel = 3,
        kFriendSend = 4,
        kGameRead = 5,
        kGameSend = 6,
        kBlock = 7,
        kUnblock = 8,
    };

    MessengerScreen(int32_t screenId, const char* movieName);
    ~MessengerScreen() override;
    void RegisterScreenCommands() override;
    // The messenger screen on the stack, else null.
    static MessengerScreen* Get();

    int32_t SelectedTab() const { return mTab; }
    void SetSelectedTab(int32_t tab) { mTab = tab; }
    // "MoveTab": right 1 -> 2 -> 3 -> 4 -> 1, left the other way; nothing while the keyboard is
    // active. The screen's "UpdateUI" when the tab changed.
    void MoveTab(int32_t direction);
    // The user list of the selected tab (the table of ids follows it).
    MessengerConfig BuildConfig();
    int32_t ListSize() const { return mListSize; }
    // The id at a list position; -1 beyond the list.
    int64_t UserIdAt(int32_t index) const;
    int32_t FriendOptionType() const { return mFriendOption; }
    int32_t GameOptionType() const { return mGameOption; }
    int32_t BlockOptionType() const { return mBlockOption; }
    // Hides the user menu, or fills it for the user and shows it.
    void ShowUserMenu(bool show, int64_t userId);
    void UpdateUI();

private:
    int32_t mTab = kTabFriends;
    int32_t mListSize = 0;
    int32_t mFriendOption = 0;
    int32_t mGameOption = 0;
    int32_t mBlockOption = 0;
    int64_t mIds[kMaxUsers] = {};
    std::unique_ptr<QvMessengerUserListMerged> mMerged;
    const QvMessenger* mMergedOwner = nullptr;
};

class FEMessengerStateManager final : public FEStateManager, public QvMessengerListener, public IKeyboardListener {
public:
    enum State : int32_t {
        kStateList = 0,
        kStateUserMenu = 4,
        kStateChat = 5,
        kStateFeedback = 6,
        kStateGameInvitation = 7,
        kStateNoGame = 11,
        kStateFriendInvitation = 13,
        kStateCancelInvitation = 14,
        kStateInvitationGone = 15,
        kStateRemoveFriend = 16,
        kStateBlockQuestion = 17,
        kStateSearchTyping = 18,
        kStateSearching = 19,
        kStateSearchTooShort = 20,
        kStateNobodyFound = 21,
        kStateLogin = 22,
        kStateProfile = 23,
        kStateGameInvitationError = 25,
    };
    // The user menu's option kinds (the option index in the menu state).
    enum MenuOption : int32_t {
        kOptionProfile = 1,
        kOptionFriend = 2,
        kOptionChat = 3,
        kOptionGame = 4,
        kOptionBlock = 5,
        kOptionFeedback = 6,
    };
    static constexpr int32_t kScreenId = MessengerScreen::kScreenId;
    static constexpr size_t kSearchBytes = 33;
    static constexpr int32_t kSearchCharacters = 16;
    static constexpr int32_t kExitRequestCode = 666;
    static constexpr const char* kSearchBoxClip = "Screen.mSearchBox";
    static constexpr const char* kSearchTextClip = "Screen.mSearchBox.mSearchText";
    static constexpr const char* kMainClip = "mMain";

    explicit FEMessengerStateManager(int32_t type);
    ~FEMessengerStateManager() override;

    void Start() override;
    void EnterState() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnEnterComplete() override;
    void OnScreenTick() override;
    void Update() override { OnScreenTick(); }
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadLeft() override;
    void OnPadButton3() override;
    void OnPadButton4() override;
    void OnCommand(int32_t code) override;
    void OnDialogButton(int32_t button) override;
    void OnChildExited(int32_t exitCode) override;
    void OnExitRequest() override;

    void OnUserListChanged(const QvMessengerUserList* list) override;
    void OnMessage(QvMessengerMessage& record) override;
    void OnMessagesRemoved() override;
    void OnRefresh() override;
    void OnSearchResults() override;
    void OnGameInvitationError(int32_t code) override;

    void OnKeyboardDone(bool accepted, const char16_t* text) override;

    // The game room's request to close the overlay: at once when the screen has entered, else
    // once it has.
    void RequestExit();
    // The player list drawn again (the screen's "UpdateUI"); the game room asks for it when its
    // line-up is final and when it locks for the race.
    void Refresh();

    int64_t SelectedUser() const { return mSelectedUser; }
    int32_t GameInvitationError() const { return mGameInviteError; }
    const char* SearchText() const { return mSearchText; }
    bool ExitDeferred() const { return mExitDeferred; }

    // The live messenger flow (null when none runs).
    static FEMessengerStateManager* Active();

private:
    MessengerScreen* Screen() const;
    const QvMessengerUser* User() const;
    void Listen(bool on);
    void Leave(int32_t exitCode);
    void HideUserMenu();
    void ShowSearchBox(bool show);
    void OpenSearchKeyboard();
    void CloseKeyboard();
    void StartSearch();
    void BackToList();
    void UserMenuChoice(int32_t option);

    int64_t mSelectedUser = -1;
    int32_t mGameInviteError = 0;
    bool mExitDone = false;
    bool mEnterCompleteSeen = false;
    bool mExitDeferred = false;
    char mSearchText[kSearchBytes] = {};
    bool mKeyboardOpen = false;
    bool mSearchStart = false;
    bool mListening = false;
    std::u16string mLastKeyboardText;
};

FEStateManager* CreateMessengerStateManager(int32_t type);
// The messenger and chat screens (20, 21) join the screen table (once).
void RegisterMessengerScreens();

} // namespace FE
