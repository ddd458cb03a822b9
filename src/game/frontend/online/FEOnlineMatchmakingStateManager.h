#pragma once
// The matchmaking flow: makes sure the player is logged in (the login flow as its child when not),
// starts one of five kinds of search through the data layer's matchmaking commands, shows the
// searching, joining, cancelling and result dialogs, and ends when a game room is joined or the
// player gives up. While it runs it is the matchmaking service's listener (unless another flow
// already is); once it has decided to leave, every later event and answer is ignored.
#include "game/frontend/public/FEStateManager.h"
#include "game/online/OnlineMatchmaking.h"

#include <cstdint>

namespace FE {

class FEOnlineMatchmakingStateManager final : public FEStateManager, public OnlineMatchmakingEventListener {
public:
    enum Kind : int32_t { kPursuit = 0, kQuickRace = 1, kPrivate = 2, kAllModes = 3, kRandom = 4 };
    explicit FEOnlineMatchmakingStateManager(int32_t type);
    ~FEOnlineMatchmakingStateManager() override;

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnEnterComplete() override;
    void OnDialogButton(int32_t button) override;
    void OnExitRequest() override;
    void OnAbortRequest() override;
    void OnScreenTick() override;
    void Update() override;
    void EnterState() override;

    void OnSearchResult(int32_t result) override;
    void OnSearchWaiting() override;
    void OnSearchCancelled() override;
    void OnJoining() override;
    void OnJoined(int32_t value, int32_t flag) override;

    bool IsExiting() const { return mExiting; }
    bool IsRegistered() const { return mRegistered; }
    int32_t LastResult() const { return mLastResult; }
    bool ContinuePending() const { return mDeferredAction == kActionContinue; }

private:
    static constexpr int32_t kActionContinue = 2;
    void StartSearch();
    void CancelSearch();
    void Leave();
    void ShowStateDialog();

    bool mExiting = false;
    // The state's dialog waits for the last state's message to go.
    bool mShowWhenClosed = false;
    bool mRegistered = false;
    int32_t mLastResult = 0;
    int32_t mDeferredAction = 0;
};

FEStateManager* CreateOnlineMatchmakingStateManager(int32_t type, int32_t value);

} // namespace FE
