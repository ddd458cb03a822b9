#pragma once
// The online leaderboard flow: makes sure the player is logged in (the PC login flow first when
// not), loads the leaderboard textures, shows the leaderboard screen (22) and asks the ranking
// service for the ranks around the player on the screen's current board and filters. The pad
// switches boards, pages through the event rows and steps the filters (each a new request);
// accept opens the chosen player's profile, button 3 the messenger overlay.
//
// States: 0 browsing, 1 login child, 2 request needed, 3 waiting for ranks, 4 ranks received,
// 5 rank error (a notice), 7 messenger overlay, 9 opening a player's profile, 13 not logged in
// (a notice, then the flow exits).
#include "game/frontend/public/FEStateManager.h"
#include "game/online/RVarRank.h"

#include <cstdint>

namespace FE {

class FELeaderboardScreen;

// The screen's board kind of a flow type: 0 → 0, 3 → 1, 4 → 2, 6 (an event's board, the world
// map's) → -1; any other type shows board kind 0.
int32_t LeaderboardBoardKind(int32_t type);
// The statistic a board asks for: filter mode 2 with the filter bit 1, 2, 4, 8, 16, 32, 64 or
// 128 gives 23 to 30; filter mode 1 with the bit 1, 2 or 4 gives 33, 32 or 31; anything else 22.
int32_t LeaderboardCategory(int32_t filterMode, uint32_t filterBit);

class FEOnlineLeaderboardStateManager final : public FEStateManager, public IRVarRankListener {
public:
    enum State : int32_t {
        kBrowsing = 0,
        kLogin = 1,
        kRequest = 2,
        kWaiting = 3,
        kReceived = 4,
        kRankError = 5,
        kMessenger = 7,
        kProfile = 9,
        kNotLoggedIn = 13,
    };
    static constexpr const char* kTexturesBundle = "FRONTEND\\LEADERBOARDTEXTURES.BUN";
    // Five ranks above and five below the player, the player and the leader.
    static constexpr int32_t kWindow = 5;
    static constexpr uint32_t kRankErrorKey = 0x7CEE5A4C;
    static constexpr uint32_t kNotLoggedInKey = 0xEFE3756A;
    // The type that asks for the ranks around the player only.
    static constexpr int32_t kTypeByUser = 4;

    // `data`: the event whose board is shown (0: the screen's current event row).
    FEOnlineLeaderboardStateManager(int32_t type, uint32_t data);
    ~FEOnlineLeaderboardStateManager() override;
    // The live flow, or null.
    static FEOnlineLeaderboardStateManager* Get();

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnStateChanged() override;
    void EnterState() override;
    void OnDialogButton(int32_t button) override;
    void OnExitRequest() override;
    void Update() override;
    bool HandleMessage(int32_t message) override;
    // Accept opens the selected player's profile; back leaves.
    void OnPadAccept() override;
    void OnPadBack() override;
    // Left / right switch the board.
    void OnPadLeft() override;
    void OnPadRight() override;
    // The right trigger pages on to the next event row, the left one back.
    void OnPadRTrigger() override;
    void OnPadLTrigger() override;
    // Button 4 steps the first filter list, start the second.
    void OnPadButton4() override;
    void OnPadStart() override;
    // Button 3: the messenger overlay.
    void OnPadButton3() override;

    // IRVarRankListener: only this flow's own request, and never once it is exiting.
    void OnRankReady(RVarRankRequest* request) override;
    void OnRankFailed(RVarRankRequest* request, int32_t error) override;

    bool IsExiting() const { return mExiting; }
    bool IsBusy() const { return mBusy; }
    bool ExitDeferred() const { return mExitDeferred; }
    bool TexturesRequested() const { return mTexturesRequested; }
    uint32_t Data() const { return mData; }
    const RVarRankRequest& Request() const { return mRequest; }
    // How many rank requests the flow has sent.
    int32_t RequestsSent() const { return mRequestsSent; }

    // Names this flow to the textures' read (a read of an earlier flow is not this one's).
    uint32_t Serial() const { return mSerial; }
    // The textures' read has finished (code 0) or failed.
    void OnTexturesRead(int32_t code);

private:
    FELeaderboardScreen* Screen() const;
    bool InputIgnored() const;
    void Leave(int32_t exitCode);
    void CancelRequest();
    void SendRequest();
    void StoreResults();

    bool mExiting = false;
    RVarRankRequest mRequest;
    uint32_t mData = 0;
    bool mTexturesRequested = false;
    bool mTexturesRead = false;
    bool mScreenPushed = false;
    bool mExitDeferred = false;
    bool mBusy = false;
    int32_t mRequestsSent = 0;
    uint32_t mSerial = 0;
};

FEStateManager* CreateOnlineLeaderboardStateManager(int32_t type, uint32_t data);

} // namespace FE
