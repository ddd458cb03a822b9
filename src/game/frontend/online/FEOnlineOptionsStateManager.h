#pragma once
// The online branch of the options menu: adds the online entries to the main-menu tree (log in
// or out, the account login settings, the terms of service, the online settings pages), logs the
// player in or out, opens the terms viewer, the options screen for the two online settings pages
// and the messenger overlay.
//
// States: 0 menu, 1 messenger overlay, 2 terms viewer, 3 login, 4 logged out (a notice), 5 and 7
// the online settings pages on the options screen, 6 account login settings, 8 and 9 the
// leave-with-changes questions, 10 the log-out question, 11 leaving a settings page.
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>

namespace FE {

class FEOnlineOptionsStateManager final : public FEStateManager {
public:
    static constexpr int32_t kTreeScreen = 39;
    static constexpr int32_t kOptionsScreen = 3;
    static constexpr int32_t kItemLogOut = 203;
    static constexpr int32_t kItemLogIn = 202;
    static constexpr int32_t kItemAccount = 92;
    static constexpr int32_t kItemTerms = 108;
    static constexpr int32_t kItemPageA = 110;
    static constexpr int32_t kItemPageB = 111;

    FEOnlineOptionsStateManager();

    void Start() override;
    void EnterState() override;
    void OnStateChanged() override;
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override;
    void OnTreePadRight(int32_t a, int32_t b) override;
    void OnOptionHighlighted(int32_t a, int32_t b) override;
    void OnDialogButton(int32_t button) override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadButton3() override;
    void OnPadStart() override;
    void OnPadBack() override;
    void OnPadAccept() override;
    void OnPadLeft() override;
    void OnExitRequest() override;

    // The options screen's row was changed and not yet applied.
    static bool PageHasChanges();

private:
    void LogOut();
    void UpdatePauseMenuDescription();
    int32_t mMessengerReturnState = 0;
};

FEStateManager* CreateOnlineOptionsStateManager();

} // namespace FE
