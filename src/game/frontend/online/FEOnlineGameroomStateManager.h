#pragma once
// The game-room flow: the lobby in which the players of an active online game meet before a
// race. It shows the game-room screen (17), keeps its room-state display in step with the online
// game room, sends the player's votes, vetoes and chat lines to the room, lets the host open the
// settings screen (18) and asks before leaving the room. While it runs it is the room's listener;
// once it has decided to leave, every later event and input is ignored.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/online/OnlineGameRoom.h"

#include <cstdint>
#include <vector>

namespace FE {

class FEOnlineGameroomStateManager final : public FEStateManager, public OnlineGameRoomListener {
public:
    // Flow states.
    enum State : int32_t {
        kStateChat = 0,
        kStateMessenger = 1,
        kStateMain = 2,
        kStateSettings = 3,
        kStateProfile = 4,
        kStateCarChoice = 5,
        kStateStarting = 6,
        kStateMessage = 7,
        kStatePlayerGone = 8,
        kStatePlayerMenu = 9,
        kStateLeaveQuestion = 10,
        kStateRestriction = 11,
    };
    // Room option ids of the room screen's tree menu.
    enum Option : int32_t {
        kOptionPlayerList = 38,
        kOptionCar = 39,
        kOptionMessenger = 41,
        kOptionSettings = 42,
        kOptionLeave = 44,
        kOptionPlayer = 95,
    };
    // The front-end menu lists of the room's tree: a player's, and a private room's host's.
    static constexpr int32_t kMenuPlayer = 25;
    static constexpr int32_t kMenuPrivateHost = 27;
    static constexpr int32_t kScreenRoom = 17;
    static constexpr int32_t kScreenSettings = 18;
    static constexpr int32_t kChatCharacters = 100;
    static constexpr int32_t kCommandChat = 1;
    static constexpr int32_t kCommandSettingsAccepted = 9;

    explicit FEOnlineGameroomStateManager(int32_t type);
    ~FEOnlineGameroomStateManager() override;

    void Start() override;
    void EnterState() override;
    void OnEnterComplete() override;
    void OnScreenTick() override;
    void Update() override { OnScreenTick(); }
    void OnScreenConstructed(int32_t screenId) override;
    void OnOptionHighlighted(int32_t a, int32_t b) override;
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override;
    void OnCommand(int32_t code) override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton3() override;
    void OnPadButton4() override;
    void OnDialogButton(int32_t button) override;
    void OnChildExited(int32_t exitCode) override;
    void OnExitRequest() override;
    void OnAbortRequest() override;
    bool HandleMessage(int32_t message) override;

    // The gameplay messages this flow hears while it runs: the race load's request to unload the
    // showroom (the flow leaves) and a chat line the room received (the chat window shows the
    // room's lines).
    void OnCarHeavenUnloadRequested();
    void OnChatMessageReceived();
    // The player's car changed (the HUD port's message): the showroom shows it, or shows it once
    // it exists.
    void OnHubCarChanged(int32_t carHandle);
    int32_t PendingShowroomCar() const { return mPendingShowroomCar; }

    void OnPlayerLeft(const char* name) override;
    void OnLeaderChanged() override;
    void OnEventSettingsChanged() override;
    void OnVetoCountChanged(int32_t count) override;
    void OnRaceNowVoteCountChanged(int32_t count) override;

    // Refreshes the room-state display for the room's state (nothing without the screen or the
    // room, or while exiting).
    void UnHighlightPlayerList();
    // The player whose menu or profile is open (remembered by name, so that a leaving player is
    // recognised).
    void SelectPlayer(int32_t index, const char* name);

    bool IsExiting() const { return mExiting; }
    bool IsRegistered() const { return mRegistered; }
    bool ScreenBuilt() const { return mScreenBuilt; }
    bool ChatAllowed() const { return mChatAllowed; }
    bool LeaveWhenBuilt() const { return mLeaveWhenBuilt; }
    bool RefreshTree() const { return mRefreshTree; }
    void SetTreeIntroDone() { mTreeIntroDone = true; }
    int32_t LastRoomState() const { return mLastRoomState; }
    int32_t SelectedPlayer() const { return mSelectedPlayer; }

    // The live game-room flow (null when none runs).
    static FEOnlineGameroomStateManager* Active();

private:
    MoxMenuScreen* RoomScreen() const;
    void CallRoom(const char* function) const;
    bool IsPrivateHost() const;
    bool IsLeader() const;
    bool MayLeave() const;
    void ShowAcceptButton(MoxMenuScreen* screen) const;
    // Marks the flow exiting and leaves with its screen (`afterAnswer`: a dialog answered just now
    // is leaving above it).
    void LeaveNow(bool afterAnswer = false);
    void OpenMessenger();
    // The selected player's profile over the room, when the active game holds that player.
    bool OpenSelectedProfile();
    void EndChat(bool send);
    void RebuildTree();
    // The room's menu for the room's tree (list 27 for the host of a private room, else 25).
    std::vector<FETreeDataNode> RoomMenuData() const;

    bool mExiting = false;
    bool mLeaveWhenBuilt = false;
    bool mScreenBuilt = false;
    bool mChatAllowed = false;
    bool mRefreshTree = false;
    bool mTreeIntroDone = false;
    bool mRegistered = false;
    bool mKeyboardOpen = false;
    uint32_t mUnloadHandler = 0;
    uint32_t mChatHandler = 0;
    uint32_t mCarHandler = 0;
    int32_t mPendingShowroomCar = -1;
    int32_t mLastRoomState = 0;
    int32_t mLastTier = -1;
    int32_t mLastKind = -1;
    int32_t mLastPlayerCount = -1;
    int32_t mSelectedPlayer = -1;
    char mSelectedName[32] = {};
    int32_t mHighlighted = 0;
};

FEStateManager* CreateOnlineGameroomStateManager(int32_t type);
// The room settings screen (18) joins the screen table (once).
void RegisterOnlineGameroomScreens();

} // namespace FE
